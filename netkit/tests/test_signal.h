#pragma once

// Waits for a condition that other threads make true; the bound only keeps
// a broken reactor from hanging the run.

#include <chrono>
#include <condition_variable>
#include <mutex>

class Signal {
public:
    template <class Pred>
    bool waitFor(Pred pred)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(60), pred);
    }
    template <class F>
    void update(F f)
    {
        // Notified under the lock: a waiter that wakes may end the object.
        std::lock_guard<std::mutex> lock(m_mutex);
        f();
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};
