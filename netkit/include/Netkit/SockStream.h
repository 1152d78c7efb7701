#pragma once

// TCP on Netkit's sockets: connections, the listening socket, a stream
// that limits its send rate in front of a real connection, and the TLS
// forms, which this build does not support.

#include "Netkit/Sock.h"

namespace Corvane {
namespace Netkit {

class CSockStream : public CSock {
public:
    CSockStream();
    ~CSockStream() override;
    CSockStream(CSockStream const&) = delete;
    CSockStream& operator=(CSockStream const&) = delete;

    // Starts the connection; on a non-blocking stream it completes later
    // (wait for writability, then GetConnectStatus).
    int Connect(CSockAddr const& remote, CSockAddr* local);
    // 0 when connected, -2 when the connection failed.
    int GetConnectStatus();
    int Send(char const* buf, unsigned int len);
    // -1 with connection-reset as the last socket error when the peer closed.
    int Recv(char* buf, unsigned int len);
    int WriteV(iovec const* iov, int count);
    // Time-outs in microseconds.
    int Send_n(char const* buf, unsigned int len, int timeout);
    int Recv_n(char* buf, unsigned int len, int timeout);
    int SetSockNoDelay(bool on);
    int SetSockKeepAlive(bool on);
    int SetSockSendBuf(unsigned int size);
    int SetSockRecvBuf(unsigned int size);
    int GetSockSendBuf();
    int GetSockRecvBuf();
};

class CSockAcceptor : public CSock {
public:
    CSockAcceptor();
    ~CSockAcceptor() override;
    CSockAcceptor(CSockAcceptor const&) = delete;
    CSockAcceptor& operator=(CSockAcceptor const&) = delete;

    int Open(CSockAddr const& local);
    int Accept(CSockStream& stream, CSockAddr* peer);
    // The caller owns the result; null when nothing was accepted.
    CSockStream* Accept(CSockAddr* peer);
};

class CSimulatorStream : public CSock {
public:
    CSimulatorStream();
    ~CSimulatorStream() override;
    CSimulatorStream(CSimulatorStream const&) = delete;
    CSimulatorStream& operator=(CSimulatorStream const&) = delete;

    // rate in units of 2^20 bits per second.
    int SetBandWidth(unsigned int rate);
    // The simulator sends through stream (not owned) and shares its descriptor.
    void SetRealSocket(CSockStream* stream);
    int Send(char const* buf, unsigned int len);
    int WriteV(iovec const* iov, int count);

private:
    struct Internal;
    Internal* m_internal;
};

class CSslStream : public CSock {
public:
    CSslStream();
    ~CSslStream() override;
    CSslStream(CSslStream const&) = delete;
    CSslStream& operator=(CSslStream const&) = delete;

    int SetPemPath(char const* path);
    int Connect(CSockStream* stream);
    int Connect(CSockAddr const& remote, CSockAddr* local);
    int Send(char const* buf, unsigned int len);
    int Recv(char* buf, unsigned int len);
    int Send_n(char const* buf, unsigned int len, int timeout);
    int Recv_n(char* buf, unsigned int len, int timeout);
    int WriteV(iovec const* iov, int count);
};

class CSslAcceptor : public CSock {
public:
    CSslAcceptor();
    ~CSslAcceptor() override;
    CSslAcceptor(CSslAcceptor const&) = delete;
    CSslAcceptor& operator=(CSslAcceptor const&) = delete;

    int SetPemPath(char const* path);
    int Open(CSockAddr const& local);
    int Accept(CSslStream& stream, CSockAddr* peer);
    CSslStream* Accept(CSockAddr* peer);
};

}  // namespace Netkit
}  // namespace Corvane
