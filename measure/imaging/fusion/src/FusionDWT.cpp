#include "FusionDWT.h"

namespace FUSION {

CFusionDWT::CFusionDWT() : m_wavelet(new CWaveletFarras()) {}

CFusionDWT::~CFusionDWT()
{
    m_accumulated.plane.Reset();
    m_wavelet = nullptr;
}

int32_t CFusionDWT::FuseWorkPlane()
{
    // Whatever the work plane held is merged or kept elsewhere when this
    // returns: let it go rather than hold a dead plane until the next picture.
    const CPlaneRelease releaseWorkPlane{m_workPlane};
    m_transform.SetProgress(m_progress);
    if (m_imageCount > 0 &&
        (m_accumulated.plane.Width() != m_workPlane.Width() || m_accumulated.plane.Height() != m_workPlane.Height()))
        return FUSION_FAILED;  // coefficients of another size do not line up

    CDwtSet added;
    if (int32_t result = m_transform.Forward(added, m_workPlane, *m_wavelet, *m_wavelet, m_minBandSize, m_minBandSize))
        return result;
    if (m_imageCount == 0) {
        // Nothing else holds the first picture's coefficients: keep them as they are.
        m_accumulated = added;
        return FUSION_OK;
    }

    const int w = m_workPlane.Width(), h = m_workPlane.Height();
    int w0 = 0, h0 = 0;
    DwtBaseRegion(w, h, added.levels, m_minBandSize, w0, h0);
    // A composed result is handed out in the accumulated plane itself: a
    // picture fused after it must not write into the caller's result.
    m_accumulated.plane.Unshare();
    CPlane& acc = m_accumulated.plane;
    const CPlane& add = added.plane;
    CPlane accBase = acc.View(0, 0, w0, h0), accBelow = acc.View(0, h0, w0, h - h0),
           accRight = acc.View(w0, 0, w - w0, h);
    m_rule->MergeBase(accBase, add.View(0, 0, w0, h0));
    m_rule->MergeDetail(accBelow, add.View(0, h0, w0, h - h0));
    m_rule->MergeDetail(accRight, add.View(w0, 0, w - w0, h));
    return FUSION_OK;
}

int32_t CFusionDWT::ComposeResult(CPlane& out)
{
    if (m_accumulated.plane.IsEmpty())
        return FUSION_FAILED;
    if (m_imageCount > 1) {
        int w0 = 0, h0 = 0;
        DwtBaseRegion(m_accumulated.plane.Width(), m_accumulated.plane.Height(), m_accumulated.levels, m_minBandSize,
                      w0, h0);
        CPlane base = m_accumulated.plane.View(0, 0, w0, h0);
        m_rule->FinishBase(base, *this);
    }
    m_transform.SetProgress(m_progress);
    if (int32_t result = m_transform.Inverse(m_workPlane, m_accumulated, *m_wavelet, *m_wavelet))
        return result;
    out = m_workPlane;
    return FUSION_OK;
}

CFusion* CFusionDWT::CreateReduced(int factor)
{
    const int levels = m_accumulated.levels - factor + 1;
    if (factor < 1 || levels < 0 || m_accumulated.plane.IsEmpty())
        return nullptr;
    CFusionDWT* reduced = new CFusionDWT();
    reduced->Init();
    reduced->m_imageCount = m_imageCount;
    reduced->m_state = m_state;
    if (factor == 1) {
        reduced->m_accumulated.plane = m_accumulated.plane.Clone();
        reduced->m_accumulated.levels = m_accumulated.levels;
        return reduced;
    }
    const int shift = factor - 1;
    reduced->m_accumulated.plane =
        m_accumulated.plane.View(0, 0, m_accumulated.plane.Width() >> shift, m_accumulated.plane.Height() >> shift)
            .Clone();
    reduced->m_accumulated.plane.Scale(1.0f / static_cast<float>(factor));
    reduced->m_accumulated.levels = levels;
    return reduced;
}

}  // namespace FUSION
