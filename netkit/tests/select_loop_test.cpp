/*
 * Runs socket registrations through real loopback datagrams and checks which callbacks come, in
 * what order and how soon. A recording handler passes its callbacks through one routine, which
 * runs a reaction set by the test, appends a record under a lock and wakes the waiting test. Test
 * bodies register sockets, cause readiness or let time pass, wait on the record with a predicate
 * and then compare it. The fixture owns the thread pool around each body, so a handler has to
 * finish closing before the body ends. The last test uses handlers that delete themselves instead,
 * and counts the deletions.
 */
#include "Core/Multiplexer.h"
#include "Netkit/NetHandler.h"
#include "Netkit/NetThread.h"
#include "Netkit/Sock.h"

#include "infrakit/tests/log_capture.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Netkit;

namespace {

using Clock = std::chrono::steady_clock;

// A datagram socket on a free loopback port.
struct Dgram {
    CSockDgram sock;
    CSockAddrIPv4 addr;
    Dgram()
    {
        // Port 0 lets the system pick the port, so GetLocalAddr has to come after Open; addr is
        // what senders aim at.
        CSockAddrIPv4 local("127.0.0.1", 0);
        // EXPECT and not ASSERT: a fatal assertion returns from the function with a value
        // expression, which a constructor does not allow.
        EXPECT_EQ(sock.Open(&local), 0);
        EXPECT_EQ(sock.GetLocalAddr(&addr), 0);
    }
    int fd() { return sock.GetHandle(); }
};

// One record per callback, "in", "out", "exc", "tin" or "tout" with the
// descriptor, in the order they ran; the reactions are set per test.
class SockHandler : public CNetHandler {
public:
    using CNetHandler::RegisterSock;
    using CNetHandler::RemoveSock;
    using CNetHandler::UnregisterSock;

    struct Event {
        std::string kind;
        int fd;
        Clock::time_point at;
    };

    int handle_input(int fd) override { return run("in", fd, &SockHandler::onInput); }
    int handle_output(int fd) override { return run("out", fd, &SockHandler::onOutput); }
    // These three take no reaction: the null member pointer makes run record the call and return
    // -1.
    int handle_exception(int fd) override { return run("exc", fd, nullptr); }
    int handle_input_timeout(int fd) override { return run("tin", fd, nullptr); }
    int handle_output_timeout(int fd) override { return run("tout", fd, nullptr); }

    // Reactions are changed while the reactor runs; the lock orders them
    // with the callbacks.
    void setInput(std::function<int(int)> f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        onInput = std::move(f);
    }
    void setOutput(std::function<int(int)> f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        onOutput = std::move(f);
    }

    int handle_close(CNetHandler*) override
    {
        // The counter inside covers callbacks on all descriptors of this handler, so a close that
        // begins before the last one has finished is counted as a fault.
        if (inside.load() != 0)
            faults += 1;
        std::lock_guard<std::mutex> lock(mutex);
        closes += 1;
        // Notified with the lock held: the waiter cannot leave waitFor, and so cannot destroy the
        // handler, before notify_all has returned.
        cv.notify_all();
        return 0;
    }

    // Returns false if the predicate still fails after the given seconds. The predicate runs with
    // the mutex held, so it reads events directly or through countLocked; count or snapshot would
    // lock the same non-recursive mutex twice.
    template <class Pred>
    bool waitFor(Pred pred, int seconds = 60)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return pred(); });
    }
    // Hands out a copy, so the caller can look through it while callbacks go on appending.
    std::vector<Event> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Inside a waitFor predicate, which holds the lock.
    int countLocked(char const* kind, int fd)
    {
        int n = 0;
        for (Event const& e : events)
            n += e.kind == kind && e.fd == fd;
        return n;
    }
    int count(char const* kind, int fd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return countLocked(kind, fd);
    }

    // Atomic because run and handle_close raise it without holding the mutex.
    std::atomic<int> faults{0};
    // Guarded by the mutex; read it inside a waitFor predicate.
    int closes = 0;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Event> events;

private:
    // Marks the descriptor busy, runs the reaction, records the event, then clears the marks.
    // Because the record comes after the reaction, a test that sees an event knows that the
    // reaction's effects, such as a drained socket, are already there. With no reaction set the
    // result is -1 and waiting data stays unread.
    int run(char const* kind, int fd, std::function<int(int)> SockHandler::*which)
    {
        // Callbacks of one socket never overlap.
        if (busy(fd).fetch_add(1) != 0)
            faults += 1;
        inside += 1;
        // Copied under the lock but called without it: the reaction may call back into the
        // handler, and a setInput from the test meanwhile replaces the member without touching the
        // running copy.
        std::function<int(int)> reaction;
        if (which != nullptr) {
            std::lock_guard<std::mutex> lock(mutex);
            reaction = this->*which;
        }
        int result = reaction ? reaction(fd) : -1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(Event{kind, fd, Clock::now()});
            cv.notify_all();
        }
        inside -= 1;
        busy(fd).fetch_sub(1);
        return result;
    }
    // The reference is used after busyMutex is released. That works because entries are never
    // erased and each counter has its own heap object, so later insertions do not move it.
    std::atomic<int>& busy(int fd)
    {
        std::lock_guard<std::mutex> lock(busyMutex);
        // The first use of a descriptor inserts a null pointer here, which is filled before the
        // lock is released.
        std::unique_ptr<std::atomic<int>>& slot = busyByFd[fd];
        if (!slot)
            slot.reset(new std::atomic<int>(0));
        return *slot;
    }

    std::function<int(int)> onInput;
    std::function<int(int)> onOutput;
    // Callbacks now running on all descriptors together. It may exceed 1 without a fault; only an
    // overlap on one descriptor, or a close while it is not zero, counts.
    std::atomic<int> inside{0};
    std::mutex busyMutex;
    std::map<int, std::unique_ptr<std::atomic<int>>> busyByFd;
};

// Reads every waiting datagram; 0 when none was there.
int drain(CSockDgram& sock, std::vector<std::string>* out = nullptr)
{
    int n = 0;
    char buf[64];
    for (;;) {
        // The loop ends only when Recv gives zero or less, so an empty datagram stops it just as
        // an empty queue does.
        int got = sock.Recv(buf, sizeof buf, nullptr);
        if (got <= 0)
            return n;
        if (out != nullptr)
            out->push_back(std::string(buf, static_cast<std::size_t>(got)));
        ++n;
    }
}

// A failed ASSERT leaves only this helper; the calling test carries on and would notice the lost
// datagram in its own wait.
void sendTo(Dgram& to, char const* text)
{
    CSockDgram tx;
    CSockAddrIPv4 local("127.0.0.1", 0);
    ASSERT_EQ(tx.Open(&local), 0);
    ASSERT_EQ(tx.Send(text, static_cast<unsigned>(std::strlen(text)), &to.addr), static_cast<int>(std::strlen(text)));
}

// Each test gets a fresh pool, created before the first registration and destroyed after the body,
// with both results checked.
class SelectLoop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CNetThread::CreateThreadPool(2, false), 0); }
    void TearDown() override { EXPECT_EQ(CNetThread::DestroyThreadPool(), 0); }

    // Waits for handle_close because the handler is usually a local of the test and must not go
    // out of scope while the close is still to come.
    static void closeAndWait(SockHandler& h)
    {
        h.Close();
        EXPECT_TRUE(h.waitFor([&] { return h.closes == 1; }));
    }
};

// The expected count is the smallest multiple of the processor count that is not below the
// request: 10 threads on 8 processors give 16. A request of 0 still gives one multiple.
TEST(SelectLoopThreads, PoolsHaveAMultipleOfTheProcessorCount)
{
    struct Case {
        int threads;
        unsigned processors;
        int expected;
    } const cases[] = {{4, 8, 8}, {10, 8, 16}, {16, 8, 16}, {3, 4, 4}, {5, 4, 8}, {4, 1, 4}, {0, 1, 1}};
    for (Case const& c : cases)
        EXPECT_EQ(CMultiplexer::ThreadsFor(c.threads, c.processors), c.expected) << c.threads << " on " << c.processors;
}

// Each datagram carries its sequence number as 8 characters of text, so loss, duplicates and
// damage can be told apart from plain arrival.
TEST_F(SelectLoop, DatagramsFromOutsideAllArriveOneCallbackAtATime)
{
    int const kCount = 10000;
    Dgram rx;
    // A plain vector without a lock: this relies on callbacks of one socket not overlapping, which
    // h.faults checks at the end.
    std::vector<char> seen(kCount, 0);
    std::atomic<int> received{0};
    std::atomic<int> strays{0};
    SockHandler h;
    h.setInput([&](int) {
        char buf[64];
        CSockAddrIPv4 from;
        for (;;) {
            // One byte is held back for the terminator written below.
            int got = rx.sock.Recv(buf, sizeof buf - 1, &from);
            if (got <= 0)
                return 0;
            buf[got] = '\0';
            int seq = std::atoi(buf);
            // The order of the tests matters: the range is checked before seq is used as an index.
            // The increment at the end turns a second copy of the same number into a stray.
            if (got != 8 || seq < 0 || seq >= kCount || seen[static_cast<std::size_t>(seq)]++ != 0)
                strays += 1;
            int n = ++received;
            // Every 32nd datagram is answered with the running count. With 10000 datagrams the
            // last answer says 9984, and the final 16 go unanswered.
            if (n % 32 == 0) {
                char ack[16];
                int len = std::snprintf(ack, sizeof ack, "%d", n);
                rx.sock.Send(ack, static_cast<unsigned>(len), &from);
            }
        }
    });
    ASSERT_EQ(h.RegisterSock(rx.sock, 1, 0), 0);
    EXPECT_TRUE(runOutsideSender(rx.addr.GetPort(), kCount));
    // Waits on datagrams rather than events, since one callback may read many of them.
    EXPECT_TRUE(h.waitFor([&] { return received.load() >= kCount; }));
    EXPECT_EQ(received.load(), kCount);
    EXPECT_EQ(strays.load(), 0);
    EXPECT_EQ(h.faults.load(), 0);
    EXPECT_EQ(h.RemoveSock(rx.sock), 0);
    closeAndWait(h);
}

TEST_F(SelectLoop, ReadyForBothGivesInputThenOutputInOneEvent)
{
    Dgram rx;
    sendTo(rx, "x");
    // The datagram has to be waiting before the registration; otherwise the always writable socket
    // could report output alone first.
    ASSERT_TRUE(waitReady(rx.fd(), false));
    SockHandler h;
    h.setInput([&](int) { return drain(rx.sock), 0; });
    // A datagram socket stays writable: stop after the first report.
    h.setOutput([&](int) { return h.UnregisterSock(rx.sock, 2), 0; });
    // The mask joins bit 1 for input and bit 2 for output; bit 4, used further down, stands for
    // exceptions.
    ASSERT_EQ(h.RegisterSock(rx.sock, 3, 0), 0);
    ASSERT_TRUE(h.waitFor([&] { return h.events.size() >= 2; }));
    std::vector<SockHandler::Event> events = h.snapshot();
    EXPECT_EQ(events[0].kind, "in");
    EXPECT_EQ(events[1].kind, "out");
    h.RemoveSock(rx.sock);
    closeAndWait(h);
    EXPECT_EQ(h.faults.load(), 0);
}

// Registration time-outs are in microseconds, so 1000000 must not fire before 1000 ms. The later
// one is registered first, to show that expiry and not registration order decides.
TEST_F(SelectLoop, ReadTimeOutsFireOnceInTheirOrder)
{
    Dgram early;
    Dgram late;
    Dgram exceptOnly;
    Dgram tooShort;
    SockHandler h;
    // Taken before the registrations, so the lower bounds below hold however long registering
    // takes.
    Clock::time_point start = Clock::now();
    ASSERT_EQ(h.RegisterSock(late.sock, 1, 2500000), 0);
    ASSERT_EQ(h.RegisterSock(early.sock, 1, 1000000), 0);
    // Exception-only registrations time out without a callback; below a
    // millisecond there is no time-out.
    ASSERT_EQ(h.RegisterSock(exceptOnly.sock, 4, 1000000), 0);
    ASSERT_EQ(h.RegisterSock(tooShort.sock, 1, 999), 0);
    ASSERT_TRUE(h.waitFor([&] { return h.events.size() >= 2; }));
    // Quiet for longer than a tick after both: nothing more comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<SockHandler::Event> events = h.snapshot();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "tin");
    EXPECT_EQ(events[0].fd, early.fd());
    EXPECT_EQ(events[1].kind, "tin");
    EXPECT_EQ(events[1].fd, late.fd());
    // Never before its time.
    EXPECT_GE(events[0].at - start, std::chrono::milliseconds(1000));
    EXPECT_GE(events[1].at - start, std::chrono::milliseconds(2500));
    // After the time-out the socket is still watched.
    sendTo(early, "x");
    // The datagram may be served before this reaction is in place. It is then recorded without
    // being read and reported again, so the third event is an input either way.
    h.setInput([&](int) { return drain(early.sock), -1; });
    EXPECT_TRUE(h.waitFor([&] { return h.events.size() >= 3; }));
    EXPECT_EQ(h.snapshot()[2].kind, "in");
    for (Dgram* d : {&early, &late, &exceptOnly, &tooShort})
        h.RemoveSock(d->sock);
    closeAndWait(h);
    EXPECT_EQ(h.faults.load(), 0);
}

// A positive result of the input callback is the next time-out in milliseconds, while RegisterSock
// takes microseconds: 700 and 700000 mean the same span.
TEST_F(SelectLoop, InputResultSetsTheNextTimeOut)
{
    // given: no time-out, result 700 -> one; 700 ms, result -1 -> none;
    // 700 ms, result 0 -> keeps it.
    Dgram given;
    Dgram stopped;
    Dgram kept;
    SockHandler h;
    std::map<int, int> results = {{given.fd(), 700}, {stopped.fd(), -1}, {kept.fd(), 0}};
    // Both maps hold all keys before the first registration, so operator[] in callbacks that may
    // run at once for different sockets finds an entry and does not insert.
    std::map<int, CSockDgram*> socks = {
        {given.fd(), &given.sock}, {stopped.fd(), &stopped.sock}, {kept.fd(), &kept.sock}};
    h.setInput([&](int fd) { return drain(*socks[fd]), results[fd]; });
    // The data is there before the registration: the first pass reports it.
    for (Dgram* d : {&given, &stopped, &kept}) {
        sendTo(*d, "x");
        ASSERT_TRUE(waitReady(d->fd(), false));
    }
    ASSERT_EQ(h.RegisterSock(given.sock, 1, 0), 0);
    ASSERT_EQ(h.RegisterSock(stopped.sock, 1, 700000), 0);
    ASSERT_EQ(h.RegisterSock(kept.sock, 1, 700000), 0);
    ASSERT_TRUE(
        h.waitFor([&] { return h.countLocked("tin", given.fd()) == 1 && h.countLocked("tin", kept.fd()) == 1; }));
    // More than twice the 700 ms span, so a time-out on the stopped socket, or a repeated one on
    // the others, would have shown up by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(h.count("in", given.fd()), 1);
    EXPECT_EQ(h.count("in", stopped.fd()), 1);
    EXPECT_EQ(h.count("in", kept.fd()), 1);
    EXPECT_EQ(h.count("tin", given.fd()), 1);
    EXPECT_EQ(h.count("tin", stopped.fd()), 0);
    EXPECT_EQ(h.count("tin", kept.fd()), 1);
    for (Dgram* d : {&given, &stopped, &kept})
        h.RemoveSock(d->sock);
    closeAndWait(h);
}

// RemoveSock is called from within the very callback it ends, and the same socket then has to
// accept a new registration.
TEST_F(SelectLoop, RemoveInsideTheCallbackEndsCallbacksUntilRegisteredAgain)
{
    Dgram rx;
    SockHandler h;
    h.setInput([&](int) {
        h.RemoveSock(rx.sock);
        return 0;
    });
    ASSERT_EQ(h.RegisterSock(rx.sock, 1, 0), 0);
    sendTo(rx, "a");
    ASSERT_TRUE(h.waitFor([&] { return h.events.size() >= 1; }));
    // The datagram was not read: a live registration would report it again.
    sendTo(rx, "b");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(h.snapshot().size(), 1u);
    // Both datagrams are still queued, so the new registration reports input without another send.
    h.setInput([&](int) { return drain(rx.sock), 0; });
    ASSERT_EQ(h.RegisterSock(rx.sock, 1, 0), 0);
    EXPECT_TRUE(h.waitFor([&] { return h.events.size() >= 2; }));
    h.RemoveSock(rx.sock);
    closeAndWait(h);
    EXPECT_EQ(h.faults.load(), 0);
}

// Like the test before, but it clears only the input bit with UnregisterSock instead of removing
// the socket.
TEST_F(SelectLoop, UnregisteringInputInsideTheCallbackEndsInputCallbacks)
{
    // The datagram stays unread, so a socket still watched for input would
    // be served again at once.
    Dgram rx;
    SockHandler h;
    h.setInput([&](int) {
        h.UnregisterSock(rx.sock, 1);
        return 0;
    });
    ASSERT_EQ(h.RegisterSock(rx.sock, 1, 0), 0);
    sendTo(rx, "a");
    sendTo(rx, "b");
    ASSERT_TRUE(h.waitFor([&] { return h.events.size() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(h.count("in", rx.fd()), 1);
    h.RemoveSock(rx.sock);
    closeAndWait(h);
    EXPECT_EQ(h.faults.load(), 0);
}

// The handler is closed without RemoveSock, so the close itself has to end both registrations.
TEST_F(SelectLoop, ClosingAHandlerEndsItsRegistrations)
{
    Dgram a;
    Dgram b;
    {
        LogCapture log(2);
        // On the heap so that its destructor runs while the log is still being captured.
        SockHandler* h = new SockHandler;
        ASSERT_EQ(h->RegisterSock(a.sock, 1, 1000000), 0);
        ASSERT_EQ(h->RegisterSock(b.sock, 1, 0), 0);
        closeAndWait(*h);
        delete h;
        // No registration is left behind for the destructor to complain of.
        EXPECT_EQ(log.text().find("some sockets registered"), std::string::npos) << log.text();
    }
    // The sockets are free for a new handler, with nothing of the old
    // registration (its time-out) left.
    SockHandler other;
    other.setInput([&](int) { return drain(a.sock), -1; });
    ASSERT_EQ(other.RegisterSock(a.sock, 1, 0), 0);
    sendTo(a, "x");
    EXPECT_TRUE(other.waitFor([&] { return other.events.size() >= 1; }));
    // Longer than the one-second time-out of the old registration, which would appear here as a
    // second event if it had survived.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(other.snapshot().size(), 1u);
    EXPECT_EQ(other.snapshot()[0].kind, "in");
    other.RemoveSock(a.sock);
    closeAndWait(other);
}

#ifdef _WIN32
// Process time, user and kernel, in seconds.
double processSeconds()
{
    // The times cover the whole process, so work done on the reactor's threads is included.
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto seconds = [](FILETIME const& t) {
        // FILETIME counts units of 100 nanoseconds in two 32-bit halves; dividing by 1e7 gives
        // seconds.
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Windows' select fails for as long as it is handed a socket closed behind
// the reactor's back: the registration is dropped (and said so in the log)
// instead of the loop failing again and again at full speed.
TEST_F(SelectLoop, ASocketClosedWhileRegisteredDoesNotKeepTheLoopBusy)
{
    LogCapture log(2);
    Dgram closed;
    Dgram live;
    SockHandler h;
    h.setInput([&](int) { return drain(live.sock), 0; });
    ASSERT_EQ(h.RegisterSock(closed.sock, 1, 0), 0);
    ASSERT_EQ(h.RegisterSock(live.sock, 1, 0), 0);
    // Closes the descriptor directly, so neither the handler nor the socket object is told.
    ASSERT_EQ(closesocket(static_cast<SOCKET>(closed.fd())), 0);
    h.RegisterSock(live.sock, 1, 0);  // wakes the loop
    // Gives the loop time to drop the dead socket, so that the measured second holds only waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double const before = processSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double const busy = processSeconds() - before;
    // A loop failing at full speed would use about one second of processor time here; 0.3 leaves
    // room for other work of the process.
    EXPECT_LT(busy, 0.3) << "seconds of processor time in one second of waiting";
    EXPECT_NE(log.text().find("was closed while registered"), std::string::npos) << log.text();
    // The other socket is served as before.
    sendTo(live, "x");
    EXPECT_TRUE(h.waitFor([&] { return h.countLocked("in", live.fd()) >= 1; }));
    h.RemoveSock(live.sock);
    h.RemoveSock(closed.sock);
    closeAndWait(h);
}
#endif

TEST_F(SelectLoop, RegistrationsRefusedOnceTheSelectSetIsFull)
{
    SockHandler h;
    std::vector<std::unique_ptr<Dgram>> socks;
    int registered = 0;
    // The bound lies above the expected limit, so the loop should end through the break. The
    // refused socket stays at the back of the vector for the second try.
    for (int i = 0; i < 4200; ++i) {
        socks.emplace_back(new Dgram);
        if (h.RegisterSock(socks.back()->sock, 1, 0) != 0)
            break;
        ++registered;
    }
    // The wake-up pipe holds one place of the read set.
    EXPECT_EQ(registered, 4095);
    // Still refused on a second try.
    EXPECT_EQ(h.RegisterSock(socks.back()->sock, 1, 0), -1);
    // This includes the refused last socket, for which there is no registration to remove.
    for (auto& d : socks)
        h.RemoveSock(d->sock);
    closeAndWait(h);
}

// Guards against descriptor 0 being taken for "no socket".
TEST_F(SelectLoop, DescriptorZeroIsAnOrdinarySocket)
{
    Dgram rx;
    // Detach gives up the handle first, so the socket object does not still hold the old number
    // when it is attached to 0.
    int zero = moveToDescriptorZero(rx.sock.Detach());
    if (zero != 0)
        GTEST_SKIP() << "no descriptor 0 on this platform";
    rx.sock.Attach(0);
    SockHandler h;
    h.setInput([&](int) { return drain(rx.sock), 0; });
    ASSERT_EQ(h.RegisterSock(rx.sock, 1, 0), 0);
    sendTo(rx, "x");
    ASSERT_TRUE(h.waitFor([&] { return h.events.size() >= 1; }));
    EXPECT_EQ(h.snapshot()[0].fd, 0);
    h.RemoveSock(rx.sock);
    closeAndWait(h);
}

// Handlers with one socket each, closed while datagrams keep them busy.
class ClosingReceiver : public CNetHandler {
public:
    // Callbacks may start as soon as RegisterSock is called, so the socket is opened and addr
    // filled in before it.
    ClosingReceiver(std::atomic<int>& faults, std::atomic<int>& deleted) : m_faults(faults), m_deleted(deleted)
    {
        CSockAddrIPv4 local("127.0.0.1", 0);
        m_sock.Open(&local);
        m_sock.GetLocalAddr(&addr);
        RegisterSock(m_sock, 1, 0);
    }
    ~ClosingReceiver() override { ++m_deleted; }
    int handle_input(int) override
    {
        // Any value other than 1 means that a second callback entered before the first one left.
        if (++m_busy != 1)
            ++m_faults;
        drain(m_sock);
        // Keeps the callback open a little longer, to give an overlapping callback or an early
        // close a chance to show.
        std::this_thread::yield();
        --m_busy;
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        // A close during a callback is a fault, and so is a second close.
        if (m_busy.load() != 0 || ++m_closes != 1)
            ++m_faults;
        // Nothing may touch the object after this; the counters are references to the test's own
        // variables so that they outlive it.
        delete this;
        return 0;
    }
    CSockAddrIPv4 addr;

private:
    CSockDgram m_sock;
    std::atomic<int>& m_faults;
    std::atomic<int>& m_deleted;
    std::atomic<int> m_busy{0};
    std::atomic<int> m_closes{0};
};

TEST_F(SelectLoop, HandlersClosedDuringSocketCallbacksCloseOnceAfterThem)
{
#if defined(_WIN32)
    int const kHandlers = 250;  // socket set-up is slow under Wine; natively the full count
#else
    int const kHandlers = 1000;
#endif
    std::atomic<int> faults{0};
    std::atomic<int> deleted{0};
    std::vector<ClosingReceiver*> handlers;
    std::vector<CSockAddrIPv4> addrs;
    for (int i = 0; i < kHandlers; ++i) {
        handlers.push_back(new ClosingReceiver(faults, deleted));
        // Addresses are copied out because the traffic thread goes on sending after handlers have
        // deleted themselves.
        addrs.push_back(handlers.back()->addr);
    }
    std::atomic<bool> closing{false};
    std::thread traffic([&] {
        CSockDgram tx;
        CSockAddrIPv4 local("127.0.0.1", 0);
        tx.Open(&local);
        for (int round = 0; round < 3; ++round) {
            for (CSockAddrIPv4& to : addrs)
                tx.Send("x", 1, &to);
            closing = true;
        }
    });
    // Waits until the first round is sent, so the closes below meet sockets with data while two
    // more rounds follow.
    while (!closing.load())
        std::this_thread::yield();
    // The pointer must not be used again after Close, since the handler may delete itself at any
    // moment.
    for (ClosingReceiver* h : handlers)
        h->Close();
    traffic.join();
    // Nothing signals the last deletion; look until it is there.
    for (int i = 0; i < 60000 && deleted.load() < kHandlers; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Equality also catches a handler deleted twice, not only one that was never closed.
    EXPECT_EQ(deleted.load(), kHandlers);
    EXPECT_EQ(faults.load(), 0);
}

}  // namespace
