#pragma once

#include "DwtTransform.h"
#include "Fusion.h"
#include "FusionWavelet.h"

namespace FUSION {

// Fusion in the domain of a 2-D dual-tree wavelet transform: for each row
// tree the two column trees are the real and imaginary parts of complex
// coefficients, merged by their modulus, which follows an edge whatever its
// position against the sampling grid.
class CFusionCDWT : public CFusion {
public:
    CFusionCDWT();
    ~CFusionCDWT() override;

    CFusion* CreateReduced(int factor) override;
    bool OnInit() override { return true; }
    bool OnStart() override { return true; }
    int32_t FuseWorkPlane() override;
    int32_t ComposeResult(CPlane& out) override;
    bool NeedsPowerOfTwo() const override { return true; }
    bool ReadsWorkPlaneOnly() const override { return true; }

    void SetWavelets(const CRef<CWaveletDualComplex>& first, const CRef<CWaveletDualComplex>& later);
    const CDualTreeSet& GetAccumulated() const { return m_accumulated; }

private:
    CDwt m_transform;
    CDualTreeSet m_accumulated;
    CRef<CWaveletDualComplex> m_firstStage;
    CRef<CWaveletDualComplex> m_laterStage;
};

}  // namespace FUSION
