#pragma once

// A device's heartbeat: the periodic read of the camera's control register
// (CCP) that keeps this host's control. The camera counts as lost once it
// has answered nothing on the control channel (neither these reads nor the
// program's own commands) for the heartbeat time-out (every read waits at most
// until then, so the loss is told in that time, however the reads before
// went), or at once when its CCP no longer holds this host's bits. A loss is
// told once, and "connected" only for a reconnect: the camera answering
// again after it fell silent (its link is back; it is not controlled until a
// connect), or a connect that took control again. Each stack hands in its
// control channel, wait and callbacks as a HeartbeatDevice.

#include <atomic>
#include <cstdint>

namespace GigeCore {

class HeartbeatDevice {
public:
    virtual ~HeartbeatDevice() = default;
    // Reads the CCP, waiting no later than deadlineUs on nowUs' clock (0:
    // the channel's usual waits); whether the camera answered.
    virtual bool readControl(std::uint64_t deadlineUs, std::uint32_t& value) = 0;
    // Waits milliseconds; false once the heartbeat is to end.
    virtual bool pause(unsigned int milliseconds) = 0;
    // Whether the heartbeat is to end.
    virtual bool ending() = 0;
    virtual std::uint64_t nowUs() = 0;
    // When the camera last answered any command on the control channel
    // (the program's own too), on nowUs' clock; 0 for never. A heartbeat
    // read held back behind the program's commands is no silence of the
    // camera's.
    virtual std::uint64_t lastAnswerUs() = 0;
    virtual unsigned int intervalMs() = 0;
    virtual unsigned int timeoutMs() = 0;
    // "connected" or "disconnected" to the device's listeners.
    virtual void tell(char const* state) = 0;
    // The camera was given up: it answered no read in time (answered
    // false), or its CCP (value) lost this host's bits.
    virtual void lost(bool answered, std::uint32_t value) = 0;
};

// What the heartbeat shares with the device's connects: whether this host
// controls the camera, a count of connects, and whether a loss was told
// (and the camera silent since).
struct HeartbeatFlags {
    std::atomic<bool>& control;
    std::atomic<std::uint32_t>& connections;
    std::atomic<bool>& lostTold;
    std::atomic<bool>& silentSinceLoss;
};

// Runs the heartbeat until the device says it ends.
void runHeartbeat(HeartbeatDevice& device, HeartbeatFlags flags);

}  // namespace GigeCore
