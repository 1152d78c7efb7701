/*
 * Drives CThreadLite through start, stop, cancel, restart and deletion, and checks the thread
 * registry, the priority mapping and the watchdog. Tests bind Body::run as the thread's procedure,
 * set the steering flags before createThread and wait on `started` before reading what the body
 * recorded. Body is declared ahead of the thread that uses it, so the thread object goes first and
 * its destructor can still wait for a body whose flags and semaphores exist.
 */
#include "Vedov/Semaphore.h"
#include "Vedov/Thread.h"
#include "thread_log_capture.h"
#include "thread_priority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Vedov;
using Corvane::Vedov::Testing::LogCapture;

namespace {

// A thread body the test steers: it reports that it started, then loops
// until asked to stop or until the test lets it go.
struct Body {
    // Posted once per run, so each successful createThread is paired with one pend.
    CSemaphore started;
    CSemaphore release;
    std::atomic<int> runs{0};
    std::atomic<int> threadId{-1};
    std::atomic<bool> finished{false};
    // Keeps the body running after a stop request, until `release` is posted.
    std::atomic<bool> ignoreStop{false};
    std::atomic<bool> returnAtOnce{false};
    std::atomic<bool> destroyFromInside{false};
    std::atomic<bool> destroyResult{false};
    std::atomic<bool> currentTimeoutSet{false};
    std::atomic<int> priorityLevel{0};

    void run(CThreadLite& thread)
    {
        ++runs;
        threadId = CThread::getCurrentThreadID();
        priorityLevel = Testing::currentThreadPriorityLevel();
        currentTimeoutSet = CThread::setCurrentTimeout(0);
        if (destroyFromInside)
            destroyResult = thread.destroyThread();
        // Posted after the ids, the priority and the self-destroy result are stored, so a test
        // that has pended can read them. `finished` is set later and needs its own wait.
        started.post();
        if (returnAtOnce) {
            finished = true;
            return;
        }
        while (thread.looping() || ignoreStop) {
            // Zero means `release` was posted; otherwise the short wait ran out and the loop
            // condition is looked at again.
            if (release.pend(5) == 0)
                break;
        }
        // Set as the last act, so a test can tell whether a stop really waited for the body to
        // end.
        finished = true;
    }

    // The delegate keeps a plain pointer to this Body, which must outlive the thread.
    TFunction1<void, CThreadLite&> proc() { return TFunction1<void, CThreadLite&>(&Body::run, this); }
};

}  // namespace

TEST(Thread, StartsOnceAndRestartsAfterDestroy)
{
    LogCapture log(3);
    Body body;
    CThreadLite thread(body.proc(), "restartable", 64, 0, 0);
    EXPECT_TRUE(thread.isThreadOver());
    EXPECT_EQ(thread.getThreadID(), -1);

    ASSERT_TRUE(thread.createThread());
    // The first run cannot have ended by itself, because its body loops until it is told to stop,
    // so this start must be refused.
    EXPECT_FALSE(thread.createThread());
    EXPECT_NE(LogCapture::text().find("CThread::CreateThread() thread 'restartable' is still running!"),
              std::string::npos);
    body.started.pend();
    EXPECT_EQ(thread.getThreadID(), body.threadId.load());
    EXPECT_TRUE(CThreadManager::instance()->hasThread(body.threadId));

    EXPECT_TRUE(thread.destroyThread());
    EXPECT_TRUE(body.finished);
    EXPECT_TRUE(thread.isThreadOver());
    // The body's copy of the id outlives the run, which allows looking up a thread that has
    // already left the registry.
    EXPECT_FALSE(CThreadManager::instance()->hasThread(body.threadId));

    ASSERT_TRUE(thread.createThread());
    body.started.pend();
    EXPECT_TRUE(thread.destroyThread());
    EXPECT_EQ(body.runs, 2);
}

TEST(Thread, RefusedStopsAreLogged)
{
    LogCapture log(3);
    Body body;
    CThreadLite thread(body.proc(), "stopper", 64, 0, 0);
    // With no run ever started, each of the three ways to stop returns false and logs its own
    // message.
    EXPECT_FALSE(thread.destroyThread());
    EXPECT_NE(LogCapture::text().find("thread 'stopper' has exited!"), std::string::npos);
    EXPECT_FALSE(thread.cancelThread());
    EXPECT_NE(LogCapture::text().find("CThread::cancelThread() thread 'stopper' not exist!"), std::string::npos);
    EXPECT_FALSE(thread.terminateThread());
    EXPECT_NE(LogCapture::text().find("handle is null, can't be terminated"), std::string::npos);

    ASSERT_TRUE(thread.createThread());
    body.started.pend();
    ASSERT_TRUE(thread.destroyThread());
    // Drops the earlier messages, so the searches below can match only what the second destroy
    // logs.
    LogCapture::clear();
    EXPECT_FALSE(thread.destroyThread());
    EXPECT_NE(LogCapture::text().find("CThread::DestroyThread() thread 'stopper' has been destroyed!"),
              std::string::npos);
    // Every message carries the object prefix.
    EXPECT_NE(LogCapture::text().find("this:"), std::string::npos);

    // A body that ended on its own is not stopped again.
    Body quick;
    quick.returnAtOnce = true;
    CThreadLite once(quick.proc(), "once", 64, 0, 0);
    ASSERT_TRUE(once.createThread());
    quick.started.pend();
    // `started` is posted before the body returns, so the end of the run has to be polled for.
    while (!once.isThreadOver())
        CThread::sleep(1);
    EXPECT_FALSE(once.destroyThread());
    EXPECT_TRUE(once.createThread());  // the old run's resources are taken back here
    quick.started.pend();
    while (!once.isThreadOver())
        CThread::sleep(1);
    EXPECT_EQ(quick.runs, 2);
}

TEST(Thread, DestroyFromInsideDoesNotWait)
{
    Body body;
    body.destroyFromInside = true;
    CThreadLite thread(body.proc(), "self", 64, 0, 0);
    ASSERT_TRUE(thread.createThread());
    body.started.pend();
    // The thread called destroyThread on itself, where waiting for its own end would never finish.
    // It gets true at once, and the cleared looping() then lets the body leave its loop.
    EXPECT_TRUE(body.destroyResult);
    EXPECT_FALSE(thread.looping());
    while (!thread.isThreadOver())
        CThread::sleep(1);
    EXPECT_TRUE(body.finished);
}

// A cancel lets the body run on without a handle; the object must still not
// go away (with its delegate) before the body is done with it.
TEST(Thread, DeletingACancelledThreadWaitsForItsBody)
{
    Body body;
    // Without this the body could end right after the cancel, and the check that the thread is not
    // over yet would depend on timing.
    body.ignoreStop = true;
    auto* thread = new CThreadLite(body.proc(), "cancelled", 64, 0, 0);
    ASSERT_TRUE(thread->createThread());
    body.started.pend();
    EXPECT_TRUE(thread->cancelThread());
    EXPECT_FALSE(thread->looping());
    EXPECT_FALSE(thread->isThreadOver());
    // Needs a thread of its own, because this one is blocked in `delete` until the body sees the
    // post.
    std::thread releaser([&] {
        CThread::sleep(30);
        body.release.post();
    });
    delete thread;
    EXPECT_TRUE(body.finished);
    releaser.join();
}

TEST(Thread, NamesAreCutTo31Characters)
{
    struct Case {
        char const* given;
        char const* kept;
    };
    std::string const forty(40, 'n');
    std::string const thirtyOne(31, 'n');
    // A null name is replaced by "Nonamed", while an empty one is kept empty.
    for (Case const c : {Case{"Heartbeat", "Heartbeat"}, Case{forty.c_str(), thirtyOne.c_str()},
                         Case{nullptr, "Nonamed"}, Case{"", ""}}) {
        SCOPED_TRACE(c.kept);
        Body body;
        CThreadLite thread(body.proc(), c.given, 64, 0, 0);
        ASSERT_TRUE(thread.createThread());
        body.started.pend();
        CString name("untouched");
        EXPECT_TRUE(CThreadManager::instance()->getThreadNameByID(thread.getThreadID(), name));
        EXPECT_EQ(std::string(name.c_str()), c.kept);
        thread.setThreadName("renamed");
        EXPECT_TRUE(CThreadManager::instance()->getThreadNameByID(thread.getThreadID(), name));
        EXPECT_STREQ(name.c_str(), "renamed");
        EXPECT_TRUE(thread.destroyThread());
    }
    CString name("untouched");
    // An unknown id returns false and leaves the caller's string as it was.
    EXPECT_FALSE(CThreadManager::instance()->getThreadNameByID(-5, name));
    EXPECT_STREQ(name.c_str(), "untouched");
}

TEST(Thread, PriorityLevels)
{
    struct Case {
        int priority;
        int policy;
        int level;
    };
    // Lower numbers mean higher priority, and the values sit on both sides of each step: 5 gives
    // 15 and 6 gives 2, 59 gives 2 and 60 gives 1, 126 gives -2 and 127 gives -15. Values beyond
    // the ends, -3 and 200, take the end levels. Under policy 1 both priorities tried, 64 and 127,
    // give 15.
    Case const cases[] = {
        {-3, 0, 15}, {0, 0, 15},   {1, 0, 15},    {5, 0, 15},    {6, 0, 2},   {59, 0, 2},
        {60, 0, 1},  {63, 0, 1},   {64, 0, 0},    {68, 0, 0},    {69, 0, -1}, {72, 0, -1},
        {73, 0, -2}, {126, 0, -2}, {127, 0, -15}, {200, 0, -15}, {64, 1, 15}, {127, 1, 15},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "priority " << c.priority << " policy " << c.policy);
        EXPECT_EQ(Detail::threadPriorityLevel(c.priority, c.policy), c.level);
    }
    // Where the system shows it, the running thread has that level.
    for (Case const& c : {Case{1, 0, 15}, Case{64, 0, 0}, Case{127, 0, -15}, Case{64, 1, 15}}) {
        Body body;
        CThreadLite thread(body.proc(), "prioritised", c.priority, c.policy, 0);
        ASSERT_TRUE(thread.createThread());
        body.started.pend();
        EXPECT_TRUE(thread.destroyThread());
        // Where the level is not visible the helper returns a constant 0, so comparing it would
        // fail for the other levels.
        if (Testing::threadPriorityVisible()) {
            EXPECT_EQ(body.priorityLevel, c.level) << "priority " << c.priority;
        }
    }
}

TEST(Thread, WatchdogIsReportedNotActedOn)
{
    Body body;
    CThreadLite thread(body.proc(), "watched", 64, 0, 0);
    ASSERT_TRUE(thread.createThread());
    body.started.pend();
    EXPECT_TRUE(body.currentTimeoutSet);  // a CThread may set its own deadline
    EXPECT_FALSE(thread.isTimeout());

    // The body sets its deadline only once, before posting `started`, so nothing renews this one
    // and it has passed when the sleep ends.
    thread.setTimeout(1);
    CThread::sleep(20);
    EXPECT_TRUE(thread.isTimeout());
    CString names;
    EXPECT_TRUE(CThreadManager::instance()->getTimeOutThreads(names));
    std::string const entry = "watched(" + std::to_string(thread.getThreadID()) + ")";
    EXPECT_NE(std::string(names.c_str()).find(entry), std::string::npos);
    {
        LogCapture log(4);
        // Enters the calling thread in the registry, which is where the "Main" row expected below
        // comes from.
        CThreadManager::instance()->registerMainThread();
        CThreadManager::instance()->dumpThreads();
        std::string const text = LogCapture::text();
        EXPECT_NE(text.find("               Name            TID  Prior State\n"), std::string::npos);
        char mainLine[128];
        // Rebuilds the row with the dump's column widths: name to 24, id to 8, priority to 3, all
        // right-aligned.
        std::snprintf(mainLine, sizeof mainLine, "%24s   %8d  %3d  %s\n", "Main", CThread::getCurrentThreadID(), 64,
                      "Normal");
        EXPECT_NE(text.find(mainLine), std::string::npos);
        char ownLine[128];
        std::snprintf(ownLine, sizeof ownLine, "%24s   %8d  %3d  %s\n", "watched", thread.getThreadID(), 64, "Timeout");
        EXPECT_NE(text.find(ownLine), std::string::npos);
    }
    EXPECT_TRUE(thread.looping());  // reported only: nothing was done to it

    // Zero switches the deadline off, so the thread no longer counts as timed out.
    thread.setTimeout(0);
    EXPECT_FALSE(thread.isTimeout());
    EXPECT_TRUE(thread.destroyThread());

    // Starts true, so the false expected below must come from the call: a std::thread is no
    // CThread and has no deadline to set.
    bool fromPlainThread = true;
    std::thread([&] { fromPlainThread = CThread::setCurrentTimeout(100); }).join();
    EXPECT_FALSE(fromPlainThread);
}

TEST(Thread, LoadTakesOneToHundredPercent)
{
    // There is no result to compare; the test passes if both calls return without tripping the
    // range assertion.
    CThread::load(50);
    CThread::load(100);
}

TEST(ThreadDeathTest, LoadOutsideOneToHundredEndsTheProcess)
{
    EXPECT_DEATH(CThread::load(0), "assertion \\(percent >= 1 && percent <= 100\\)");
}

// Threads come and go while others read the registry.
TEST(ThreadStress, RegistryUnderConcurrentStartsAndStops)
{
    LogCapture quiet(2);  // the cancelled threads' destructors warn
    int const rounds = 30;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        CString names;
        while (!done) {
            CThreadManager::instance()->getTimeOutThreads(names);
            CThreadManager::instance()->hasThread(12345);
        }
    });
    std::vector<std::thread> starters;
    for (int t = 0; t < 4; ++t) {
        starters.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                Body body;
                // Declared after `body`, so at the end of each round the destructor runs first and
                // waits for the body, cancelled or not, before the semaphores and flags go away.
                CThreadLite thread(body.proc(), "churn", 64, 0, 0);
                ASSERT_TRUE(thread.createThread());
                body.started.pend();
                // Alternates between no deadline and a very short one, so the reader's list of
                // timed-out threads can change while it is being built.
                thread.setTimeout(i % 2);
                if (i % 3 == 0)
                    thread.cancelThread();
                // else the destructor stops it
            }
        });
    }
    for (auto& starter : starters)
        starter.join();
    // Set only after the starters are joined, so the reader keeps querying the registry until the
    // last thread has come and gone.
    done = true;
    reader.join();
}
