/*
 * Splits planes into wavelet levels and joins them again, with one tree or with the four of a dual
 * tree, whose rows and columns each take the filters of tree A or B. Forward transforms filter a
 * region and go on in its top-left quarter, where the low-pass part lies; inverse ones walk the
 * same regions from the smallest to the whole plane. Results mostly share buffers with the planes
 * handed in, which are then overwritten. Progress needs a run's total lines before its first level
 * starts. A nonzero code from a two-dimensional pass ends the transform, leaving its planes partly
 * done.
 */
#include "DwtTransform.h"

#include "measure/imaging/fusion/Fusion.h"
#include "FusionParallel.h"

#include <algorithm>

namespace FUSION {

namespace {

// Tests the size before each halving, so a side may end below its minimum: 1024 x 512 with minima
// of 128 splits at 1024 x 512, 512 x 256 and 256 x 128 and stops at 128 x 64, which gives 3. An
// odd side stops it too.
int CountLevels(int w, int h, int minWidth, int minHeight)
{
    int levels = 0;
    for (; CanSplitBand(w, h, minWidth, minHeight); w /= 2, h /= 2)
        ++levels;
    return levels;
}

int TreeFlag(int tree) { return tree == 0 ? WAVELET_TREE_A : WAVELET_TREE_B; }

}  // namespace

int DwtLevels(int width, int height, int minWidth, int minHeight)
{
    return CountLevels(width, height, minWidth, minHeight);
}

// The base can be larger than the deepest quarter where one side reaches the band size sooner. For
// 1024 x 512, 3 levels and a band size of 128, the width gives max(128, 128) = 128 and the height
// max(128, 64) = 128.
void DwtBaseRegion(int width, int height, int levels, int minBandSize, int& baseWidth, int& baseHeight)
{
    baseWidth = std::max(CFusion::BaseSize(width, minBandSize), width >> levels);
    baseHeight = std::max(CFusion::BaseSize(height, minBandSize), height >> levels);
}

// A null callback is taken off the filter as well, and runs then skip their counting. Otherwise
// one wrapper is kept and only its inner callback is exchanged.
void CDwt::SetProgress(const CRef<CProgressCallback>& callback)
{
    if (!callback) {
        m_filter.SetCallback(nullptr);
        m_progressWrapper = nullptr;
        return;
    }
    if (!m_progressWrapper)
        m_progressWrapper = new CUserProgressCallback();
    m_progressWrapper->SetInner(callback);
    m_filter.SetCallback(CRef<CProgressCallback>(m_progressWrapper));
}

// A run counts the lines of every level it filters, in every tree, so its
// reports end at the whole range.
void CDwt::StartRun(int width, int height, int levels, int trees)
{
    if (!m_progressWrapper)
        return;
    m_progressWrapper->StartRun();
    // 1024 x 512 at 3 levels counts 1536 + 768 + 384 = 2688 lines, and 10752 for four trees.
    int total = 0;
    for (int level = 0; level < levels; ++level)
        total += (width >> level) + (height >> level);
    m_progressWrapper->AddToRun(trees * total);
}

// Afterwards out views the buffer of plane, whose elements have become coefficients, so a caller
// that still needs the picture has to clone it first. out is set only when every level succeeded.
int32_t CDwt::Forward(CDwtSet& out, CPlane& plane, const CWavelet& first, const CWavelet& later, int minWidth,
                      int minHeight)
{
    const int levels = CountLevels(plane.Width(), plane.Height(), minWidth, minHeight);
    StartRun(plane.Width(), plane.Height(), levels, 1);
    CPlane region = plane;
    for (int level = 0; level < levels; ++level) {
        if (m_progressWrapper)
            m_progressWrapper->SetLevelTotal(region.Width() + region.Height());
        const CWavelet& wavelet = level == 0 ? first : later;
        const float* low = wavelet.GetFilter(WAVELET_ANALYSIS | WAVELET_LOWPASS);
        const float* high = wavelet.GetFilter(WAVELET_ANALYSIS | WAVELET_HIGHPASS);
        if (int32_t result = m_filter.Analyze2D(region, low, high, low, high, wavelet.GetLength()))
            return result;
        region = region.TopLeftQuarter();
    }
    out.plane = plane;
    out.levels = levels;
    return 0;
}

int32_t CDwt::Inverse(CPlane& out, CDwtSet& set, const CWavelet& first, const CWavelet& later)
{
    const int width = set.plane.Width(), height = set.plane.Height(), levels = set.levels;
    StartRun(width, height, levels, 1);
    for (int step = 0; step < levels; ++step) {
        // The regions grow from the coarsest: a width of 1024 with 3 levels gives 256, 512 and
        // 1024.
        CPlane region = set.plane.View(0, 0, width >> (levels - 1 - step), height >> (levels - 1 - step));
        if (m_progressWrapper)
            m_progressWrapper->SetLevelTotal(region.Width() + region.Height());
        // The finest level was split with first, and here it comes last.
        const CWavelet& wavelet = step == levels - 1 ? first : later;
        const float* low = wavelet.GetFilter(WAVELET_SYNTHESIS | WAVELET_LOWPASS);
        const float* high = wavelet.GetFilter(WAVELET_SYNTHESIS | WAVELET_HIGHPASS);
        if (int32_t result = m_filter.Synthesize2D(region, low, high, low, high, wavelet.GetLength()))
            return result;
    }
    out = set.plane;
    return 0;
}

// region is passed by value but shares the caller's buffer, so the coefficients land in the
// caller's plane while its size stays as it was. With a source, level 0 reads there and writes to
// region, which may then start uninitialised. With no levels nothing is written, so the caller
// must have filled region.
int32_t CDwt::AnalyzeTree(CPlane region, int rowTree, int columnTree, int levels, const CWaveletDualComplex& first,
                          const CWaveletDualComplex& later, const CPlane* source)
{
    const int rowFlag = TreeFlag(rowTree), columnFlag = TreeFlag(columnTree);
    for (int level = 0; level < levels; ++level) {
        if (m_progressWrapper)
            m_progressWrapper->SetLevelTotal(region.Width() + region.Height());
        const CWaveletDualComplex& wavelet = level == 0 ? first : later;
        const int analysis = WAVELET_ANALYSIS;
        const float* columnLow = wavelet.GetFilter(columnFlag + analysis + WAVELET_LOWPASS);
        const float* columnHigh = wavelet.GetFilter(columnFlag + analysis + WAVELET_HIGHPASS);
        const float* rowLow = wavelet.GetFilter(rowFlag + analysis + WAVELET_LOWPASS);
        const float* rowHigh = wavelet.GetFilter(rowFlag + analysis + WAVELET_HIGHPASS);
        const int32_t result =
            level == 0 && source
                ? m_filter.Analyze2D(*source, region, columnLow, columnHigh, rowLow, rowHigh, wavelet.GetLength())
                : m_filter.Analyze2D(region, columnLow, columnHigh, rowLow, rowHigh, wavelet.GetLength());
        if (result)
            return result;
        region = region.TopLeftQuarter();
    }
    return 0;
}

int32_t CDwt::ForwardDualTree(CDualTreeSet& set, CPlane& plane, const CWaveletDualComplex& first,
                              const CWaveletDualComplex& later, int minWidth, int minHeight, bool consumePlane)
{
    const int levels = CountLevels(plane.Width(), plane.Height(), minWidth, minHeight);
    StartRun(plane.Width(), plane.Height(), levels, 4);
    // Trees of their own planes read the input in their first pass instead of
    // a copy of it; the tree that takes the plane over comes last,
    // when nothing reads the input any more. With no level to split, copies.
    for (int tree = 3; tree >= 0; --tree) {
        // The upper bit picks the row tree, the lower the column tree: 2 gives i = 1, j = 0.
        const int i = tree >> 1, j = tree & 1;
        CPlane& target = set[i].planes[j];
        const bool own = tree != 0 || !consumePlane;
        if (!own)
            target = plane;
        else if (levels == 0)
            target = plane.Clone();
        else
            target.CreateUninitialised(plane.Width(), plane.Height());
        if (int32_t result = AnalyzeTree(target, i, j, levels, first, later, own && levels > 0 ? &plane : nullptr))
            return result;
    }
    set.SetLevels(levels);
    return 0;
}

// The tree pair methods open no run of their own, so that the pairs of both row trees count as one
// run; call this before the first pair.
void CDwt::StartDualTreeRun(const CPlane& plane, int minWidth, int minHeight)
{
    StartRun(plane.Width(), plane.Height(), CountLevels(plane.Width(), plane.Height(), minWidth, minHeight), 4);
}

// Makes the two trees that share rowTree, so a caller can finish with one pair before asking for
// the next. consumePlane overwrites the input and so belongs to the last pair alone.
int32_t CDwt::ForwardTreePair(CTreePair& pair, int rowTree, CPlane& plane, bool consumePlane,
                              const CWaveletDualComplex& first, const CWaveletDualComplex& later, int minWidth,
                              int minHeight)
{
    const int levels = CountLevels(plane.Width(), plane.Height(), minWidth, minHeight);
    // A tree of its own plane reads the input in its first pass instead of a
    // copy of it; the tree that takes the plane over comes last, when
    // nothing reads the input any more. With no level to split, a copy.
    for (int j = 1; j >= 0; --j) {
        const bool own = !(consumePlane && j == 0);
        if (!own) {
            pair.planes[j] = plane;
        } else if (levels == 0) {
            pair.planes[j] = plane.Clone();
        } else {
            pair.planes[j].CreateUninitialised(plane.Width(), plane.Height());
        }
        if (int32_t result =
                AnalyzeTree(pair.planes[j], rowTree, j, levels, first, later, own && levels > 0 ? &plane : nullptr))
            return result;
    }
    pair.levels = levels;
    return 0;
}

// Does the first level in column groups, handing each group's coefficients to firstLevel and
// keeping only the low-pass quarters for the deeper levels. One row pass serves both column trees,
// as they share rowTree. A height above the plane's own means that the plane holds only the upper
// rows of a taller one. The first split is made whatever CountLevels returns, so the size has to
// allow at least one level.
int32_t CDwt::ForwardTreePairInGroups(CPlane (&quarters)[2], int rowTree, CPlane& plane, bool consumePlane,
                                      const CWaveletDualComplex& first, const CWaveletDualComplex& later, int minWidth,
                                      int minHeight,
                                      const std::function<void(int x0, const CPlane& re, const CPlane& im)>& firstLevel,
                                      int height)
{
    const int w = plane.Width(), h = std::max(height, plane.Height());
    const bool rowsOnly = h > plane.Height();
    // This also keeps the quarters inside the buffer, each being h / 2 rows tall: 3000 rows can
    // stand for 4096, since 6000 >= 4096, but 2000 cannot.
    if (rowsOnly && 2 * plane.Height() < h)
        return FUSION_FAILED;  // a margin of more than the plane's rows
    const int levels = CountLevels(w, h, minWidth, minHeight);
    const int taps = first.GetLength();
    const int analysis = WAVELET_ANALYSIS, rowFlag = TreeFlag(rowTree);
    CPlane rows;
    // When the plane is consumed the row pass runs in place, and the quarters then live in the
    // caller's buffer.
    if (consumePlane) {
        rows = plane;
    } else {
        rows.CreateUninitialised(w, plane.Height());
    }
    m_filter.AnalyzeRows(consumePlane ? nullptr : &plane, rows, first.GetFilter(rowFlag + analysis + WAVELET_LOWPASS),
                         first.GetFilter(rowFlag + analysis + WAVELET_HIGHPASS), taps);
    const float* low[2];
    const float* high[2];
    for (int j = 0; j < 2; ++j) {
        low[j] = first.GetFilter(TreeFlag(j) + analysis + WAVELET_LOWPASS);
        high[j] = first.GetFilter(TreeFlag(j) + analysis + WAVELET_HIGHPASS);
    }
    // A group's columns of the row pass are read by that group's column
    // passes alone: the low-pass quarters go back into them, the first
    // tree's in the top-left quarter of rows, the second's below it.
    // Of only the plane's rows, the right half's groups go first, and the
    // first tree's quarter into the columns they leave.
    quarters[0] = rows.View(rowsOnly ? w / 2 : 0, 0, w / 2, h / 2);
    quarters[1] = rows.View(0, rowsOnly ? 0 : h / 2, w / 2, h / 2);
    // Groups of 128 columns: eight blocks of 16 for the threads, and the two
    // groups' sums a sixteenth of a plane 4096 wide.
    const int group = std::min(w, 128);
    // Rounded up: w = 4000 gives 32 groups, the one at column 3968 being 32 wide, for which the
    // sums get a size of their own.
    const int groups = (w + group - 1) / group;
    CPlane sums[2];
    for (int g = 0; g < groups; ++g) {
        // With w = 4096 and only the plane's rows, x0 runs from 3968 down to 0. When the group at
        // 1920 writes the first tree's quarter to columns 3968 to 4095, their own group has
        // already read them.
        const int x0 = (rowsOnly ? groups - 1 - g : g) * group;
        const int width = std::min(group, w - x0);
        // Both trees are filtered before either quarter is written, since the copy below
        // overwrites columns of rows that both read.
        for (int j = 0; j < 2; ++j) {
            if (sums[j].Width() != width)
                sums[j].CreateUninitialised(width, h);
            m_filter.AnalyzeColumns(rows, x0, sums[j], low[j], high[j], taps);
        }
        // The low-pass quarter's columns in this group.
        const int keep = std::min(width, w / 2 - x0);
        // Groups right of the middle keep nothing: with w = 4096, x0 = 1920 keeps 128 columns, x0
        // = 2048 none, and beyond that keep is negative.
        if (keep > 0)
            for (int j = 0; j < 2; ++j)
                ForEachRow(h / 2, keep,
                           [&](int y) { std::copy_n(sums[j].RowPtr(y), keep, quarters[j].RowPtr(y) + x0); });
        // The sums are reused for the next group, so the callback has to take what it needs before
        // it returns. It must not count on x0 rising from call to call.
        firstLevel(x0, sums[0], sums[1]);
    }
    // One level is done already, and AnalyzeTree counts from 0 again, so later is passed in place
    // of first as well.
    for (int j = 0; j < 2; ++j)
        if (int32_t result = AnalyzeTree(quarters[j], rowTree, j, levels - 1, later, later))
            return result;
    return 0;
}

// Turns one tree's coefficients into its full-size reconstruction in place. rowTree and columnTree
// must be those the tree was split with.
int32_t CDwt::InverseTree(CPlane& plane, int levels, int rowTree, int columnTree, const CWaveletDualComplex& first,
                          const CWaveletDualComplex& later)
{
    const int width = plane.Width(), height = plane.Height();
    const int rowFlag = TreeFlag(rowTree), columnFlag = TreeFlag(columnTree);
    for (int step = 0; step < levels; ++step) {
        CPlane region = plane.View(0, 0, width >> (levels - 1 - step), height >> (levels - 1 - step));
        if (m_progressWrapper)
            m_progressWrapper->SetLevelTotal(region.Width() + region.Height());
        const CWaveletDualComplex& wavelet = step + 1 == levels ? first : later;
        const int synthesis = WAVELET_SYNTHESIS;
        if (int32_t result =
                m_filter.Synthesize2D(region, wavelet.GetFilter(columnFlag + synthesis + WAVELET_LOWPASS),
                                      wavelet.GetFilter(columnFlag + synthesis + WAVELET_HIGHPASS),
                                      wavelet.GetFilter(rowFlag + synthesis + WAVELET_LOWPASS),
                                      wavelet.GetFilter(rowFlag + synthesis + WAVELET_HIGHPASS), wavelet.GetLength()))
            return result;
    }
    return 0;
}

// Uses the set up: each tree's coefficients give way to its reconstruction, and out shares the
// first tree's buffer, which receives the mean.
int32_t CDwt::InverseDualTree(CPlane& out, CDualTreeSet& set, const CWaveletDualComplex& first,
                              const CWaveletDualComplex& later)
{
    // The first tree's size and levels are applied to all four, so the trees have to match.
    const int width = set[0].planes[0].Width(), height = set[0].planes[0].Height(), levels = set[0].levels;
    StartRun(width, height, levels, 4);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            if (int32_t result = InverseTree(set[i].planes[j], levels, i, j, first, later))
                return result;
    // Every tree reconstructs the plane; their mean is the result.
    CPlane& result = set[0].planes[0];
    const CPlane& p01 = set[0].planes[1];
    const CPlane& p10 = set[1].planes[0];
    const CPlane& p11 = set[1].planes[1];
    ForEachRow(height, width, [&](int y) {
        float* r = result.RowPtr(y);
        const float* a = p01.RowPtr(y);
        const float* b = p10.RowPtr(y);
        const float* c = p11.RowPtr(y);
        for (int x = 0; x < width; ++x) {
            // With r, a, b and c at 10, 12, 9 and 13, s is 21 and the mean (13 + 21 + 10) / 4 =
            // 11. Adding in another order can change the last bits of the float result.
            const float s = b[x] + a[x];
            r[x] = (c[x] + s + r[x]) / 4;
        }
    });
    out = result;
    return 0;
}

}  // namespace FUSION
