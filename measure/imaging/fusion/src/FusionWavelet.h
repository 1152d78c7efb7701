#pragma once

#include "measure/imaging/fusion/FusionRef.h"

namespace FUSION {

// Filter flags: 1 analysis (else synthesis), 8 high-pass (else low-pass),
// 16 tree a (else tree b) for dual-tree sets. Callers also set 2 for
// synthesis, 4 for low-pass and 32 for tree b.
enum : int {
    WAVELET_ANALYSIS = 1,
    WAVELET_SYNTHESIS = 2,
    WAVELET_LOWPASS = 4,
    WAVELET_HIGHPASS = 8,
    WAVELET_TREE_A = 16,
    WAVELET_TREE_B = 32,
};

class CWavelet : public CRefTarget {
public:
    virtual const float* GetFilter(int flags) const = 0;
    virtual int GetLength() const = 0;
};

// The Farras nearly symmetric orthogonal pair.
class CWaveletFarras : public CWavelet {
public:
    const float* GetFilter(int flags) const override;
    int GetLength() const override { return 10; }
};

class CWaveletDualComplex : public CRefTarget {
public:
    virtual const float* GetFilter(int flags) const = 0;
    virtual int GetLength() const = 0;
};

// Kingsbury's 10-tap Q-shift filters for the two trees.
class CWaveletKingsbury : public CWaveletDualComplex {
public:
    const float* GetFilter(int flags) const override;
    int GetLength() const override { return 10; }
};

}  // namespace FUSION
