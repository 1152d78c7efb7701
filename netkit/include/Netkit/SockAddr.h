#pragma once

// End points of Netkit's sockets. Integers that cross this interface (IPv4
// numbers and ports) are in host order; the records and the buffers that
// GetAddr fills are in network order.

#include "Netkit/Config.h"

namespace Corvane {
namespace Netkit {

enum {
    SOCKADDR_TYPE_IPV4 = 1,
    SOCKADDR_TYPE_IPV6 = 2,
    SOCKADDR_TYPE_STORAGE = 3,
};

class CSockAddr {
public:
    CSockAddr();
    CSockAddr(CSockAddr const& other);
    CSockAddr& operator=(CSockAddr const& other);
    virtual ~CSockAddr();

    // Copies the platform socket address into buf; returns buf.
    virtual sockaddr* GetAddr(sockaddr* buf) const = 0;
    virtual unsigned int GetAddrLen() const = 0;
    virtual bool IsValid() const = 0;

    unsigned int GetType() const;
    // Ports that the camera protocols keep for themselves.
    bool IsReserved();

protected:
    unsigned int m_type;
};

class NETKIT_API CSockAddrIPv4 : public CSockAddr {
public:
    CSockAddrIPv4();
    CSockAddrIPv4(char const* ip, unsigned short port);
    CSockAddrIPv4(unsigned int ip, unsigned short port);
    explicit CSockAddrIPv4(sockaddr_in const& addr);
    CSockAddrIPv4(CSockAddrIPv4 const& other);
    CSockAddrIPv4& operator=(CSockAddrIPv4 const& other);
    ~CSockAddrIPv4() override;

    bool operator==(CSockAddrIPv4& other) const;

    int SetAddr(char const* ip, unsigned short port);
    int SetAddr(unsigned int ip, unsigned short port);
    int SetAddr(sockaddr_in const& addr);
    int SetIp(unsigned int ip);
    int SetIp(char const* ip);
    int SetPort(unsigned short port);
    unsigned int GetIp() const;
    unsigned short GetPort() const;
    char* GetIpStr(char* buf, unsigned int len) const;

    sockaddr* GetAddr(sockaddr* buf) const override;
    unsigned int GetAddrLen() const override;
    // False only for 255.255.255.255 with port 0.
    bool IsValid() const override;

private:
    struct Internal;
    Internal* m_addr;
};

class CSockAddrIPv6 : public CSockAddr {
public:
    CSockAddrIPv6();
    CSockAddrIPv6(char const* ip, unsigned short port);
    explicit CSockAddrIPv6(sockaddr_in6 const* addr);
    CSockAddrIPv6(CSockAddrIPv6 const& other);
    CSockAddrIPv6& operator=(CSockAddrIPv6 const& other);
    ~CSockAddrIPv6() override;

    bool operator==(CSockAddrIPv6& other) const;

    int SetAddr(char const* ip, unsigned short port);
    int SetAddr(sockaddr_in6 const* addr);
    int SetIp(char const* ip);
    int SetPort(unsigned short port);
    unsigned short GetPort() const;
    char* GetIpStr(char* buf, unsigned int len) const;

    sockaddr* GetAddr(sockaddr* buf) const override;
    unsigned int GetAddrLen() const override;
    bool IsValid() const override;

private:
    struct Internal;
    Internal* m_addr;
};

// An address of either family given as text; keeps the text.
class CSockAddrStorage : public CSockAddr {
public:
    CSockAddrStorage();
    CSockAddrStorage(char const* ip, unsigned short port);
    CSockAddrStorage(CSockAddrStorage const& other);
    CSockAddrStorage& operator=(CSockAddrStorage const& other);
    ~CSockAddrStorage() override;

    bool operator==(CSockAddrStorage& other) const;

    int SetAddr(char const* ip, unsigned short port);
    // Takes a socket address of either family.
    int SetAddr(sockaddr_in const* addr);
    int SetIp(char const* ip);
    int SetPort(unsigned short port);
    unsigned short GetPort() const;
    char* GetIpStr(char* buf, unsigned int len) const;
    unsigned int GetRealType() const;
    unsigned int GetInputType() const;
    bool GetRealSockAddr(CSockAddr* addr);

    sockaddr* GetAddr(sockaddr* buf) const override;
    unsigned int GetAddrLen() const override;
    bool IsValid() const override;

private:
    struct Internal;
    Internal* m_internal;
};

}  // namespace Netkit
}  // namespace Corvane
