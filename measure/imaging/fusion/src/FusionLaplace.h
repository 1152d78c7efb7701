#pragma once

#include "measure/imaging/fusion/Fusion.h"
#include "FusionFilter.h"

namespace FUSION {

// Fusion by Laplacian pyramid: detail levels merged by the larger magnitude,
// the coarse base averaged, the pyramid collapsed at the end.
class CFusionLaplace : public CFusion {
public:
    // One level of a pyramid. A node owns the next coarser one, so releasing
    // the first node frees the chain.
    class CPyramid : public CRefTarget {
    public:
        CPyramid() = default;
        CPyramid(const CPyramid&) = delete;
        CPyramid& operator=(const CPyramid&) = delete;
        ~CPyramid() override { delete next; }

        CPlane plane;
        CPyramid* next = nullptr;
        CPyramid* previous = nullptr;
    };

    CFusionLaplace() = default;
    ~CFusionLaplace() override = default;

    CFusion* CreateReduced(int factor) override;
    bool OnInit() override { return true; }
    bool OnStart() override { return true; }
    int32_t FuseWorkPlane() override;
    int32_t ComposeResult(CPlane& out) override;
    bool NeedsPowerOfTwo() const override { return true; }

    // 1 selects the 5-tap kernel, 0 the 3-tap one; other values are ignored.
    void SetKernel(int choice);
    int GetKernel() const { return m_kernelChoice; }

    // Builds the pyramid of plane into pyramid, replacing what it held. The
    // plane's elements are overwritten by the filtering.
    int32_t Decompose(CRef<CPyramid>& pyramid, CPlane plane, int minWidth, int minHeight);
    // Collapses a pyramid into the work plane.
    int32_t Reconstruct(const CRef<CPyramid>& pyramid);
    void SetProgress();

    const CRef<CPyramid>& GetPyramid() const { return m_pyramid; }

private:
    bool SelectKernel(const float*& kernel, int& taps) const;
    // Starts the progress run of a pyramid of plane; returns its levels.
    int StartDecompose(const CPlane& plane, int minWidth, int minHeight);
    // One level: detail becomes work less its reduced and expanded self,
    // and work the reduced quarter in a plane of its own.
    int32_t SplitLevel(CPlane& work, CPlane& detail, const float* kernel, int taps);

    CRef<CUserProgressCallback> m_progressWrapper;
    CFilter m_filter;
    CRef<CPyramid> m_pyramid;
    int32_t m_kernelChoice = 1;
};

}  // namespace FUSION
