#include "gigecore/Heartbeat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GigeCore;

namespace {

// A camera on a simulated clock whose control channel is busy with the
// program's commands: they are answered every 500 ms while the camera is
// alive, but each heartbeat read is held back behind them and goes
// unanswered, taking 1.2 s (or up to its deadline).
class BusyChannelCamera : public HeartbeatDevice {
public:
    std::uint64_t t = 0;
    std::uint64_t silentFrom = ~0ull;  // the camera answers nothing from then on
    std::uint64_t endAt = 0;
    std::uint64_t lostAtUs = 0;
    std::vector<std::string> told;

    bool readControl(std::uint64_t deadlineUs, std::uint32_t& value) override
    {
        std::uint64_t const done = t + 1200000;
        t = deadlineUs != 0 && deadlineUs < done ? (deadlineUs > t ? deadlineUs : t) : done;
        value = 0;
        return false;
    }
    bool pause(unsigned int milliseconds) override
    {
        t += static_cast<std::uint64_t>(milliseconds) * 1000;
        return !ending();
    }
    bool ending() override { return t >= endAt; }
    std::uint64_t nowUs() override { return t; }
    std::uint64_t lastAnswerUs() override
    {
        std::uint64_t const until = t < silentFrom ? t : silentFrom;
        return until / 500000 * 500000;
    }
    unsigned int intervalMs() override { return 1000; }
    unsigned int timeoutMs() override { return 3000; }
    void tell(char const* state) override { told.emplace_back(state); }
    void lost(bool, std::uint32_t) override { lostAtUs = t; }
};

}  // namespace

// The camera answering the program's commands keeps its control although
// every heartbeat read in 20 s went unanswered behind them; once the camera
// falls silent the loss is told within the time-out of its last answer.
TEST(Heartbeat, AnyAnswerOfTheCameraKeepsItsControl)
{
    BusyChannelCamera camera;
    std::atomic<bool> control{true};
    std::atomic<std::uint32_t> connections{1};
    std::atomic<bool> lostTold{false}, silent{false};

    camera.endAt = 20000000;
    runHeartbeat(camera, {control, connections, lostTold, silent});
    EXPECT_TRUE(control.load());
    EXPECT_TRUE(camera.told.empty());
    EXPECT_EQ(0u, camera.lostAtUs);

    camera.silentFrom = camera.t;
    std::uint64_t const lastAnswer = camera.lastAnswerUs();
    camera.endAt = camera.t + 20000000;
    runHeartbeat(camera, {control, connections, lostTold, silent});
    EXPECT_FALSE(control.load());
    ASSERT_EQ(std::vector<std::string>{"disconnected"}, camera.told);
    EXPECT_GE(camera.lostAtUs, lastAnswer + 3000000);
    EXPECT_LE(camera.lostAtUs, lastAnswer + 3000000 + 1200000);
}
