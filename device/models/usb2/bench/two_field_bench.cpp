// The two-field merge of a full 2560 x 1920 frame against a plain copy of
// the same number of bytes.
#include "device/models/usb2/Usb2RegisterWords.h"
#include "frame_bench.h"

namespace {

const mirel::TwoFieldLayout kLayout = {5869568, 2894, 2560, 960, 1067 * 2894 + 1155, 5 * 2894 + 205};

void TwoFieldMerge(benchmark::State& state)
{
    RunOnFrame(state, kLayout.sampleCount, kLayout.sampleCount, [](uint8_t* frame, uint8_t* fields) {
        mirel::MergeTwoFields(frame, fields, kLayout);
        return frame;
    });
}
BENCHMARK(TwoFieldMerge);

void PlainCopy(benchmark::State& state) { CopyFrame(state, kLayout.sampleCount); }
BENCHMARK(PlainCopy);

}  // namespace

BENCHMARK_MAIN();
