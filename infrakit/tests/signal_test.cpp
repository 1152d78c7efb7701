/*
 * Checks a signal with a fixed number of slots: attaching, detaching and the order of calls, then
 * detaching while a delegate runs. Successful attach and detach calls return how many delegates
 * are attached afterwards, and negative results are refusals. Delegates that are plain functions
 * carry no object, so they reach the signal, the semaphores and the call record through globals
 * that each test sets before it emits.
 */
#include "Vedov/Function.h"
#include "Vedov/Semaphore.h"
#include "Vedov/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Vedov;

namespace {

typedef TFunction1<void, int> Callback;

// Has no lock, so only tests that emit on their own thread may record here.
std::vector<std::string> g_called;

void first(int value) { g_called.push_back("first " + std::to_string(value)); }

void second(int value) { g_called.push_back("second " + std::to_string(value)); }

void third(int value) { g_called.push_back("third " + std::to_string(value)); }

struct Listener {
    void onValue(int value) { seen += value; }
    int seen = 0;
};

}  // namespace

TEST(Signal, AttachDetachResultsAndSlotOrder)
{
    g_called.clear();
    TSignal<Callback, 2> signal;
    Listener listener;
    struct Step {
        char const* what;
        int result;
    };
    // A braced list is evaluated from left to right, so the calls run on the one signal in the
    // order written.
    std::vector<Step> const steps = {
        {"attach empty", signal.attach(Callback())},
        {"attach object without instance",
         signal.attach(Callback(&Listener::onValue, static_cast<Listener*>(nullptr)))},
        {"attach first", signal.attach(Callback(&first))},
        {"attach first again", signal.attach(Callback(&first))},
        {"attach second", signal.attach(Callback(&second))},
        {"attach third, no slot", signal.attach(Callback(&third))},
        {"detach third", signal.detach(Callback(&third), false)},
        {"detach empty", signal.detach(Callback(), true)},
        {"detach first", signal.detach(Callback(&first), true)},
        {"attach third into the first slot", signal.attach(Callback(&third))},
    };
    // -4 is an empty delegate or a missing instance, -2 a duplicate, -3 no free slot and -1 not
    // attached. The last step returns 2 although it fills the first slot, because the result is
    // the number attached.
    std::vector<int> const expected = {-4, -4, 1, -2, 2, -3, -1, -4, 1, 2};
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].result, expected[i]) << steps[i].what;
    signal(5);
    // Calls follow slot order, not the order of attaching: third took over the slot that first had
    // left.
    EXPECT_EQ(g_called, (std::vector<std::string>{"third 5", "second 5"}));

    TSignal<Callback, 4> members;
    Listener other;
    EXPECT_EQ(members.attach(Callback(&Listener::onValue, &listener)), 1);
    // The same method on another object is a different delegate, not a duplicate.
    EXPECT_EQ(members.attach(Callback(&Listener::onValue, &other)), 2);
    members(3);
    EXPECT_EQ(listener.seen + other.seen, 6);
}

namespace {

TSignal<Callback, 3>* g_signal = nullptr;

// Asks to wait although it is the running delegate, so detach must recognise its own thread. It
// records 1, the delegate still attached.
void detachSelf(int)
{
    // Waiting for itself on its own thread would never end.
    g_called.push_back(std::to_string(g_signal->detach(Callback(&detachSelf), true)));
}

}  // namespace

TEST(Signal, DelegateMayDetachItselfWhileRunning)
{
    g_called.clear();
    TSignal<Callback, 3> signal;
    g_signal = &signal;
    signal.attach(Callback(&detachSelf));
    signal.attach(Callback(&first));
    // The slot is emptied in the middle of this emission, yet the next delegate must still be
    // called.
    signal(1);
    signal(2);
    EXPECT_EQ(g_called, (std::vector<std::string>{"1", "first 1", "first 2"}));
}

namespace {

CSemaphore* g_entered = nullptr;
CSemaphore* g_proceed = nullptr;
std::atomic<bool> g_finished(false);

void blockUntilTold(int)
{
    g_entered->post();
    g_proceed->pend();
    // Set as the last step, so a detach that returns too early finds it false.
    g_finished = true;
}

}  // namespace

TEST(Signal, DetachWaitsForTheDelegateRunningOnAnotherThread)
{
    CSemaphore entered, proceed;
    g_entered = &entered;
    g_proceed = &proceed;
    g_finished = false;
    TSignal<Callback, 1> signal;
    signal.attach(Callback(&blockUntilTold));
    std::thread emitter([&signal] { signal(0); });
    // Detaching starts only once the delegate is known to be running.
    entered.pend();
    bool finishedWhenDetached = false;
    int detached = -9;
    std::thread detacher([&] {
        detached = signal.detach(Callback(&blockUntilTold), true);
        // Read right after detach returns, before the joins could hide an early return.
        finishedWhenDetached = g_finished;
    });
    // Lets the detacher reach its wait before the delegate may go on. If it is late the test still
    // passes, but without having tested the wait.
    CThread::sleep(50);
    proceed.post();
    detacher.join();
    emitter.join();
    // No delegate is left attached, so the count is 0.
    EXPECT_EQ(detached, 0);
    EXPECT_TRUE(finishedWhenDetached);
}
