// The two-mode camera's trigger-mode reorder of a full frame against a
// plain copy of the same number of bytes.
#include "device/models/usb2/Usb2LineReorder.h"
#include "frame_bench.h"

namespace {

void TriggerReorder(benchmark::State& state)
{
    const size_t n = mirel::kTwoModeTriggered.sampleCount;
    RunOnFrame(state, n, n, [n](uint8_t* frame, uint8_t* reorder) {
        mirel::InterleaveTriggerGroups(frame, n, reorder, n);
        return frame;
    });
}
BENCHMARK(TriggerReorder);

void TriggerFrameCopy(benchmark::State& state) { CopyFrame(state, mirel::kTwoModeTriggered.sampleCount); }
BENCHMARK(TriggerFrameCopy);

}  // namespace
