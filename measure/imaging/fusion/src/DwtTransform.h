#pragma once

#include "FusionFilter.h"
#include "measure/imaging/fusion/FusionPlane.h"
#include "measure/imaging/fusion/FusionProgress.h"
#include "measure/imaging/fusion/FusionRef.h"
#include "FusionWavelet.h"

#include <cstdint>
#include <functional>

namespace FUSION {

// One transformed plane: coefficients in pyramid layout and the number of
// times the plane was split.
struct CDwtSet {
    CPlane plane;
    int32_t levels = 0;
};

// The two column-tree planes of one row tree (index 0 tree a, 1 tree b).
struct CTreePair {
    CPlane planes[2];
    int32_t levels = 0;
};

// Index = row tree. Copies share the planes.
struct CDualTreeSet {
    CTreePair pairs[2];

    CTreePair& operator[](int i) { return pairs[i]; }
    const CTreePair& operator[](int i) const { return pairs[i]; }
    void SetLevels(int levels) { pairs[0].levels = pairs[1].levels = levels; }
};

// Where the merge treats coefficients as base: the region BaseSize finds,
// grown to cover the whole approximation where that is larger (planes far
// wider than high, and planes too small to split at all).
void DwtBaseRegion(int width, int height, int levels, int minBandSize, int& baseWidth, int& baseHeight);

// How many times a plane of width x height is split.
int DwtLevels(int width, int height, int minWidth, int minHeight);

// Periodic separable wavelet transforms, in place.
class CDwt : public CRefTarget {
public:
    CDwt() = default;
    CDwt(const CDwt&) = delete;
    CDwt& operator=(const CDwt&) = delete;

    void SetProgress(const CRef<CProgressCallback>& callback);

    int32_t Forward(CDwtSet& out, CPlane& plane, const CWavelet& first, const CWavelet& later, int minWidth,
                    int minHeight);
    int32_t Inverse(CPlane& out, CDwtSet& set, const CWavelet& first, const CWavelet& later);

    // Four transforms, one per pair of row and column trees. The first tree
    // may transform the plane itself in place (consumePlane); otherwise it is
    // left as it was.
    int32_t ForwardDualTree(CDualTreeSet& set, CPlane& plane, const CWaveletDualComplex& first,
                            const CWaveletDualComplex& later, int minWidth, int minHeight, bool consumePlane = true);
    int32_t InverseDualTree(CPlane& out, CDualTreeSet& set, const CWaveletDualComplex& first,
                            const CWaveletDualComplex& later);
    // One of the four trees back to the plane, in place: coefficients of
    // that many levels in pyramid layout.
    int32_t InverseTree(CPlane& plane, int levels, int rowTree, int columnTree, const CWaveletDualComplex& first,
                        const CWaveletDualComplex& later);

    // The same transforms one row tree at a time, for a caller that merges
    // each pair before it makes the next: StartDualTreeRun once (it counts
    // all four trees), then ForwardTreePair for row trees 0 and 1. The second pair may transform
    // the plane itself in place (consumePlane); otherwise it is left as it was.
    void StartDualTreeRun(const CPlane& plane, int minWidth, int minHeight);
    int32_t ForwardTreePair(CTreePair& pair, int rowTree, CPlane& plane, bool consumePlane,
                            const CWaveletDualComplex& first, const CWaveletDualComplex& later, int minWidth,
                            int minHeight);

    // ForwardTreePair without a plane for either tree's first level, for
    // planes of even sides that split at least once: the row pass, which
    // both column trees share, runs once (in place when consumePlane), and
    // the column passes a group of columns at a time, each group handed to
    // firstLevel(x0, re, im) with both trees' first level in those columns
    // (planes of the plane's height). The first level's low-pass quarters
    // go on in quarters[0] and quarters[1] (views of the left half of the
    // plane when consumed, else of a plane of their own), which end with the
    // later levels as the top-left quarters of the pair's planes would.
    // A height above the plane's stands for the plane of that height whose
    // rows below the plane's repeat them as its margin (MarginSource): only
    // the plane's rows are filtered and kept, the groups go from the right,
    // and the second quarter takes the left half's top, the first the right
    // half's (more than half the height, as the margin is less than half).
    int32_t ForwardTreePairInGroups(CPlane (&quarters)[2], int rowTree, CPlane& plane, bool consumePlane,
                                    const CWaveletDualComplex& first, const CWaveletDualComplex& later, int minWidth,
                                    int minHeight,
                                    const std::function<void(int x0, const CPlane& re, const CPlane& im)>& firstLevel,
                                    int height = 0);

private:
    void StartRun(int width, int height, int levels, int trees);
    int32_t AnalyzeTree(CPlane region, int rowTree, int columnTree, int levels, const CWaveletDualComplex& first,
                        const CWaveletDualComplex& later, const CPlane* source = nullptr);

    CRef<CUserProgressCallback> m_progressWrapper;
    CFilter m_filter;
};

}  // namespace FUSION
