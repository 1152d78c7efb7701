/*
 * Runs a list of timer events from one periodic reactor timer. PushTimerEvent appends an event and
 * makes it ready, Start lets it tick, and each handle_timeout walks the list, calls the running
 * events and drops the closed ones. Closing a listed event only marks it; the timer unlinks and
 * releases it on a later tick or in its own destructor. The list has its own lock, which is not
 * held while an event's handler runs.
 */
#include "Netkit/NTimer.h"

#include "NTimerSchedule.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"

#include <atomic>

// Uses this, so it works only inside member functions.
#define NTIMER_LOG(function, format)                                                                                   \
    ::Corvane::Vedov::logFilter(                                                                                       \
        2, "Unknown", __FILE__, function, __LINE__, "Unknown", "[%s:%d] this:%p tid:%d, %s : " format, __FILE__,       \
        __LINE__, static_cast<void const*>(this), ::Corvane::Vedov::CThread::getCurrentThreadID(), function)

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;
using Vedov::Int64;
using Vedov::UInt64;

namespace {
// An event goes from idle to ready when it is pushed, then switches between running and stopped.
// Closed can be reached from each state and is final, as Start, Stop and make_ready all refuse it.
enum EventState { kClosed = 0, kIdle = 1, kReady = 2, kRunning = 3, kStopped = 4 };
}  // namespace

struct NTimerEventObject {
    Vedov::CMutex lock;
    // Belongs to the timer's list and is guarded by the timer's listLock, not by the lock above.
    CNTimerEvent* next = nullptr;
    // Changed under the lock; the tick reads it without.
    std::atomic<int> state{kIdle};
};

struct NTimerObject {
    UInt64 start;
    long timerId = 0;
    // Ticks since start; nextInterval sets both anew when the schedule is too far off.
    Int64 ticks = 0;
    CNTimerEvent* head = nullptr;
    CNTimerEvent* tail = nullptr;
    Vedov::CMutex listLock;
    Int64 period;
};

// ---------------------------------------------------------------- events

CNTimerEvent::CNTimerEvent() : m_event(new NTimerEventObject) {}

CNTimerEvent::~CNTimerEvent() { delete m_event; }

// Works only after PushTimerEvent, because an idle event is in no list and would not be ticked.
void CNTimerEvent::Start()
{
    static char const* const function = "Corvane::Netkit::CNTimerEvent::Start";
    CMutexGuard guard(m_event->lock);
    int const state = m_event->state;
    if (state == kReady || state == kStopped) {
        m_event->state = kRunning;
        return;
    }
    if (state == kIdle)
        NTIMER_LOG(function, "this timer event not ready for start!\n");
    else
        NTIMER_LOG(function, "this timer event already started!\n");
}

void CNTimerEvent::Stop()
{
    static char const* const function = "Corvane::Netkit::CNTimerEvent::Stop";
    CMutexGuard guard(m_event->lock);
    if (m_event->state != kRunning) {
        NTIMER_LOG(function, "Can't stop a timer event not in running state!\n");
        return;
    }
    m_event->state = kStopped;
}

void CNTimerEvent::Close()
{
    bool wasIdle = false;
    {
        CMutexGuard guard(m_event->lock);
        // Read before the state is overwritten, since it decides who closes the handler. A second
        // Close finds kClosed and does nothing more.
        wasIdle = m_event->state == kIdle;
        m_event->state = kClosed;
    }
    // A listed event is let go by its timer, which alone unlinks it.
    if (wasIdle)
        CNetHandler::Close();
}

int CNTimerEvent::handle_timer_event() { return -1; }

// Lets an event into a list only once: a second push, even to another timer, finds it no longer
// idle and fails.
bool CNTimerEvent::make_ready()
{
    CMutexGuard guard(m_event->lock);
    if (m_event->state != kIdle)
        return false;
    m_event->state = kReady;
    return true;
}

Int64 CNTimerEvent::run_tick() { return handle_timer_event(); }

void CNTimerEvent::release() { CNetHandler::Close(); }

bool CNTimerEvent::closed() { return m_event->state.load() == kClosed; }

bool CNTimerEvent::running() { return m_event->state.load() == kRunning; }

// ---------------------------------------------------------------- timer

CNTimer::CNTimer(Int64 period) : m_timer(new NTimerObject)
{
    m_timer->period = period;
    m_timer->start = Vedov::CTime::getCurrentMicroSecond();
}

// The timer must live on the heap, as handle_close deletes it.
CNTimer* CNTimer::Create(Int64 period)
{
    CNTimer* timer = new CNTimer(period);
    timer->m_timer->timerId = timer->SetTimer(period);
    return timer;
}

CNTimer::~CNTimer()
{
    // The reactor no longer calls this timer; no lock is needed.
    while (CNTimerEvent* event = m_timer->head) {
        // The link is read before release, after which the event may no longer be touched.
        m_timer->head = event->m_event->next;
        event->m_event->next = nullptr;
        event->release();
    }
    m_timer->tail = nullptr;
    if (m_timer->timerId != 0)
        DestroyTimer(m_timer->timerId);
    delete m_timer;
}

int CNTimer::PushTimerEvent(CNTimerEvent* event)
{
    static char const* const function = "Corvane::Netkit::CNTimer::PushTimerEvent";
    if (event == nullptr)
        return -1;
    CMutexGuard guard(m_timer->listLock);
    if (!event->make_ready()) {
        NTIMER_LOG(function, "this timer event already started!\n");
        return -1;
    }
    event->m_event->next = nullptr;
    if (m_timer->tail != nullptr)
        m_timer->tail->m_event->next = event;
    else
        m_timer->head = event;
    m_timer->tail = event;
    return 0;
}

void CNTimer::Close() { CNetHandler::Close(); }

int CNTimer::handle_close(CNetHandler*)
{
    delete this;
    return 0;
}

// Returns the wait until the next tick. With start 0, a period of 40000 and ticks now 3, the next
// tick is due at 160000; at 125000 the result is 35000. Time spent in handlers is thus taken off
// the wait and does not add up.
Int64 CNTimer::handle_timeout(long)
{
    NTimerObject& t = *m_timer;
    t.ticks += 1;
    CNTimerEvent* event = nullptr;
    {
        CMutexGuard guard(t.listLock);
        // Closed events at the head go first, so that the walk below starts from an event that
        // stays and can serve as predecessor for unlinking.
        while (t.head != nullptr && t.head->closed()) {
            CNTimerEvent* gone = t.head;
            t.head = gone->m_event->next;
            gone->m_event->next = nullptr;
            gone->release();
        }
        if (t.head == nullptr)
            t.tail = nullptr;
        event = t.head;
    }
    while (event != nullptr) {
        CNTimerEvent* next = nullptr;
        {
            CMutexGuard guard(t.listLock);
            while (CNTimerEvent* gone = event->m_event->next) {
                if (!gone->closed())
                    break;
                event->m_event->next = gone->m_event->next;
                // If the last event goes, the tail must move back, or the next push would link to
                // a released event.
                if (t.tail == gone)
                    t.tail = event;
                gone->m_event->next = nullptr;
                gone->release();
            }
            // Taken before the handler runs, so an event pushed by the last handler waits for the
            // next tick. An event closed after this point stays linked, is skipped by running()
            // and goes on a later tick.
            next = event->m_event->next;
        }
        if (event->running())
            event->run_tick();
        event = next;
    }
    return NTimerSchedule::nextInterval(t.start, t.ticks, t.period, Vedov::CTime::getCurrentMicroSecond());
}

}  // namespace Netkit
}  // namespace Corvane
