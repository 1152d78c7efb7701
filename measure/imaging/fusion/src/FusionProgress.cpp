/*
 * Counts steps over a run and forwards them, scaled to the inner callback's range, only when the
 * scaled value changes.
 */
#include "measure/imaging/fusion/FusionProgress.h"

namespace FUSION {

void CUserProgressCallback::StartRun()
{
    m_stepCount = 0;
    m_runTotal = 0;
    m_lastReported = 0;
}

bool CUserProgressCallback::OnProgress(int)
{
    ++m_stepCount;
    if (!m_inner || m_runTotal <= 0)
        return true;
    // Range 100, step 50 of 200 gives 25.
    const int n = static_cast<int>(static_cast<int64_t>(m_stepCount) * m_inner->GetRange() / m_runTotal);
    if (n == m_lastReported)
        return true;
    m_lastReported = n;
    return m_inner->OnProgress(n);
}

}  // namespace FUSION
