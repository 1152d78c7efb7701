#pragma once

// The platform socket interface as the socket classes see it. The system
// headers come in here so that every file gets the same FD_SETSIZE.

#if defined(_WIN32)
#  ifndef FD_SETSIZE
#    define FD_SETSIZE 4096
#  endif
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <winsock2.h>
#  include <ws2tcpip.h>
#else
#  include <arpa/inet.h>
#  include <netdb.h>
#  include <netinet/in.h>
#  include <netinet/tcp.h>
#  include <sys/socket.h>
#  include <sys/types.h>
#  include <unistd.h>
#endif

#include "Netkit/Sock.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"

#include <string>

namespace Corvane {
namespace Netkit {
// Text of the calling thread's last socket error (at most 511 characters).
std::string LastSockErrorText();

namespace Detail {

#if defined(_WIN32)
typedef int SockLen;
typedef SOCKET SockFd;
typedef int IoLen;
int const kSendFlags = 0;
#else
typedef socklen_t SockLen;
typedef int SockFd;
typedef size_t IoLen;
// A peer that went away must not raise SIGPIPE in the caller's process.
int const kSendFlags = MSG_NOSIGNAL;
#endif

inline SockFd fdOf(int handle) { return static_cast<SockFd>(handle); }

// One datagram; a datagram longer than len is consumed and reported as a
// failure (message too long) on every platform.
int sockRecvFrom(int fd, char* buf, unsigned int len, sockaddr* from, SockLen* fromLen);

// Makes the platform socket library usable in this process (once).
void sockStartup();

// New descriptor, or -1.
int sockCreate(int family, int type, int protocol);
// 0 or -1; the descriptor is gone either way.
int sockClose(int fd);
// Switches the non-blocking mode: 0 or -1.
int sockSetNonBlocking(int fd, bool nonBlocking);

// The calling thread's last socket error code and its classes.
int sockLastError();
void sockSetLastError(int code);
bool sockWouldBlock(int code);
bool sockInProgress(int code);
bool sockInterrupted(int code);
bool sockConnReset(int code);
int sockConnResetCode();

// One gather send: bytes sent or -1.
int sockWriteV(int fd, iovec const* iov, int count);

// Waits until fd is readable (or writable) or shows an exception
// condition, at most timeoutUs microseconds. Returns -1 on failure (the
// last socket error tells why), 0 on time-out, 1 when something is ready.
int sockWait(int fd, bool forWrite, long long timeoutUs, bool& ready, bool& exception);

// The resolver error text of a getaddrinfo result code.
std::string resolverErrorText(int code);

// Fully qualified name for the log's function column.
std::string qualified(char const* cls, char const* function);

} // namespace Detail
} // namespace Netkit
} // namespace Corvane

// Log lines of member functions: common prefix with source, object, thread
// and qualified function name.
#define NETKIT_LOG_MEMBER(level, cls, format, ...)                                          \
    ::Corvane::Vedov::logFilter(                                                             \
        (level), "Unknown", __FILE__,                                                        \
        ::Corvane::Netkit::Detail::qualified(cls, __func__).c_str(), __LINE__, "Unknown",    \
        "[%s:%d] this:%p tid:%d, %s : " format, __FILE__, __LINE__,                          \
        static_cast<void const*>(this), ::Corvane::Vedov::CThread::getCurrentThreadID(),     \
        ::Corvane::Netkit::Detail::qualified(cls, __func__).c_str(), ##__VA_ARGS__)

#define NETKIT_ERROR(cls, format, ...) NETKIT_LOG_MEMBER(2, cls, format, ##__VA_ARGS__)
