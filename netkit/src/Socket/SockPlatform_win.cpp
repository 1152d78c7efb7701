/*
 * Maps the library's socket calls onto Winsock. Handles travel as int and go back to SOCKET
 * through sock(), a failed call becomes -1, and the reason stays with Winsock, where sockLastError
 * and LastSockErrorText pick it up. Winsock must be started before sockets or lookups work, so
 * sockCreate, lookupName and numericHost6, which can come first in a process, call sockStartup
 * themselves. sockLibraryStart and sockLibraryStop are a separate, counted pair for callers that
 * manage the start on their own.
 */
#include "Netkit/SockPlatform.h"

#ifndef FD_SETSIZE
// Must be defined before winsock2.h, which sizes fd_set by it. sockWait keeps two such sets on the
// stack: with 8-byte handles that is 2 * 4096 * 8 bytes, about 64 KB.
#define FD_SETSIZE 4096
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <vector>

#include "SockOptionTable.h"

namespace Corvane {
namespace Netkit {

using namespace Detail;

// Raw records are handed to Winsock by a cast alone, so size and field offsets have to agree
// exactly.
static_assert(sizeof(RawAddr4) == sizeof(sockaddr_in) && offsetof(sockaddr_in, sin_port) == 2 &&
                  offsetof(sockaddr_in, sin_addr) == 4,
              "IPv4 record layout");
static_assert(sizeof(RawAddr6) == sizeof(sockaddr_in6) && offsetof(sockaddr_in6, sin6_addr) == 8 &&
                  offsetof(sockaddr_in6, sin6_scope_id) == 24,
              "IPv6 record layout");

namespace {
std::string systemMessage(DWORD code)
{
    char buf[512];
    // No arguments are passed for placeholders in the system's texts, so IGNORE_INSERTS is needed
    // to leave them as they are.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf - 1, nullptr);
    // A count of 0 means that the system has no text for the code.
    if (n == 0)
        return "Unknown error";
    buf[n < sizeof buf ? n : sizeof buf - 1] = '\0';
    // The system texts end in a line break that the log lines bring themselves.
    std::string text(buf);
    // Takes off a "\r\n" one character at a time; the empty test covers a text made of line breaks
    // alone.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// An fd of -1 widens to all ones, which is INVALID_SOCKET, so a call on a closed handle fails in
// Winsock and does not reach another socket.
SOCKET sock(int fd) { return static_cast<SOCKET>(fd); }
}  // namespace

// Winsock keeps the last error per thread, so this has to run on the thread of the failed call and
// before its next socket call.
std::string LastSockErrorText() { return systemMessage(static_cast<DWORD>(WSAGetLastError())); }

namespace Detail {

int familyIPv4() { return AF_INET; }
int familyIPv6() { return AF_INET6; }

std::uint32_t inetAddr(char const* text) { return ::inet_addr(text); }

void sockStartup()
{
    // Started on first use and left to process end: the library's users may
    // hold sockets until then.
    static std::once_flag once;
    // Threads that arrive together wait here until the first one has finished the start.
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// Each call that returns true needs one sockLibraryStop, because Winsock counts its starts. A
// false return needs none.
bool sockLibraryStart()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        std::fputs("WSAStartup failed!\n", stderr);
        return false;
    }
    // WSAStartup also succeeds when it can offer only a lower version, so the version it settled
    // on is checked.
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
        std::fputs("check Berkeley Sockets version failed!\n", stderr);
        // The start counted all the same; give it back so that nothing leaks.
        WSACleanup();
        return false;
    }
    return true;
}

// Takes back one counted start. If sockStartup has run, its own start keeps Winsock up after this.
void sockLibraryStop() { WSACleanup(); }

// A nonzero return is a Winsock error code for resolverErrorText. With 0, found tells whether an
// address of the family was there; out is written only then.
int lookupName(char const* name, int family, bool numericOnly, RawAddr* out, bool& found)
{
    sockStartup();
    found = false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    // Keeps the lookup to address texts, so that a host name fails at once instead of going to a
    // name server.
    if (numericOnly)
        hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &list);
    if (rc != 0)
        return rc;
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == family && entry->ai_addr != nullptr) {
            // Copies the record of the first matching entry, so out must be large enough for the
            // family asked for.
            std::size_t len = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
            std::memcpy(out, entry->ai_addr, len);
            found = true;
            break;
        }
    }
    ::freeaddrinfo(list);
    return 0;
}

// On false, rc holds the code and the content of buf is not to be used.
bool numericHost6(RawAddr6 const& addr, char* buf, unsigned int len, int& rc)
{
    sockStartup();
    rc = ::getnameinfo(reinterpret_cast<sockaddr const*>(&addr), sizeof(sockaddr_in6), buf, static_cast<DWORD>(len),
                       nullptr, 0, NI_NUMERICHOST);
    return rc == 0;
}

// On Windows the resolver's codes are Winsock error codes, so the system's message table has texts
// for them.
std::string resolverErrorText(int code) { return systemMessage(static_cast<DWORD>(code)); }

int sockCreate(int family, SockKind kind)
{
    sockStartup();
    SOCKET s = ::socket(family, kind == kStreamSocket ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET)
        return -1;
    return static_cast<int>(s);
}

int sockClose(int fd) { return ::closesocket(sock(fd)) == 0 ? 0 : -1; }

// FIONBIO sets this one mode directly, so there are no other flags to read and keep.
int sockSetNonBlocking(int fd, bool nonBlocking)
{
    u_long arg = nonBlocking ? 1 : 0;
    return ::ioctlsocket(sock(fd), FIONBIO, &arg) == 0 ? 0 : -1;
}

// Windows hands broadcasts to sockets bound to a card's address and sends
// from the card of the bound address.
int sockBindCard4(int, RawAddr4 const*) { return -1; }

int sockBind(int fd, void const* addr, unsigned int len)
{
    return ::bind(sock(fd), static_cast<sockaddr const*>(addr), static_cast<int>(len)) == 0 ? 0 : -1;
}

// On a non-blocking socket a connect that has just begun also returns -1, with WSAEWOULDBLOCK
// where POSIX gives EINPROGRESS.
int sockConnect(int fd, void const* addr, unsigned int len)
{
    return ::connect(sock(fd), static_cast<sockaddr const*>(addr), static_cast<int>(len)) == 0 ? 0 : -1;
}

int sockListen(int fd, int backlog) { return ::listen(sock(fd), backlog) == 0 ? 0 : -1; }

int sockAccept(int fd, RawAddr* peer)
{
    int len = sizeof(RawAddr);
    SOCKET s = ::accept(sock(fd), reinterpret_cast<sockaddr*>(peer), &len);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

// Winsock refuses to name a socket that is not yet bound or connected, so a fresh socket gives -1
// here.
int sockName(int fd, RawAddr* out, bool peer)
{
    int len = sizeof(RawAddr);
    int rc = peer ? ::getpeername(sock(fd), reinterpret_cast<sockaddr*>(out), &len)
                  : ::getsockname(sock(fd), reinterpret_cast<sockaddr*>(out), &len);
    return rc == 0 ? 0 : -1;
}

// Windows has no SIGPIPE, so no flag is needed; a lost peer shows as an ordinary failure.
long long sockSend(int fd, char const* buf, unsigned int len)
{
    int n = ::send(sock(fd), buf, static_cast<int>(len), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long long sockRecv(int fd, char* buf, unsigned int len)
{
    int n = ::recv(sock(fd), buf, static_cast<int>(len), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long long sockSendTo(int fd, char const* buf, unsigned int len, void const* to, unsigned int toLen)
{
    int n =
        ::sendto(sock(fd), buf, static_cast<int>(len), 0, static_cast<sockaddr const*>(to), static_cast<int>(toLen));
    return n == SOCKET_ERROR ? -1 : n;
}

// A datagram longer than the buffer fails by itself with WSAEMSGSIZE, so no length check is needed
// here.
int sockRecvFrom(int fd, char* buf, unsigned int len, RawAddr* from)
{
    int fromLen = sizeof(RawAddr);
    int n = ::recvfrom(sock(fd), buf, static_cast<int>(len), 0, reinterpret_cast<sockaddr*>(from), &fromLen);
    return n == SOCKET_ERROR ? -1 : n;
}

int sockWriteV(int fd, iovec const* iov, int count)
{
    if (count < 0)
        return -1;
    // WSABUF has the length first and its own field types, so the parts are converted one by one;
    // the data is not copied.
    std::vector<WSABUF> parts(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        parts[static_cast<std::size_t>(i)].len = iov[i].iov_len;
        parts[static_cast<std::size_t>(i)].buf = static_cast<char*>(iov[i].iov_base);
    }
    DWORD sent = 0;
    // Without an overlapped structure the call is finished when it returns, so parts may be a
    // local and sent is valid. It may be less than the sum of the parts.
    if (::WSASend(sock(fd), parts.data(), static_cast<DWORD>(count), &sent, 0, nullptr, nullptr) != 0)
        return -1;
    return static_cast<int>(sent);
}

int rawSetOption(int fd, int level, int name, int value)
{
    return ::setsockopt(sock(fd), level, name, reinterpret_cast<char const*>(&value), sizeof value) == 0 ? 0 : -1;
}

// sockGetInt sets value to 0 beforehand, so bytes that an option does not fill read as zero.
int rawGetOption(int fd, int level, int name, int& value)
{
    int len = sizeof value;
    return ::getsockopt(sock(fd), level, name, reinterpret_cast<char*>(&value), &len) == 0 ? 0 : -1;
}

// The probe count has no field in tcp_keepalive and is ignored; Windows uses its own.
int sockSetKeepAlive(int fd, int idleSeconds, int intervalSeconds, int)
{
    tcp_keepalive values{};
    values.onoff = 1;
    // Winsock wants milliseconds: 60 seconds become 60000.
    values.keepalivetime = static_cast<ULONG>(idleSeconds) * 1000;
    values.keepaliveinterval = static_cast<ULONG>(intervalSeconds) * 1000;
    DWORD returned = 0;
    return ::WSAIoctl(sock(fd), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr) ==
                   0
               ? 0
               : -1;
}

int sockSetMulticastTtl4(int fd, unsigned char ttl)
{
    return ::setsockopt(sock(fd), IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<char const*>(&ttl), sizeof ttl) == 0
               ? 0
               : -1;
}

// A join and its later drop have to name the same group and card, both in network order.
int sockMembership4(int fd, bool join, std::uint32_t group, std::uint32_t iface)
{
    ip_mreq req;
    std::memset(&req, 0, sizeof req);
    req.imr_multiaddr.s_addr = group;
    req.imr_interface.s_addr = iface;
    return ::setsockopt(sock(fd), IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP,
                        reinterpret_cast<char const*>(&req), sizeof req) == 0
               ? 0
               : -1;
}

// Reads exactly 16 bytes from group16; interface 0 leaves the card to the system.
int sockJoin6(int fd, unsigned char const* group16)
{
    ipv6_mreq req;
    std::memset(&req, 0, sizeof req);
    std::memcpy(&req.ipv6mr_multiaddr, group16, 16);
    req.ipv6mr_interface = 0;
    return ::setsockopt(sock(fd), IPPROTO_IPV6, IPV6_JOIN_GROUP, reinterpret_cast<char const*>(&req), sizeof req) == 0
               ? 0
               : -1;
}

// iface is a card's IPv4 address in network order; 0 goes back to the system's default.
int sockSetMulticastIf4(int fd, std::uint32_t iface)
{
    in_addr out;
    out.s_addr = iface;
    return ::setsockopt(sock(fd), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<char const*>(&out), sizeof out) == 0
               ? 0
               : -1;
}

// Asks for the socket type because that changes nothing. Only WSAENOTSOCK counts as not open;
// another failure still says that the handle is a socket.
bool sockIsOpen(int fd)
{
    int type = 0;
    int len = sizeof type;
    return ::getsockopt(sock(fd), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0 ||
           WSAGetLastError() != WSAENOTSOCK;
}

int sockLastError() { return WSAGetLastError(); }
void sockSetLastError(int code) { WSASetLastError(code); }
bool sockWouldBlock(int code) { return code == WSAEWOULDBLOCK; }
bool sockInProgress(int code) { return code == WSAEINPROGRESS || code == WSAEALREADY; }
bool sockInterrupted(int code) { return code == WSAEINTR; }
bool sockConnReset(int code) { return code == WSAECONNRESET; }
int sockConnResetCode() { return WSAECONNRESET; }

// Returns 1, 0 or -1 for an event, a timeout or a failure. Both flags may be set at once, and on
// Windows a failed non-blocking connect shows as an exception.
int sockWait(int fd, bool forWrite, long long timeoutUs, bool& ready, bool& exception)
{
    ready = false;
    exception = false;
    fd_set io;
    fd_set ex;
    FD_ZERO(&io);
    FD_ZERO(&ex);
    FD_SET(sock(fd), &io);
    FD_SET(sock(fd), &ex);
    if (timeoutUs < 0)
        timeoutUs = 0;
    timeval tv;
    // 2500000 microseconds split into 2 seconds and 500000 microseconds; negative times were
    // raised to 0 above, which makes select return at once.
    tv.tv_sec = static_cast<long>(timeoutUs / 1000000);
    tv.tv_usec = static_cast<long>(timeoutUs % 1000000);
    // Winsock ignores the first argument. The set io serves as read or write set, depending on
    // forWrite.
    int rc = ::select(0, forWrite ? nullptr : &io, forWrite ? &io : nullptr, &ex, &tv);
    if (rc == SOCKET_ERROR)
        return -1;
    if (rc == 0)
        return 0;
    // select has removed the sockets without an event from the sets, so membership is the answer.
    ready = FD_ISSET(sock(fd), &io) != 0;
    exception = FD_ISSET(sock(fd), &ex) != 0;
    return 1;
}

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
