/*
 * Provides the stream side of the sockets: connecting, accepting, moving bytes, a stream with
 * limited bandwidth, and TLS classes whose operations fail. A CSockStream gets its descriptor from
 * Connect or from CSockAcceptor::Accept, which attaches it. Send, Recv and WriteV make one attempt
 * and return 0 for "try again later" and -1 for a failure or a closed connection. Send_n and
 * Recv_n loop over sockWait until the length or the time in microseconds is used up.
 * CSimulatorStream hands its sends to a real stream that it does not own.
 */
#include "Netkit/SockStream.h"

#include "Netkit/SockPlatform.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Time.h"

#include <cstring>

namespace Corvane {
namespace Netkit {

using namespace Detail;

namespace {
// A storage object can hold either family, so its input type decides; the result is what Connect
// and Open choose the socket family by.
unsigned int effectiveKind(CSockAddr const* addr)
{
    unsigned int kind = addr->GetType();
    if (kind == SOCKADDR_TYPE_STORAGE)
        kind = static_cast<CSockAddrStorage const*>(addr)->GetInputType();
    return kind;
}

// Fills peer from a raw platform address by the kind peer has.
void fillPeer(RawAddr const& raw, CSockAddr* peer, bool& ipv6IntoIPv4)
{
    ipv6IntoIPv4 = false;
    switch (peer->GetType()) {
    case SOCKADDR_TYPE_IPV4:
        // An IPv4 object cannot hold an IPv6 address: peer then stays unchanged, and the flag lets
        // the caller report it.
        if (raw.sa_family == familyIPv4())
            static_cast<CSockAddrIPv4*>(peer)->SetAddr(*reinterpret_cast<sockaddr_in const*>(&raw));
        else
            ipv6IntoIPv4 = true;
        break;
    case SOCKADDR_TYPE_IPV6:
        static_cast<CSockAddrIPv6*>(peer)->SetAddr(reinterpret_cast<sockaddr_in6 const*>(&raw));
        break;
    default: static_cast<CSockAddrStorage*>(peer)->SetAddr(reinterpret_cast<sockaddr_in const*>(&raw)); break;
    }
}
}  // namespace

// -------------------------------------------------------------- CSockStream

CSockStream::CSockStream() : CSock(-1, SOCK_TYPE_STREAM) {}

CSockStream::~CSockStream() {}

// A return of 0 means connected or still under way. For the second case the caller waits until the
// socket is writable and then asks GetConnectStatus.
int CSockStream::Connect(CSockAddr const& remote, CSockAddr* local)
{
    unsigned int kind = effectiveKind(&remote);
    // Both address checks come before the old descriptor is closed, so a wrong type leaves an
    // existing connection alone.
    if (kind != SOCKADDR_TYPE_IPV4 && kind != SOCKADDR_TYPE_IPV6) {
        NETKIT_ERROR("CSockStream", "SockAddr type error\n");
        return -1;
    }
    // One socket has one family, so an IPv4 local address cannot go with an IPv6 remote one.
    if (local != nullptr && effectiveKind(local) != kind) {
        NETKIT_ERROR("CSockStream", "SockAddr type error\n");
        return -1;
    }
    // Connecting again replaces the old connection; its descriptor would leak if it were not
    // closed here.
    if (m_handle != -1) {
        sockClose(m_handle);
        m_handle = -1;
    }
    m_handle = sockCreate(kind == SOCKADDR_TYPE_IPV4 ? familyIPv4() : familyIPv6(), kStreamSocket);
    if (m_handle == -1) {
        NETKIT_ERROR("CSockStream", "create socket failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    if (set_block_opt() != 0)
        return -1;
    RawAddr raw;
    if (local != nullptr) {
        std::memset(&raw, 0, sizeof raw);
        local->GetAddr(reinterpret_cast<sockaddr*>(&raw));
        if (sockBind(m_handle, &raw, local->GetAddrLen()) != 0) {
            NETKIT_ERROR("CSockStream", "bind failed! %s\n", LastSockErrorText().c_str());
            return -1;
        }
    }
    // raw may still hold the local address, so it is cleared before it takes the remote one.
    std::memset(&raw, 0, sizeof raw);
    remote.GetAddr(reinterpret_cast<sockaddr*>(&raw));
    if (sockConnect(m_handle, &raw, remote.GetAddrLen()) != 0) {
        // Read at once, before another call can replace the last error.
        int code = sockLastError();
        // A non-blocking connect that has begun reports in-progress on POSIX and would-block on
        // Windows; neither is a failure.
        if (!sockWouldBlock(code) && !sockInProgress(code)) {
            NETKIT_ERROR("CSockStream", "connect faield! %s\n", LastSockErrorText().c_str());
            Close();
            return -1;
        }
    }
    return 0;
}

// Gives 0 when no error is pending, which is also true while the attempt is still running, so wait
// for writability first. Reading the pending error clears it in the system, so the result of the
// first call is the one to keep.
int CSockStream::GetConnectStatus()
{
    int pending = 0;
    if (sockGetInt(m_handle, kPendingError, pending) != 0) {
        NETKIT_ERROR("CSockStream", "getsockopt error, %s\n", LastSockErrorText().c_str());
        return -2;
    }
    if (pending != 0) {
        NETKIT_ERROR("CSockStream", "error: %d\n", pending);
        return -2;
    }
    return 0;
}

// Returns the number of bytes the system took, which may be less than len; the caller keeps the
// rest and sends it later.
int CSockStream::Send(char const* buf, unsigned int len)
{
    if (buf == nullptr)
        return -1;
    long long n = sockSend(m_handle, buf, len);
    if (n < 0) {
        int code = sockLastError();
        // A full send buffer or a signal is no failure: 0 tells the caller to try again.
        if (sockWouldBlock(code) || sockInterrupted(code))
            return 0;
        NETKIT_ERROR("CSockStream", "send failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return static_cast<int>(n);
}

// Here 0 means that nothing has arrived yet, while a closed connection gives -1. len must be above
// 0, because a receive of 0 bytes also returns 0 and would read as closed.
int CSockStream::Recv(char* buf, unsigned int len)
{
    if (buf == nullptr)
        return -1;
    long long n = sockRecv(m_handle, buf, len);
    if (n == 0) {
        // An orderly close sets no error of its own, so the reset code is stored for callers that
        // look at the last error after -1.
        sockSetLastError(sockConnResetCode());
        return -1;
    }
    if (n < 0) {
        int code = sockLastError();
        if (sockWouldBlock(code) || sockInterrupted(code))
            return 0;
        // A reset by the peer is an ordinary end of a connection and is not logged.
        if (sockConnReset(code))
            return -1;
        NETKIT_ERROR("CSockStream", "recv failed, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return static_cast<int>(n);
}

// Sends the parts in order with one system call. The count may end in the middle of a part, and
// the caller has to work out where to go on.
int CSockStream::WriteV(iovec const* iov, int count)
{
    if (iov == nullptr)
        return -1;
    int n = sockWriteV(m_handle, iov, count);
    if (n < 0) {
        int code = sockLastError();
        if (sockWouldBlock(code) || sockInterrupted(code))
            return 0;
        NETKIT_ERROR("CSockStream", "send failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return n;
}

// Returns the bytes read, which are fewer than len if time runs out or the peer closes after
// sending a part; 0 means that nothing came in time.
int CSockStream::Recv_n(char* buf, unsigned int len, int timeout)
{
    if (buf == nullptr)
        return -1;
    Vedov::UInt64 start = Vedov::CTime::getCurrentMicroSecond();
    long long elapsed = 0;
    unsigned int received = 0;
    // With a timeout of 0 or less the loop does not run, and nothing is read.
    while (elapsed < timeout && received < len) {
        bool ready = false;
        bool exception = false;
        // Waits only for what is left: with a timeout of 500000 and 200000 already gone, for
        // 300000 microseconds.
        int rc = sockWait(m_handle, false, timeout - elapsed, ready, exception);
        // Updated before the result is looked at, so that waits broken off by signals use up the
        // time too and the loop ends.
        elapsed = static_cast<long long>(Vedov::CTime::getCurrentMicroSecond() - start);
        if (rc < 0) {
            if (sockInterrupted(sockLastError()))
                continue;
            return -1;
        }
        if (rc == 0)
            break;
        if (exception) {
            NETKIT_ERROR("CSockStream", "Recv_n error, socket exception!\n");
            return -1;
        }
        if (!ready)
            return -1;
        long long n = sockRecv(m_handle, buf + received, len - received);
        if (n > 0) {
            received += static_cast<unsigned int>(n);
            continue;
        }
        if (n == 0) {
            // Bytes that came before the close are still delivered; the next call meets the close
            // again and returns -1.
            if (received > 0)
                break;
            return -1;
        }
        int code = sockLastError();
        // A socket can be reported ready and still have nothing to read, so the wait starts again.
        if (sockWouldBlock(code) || sockInterrupted(code))
            continue;
        if (sockConnReset(code))
            return -1;
        NETKIT_ERROR("CSockStream", "recv error %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return static_cast<int>(received);
}

// Returns the bytes sent, fewer than len when the time runs out. Unlike Recv_n it makes one
// attempt before it looks at the time, so a timeout of 0 still sends what the system takes at
// once.
int CSockStream::Send_n(char const* buf, unsigned int len, int timeout)
{
    int first = Send(buf, len);
    if (first == -1)
        return -1;
    // A first result of 0 is the try-again case of Send, and the loop takes over from there.
    unsigned int sent = static_cast<unsigned int>(first);
    Vedov::UInt64 start = Vedov::CTime::getCurrentMicroSecond();
    long long elapsed = 0;
    for (;;) {
        // Checked on each round, so the end of the data and the end of the time leave by the same
        // way with the count so far.
        if (elapsed >= timeout || sent >= len)
            return static_cast<int>(sent);
        bool ready = false;
        bool exception = false;
        int rc = sockWait(m_handle, true, timeout - elapsed, ready, exception);
        elapsed = static_cast<long long>(Vedov::CTime::getCurrentMicroSecond() - start);
        if (rc < 0) {
            if (sockInterrupted(sockLastError()))
                continue;
            NETKIT_ERROR("CSockStream", "Send_n failed, %s\n", LastSockErrorText().c_str());
            return -1;
        }
        if (rc == 0)
            return static_cast<int>(sent);
        if (exception) {
            NETKIT_ERROR("CSockStream", "Send_n error, socket exception!\n");
            return -1;
        }
        if (!ready)
            return -1;
        // Goes on behind the bytes already taken: with 300 of 1000 sent, it offers the remaining
        // 700 from offset 300.
        long long n = sockSend(m_handle, buf + sent, len - sent);
        if (n >= 0) {
            sent += static_cast<unsigned int>(n);
            continue;
        }
        int code = sockLastError();
        if (sockWouldBlock(code) || sockInterrupted(code))
            continue;
        NETKIT_ERROR("CSockStream", "send error, %s\n", LastSockErrorText().c_str());
        return -1;
    }
}

// Turning this on stops the system from holding back small writes to join them.
int CSockStream::SetSockNoDelay(bool on)
{
    int rc = sockSetInt(m_handle, kNoDelay, on ? 1 : 0) == 0 ? 0 : -1;
    if (rc == -1)
        NETKIT_ERROR("CSockStream", "setsockopt failed! %s\n", LastSockErrorText().c_str());
    return rc;
}

// Switches the probes on or off with the system's own times; sockSetKeepAlive is the call that
// sets times as well.
int CSockStream::SetSockKeepAlive(bool on)
{
    int rc = sockSetInt(m_handle, kKeepAlive, on ? 1 : 0) == 0 ? 0 : -1;
    if (rc == -1)
        NETKIT_ERROR("CSockStream", "setsockopt failed! %s\n", LastSockErrorText().c_str());
    return rc;
}

int CSockStream::SetSockSendBuf(unsigned int size)
{
    int rc = sockSetInt(m_handle, kSendBuf, static_cast<int>(size)) == 0 ? 0 : -1;
    if (rc == -1)
        NETKIT_ERROR("CSockStream", "setsockopt failed! %s\n", LastSockErrorText().c_str());
    return rc;
}

int CSockStream::SetSockRecvBuf(unsigned int size)
{
    int rc = sockSetInt(m_handle, kRecvBuf, static_cast<int>(size)) == 0 ? 0 : -1;
    if (rc == -1)
        NETKIT_ERROR("CSockStream", "setsockopt failed! %s\n", LastSockErrorText().c_str());
    return rc;
}

// The value is the system's and need not equal the one set: Linux doubles it, so 65536 reads back
// as 131072.
int CSockStream::GetSockSendBuf()
{
    int value = 0;
    if (sockGetInt(m_handle, kSendBuf, value) != 0) {
        NETKIT_ERROR("CSockStream", "getsockopt failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return value;
}

int CSockStream::GetSockRecvBuf()
{
    int value = 0;
    if (sockGetInt(m_handle, kRecvBuf, value) != 0) {
        NETKIT_ERROR("CSockStream", "getsockopt failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return value;
}

// ------------------------------------------------------------ CSockAcceptor

CSockAcceptor::CSockAcceptor() : CSock(-1, SOCK_TYPE_ACCEPTOR) {}

CSockAcceptor::~CSockAcceptor() {}

// The old descriptor is closed before the address type is checked, so here, unlike in Connect, a
// wrong type leaves the acceptor without a socket.
int CSockAcceptor::Open(CSockAddr const& local)
{
    unsigned int kind = effectiveKind(&local);
    if (m_handle != -1) {
        sockClose(m_handle);
        m_handle = -1;
    }
    if (kind != SOCKADDR_TYPE_IPV4 && kind != SOCKADDR_TYPE_IPV6) {
        NETKIT_ERROR("CSockAcceptor", "invalid local addresst type!\n");
        return -1;
    }
    m_handle = sockCreate(kind == SOCKADDR_TYPE_IPV4 ? familyIPv4() : familyIPv6(), kStreamSocket);
    if (m_handle == -1) {
        NETKIT_ERROR("CSockAcceptor", "socket failed, %s\n", LastSockErrorText().c_str());
        return -1;
    }
    // Has to come before the bind: on POSIX systems, connections left over from an earlier run
    // could otherwise keep the port from being bound.
    if (sockSetInt(m_handle, kReuseAddr, 1) != 0) {
        NETKIT_ERROR("CSockAcceptor", "set reuseaddr failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    RawAddr raw;
    std::memset(&raw, 0, sizeof raw);
    local.GetAddr(reinterpret_cast<sockaddr*>(&raw));
    if (sockBind(m_handle, &raw, local.GetAddrLen()) != 0) {
        NETKIT_ERROR("CSockAcceptor", "bind failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    // The length of the queue of waiting connections is a request; the system may lower it.
    if (sockListen(m_handle, 1024) != 0) {
        NETKIT_ERROR("CSockAcceptor", "listen failed! %s\n", LastSockErrorText().c_str());
        return -1;
    }
    return set_block_opt();
}

// On success stream holds the new descriptor. A return of -1 can also mean that no connection was
// waiting on a non-blocking socket, so sockAccept's failure is not logged.
int CSockAcceptor::Accept(CSockStream& stream, CSockAddr* peer)
{
    // Checked before accepting, so that a wrong peer object does not cost a connection.
    if (peer != nullptr && (peer->GetType() < SOCKADDR_TYPE_IPV4 || peer->GetType() > SOCKADDR_TYPE_STORAGE)) {
        NETKIT_ERROR("CSockAcceptor", "invalid local addresst type!\n");
        return -1;
    }
    RawAddr raw;
    std::memset(&raw, 0, sizeof raw);
    int fd = sockAccept(m_handle, &raw);
    if (fd == -1)
        return -1;
    // A stream that cannot take the connection must not leave it open and
    // unowned; the caller learns that nothing was accepted.
    if (stream.Attach(fd) != 0) {
        // Attach may have stored fd before it failed; the stream lets go of it first so that it
        // does not keep a closed descriptor.
        if (stream.GetHandle() == fd)
            stream.Detach();
        sockClose(fd);
        return -1;
    }
    if (peer != nullptr) {
        bool mismatch = false;
        fillPeer(raw, peer, mismatch);
        // The connection itself is good, so a peer address that does not fit is logged and the
        // call still returns 0.
        if (mismatch)
            Vedov::logFilter(3, "Unknown", __FILE__, "Corvane::Netkit::CSockAcceptor::Accept", __LINE__, "Unknown",
                             "[%s:%d] this:%p tid:%d, a ipv6 address can't be put into CSockAddrIPv4!\n", __FILE__,
                             __LINE__, static_cast<void const*>(this), Vedov::CThread::getCurrentThreadID());
    }
    return 0;
}

// The caller owns the returned stream and has to delete it; nullptr means that nothing was
// accepted.
CSockStream* CSockAcceptor::Accept(CSockAddr* peer)
{
    CSockStream* stream = new CSockStream();
    if (Accept(*stream, peer) == -1) {
        delete stream;
        return nullptr;
    }
    return stream;
}

// --------------------------------------------------------- CSimulatorStream

struct CSimulatorStream::Internal {
    // Bytes per one-second window; 64 bits so that large rates do not wrap.
    Vedov::UInt64 m_bandwidth = 0;
    // Bytes passed on in the current window; set back to 0 when a new one begins.
    Vedov::UInt64 m_sent = 0;
    // In milliseconds, unlike the microseconds of the timeouts.
    Vedov::UInt64 m_window_start = 0;
    // Not owned, so it has to outlive its use here. While it is null, sends are counted and their
    // data is dropped.
    CSockStream* m_real_stream = nullptr;
};

// The bandwidth starts at 0, so Send returns 0 until SetBandWidth has been called.
CSimulatorStream::CSimulatorStream() : CSock(-1, SOCK_TYPE_SIMULATOR), m_internal(new Internal())
{
    m_internal->m_window_start = Vedov::CTime::getCurrentMilliSecond();
}

CSimulatorStream::~CSimulatorStream()
{
    // The descriptor belongs to the real stream.
    m_handle = -1;
    delete m_internal;
}

int CSimulatorStream::SetBandWidth(unsigned int rate)
{
    // The rate is in megabits per second: 8 gives 8 * 1048576 / 8 = 1048576 bytes. Widening comes
    // before the product, which at a rate of 4096 already reaches 2^32.
    m_internal->m_bandwidth = static_cast<Vedov::UInt64>(rate) * 1024u * 1024u / 8u;
    return 0;
}

void CSimulatorStream::SetRealSocket(CSockStream* stream)
{
    VEDOV_ASSERT(stream != nullptr);
    m_internal->m_real_stream = stream;
    // A copy of the descriptor: if the stream connects anew, its handle changes and this has to be
    // called again.
    m_handle = stream->GetHandle();
}

// Sends at most what is left of the window's budget and returns 0 once that is used up, just as a
// full socket would.
int CSimulatorStream::Send(char const* buf, unsigned int len)
{
    Internal& s = *m_internal;
    Vedov::UInt64 now = Vedov::CTime::getCurrentMilliSecond();
    // A window begins with the first send more than 1000 ms after the last start. What the old
    // window left unused is not carried over.
    if (now - s.m_window_start > 1000) {
        s.m_window_start = now;
        s.m_sent = 0;
    }
    // Also guards the subtraction below: if SetBandWidth lowers the rate within a window, m_sent
    // can exceed m_bandwidth, and the unsigned difference would wrap.
    if (s.m_sent >= s.m_bandwidth)
        return 0;
    // With a budget of 131072 and 131000 already sent, 72 bytes are left, and a send of 500 is cut
    // to 72.
    if (len > s.m_bandwidth - s.m_sent)
        len = static_cast<unsigned int>(s.m_bandwidth - s.m_sent);
    int r = s.m_real_stream != nullptr ? s.m_real_stream->Send(buf, len) : static_cast<int>(len);
    // Only bytes that were really taken use up the budget.
    if (r > 0)
        s.m_sent += static_cast<Vedov::UInt64>(r);
    return r;
}

// Each part goes through Send, so the budget covers the parts together.
int CSimulatorStream::WriteV(iovec const* iov, int count)
{
    if (iov == nullptr)
        return -1;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        int r = Send(static_cast<char const*>(iov[i].iov_base), iov[i].iov_len);
        if (r < 0)
            total = r;
        else
            total += r;
        // A part that was cut short ends the loop, because sending the next one would leave a gap
        // in the stream. Parts of 100 and 50 with 30 taken return 30.
        if (r < 0 || static_cast<unsigned int>(r) < iov[i].iov_len)
            break;
    }
    return total;
}

// ------------------------------------------------------ TLS (not available)

namespace {
// The line comes from the caller, since __LINE__ in here would name this helper.
void logNoSsl(void const* object, char const* function, int line)
{
    Vedov::logFilter(3, "Unknown", __FILE__, function, line, "Unknown",
                     "[%s:%d] this:%p tid:%d, The Netkit version is not support ssl!\n", __FILE__, line, object,
                     Vedov::CThread::getCurrentThreadID());
}
// A macro so that __func__ and __LINE__ are those of the method using it. It needs this, and the
// temporary name lives until the call has ended.
#define NETKIT_NO_SSL(cls) logNoSsl(this, qualified(cls, __func__).c_str(), __LINE__)
}  // namespace

// Creating the object already logs that TLS is missing; the handle stays -1, and the methods log
// again and fail.
CSslStream::CSslStream() : CSock(-1, SOCK_TYPE_SSL_STREAM) { NETKIT_NO_SSL("CSslStream"); }
CSslStream::~CSslStream() {}
// The path is not looked at, so a wrong one gets the same answer as a right one.
int CSslStream::SetPemPath(char const*)
{
    NETKIT_NO_SSL("CSslStream");
    return -1;
}
int CSslStream::Connect(CSockStream*)
{
    NETKIT_NO_SSL("CSslStream");
    return -1;
}
int CSslStream::Connect(CSockAddr const&, CSockAddr*)
{
    NETKIT_NO_SSL("CSslStream");
    return -1;
}
// Returns -1 and not 0, which on a CSockStream would mean try again later.
int CSslStream::Send(char const*, unsigned int)
{
    NETKIT_NO_SSL("CSslStream");
    return -1;
}
int CSslStream::Recv(char*, unsigned int)
{
    NETKIT_NO_SSL("CSslStream");
    return -1;
}
int CSslStream::Send_n(char const*, unsigned int, int)
{
    NETKIT_NO_SSL("CSslStream");
    return -1;
}
int CSslStream::Recv_n(char*, unsigned int, int)
{
    NETKIT_NO_SSL("CSslStream");
    return -1;
}
int CSslStream::WriteV(iovec const*, int)
{
    NETKIT_NO_SSL("CSslStream");
    return -1;
}

// Carries the same socket type as the plain CSockAcceptor, so the type alone does not tell the two
// apart.
CSslAcceptor::CSslAcceptor() : CSock(-1, SOCK_TYPE_ACCEPTOR) { NETKIT_NO_SSL("CSslAcceptor"); }
CSslAcceptor::~CSslAcceptor() {}
int CSslAcceptor::SetPemPath(char const*)
{
    NETKIT_NO_SSL("CSslAcceptor");
    return -1;
}
int CSslAcceptor::Open(CSockAddr const&)
{
    NETKIT_NO_SSL("CSslAcceptor");
    return -1;
}
// Neither stream nor peer is touched.
int CSslAcceptor::Accept(CSslStream&, CSockAddr*)
{
    NETKIT_NO_SSL("CSslAcceptor");
    return -1;
}
// Reports failure as nullptr, like the plain acceptor, so there is nothing for the caller to
// delete.
CSslStream* CSslAcceptor::Accept(CSockAddr*)
{
    NETKIT_NO_SSL("CSslAcceptor");
    return nullptr;
}

}  // namespace Netkit
}  // namespace Corvane
