#pragma once
// Arithmetic that many camera models share: rounding of transfer sizes and
// the Bayer phase of a delivered frame. Free of Windows headers so that the
// native sanitizer build checks it.

#include <cstdint>

namespace mirel {

// Rounds a sample count up to a multiple of `block` (a power of two or not);
// exact multiples stay. Counts of zero or less stay as they are.
int64_t RoundUpToBlock(int64_t samples, int64_t block);

// Bayer phases 0-3: bit 0 is the row phase, bit 1 the column phase. Values
// outside 0-3 (a model's private base phase) pass through both steps.
int BayerOddRowStep(int phase);
int BayerOddColumnStep(int phase);

struct BayerWindow {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool horMirror = false;
    bool verMirror = false;
};

// The phase of a frame whose readout is mirrored by the sensor: a mirror
// moves the first pixel to the far edge, which only changes the phase when
// the window has an even extent in that direction.
int ComputeBayerModeMirrored(int basePhase, const BayerWindow& window);

// The phase of a frame cut from the full frame without mirrors.
int ComputeBayerModeOffset(int basePhase, const BayerWindow& window);

// Pixels an LYR camera sends for a window: the product rounded up to a
// multiple of 2048.
int64_t LyrPixelCount(int width, int height);

}  // namespace mirel
