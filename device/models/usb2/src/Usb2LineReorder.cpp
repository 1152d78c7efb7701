/*
 * Rearranges raw frames in place for two readout modes, one byte a sample. The preview mode splits
 * each source line into two image lines; the triggered mode weaves five groups of lines together
 * through a second buffer. Both return false and leave the frame untouched when a pointer is null
 * or a size they are given is too small.
 */
#include "device/models/usb2/Usb2LineReorder.h"

#include <cstring>

namespace mirel {

namespace {

constexpr size_t RoundUpToBlock(size_t n) { return (n + 1023) / 1024 * 1024; }

}  // namespace

const TwoModeReadout kTwoModePreview = {4710, 1660, 1096, 250, RoundUpToBlock(4710 * 250 + 1096)};
const TwoModeReadout kTwoModeTriggered = {5310, 3320, 1699, 2778, RoundUpToBlock(5310 * 2778 + 1699)};

bool SplitPreviewLines(uint8_t* frame, size_t frameBytes, uint8_t* scratch)
{
    const TwoModeReadout& r = kTwoModePreview;
    if (!frame || !scratch || frameBytes < r.sampleCount)
        return false;
    // scratch must hold two image lines, 3320 bytes; its size is not passed in.
    uint8_t* f = frame + r.firstPixel;
    uint8_t* a = scratch;
    uint8_t* b = scratch + r.linePitch;
    // A source line is wholly read before its two image lines are written:
    // they overlap its start.
    for (size_t k = 0; k < r.sourceLines; ++k) {
        // Output advances 3320 bytes per source line and input 4710, so writing never reaches a
        // source line still to be read.
        const uint8_t* src = f + k * r.sourcePitch;
        for (size_t g = 0; g < r.linePitch / 2; ++g) {
            a[2 * g] = src[4 * g];
            a[2 * g + 1] = src[4 * g + 1];
            b[2 * g] = src[4 * g + 2];
            b[2 * g + 1] = src[4 * g + 3];
        }
        std::memcpy(f + 2 * r.linePitch * k, scratch, 2 * r.linePitch);
    }
    return true;
}

bool InterleaveTriggerGroups(uint8_t* frame, size_t frameBytes, uint8_t* reorder, size_t reorderBytes)
{
    const TwoModeReadout& r = kTwoModeTriggered;
    if (!frame || !reorder || frameBytes < r.sampleCount || reorderBytes < r.sampleCount)
        return false;
    constexpr size_t kGroupLines = 500;
    const uint8_t* f = frame + r.firstPixel;
    std::memset(reorder, 0, r.sampleCount);
    for (size_t k = 0; k < kGroupLines; ++k)
        for (size_t j = 0; j < 5; ++j)
            std::memcpy(reorder + r.firstPixel + r.linePitch * (5 * k + j),
                        f + r.sourcePitch * (kTwoModeGroupStarts[j] + k), r.linePitch);
    // The lead-in is copied back too, as zeros from the memset; bytes after the 2500 image lines
    // keep their raw content.
    std::memcpy(frame, reorder, r.firstPixel + r.linePitch * 5 * kGroupLines);
    return true;
}

}  // namespace mirel
