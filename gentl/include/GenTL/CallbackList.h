#pragma once

// Bounded lists of the delegates a transport device calls on its own
// threads. A delegate is never called under the list's lock, so it may
// attach or detach delegates of the same list, itself included; detach
// with wait lets a caller on another thread know that the delegate has
// returned before it frees what the delegate uses.

#include "Vedov/Function.h"
#include "Vedov/Mutex.h"
#include "Vedov/Thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

template <class Proc>
class TCallbackListBase {
public:
    enum { posFirstFree = 0, posBack = 1, posFront = 2 };
    enum { errNotFound = -1, errAttached = -2, errNoSlot = -3, errEmpty = -4 };

    explicit TCallbackListBase(int capacity)
        : m_capacity(capacity > 0 ? capacity : 0), m_attached(0), m_emitter(-1),
          m_slots(static_cast<std::size_t>(m_capacity))
    {}
    TCallbackListBase(TCallbackListBase const&) = delete;
    TCallbackListBase& operator=(TCallbackListBase const&) = delete;

    int attach(Proc proc, int position)
    {
        if (!proc)
            return errEmpty;
        Vedov::TLockGuard<Vedov::CMutex> guard(m_lock);
        if (findLocked(proc) >= 0)
            return errAttached;
        int slot = -1;
        switch (position) {
        case posFirstFree: slot = firstFree(); break;
        case posBack: {
            int free = lastFree();
            if (free < 0)
                return errNoSlot;
            for (int i = free; i + 1 < m_capacity; ++i)
                m_slots[i] = m_slots[i + 1];
            slot = m_capacity - 1;
            break;
        }
        case posFront: {
            int free = firstFree();
            if (free < 0)
                return errNoSlot;
            for (int i = free; i > 0; --i)
                m_slots[i] = m_slots[i - 1];
            slot = 0;
            break;
        }
        default: return errNoSlot;
        }
        if (slot < 0)
            return errNoSlot;
        m_slots[slot].proc = proc;
        m_slots[slot].state = 1;
        m_slots[slot].running = 0;
        return ++m_attached;
    }

    int detach(Proc proc, bool wait)
    {
        if (!proc)
            return errEmpty;
        m_lock.enter();
        int slot = findLocked(proc);
        if (slot < 0) {
            m_lock.leave();
            return errNotFound;
        }
        if (wait) {
            int self = Vedov::CThread::getCurrentThreadID();
            // The slot may move while the lock is off (another attach at the
            // front or back), so it is looked up again each time.
            while (slot >= 0 && m_slots[slot].running != 0 && self != m_emitter) {
                m_lock.leave();
                Vedov::CThread::sleep(10);
                m_lock.enter();
                slot = findLocked(proc);
            }
            if (slot < 0) {
                m_lock.leave();
                return errNotFound;
            }
        }
        m_slots[slot].state = 0;
        m_slots[slot].proc = Proc();
        int attached = --m_attached;
        m_lock.leave();
        return attached;
    }

    // Whether no delegate is attached (a caller may skip what only they would get).
    bool empty() const { return m_attached.load(std::memory_order_relaxed) == 0; }

    bool isAttached(Proc proc)
    {
        if (!proc)
            return false;
        Vedov::TLockGuard<Vedov::CMutex> guard(m_lock);
        return findLocked(proc) >= 0;
    }

protected:
    template <class... Args>
    void emitAll(Args... args)
    {
        m_lock.enter();
        m_emitter = Vedov::CThread::getCurrentThreadID();
        for (int i = 0; i < m_capacity; ++i) {
            if (m_slots[i].state != 1)
                continue;
            Proc call = m_slots[i].proc;
            ++m_slots[i].running;
            m_lock.leave();
            call(args...);
            m_lock.enter();
            // The delegate may have moved its own slot; the count follows it.
            int slot = m_slots[i].proc == call ? i : findLocked(call);
            if (slot >= 0 && m_slots[slot].running > 0)
                --m_slots[slot].running;
        }
        m_lock.leave();
    }

private:
    struct Slot {
        Slot() : state(0), running(0) {}
        Proc proc;
        std::int32_t state;
        std::uint8_t running;
    };

    int findLocked(Proc const& proc) const
    {
        for (int i = 0; i < m_capacity; ++i)
            if (m_slots[i].state == 1 && m_slots[i].proc == proc)
                return i;
        return -1;
    }
    int firstFree() const
    {
        for (int i = 0; i < m_capacity; ++i)
            if (m_slots[i].state == 0)
                return i;
        return -1;
    }
    int lastFree() const
    {
        for (int i = m_capacity - 1; i >= 0; --i)
            if (m_slots[i].state == 0)
                return i;
        return -1;
    }

    std::int32_t m_capacity;
    // Changed under the lock; read without it by empty().
    std::atomic<std::int32_t> m_attached;
    Vedov::CMutex m_lock;
    std::int32_t m_emitter;
    std::vector<Slot> m_slots;
};

}  // namespace Detail

template <class A1>
class TCallbackList1 : public Detail::TCallbackListBase<Vedov::TFunction1<void, A1>> {
public:
    typedef Vedov::TFunction1<void, A1> Proc;
    explicit TCallbackList1(int capacity) : Detail::TCallbackListBase<Proc>(capacity) {}
    void emit(A1 a1) { this->template emitAll<A1>(a1); }
};

template <class A1, class A2, class A3, class A4, class A5>
class TCallbackList5 : public Detail::TCallbackListBase<Vedov::TFunction5<void, A1, A2, A3, A4, A5>> {
public:
    typedef Vedov::TFunction5<void, A1, A2, A3, A4, A5> Proc;
    explicit TCallbackList5(int capacity) : Detail::TCallbackListBase<Proc>(capacity) {}
    void emit(A1 a1, A2 a2, A3 a3, A4 a4, A5 a5) { this->template emitAll<A1, A2, A3, A4, A5>(a1, a2, a3, a4, a5); }
};

}  // namespace VQGenTL
}  // namespace Corvane
