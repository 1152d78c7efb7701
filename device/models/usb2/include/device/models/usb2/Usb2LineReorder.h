#pragma once
// The two readouts of the 3320 x 2500 two-mode camera, laid back into
// picture order in place. Free running, each 4710-byte source line carries
// two 1660-sample image lines interleaved in sample pairs; triggered, the
// full frame comes as five groups of 500 lines in 5310-byte source lines.

#include <cstddef>
#include <cstdint>

namespace mirel {

struct TwoModeReadout {
    size_t sourcePitch;
    size_t linePitch;    // image samples a line after reordering
    size_t firstPixel;   // offset of the first image sample
    size_t sourceLines;  // source lines whose bytes form the image
    size_t sampleCount;  // the frame as read, in whole 1024-sample blocks
};

extern const TwoModeReadout kTwoModePreview;
extern const TwoModeReadout kTwoModeTriggered;

// Bytes of the scratch the preview split needs.
constexpr size_t kTwoModeScratchBytes = 3320;
// Source line of the first image line of each trigger group.
constexpr size_t kTwoModeGroupStarts[5] = {1729, 1187, 645, 104, 2272};

// Splits every source line's sample pairs into two image lines: line 2k
// from the first pair of each group of four bytes, line 2k + 1 from the
// second. `scratch` holds kTwoModeScratchBytes. Does nothing (false) when
// `frameBytes` is short of the preview's sample count.
bool SplitPreviewLines(uint8_t* frame, size_t frameBytes, uint8_t* scratch);

// Interleaves the five trigger groups (image line 5k + j from source line
// group start j + k) through `reorder` (the triggered sample count in
// bytes); the bytes before the first pixel become 0. Does nothing (false)
// when either buffer is short of the triggered sample count.
bool InterleaveTriggerGroups(uint8_t* frame, size_t frameBytes, uint8_t* reorder, size_t reorderBytes);

}  // namespace mirel
