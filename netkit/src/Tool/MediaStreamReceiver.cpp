/*
 * Calls media receivers periodically from two sets of threads, each thread walking its own linked
 * list. StartReceive joins a receiver to the least loaded thread of the set for its mode and
 * starts that thread if it is not active; the thread then calls do_receive while the receiver
 * runs. For a joined receiver, StopReceive and Close only change an atomic state: a stopped one
 * stays linked, a closed one is unlinked and released by the thread. SetUpRecvThreads must come
 * before the first StartReceive, and TearDownRecvThreads ends the threads and releases what is
 * still linked.
 */
#include "Netkit/MediaStreamReceiver.h"

#include "ProcessorBinding.h"
#include "ReceiverPacing.h"
#include "ReceiverThreads.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"
#include "Core/NetLog.h"

#include <atomic>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;
using Vedov::Int64;
using Vedov::UInt64;

namespace Detail {

// The first start takes a receiver from idle to running and links it. Running and stopped then
// alternate without touching the list. Closed is final: no code here leads out of it.
enum ReceiverStateValue { kClosed = 0, kIdle = 1, kRunning = 2, kStopped = 3 };

unsigned int const kGeneralThread = 0;
unsigned int const kWriteThread = 2;
// In microseconds, so 40 ms, twice the default period of the general set.
Int64 const kWritePeriod = 40000;

struct ReceiverState {
    // Zero means that nobody waits for exceptions.
    std::atomic<long> exceptionReceiver{0};
    // Read once at the join to pick the thread set, and again at each do_receive to pick the
    // handler. A change after the join switches the handler but not the thread.
    int mode = CMediaStreamReceiver::RECEIVE_MODE_ACTIVE;
    Pacing pacing;
    // Guards the state changes, the start offset, the speed and the pacing
    // bookkeeping.
    Vedov::CMutex lock;
    // Link in its thread's list, under that thread's lock.
    CMediaStreamReceiver* next = nullptr;
    // Read without the lock by the receiver's thread.
    std::atomic<int> state{kIdle};
};

// One place in a set. The thread object outlives a run, and start() uses it again for the next
// one. Callers of append, start and takeAll hold the lock, which covers the list, m_number and
// active.
struct ReceiverThread {
    Int64 scheduleOrigin = 0;
    unsigned int index = 0;
    unsigned int kind = kGeneralThread;
    unsigned int count = 1;
    Int64 ticks = 0;
    Int64 period = 20000;
    CMediaStreamReceiver* head = nullptr;
    CMediaStreamReceiver* tail = nullptr;
    Vedov::CMutex lock;
    // Counts the linked receivers, closed ones included until they are unlinked; joinThread
    // compares threads by it.
    unsigned int m_number = 0;
    Vedov::CThreadLite* thread = nullptr;
    // True from the start of a run until the body finds its list empty;
    // under the lock. A receiver that joins while it is false starts a new
    // run.
    bool active = false;
    int priority = 64;
    int policy = 0;
    int stackSize = 0;

    static ReceiverState& of(CMediaStreamReceiver* r) { return *r->m_internal; }
    static bool closed(CMediaStreamReceiver* r) { return of(r).state.load() == kClosed; }

    void append(CMediaStreamReceiver* r);
    void start();
    void run(Vedov::CThreadLite& self);
    // Takes every receiver out of the list; they are released after the
    // lock is left.
    CMediaStreamReceiver* takeAll();
    static void releaseChain(CMediaStreamReceiver* chain);
};

struct ReceiverSets {
    unsigned int count = 0;
    ReceiverThread* general = nullptr;
    ReceiverThread* write = nullptr;
};

struct ReceiverGlobals {
    // Serialises the choice of a thread and guards sets.
    Vedov::CMutex lock;
    // Null while no threads are set up, which makes joinThread refuse the receiver.
    ReceiverSets* sets = nullptr;
    std::atomic<int> period{20000};
};

namespace {

ReceiverGlobals& globals()
{
    // Never deleted, so it stays usable for threads that still run while static objects are
    // destroyed.
    static ReceiverGlobals* instance = new ReceiverGlobals;
    return *instance;
}

}  // namespace

void ReceiverThread::append(CMediaStreamReceiver* r)
{
    of(r).next = nullptr;
    if (tail != nullptr)
        of(tail).next = r;
    else
        head = r;
    tail = r;
    ++m_number;
}

void ReceiverThread::start()
{
    // The previous run, if any, has left its loop; wait for its end.
    if (thread != nullptr) {
        // The caller holds the lock during this wait. That cannot block the old run, because run()
        // does not take the lock again once it has cleared active.
        while (!thread->isThreadOver())
            Vedov::CThread::sleep(1);
    } else {
        thread = new Vedov::CThreadLite(Vedov::TFunction1<void, Vedov::CThreadLite&>(&ReceiverThread::run, this),
                                        "stream_receiver_thread", priority, policy, stackSize);
    }
    scheduleOrigin = Detail::scheduleOrigin(Vedov::CTime::getCurrentMicroSecond(), period, index, count);
    // If createThread yields false, active stays false with the receiver already linked, and the
    // next join tries to start the thread again.
    active = thread->createThread();
}

CMediaStreamReceiver* ReceiverThread::takeAll()
{
    CMediaStreamReceiver* chain = head;
    head = nullptr;
    tail = nullptr;
    m_number = 0;
    return chain;
}

void ReceiverThread::releaseChain(CMediaStreamReceiver* chain)
{
    while (chain != nullptr) {
        // The link must be read first, since the receiver may no longer exist after release().
        CMediaStreamReceiver* next = of(chain).next;
        of(chain).next = nullptr;
        // From here on the receiver may end on another thread.
        chain->release();
        chain = next;
    }
}

// Each pass drops closed receivers, calls the running ones and sleeps until the next tick. Only
// this thread unlinks receivers while it runs, so r stays valid between the locked sections;
// others can only append at the tail. The lock is not held during do_receive or release, so
// neither holds up a join.
void ReceiverThread::run(Vedov::CThreadLite& self)
{
    ProcessorBinding* previous = bindToProcessor(index % count);
    ticks = 0;
    for (;;) {
        ++ticks;
        CMediaStreamReceiver* released = nullptr;
        CMediaStreamReceiver** releasedEnd = &released;
        // Moves a receiver, already bypassed by the caller, to the end of a private chain. It
        // reuses the next link, so the caller must have read that link before.
        auto unlinkedForRelease = [&](CMediaStreamReceiver* r) {
            of(r).next = nullptr;
            *releasedEnd = r;
            releasedEnd = &of(r).next;
            --m_number;
        };

        CMediaStreamReceiver* r = nullptr;
        bool empty = false;
        {
            CMutexGuard guard(lock);
            // Closed receivers at the front are removed here because they have no predecessor to
            // relink; the inner loop below handles those further back.
            while (head != nullptr && closed(head)) {
                CMediaStreamReceiver* gone = head;
                head = of(gone).next;
                unlinkedForRelease(gone);
            }
            if (head == nullptr) {
                tail = nullptr;
                // Cleared under the same lock as the check for an empty list. A joiner therefore
                // either links its receiver before the check or sees active false and starts a new
                // run.
                active = false;
                empty = true;
            }
            r = head;
        }
        releaseChain(released);
        if (empty)
            break;

        while (r != nullptr) {
            CMediaStreamReceiver* next = nullptr;
            released = nullptr;
            releasedEnd = &released;
            {
                CMutexGuard guard(lock);
                // Read under the lock, since append may be writing this link when r is the tail.
                CMediaStreamReceiver* following = of(r).next;
                while (following != nullptr && closed(following)) {
                    // The tail has to move back to r when the last receiver goes, or the next
                    // append would hang its receiver on one that has left the list.
                    of(r).next = of(following).next;
                    if (tail == following)
                        tail = r;
                    unlinkedForRelease(following);
                    following = of(r).next;
                }
                next = following;
            }
            releaseChain(released);
            // Stopped receivers are passed over but stay linked, so a restart needs no join. The
            // result of do_receive is not used here: a failing receiver stays in the list.
            if (of(r).state.load() == kRunning)
                r->do_receive();
            r = next;
        }

        TickSchedule schedule{scheduleOrigin, ticks};
        Int64 wait =
            nextTickWait(schedule, Vedov::CTime::getCurrentMicroSecond(), period, index, count, kind == kWriteThread);
        scheduleOrigin = schedule.origin;
        ticks = schedule.ticks;
        // Only whole milliseconds are slept: a wait of 2500 sleeps 2, and one below 1000 goes
        // straight on to the next pass.
        if (wait >= 1000)
            Vedov::CThread::sleep(static_cast<int>(wait / 1000));
        // A cancelled run leaves its receivers linked; stopSet collects them after the thread has
        // ended.
        if (!self.looping()) {
            CMutexGuard guard(lock);
            active = false;
            break;
        }
    }
    restoreProcessors(previous);
}

namespace {

// Joins the least loaded thread of the receiver's set; false when the
// reactor does not run.
bool joinThread(CMediaStreamReceiver* receiver, bool write)
{
    ReceiverGlobals& g = globals();
    // Held until the receiver is linked, so two joins cannot pick the same thread from the same
    // counts, and TearDownRecvThreads cannot take the sets away in between.
    CMutexGuard guard(g.lock);
    if (g.sets == nullptr)
        return false;
    ReceiverThread* set = write ? g.sets->write : g.sets->general;
    unsigned int best = 0;
    unsigned int fewest = 0;
    for (unsigned int i = 0; i < g.sets->count; ++i) {
        unsigned int number = 0;
        {
            CMutexGuard threadGuard(set[i].lock);
            number = set[i].m_number;
        }
        // Equal counts go to the lowest index: with 3, 1 and 1 receivers the thread at index 1 is
        // chosen.
        if (i == 0 || number < fewest) {
            best = i;
            fewest = number;
        }
    }
    ReceiverThread& t = set[best];
    CMutexGuard threadGuard(t.lock);
    t.append(receiver);
    if (!t.active)
        t.start();
    return true;
}

void initSet(ReceiverThread* set, unsigned int count, unsigned int kind, Int64 period, int priority, int policy,
             int stackSize)
{
    for (unsigned int i = 0; i < count; ++i) {
        set[i].index = i;
        set[i].kind = kind;
        set[i].count = count;
        set[i].period = period;
        set[i].priority = priority;
        set[i].policy = policy;
        set[i].stackSize = stackSize;
    }
}

// Ends each thread in turn, then releases the receivers left in its list. The thread's lock must
// be free during the wait, because a run takes it on its way out.
void stopSet(ReceiverThread* set, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i) {
        ReceiverThread& t = set[i];
        CMediaStreamReceiver* chain = nullptr;
        {
            CMutexGuard guard(t.lock);
            if (t.active)
                t.thread->cancelThread();
        }
        if (t.thread != nullptr) {
            while (!t.thread->isThreadOver())
                Vedov::CThread::sleep(1);
            delete t.thread;
            t.thread = nullptr;
        }
        {
            CMutexGuard guard(t.lock);
            t.active = false;
            // The thread is over by now, so the chain can be taken without a walk in progress;
            // releasing it follows outside the lock.
            chain = t.takeAll();
        }
        ReceiverThread::releaseChain(chain);
    }
}

}  // namespace

// Prepares the sets without starting a thread; the first join of each place does that. A call
// while sets exist changes nothing, and zero processors count as one.
void SetUpRecvThreads(unsigned int processors, int priority, int policy, int stackSize)
{
    ReceiverGlobals& g = globals();
    CMutexGuard guard(g.lock);
    if (g.sets != nullptr)
        return;
    unsigned int count = processors == 0 ? 1 : processors;
    ReceiverSets* sets = new ReceiverSets;
    sets->count = count;
    sets->general = new ReceiverThread[count];
    sets->write = new ReceiverThread[count];
    initSet(sets->general, count, kGeneralThread, g.period.load(), priority, policy, stackSize);
    initSet(sets->write, count, kWriteThread, kWritePeriod, priority, policy, stackSize);
    g.sets = sets;
}

void TearDownRecvThreads()
{
    ReceiverGlobals& g = globals();
    ReceiverSets* sets = nullptr;
    {
        // Taking the sets away first makes later joins fail, while a join already under way
        // finishes before this lock is granted. No receiver can then be added to threads that are
        // being stopped.
        CMutexGuard guard(g.lock);
        sets = g.sets;
        g.sets = nullptr;
    }
    if (sets == nullptr)
        return;
    stopSet(sets->general, sets->count);
    stopSet(sets->write, sets->count);
    delete[] sets->general;
    delete[] sets->write;
    delete sets;
}

// SetUpRecvThreads copies the value into the general set, so its threads follow a change only
// after the next set-up. Passive receivers read it afresh through PassiveHost.
void SetRecvPeriod(int microseconds) { globals().period = microseconds; }

int RecvPeriod() { return globals().period.load(); }

}  // namespace Detail

using Detail::ReceiverState;

CMediaStreamReceiver::CMediaStreamReceiver() : m_internal(new ReceiverState) {}

CMediaStreamReceiver::~CMediaStreamReceiver() { delete m_internal; }

void CMediaStreamReceiver::SetReceiveMode(receiver_mode mode) { m_internal->mode = mode; }

void CMediaStreamReceiver::WaitException(long id) { m_internal->exceptionReceiver = id; }

// A stopped receiver is still linked and only changes its state; an idle one must join a thread.
// The offset and speed are applied even when the receiver already runs, although that case is
// logged.
void CMediaStreamReceiver::StartReceive(Int64 offset, float speed)
{
    static char const* const function = "Corvane::Netkit::CMediaStreamReceiver::StartReceive";
    bool join = false;
    {
        CMutexGuard guard(m_internal->lock);
        Detail::restartPacing(m_internal->pacing, offset, speed);
        switch (m_internal->state.load()) {
        case Detail::kStopped: m_internal->state = Detail::kRunning; break;
        case Detail::kIdle:
            m_internal->state = Detail::kRunning;
            join = true;
            break;
        default: NETKIT_LOG_THIS(2, function, "%s : this receiver already started!\n", function); break;
        }
    }
    // Joined outside the receiver's lock: a thread takes its receivers'
    // locks under its own.
    if (join && !Detail::joinThread(this, m_internal->mode == RECEIVE_MODE_WRITE)) {
        NETKIT_LOG_THIS(2, function, "%s : no receiver threads, create thread pool first!\n", function);
        CMutexGuard guard(m_internal->lock);
        // Back to idle, so that a later StartReceive tries to join again.
        if (m_internal->state.load() == Detail::kRunning)
            m_internal->state = Detail::kIdle;
    }
}

void CMediaStreamReceiver::StopReceive()
{
    static char const* const function = "Corvane::Netkit::CMediaStreamReceiver::StopReceive";
    CMutexGuard guard(m_internal->lock);
    if (m_internal->state.load() == Detail::kRunning) {
        m_internal->state = Detail::kStopped;
        return;
    }
    NETKIT_LOG_THIS(2, function, "%s : Can't stop a receiver not in running state!\n", function);
}

// An idle receiver is in no list, so nobody else would release it and it is released here.
// Otherwise the thread sees the closed state on a later pass and does it. A repeated call on a
// closed receiver does nothing.
void CMediaStreamReceiver::Close()
{
    bool releaseNow = false;
    {
        CMutexGuard guard(m_internal->lock);
        int state = m_internal->state.load();
        if (state == Detail::kIdle)
            releaseNow = true;
        else if (state == Detail::kRunning || state == Detail::kStopped)
            m_internal->state = Detail::kClosed;
    }
    if (releaseNow)
        release();
}

void CMediaStreamReceiver::SetFrameRate(unsigned int)
{
    NETKIT_LOG_THIS(3, "Corvane::Netkit::CMediaStreamReceiver::SetFrameRate",
                    "this interface SetFrameRate is discarded!!%s\n", __FILE__);
}

// This answer counts as a failed receive: do_receive notifies the waiting receiver, if there is
// one.
int CMediaStreamReceiver::handle_stream_input() { return -1; }

Int64 CMediaStreamReceiver::handle_passive_input() { return -1; }

int CMediaStreamReceiver::handle_stream_write() { return -1; }

void CMediaStreamReceiver::release()
{
    {
        CMutexGuard guard(m_internal->lock);
        m_internal->state = Detail::kClosed;
    }
    long receiver = m_internal->exceptionReceiver.load();
    if (receiver != 0)
        Notify(receiver, 5, 0);
    // Named with its class on purpose: this class's own Close would find the closed state and do
    // nothing.
    CNetHandler::Close();
}

namespace {

// The receiver as the passive pacing sees it.
struct PassiveHost {
    CMediaStreamReceiver& receiver;
    ReceiverState& state;

    // Lets the pacing code take the receiver's lock without knowing ReceiverState.
    struct Guard {
        explicit Guard(PassiveHost& host) : lock(host.state.lock) {}
        CMutexGuard lock;
    };

    Int64 read() { return receiver.handle_passive_input(); }
    bool running() const { return state.state.load() == Detail::kRunning; }
    UInt64 now() const { return Vedov::CTime::getCurrentMicroSecond(); }
    Int64 period() const { return Detail::RecvPeriod(); }
};

}  // namespace

Int64 CMediaStreamReceiver::do_receive()
{
    Int64 result = 0;
    switch (m_internal->mode) {
    case RECEIVE_MODE_ACTIVE: result = handle_stream_input(); break;
    case RECEIVE_MODE_WRITE: result = handle_stream_write(); break;
    default: {
        PassiveHost host{*this, *m_internal};
        result = Detail::passiveStep(host, m_internal->pacing);
        break;
    }
    }
    // The waiting id is not cleared and the state is not changed, so a receiver that keeps failing
    // sends a notification on each pass until it is stopped or closed.
    if (result < 0) {
        long receiver = m_internal->exceptionReceiver.load();
        if (receiver != 0) {
            NETKIT_LOG_THIS(3, "Corvane::Netkit::CMediaStreamReceiver::do_receive",
                            "MediaStreamReceiver do_receive socket exception!\n");
            Notify(receiver, 2, 0);
        }
    }
    return result;
}

}  // namespace Netkit
}  // namespace Corvane
