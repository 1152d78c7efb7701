#pragma once

// What a stop hands off so that its caller does not wait for it: a stream's
// receive thread joined, its socket closed, its frame buffers freed. The
// work runs on a thread of its own and owns everything it touches; whoever
// needs it done (a following start, so that no two receivers share a port;
// the owner's destruction, so that nothing is left behind) waits for it
// with finish(). One piece of work runs at a time, in the order handed off.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace GigeCore {

class Retirement {
public:
    Retirement() = default;
    Retirement(Retirement const&) = delete;
    Retirement& operator=(Retirement const&) = delete;
    ~Retirement() { finish(); }

    // Runs work on a thread of its own, once the work handed off before has
    // ended. Without a thread to be had, the work runs here and now.
    void retire(std::function<void()> work)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_thread.joinable())
            m_thread.join();
        std::shared_ptr<std::function<void()>> const task = std::make_shared<std::function<void()>>(std::move(work));
        m_busy = true;
        try {
            m_thread = std::thread([this, task] {
                {
                    std::unique_lock<std::mutex> held(m_holdLock);
                    m_released.wait(held, [this] { return !m_held; });
                }
                (*task)();
                *task = nullptr;
                m_busy = false;
            });
        } catch (std::system_error const&) {
            (*task)();
            m_busy = false;
        }
    }

    // Waits until the work handed off so far has ended.
    void finish()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_thread.joinable())
            m_thread.join();
    }

    // Whether work handed off has not ended yet.
    bool busy() const { return m_busy; }

    // For tests: work handed off while held waits to start until released
    // (what a loaded machine does to it). A finish() while held waits for
    // the release.
    void hold(bool held)
    {
        {
            std::lock_guard<std::mutex> guard(m_holdLock);
            m_held = held;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_lock;
    std::thread m_thread;
    std::atomic<bool> m_busy{false};
    std::mutex m_holdLock;
    std::condition_variable m_released;
    bool m_held = false;
};

}  // namespace GigeCore
