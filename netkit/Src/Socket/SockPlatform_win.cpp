/*
 * Wraps Winsock behind int descriptors and results of -1 for failure. Creating a socket starts
 * Winsock first; code that needs the library before it has a socket, such as a name lookup, has to
 * call sockStartup itself. Failure reasons stay in the calling thread's Winsock error, and one
 * helper turns both socket and resolver codes into text.
 */
#include "SockPlatform.h"

#include <mutex>
#include <vector>

namespace Corvane {
namespace Netkit {

namespace {
std::string systemMessage(DWORD code)
{
    char buf[512];
    // No arguments are passed for placeholders such as %1, so FORMAT_MESSAGE_IGNORE_INSERTS has to
    // leave them as they are. One byte of buf is held back for the terminator.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             0, buf, sizeof buf - 1, nullptr);
    if (n == 0)
        return "Unknown error";
    buf[n < sizeof buf ? n : sizeof buf - 1] = '\0';
    // The system texts end in a line break that the log lines bring themselves.
    std::string text(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
} // namespace

std::string LastSockErrorText() { return systemMessage(static_cast<DWORD>(WSAGetLastError())); }

namespace Detail {

void sockStartup()
{
    // Started on first use and left to process end: the library's users may
    // hold sockets until then.
    static std::once_flag once;
    // Threads that arrive while the first is still inside WSAStartup wait here, so none goes on
    // with a half-started library.
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

int sockCreate(int family, int type, int protocol)
{
    sockStartup();
    SOCKET s = ::socket(family, type, protocol);
    // The test comes before the cast because SOCKET is unsigned and its failure value is
    // INVALID_SOCKET, not a negative number.
    if (s == INVALID_SOCKET)
        return -1;
    return static_cast<int>(s);
}

int sockClose(int fd) { return ::closesocket(static_cast<SOCKET>(fd)) == 0 ? 0 : -1; }

int sockSetNonBlocking(int fd, bool nonBlocking)
{
    u_long arg = nonBlocking ? 1 : 0;
    return ::ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &arg) == 0 ? 0 : -1;
}

int sockLastError() { return WSAGetLastError(); }
void sockSetLastError(int code) { WSASetLastError(code); }
bool sockWouldBlock(int code) { return code == WSAEWOULDBLOCK; }
bool sockInProgress(int code) { return code == WSAEINPROGRESS || code == WSAEALREADY; }
bool sockInterrupted(int code) { return code == WSAEINTR; }
bool sockConnReset(int code) { return code == WSAECONNRESET; }
int sockConnResetCode() { return WSAECONNRESET; }

int sockWriteV(int fd, iovec const* iov, int count)
{
    if (count < 0)
        return -1;
    // WSABUF holds its length before its pointer, unlike the POSIX iovec, so the entries are
    // copied field by field.
    std::vector<WSABUF> parts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        parts[static_cast<size_t>(i)].len = iov[i].iov_len;
        parts[static_cast<size_t>(i)].buf = static_cast<char*>(iov[i].iov_base);
    }
    DWORD sent = 0;
    // Without an overlapped structure the call completes before it returns, so sent is final here.
    if (::WSASend(static_cast<SOCKET>(fd), parts.data(), static_cast<DWORD>(count), &sent, 0, nullptr,
                  nullptr) != 0)
        return -1;
    return static_cast<int>(sent);
}

int sockWait(int fd, bool forWrite, long long timeoutUs, bool& ready, bool& exception)
{
    ready = false;
    exception = false;
    fd_set io;
    fd_set ex;
    FD_ZERO(&io);
    FD_ZERO(&ex);
    FD_SET(static_cast<SOCKET>(fd), &io);
    FD_SET(static_cast<SOCKET>(fd), &ex);
    if (timeoutUs < 0)
        timeoutUs = 0;
    timeval tv;
    // 1,500,000 us splits into 1 s and 500,000 us.
    tv.tv_sec = static_cast<long>(timeoutUs / 1000000);
    tv.tv_usec = static_cast<long>(timeoutUs % 1000000);
    // Winsock ignores the first argument. The exception set also matters to writers: a failed
    // non-blocking connect shows up there and not as writable.
    int rc = ::select(0, forWrite ? nullptr : &io, forWrite ? &io : nullptr, &ex, &tv);
    if (rc == SOCKET_ERROR)
        return -1;
    if (rc == 0)
        return 0;
    // select leaves only the sockets that are ready in the sets, so both flags can be true at
    // once.
    ready = FD_ISSET(static_cast<SOCKET>(fd), &io) != 0;
    exception = FD_ISSET(static_cast<SOCKET>(fd), &ex) != 0;
    return 1;
}

int sockRecvFrom(int fd, char* buf, unsigned int len, sockaddr* from, SockLen* fromLen)
{
    // Winsock itself fails with WSAEMSGSIZE when the datagram is longer than the buffer, so no
    // length check follows.
    int n = ::recvfrom(static_cast<SOCKET>(fd), buf, static_cast<int>(len), 0, from, fromLen);
    return n == SOCKET_ERROR ? -1 : n;
}

// On Windows getaddrinfo returns Winsock error codes, which the system message table covers.
std::string resolverErrorText(int code) { return systemMessage(static_cast<DWORD>(code)); }

} // namespace Detail
} // namespace Netkit
} // namespace Corvane
