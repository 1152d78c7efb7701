#include "gigecore/Heartbeat.h"

namespace GigeCore {

void runHeartbeat(HeartbeatDevice& device, HeartbeatFlags flags)
{
    std::uint32_t connection = flags.connections;
    std::uint64_t lastAnswer = device.nowUs();
    // Started by a connect that follows a told loss (a disconnect between).
    if (flags.lostTold.exchange(false))
        device.tell("connected");
    while (!device.ending()) {
        if (connection != flags.connections) {
            connection = flags.connections;
            lastAnswer = device.nowUs();
            if (flags.lostTold.exchange(false))
                device.tell("connected");
        }
        if (!flags.control) {
            // Lost and told: the camera answering again after a silence is
            // told (its link is back); it is not controlled until a connect.
            std::uint32_t value = 0;
            bool const answered = device.readControl(0, value);
            if (device.ending())
                return;
            if (connection == flags.connections && !flags.control) {
                if (!answered)
                    flags.silentSinceLoss = true;
                else if (flags.silentSinceLoss.exchange(false) && flags.lostTold.exchange(false))
                    device.tell("connected");
            }
            if (!device.pause(device.intervalMs()))
                return;
            continue;
        }
        // The camera is lost once it has answered nothing for the time-out:
        // neither these reads nor the program's commands, which may hold a
        // read back for as long as they take on a busy channel.
        auto lostAt = [&] {
            std::uint64_t const other = device.lastAnswerUs();
            return (other > lastAnswer ? other : lastAnswer) + static_cast<std::uint64_t>(device.timeoutMs()) * 1000;
        };
        std::uint64_t const deadline = lostAt();
        std::uint32_t value = 0;
        bool const answered = device.readControl(deadline, value);
        if (device.ending())
            return;
        if (connection != flags.connections) {
            // A connect ran since the read began: what was read tells
            // nothing of that connection; the next read does.
            continue;
        }
        std::uint64_t const now = device.nowUs();
        if (answered && (value & 3u) != 0) {
            lastAnswer = now;
            if (!device.pause(device.intervalMs()))
                return;
            continue;
        }
        if (!answered) {
            std::uint64_t const end = lostAt();
            if (now < end) {
                // Tried again soon, well within the time-out.
                unsigned int const left = static_cast<unsigned int>((end - now + 999) / 1000);
                if (!device.pause(left < 500 ? left : 500))
                    return;
                continue;
            }
        }
        if (flags.control) {
            device.lost(answered, value);
            flags.control = false;
            flags.silentSinceLoss = !answered;
            flags.lostTold = true;
            device.tell("disconnected");
        }
    }
}

}  // namespace GigeCore
