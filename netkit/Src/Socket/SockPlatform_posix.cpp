/*
 * Wraps the POSIX socket calls behind plain int results: -1 for failure, otherwise 0, a descriptor
 * or a byte count. The reason for a failed system call stays in errno, which belongs to the
 * calling thread. Callers therefore read it through sockLastError or LastSockErrorText on the same
 * thread, before another call replaces it, and sort it with the small classifying functions.
 */
#include "SockPlatform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <vector>

namespace Corvane {
namespace Netkit {

std::string LastSockErrorText()
{
    char buf[512];
    int code = errno;
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    // The GNU strerror_r may return a pointer to a fixed text and leave buf untouched, so only its
    // return value can be used.
    char const* text = strerror_r(code, buf, sizeof buf);
    return std::string(text).substr(0, 511);
#else
    if (strerror_r(code, buf, sizeof buf) != 0)
        return "Unknown error";
    return buf;
#endif
}

namespace Detail {

void sockStartup() {}

int sockCreate(int family, int type, int protocol)
{
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs that this process starts with
    // exec.
    int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return fd < 0 ? -1 : fd;
}

int sockClose(int fd) { return ::close(fd) == 0 ? 0 : -1; }

int sockSetNonBlocking(int fd, bool nonBlocking)
{
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return -1;
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
    // O_NONBLOCK changes.
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0 ? 0 : -1;
}

int sockLastError() { return errno; }
void sockSetLastError(int code) { errno = code; }
bool sockWouldBlock(int code) { return code == EWOULDBLOCK || code == EAGAIN; }
bool sockInProgress(int code) { return code == EINPROGRESS || code == EALREADY; }
bool sockInterrupted(int code) { return code == EINTR; }
bool sockConnReset(int code) { return code == ECONNRESET; }
int sockConnResetCode() { return ECONNRESET; }

int sockWriteV(int fd, iovec const* iov, int count)
{
    if (count < 0)
        return -1;
    struct ::iovec parts[64];
    std::vector<struct ::iovec> many;
    struct ::iovec* out = parts;
    // Up to 64 parts use the stack array; only the 65th costs a heap allocation.
    if (count > 64) {
        many.resize(static_cast<size_t>(count));
        out = many.data();
    }
    for (int i = 0; i < count; ++i) {
        out[i].iov_base = iov[i].iov_base;
        out[i].iov_len = iov[i].iov_len;
    }
    msghdr msg;
    std::memset(&msg, 0, sizeof msg);
    msg.msg_iov = out;
    msg.msg_iovlen = static_cast<size_t>(count);
    // sendmsg does the work of writev but also accepts flags, which MSG_NOSIGNAL needs.
    ssize_t sent = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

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
    // 1 us becomes 1 ms and 1001 us becomes 2 ms. The cap keeps the cast from going negative,
    // which poll would take as an endless wait.
    int rc = ::poll(&p, 1, ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms));
    if (rc < 0)
        return -1;
    if (rc == 0)
        return 0;
    // poll counts an invalid descriptor as a result, not as an error, so it is turned into a
    // failure with EBADF here.
    if (p.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    // A closed or failed connection reads as ready: the next call on the
    // descriptor reports what happened.
    if (p.revents & (forWrite ? (POLLOUT | POLLERR | POLLHUP) : (POLLIN | POLLERR | POLLHUP)))
        ready = true;
    if ((p.revents & POLLPRI) && !ready)
        exception = true;
    return 1;
}

int sockRecvFrom(int fd, char* buf, unsigned int len, sockaddr* from, SockLen* fromLen)
{
    // With MSG_TRUNC the result is the datagram's real length, not the copied one: 200 bytes
    // arriving for a len of 128 give 200, which the check below turns into EMSGSIZE.
    ssize_t n = ::recvfrom(fd, buf, len, MSG_TRUNC, from, fromLen);
    if (n < 0)
        return -1;
    if (static_cast<size_t>(n) > len) {
        errno = EMSGSIZE;
        return -1;
    }
    return static_cast<int>(n);
}

std::string resolverErrorText(int code)
{
    char const* text = gai_strerror(code);
    return text != nullptr ? text : "Unknown error";
}

} // namespace Detail
} // namespace Netkit
} // namespace Corvane
