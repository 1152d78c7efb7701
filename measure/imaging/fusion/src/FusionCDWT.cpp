#include "FusionCDWT.h"

#include "FusionParallel.h"

#include <algorithm>

namespace FUSION {

namespace {

// A run [begin, end) of a band's elements.
struct CSpan {
    int begin, end;
};

// For a line of size elements split levels times: the runs of each level's
// bands (index level - 1, the same runs in the low and the high band) that
// the reconstruction of the line's first extent elements reads, given that
// an element of a level is made from band elements at most reach from half
// its index. The bands are periodic: a run may continue at the band's start.
std::vector<std::vector<CSpan>> ReadSpans(int size, int extent, int levels, int reach)
{
    std::vector<std::vector<CSpan>> spans(static_cast<size_t>(std::max(levels, 0)));
    int start = 0, length = std::min(extent, size), line = size;
    for (int level = 1; level <= levels; ++level) {
        const int half = line / 2;
        if (length >= line) {
            length = half;
        } else {
            const int begin = start / 2 - reach, end = (start + length - 1) / 2 + 1 + reach;
            length = std::min(end - begin, half);
            start = length == half ? 0 : (begin % half + half) % half;
        }
        std::vector<CSpan>& runs = spans[static_cast<size_t>(level - 1)];
        runs.push_back({start, std::min(start + length, half)});
        if (start + length > half)
            runs.push_back({0, start + length - half});
        line = half;
    }
    return spans;
}

}  // namespace

CFusionCDWT::CFusionCDWT() : m_firstStage(new CWaveletKingsbury()), m_laterStage(new CWaveletKingsbury()) {}

CFusionCDWT::~CFusionCDWT()
{
    m_laterStage = nullptr;
    m_firstStage = nullptr;
    m_accumulated = CDualTreeSet();
    m_blocks.clear();
}

bool CFusionCDWT::SetPictureArea(int width, int height, int planeWidth, int planeHeight)
{
    const bool valid = width > 0 && height > 0 && width <= planeWidth && height <= planeHeight && planeWidth % 2 == 0 &&
                       planeHeight % 2 == 0;
    m_pictureWidth = valid ? width : 0;
    m_pictureHeight = valid ? height : 0;
    m_planeWidth = valid ? planeWidth : 0;
    m_planeHeight = valid ? planeHeight : 0;
    // The margin's rows repeat the picture's only where they are fewer.
    return valid && 2 * height >= planeHeight && !m_progress &&
           DwtLevels(planeWidth, planeHeight, m_minBandSize, m_minBandSize) >= 1;
}

void CFusionCDWT::MakeBlocks(int planeWidth, int planeHeight, int levels, int baseWidth, int baseHeight)
{
    m_blocks.clear();
    // An element of a level is made from band elements at most two (of
    // ten taps) from half its index; half the filters' length leaves room.
    const int reach = std::max(m_firstStage->GetLength(), m_laterStage->GetLength()) / 2;
    const std::vector<std::vector<CSpan>> columns = ReadSpans(planeWidth, m_blockPictureWidth, levels, reach);
    const std::vector<std::vector<CSpan>> rows = ReadSpans(planeHeight, m_blockPictureHeight, levels, reach);
    auto add = [&](int x, int y, int width, int height, bool base) {
        if (width <= 0 || height <= 0)
            return;
        CBlock block{x, y, width, height, base, {}};
        for (auto& pair : block.planes)
            for (CPlane& plane : pair)
                plane.CreateUninitialised(width, height);
        m_blocks.push_back(std::move(block));
    };
    // The approximation and the coarse details merged with it, whole.
    add(0, 0, baseWidth, baseHeight, true);
    for (int level = 1; level <= levels; ++level) {
        const int bandWidth = planeWidth >> level, bandHeight = planeHeight >> level;
        const struct {
            int x, y;
        } bands[] = {{bandWidth, 0}, {0, bandHeight}, {bandWidth, bandHeight}};
        for (const auto& band : bands)
            for (const CSpan& column : columns[static_cast<size_t>(level - 1)])
                for (const CSpan& row : rows[static_cast<size_t>(level - 1)]) {
                    const int x = band.x + column.begin, y = band.y + row.begin;
                    const int width = column.end - column.begin, height = row.end - row.begin;
                    // What lies outside the base block: right of it, and
                    // below it.
                    const int right = std::max(x, baseWidth), below = std::max(y, baseHeight);
                    add(right, y, x + width - right, height, false);
                    add(x, below, std::min(x + width, baseWidth) - x, y + height - below, false);
                }
    }
}

void CFusionCDWT::MergeIntoBlocks(int i, const CPlane& re, const CPlane& im, int sx, int sy, int x, int y, int width,
                                  int height, bool first)
{
    for (CBlock& block : m_blocks) {
        const int left = std::max(x, block.x), top = std::max(y, block.y);
        const int right = std::min(x + width, block.x + block.width);
        const int bottom = std::min(y + height, block.y + block.height);
        if (left >= right || top >= bottom)
            continue;
        const int w = right - left, h = bottom - top;
        CPlane accRe = block.planes[i][0].View(left - block.x, top - block.y, w, h);
        CPlane accIm = block.planes[i][1].View(left - block.x, top - block.y, w, h);
        const CPlane addRe = re.View(sx + left - x, sy + top - y, w, h);
        const CPlane addIm = im.View(sx + left - x, sy + top - y, w, h);
        if (first) {
            ForEachRow(h, w, [&](int row) {
                std::copy_n(addRe.RowPtr(row), w, accRe.RowPtr(row));
                std::copy_n(addIm.RowPtr(row), w, accIm.RowPtr(row));
            });
        } else if (block.base) {
            m_rule->MergeBaseComplex(accRe, accIm, addRe, addIm);
        } else {
            m_rule->MergeDetailComplex(accRe, accIm, addRe, addIm);
        }
    }
}

int32_t CFusionCDWT::FuseIntoBlocks()
{
    // The sizes set when the first picture came hold for the whole series;
    // a picture comes as the padded plane or as only its rows of it.
    const bool first = m_imageCount == 0;
    if (first) {
        m_blockPictureWidth = m_pictureWidth;
        m_blockPictureHeight = m_pictureHeight;
        m_blockPlaneWidth = m_planeWidth;
        m_blockPlaneHeight = m_planeHeight;
    }
    const int w = m_blockPlaneWidth, h = m_blockPlaneHeight;
    if (m_workPlane.Width() != w || (m_workPlane.Height() != h && m_workPlane.Height() != m_blockPictureHeight))
        return FUSION_FAILED;  // coefficients of another size do not line up
    if (!first && m_blocks.empty())
        return FUSION_FAILED;  // composing used the coefficients up
    const int levels = first ? DwtLevels(w, h, m_minBandSize, m_minBandSize) : m_blockLevels;
    int w0 = 0, h0 = 0;
    DwtBaseRegion(w, h, levels, m_minBandSize, w0, h0);
    if (first) {
        m_accumulated = CDualTreeSet();
        MakeBlocks(w, h, levels, w0, h0);
        m_blockLevels = levels;
    }
    // As the whole planes' merge below, a row tree's pair at a time with the
    // first level a group of columns at a time, but each coefficient goes
    // to its block, or nowhere; the first picture's are copied.
    for (int i = 0; i < 2; ++i) {
        const bool consume = i == 1 ? OwnsWorkPlane() : CanRewriteWorkPlane();
        CPlane quarters[2];
        const int32_t result = m_transform.ForwardTreePairInGroups(
            quarters, i, m_workPlane, consume, *m_firstStage, *m_laterStage, m_minBandSize, m_minBandSize,
            [&](int x0, const CPlane& re, const CPlane& im) {
                // The lower half, and the upper half right of the quarter.
                MergeIntoBlocks(i, re, im, 0, h / 2, x0, h / 2, re.Width(), h - h / 2, first);
                const int from = std::max(x0, w / 2);
                MergeIntoBlocks(i, re, im, from - x0, 0, from, 0, x0 + re.Width() - from, h / 2, first);
            },
            h);
        if (result)
            return result;
        MergeIntoBlocks(i, quarters[0], quarters[1], 0, 0, 0, 0, w / 2, h / 2, first);
        if (i == 0 && consume)
            RewriteWorkPlane();
    }
    return FUSION_OK;
}

int32_t CFusionCDWT::ComposeFromBlocks(CPlane& out)
{
    if (m_blocks.empty())
        return FUSION_FAILED;
    if (m_imageCount > 1)
        for (CBlock& block : m_blocks)
            if (block.base)
                for (auto& pair : block.planes)
                    m_rule->FinishBaseComplex(pair[0], pair[1], *this);
    const int w = m_blockPictureWidth, h = m_blockPictureHeight;
    CPlane sum, tree;
    tree.Create(m_blockPlaneWidth, m_blockPlaneHeight);
    // Each tree in turn goes back to the plane, from its blocks alone (what
    // lies between them is read for no element of the picture), and into
    // the sum in the order of the whole planes' mean, ((c + (b + a)) + r) / 4
    // for trees r, a, b, c = 00, 01, 10, 11, so that it has the same bits.
    const int order[4][2] = {{0, 1}, {1, 0}, {1, 1}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        const int i = order[k][0], j = order[k][1];
        for (CBlock& block : m_blocks) {
            CPlane& from = block.planes[i][j];
            const CPlane to = tree.View(block.x, block.y, block.width, block.height);
            ForEachRow(block.height, block.width,
                       [&](int y) { std::copy_n(from.RowPtr(y), block.width, to.RowPtr(y)); });
            from.Reset();
        }
        // The blocks just copied are of no more use, and no other plane
        // will have their sizes: let them go rather than keep them for
        // reuse, before the sum takes their place.
        ReleaseCachedPlanes();
        if (k == 0)
            sum.CreateUninitialised(w, h);
        if (int32_t result = m_transform.InverseTree(tree, m_blockLevels, i, j, *m_firstStage, *m_laterStage))
            return result;
        ForEachRow(h, w, [&](int y) {
            float* s = sum.RowPtr(y);
            const float* t = tree.RowPtr(y);
            if (k == 0)
                std::copy_n(t, w, s);
            else if (k < 3)
                for (int x = 0; x < w; ++x)
                    s[x] = t[x] + s[x];
            else
                for (int x = 0; x < w; ++x)
                    s[x] = (s[x] + t[x]) / 4;
        });
    }
    m_blocks.clear();
    out = sum;
    return FUSION_OK;
}

void CFusionCDWT::SetWavelets(const CRef<CWaveletDualComplex>& first, const CRef<CWaveletDualComplex>& later)
{
    if (first && later) {
        m_firstStage = first;
        m_laterStage = later;
    }
}

int32_t CFusionCDWT::FuseWorkPlane()
{
    // Whatever the work plane held is merged or kept elsewhere when this
    // returns: let it go rather than hold a dead plane until the next picture.
    const CPlaneRelease releaseWorkPlane{m_workPlane};
    if (m_imageCount == 0) {
        m_blocks.clear();
        m_inBlocks = m_pictureWidth > 0 && !m_progress &&
                     DwtLevels(m_planeWidth, m_planeHeight, m_minBandSize, m_minBandSize) >= 1;
    }
    if (m_inBlocks) {
        m_transform.SetProgress(nullptr);
        return FuseIntoBlocks();
    }
    if (m_pictureWidth > 0 && (m_workPlane.Width() != m_planeWidth || m_workPlane.Height() != m_planeHeight))
        return FUSION_FAILED;  // only the padded plane stands for itself
    m_transform.SetProgress(m_progress);
    const CPlane& accumulated = m_accumulated[0].planes[0];
    if (m_imageCount > 0 &&
        (accumulated.Width() != m_workPlane.Width() || accumulated.Height() != m_workPlane.Height()))
        return FUSION_FAILED;  // coefficients of another size do not line up

    if (m_imageCount == 0) {
        // The first picture's coefficients become the accumulated ones as
        // they are: nothing else holds them. A work plane of its own becomes
        // the last tree's.
        CDualTreeSet added;
        if (int32_t result = m_transform.ForwardDualTree(added, m_workPlane, *m_firstStage, *m_laterStage,
                                                         m_minBandSize, m_minBandSize, OwnsWorkPlane()))
            return result;
        m_accumulated = added;
        return FUSION_OK;
    }

    const int w = m_workPlane.Width(), h = m_workPlane.Height();
    // A composed result is handed out in the first accumulated plane itself:
    // a picture fused after it must not write into the caller's result.
    for (CTreePair& pair : m_accumulated.pairs)
        for (CPlane& plane : pair.planes)
            plane.Unshare();
    auto merge = [&](int i, const CTreePair& added) {
        int w0 = 0, h0 = 0;
        DwtBaseRegion(w, h, added.levels, m_minBandSize, w0, h0);
        const struct {
            int x, y, w, h;
        } base = {0, 0, w0, h0}, details[] = {{0, h0, w0, h - h0}, {w0, 0, w - w0, h}};
        const CPlane& accRe = m_accumulated[i].planes[0];
        const CPlane& accIm = m_accumulated[i].planes[1];
        const CPlane& addRe = added.planes[0];
        const CPlane& addIm = added.planes[1];
        CPlane re = accRe.View(base.x, base.y, base.w, base.h), im = accIm.View(base.x, base.y, base.w, base.h);
        m_rule->MergeBaseComplex(re, im, addRe.View(base.x, base.y, base.w, base.h),
                                 addIm.View(base.x, base.y, base.w, base.h));
        for (const auto& r : details) {
            CPlane dre = accRe.View(r.x, r.y, r.w, r.h), dim = accIm.View(r.x, r.y, r.w, r.h);
            m_rule->MergeDetailComplex(dre, dim, addRe.View(r.x, r.y, r.w, r.h), addIm.View(r.x, r.y, r.w, r.h));
        }
    };

    if (m_progress) {
        // A stop request may come during any of the four transforms: merge
        // nothing until all four are done, so that a stopped picture leaves
        // the accumulated coefficients as they were.
        CDualTreeSet added;
        if (int32_t result = m_transform.ForwardDualTree(added, m_workPlane, *m_firstStage, *m_laterStage,
                                                         m_minBandSize, m_minBandSize, false))
            return result;
        for (int i = 0; i < 2; ++i)
            merge(i, added[i]);
        return FUSION_OK;
    }

    // Nothing can stop the transforms: merge one row tree's pair before the
    // next pair is made, so that only one pair of transformed planes exists
    // beside the accumulated ones. The merges read nothing of the other pair
    // and every coefficient is merged on its own, so the result is the same.
    // A work plane of its own is transformed in place by the last tree of
    // the second pair, and by that of the first as well when the caller can
    // write the picture into it again for the second.
    m_transform.StartDualTreeRun(m_workPlane, m_minBandSize, m_minBandSize);
    const int levels = m_accumulated[0].levels;
    if (levels >= 1 && w % 2 == 0 && h % 2 == 0) {
        // The first level's details are merged a group of columns at a time
        // as they are made, and its low-pass quarters go on in the work
        // plane: no other plane of the picture's size exists beside the
        // accumulated ones.
        int w0 = 0, h0 = 0;
        DwtBaseRegion(w, h, levels, m_minBandSize, w0, h0);
        for (int i = 0; i < 2; ++i) {
            const bool consume = i == 1 ? OwnsWorkPlane() : CanRewriteWorkPlane();
            CPlane& accRe = m_accumulated[i].planes[0];
            CPlane& accIm = m_accumulated[i].planes[1];
            auto mergeDetail = [&](int x, int y, int width, int height, const CPlane& re, const CPlane& im, int ax,
                                   int ay) {
                if (width <= 0 || height <= 0)
                    return;
                CPlane dre = accRe.View(ax, ay, width, height), dim = accIm.View(ax, ay, width, height);
                m_rule->MergeDetailComplex(dre, dim, re.View(x, y, width, height), im.View(x, y, width, height));
            };
            CPlane quarters[2];
            const int32_t result = m_transform.ForwardTreePairInGroups(
                quarters, i, m_workPlane, consume, *m_firstStage, *m_laterStage, m_minBandSize, m_minBandSize,
                [&](int x0, const CPlane& re, const CPlane& im) {
                    // The lower half, and the upper half right of the quarter.
                    mergeDetail(0, h / 2, re.Width(), h - h / 2, re, im, x0, h / 2);
                    const int from = std::max(x0, w / 2);
                    mergeDetail(from - x0, 0, x0 + re.Width() - from, h / 2, re, im, from, 0);
                });
            if (result)
                return result;
            CPlane re = accRe.View(0, 0, w0, h0), im = accIm.View(0, 0, w0, h0);
            m_rule->MergeBaseComplex(re, im, quarters[0].View(0, 0, w0, h0), quarters[1].View(0, 0, w0, h0));
            mergeDetail(0, h0, w0, h / 2 - h0, quarters[0], quarters[1], 0, h0);
            mergeDetail(w0, 0, w / 2 - w0, h / 2, quarters[0], quarters[1], w0, 0);
            if (i == 0 && consume)
                RewriteWorkPlane();
        }
        return FUSION_OK;
    }
    for (int i = 0; i < 2; ++i) {
        CTreePair added;
        const bool consume = i == 1 ? OwnsWorkPlane() : CanRewriteWorkPlane();
        if (int32_t result = m_transform.ForwardTreePair(added, i, m_workPlane, consume, *m_firstStage, *m_laterStage,
                                                         m_minBandSize, m_minBandSize))
            return result;
        merge(i, added);
        if (i == 0 && consume) {
            added = CTreePair();
            RewriteWorkPlane();
        }
    }
    return FUSION_OK;
}

int32_t CFusionCDWT::ComposeResult(CPlane& out)
{
    if (m_inBlocks)
        return ComposeFromBlocks(out);
    if (m_accumulated[0].planes[0].IsEmpty())
        return FUSION_FAILED;
    if (m_imageCount > 1) {
        int w0 = 0, h0 = 0;
        DwtBaseRegion(m_accumulated[0].planes[0].Width(), m_accumulated[0].planes[0].Height(), m_accumulated[0].levels,
                      m_minBandSize, w0, h0);
        for (int i = 0; i < 2; ++i) {
            CPlane re = m_accumulated[i].planes[0].View(0, 0, w0, h0);
            CPlane im = m_accumulated[i].planes[1].View(0, 0, w0, h0);
            m_rule->FinishBaseComplex(re, im, *this);
        }
    }
    m_transform.SetProgress(m_progress);
    if (int32_t result = m_transform.InverseDualTree(m_workPlane, m_accumulated, *m_firstStage, *m_laterStage))
        return result;
    out = m_workPlane;
    return FUSION_OK;
}

CFusion* CFusionCDWT::CreateReduced(int factor)
{
    const int levels = m_accumulated[0].levels - factor + 1;
    if (factor < 1 || levels < 0 || m_accumulated[0].planes[0].IsEmpty())
        return nullptr;
    CFusionCDWT* reduced = new CFusionCDWT();
    reduced->Init();
    reduced->m_imageCount = m_imageCount;
    reduced->m_state = m_state;
    const int shift = factor - 1;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const CPlane& source = m_accumulated[i].planes[j];
            CPlane& target = reduced->m_accumulated[i].planes[j];
            if (factor == 1) {
                target = source.Clone();
                continue;
            }
            target = source.View(0, 0, source.Width() >> shift, source.Height() >> shift).Clone();
            target.Scale(1.0f / static_cast<float>(factor));
        }
    reduced->m_accumulated.SetLevels(factor == 1 ? m_accumulated[0].levels : levels);
    return reduced;
}

}  // namespace FUSION
