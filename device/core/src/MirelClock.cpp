/*
 * Offers a sleep that a callback can replace, and a millisecond clock to match. While an observer
 * is set, Pause adds the time to a total that ClockMilliseconds includes, instead of sleeping.
 * CPauseRecorder installs such an observer for its lifetime.
 */
#include "device/core/MirelClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace mirel {

namespace {
std::mutex g_observerLock;
std::function<void(int)> g_observer;
std::atomic<int64_t> g_skipped{0};
}  // namespace

void Pause(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    std::function<void(int)> observer;
    {
        std::lock_guard<std::mutex> guard(g_observerLock);
        // Copied so that it runs outside the lock and may itself call SetPauseObserver without
        // deadlock.
        observer = g_observer;
    }
    if (observer) {
        g_skipped += milliseconds;
        observer(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

uint32_t ClockMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + g_skipped.load());
}

std::function<void(int)> SetPauseObserver(std::function<void(int)> observer)
{
    std::lock_guard<std::mutex> guard(g_observerLock);
    std::swap(g_observer, observer);
    return observer;
}

CPauseRecorder::CPauseRecorder() : m_record(std::make_shared<Record>())
{
    // The lambda shares ownership of the record, as a Pause on another thread may still hold a
    // copy after the recorder is gone.
    m_previous = SetPauseObserver([record = m_record](int ms) {
        std::lock_guard<std::mutex> guard(record->lock);
        record->pauses.push_back(ms);
    });
}

CPauseRecorder::~CPauseRecorder() { SetPauseObserver(m_previous); }

std::vector<int> CPauseRecorder::Pauses()
{
    std::lock_guard<std::mutex> guard(m_record->lock);
    return m_record->pauses;
}

void CPauseRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(m_record->lock);
    m_record->pauses.clear();
}

}  // namespace mirel
