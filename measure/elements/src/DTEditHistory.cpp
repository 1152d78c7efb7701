/*
 * Keeps undo and redo as whole states, with m_last as the current one. Observe records a state
 * that differs from it, and Step moves the current state to one stack and takes its successor from
 * the other.
 */
#include "measure/elements/DTEditHistory.h"

#include <utility>

bool DTEditState::operator==(const DTEditState& other) const
{
    const DTCalibration& a = calibration;
    const DTCalibration& b = other.calibration;
    return elements == other.elements && ruler == other.ruler && rulerLength == other.rulerLength &&
           a.scale == b.scale && a.magnification == b.magnification && a.rulerLength == b.rulerLength &&
           a.rulerUnit == b.rulerUnit && a.calibrated == b.calibrated;
}

void DTEditHistory::Reset(const DTEditState& state)
{
    m_last = state;
    m_started = true;
    m_undo.clear();
    m_redo.clear();
}

bool DTEditHistory::Observe(const DTEditState& state)
{
    if (!m_started) {
        Reset(state);
        return false;
    }
    // A state just returned by Step equals m_last, so observing it again records no new edit.
    if (state == m_last)
        return false;
    m_undo.push_back(std::move(m_last));
    if (m_undo.size() > m_limit)
        m_undo.pop_front();
    // A new edit starts another branch, so undone states can no longer be redone.
    m_redo.clear();
    m_last = state;
    return true;
}

const DTEditState* DTEditHistory::Step(std::deque<DTEditState>& from, std::deque<DTEditState>& to)
{
    if (from.empty())
        return nullptr;
    to.push_back(std::move(m_last));
    m_last = std::move(from.back());
    from.pop_back();
    return &m_last;
}
