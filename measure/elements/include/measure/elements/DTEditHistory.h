// Undo and redo of an image's measurements. A step is the whole state
// before a change, so that every kind of edit (a new element, a moved
// point, a new name, a deletion, a calibration) goes back the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "DTMeasure.h"

// What undo keeps of an image: its elements as the project file stores
// them, and the calibration with its ruler's points, which the file keeps
// only in part.
struct DTEditState {
    std::vector<uint8_t> elements;
    DTCalibration calibration;
    std::vector<float> ruler;  // x and y of each point, in picture pixels
    float rulerLength = 0;     // centimetres

    bool operator==(const DTEditState& other) const;
    bool operator!=(const DTEditState& other) const { return !(*this == other); }
};

// The steps of one image. Observe is given the state after each action of
// the user; one unlike the last it saw makes that last one a step back and
// drops the steps forward. The oldest steps go beyond `limit`.
class DTEditHistory {
public:
    explicit DTEditHistory(size_t limit = 100) : m_limit(limit > 0 ? limit : 1) {}

    // Starts again from this state, with nothing to undo or redo.
    void Reset(const DTEditState& state);
    // True when the state is a new step (the first state only starts).
    bool Observe(const DTEditState& state);
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    size_t UndoCount() const { return m_undo.size(); }
    size_t RedoCount() const { return m_redo.size(); }
    // The state to go back (forward) to, which the history takes as the
    // last one seen; null when there is none.
    const DTEditState* Undo() { return Step(m_undo, m_redo); }
    const DTEditState* Redo() { return Step(m_redo, m_undo); }

private:
    const DTEditState* Step(std::deque<DTEditState>& from, std::deque<DTEditState>& to);

    size_t m_limit;
    bool m_started = false;
    DTEditState m_last;
    std::deque<DTEditState> m_undo;
    std::deque<DTEditState> m_redo;
};
