#pragma once

#include "Vedov/Config.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace Vedov {

struct TimerInternal;
struct TimerManagerInternal;

// A named one-shot or periodic timer. Its callback runs on a pooled thread,
// given the timer's parameter; one timer never has two calls running at
// once (a call that falls due while the last one runs is skipped).
// Times are milliseconds, with a resolution of about 10 ms.
class CTimer {
public:
    // name must not be null.
    explicit CTimer(const char* name);
    // Stops the timer and waits for a running call.
    virtual ~CTimer();
    CTimer(CTimer const&) = delete;
    CTimer& operator=(CTimer const&) = delete;

    // First call after delay (at once for 0), then every period (0: once).
    // timeout is the watchdog time of one call; 0 for none.
    bool start(TFunction1<void, unsigned long> proc, unsigned int delay, unsigned int period, unsigned long param,
               unsigned int timeout);
    // False when not started. callNow runs a pending one-shot timer at once.
    // A running call is not waited for.
    bool stop(bool callNow);
    // Stops and waits until no call runs, except from the timer's own callback.
    bool stopAndWait();
    void setPeriodTime(unsigned int period);
    const char* getName();
    void setName(const char* name);
    bool isStarted();
    bool isCalled();
    bool isRunning();
    // Sums the callbacks' durations; start turns it off again.
    void enableStat(bool enable);

private:
    TimerInternal* m_internal;
};

// The process's timer scheduler as seen from outside.
class CTimerManager {
public:
    static CTimerManager* instance();
    // Logs the scheduled timers at info level.
    void dumpTimers();
    // Keeps at most count idle pooled threads; below 1, no limit.
    bool limitIdlePooled(int count);

private:
    CTimerManager();
    CTimerManager(CTimerManager const&) = delete;
    CTimerManager& operator=(CTimerManager const&) = delete;

    TimerManagerInternal* m_internal;
};

}  // namespace Vedov
}  // namespace Corvane
