#pragma once

#include "FusionRef.h"

namespace FUSION {

class CProgressCallback : public CRefTarget {
public:
    // True to go on, false to stop the running fusion step.
    virtual bool OnProgress(int value) = 0;
    // The value reported when a run is complete.
    virtual int GetRange() const { return 100; }
    virtual CProgressCallback* Clone() const = 0;
};

// Sits between the filter bank and the user's callback: turns filter lines
// into a share of the whole run and only passes on values that changed.
class CUserProgressCallback : public CProgressCallback {
public:
    bool OnProgress(int value) override;
    // The filter bank asks for the range to space its reports over the lines
    // of one level.
    int GetRange() const override { return m_levelTotal; }
    CProgressCallback* Clone() const override { return new CUserProgressCallback(); }

    // Every transform run starts from nothing, whatever an earlier run (of
    // this or any other fusion) reported last.
    void StartRun();
    void AddToRun(int lines) { m_runTotal += lines; }
    void SetLevelTotal(int lines) { m_levelTotal = lines; }
    void SetInner(const CRef<CProgressCallback>& inner) { m_inner = inner; }

    int StepCount() const { return m_stepCount; }
    int RunTotal() const { return m_runTotal; }
    int LevelTotal() const { return m_levelTotal; }
    int LastReported() const { return m_lastReported; }

private:
    int32_t m_stepCount = 0;
    int32_t m_levelTotal = 0;
    int32_t m_runTotal = 0;
    CRef<CProgressCallback> m_inner;
    int32_t m_lastReported = 0;
};

}  // namespace FUSION
