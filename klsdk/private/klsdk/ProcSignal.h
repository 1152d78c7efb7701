#pragma once

// A fixed table of one-argument callbacks. Callbacks run on the emitting
// thread without the table's lock held, so a callback may attach, detach or
// emit itself; a detach that waits returns only once its callback no longer
// runs on another thread.

#include "Vedov/Function.h"
#include "Vedov/Mutex.h"
#include "Vedov/Thread.h"

#include <exception>

namespace Corvane {
namespace GenIVoz {

// The code left when a callback of the program threw on an SDK thread and
// the thread caught it.
int const kErrCallbackThrew = 0x10000010;

template <class A>
class TProcSignal1 {
public:
    typedef Vedov::TFunction1<void, A> Proc;
    enum EAttachMode { attachFirstFree = 0, attachBack = 1, attachFront = 2 };

    explicit TProcSignal1(unsigned int capacity)
        : m_capacity(static_cast<int>(capacity)), m_count(0), m_slots(new Slot[capacity]), m_emitter(-1)
    {}
    ~TProcSignal1() { delete[] m_slots; }
    TProcSignal1(TProcSignal1 const&) = delete;
    TProcSignal1& operator=(TProcSignal1 const&) = delete;

    bool isAttached(Proc const& proc)
    {
        if (!proc)
            return false;
        Vedov::TLockGuard<Vedov::CMutex> guard(m_mutex);
        return find(proc) >= 0;
    }

    // The new number of callbacks, or -2 already attached, -3 no free slot
    // (or an unknown mode), -4 a callback that cannot be called.
    int attach(Proc const& proc, int mode)
    {
        if (!proc)
            return -4;
        if (isAttached(proc))
            return -2;
        Vedov::TLockGuard<Vedov::CMutex> guard(m_mutex);
        int chosen = -1;
        if (mode == attachFirstFree) {
            chosen = lowestFree();
        } else if (mode == attachBack) {
            int free = -1;
            for (int i = m_capacity - 1; i >= 0 && free < 0; --i) {
                if (m_slots[i].state == 0)
                    free = i;
            }
            if (free >= 0) {
                for (int i = free; i + 1 < m_capacity; ++i)
                    m_slots[i] = m_slots[i + 1];
                chosen = m_capacity - 1;
            }
        } else if (mode == attachFront) {
            int const free = lowestFree();
            if (free >= 0) {
                for (int i = free; i > 0; --i)
                    m_slots[i] = m_slots[i - 1];
                chosen = 0;
            }
        }
        if (chosen < 0)
            return -3;
        m_slots[chosen].proc = proc;
        m_slots[chosen].state = 1;
        m_slots[chosen].running = 0;
        return static_cast<int>(++m_count);
    }

    // The number of callbacks left, or -1 not attached, -4 a callback that
    // cannot be called.
    int detach(Proc const& proc, bool wait)
    {
        if (!proc)
            return -4;
        m_mutex.enter();
        int const index = find(proc);
        if (index < 0) {
            m_mutex.leave();
            return -1;
        }
        // A callback that detaches itself runs on the emitter and must not
        // wait for its own call.
        while (wait && m_slots[index].running != 0 && m_emitter != Vedov::CThread::getCurrentThreadID()) {
            m_mutex.leave();
            Vedov::CThread::sleep(10);
            m_mutex.enter();
        }
        m_slots[index].state = 0;
        int const left = static_cast<int>(--m_count);
        m_mutex.leave();
        return left;
    }

    void emit(A arg)
    {
        emit(arg, [](int, char const*) {});
    }

    // As emit, but a callback that throws is told to thrown (its slot and
    // what it threw) and the callbacks after it still run: no exception
    // leaves the emitting thread.
    template <class Thrown>
    void emit(A arg, Thrown thrown)
    {
        m_mutex.enter();
        m_emitter = Vedov::CThread::getCurrentThreadID();
        for (int i = 0; i < m_capacity; ++i) {
            if (m_slots[i].state != 1)
                continue;
            Proc proc = m_slots[i].proc;
            ++m_slots[i].running;
            m_mutex.leave();
            try {
                proc(arg);
            } catch (std::exception const& failure) {
                thrown(i, failure.what());
            } catch (...) {
                thrown(i, "an exception of no standard type");
            }
            proc = Proc();
            m_mutex.enter();
            --m_slots[i].running;
        }
        m_mutex.leave();
    }

private:
    struct Slot {
        Proc proc;
        unsigned int state = 0;
        unsigned char running = 0;
    };

    int find(Proc const& proc) const
    {
        for (int i = 0; i < m_capacity; ++i) {
            if (m_slots[i].state == 1 && m_slots[i].proc == proc)
                return i;
        }
        return -1;
    }
    int lowestFree() const
    {
        for (int i = 0; i < m_capacity; ++i) {
            if (m_slots[i].state == 0)
                return i;
        }
        return -1;
    }

    int m_capacity;
    unsigned int m_count;
    Slot* m_slots;
    Vedov::CMutex m_mutex;
    int m_emitter;
};

}  // namespace GenIVoz
}  // namespace Corvane
