/*
 * Computes transfer sizes and Bayer phases without keeping any state. The two phase functions
 * start from a base phase and flip its row and column bits as the window requires.
 */
#include "device/models/common/MirelModelMath.h"

namespace mirel {

int64_t RoundUpToBlock(int64_t samples, int64_t block)
{
    if (samples <= 0 || block <= 0 || samples % block == 0)
        return samples;
    // For 2049 samples in blocks of 1024: 2049 / 1024 = 2, plus 1 gives 3 blocks, 3072 samples.
    return (samples / block + 1) * block;
}

int BayerOddRowStep(int phase) { return phase >= 0 && phase <= 3 ? phase ^ 1 : phase; }

int BayerOddColumnStep(int phase) { return phase >= 0 && phase <= 3 ? phase ^ 2 : phase; }

int ComputeBayerModeMirrored(int basePhase, const BayerWindow& window)
{
    int phase = basePhase;
    if (window.y & 1)
        phase = BayerOddRowStep(phase);
    if (window.verMirror && window.height % 2 == 0)
        phase = BayerOddRowStep(phase);
    // For phases 0 to 3 this flips bit 1: 1 becomes 3 and 3 becomes 1.
    if (window.horMirror && window.width % 2 == 0)
        phase = (phase + 2) % 4;
    if (window.x & 1)
        phase = BayerOddColumnStep(phase);
    return phase;
}

int ComputeBayerModeOffset(int basePhase, const BayerWindow& window)
{
    int phase = basePhase;
    if (window.x & 1)
        phase = BayerOddColumnStep(phase);
    if (window.y & 1)
        phase = BayerOddRowStep(phase);
    return phase;
}

// Widened before the multiplication, so the product is not limited to int.
int64_t LyrPixelCount(int width, int height) { return RoundUpToBlock(static_cast<int64_t>(width) * height, 2048); }

}  // namespace mirel
