#include "Netkit/NetHandler.h"
#include "Netkit/NetThread.h"

#include "infrakit/tests/test_environment.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace Corvane::Netkit;

namespace {

struct Message {
    long from;
    unsigned int msg;
    long arg;
};

class Recorder : public CNetHandler {
public:
    explicit Recorder(int pool = 0) : CNetHandler(pool) {}

    using CNetHandler::Notify;
    using CNetHandler::NotifyIO;

    int handle_message(long from, unsigned int msg, long arg) override
    {
        int inside = ++inCallback;
        if (inside > 1)
            overlapped = true;
        if (gate != nullptr) {
            signal.update([&] { entered = true; });
            signal.waitFor([&] { return released; });
        }
        signal.update([&] { messages.push_back(Message{from, msg, arg}); });
        --inCallback;
        return 0;
    }

    int handle_close(CNetHandler* handler) override
    {
        if (handler != this || inCallback.load() != 0)
            closedDuringCallback = true;
        signal.update([&] { ++closes; });
        return 0;
    }

    Signal signal;
    std::vector<Message> messages;
    int closes = 0;
    std::atomic<int> inCallback{0};
    std::atomic<bool> closedDuringCallback{false};
    std::atomic<bool> overlapped{false};
    // Set to hold handle_message until released.
    void* gate = nullptr;
    bool entered = false;
    bool released = false;
};

bool waitClosed(Recorder& r)
{
    return r.signal.waitFor([&] { return r.closes > 0; });
}

class Reactor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CNetThread::CreateThreadPool(2, false), 0); }
    void TearDown() override { EXPECT_EQ(CNetThread::DestroyThreadPool(), 0); }
};

TEST_F(Reactor, IdsCarryThePoolIndex)
{
    int pool = CNetThread::CreatePrivatePool(1, false);
    ASSERT_GE(pool, 1);
    Recorder a;
    Recorder b;
    Recorder c(pool);
    EXPECT_LT(a.GetID(), 0);
    EXPECT_EQ(a.GetID() & 0xFFFF, 0);
    EXPECT_NE(a.GetID(), b.GetID());
    EXPECT_EQ(INDEX_OF_ID(b.GetID()), 0);
    EXPECT_EQ(INDEX_OF_ID(c.GetID()), pool);
    EXPECT_EQ(c.GetID() & 0xFF, 0);
    for (Recorder* r : {&a, &b, &c}) {
        r->Close();
        EXPECT_TRUE(waitClosed(*r));
    }
    EXPECT_EQ(CNetThread::DestroyPrivatePool(pool), 0);
}

TEST_F(Reactor, MessagesCarrySenderAndArgumentAcrossPools)
{
    int pool = CNetThread::CreatePrivatePool(1, false);
    ASSERT_GE(pool, 1);
    Recorder sender(pool);
    Recorder receiver;
    sender.Notify(receiver.GetID(), 7, -42);
    sender.SetDefaultRcer(receiver.GetID());
    sender.Notify(9, 1234567);
    // Not for a handler, and not for a file thread that runs: neither arrives.
    sender.Notify(5, 3, 3);
    sender.NotifyIO(8, 8);
    ASSERT_TRUE(receiver.signal.waitFor([&] { return receiver.messages.size() >= 2; }));
    receiver.Notify(sender.GetID(), 11, 0);
    ASSERT_TRUE(sender.signal.waitFor([&] { return sender.messages.size() == 1; }));

    std::vector<Message> got;
    receiver.signal.update([&] { got = receiver.messages; });
    ASSERT_EQ(got.size(), 2u);
    bool seven = false;
    bool nine = false;
    for (Message const& m : got) {
        EXPECT_EQ(m.from, sender.GetID());
        seven = seven || (m.msg == 7 && m.arg == -42);
        nine = nine || (m.msg == 9 && m.arg == 1234567);
    }
    EXPECT_TRUE(seven && nine);
    EXPECT_EQ(sender.messages[0].from, receiver.GetID());

    sender.Close();
    receiver.Close();
    EXPECT_TRUE(waitClosed(sender));
    EXPECT_TRUE(waitClosed(receiver));
    EXPECT_EQ(CNetThread::DestroyPrivatePool(pool), 0);
}

TEST_F(Reactor, CloseWaitsForTheRunningCallback)
{
    Recorder r;
    int gate = 0;
    r.gate = &gate;
    Recorder other;
    other.Notify(r.GetID(), 1, 0);
    ASSERT_TRUE(r.signal.waitFor([&] { return r.entered; }));
    r.Close();
    r.Close();
    // A message after the close request finds no handler unless a pool
    // thread took it before the close request was handled.
    other.Notify(r.GetID(), 2, 0);
    r.signal.update([&] { r.released = true; });
    ASSERT_TRUE(waitClosed(r));
    EXPECT_FALSE(r.closedDuringCallback);
    other.Close();
    ASSERT_TRUE(waitClosed(other));
    r.signal.update([] {});
    EXPECT_EQ(r.closes, 1);
    // The close request goes to the front of the queue, but another pool
    // thread may already have taken message 2 when it is handled; so
    // message 2 may or may not arrive, never anything after the close.
    ASSERT_GE(r.messages.size(), 1u);
    ASSERT_LE(r.messages.size(), 2u);
    EXPECT_TRUE(r.messages[0].msg == 1u || r.messages.back().msg == 1u);
}

// Handlers that free themselves when the reactor lets go of them.
class SelfDeleting : public CNetHandler {
public:
    SelfDeleting(std::atomic<int>& inside, std::atomic<int>& deleted, std::atomic<int>& faults)
        : m_inside(inside), m_deleted(deleted), m_faults(faults)
    {}
    ~SelfDeleting() override { ++m_deleted; }
    using CNetHandler::Notify;
    // Messages of one handler may run at the same time on several pool
    // threads; only a close during one of them is a fault.
    int handle_message(long, unsigned int, long) override
    {
        ++m_busy;
        ++m_inside;
        std::this_thread::yield();
        --m_inside;
        --m_busy;
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        if (m_busy.load() != 0)
            ++m_faults;
        delete this;
        return 0;
    }

private:
    std::atomic<int>& m_inside;
    std::atomic<int>& m_deleted;
    std::atomic<int>& m_faults;
    std::atomic<int> m_busy{0};
};

TEST_F(Reactor, HandlersClosedUnderTrafficCloseExactlyOnce)
{
#if defined(_WIN32)
    int const kHandlers = 500;  // socket set-up is slow under Wine; natively the full count
#else
    int const kHandlers = 2000;
#endif
    std::atomic<int> inside{0};
    std::atomic<int> deleted{0};
    std::atomic<int> faults{0};
    Recorder sender;
    std::vector<SelfDeleting*> handlers;
    std::vector<long> ids;
    for (int i = 0; i < kHandlers; ++i) {
        handlers.push_back(new SelfDeleting(inside, deleted, faults));
        ids.push_back(handlers.back()->GetID());
    }
    std::thread traffic([&] {
        for (int round = 0; round < 5; ++round)
            for (long id : ids)
                sender.Notify(id, 1, round);
    });
    std::thread closer([&] {
        for (SelfDeleting* h : handlers) {
            h->Notify(h->GetID(), 3, 0);
            h->Close();
        }
    });
    traffic.join();
    closer.join();
    // Nothing signals the last deletion; look until it is there.
    for (int i = 0; i < 60000 && deleted.load() < kHandlers; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(deleted.load(), kHandlers);
    EXPECT_EQ(faults.load(), 0);
    sender.Close();
    EXPECT_TRUE(waitClosed(sender));
}

// An empty value takes the variable away.
using ReactorExitDeathTest = ::testing::Test;

// Runs in a fresh process: the exit handler is registered before the pool
// keeps any record, so it runs after whatever the pool made static at its
// first message is destroyed. A program that ends with its pool running
// has pool threads do what the handler does.
TEST(ReactorExitDeathTest, MessagesWhileTheProgramEndsAreSafe)
{
    std::string const style = ::testing::FLAGS_gtest_death_test_style;
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child is started afresh and reads its sanitizer options then. The
    // leak checker stops the world at exit and can wait for good on pool
    // threads that are still running, which is this test's whole point; the
    // use-after-free it looks for is reported without it.
    const char* const saved = std::getenv("ASAN_OPTIONS");
    const std::string before = saved ? saved : "";
    SetTestEnvironment("ASAN_OPTIONS", before.empty() ? std::string("detect_leaks=0") : before + ":detect_leaks=0");
    EXPECT_EXIT(
        {
            static Recorder* late = nullptr;
            std::atexit([] { late->Notify(late->GetID(), 2, 0); });
            if (CNetThread::CreateThreadPool(2, false) != 0)
                std::exit(1);
            late = new Recorder;
            late->Notify(late->GetID(), 1, 0);
            if (!late->signal.waitFor([] { return !late->messages.empty(); }))
                std::exit(2);
            // Ends without DestroyThreadPool.
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    SetTestEnvironment("ASAN_OPTIONS", before);
    ::testing::FLAGS_gtest_death_test_style = style;
}

// A handler whose pool is missing has no id and nothing to close.
TEST(ReactorLife, HandlerWithoutPoolStaysInert)
{
    Recorder r;
    EXPECT_EQ(r.GetID(), 0);
    r.Close();
    EXPECT_EQ(r.closes, 0);
    EXPECT_EQ(CNetThread::CreateThreadPool(1, false), 0);
    Recorder missing(7);
    EXPECT_EQ(missing.GetID(), 0);
    EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
}

TEST(ReactorLife, UsersArePairedAndSurplusDestroysRefused)
{
    EXPECT_EQ(CNetThread::DestroyThreadPool(), -1);
    EXPECT_EQ(CNetThread::CreateThreadPool(2, false), 0);
    EXPECT_EQ(CNetThread::CreateThreadPool(8, true), 0);
    EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
    {
        Recorder alive;
        EXPECT_NE(alive.GetID(), 0);
        alive.Close();
        EXPECT_TRUE(waitClosed(alive));
    }
    EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
    EXPECT_EQ(CNetThread::DestroyThreadPool(), -1);
    EXPECT_EQ(Recorder().GetID(), 0);

    // After a surplus destroy the next pair still starts and stops it.
    EXPECT_EQ(CreateThreadPool(1, 0), 0);
    EXPECT_NE(Recorder().GetID(), 0);
    EXPECT_EQ(DestroyThreadPool(), 0);
    EXPECT_EQ(Recorder().GetID(), 0);
}

TEST(ReactorLife, PrivatePoolsOutliveTheDefaultUsers)
{
    EXPECT_EQ(CNetThread::CreateThreadPool(1, false), 0);
    int first = CNetThread::CreatePrivatePool(1, false);
    int second = CNetThread::CreatePrivatePool(1, false);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(CNetThread::DestroyPrivatePool(first), 0);
    EXPECT_EQ(CNetThread::DestroyPrivatePool(first), -1);
    EXPECT_EQ(CNetThread::CreatePrivatePool(1, false), first);
    EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
    // The default user is gone; the private pools keep the reactor running.
    EXPECT_EQ(CNetThread::DestroyThreadPool(), -1);
    {
        Recorder inPool0;
        Recorder inPrivate(second);
        inPrivate.Notify(inPool0.GetID(), 5, 6);
        ASSERT_TRUE(inPool0.signal.waitFor([&] { return inPool0.messages.size() == 1; }));
        inPool0.Close();
        inPrivate.Close();
        EXPECT_TRUE(waitClosed(inPool0));
        EXPECT_TRUE(waitClosed(inPrivate));
    }
    for (int bad : {0, -1, 64, 9})
        EXPECT_EQ(CNetThread::DestroyPrivatePool(bad), -1) << bad;
    EXPECT_EQ(CNetThread::DestroyPrivatePool(first), 0);
    EXPECT_EQ(CNetThread::DestroyPrivatePool(second), 0);
    EXPECT_EQ(Recorder().GetID(), 0);
}

TEST(ReactorLife, SixtyThreePrivatePoolsAtMost)
{
    EXPECT_EQ(CNetThread::CreateThreadPool(1, false), 0);
    std::vector<int> pools;
    for (int i = 0; i < 63; ++i)
        pools.push_back(CNetThread::CreatePrivatePool(1, false));
    EXPECT_EQ(pools.front(), 1);
    EXPECT_EQ(pools.back(), 63);
    EXPECT_EQ(CNetThread::CreatePrivatePool(1, false), -1);
    for (int index : pools)
        EXPECT_EQ(CNetThread::DestroyPrivatePool(index), 0);
    EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
    EXPECT_EQ(Recorder().GetID(), 0);
}

TEST(ReactorLife, ThreadSettingsRefuseBadValues)
{
    struct Case {
        int priority;
        int policy;
        int pools;
        int receivers;
    } const cases[] = {
        {1, 0, 0, 0}, {64, 1, 0, 0}, {127, 0, 0, 0}, {2, 0, -1, 0}, {64, 2, -1, -1}, {-5, 1, -1, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(CNetThread::SetThreadPriority(c.priority, c.policy, 0), c.pools) << c.priority;
        EXPECT_EQ(CNetThread::SetRecvThreadPriority(c.priority, c.policy, 0), c.receivers) << c.priority;
    }
    EXPECT_EQ(CNetThread::SetThreadPriority(64, 0, 0), 0);
    EXPECT_EQ(CNetThread::SetRecvThreadPriority(64, 0, 0), 0);
}

}  // namespace
