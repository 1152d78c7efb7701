#include "Netkit/MediaStreamReceiver.h"
#include "Netkit/NetThread.h"
#include "Tool/ReceiverPacing.h"
#include "Vedov/CString.h"
#include "Vedov/Thread.h"

#include "test_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Corvane::Netkit;
using Corvane::Vedov::Int64;
using Corvane::Vedov::UInt64;

namespace {

// ---------------------------------------------------------------- schedule

TEST(ReceiverSchedule, ThreadsOfASetTickAtStaggeredPhases)
{
    struct Case {
        UInt64 now;
        Int64 period;
        unsigned int index;
        unsigned int count;
        Int64 origin;
    } const cases[] = {
        {1234567, 20000, 0, 4, 1200000}, {1234567, 20000, 1, 4, 1205000}, {1234567, 20000, 3, 4, 1215000},
        {1299999, 40000, 1, 2, 1220000}, {1300000, 20000, 2, 3, 1313333}, {99999, 20000, 0, 1, 0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Detail::scheduleOrigin(c.now, c.period, c.index, c.count), c.origin)
            << c.now << " index " << c.index << " of " << c.count;
}

TEST(ReceiverSchedule, AFarOffTickRestartsTheSchedule)
{
    Int64 const p = 20000;
    struct Case {
        Int64 lateBy;  // how far now is past the tick that is due
        bool write;
        Int64 wait;
        Int64 ticks;  // after the computation
        Int64 origin;
    } const cases[] = {
        // On time: one period to the next tick, schedule kept.
        {0, false, p, 5, 1000000},
        // Late by up to twenty periods: no wait, the ticks catch up.
        {21 * p, false, -20 * p, 5, 1000000},
        // Further off: a fresh schedule on now's 100 ms (1540000 gives
        // 1500000) plus the phase of thread 1 of 2.
        {22 * p, false, p, 0, 1500000 + p / 2},
        {22 * p, true, 0, 1, 1500000 + p / 2},
        // A clock that went back restarts the same way.
        {-22 * p, false, p, 0, 600000 + p / 2},
    };
    for (Case const& c : cases) {
        Detail::TickSchedule s{1000000, 5};
        UInt64 now = static_cast<UInt64>(1000000 + p * 5 + c.lateBy);
        Int64 wait = Detail::nextTickWait(s, now, p, 1, 2, c.write);
        EXPECT_EQ(wait, c.wait) << c.lateBy;
        EXPECT_EQ(s.ticks, c.ticks) << c.lateBy;
        EXPECT_EQ(s.origin, c.origin) << c.lateBy;
    }
}

// ---------------------------------------------------------------- pacing

// A frame source with timestamps step apart, and a clock that the test
// moves by hand.
struct FakeHost {
    struct Guard {
        explicit Guard(FakeHost&) {}
    };
    Int64 next;
    Int64 step;
    UInt64 clock = 5000000;
    Int64 periodValue = 20000;
    bool isRunning = true;
    int reads = 0;

    Int64 read()
    {
        ++reads;
        Int64 t = next;
        next += step;
        return t;
    }
    bool running() const { return isRunning; }
    UInt64 now() const { return clock; }
    Int64 period() const { return periodValue; }
};

// Reads made in each of ticks ticks, the clock advancing by advance each.
std::vector<int> readsPerTick(FakeHost& host, Detail::Pacing& p, Int64 advance, int ticks)
{
    std::vector<int> result;
    for (int i = 0; i < ticks; ++i) {
        int before = host.reads;
        EXPECT_EQ(Detail::passiveStep(host, p), 0);
        result.push_back(host.reads - before);
        host.clock += static_cast<UInt64>(advance);
    }
    return result;
}

TEST(ReceiverPacing, FramesAreSpacedByTheirTimestamps)
{
    Int64 const p = 20000;
    struct Case {
        char const* what;
        Int64 firstStamp;
        Int64 step;
        float speed;
        Int64 offset;
        Int64 advance;
        std::vector<int> reads;
    } const cases[] = {
        {"one period per frame", 1, p, 1.0f, 0, p, {1, 1, 1, 1, 1}},
        {"double speed", 1, p, 2.0f, 0, p, {1, 2, 2, 2, 2}},
        // Each read books the wait for the next one: a frame is read one
        // period before its time.
        {"half speed", 1, p, 0.5f, 0, p, {1, 1, 0, 1, 0, 1}},
        {"frames two periods apart", 1, 2 * p, 1.0f, 0, p, {1, 1, 0, 1, 0, 1}},
        {"behind: at most eight a tick", 1, p, 1.0f, 0, 10 * p, {1, 8, 8, 8, 8}},
        // The start offset puts the play time ahead: frames up to it are
        // read at once.
        {"offset", 1, p, 1.0f, 9 * p / 2, p, {6, 1, 1, 1, 1}},
        {"offset ignored off normal speed", 1, p, 2.0f, 9 * p / 2, p, {1, 2, 2, 2, 2}},
        // Stamps past 2^40 us (12 days of play) still step by one period;
        // a float would round them to 65536 us steps.
        {"large timestamps", Int64(1) << 40, p, 1.0f, 0, p, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"large timestamps, double speed", Int64(1) << 40, p, 2.0f, 0, p, {1, 2, 2, 2, 2, 2}},
    };
    for (Case const& c : cases) {
        FakeHost host{c.firstStamp, c.step};
        Detail::Pacing pacing;
        Detail::restartPacing(pacing, c.offset, c.speed);
        EXPECT_EQ(readsPerTick(host, pacing, c.advance, static_cast<int>(c.reads.size())), c.reads) << c.what;
    }
}

TEST(ReceiverPacing, NothingReadOrAFailureEndsTheTick)
{
    struct Case {
        Int64 stamp;
        bool running;
        Int64 result;
    } const cases[] = {
        {0, true, 0},
        {-3, true, -3},
        // Stopped while the read ran: the frame is not booked.
        {40000, false, 40000},
    };
    for (Case const& c : cases) {
        FakeHost host{c.stamp, 0};
        host.isRunning = c.running;
        Detail::Pacing pacing;
        EXPECT_EQ(Detail::passiveStep(host, pacing), c.result);
        EXPECT_EQ(host.reads, 1);
        EXPECT_EQ(pacing.mediaOrigin, -1);
        // The next tick reads again.
        EXPECT_EQ(Detail::passiveStep(host, pacing), c.result);
        EXPECT_EQ(host.reads, 2);
    }
}

TEST(ReceiverPacing, ARestartTakesANewMediaOrigin)
{
    FakeHost host{1000000, 20000};
    Detail::Pacing pacing;
    EXPECT_EQ(readsPerTick(host, pacing, 20000, 3), (std::vector<int>{1, 1, 1}));
    // The stream jumps back; after a restart it is paced from the new
    // frame on instead of being read in bursts.
    host.next = 20000;
    Detail::restartPacing(pacing, 0, 1.0f);
    EXPECT_EQ(readsPerTick(host, pacing, 20000, 3), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(pacing.mediaOrigin, 20000);
}

TEST(ReceiverPacing, ZeroSpeedStaysDefined)
{
    FakeHost host{1, 20000};
    Detail::Pacing pacing;
    Detail::restartPacing(pacing, 0, 0.0f);
    readsPerTick(host, pacing, 20000, 3);
    EXPECT_GT(pacing.mediaOrigin, 0);
}

// ---------------------------------------------------------------- threads

// Records the messages the receivers send it.
class Watcher : public CNetHandler {
public:
    int handle_message(long from, unsigned int msg, long arg) override
    {
        signal.update([&] { messages.push_back({from, msg, arg}); });
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        signal.update([&] { closed = true; });
        return 0;
    }
    int count(long from, unsigned int msg)
    {
        int n = 0;
        signal.update([&] {
            for (auto const& m : messages)
                n += m.from == from && m.msg == msg ? 1 : 0;
        });
        return n;
    }

    struct Message {
        long from;
        unsigned int msg;
        long arg;
    };
    Signal signal;
    std::vector<Message> messages;
    bool closed = false;
};

class Receiver : public CMediaStreamReceiver {
public:
    explicit Receiver(int result = 0) : m_result(result) {}

    int handle_stream_input() override { return note(); }
    int handle_stream_write() override { return note(); }
    Int64 handle_passive_input() override
    {
        note();
        return m_result;
    }
    int handle_close(CNetHandler* handler) override
    {
        signal.update([&] { closes += handler == this ? 1 : 100; });
        return 0;
    }

    int calls()
    {
        int n = 0;
        signal.update([&] { n = m_calls; });
        return n;
    }
    bool waitCalls(int n)
    {
        return signal.waitFor([&] { return m_calls >= n; });
    }
    bool waitClosed()
    {
        return signal.waitFor([&] { return closes > 0; });
    }
    int tid()
    {
        int t = 0;
        signal.update([&] { t = m_tid; });
        return t;
    }

    Signal signal;
    int closes = 0;
    // Set when a call came on a thread of the wrong name or set.
    std::atomic<bool> wrongThread{false};

private:
    int note()
    {
        int id = Corvane::Vedov::CThread::getCurrentThreadID();
        Corvane::Vedov::CString name;
        if (!Corvane::Vedov::CThreadManager::instance()->getThreadNameByID(id, name) ||
            std::string(name.c_str()) != "stream_receiver_thread")
            wrongThread = true;
        signal.update([&] {
            ++m_calls;
            if (m_tid != 0 && m_tid != id)
                wrongThread = true;
            m_tid = id;
        });
        return m_result;
    }

    int m_result;
    int m_calls = 0;
    int m_tid = 0;
};

unsigned int processors()
{
    unsigned int n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

class MediaReceiver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CNetThread::CreateThreadPool(1, false), 0); }
    void TearDown() override { EXPECT_EQ(CNetThread::DestroyThreadPool(), 0); }

    static void closeAll(std::vector<std::unique_ptr<Receiver>>& receivers)
    {
        for (auto& r : receivers)
            r->Close();
        for (auto& r : receivers)
            EXPECT_TRUE(r->waitClosed());
    }
};

TEST_F(MediaReceiver, ReceiversGoToTheLeastLoadedThread)
{
    // One more receiver than threads in a set: the first n take a thread
    // each, the last one shares thread 0 with the first.
    unsigned int const n = processors();
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (unsigned int i = 0; i <= n; ++i) {
        receivers.emplace_back(new Receiver);
        receivers.back()->StartReceive(0, 1.0f);
    }
    for (auto& r : receivers)
        ASSERT_TRUE(r->waitCalls(3));
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = i + 1; j < n; ++j)
            EXPECT_NE(receivers[i]->tid(), receivers[j]->tid()) << i << " and " << j;
    EXPECT_EQ(receivers[n]->tid(), receivers[0]->tid());
    for (auto& r : receivers)
        EXPECT_FALSE(r->wrongThread);

    // A stopped receiver stays listed and is skipped: its thread-mate goes
    // on ticking while it gets at most the call that was under way.
    Receiver& first = *receivers[0];
    Receiver& mate = *receivers[n];
    first.StopReceive();
    int stoppedAt = first.calls();
    int mateAt = mate.calls();
    ASSERT_TRUE(mate.waitCalls(mateAt + 3));
    EXPECT_LE(first.calls(), stoppedAt + 1);
    // Started again, it is served by the same thread.
    first.StartReceive(0, 1.0f);
    ASSERT_TRUE(first.waitCalls(first.calls() + 2));
    EXPECT_EQ(first.tid(), mate.tid());
    closeAll(receivers);
}

TEST_F(MediaReceiver, WritersRunOnTheirOwnSet)
{
    Receiver reader;
    Receiver writer;
    writer.SetReceiveMode(CMediaStreamReceiver::RECEIVE_MODE_WRITE);
    reader.StartReceive(0, 1.0f);
    writer.StartReceive(0, 1.0f);
    ASSERT_TRUE(reader.waitCalls(2));
    ASSERT_TRUE(writer.waitCalls(2));
    // Both are first in their sets, yet on two different threads.
    EXPECT_NE(reader.tid(), writer.tid());
    EXPECT_FALSE(reader.wrongThread);
    EXPECT_FALSE(writer.wrongThread);
    reader.Close();
    writer.Close();
    EXPECT_TRUE(reader.waitClosed());
    EXPECT_TRUE(writer.waitClosed());
}

TEST_F(MediaReceiver, FailuresAndTheCloseAreReported)
{
    struct Case {
        CMediaStreamReceiver::receiver_mode mode;
        int result;
    } const cases[] = {
        {CMediaStreamReceiver::RECEIVE_MODE_ACTIVE, -1},
        {CMediaStreamReceiver::RECEIVE_MODE_PASSIVE, -7},
        {CMediaStreamReceiver::RECEIVE_MODE_WRITE, -1},
        // Nothing read is quiet.
        {CMediaStreamReceiver::RECEIVE_MODE_PASSIVE, 0},
    };
    for (Case const& c : cases) {
        Watcher watcher;
        Receiver receiver(c.result);
        receiver.SetReceiveMode(c.mode);
        receiver.WaitException(watcher.GetID());
        receiver.StartReceive(0, 1.0f);
        long const id = receiver.GetID();
        if (c.result < 0) {
            // Every failed tick is reported, and the receiver keeps running.
            ASSERT_TRUE(watcher.signal.waitFor([&] {
                int n = 0;
                for (auto const& m : watcher.messages)
                    n += m.from == id && m.msg == 2 ? 1 : 0;
                return n >= 3;
            })) << c.mode;
        } else {
            ASSERT_TRUE(receiver.waitCalls(3));
        }
        receiver.Close();
        ASSERT_TRUE(receiver.waitClosed());
        ASSERT_TRUE(watcher.signal.waitFor([&] {
            for (auto const& m : watcher.messages)
                if (m.from == id && m.msg == 5)
                    return true;
            return false;
        }));
        if (c.result == 0) {
            EXPECT_EQ(watcher.count(id, 2), 0);
        }
        EXPECT_EQ(watcher.count(id, 5), 1);
        watcher.signal.update([&] {
            for (auto const& m : watcher.messages) {
                EXPECT_EQ(m.arg, 0);
            }
        });
        EXPECT_EQ(receiver.closes, 1);
        watcher.Close();
        ASSERT_TRUE(watcher.signal.waitFor([&] { return watcher.closed; }));
    }
}

TEST_F(MediaReceiver, IdleReceiverIsReleasedAtOnceAndStartsNoMore)
{
    Watcher watcher;
    Receiver receiver;
    receiver.WaitException(watcher.GetID());
    receiver.Close();
    ASSERT_TRUE(receiver.waitClosed());
    ASSERT_TRUE(watcher.signal.waitFor([&] { return !watcher.messages.empty(); }));
    EXPECT_EQ(watcher.count(receiver.GetID(), 5), 1);
    // A closed receiver cannot be started or closed again.
    receiver.StartReceive(0, 1.0f);
    receiver.StopReceive();
    receiver.Close();
    EXPECT_EQ(receiver.calls(), 0);
    EXPECT_EQ(receiver.closes, 1);
    watcher.Close();
    ASSERT_TRUE(watcher.signal.waitFor([&] { return watcher.closed; }));
}

TEST_F(MediaReceiver, AnEmptiedThreadEndsAndComesBack)
{
    // Thread 0 of the general set serves the first receiver alone.
    std::unique_ptr<Receiver> first(new Receiver);
    first->StartReceive(0, 1.0f);
    ASSERT_TRUE(first->waitCalls(2));
    int const tid = first->tid();
    first->Close();
    ASSERT_TRUE(first->waitClosed());
    Signal wait;
    EXPECT_TRUE(wait.waitFor([&] { return !Corvane::Vedov::CThreadManager::instance()->hasThread(tid); }));
    // The next receiver brings a thread back.
    Receiver second;
    second.StartReceive(0, 1.0f);
    ASSERT_TRUE(second.waitCalls(2));
    EXPECT_FALSE(second.wrongThread);
    second.Close();
    EXPECT_TRUE(second.waitClosed());
}

}  // namespace
