#include "FusionLaplace.h"

#include "FusionParallel.h"

namespace FUSION {

namespace {

const float kKernel5[5] = {0.0413f, 0.2414f, 0.4346f, 0.2414f, 0.0413f};
const float kKernel3[3] = {0.2631f, 0.4738f, 0.2631f};

}  // namespace

void CFusionLaplace::SetKernel(int choice)
{
    if (choice == 0 || choice == 1)
        m_kernelChoice = choice;
}

bool CFusionLaplace::SelectKernel(const float*& kernel, int& taps) const
{
    if (m_kernelChoice == 1) {
        kernel = kKernel5;
        taps = 5;
        return true;
    }
    if (m_kernelChoice == 0) {
        kernel = kKernel3;
        taps = 3;
        return true;
    }
    return false;
}

void CFusionLaplace::SetProgress()
{
    if (!m_progress) {
        m_filter.SetCallback(nullptr);
        m_progressWrapper = nullptr;
        return;
    }
    if (!m_progressWrapper)
        m_progressWrapper = new CUserProgressCallback();
    m_progressWrapper->SetInner(m_progress);
    m_filter.SetCallback(CRef<CProgressCallback>(m_progressWrapper));
}

int CFusionLaplace::StartDecompose(const CPlane& plane, int minWidth, int minHeight)
{
    int levels = 0;
    if (m_progressWrapper)
        m_progressWrapper->StartRun();
    for (int w = plane.Width(), h = plane.Height(); CanSplitBand(w, h, minWidth, minHeight); w /= 2, h /= 2) {
        ++levels;
        if (m_progressWrapper)
            m_progressWrapper->AddToRun(w + h);
    }
    return levels;
}

int32_t CFusionLaplace::SplitLevel(CPlane& work, CPlane& detail, const float* kernel, int taps)
{
    if (m_progressWrapper)
        m_progressWrapper->SetLevelTotal(2 * (work.Width() + work.Height()));
    detail = work.Clone();
    if (int32_t result = m_filter.Reduce2D(work, kernel, kernel, taps))
        return result;
    CPlane reduced = work.TopLeftQuarter().Clone();
    if (int32_t result = m_filter.Expand2D(work, kernel, kernel, taps))
        return result;
    ForEachRow(work.Height(), work.Width(), [&](int y) {
        float* d = detail.RowPtr(y);
        const float* expanded = work.RowPtr(y);
        for (int x = 0; x < work.Width(); ++x)
            d[x] -= expanded[x];
    });
    work = reduced;
    return FUSION_OK;
}

int32_t CFusionLaplace::Decompose(CRef<CPyramid>& pyramid, CPlane plane, int minWidth, int minHeight)
{
    const int levels = StartDecompose(plane, minWidth, minHeight);
    CPyramid* node = new CPyramid();
    pyramid = node;

    const float* kernel = nullptr;
    int taps = 0;
    if (!SelectKernel(kernel, taps)) {
        node->plane = plane.Clone();
        return FUSION_FAILED;
    }

    CPlane work = plane;
    plane.Reset();
    for (int k = 0; k < levels; ++k) {
        if (int32_t result = SplitLevel(work, node->plane, kernel, taps))
            return result;
        node->next = new CPyramid();
        node->next->previous = node;
        node = node->next;
    }
    // With no level to split, the base is a copy: the caller's plane stays
    // as it was.
    node->plane = levels > 0 ? work : work.Clone();
    return FUSION_OK;
}

int32_t CFusionLaplace::Reconstruct(const CRef<CPyramid>& pyramid)
{
    if (!pyramid)
        return FUSION_FAILED;
    CPyramid* first = pyramid.Get();
    CPyramid* base = first;
    if (m_progressWrapper)
        m_progressWrapper->StartRun();
    for (CPyramid* node = first; node; node = node->next) {
        if (m_progressWrapper)
            m_progressWrapper->AddToRun(node->plane.Width() + node->plane.Height());
        base = node;
    }

    CPlane result;
    result.Create(first->plane.Width(), first->plane.Height());
    for (int y = 0; y < base->plane.Height(); ++y) {
        const float* from = base->plane.RowPtr(y);
        float* to = result.RowPtr(y);
        for (int x = 0; x < base->plane.Width(); ++x)
            to[x] = from[x];
    }
    m_workPlane = result;

    const float* kernel = nullptr;
    int taps = 0;
    if (!SelectKernel(kernel, taps))
        return FUSION_FAILED;

    for (CPyramid* node = base; node != first;) {
        CPlane region = m_workPlane.View(0, 0, 2 * node->plane.Width(), 2 * node->plane.Height());
        if (m_progressWrapper)
            m_progressWrapper->SetLevelTotal(region.Width() + region.Height());
        if (int32_t status = m_filter.Expand2D(region, kernel, kernel, taps))
            return status;
        node = node->previous;
        ForEachRow(region.Height(), region.Width(), [&](int y) {
            float* to = region.RowPtr(y);
            const float* detail = node->plane.RowPtr(y);
            for (int x = 0; x < region.Width(); ++x)
                to[x] += detail[x];
        });
    }
    return FUSION_OK;
}

int32_t CFusionLaplace::FuseWorkPlane()
{
    // Whatever the work plane held is merged or kept elsewhere when this
    // returns: let it go rather than hold a dead plane until the next picture.
    const CPlaneRelease releaseWorkPlane{m_workPlane};
    SetProgress();
    if (m_imageCount == 0)
        return Decompose(m_pyramid, m_workPlane, m_minBandSize, m_minBandSize);

    // Pyramids of pictures of different sizes do not line up level by level.
    if (!m_pyramid || m_pyramid->plane.Width() != m_workPlane.Width() ||
        m_pyramid->plane.Height() != m_workPlane.Height())
        return FUSION_FAILED;

    if (m_progressWrapper) {
        // A stop request may come at any level: merge nothing until the
        // whole pyramid is made, so that a stopped picture leaves the
        // accumulated pyramid as it was.
        CRef<CPyramid> added;
        if (int32_t result = Decompose(added, m_workPlane, m_minBandSize, m_minBandSize))
            return result;
        for (CPyramid *acc = m_pyramid.Get(), *add = added.Get(); acc && add; acc = acc->next, add = add->next) {
            if (acc->next)
                m_rule->MergeDetail(acc->plane, add->plane);
            else
                m_rule->MergeBase(acc->plane, add->plane);
        }
        return FUSION_OK;
    }

    // Nothing can stop the filtering: each level's detail is merged as soon
    // as it is made and let go, and the work plane shrinks to the reduced
    // quarter, so only one level of the new pyramid exists at a time. Each
    // merge reads only its own level, so the result is the same.
    const float* kernel = nullptr;
    int taps = 0;
    if (!SelectKernel(kernel, taps))
        return FUSION_FAILED;
    StartDecompose(m_workPlane, m_minBandSize, m_minBandSize);
    CPlane work = m_workPlane;
    m_workPlane.Reset();
    CPyramid* acc = m_pyramid.Get();
    for (; acc->next; acc = acc->next) {
        if (work.Width() >= 8 && work.Height() >= 8 && work.Buffer()->refCount == 1) {
            // The detail is made in the work plane itself: it is reduced
            // into a plane of half its width, and the expansion of that is
            // subtracted from it.
            CPlane half, reduced;
            half.CreateUninitialised(work.Width() / 2, work.Height());
            m_filter.ReduceInto(work, half, kernel, taps);
            reduced = half.View(0, 0, work.Width() / 2, work.Height() / 2).Clone();
            m_filter.ExpandSubtract(half, work, kernel, taps);
            half.Reset();
            m_rule->MergeDetail(acc->plane, work);
            work = reduced;
            continue;
        }
        CPlane detail;
        if (int32_t result = SplitLevel(work, detail, kernel, taps))
            return result;
        m_rule->MergeDetail(acc->plane, detail);
    }
    m_rule->MergeBase(acc->plane, work);
    return FUSION_OK;
}

int32_t CFusionLaplace::ComposeResult(CPlane& out)
{
    SetProgress();
    if (!m_pyramid)
        return FUSION_FAILED;
    if (m_imageCount > 1) {
        CPyramid* base = m_pyramid.Get();
        while (base->next)
            base = base->next;
        m_rule->FinishBase(base->plane, *this);
    }
    if (int32_t result = Reconstruct(m_pyramid))
        return result;
    out = m_workPlane;
    return FUSION_OK;
}

CFusion* CFusionLaplace::CreateReduced(int factor)
{
    if (factor < 1 || !m_pyramid)
        return nullptr;
    CPyramid* source = m_pyramid.Get();
    for (int level = 1; level < factor && source; ++level)
        source = source->next;
    if (!source)
        return nullptr;

    CFusionLaplace* reduced = new CFusionLaplace();
    reduced->Init();
    reduced->m_kernelChoice = m_kernelChoice;
    reduced->m_imageCount = m_imageCount;
    reduced->m_state = m_state;
    CPyramid* tail = nullptr;
    for (; source; source = source->next) {
        CPyramid* node = new CPyramid();
        node->plane = source->plane.Clone();
        if (tail) {
            tail->next = node;
            node->previous = tail;
        } else {
            reduced->m_pyramid = node;
        }
        tail = node;
    }
    return reduced;
}

}  // namespace FUSION
