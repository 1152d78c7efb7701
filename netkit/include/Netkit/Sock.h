#pragma once

// Netkit's sockets: the descriptor-owning base and the datagram socket.
// Results: 0 or a byte count on success, -1 on failure; a byte count of 0
// means the platform reported would-block or an interrupted call.

#include "Netkit/Config.h"
#include "Netkit/SockAddr.h"

namespace Corvane {
namespace Netkit {

// One element of a gather send.
struct iovec {
    unsigned int iov_len;
    void* iov_base;
};

enum {
    SOCK_TYPE_STREAM = 1,
    SOCK_TYPE_DGRAM = 2,
    SOCK_TYPE_SSL_STREAM = 3,
    SOCK_TYPE_SIMULATOR = 4,
    SOCK_TYPE_ACCEPTOR = 5,
    SOCK_TYPE_PLAIN = 6,
};

class NETKIT_API CSock {
public:
    CSock();
    CSock(CSock const& other);
    CSock& operator=(CSock const& other);
    virtual ~CSock();

    int Close();
    int Attach(int fd);
    int Detach();
    int GetHandle();
    bool IsValid();
    unsigned int GetType() const;
    bool GetBlockOpt();
    void SetBlockOpt(bool block);
    int GetLocalAddr(CSockAddr* addr);
    int GetRemoteAddr(CSockAddr* addr);

protected:
    CSock(int handle, unsigned int type);
    int set_block_opt();

    int m_handle;
    unsigned int m_type;
    bool m_block;
};

class NETKIT_API CSockDgram : public CSock {
public:
    CSockDgram();
    ~CSockDgram() override;
    CSockDgram(CSockDgram const&) = delete;
    CSockDgram& operator=(CSockDgram const&) = delete;

    int Open(CSockAddr const* local);
    int Open(CSockAddr const* local, bool reuse);
    int SetRemote(CSockAddr const* remote);
    int Send(char const* buf, unsigned int len, CSockAddr const* to);
    int Recv(char* buf, unsigned int len, CSockAddr* from);
    int WriteV(iovec const* iov, int count);
    int SetMulticastLoop(bool on);
    int SetMulticastTTL(unsigned char ttl);
    int SetMulticastIF(char const* ifaddr);
    int SetMulticastIF(unsigned int ifaddr);

private:
    struct Internal;
    Internal* m_internal;
};

}  // namespace Netkit
}  // namespace Corvane
