// The two-ended line reorder of a full 2456 x 2058 frame against a plain
// copy of the same number of bytes.
#include "device/models/usb2/Usb2TimingGenerator.h"
#include "frame_bench.h"

namespace {

const mirel::TwoEndedLayout kFrame = {7963648, 43740, 3848, 2456, 2058};

void TwoEndedUnscramble(benchmark::State& state)
{
    RunOnFrame(state, kFrame.frameBytes, 4096, [](uint8_t* frame, uint8_t* line) {
        mirel::UnscrambleTwoEndedLines(frame, line, 4096, kFrame);
        return frame;
    });
}
BENCHMARK(TwoEndedUnscramble);

void TwoEndedPlainCopy(benchmark::State& state) { CopyFrame(state, kFrame.frameBytes); }
BENCHMARK(TwoEndedPlainCopy);

}  // namespace
