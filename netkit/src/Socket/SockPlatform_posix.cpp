/*
 * Maps the library's socket calls onto POSIX ones. A socket call that fails in the system comes
 * back as -1 with the reason in errno, which sockLastError and the code tests beside it read
 * afterwards. Name lookups hand back resolver codes instead, for resolverErrorText. Addresses
 * travel as raw records that are cast to the system's types, so their layouts are checked at
 * compile time. sockBindCard4 and sockName work as a pair through findCard4: one binds to a card
 * and the wildcard address, the other turns that wildcard back into the card's address.
 */
#include "Netkit/SockPlatform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "SockOptionTable.h"

namespace Corvane {
namespace Netkit {

using namespace Detail;

// The raw records are cast to the system's types without conversion, so a differing size or offset
// would put port and address bytes in the wrong place.
static_assert(sizeof(RawAddr4) == sizeof(sockaddr_in) && offsetof(sockaddr_in, sin_port) == 2 &&
                  offsetof(sockaddr_in, sin_addr) == 4,
              "IPv4 record layout");
static_assert(sizeof(RawAddr6) == sizeof(sockaddr_in6) && offsetof(sockaddr_in6, sin6_addr) == 8 &&
                  offsetof(sockaddr_in6, sin6_scope_id) == 24,
              "IPv6 record layout");

std::string LastSockErrorText()
{
    char buf[512];
    // Taken first, since a later call may change errno.
    int code = errno;
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    // The GNU form returns the text and may leave buf unused, so the returned pointer is what must
    // be read.
    char const* text = strerror_r(code, buf, sizeof buf);
    return std::string(text).substr(0, 511);
#else
    // The XSI form returns a status and writes its text into buf.
    if (strerror_r(code, buf, sizeof buf) != 0)
        return "Unknown error";
    return buf;
#endif
}

namespace Detail {

int familyIPv4() { return AF_INET; }
int familyIPv6() { return AF_INET6; }

// The result is in network order. Text that is no IPv4 address gives 0xFFFFFFFF, the same value as
// 255.255.255.255.
std::uint32_t inetAddr(char const* text) { return ::inet_addr(text); }

// Returns the resolver's code, not -1. A return of 0 with found still false means that no entry of
// this family came back; out is then left as it was.
int lookupName(char const* name, int family, bool numericOnly, RawAddr* out, bool& found)
{
    found = false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = family;
    // Naming one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    if (numericOnly)
        hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &list);
    if (rc != 0)
        return rc;
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == family && entry->ai_addr != nullptr) {
            // The first entry of the family wins; out must have room for the larger IPv6 record
            // when that family is asked for.
            std::size_t len = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
            std::memcpy(out, entry->ai_addr, len);
            found = true;
            break;
        }
    }
    ::freeaddrinfo(list);
    return 0;
}

bool numericHost6(RawAddr6 const& addr, char* buf, unsigned int len, int& rc)
{
    rc = ::getnameinfo(reinterpret_cast<sockaddr const*>(&addr), sizeof(sockaddr_in6), buf, len, nullptr, 0,
                       NI_NUMERICHOST);
    return rc == 0;
}

std::string resolverErrorText(int code)
{
    char const* text = ::gai_strerror(code);
    return text != nullptr ? text : "Unknown error";
}

// POSIX sockets need no library start or stop, so this and the next two have nothing to do.
void sockStartup() {}

bool sockLibraryStart() { return true; }

void sockLibraryStop() {}

int sockCreate(int family, SockKind kind)
{
    // SOCK_CLOEXEC is part of the creation: set by a later call, it would leave a gap in which
    // another thread's fork and exec could inherit the descriptor.
    int fd = ::socket(family, (kind == kStreamSocket ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    return fd < 0 ? -1 : fd;
}

int sockClose(int fd) { return ::close(fd) == 0 ? 0 : -1; }

int sockSetNonBlocking(int fd, bool nonBlocking)
{
    // The flags are read first and written back whole, so that the other status flags survive.
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return -1;
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0 ? 0 : -1;
}

int sockBind(int fd, void const* addr, unsigned int len)
{
    return ::bind(fd, static_cast<sockaddr const*>(addr), len) == 0 ? 0 : -1;
}

namespace {

// Name of the card that holds the IPv4 address (network order), or of
// the address's card when name is empty and ip is 0: fills the other.
bool findCard4(std::uint32_t& ip, char* name, std::size_t size)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // An entry may have no address at all, and loopback does not count as a card.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        std::uint32_t here = reinterpret_cast<sockaddr_in const*>(a->ifa_addr)->sin_addr.s_addr;
        // A nonzero ip is searched by address, an ip of 0 by name. If a card has several
        // addresses, the name search gives the first one listed.
        if (ip != 0 ? here == ip : std::strcmp(a->ifa_name, name) == 0) {
            ip = here;
            std::snprintf(name, size, "%s", a->ifa_name);
            found = true;
        }
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace

// Linux delivers broadcasts only to sockets bound to the wildcard address,
// and routes a limited broadcast by the routing table rather than by the
// bound address; binding to the card's device gives both back.
int sockBindCard4(int fd, RawAddr4 const* addr)
{
    std::uint32_t ip = addr->sin_addr.s_addr;
    if (ip == 0 || (ntohl(ip) >> 24) == 127)
        return -1;
    char name[IFNAMSIZ + 1] = {0};
    if (!findCard4(ip, name, sizeof name))
        return -1;
    // Done before the bind, so that a refusal leaves the socket unbound and the caller can still
    // bind it another way.
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, static_cast<socklen_t>(std::strlen(name) + 1)) != 0)
        return -1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = addr->sin_port;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr const*>(&any), sizeof any) == 0)
        return 0;
    // Bound to the card but not to the wildcard: undo the card binding.
    ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, "", 0);
    return -1;
}

int sockConnect(int fd, void const* addr, unsigned int len)
{
    return ::connect(fd, static_cast<sockaddr const*>(addr), len) == 0 ? 0 : -1;
}

int sockListen(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : -1; }

int sockAccept(int fd, RawAddr* peer)
{
    socklen_t len = sizeof(RawAddr);
    // The new descriptor does not take over close-on-exec from the listener, so it is asked for
    // again.
    int accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(peer), &len, SOCK_CLOEXEC);
    return accepted < 0 ? -1 : accepted;
}

int sockName(int fd, RawAddr* out, bool peer)
{
    socklen_t len = sizeof(RawAddr);
    int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(out), &len)
                  : ::getsockname(fd, reinterpret_cast<sockaddr*>(out), &len);
    if (rc != 0)
        return -1;
    sockaddr_in* local = reinterpret_cast<sockaddr_in*>(out);
    // A peer address, an IPv6 address or a bound address other than the wildcard is returned as
    // the system gave it.
    if (!peer && local->sin_family == AF_INET && local->sin_addr.s_addr == 0) {
        // A socket bound to a card (sockBindCard4) reads as the card's address.
        char name[IFNAMSIZ + 1] = {0};
        // One byte is held back so that the zeroed buffer keeps its terminator.
        socklen_t size = sizeof name - 1;
        // An ip of 0 makes findCard4 search by name. An empty name means that no card is bound,
        // and the wildcard stands.
        std::uint32_t ip = 0;
        if (::getsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, &size) == 0 && name[0] != 0 &&
            findCard4(ip, name, sizeof name))
            local->sin_addr.s_addr = ip;
    }
    return 0;
}

// A peer that went away must not raise SIGPIPE in the caller's process.
long long sockSend(int fd, char const* buf, unsigned int len) { return ::send(fd, buf, len, MSG_NOSIGNAL); }

long long sockRecv(int fd, char* buf, unsigned int len) { return ::recv(fd, buf, len, 0); }

long long sockSendTo(int fd, char const* buf, unsigned int len, void const* to, unsigned int toLen)
{
    return ::sendto(fd, buf, len, MSG_NOSIGNAL, static_cast<sockaddr const*>(to), toLen);
}

int sockRecvFrom(int fd, char* buf, unsigned int len, RawAddr* from)
{
    socklen_t fromLen = sizeof(RawAddr);
    // MSG_TRUNC makes recvfrom return the datagram's full length: 1500 bytes arriving for a buffer
    // of 1000 give n = 1500. Such a cut datagram is reported as EMSGSIZE instead of being passed
    // on as if it were whole.
    ssize_t n = ::recvfrom(fd, buf, len, MSG_TRUNC, reinterpret_cast<sockaddr*>(from), &fromLen);
    if (n < 0)
        return -1;
    if (static_cast<std::size_t>(n) > len) {
        errno = EMSGSIZE;
        return -1;
    }
    return static_cast<int>(n);
}

int sockWriteV(int fd, iovec const* iov, int count)
{
    // A negative count would turn into a huge vector size below.
    if (count < 0)
        return -1;
    // The library's iovec is a type apart from the system's, so the descriptions are copied field
    // by field; the data stays where it is.
    std::vector<struct ::iovec> parts(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        parts[static_cast<std::size_t>(i)].iov_base = iov[i].iov_base;
        parts[static_cast<std::size_t>(i)].iov_len = iov[i].iov_len;
    }
    msghdr msg;
    std::memset(&msg, 0, sizeof msg);
    msg.msg_iov = parts.data();
    msg.msg_iovlen = static_cast<std::size_t>(count);
    // writev takes no flags, and without MSG_NOSIGNAL a lost peer would raise SIGPIPE. The result
    // may be less than the sum of the parts.
    ssize_t sent = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int rawSetOption(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : -1;
}

int rawGetOption(int fd, int level, int name, int& value)
{
    socklen_t len = sizeof value;
    return ::getsockopt(fd, level, name, &value, &len) == 0 ? 0 : -1;
}

// Idle 60, interval 10 and 5 probes give up on a silent peer after about 60 + 5 * 10 = 110
// seconds. The chain stops at the first failure, and the options set before it stay set.
int sockSetKeepAlive(int fd, int idleSeconds, int intervalSeconds, int probes)
{
    int const on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
                   ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) == 0 &&
                   ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) == 0 &&
                   ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0
               ? 0
               : -1;
}

int sockSetMulticastTtl4(int fd, unsigned char ttl)
{
    return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 ? 0 : -1;
}

// Both addresses are in network order. An iface of 0 leaves the choice of card to the system.
int sockMembership4(int fd, bool join, std::uint32_t group, std::uint32_t iface)
{
    ip_mreq req;
    std::memset(&req, 0, sizeof req);
    req.imr_multiaddr.s_addr = group;
    req.imr_interface.s_addr = iface;
    return ::setsockopt(fd, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &req, sizeof req) == 0 ? 0 : -1;
}

// group16 must point to 16 bytes; interface 0 lets the system choose the card.
int sockJoin6(int fd, unsigned char const* group16)
{
    ipv6_mreq req;
    std::memset(&req, 0, sizeof req);
    std::memcpy(&req.ipv6mr_multiaddr, group16, 16);
    req.ipv6mr_interface = 0;
    return ::setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &req, sizeof req) == 0 ? 0 : -1;
}

int sockSetMulticastIf4(int fd, std::uint32_t iface)
{
    in_addr out;
    out.s_addr = iface;
    return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out) == 0 ? 0 : -1;
}

// F_GETFD changes nothing on the socket. A failure other than EBADF still counts as open.
bool sockIsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

int sockLastError() { return errno; }
void sockSetLastError(int code) { errno = code; }
// POSIX allows the two codes to differ, so both are tested.
bool sockWouldBlock(int code) { return code == EWOULDBLOCK || code == EAGAIN; }
bool sockInProgress(int code) { return code == EINPROGRESS || code == EALREADY; }
bool sockInterrupted(int code) { return code == EINTR; }
bool sockConnReset(int code) { return code == ECONNRESET; }
int sockConnResetCode() { return ECONNRESET; }

// Returns 1 when something happened, 0 when the time ran out and -1 on failure; both flags stay
// false unless it returns 1.
int sockWait(int fd, bool forWrite, long long timeoutUs, bool& ready, bool& exception)
{
    ready = false;
    exception = false;
    pollfd p;
    p.fd = fd;
    p.events = static_cast<short>((forWrite ? POLLOUT : POLLIN) | POLLPRI);
    p.revents = 0;
    // Round up so that a wait never ends before its time.
    long long ms = timeoutUs <= 0 ? 0 : (timeoutUs + 999) / 1000;
    // 1500 microseconds have become 2 ms here. The clamp keeps large waits inside int: a value
    // that turned negative would make poll wait without limit.
    int rc = ::poll(&p, 1, ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms));
    if (rc < 0)
        return -1;
    if (rc == 0)
        return 0;
    // poll does not fail for a descriptor that is not open but flags it, so the flag is turned
    // into an ordinary EBADF failure.
    if (p.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    // A closed or failed connection reads as ready: the next call on the
    // descriptor reports what happened.
    if (p.revents & (forWrite ? (POLLOUT | POLLERR | POLLHUP) : (POLLIN | POLLERR | POLLHUP)))
        ready = true;
    // Urgent data alone is an exception; if the socket is ready as well, ready wins.
    if ((p.revents & POLLPRI) && !ready)
        exception = true;
    return 1;
}

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
