#pragma once

// A wait between rounds of a thread's work that a stop cuts short: the
// thread sleeps the whole time (no wake-ups in slices to look for a stop),
// and stop() ends its wait at once, so that stopping it costs no wait.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace GigeCore {

class StopWait {
public:
    // Waits up to milliseconds: false once stopped (at once when it was).
    bool wait(unsigned int milliseconds)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_woken.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stopped || m_nudged; });
        m_nudged = false;
        return !m_stopped;
    }
    // Ends the current wait (or the next one) early, once, without a stop:
    // the thread has new work.
    void nudge()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_nudged = true;
        }
        m_woken.notify_all();
    }
    // Ends every wait; every later one returns false until restart.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stopped = true;
        }
        m_woken.notify_all();
    }
    // For the thread's next run.
    void restart()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopped = false;
        m_nudged = false;
    }
    bool stopped()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_stopped;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_woken;
    bool m_stopped = false;
    bool m_nudged = false;
};

}  // namespace GigeCore
