#pragma once

// Small helpers shared by the socket tests: the platform's error codes and
// a bounded wait for a descriptor, so that a broken socket fails a test
// instead of hanging it.

#if defined(_WIN32)
#  ifndef FD_SETSIZE
#    define FD_SETSIZE 4096
#  endif
#  include <winsock2.h>
#  include <ws2tcpip.h>
inline int lastSocketError() { return WSAGetLastError(); }
int const kConnReset = WSAECONNRESET;
#else
#  include <arpa/inet.h>
#  include <cerrno>
#  include <netinet/in.h>
#  include <poll.h>
inline int lastSocketError() { return errno; }
int const kConnReset = ECONNRESET;
#endif

// True when fd became readable (or writable) within a generous bound. A
// failed connection attempt counts as writable (WinSock reports it in the
// exception set).
inline bool waitReady(int fd, bool forWrite)
{
#if defined(_WIN32)
    fd_set set;
    fd_set failed;
    FD_ZERO(&set);
    FD_ZERO(&failed);
    FD_SET(static_cast<SOCKET>(fd), &set);
    FD_SET(static_cast<SOCKET>(fd), &failed);
    timeval tv{10, 0};
    return ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, forWrite ? &failed : nullptr,
                    &tv) >= 1;
#else
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    return ::poll(&p, 1, 10000) == 1;
#endif
}
