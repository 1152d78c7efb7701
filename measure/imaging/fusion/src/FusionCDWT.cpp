#include "FusionCDWT.h"

#include <algorithm>

namespace FUSION {

CFusionCDWT::CFusionCDWT() : m_firstStage(new CWaveletKingsbury()), m_laterStage(new CWaveletKingsbury()) {}

CFusionCDWT::~CFusionCDWT()
{
    m_laterStage = nullptr;
    m_firstStage = nullptr;
    m_accumulated = CDualTreeSet();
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
