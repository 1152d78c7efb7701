/*
 * Feeds pictures one at a time to a derived fusion and hands out the combined result. AddPlane and
 * TakePlane put each picture in the shared work plane and note whether it may be overwritten, then
 * FuseAdded runs the derived FuseWorkPlane. Init must come first, as it sets the merge rule and
 * calls Start, which resets the count for a new series.
 */
#include "measure/imaging/fusion/Fusion.h"

namespace FUSION {

CFusion::~CFusion()
{
    m_imageCount = 0;
    m_state = FUSION_STATE_NEW;
    m_workPlane.Reset();
    m_progress = nullptr;
    m_rule = nullptr;
}

bool CFusion::Init()
{
    m_rule = new CMaxSelectRule();
    m_minBandSize = 16;
    m_progress = nullptr;
    if (!OnInit())
        return false;
    m_state = FUSION_STATE_INITIALISING;
    return Start();
}

bool CFusion::Start()
{
    m_imageCount = 0;
    m_state = OnStart() ? FUSION_STATE_READY : FUSION_STATE_REFUSED;
    return m_state != FUSION_STATE_REFUSED;
}

int32_t CFusion::AddPlane(const CPlane& plane)
{
    // The last picture's work plane is dead by now (whatever it still held
    // has been merged): let it go before its successor is made.
    if (&plane != &m_workPlane)
        m_workPlane.Reset();
    m_workPlane = ReadsWorkPlaneOnly() ? plane : plane.Clone();
    m_ownsWorkPlane = !ReadsWorkPlaneOnly();
    return FuseAdded();
}

int32_t CFusion::TakePlane(CPlane& plane)
{
    m_workPlane.Reset();
    m_workPlane = plane;
    // Dropping the caller's handle makes a count of 1 below mean that the fusion alone holds the
    // buffer.
    plane.Reset();
    // A plane that others still see is not the fusion's to overwrite.
    const bool alone = !m_workPlane.IsEmpty() && m_workPlane.Buffer()->refCount == 1;
    if (!alone && !ReadsWorkPlaneOnly())
        m_workPlane = m_workPlane.Clone();
    m_ownsWorkPlane = alone || !ReadsWorkPlaneOnly();
    return FuseAdded();
}

int32_t CFusion::TakePlane(CPlane& plane, const std::function<void(CPlane&)>& rewrite)
{
    m_rewrite = rewrite ? &rewrite : nullptr;
    const int32_t result = TakePlane(plane);
    // The pointer refers to the caller's function, so it must not outlive this call.
    m_rewrite = nullptr;
    return result;
}

int32_t CFusion::FuseAdded()
{
    const int32_t result = FuseWorkPlane();
    m_ownsWorkPlane = false;
    if (result != FUSION_OK)
        return FUSION_FAILED;
    // Counted only on success: FuseWorkPlane sees 0 for the first picture, also after a failed
    // first attempt.
    ++m_imageCount;
    m_state = FUSION_STATE_FUSED;
    return FUSION_OK;
}

int32_t CFusion::GetPlaneResult(CPlane& out)
{
    // With nothing fused yet, out stays untouched although the call succeeds.
    if (m_state != FUSION_STATE_FUSED)
        return FUSION_OK;
    return ComposeResult(out);
}

// Halves at least once, even when size is already within limit: with limit 16, 100 gives 50, 25,
// 12, and 10 gives 5.
int CFusion::BaseSize(int size, int limit)
{
    do {
        size >>= 1;
    } while (size > limit);
    return size;
}

}  // namespace FUSION
