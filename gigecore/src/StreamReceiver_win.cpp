#include "gigecore/StreamReceiver.h"

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <vector>

namespace GigeCore {

struct StreamReceiver::State {
    enum : unsigned int { queuedReceives = 16 };
    struct Receive {
        OVERLAPPED overlapped;
        WSABUF descriptor;
        sockaddr_in from;
        INT fromLength;
        bool pending;
        std::vector<unsigned char> buffer;
    };

    unsigned int pendingCount() const;
    void cancelAll();

    HANDLE m_port = nullptr;
    // Its address is the key the socket is tied to the port under (never 0).
    int m_socketKey = -1;
    std::atomic<int> m_socket{-1};
    std::atomic<std::uint64_t> m_drainedUs{0};
    // The socket the queued receives were posted on.
    SOCKET m_posted = INVALID_SOCKET;
    // Woken: a completion under key 0 came, or wake was called.
    std::atomic<bool> m_woken{false};
    Receive m_receives[queuedReceives] = {};
    void (*m_beforeWait)(void*) = nullptr;
    void* m_beforeWaitContext = nullptr;
};

StreamReceiver::StreamReceiver() : m_state(new State) {}

StreamReceiver::~StreamReceiver() { close(); }

// Windows does not say what a socket dropped.
std::uint64_t StreamReceiver::hostDrops() const { return 0; }

bool StreamReceiver::takesFromRing() const { return false; }

int StreamReceiver::socket() const { return m_state->m_socket; }

std::uint64_t StreamReceiver::drainedUs() const { return m_state->m_drainedUs; }

bool StreamReceiver::open()
{
    State& s = *m_state;
    if (s.m_port)
        return true;
    s.m_woken = false;
    s.m_port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    return s.m_port != nullptr;
}

bool StreamReceiver::attach(int socket, std::uint32_t, unsigned int bufferBytes)
{
    State& s = *m_state;
    s.m_socket = socket;
    s.m_drainedUs = 0;
    if (!s.m_port || socket < 0)
        return false;
    SOCKET const handle = static_cast<SOCKET>(static_cast<unsigned int>(socket));
    int bytes = static_cast<int>(bufferBytes);
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char const*>(&bytes), sizeof bytes);
    s.m_socketKey = socket;
    return CreateIoCompletionPort(reinterpret_cast<HANDLE>(handle), s.m_port,
                                  reinterpret_cast<ULONG_PTR>(&s.m_socketKey), 0) != nullptr;
}

unsigned int StreamReceiver::State::pendingCount() const
{
    unsigned int n = 0;
    for (Receive const& r : m_receives)
        n += r.pending;
    return n;
}

// A receive still queued would complete into freed memory: cancel it and
// take its completion before the buffer goes.
void StreamReceiver::State::cancelAll()
{
    if (!m_port || m_posted == INVALID_SOCKET)
        return;
    for (Receive& r : m_receives)
        if (r.pending)
            CancelIoEx(reinterpret_cast<HANDLE>(m_posted), &r.overlapped);
    for (int round = 0; round < 20 && pendingCount() > 0; ++round) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED done = nullptr;
        BOOL const ok = GetQueuedCompletionStatus(m_port, &bytes, &key, &done, 100);
        if (ok && key == 0 && !done)
            m_woken = true;
        for (Receive& r : m_receives)
            if (done == &r.overlapped)
                r.pending = false;
    }
}

int StreamReceiver::receive(int socket, unsigned int size, StampedDatagram* datagrams, unsigned int count)
{
    State& s = *m_state;
    if (!s.m_port)
        return -1;
    if (count > State::queuedReceives)
        count = State::queuedReceives;
    SOCKET const handle = socket >= 0 ? static_cast<SOCKET>(static_cast<unsigned int>(socket)) : INVALID_SOCKET;
    // Receives queued on a socket handed over before end first.
    if (s.m_posted != handle && s.pendingCount() > 0)
        s.cancelAll();
    s.m_posted = handle;
    if (s.m_woken)
        return -1;
    // Every receive not in flight (those handed out by the last call
    // included) goes back into the queue.
    bool queued = false;
    for (State::Receive& r : s.m_receives) {
        if (r.pending) {
            queued = true;
            continue;
        }
        if (handle == INVALID_SOCKET || size == 0)
            continue;
        if (r.buffer.size() != StreamReceiver::maxDatagram)
            r.buffer.assign(StreamReceiver::maxDatagram, 0);
        r.overlapped = OVERLAPPED();
        r.descriptor.len = static_cast<ULONG>(r.buffer.size());
        r.descriptor.buf = reinterpret_cast<char*>(r.buffer.data());
        r.from = sockaddr_in();
        r.fromLength = sizeof r.from;
        DWORD flags = 0;
        int const rc = WSARecvFrom(handle, &r.descriptor, 1, nullptr, &flags, reinterpret_cast<sockaddr*>(&r.from),
                                   &r.fromLength, &r.overlapped, nullptr);
        if (rc == 0 || WSAGetLastError() == WSA_IO_PENDING) {
            r.pending = true;
            queued = true;
        } else {
            // The socket may be gone: look again soon.
            break;
        }
    }
    if (s.m_beforeWait)
        s.m_beforeWait(s.m_beforeWaitContext);
    OVERLAPPED_ENTRY entries[State::queuedReceives];
    ULONG removed = 0;
    // A wait that ends with nothing tells that nothing came meanwhile; a
    // receive queued the whole time would have completed.
    std::uint64_t const waited = steadyNowUs();
    if (!GetQueuedCompletionStatusEx(s.m_port, entries, count, &removed, 100, FALSE)) {
        if (queued && GetLastError() == WAIT_TIMEOUT)
            s.m_drainedUs = waited;
        return 0;
    }
    int got = 0;
    bool leaving = false;
    std::uint64_t const taken = steadyNowUs();
    for (ULONG e = 0; e < removed; ++e) {
        if (entries[e].lpCompletionKey == 0) {
            leaving = true;
            continue;
        }
        for (State::Receive& r : s.m_receives) {
            if (entries[e].lpOverlapped != &r.overlapped)
                continue;
            r.pending = false;
            StampedDatagram& d = datagrams[got++];
            // A receive that failed (a datagram too long, a socket closed) is nothing usable.
            bool const usable = r.overlapped.Internal == 0 && r.from.sin_family == AF_INET;
            DWORD const bytes = entries[e].dwNumberOfBytesTransferred;
            d.data = r.buffer.data();
            d.length = usable ? (bytes < size ? bytes : size) : 0;
            d.ip = ntohl(r.from.sin_addr.s_addr);
            d.port = ntohs(r.from.sin_port);
        }
    }
    // Windows gives no arrival time. A receive still queued once fewer
    // completions than asked for were taken had nothing to take: the socket
    // was empty, so everything that came before now is in this batch or an
    // earlier one, and the batch is stamped now. A batch that took every
    // queued receive may have waited in the socket behind a thread held
    // back: it is stamped when the socket was last seen empty, the latest
    // moment it certainly came after, so that what waits behind it is not
    // taken for late (and asked again) by a receiver that has not read it.
    std::uint64_t stamp = taken;
    if (removed < count && s.pendingCount() > 0)
        s.m_drainedUs = taken;
    else if (s.m_drainedUs != 0)
        stamp = s.m_drainedUs;
    for (int i = 0; i < got; ++i)
        datagrams[i].arrivedUs = stamp;
    if (leaving) {
        s.m_woken = true;
        s.cancelAll();
        return -1;
    }
    return got;
}

void StreamReceiver::beforeWait(void (*call)(void*), void* context)
{
    m_state->m_beforeWait = call;
    m_state->m_beforeWaitContext = context;
}

void StreamReceiver::wake()
{
    State& s = *m_state;
    s.m_woken = true;
    if (s.m_port)
        PostQueuedCompletionStatus(s.m_port, 0, 0, nullptr);
}

void StreamReceiver::close()
{
    State& s = *m_state;
    if (s.m_port) {
        s.cancelAll();
        CloseHandle(s.m_port);
        s.m_port = nullptr;
    }
    s.m_posted = INVALID_SOCKET;
    s.m_socket = -1;
}

}  // namespace GigeCore
