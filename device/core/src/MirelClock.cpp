#include "MirelClock.h"

#include <chrono>
#include <thread>

namespace mirel {

namespace {
std::mutex g_observerLock;
std::function<void(int)> g_observer;
}  // namespace

void Pause(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    std::function<void(int)> observer;
    {
        std::lock_guard<std::mutex> guard(g_observerLock);
        observer = g_observer;
    }
    if (observer)
        observer(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::function<void(int)> SetPauseObserver(std::function<void(int)> observer)
{
    std::lock_guard<std::mutex> guard(g_observerLock);
    std::swap(g_observer, observer);
    return observer;
}

CPauseRecorder::CPauseRecorder()
{
    m_previous = SetPauseObserver([this](int ms) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pauses.push_back(ms);
    });
}

CPauseRecorder::~CPauseRecorder() { SetPauseObserver(m_previous); }

std::vector<int> CPauseRecorder::Pauses()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pauses;
}

void CPauseRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pauses.clear();
}

}  // namespace mirel
