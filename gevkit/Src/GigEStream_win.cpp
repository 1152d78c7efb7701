// The receive thread's wait on Windows: one overlapped receive on the
// channel's socket, completed through an I/O completion port; a completion
// under key 0 is the destructor's wake-up.

#include "GigEStream.h"

#include <winsock2.h>
#include <windows.h>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

// The system writes into the overlapped record and the sender's address after the receive call has
// returned, so they live here and not on the stack of one call.
struct CPacketWaiter::Internal {
    HANDLE port = nullptr;
    // Its address is the key the socket is tied to the port under.
    int completionRecord = 0;
    OVERLAPPED overlapped = {};
    WSABUF descriptor = {};
    int operation = 1;
    // True from the start of a receive until its completion is taken from the port; meanwhile no
    // second one may start, as it would reset the overlapped record in use.
    bool pending = false;
    SOCKET pendingSocket = INVALID_SOCKET;
    sockaddr_in from = {};
    INT fromLength = sizeof(sockaddr_in);
};

CPacketWaiter::CPacketWaiter() : m_internal(new Internal) {}

CPacketWaiter::~CPacketWaiter()
{
    close();
    delete m_internal;
}

bool CPacketWaiter::create()
{
    if (m_internal->port)
        return true;
    m_internal->port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    return m_internal->port != nullptr;
}

bool CPacketWaiter::attach(int socketHandle)
{
    if (!m_internal->port)
        return false;
    m_internal->completionRecord = socketHandle;
    // The key is a member's address, hence never 0, which keeps the socket's completions apart
    // from the wake-up.
    return CreateIoCompletionPort(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(static_cast<unsigned int>(socketHandle))),
                                  m_internal->port, reinterpret_cast<ULONG_PTR>(&m_internal->completionRecord),
                                  0) != nullptr;
}

// Returns the datagram's length, 0 when there is nothing to use, or -1 when woken or without a
// port. A receive can stay outstanding across calls and fills the buffer it was started with, so
// that buffer must stay valid and be passed again until the receive completes.
int CPacketWaiter::receive(int socketHandle, char* buffer, unsigned int size, std::uint32_t* fromIp,
                           std::uint16_t* fromPort)
{
    Internal& in = *m_internal;
    if (!in.port)
        return -1;
    DWORD wait = INFINITE;
    if (!in.pending && socketHandle >= 0) {
        SOCKET s = static_cast<SOCKET>(static_cast<unsigned int>(socketHandle));
        in.overlapped = OVERLAPPED();
        in.descriptor.len = size;
        in.descriptor.buf = buffer;
        DWORD flags = 0;
        DWORD got = 0;
        in.from = sockaddr_in();
        in.fromLength = sizeof in.from;
        int rc = WSARecvFrom(s, &in.descriptor, 1, &got, &flags, reinterpret_cast<sockaddr*>(&in.from),
                             &in.fromLength, &in.overlapped, nullptr);
        // A receive that succeeds at once still queues its completion, so both cases count as
        // pending and the data is taken only through the port.
        if (rc == 0 || WSAGetLastError() == WSA_IO_PENDING) {
            in.pending = true;
            in.pendingSocket = s;
        } else {
            // No receive is outstanding (the socket may be gone): look again soon.
            wait = 100;
        }
    } else if (!in.pending) {
        // With no socket yet, a short wait lets the next call pick up one handed over later.
        wait = 100;
    }
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED done = nullptr;
    BOOL ok = GetQueuedCompletionStatus(in.port, &bytes, &key, &done, wait);
    // Checked before the result, because a failed receive is dequeued with a false result but its
    // own record; left pending, it would block every later receive.
    if (done == &in.overlapped)
        in.pending = false;
    if (!ok)
        return 0;
    if (key == 0) {
        // Leaving: the outstanding receive must end before its buffer does.
        if (in.pending) {
            CancelIoEx(reinterpret_cast<HANDLE>(in.pendingSocket), &in.overlapped);
            // A cancelled receive still delivers a completion, normally with a false result, so
            // only the record's address counts. Ten rounds of 100 ms bound the wait to about a
            // second.
            for (int round = 0; round < 10 && in.pending; ++round) {
                LPOVERLAPPED drained = nullptr;
                GetQueuedCompletionStatus(in.port, &bytes, &key, &drained, 100);
                if (drained == &in.overlapped)
                    in.pending = false;
            }
        }
        return -1;
    }
    // An empty datagram ends here as 0 as well.
    if (done != &in.overlapped || in.operation != 1 || bytes == 0 || in.from.sin_family != AF_INET)
        return 0;
    *fromIp = ntohl(in.from.sin_addr.s_addr);
    *fromPort = ntohs(in.from.sin_port);
    return static_cast<int>(bytes);
}

void CPacketWaiter::wake()
{
    // The packet stays queued until a receive takes it, so a wake-up posted before the wait begins
    // is not lost. Each one ends a single call.
    if (m_internal->port)
        PostQueuedCompletionStatus(m_internal->port, 0, 0, nullptr);
}

void CPacketWaiter::close()
{
    if (m_internal->port) {
        CloseHandle(m_internal->port);
        m_internal->port = nullptr;
    }
}

} // namespace Detail
} // namespace VQGenTL
} // namespace Corvane
