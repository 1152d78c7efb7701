#pragma once
// The pauses that camera protocols demand between packets and register
// writes all go through here, so that tests can record them instead of
// waiting them out.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace mirel {

// Waits `milliseconds` (nothing for zero or less), or hands the pause to
// the installed observer instead.
void Pause(int milliseconds);

// Milliseconds on the clock the pauses run on: real time plus every pause
// an observer took in place of the wait, so that a loop timed by this clock
// ends once its recorded pauses add up to its time-out. Wraps like a tick
// count; compare differences.
uint32_t ClockMilliseconds();

// Installs an observer that takes every pause in place of the wait; an
// empty function restores real waiting. Returns the previous observer.
std::function<void(int)> SetPauseObserver(std::function<void(int)> observer);

// Records every pause while alive, from any thread. A thread that took the
// observer just before the recorder went records into a list that lives on
// with that thread's copy, never into the recorder's freed memory.
class CPauseRecorder {
public:
    CPauseRecorder();
    ~CPauseRecorder();
    CPauseRecorder(const CPauseRecorder&) = delete;
    CPauseRecorder& operator=(const CPauseRecorder&) = delete;

    std::vector<int> Pauses();
    void Clear();

private:
    struct Record {
        std::mutex lock;
        std::vector<int> pauses;
    };
    std::shared_ptr<Record> m_record;
    std::function<void(int)> m_previous;
};

}  // namespace mirel
