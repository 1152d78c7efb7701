#pragma once

// A periodic timer that carries a list of timer events. The events share
// the timer's one reactor timer; every tick calls each running event's
// handle_timer_event, and the ticks keep a fixed schedule from the timer's
// start instead of drifting by the time the events take.

#include "Netkit/NetHandler.h"

namespace Corvane {
namespace Netkit {

struct NTimerObject;
struct NTimerEventObject;
class CNTimer;

// Derive from it and override handle_timer_event. States: idle until
// pushed, ready, running between Start and Stop, stopped; Close ends it
// (at once when it was never pushed, else on the timer's next tick).
class CNTimerEvent : public CNetHandler {
public:
    CNTimerEvent();
    ~CNTimerEvent() override;

    void Start();
    void Stop();
    void Close() override;
    // Called on each tick while running; the result is not used.
    virtual int handle_timer_event();

private:
    friend class CNTimer;
    // Idle to ready; false when the event is not idle.
    bool make_ready();
    Vedov::Int64 run_tick();
    // Hands a closed event to the reactor's close path.
    void release();
    bool closed();
    bool running();

    NTimerEventObject* m_event;
};

class CNTimer : public CNetHandler {
public:
    // A timer in the default pool ticking every period microseconds.
    static CNTimer* Create(Vedov::Int64 period);
    // Appends an idle event; 0, or -1 when the event is not idle (pushed
    // before, or closed).
    int PushTimerEvent(CNTimerEvent* event);
    void Close() override;

private:
    explicit CNTimer(Vedov::Int64 period);
    // Closes every listed event.
    ~CNTimer() override;
    Vedov::Int64 handle_timeout(long timerId) override;
    int handle_close(CNetHandler* handler) override;

    NTimerObject* m_timer;
};

}  // namespace Netkit
}  // namespace Corvane
