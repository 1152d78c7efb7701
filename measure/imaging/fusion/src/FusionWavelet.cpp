/*
 * Selects one of a set of constant 10-tap filter tables from the flag bits. The returned pointers
 * refer to static arrays, so callers neither free them nor lose them when the wavelet object goes
 * away.
 */
#include "FusionWavelet.h"

namespace FUSION {

namespace {

constexpr float c1 = 0.695879989034f, c2 = 0.0883883476483f, c3 = 0.0112267921525f;
const float kFarrasAnalysisLow[10] = {0, 0, -c2, c2, c1, c1, c2, -c2, c3, c3};
// These are the low-pass taps reversed with the signs at even indices flipped: tap 0 is -c3, from
// low-pass tap 9. The synthesis pair reverses the analysis pair, so a change to one table must be
// carried through the others.
const float kFarrasAnalysisHigh[10] = {-c3, c3, c2, c2, -c1, c1, -c2, -c2, 0, 0};
const float kFarrasSynthesisLow[10] = {c3, c3, -c2, c2, c1, c1, c2, -c2, 0, 0};
const float kFarrasSynthesisHigh[10] = {0, 0, -c2, -c2, c1, -c1, c2, c2, c3, -c3};

constexpr float k1 = 0.03516384f, k2 = 0.08832942f, k3 = 0.23389032f, k4 = 0.76027237f, k5 = 0.5875183f,
                k6 = 0.11430184f;
const float kTreeAAnalysisLow[10] = {k1, 0, -k2, k3, k4, k5, 0, -k6, 0, 0};
const float kTreeAAnalysisHigh[10] = {0, 0, -k6, 0, k5, -k4, k3, k2, 0, -k1};
// Synthesis filters are the analysis filters reversed, and tree b's
// analysis filters are tree a's reversed.
const float kTreeASynthesisLow[10] = {0, 0, -k6, 0, k5, k4, k3, -k2, 0, k1};
const float kTreeASynthesisHigh[10] = {-k1, 0, k2, k3, -k4, k5, 0, -k6, 0, 0};
// Tree b shares tree a's arrays with the roles swapped, so editing a tree a table changes both
// trees.
const float* const kTreeBAnalysisLow = kTreeASynthesisLow;
const float* const kTreeBAnalysisHigh = kTreeASynthesisHigh;
const float* const kTreeBSynthesisLow = kTreeAAnalysisLow;
const float* const kTreeBSynthesisHigh = kTreeAAnalysisHigh;

}  // namespace

const float* CWaveletFarras::GetFilter(int flags) const
{
    const bool high = flags & WAVELET_HIGHPASS;
    if (flags & WAVELET_ANALYSIS)
        return high ? kFarrasAnalysisHigh : kFarrasAnalysisLow;
    return high ? kFarrasSynthesisHigh : kFarrasSynthesisLow;
}

const float* CWaveletKingsbury::GetFilter(int flags) const
{
    const bool high = flags & WAVELET_HIGHPASS;
    // Flags 25 (tree a, analysis, high) and 42 (tree b, synthesis, high) return the same array.
    if (flags & WAVELET_TREE_A) {
        if (flags & WAVELET_ANALYSIS)
            return high ? kTreeAAnalysisHigh : kTreeAAnalysisLow;
        return high ? kTreeASynthesisHigh : kTreeASynthesisLow;
    }
    if (flags & WAVELET_ANALYSIS)
        return high ? kTreeBAnalysisHigh : kTreeBAnalysisLow;
    return high ? kTreeBSynthesisHigh : kTreeBSynthesisLow;
}

}  // namespace FUSION
