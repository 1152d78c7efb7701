/*
 * Checks the merge rule that fuses planes and the wrapper that turns work steps into progress
 * values. The rule tests build small planes, let the rule write into the accumulated one and
 * compare single coefficients, for real and complex data alike. The progress tests put a recording
 * callback behind the wrapper, start a run, add its step total and then call once per step. What
 * the recorder holds afterwards shows which values were passed on and which were dropped.
 */
#include "measure/imaging/fusion/Fusion.h"
#include "measure/imaging/fusion/FusionProgress.h"
#include "measure/imaging/fusion/FusionRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace FUSION;

namespace {

// Builds a plane one row high, with as many columns as there are values, so tests address the
// values as At(x, 0).
CPlane PlaneOf(std::initializer_list<float> values)
{
    CPlane plane;
    plane.Create(static_cast<int>(values.size()), 1);
    int x = 0;
    for (float v : values)
        plane.At(x++, 0) = v;
    return plane;
}

// Records every value it is given; answers false from the given call on.
class CRecordingCallback : public CProgressCallback {
public:
    explicit CRecordingCallback(int stopAtCall = -1) : m_stopAtCall(stopAtCall) {}
    bool OnProgress(int value) override
    {
        values.push_back(value);
        // The value is stored before the count is compared, so a stopAtCall of 1 already refuses
        // the first call. A negative stopAtCall never refuses.
        return m_stopAtCall < 0 || static_cast<int>(values.size()) < m_stopAtCall;
    }
    // The copy takes over the stopping point but not the recorded values, so its count starts
    // again from zero.
    CProgressCallback* Clone() const override { return new CRecordingCallback(m_stopAtCall); }
    std::vector<int> values;

private:
    int m_stopAtCall;
};

}  // namespace

TEST(MaxSelectRule, DetailKeepsTheLargerMagnitudeAndTheEarlierOnTies)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float acc, add, expected;
    } cases[] = {
        {3.0f, -5.0f, -5.0f},                                           // the sign comes with the larger magnitude
        {-5.0f, 3.0f, -5.0f}, {2.0f, 2.0f, 2.0f}, {2.0f, -2.0f, 2.0f},  // equal magnitude: the earlier stays
        {1.0f, nan, 1.0f},                                              // NaN never wins
    };
    CMaxSelectRule rule;
    for (const auto& c : cases) {
        CPlane acc = PlaneOf({c.acc});
        rule.MergeDetail(acc, PlaneOf({c.add}));
        EXPECT_EQ(acc.At(0, 0), c.expected) << c.acc << " vs " << c.add;
    }
}

TEST(MaxSelectRule, RowsMergeAsSingleCoefficientsDo)
{
    // Rows are merged several coefficients at a time: ties, signed zeros,
    // NaNs and infinities must come out as merged one by one.
    const float specials[] = {0.0f,
                              -0.0f,
                              2.0f,
                              -2.0f,
                              3.0f,
                              4.0f,
                              -5.0f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              1e-40f};
    // 37 is odd, so merging in blocks of 4, 8 or 16 leaves a remainder at the end of the row,
    // which is checked too.
    const int n = 37, count = sizeof specials / sizeof specials[0];
    CPlane accRe, accIm, addRe, addIm;
    for (CPlane* p : {&accRe, &accIm, &addRe, &addIm})
        p->Create(n, 1);
    for (int x = 0; x < n; ++x) {
        // The four index formulas run through the list at different paces to vary the pairs. At x
        // = 1, for example, accRe gets -0.0 and addRe gets specials[10 % 10], which is 0.0: a tie
        // that differs only in sign.
        accRe.At(x, 0) = specials[x % count];
        accIm.At(x, 0) = specials[(x / 3) % count];
        addRe.At(x, 0) = specials[(x * 7 + 3) % count];
        addIm.At(x, 0) = specials[(x / 2 + 1) % count];
    }
    CMaxSelectRule rule;
    // Merging overwrites its first arguments, so the row pass works on clones and leaves accRe and
    // accIm intact for the single pass below.
    CPlane detail = accRe.Clone(), re = accRe.Clone(), im = accIm.Clone();
    rule.MergeDetail(detail, addRe);
    rule.MergeDetailComplex(re, im, addRe, addIm);
    for (int x = 0; x < n; ++x) {
        // A view shares its pixels with the plane it came from. Without Clone the single merges
        // would write into accRe and accIm.
        CPlane oneDetail = accRe.View(x, 0, 1, 1).Clone(), oneRe = accRe.View(x, 0, 1, 1).Clone(),
               oneIm = accIm.View(x, 0, 1, 1).Clone();
        rule.MergeDetail(oneDetail, addRe.View(x, 0, 1, 1));
        rule.MergeDetailComplex(oneRe, oneIm, addRe.View(x, 0, 1, 1), addIm.View(x, 0, 1, 1));
        // Bytes are compared because == would accept 0.0 for -0.0 and reject a NaN that equals its
        // counterpart bit for bit.
        EXPECT_EQ(std::memcmp(&detail.At(x, 0), &oneDetail.At(0, 0), sizeof(float)), 0) << x;
        EXPECT_EQ(std::memcmp(&re.At(x, 0), &oneRe.At(0, 0), sizeof(float)), 0) << x;
        EXPECT_EQ(std::memcmp(&im.At(x, 0), &oneIm.At(0, 0), sizeof(float)), 0) << x;
    }
}

TEST(MaxSelectRule, MergesWalkTheAddedRectangleOnly)
{
    CMaxSelectRule rule;
    CPlane acc = PlaneOf({1, 1, 1, 1});
    CPlane add = PlaneOf({2, 2, 2, 2});
    // The added view covers columns 0 and 1 only: these become 1 + 2 = 3, while column 2 keeps its
    // 1.
    rule.MergeBase(acc, add.View(0, 0, 2, 1));
    EXPECT_EQ(acc.At(1, 0), 3.0f);
    EXPECT_EQ(acc.At(2, 0), 1.0f);
    // A smaller accumulated plane limits the walk instead of being overrun.
    CPlane small = acc.View(0, 0, 1, 1);
    // The merge through the view shows up in acc itself: column 0 goes from 3 to 9, and column 1
    // lies outside the view.
    rule.MergeDetail(small, PlaneOf({9, 9, 9, 9}));
    EXPECT_EQ(acc.At(0, 0), 9.0f);
    EXPECT_EQ(acc.At(1, 0), 3.0f);
}

TEST(MaxSelectRule, ComplexDetailMovesBothPartsTogether)
{
    CMaxSelectRule rule;
    // (3, 4) and (0, 5) have equal moduli: the accumulated pair stays.
    // (1, 1) loses to (0, -2); (3, 0) beats (2, 2).
    CPlane accRe = PlaneOf({3, 1, 3}), accIm = PlaneOf({4, 1, 0});
    // Squared moduli decide: 2 against 4 in column 1, 9 against 8 in column 2. Adding magnitudes
    // instead would give 3 against 4 there and pick the wrong pair.
    rule.MergeDetailComplex(accRe, accIm, PlaneOf({0, 0, 2}), PlaneOf({5, -2, 2}));
    EXPECT_EQ(accRe.At(0, 0), 3.0f);
    EXPECT_EQ(accIm.At(0, 0), 4.0f);
    EXPECT_EQ(accRe.At(1, 0), 0.0f);
    EXPECT_EQ(accIm.At(1, 0), -2.0f);
    EXPECT_EQ(accRe.At(2, 0), 3.0f);
    EXPECT_EQ(accIm.At(2, 0), 0.0f);

    // The base merge adds part by part to what the detail merge left: (3, 4) + (1, 2) = (4, 6).
    rule.MergeBaseComplex(accRe, accIm, PlaneOf({1, 1, 1}), PlaneOf({2, 2, 2}));
    EXPECT_EQ(accRe.At(0, 0), 4.0f);
    EXPECT_EQ(accIm.At(0, 0), 6.0f);
}

namespace {

// A fusion whose steps succeed without doing any work, so a test can use it just for the number of
// planes added.
class CCountedFusion : public CFusion {
public:
    CFusion* CreateReduced(int) override { return nullptr; }
    bool OnInit() override { return true; }
    bool OnStart() override { return true; }
    int32_t FuseWorkPlane() override { return FUSION_OK; }
    int32_t ComposeResult(CPlane&) override { return FUSION_OK; }
};

}  // namespace

TEST(MaxSelectRule, FinishBaseTurnsTheSumIntoTheMean)
{
    CRef<CCountedFusion> fusion(new CCountedFusion());
    fusion->Init();
    CPlane one;
    one.Create(1, 1);
    for (int i = 0; i < 4; ++i)
        fusion->AddPlane(one);
    CMaxSelectRule rule;
    CPlane re = PlaneOf({8, 4}), im = PlaneOf({-4, 2});
    // Four planes were added, so each sum is divided by 4, as in 2 / 4 = 0.5. Their 1 x 1 size
    // need not match the sums.
    rule.FinishBaseComplex(re, im, *fusion);
    EXPECT_EQ(re.At(0, 0), 2.0f);
    EXPECT_EQ(re.At(1, 0), 1.0f);
    EXPECT_EQ(im.At(0, 0), -1.0f);
    EXPECT_EQ(im.At(1, 0), 0.5f);
}

TEST(UserProgress, ScalesStepsToTheInnerRangeAndSkipsRepeats)
{
    CRef<CRecordingCallback> inner(new CRecordingCallback());
    CUserProgressCallback wrapper;
    wrapper.SetInner(inner);
    wrapper.StartRun();
    wrapper.AddToRun(120);
    EXPECT_TRUE(wrapper.OnProgress(0));  // 100 / 120 -> 0: nothing new
    EXPECT_TRUE(inner->values.empty());
    EXPECT_TRUE(wrapper.OnProgress(0));  // 200 / 120 -> 1
    ASSERT_EQ(inner->values, std::vector<int>{1});
    // Step n gives n * 100 / 120 rounded down. Steps 6 and 7 both give 5, which is reported once.
    // The quotient grows by less than one per step, so no value from 1 to 100 is missed.
    for (int step = 3; step <= 120; ++step)
        wrapper.OnProgress(0);
    EXPECT_EQ(inner->values.size(), 100u);
    EXPECT_EQ(inner->values.back(), 100);
}

TEST(UserProgress, EveryRunReportsLikeTheFirst)
{
    // Two runs (of two wrappers, as two fusion objects have) that reach the
    // same values must both report them.
    for (int run = 0; run < 2; ++run) {
        CRef<CRecordingCallback> inner(new CRecordingCallback());
        CUserProgressCallback wrapper;
        wrapper.SetInner(inner);
        wrapper.StartRun();
        wrapper.AddToRun(2);
        wrapper.OnProgress(0);
        wrapper.OnProgress(0);
        EXPECT_EQ(inner->values, (std::vector<int>{50, 100})) << "run " << run;
        // The same wrapper started again reports again.
        wrapper.StartRun();
        // One step of one gives 100, the same value that ended the previous run. It gets through
        // only if StartRun clears both the last reported value and the old total.
        wrapper.AddToRun(1);
        wrapper.OnProgress(0);
        EXPECT_EQ(inner->values.back(), 100) << "run " << run;
        EXPECT_EQ(inner->values.size(), 3u) << "run " << run;
    }
}

TEST(UserProgress, PassesTheStopRequestOnAndIgnoresAnEmptyRun)
{
    CRef<CRecordingCallback> inner(new CRecordingCallback(1));
    CUserProgressCallback wrapper;
    wrapper.SetInner(inner);
    wrapper.StartRun();
    EXPECT_TRUE(wrapper.OnProgress(0));  // no run total: nothing to scale by
    EXPECT_TRUE(inner->values.empty());
    wrapper.StartRun();
    wrapper.AddToRun(1);
    EXPECT_FALSE(wrapper.OnProgress(0));
    wrapper.SetLevelTotal(64);
    EXPECT_EQ(wrapper.GetRange(), 64);
    CRef<CProgressCallback> copy(wrapper.Clone());
    // The inner callback would refuse this call as well, so the true answer shows that the clone
    // is not connected to it.
    EXPECT_TRUE(copy->OnProgress(0));  // no inner callback: goes on
}
