// Undo and redo of an image's measurement states.
#include "measure/elements/DTEditHistory.h"

#include <gtest/gtest.h>

namespace {

// A state told apart by its one element byte and its scale.
DTEditState State(uint8_t element, double scale = 1.0)
{
    DTEditState state;
    state.elements = {element};
    state.calibration.scale = scale;
    return state;
}

// 0xFF is an element no test uses, so a missing state fails the comparison instead of being
// dereferenced.
uint8_t ElementOf(const DTEditState* state) { return state != nullptr ? state->elements[0] : 0xFF; }

}  // namespace

TEST(EditHistory, EveryChangeIsAStepBackAndForward)
{
    DTEditHistory history;
    // The first state seen is only the starting point; there is nothing before it to go back to.
    EXPECT_FALSE(history.Observe(State(0)));
    EXPECT_FALSE(history.Observe(State(0))) << "an action that changed nothing is no step";
    for (uint8_t i = 1; i <= 60; ++i)
        EXPECT_TRUE(history.Observe(State(i)));
    EXPECT_EQ(history.UndoCount(), 60u);
    for (int i = 59; i >= 0; --i)
        EXPECT_EQ(ElementOf(history.Undo()), i);
    // Running out of steps leaves the position at state 0, which the next Observe relies on.
    EXPECT_EQ(history.Undo(), nullptr);
    // The state undo restored is the last one seen: no new step.
    EXPECT_FALSE(history.Observe(State(0)));
    for (uint8_t i = 1; i <= 60; ++i)
        EXPECT_EQ(ElementOf(history.Redo()), i);
    EXPECT_EQ(history.Redo(), nullptr);

    // A change after undoing drops the steps forward.
    history.Undo();
    // Two steps back from 60 stand at 58, so the new state 200 follows 58, and 59 and 60 are lost.
    history.Undo();
    ASSERT_TRUE(history.CanRedo());
    EXPECT_TRUE(history.Observe(State(200)));
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(ElementOf(history.Undo()), 58);
}

TEST(EditHistory, CalibrationAndRulerAreChangesToo)
{
    DTEditHistory history;
    // Reset supplies the starting state, so the first Observe after it already counts as a step.
    history.Reset(State(1));
    DTEditState calibrated = State(1, 0.01);
    calibrated.calibration.calibrated = true;
    EXPECT_TRUE(history.Observe(calibrated));
    // Copied from the previous state so that just one thing differs at a time.
    DTEditState unit = calibrated;
    unit.calibration.rulerUnit = DTUnitMillimetre;
    EXPECT_TRUE(history.Observe(unit));
    DTEditState moved = unit;
    moved.ruler = {0, 0, 100, 0};
    EXPECT_TRUE(history.Observe(moved));
    // Steps back one change at a time: first the ruler goes, then the unit returns to centimetres,
    // then the calibration is undone.
    EXPECT_EQ(history.Undo()->ruler.size(), 0u);
    EXPECT_EQ(history.Undo()->calibration.rulerUnit, DTUnitCentimetre);
    const DTEditState* first = history.Undo();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->calibration.calibrated);
    EXPECT_EQ(first->calibration.scale, 1.0);
}

TEST(EditHistory, TheOldestStepsGoBeyondTheLimit)
{
    // States 0 to 80 make 80 steps, of which the last 50 are kept, so the oldest state within
    // reach is 80 - 50 = 30.
    DTEditHistory history(50);
    for (uint8_t i = 0; i <= 80; ++i)
        history.Observe(State(i));
    EXPECT_EQ(history.UndoCount(), 50u);
    const DTEditState* state = nullptr;
    // The last pointer is read after the Undo that returned null, so that call must leave the
    // earlier state valid.
    while (const DTEditState* back = history.Undo())
        state = back;
    EXPECT_EQ(ElementOf(state), 30);
    // Reset starts again: a new picture's history.
    history.Reset(State(7));
    // The loop left 50 steps to redo, so the redo check shows that Reset drops them.
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}
