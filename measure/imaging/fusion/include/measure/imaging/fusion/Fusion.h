#pragma once

#include "FusionPlane.h"
#include "FusionProgress.h"
#include "FusionRef.h"
#include "FusionRule.h"

#include <cstdint>
#include <functional>

namespace FUSION {

// Result codes shared by the whole engine.
enum : int32_t {
    FUSION_OK = 0,
    FUSION_STOPPED = 1,  // the progress callback asked to stop
    FUSION_FAILED = 4,   // a fuse step failed
};

// Life-cycle states of a fusion object.
enum : int32_t {
    FUSION_STATE_NEW = 0,
    FUSION_STATE_INITIALISING = 1,
    FUSION_STATE_READY = 2,
    FUSION_STATE_FUSED = 3,
    FUSION_STATE_REFUSED = 5,
};

// Whether a band of w x h is split into a coarser level: both sides at
// least the minimum and even.
inline bool CanSplitBand(int w, int h, int minWidth, int minHeight)
{
    return w >= minWidth && h >= minHeight && w > 1 && h > 1 && w % 2 == 0 && h % 2 == 0;
}

// One colour plane's fusion: Init, AddPlane once per picture, GetPlaneResult
// once. Composing works on the accumulated state in place, so a second
// GetPlaneResult does not give the same plane again.
class CFusion : public CRefTarget {
public:
    CFusion() = default;
    ~CFusion() override;

    // A new object of the same method with a coarser copy of the accumulated
    // state; null when the factor does not name a level that exists.
    virtual CFusion* CreateReduced(int factor) = 0;
    virtual bool OnInit() = 0;
    virtual bool OnStart() = 0;
    virtual int32_t FuseWorkPlane() = 0;
    virtual int32_t ComposeResult(CPlane& out) = 0;
    virtual bool NeedsPowerOfTwo() const { return false; }
    // A method whose FuseWorkPlane only reads the work plane fuses the
    // caller's plane itself rather than a copy of it.
    virtual bool ReadsWorkPlaneOnly() const { return false; }
    // Whether the work plane is the fusion's own to overwrite (TakePlane).
    bool OwnsWorkPlane() const { return m_ownsWorkPlane; }
    // Whether the caller can write an owned work plane's elements again, and
    // doing so.
    bool CanRewriteWorkPlane() const { return m_ownsWorkPlane && m_rewrite; }
    void RewriteWorkPlane() { (*m_rewrite)(m_workPlane); }

    bool Init();
    bool Start();
    int32_t AddPlane(const CPlane& plane);
    // AddPlane for a plane the caller needs no more: the fusion works in it
    // rather than in a copy where it can, and plane is empty afterwards.
    int32_t TakePlane(CPlane& plane);
    // TakePlane for a caller that can write the plane's elements again as
    // they were handed in (rewrite, called during this call only): a method
    // that reads the picture twice then works in the plane the first time as
    // well, rather than keep the picture beside it.
    int32_t TakePlane(CPlane& plane, const std::function<void(CPlane&)>& rewrite);
    int32_t GetPlaneResult(CPlane& out);

    // Halves size at least once and until it is not above limit.
    static int BaseSize(int size, int limit);

    // Fusion objects report nothing until a caller installs a callback here.
    void SetProgressCallback(const CRef<CProgressCallback>& callback) { m_progress = callback; }
    const CRef<CProgressCallback>& GetProgressCallback() const { return m_progress; }

    int32_t GetState() const { return m_state; }
    int32_t GetImageCount() const { return m_imageCount; }
    int32_t GetMinBandSize() const { return m_minBandSize; }
    CFusionRule* GetRule() const { return m_rule.Get(); }
    const CPlane& GetWorkPlane() const { return m_workPlane; }

protected:
    CRef<CFusionRule> m_rule;
    CRef<CProgressCallback> m_progress;
    int32_t m_state = FUSION_STATE_NEW;
    int32_t m_minBandSize = 0;
    int32_t m_imageCount = 0;
    CPlane m_workPlane;

private:
    int32_t FuseAdded();

    bool m_ownsWorkPlane = false;
    const std::function<void(CPlane&)>* m_rewrite = nullptr;
};

}  // namespace FUSION
