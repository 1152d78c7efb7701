#include "net_test_util.h"

#ifndef FD_SETSIZE
#  define FD_SETSIZE 4096
#endif
#include <winsock2.h>

int lastSocketError() { return WSAGetLastError(); }
int connResetCode() { return WSAECONNRESET; }

bool waitReady(int fd, bool forWrite)
{
    // WinSock reports a failed connection attempt in the exception set.
    fd_set set;
    fd_set failed;
    FD_ZERO(&set);
    FD_ZERO(&failed);
    FD_SET(static_cast<SOCKET>(fd), &set);
    FD_SET(static_cast<SOCKET>(fd), &failed);
    timeval tv{10, 0};
    return ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, forWrite ? &failed : nullptr,
                    &tv) >= 1;
}
