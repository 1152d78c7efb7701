#include "gigecore/StreamReceiver.h"

#include "gigecore/PacketRing.h"
#include "gigecore/ReceivePacer.h"
#include "gigecore/SocketBatch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace GigeCore {

static_assert(static_cast<unsigned int>(StreamReceiver::maxBatch) <= static_cast<unsigned int>(SocketBatch::maxCount),
              "a batch the socket takes at once");

namespace {

// How long one wait lasts at most: a socket handed over meanwhile is
// picked up at the next.
int const waitSliceMs = 100;

// How long after a packet arrived the ring shows it at the latest: its
// block's time-out, the kernel timer's tick and a wide margin.
std::uint64_t const ringShownLagUs = 50000;

void pause(unsigned int micros)
{
    if (micros > 0) {
        timespec span = {0, static_cast<long>(micros) * 1000};
        nanosleep(&span, nullptr);
    }
}

std::atomic<void (*)()> ringOpeningHook{nullptr};

// A ring is set up beside the receive thread: the kernel takes a few
// milliseconds for it on a quiet machine (the ring's memory, and a grace
// period of its network stack) and hundreds on a busy one. A grab's first
// frames had waited that long in the socket, and the later ones then took
// their buffers before a taker had seen them; meanwhile the socket's
// datagrams are taken as without a ring.
struct RingOpening {
    std::mutex mutex;
    std::condition_variable done;
    std::unique_ptr<PacketRing> ring;
    std::atomic<bool> finished{false};
};

std::shared_ptr<RingOpening> openBeside(std::uint32_t localIp, std::uint16_t localPort, std::uint32_t cameraIp)
{
    std::shared_ptr<RingOpening> opening = std::make_shared<RingOpening>();
    try {
        std::thread([opening, localIp, localPort, cameraIp] {
            if (void (*hook)() = ringOpeningHook.load())
                hook();
            std::unique_ptr<PacketRing> ring(new PacketRing);
            if (!ring->open(localIp, localPort, cameraIp))
                ring.reset();
            std::lock_guard<std::mutex> guard(opening->mutex);
            opening->ring.swap(ring);
            opening->finished = true;
            opening->done.notify_all();
        }).detach();
    } catch (...) {
        return nullptr;
    }
    return opening;
}

}  // namespace

void StreamReceiver::holdRingOpeningsWith(void (*hook)()) { ringOpeningHook = hook; }

struct StreamReceiver::State {
    int takeQueued(int socket, StampedDatagram* datagrams, unsigned int count);
    void closeRing();
    int leave();
    void tryRing(int socket);
    void adoptRing();
    void abandonOpening();
    bool onRing() const { return m_ring && m_ring->isOpen(); }
    int ringReceive(StampedDatagram* datagrams, unsigned int count);

    int m_pipe[2] = {-1, -1};
    std::atomic<bool> m_woken{false};
    unsigned int m_size = 0;
    ReceivePacer m_pacer;
    SocketBatch m_batch;
    std::atomic<int> m_socket{-1};
    HostDrops m_drops;
    std::atomic<std::uint32_t> m_cameraIp{0};
    // The receive thread's own: the socket the ring was tried for (-1 for
    // none yet), the ring while it is being opened, and the ring, open
    // while it takes that socket's packets.
    int m_ringSocket = -1;
    std::shared_ptr<RingOpening> m_opening;
    std::unique_ptr<PacketRing> m_ring;
    // Whether m_ring takes the packets, for other threads to see.
    std::atomic<bool> m_onRing{false};
    // What the socket queued before the ring took over is still to be read.
    bool m_draining = false;
    std::atomic<std::uint64_t> m_drainedUs{0};
    // A read of the socket that began at startUs took got of count: all
    // of it when fewer came.
    int drainedBy(int got, unsigned int count, std::uint64_t startUs)
    {
        if (got >= 0 && static_cast<unsigned int>(got) < count)
            m_drainedUs = startUs;
        return got;
    }
    void (*m_beforeWait)(void*) = nullptr;
    void* m_beforeWaitContext = nullptr;
    void aboutToWait()
    {
        if (m_beforeWait)
            m_beforeWait(m_beforeWaitContext);
    }
};

StreamReceiver::StreamReceiver() : m_state(new State) {}

StreamReceiver::~StreamReceiver() { close(); }

std::uint64_t StreamReceiver::hostDrops() const { return m_state->m_drops.total(m_state->m_socket); }

int StreamReceiver::socket() const { return m_state->m_socket; }

bool StreamReceiver::takesFromRing() const { return m_state->m_onRing; }

std::uint64_t StreamReceiver::drainedUs() const { return m_state->m_drainedUs; }

bool StreamReceiver::open()
{
    State& s = *m_state;
    if (s.m_pipe[0] >= 0)
        return true;
    s.m_woken = false;
    if (::pipe(s.m_pipe) != 0) {
        s.m_pipe[0] = s.m_pipe[1] = -1;
        return false;
    }
    for (int fd : s.m_pipe)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    return true;
}

bool StreamReceiver::attach(int socket, std::uint32_t cameraIp, unsigned int bufferBytes)
{
    State& s = *m_state;
    s.m_cameraIp = cameraIp;
    s.m_socket = socket;
    s.m_drainedUs = 0;
    if (socket < 0)
        return true;
    SocketBatch::stampArrivals(socket);
    // A privileged process may go past the system's limit; others get up to it.
    int bytes = static_cast<int>(bufferBytes);
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int granted = 0;
    socklen_t length = sizeof granted;
    getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    s.m_pacer.setBufferBytes(granted > 0 ? static_cast<unsigned int>(granted) : 0);
    return true;
}

// Takes what the socket holds without waiting: how many datagrams, 0 for none.
int StreamReceiver::State::takeQueued(int socket, StampedDatagram* datagrams, unsigned int count)
{
    return m_batch.take(socket, m_size, datagrams, count);
}

// The ring goes (one still opening once it stands); the socket, still the
// channel's, queues again.
void StreamReceiver::State::closeRing()
{
    abandonOpening();
    if (!m_ring)
        return;
    m_drops.ringDropped(m_ring->takeDrops());
    m_onRing = false;
    m_ring.reset();
    unmuteSocket(m_ringSocket);
    m_drops.unmuted(m_ringSocket);
}

// The thread leaves: the socket, still the channel's, queues again.
int StreamReceiver::State::leave()
{
    closeRing();
    m_ringSocket = -1;
    return -1;
}

// A ring still being opened is waited for and closed: none outlives its
// receiver.
void StreamReceiver::State::abandonOpening()
{
    if (!m_opening)
        return;
    std::unique_ptr<PacketRing> opened;
    {
        std::unique_lock<std::mutex> guard(m_opening->mutex);
        m_opening->done.wait(guard, [this] { return m_opening->finished.load(); });
        opened.swap(m_opening->ring);
    }
    opened.reset();
    m_opening.reset();
}

// Opens a ring once for each socket, where the process may open one, and
// goes on with the socket until it stands.
void StreamReceiver::State::tryRing(int socket)
{
    closeRing();
    m_ringSocket = socket;
    sockaddr_in local = {};
    socklen_t localBytes = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localBytes) != 0 || local.sin_family != AF_INET ||
        local.sin_port == 0)
        return;
    m_opening = openBeside(ntohl(local.sin_addr.s_addr), ntohs(local.sin_port), m_cameraIp);
}

// Moves to the ring once it stands: what the socket queued before is taken
// from it first, to the last datagram (what came meanwhile through both is
// taken twice, which the stream passes over).
void StreamReceiver::State::adoptRing()
{
    std::unique_ptr<PacketRing> ring;
    {
        std::lock_guard<std::mutex> guard(m_opening->mutex);
        ring.swap(m_opening->ring);
    }
    m_opening.reset();
    if (!ring)
        return;
    m_drops.muted(m_ringSocket);
    if (!muteSocket(m_ringSocket)) {
        m_drops.unmuted(m_ringSocket);
        return;
    }
    m_ring = std::move(ring);
    m_onRing = true;
    m_draining = true;
}

int StreamReceiver::State::ringReceive(StampedDatagram* datagrams, unsigned int count)
{
    // The kernel hands a block over once it is full or its time-out passed:
    // what the ring shows is all that arrived up to a little before.
    std::uint64_t const start = steadyNowUs();
    std::uint64_t const shown = start > ringShownLagUs ? start - ringShownLagUs : 0;
    unsigned int got = m_ring->take(datagrams, count);
    if (got < count && shown > m_drainedUs)
        m_drainedUs = shown;
    if (got == 0) {
        // Caught up: what the ring had no room for is counted now, once
        // the kernel has marked a block for it (a call a wake-up saved).
        if (m_ring->losing())
            m_drops.ringDropped(m_ring->takeDrops());
        aboutToWait();
        pollfd fds[2] = {};
        fds[0].fd = m_pipe[0];
        fds[0].events = POLLIN;
        fds[1].fd = m_ring->handle();
        fds[1].events = POLLIN;
        std::uint64_t const waited = steadyNowUs();
        int const rc = poll(fds, 2, waitSliceMs);
        if (m_woken || (rc > 0 && fds[0].revents))
            return leave();
        if (rc == 0 && waited > ringShownLagUs && waited - ringShownLagUs > m_drainedUs)
            m_drainedUs = waited - ringShownLagUs;
        if (rc <= 0) {
            // Quiet: drops after the last block the kernel handed over
            // are marked on no block yet.
            m_drops.ringDropped(m_ring->takeDrops());
            return 0;
        }
        got = m_ring->take(datagrams, count);
    }
    // Cut as a socket read into buffers of the size asked would.
    for (unsigned int i = 0; i < got; ++i)
        if (datagrams[i].length > m_size)
            datagrams[i].length = m_size;
    return static_cast<int>(got);
}

int StreamReceiver::receive(int socket, unsigned int size, StampedDatagram* datagrams, unsigned int count)
{
    State& s = *m_state;
    if (s.m_woken)
        return s.leave();
    if (count > maxBatch)
        count = maxBatch;
    if (count == 0 || size == 0)
        return 0;
    s.m_size = size;
    if (socket >= 0 && socket != s.m_ringSocket)
        s.tryRing(socket);
    if (s.m_opening && s.m_opening->finished)
        s.adoptRing();
    if (s.onRing() && s.m_draining) {
        // Not drained by this: the ring holds what came meanwhile.
        int const queued = s.takeQueued(socket, datagrams, count);
        if (queued > 0)
            return queued;
        s.m_draining = false;
    }
    // Only the UDP socket puts a datagram that came in pieces together again.
    if (s.onRing() && s.m_ring->sawFragments())
        s.closeRing();
    if (s.onRing())
        return s.ringReceive(datagrams, count);
    if (socket >= 0 && s.m_pacer.flowing()) {
        unsigned int const before = s.m_pacer.pauseBeforeRead();
        if (before > 0)
            s.aboutToWait();
        pause(before);
        std::uint64_t const start = steadyNowUs();
        int const got = s.drainedBy(s.takeQueued(socket, datagrams, count), count, start);
        s.m_pacer.took(static_cast<unsigned int>(got), count);
        if (got > 0)
            return got;
    }
    s.aboutToWait();
    pollfd fds[2] = {};
    fds[0].fd = s.m_pipe[0];
    fds[0].events = POLLIN;
    fds[1].fd = socket;
    fds[1].events = POLLIN;
    std::uint64_t const waited = steadyNowUs();
    int const rc = poll(fds, socket >= 0 ? 2 : 1, waitSliceMs);
    if (s.m_woken || (rc > 0 && fds[0].revents))
        return s.leave();
    // Nothing came during the whole wait.
    if (rc == 0 && socket >= 0)
        s.m_drainedUs = waited;
    if (rc < 0) {
        // Not a busy loop on a wait that keeps failing.
        pause(10000);
        return 0;
    }
    if (rc == 0 || socket < 0 || !(fds[1].revents & POLLIN))
        return 0;
    pause(s.m_pacer.pauseAfterWake());
    std::uint64_t const start = steadyNowUs();
    int const got = s.drainedBy(s.takeQueued(socket, datagrams, count), count, start);
    s.m_pacer.tookAfterWake(static_cast<unsigned int>(got), count);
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
    if (s.m_pipe[1] >= 0) {
        char byte = 'q';
        ssize_t n = write(s.m_pipe[1], &byte, 1);
        (void)n;
    }
}

void StreamReceiver::close()
{
    State& s = *m_state;
    s.abandonOpening();
    s.m_onRing = false;
    s.m_ring.reset();
    s.m_ringSocket = -1;
    s.m_socket = -1;
    for (int& fd : s.m_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

}  // namespace GigeCore
