#include "net_test_util.h"

#ifndef FD_SETSIZE
#define FD_SETSIZE 4096
#endif
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>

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
    return ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, forWrite ? &failed : nullptr, &tv) >= 1;
}

bool runOutsideSender(unsigned short port, int count)
{
    // A Windows program under test cannot start the Linux python; a plain
    // socket on this thread, outside the reactor, plays the same sender.
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(0x7F000001);
    int acked = 0;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        while (i - acked >= 128) {
            if (!waitReady(static_cast<int>(s), false)) {
                ok = false;
                break;
            }
            char data[64] = {};
            int n = ::recv(s, data, sizeof data - 1, 0);
            if (n > 0 && std::atoi(data) > acked)
                acked = std::atoi(data);
        }
        char text[16];
        std::snprintf(text, sizeof text, "%08d", i);
        if (ok && ::sendto(s, text, 8, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 8)
            ok = false;
    }
    ::closesocket(s);
    return ok;
}

int moveToDescriptorZero(int) { return -1; }

int runTelnetPeer(unsigned short) { return -1; }
