#pragma once

// The platform socket interface as the socket classes see it. No system
// header comes in here: the WinSock and POSIX calls live in
// SockPlatform_win.cpp and SockPlatform_posix.cpp.

#include "Netkit/Sock.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace Corvane {
namespace Netkit {

// Text of the calling thread's last socket error (at most 511 characters).
std::string LastSockErrorText();

namespace Detail {

// The platform's socket address records, field for field (the platform
// files check that the layouts agree). Ports and addresses are in network
// order.
struct RawIn4 {
    std::uint32_t s_addr;
};
struct RawAddr4 {
    std::uint16_t sin_family;
    std::uint16_t sin_port;
    RawIn4 sin_addr;
    unsigned char sin_zero[8];
};
struct RawIn6 {
    unsigned char s6_addr[16];
};
struct RawAddr6 {
    std::uint16_t sin6_family;
    std::uint16_t sin6_port;
    std::uint32_t sin6_flowinfo;
    RawIn6 sin6_addr;
    std::uint32_t sin6_scope_id;
};
// Room for an address of either family.
struct RawAddr {
    std::uint16_t sa_family;
    unsigned char sa_data[26];
};

int familyIPv4();
int familyIPv6();

// Byte order: network order is most significant byte first on the wire
// and in the records, whatever the host's order.
inline std::uint16_t hostToNet16(std::uint16_t v)
{
    unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    std::uint16_t out;
    std::memcpy(&out, b, 2);
    return out;
}
inline std::uint16_t netToHost16(std::uint16_t v)
{
    unsigned char b[2];
    std::memcpy(b, &v, 2);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}
inline std::uint32_t hostToNet32(std::uint32_t v)
{
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    std::uint32_t out;
    std::memcpy(&out, b, 4);
    return out;
}
inline std::uint32_t netToHost32(std::uint32_t v)
{
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
           (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
}

// The platform's dotted-quad parser: the address in network order, or
// kNoAddress (which is also 255.255.255.255) when the text is not one.
std::uint32_t const kNoAddress = 0xFFFFFFFFu;
std::uint32_t inetAddr(char const* text);

// Asks the platform resolver for name in family; on success the first
// entry of that family is copied into out (the whole record) and found is
// set. Returns the resolver's code, 0 on success.
int lookupName(char const* name, int family, bool numericOnly, RawAddr* out, bool& found);
// Numeric host text of an IPv6 record; false with the resolver code in rc.
bool numericHost6(RawAddr6 const& addr, char* buf, unsigned int len, int& rc);
// The resolver error text of a resolver code.
std::string resolverErrorText(int code);

// Makes the platform socket library usable in this process (once).
void sockStartup();
// One start of the socket library for a run of the reactor, asking for
// version 2.2; false (with the reason on the standard error stream) when it
// cannot be had. Each successful start is matched by one sockLibraryStop.
bool sockLibraryStart();
void sockLibraryStop();

enum SockKind { kStreamSocket, kDatagramSocket };
// New descriptor, or -1.
int sockCreate(int family, SockKind kind);
// 0 or -1; the descriptor is gone either way.
int sockClose(int fd);
int sockSetNonBlocking(int fd, bool nonBlocking);
int sockBind(int fd, void const* addr, unsigned int len);
// Binds a datagram socket to the network card that owns a unicast address,
// so that it also takes the broadcasts arriving on that card and sends its
// broadcasts out of it; the socket's local address still reads as the
// card's. -1 where the platform needs nothing beyond binding the address
// itself (Windows) or the address is loop-back or no card's: the caller
// then binds the address as usual.
int sockBindCard4(int fd, RawAddr4 const* addr);
int sockConnect(int fd, void const* addr, unsigned int len);
int sockListen(int fd, int backlog);
// The new descriptor or -1.
int sockAccept(int fd, RawAddr* peer);
int sockName(int fd, RawAddr* out, bool peer);
// Bytes moved or -1.
long long sockSend(int fd, char const* buf, unsigned int len);
long long sockRecv(int fd, char* buf, unsigned int len);
long long sockSendTo(int fd, char const* buf, unsigned int len, void const* to, unsigned int toLen);
// One datagram; a datagram longer than len is consumed and reported as a
// failure (message too long) on every platform.
int sockRecvFrom(int fd, char* buf, unsigned int len, RawAddr* from);
// One gather send: bytes sent or -1.
int sockWriteV(int fd, iovec const* iov, int count);

enum SockOption {
    kRecvBuf,
    kSendBuf,
    kReuseAddr,
    kBroadcast,
    kKeepAlive,
    kNoDelay,
    kPendingError,
    kMulticastLoop4,
    kMulticastLoop6,
    kMulticastHops6,
    kMulticastIf6,
};
// 32-bit options: 0 or -1.
int sockSetInt(int fd, SockOption option, int value);
int sockGetInt(int fd, SockOption option, int& value);
// TCP keep-alive with its own timing: the first probe after idleSeconds
// without traffic, then one every intervalSeconds (Windows always sends ten).
int sockSetKeepAlive(int fd, int idleSeconds, int intervalSeconds, int probes);
// The one-byte IPv4 multicast time to live.
int sockSetMulticastTtl4(int fd, unsigned char ttl);
// Joins (or leaves) an IPv4 group on an interface; both in network order.
int sockMembership4(int fd, bool join, std::uint32_t group, std::uint32_t iface);
int sockJoin6(int fd, unsigned char const* group16);
int sockSetMulticastIf4(int fd, std::uint32_t iface);

// False when fd is no open socket (closed, or never one).
bool sockIsOpen(int fd);
// The calling thread's last socket error code and its classes.
int sockLastError();
void sockSetLastError(int code);
bool sockWouldBlock(int code);
bool sockInProgress(int code);
bool sockInterrupted(int code);
bool sockConnReset(int code);
int sockConnResetCode();

// Waits until fd is readable (or writable) or shows an exception
// condition, at most timeoutUs microseconds. Returns -1 on failure (the
// last socket error tells why), 0 on time-out, 1 when something is ready.
int sockWait(int fd, bool forWrite, long long timeoutUs, bool& ready, bool& exception);

// Fully qualified name for the log's function column.
std::string qualified(char const* cls, char const* function);

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane

// Log lines of member functions: common prefix with source, object, thread
// and qualified function name.
#define NETKIT_LOG_MEMBER(level, cls, format, ...)                                                                     \
    ::Corvane::Vedov::logFilter((level), "Unknown", __FILE__,                                                          \
                                ::Corvane::Netkit::Detail::qualified(cls, __func__).c_str(), __LINE__, "Unknown",      \
                                "[%s:%d] this:%p tid:%d, %s : " format, __FILE__, __LINE__,                            \
                                static_cast<void const*>(this), ::Corvane::Vedov::CThread::getCurrentThreadID(),       \
                                ::Corvane::Netkit::Detail::qualified(cls, __func__).c_str(), ##__VA_ARGS__)

#define NETKIT_ERROR(cls, format, ...) NETKIT_LOG_MEMBER(2, cls, format, ##__VA_ARGS__)
