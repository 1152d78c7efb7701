#pragma once

#include "DwtTransform.h"
#include "measure/imaging/fusion/Fusion.h"
#include "FusionWavelet.h"

namespace FUSION {

// Fusion in the domain of a periodic orthogonal wavelet transform (Farras
// filters at every level).
class CFusionDWT : public CFusion {
public:
    CFusionDWT();
    ~CFusionDWT() override;

    CFusion* CreateReduced(int factor) override;
    bool OnInit() override { return true; }
    bool OnStart() override { return true; }
    int32_t FuseWorkPlane() override;
    int32_t ComposeResult(CPlane& out) override;
    bool NeedsPowerOfTwo() const override { return true; }

    const CDwtSet& GetAccumulated() const { return m_accumulated; }

private:
    CDwt m_transform;
    CRef<CWavelet> m_wavelet;
    CDwtSet m_accumulated;
};

}  // namespace FUSION
