// The receive thread's wait on Windows: several overlapped receives kept
// queued on the channel's socket, completed through an I/O completion port;
// a completion under key 0 is the destructor's wake-up.

#include "gevkit/GigEStream.h"
#include "gigecore/ArrivalTime.h"

#include <winsock2.h>
#include <windows.h>

#include <vector>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

namespace {

enum : unsigned int { queuedReceives = 16 };

struct SReceive {
    OVERLAPPED overlapped;
    WSABUF descriptor;
    sockaddr_in from;
    INT fromLength;
    bool pending;
    std::vector<unsigned char> buffer;
};

}  // namespace

struct CPacketWaiter::Internal {
    HANDLE port = nullptr;
    // Its address is the key the socket is tied to the port under.
    int completionRecord = 0;
    SReceive receives[queuedReceives] = {};
    SOCKET socket = INVALID_SOCKET;
    // The wake-up came while receives were being ended.
    bool woken = false;

    unsigned int pendingCount() const
    {
        unsigned int n = 0;
        for (SReceive const& r : receives)
            n += r.pending;
        return n;
    }

    // Ends every queued receive before its buffer may go.
    void cancelAll()
    {
        if (!port)
            return;
        for (SReceive& r : receives)
            if (r.pending)
                CancelIoEx(reinterpret_cast<HANDLE>(socket), &r.overlapped);
        for (int round = 0; round < 20 && pendingCount() > 0; ++round) {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            LPOVERLAPPED done = nullptr;
            BOOL const ok = GetQueuedCompletionStatus(port, &bytes, &key, &done, 100);
            if (ok && key == 0 && !done)
                woken = true;
            for (SReceive& r : receives)
                if (done == &r.overlapped)
                    r.pending = false;
        }
    }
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

bool CPacketWaiter::attach(int socketHandle, std::uint32_t)
{
    if (!m_internal->port)
        return false;
    SOCKET s = static_cast<SOCKET>(static_cast<unsigned int>(socketHandle));
    int bytes = static_cast<int>(gvspSocketBufferBytes);
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char const*>(&bytes), sizeof bytes);
    m_internal->completionRecord = socketHandle;
    return CreateIoCompletionPort(reinterpret_cast<HANDLE>(s), m_internal->port,
                                  reinterpret_cast<ULONG_PTR>(&m_internal->completionRecord), 0) != nullptr;
}

int CPacketWaiter::receiveBatch(int socketHandle, unsigned int size, SDatagram* datagrams, unsigned int count)
{
    Internal& in = *m_internal;
    if (!in.port)
        return -1;
    if (count > gvspReceiveBatch)
        count = gvspReceiveBatch;
    SOCKET const s = socketHandle >= 0 ? static_cast<SOCKET>(static_cast<unsigned int>(socketHandle)) : INVALID_SOCKET;
    if (in.socket != s && in.pendingCount() > 0)
        in.cancelAll();
    in.socket = s;
    if (in.woken) {
        in.woken = false;
        return -1;
    }
    // Every receive not in flight (those handed out by the last call
    // included) goes back into the queue.
    bool queued = false;
    for (SReceive& r : in.receives) {
        if (r.pending) {
            queued = true;
            continue;
        }
        if (s == INVALID_SOCKET)
            continue;
        if (r.buffer.size() != gvspPacketBufferSize)
            r.buffer.assign(gvspPacketBufferSize, 0);
        r.overlapped = OVERLAPPED();
        r.descriptor.len = static_cast<ULONG>(r.buffer.size());
        r.descriptor.buf = reinterpret_cast<char*>(r.buffer.data());
        r.from = sockaddr_in();
        r.fromLength = sizeof r.from;
        DWORD flags = 0;
        int rc = WSARecvFrom(s, &r.descriptor, 1, nullptr, &flags, reinterpret_cast<sockaddr*>(&r.from), &r.fromLength,
                             &r.overlapped, nullptr);
        if (rc == 0 || WSAGetLastError() == WSA_IO_PENDING) {
            r.pending = true;
            queued = true;
        } else {
            // The socket may be gone: look again soon.
            break;
        }
    }
    OVERLAPPED_ENTRY entries[gvspReceiveBatch];
    ULONG removed = 0;
    if (!GetQueuedCompletionStatusEx(in.port, entries, count < queuedReceives ? count : queuedReceives, &removed,
                                     queued ? INFINITE : 100, FALSE))
        return 0;
    int got = 0;
    bool leaving = false;
    // What the completion port hands over is stamped when it is taken.
    std::uint64_t const arrived = GigeCore::steadyNowUs();
    for (ULONG e = 0; e < removed; ++e) {
        if (entries[e].lpCompletionKey == 0) {
            leaving = true;
            continue;
        }
        for (SReceive& r : in.receives) {
            if (entries[e].lpOverlapped != &r.overlapped)
                continue;
            r.pending = false;
            SDatagram& d = datagrams[got++];
            // A receive that failed (a datagram too long, a socket closed) is nothing usable.
            bool const usable = r.overlapped.Internal == 0 && r.from.sin_family == AF_INET;
            DWORD const bytes = entries[e].dwNumberOfBytesTransferred;
            d.data = r.buffer.data();
            d.length = usable ? (bytes < size ? bytes : size) : 0;
            d.ip = ntohl(r.from.sin_addr.s_addr);
            d.port = ntohs(r.from.sin_port);
            d.arrivedUs = arrived;
        }
    }
    if (leaving) {
        in.cancelAll();
        return -1;
    }
    return got;
}

void CPacketWaiter::wake()
{
    if (m_internal->port)
        PostQueuedCompletionStatus(m_internal->port, 0, 0, nullptr);
}

std::uint64_t CPacketWaiter::hostDrops() const { return 0; }

void CPacketWaiter::close()
{
    if (m_internal->port) {
        m_internal->cancelAll();
        CloseHandle(m_internal->port);
        m_internal->port = nullptr;
    }
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
