#pragma once

#include "DwtTransform.h"
#include "measure/imaging/fusion/Fusion.h"
#include "FusionWavelet.h"

#include <vector>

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

    // For a caller that needs only the top-left width x height of the
    // result (a picture in its padded plane of planeWidth x planeHeight):
    // the coefficients are kept only where that part's reconstruction reads
    // them, not across the whole plane, and the result is a plane of that
    // size, the same there to the bit. True when the next first picture (and
    // those after it) may then come as a plane of only the picture's rows,
    // planeWidth x height, standing for the padded plane whose rows below
    // repeat them as its margin (MarginSource); the padded plane is taken as
    // well. Takes effect from the next first picture fused, unless a
    // progress callback is set then; such a fusion reports no progress, and
    // has no accumulated planes to show or reduce.
    bool SetPictureArea(int width, int height, int planeWidth, int planeHeight);

private:
    // A rectangle of the coefficients' pyramid layout, kept for each of the
    // four trees (planes[row tree][column tree]); base blocks are merged as
    // the approximation is.
    struct CBlock {
        int x, y, width, height;
        bool base;
        CPlane planes[2][2];
    };

    int32_t FuseIntoBlocks();
    void MakeBlocks(int planeWidth, int planeHeight, int levels, int baseWidth, int baseHeight);
    // Copies (first picture) or merges the added coefficients re and im of
    // row tree i, whose element (sx, sy) is at (x, y) of the layout, into
    // the blocks' part of the rectangle x, y, width, height.
    void MergeIntoBlocks(int i, const CPlane& re, const CPlane& im, int sx, int sy, int x, int y, int width, int height,
                         bool first);
    int32_t ComposeFromBlocks(CPlane& out);

    CDwt m_transform;
    CDualTreeSet m_accumulated;
    CRef<CWaveletDualComplex> m_firstStage;
    CRef<CWaveletDualComplex> m_laterStage;
    int m_pictureWidth = 0, m_pictureHeight = 0, m_planeWidth = 0, m_planeHeight = 0;
    bool m_inBlocks = false;
    int m_blockPictureWidth = 0, m_blockPictureHeight = 0;
    int m_blockPlaneWidth = 0, m_blockPlaneHeight = 0, m_blockLevels = 0;
    std::vector<CBlock> m_blocks;
};

}  // namespace FUSION
