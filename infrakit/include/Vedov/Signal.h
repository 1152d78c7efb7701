#pragma once

// A fixed set of delegate slots called together. A delegate runs without the
// signal's lock held, so it may attach or detach (itself included); detach can
// wait until a delegate running on another thread has returned.

#include "Vedov/Mutex.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"

#include <atomic>

namespace Corvane {
namespace Vedov {

template <class Function, int Slots>
class TSignal {
public:
    TSignal() : m_attached(0), m_thread(-1) {}
    TSignal(TSignal const&) = delete;
    TSignal& operator=(TSignal const&) = delete;

    // The number of attached delegates, or -4 for a delegate that cannot be
    // called, -2 when an equal one is attached, -3 when no slot is free.
    int attach(Function const& proc)
    {
        if (!proc)
            return -4;
        Hold hold(m_lock);
        int free = -1;
        for (int i = 0; i < Slots; ++i) {
            if (m_slots[i].used && m_slots[i].proc == proc)
                return -2;
            // A slot whose old delegate still runs is not reused yet.
            if (free < 0 && !m_slots[i].used && m_slots[i].running == 0)
                free = i;
        }
        if (free < 0)
            return -3;
        m_slots[free].proc = proc;
        m_slots[free].used = true;
        m_slots[free].duration = 0;
        return ++m_attached;
    }

    // The number still attached, or -4 for a delegate that cannot be called,
    // -1 when it is not attached. With wait, returns only once the delegate
    // no longer runs, unless it runs on the calling thread.
    int detach(Function const& proc, bool wait)
    {
        if (!proc)
            return -4;
        Hold hold(m_lock);
        for (int i = 0; i < Slots; ++i) {
            Slot& slot = m_slots[i];
            if (!slot.used || !(slot.proc == proc))
                continue;
            slot.used = false;
            slot.proc = Function();
            int const attached = --m_attached;
            while (wait && slot.running > 0 && m_thread != CThread::getCurrentThreadID()) {
                m_lock.leave();
                CThread::sleep(10);
                m_lock.enter();
            }
            return attached;
        }
        return -1;
    }

    // Whether no delegate is attached; read without the lock, so only a hint
    // that may be stale by the time the caller acts on it.
    bool empty() const { return m_attached.load(std::memory_order_relaxed) == 0; }

    // Calls every attached delegate in slot order.
    template <class... Args>
    void operator()(Args const&... args)
    {
        for (int i = 0; i < Slots; ++i) {
            Slot& slot = m_slots[i];
            Function proc;
            {
                Hold hold(m_lock);
                if (!slot.used)
                    continue;
                m_thread = CThread::getCurrentThreadID();
                ++slot.running;
                proc = slot.proc;
            }
            Running running(*this, slot);
            proc(args...);
        }
    }

private:
    struct Slot {
        Slot() : used(false), running(0), duration(0) {}
        Function proc;
        bool used;
        int running;
        UInt64 duration;
    };

    class Hold {
    public:
        explicit Hold(CMutex& mutex) : m_mutex(mutex) { m_mutex.enter(); }
        ~Hold() { m_mutex.leave(); }
        Hold(Hold const&) = delete;
        Hold& operator=(Hold const&) = delete;

    private:
        CMutex& m_mutex;
    };

    // Ends one call of a slot, also when the delegate throws, so that a
    // waiting detach is not left waiting for good.
    class Running {
    public:
        Running(TSignal& signal, Slot& slot) : m_signal(signal), m_slot(slot), m_start(CTime::getCurrentMicroSecond())
        {}
        ~Running()
        {
            UInt64 const end = CTime::getCurrentMicroSecond();
            Hold hold(m_signal.m_lock);
            m_slot.duration = end >= m_start ? end - m_start : 1;
            --m_slot.running;
        }
        Running(Running const&) = delete;
        Running& operator=(Running const&) = delete;

    private:
        TSignal& m_signal;
        Slot& m_slot;
        UInt64 m_start;
    };

    CMutex m_lock;
    Slot m_slots[Slots];
    // Changed under the lock; read without it by empty().
    std::atomic<int> m_attached;
    int m_thread;
};

}  // namespace Vedov
}  // namespace Corvane
