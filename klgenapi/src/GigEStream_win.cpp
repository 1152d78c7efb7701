#include "klgenapi/GigEStream.h"
#include "gigecore/ArrivalTime.h"

#include <winsock2.h>
#include <windows.h>

#include <vector>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

namespace {

enum { kQueuedReceives = 16, kReceiveBytes = CGigeStream::kReceiveBufferSize };

struct SReceive {
    OVERLAPPED overlapped;
    WSABUF buffer;
    sockaddr_in from;
    INT fromLength;
    bool pending;
    std::vector<unsigned char> bytes;
};

}  // namespace

// Several overlapped receives kept queued, completed through the stream's
// port. The socket's completion key is the address of the stored handle,
// so that a key of 0 can only be the wake-up.
struct ReceivePath {
    HANDLE port;
    SOCKET socket;
    // The socket the queued receives were posted on.
    SOCKET posted;
    // The wake-up came while receives were being ended.
    bool woken;
    SReceive receives[kQueuedReceives];

    unsigned int pendingCount() const
    {
        unsigned int n = 0;
        for (SReceive const& r : receives)
            n += r.pending;
        return n;
    }

    // A receive still queued would complete into freed memory: cancel it
    // and take its completion before the buffer goes.
    void cancelAll()
    {
        if (!port || posted == INVALID_SOCKET)
            return;
        for (SReceive& r : receives)
            if (r.pending)
                ::CancelIoEx(reinterpret_cast<HANDLE>(posted), &r.overlapped);
        for (int round = 0; round < 20 && pendingCount() > 0; ++round) {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            LPOVERLAPPED done = nullptr;
            BOOL const ok = ::GetQueuedCompletionStatus(port, &bytes, &key, &done, 100);
            if (ok && key == 0 && !done)
                woken = true;
            for (SReceive& r : receives)
                if (done == &r.overlapped)
                    r.pending = false;
        }
    }
};

ReceivePath* receivePathCreate()
{
    ReceivePath* const path = new ReceivePath();
    path->port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    path->socket = INVALID_SOCKET;
    path->posted = INVALID_SOCKET;
    path->woken = false;
    return path;
}

bool receivePathAttach(ReceivePath* path, int socket, unsigned int)
{
    if (!path->port)
        return false;
    path->socket = static_cast<SOCKET>(static_cast<unsigned int>(socket));
    int bytes = kSocketBufferBytes;
    ::setsockopt(path->socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char const*>(&bytes), sizeof bytes);
    return ::CreateIoCompletionPort(reinterpret_cast<HANDLE>(path->socket), path->port,
                                    reinterpret_cast<ULONG_PTR>(&path->socket), 0) != nullptr;
}

int receivePathBatch(ReceivePath* path, unsigned int length, SDatagram* datagrams, unsigned int count)
{
    if (!path || !path->port)
        return -1;
    if (count > static_cast<unsigned int>(kQueuedReceives))
        count = kQueuedReceives;
    // Receives queued on a socket handed over before end first.
    if (path->posted != path->socket && path->pendingCount() > 0)
        path->cancelAll();
    path->posted = path->socket;
    if (path->woken)
        return -1;
    // Every receive not in flight (those handed out by the last call
    // included) goes back into the queue.
    bool queued = false;
    for (SReceive& r : path->receives) {
        if (r.pending) {
            queued = true;
            continue;
        }
        if (path->socket == INVALID_SOCKET || length == 0)
            continue;
        if (r.bytes.size() != static_cast<std::size_t>(kReceiveBytes))
            r.bytes.assign(kReceiveBytes, 0);
        ZeroMemory(&r.overlapped, sizeof r.overlapped);
        r.buffer.buf = reinterpret_cast<char*>(r.bytes.data());
        r.buffer.len = static_cast<ULONG>(r.bytes.size());
        DWORD flags = 0;
        r.from = sockaddr_in();
        r.fromLength = sizeof r.from;
        int const rc = ::WSARecvFrom(path->socket, &r.buffer, 1, nullptr, &flags, reinterpret_cast<sockaddr*>(&r.from),
                                     &r.fromLength, &r.overlapped, nullptr);
        if (rc == 0 || ::WSAGetLastError() == WSA_IO_PENDING) {
            r.pending = true;
            queued = true;
        } else {
            break;
        }
    }
    OVERLAPPED_ENTRY entries[kQueuedReceives];
    ULONG removed = 0;
    if (!::GetQueuedCompletionStatusEx(path->port, entries, count, &removed, queued ? INFINITE : 100, FALSE))
        return 0;
    int got = 0;
    bool leaving = false;
    // What the completion port hands over is stamped when it is taken.
    Vedov::UInt64 const arrived = GigeCore::steadyNowUs();
    for (ULONG e = 0; e < removed; ++e) {
        if (entries[e].lpCompletionKey == 0) {
            leaving = true;
            continue;
        }
        for (SReceive& r : path->receives) {
            if (entries[e].lpOverlapped != &r.overlapped)
                continue;
            r.pending = false;
            SDatagram& d = datagrams[got++];
            // A failed receive (a datagram too long, a socket closed) is nothing usable.
            bool const usable = r.overlapped.Internal == 0 && r.from.sin_family == AF_INET;
            DWORD const bytes = entries[e].dwNumberOfBytesTransferred;
            d.data = r.bytes.data();
            d.length = usable ? (bytes < length ? bytes : length) : 0;
            d.ip = ntohl(r.from.sin_addr.s_addr);
            d.port = ntohs(r.from.sin_port);
            d.arrivedUs = arrived;
        }
    }
    if (leaving) {
        path->cancelAll();
        return -1;
    }
    return got;
}

void receivePathWake(ReceivePath* path)
{
    if (path->port)
        ::PostQueuedCompletionStatus(path->port, 0, 0, nullptr);
}

Vedov::UInt64 receivePathDrops(ReceivePath const*) { return 0; }

void receivePathDestroy(ReceivePath* path)
{
    path->cancelAll();
    if (path->port)
        ::CloseHandle(path->port);
    delete path;
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
