/*
 * Tests a sorted set of integer intervals whose begin belongs to them and whose end does not, and
 * in which overlapping or touching intervals become one. make builds a set through insert, and
 * ranges reads it back by index for comparison with a written-out list. The random test instead
 * keeps a plain std::set of single values beside it and turns that into the same form with the
 * second ranges overload.
 */
#include "Utils/IntervalSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

using Corvane::Utils::CIntervalSet;
typedef CIntervalSet::Range Range;
typedef std::vector<Range> Ranges;

namespace {

// Reads by index, so a comparison checks the stored order as well as the intervals themselves.
Ranges ranges(CIntervalSet const& set)
{
    Ranges out;
    for (unsigned i = 0; i < set.size(); ++i)
        out.push_back(set.get(static_cast<int>(i)));
    return out;
}

// Goes through insert, so a fault there also shows up in the erase and merge tables.
CIntervalSet make(Ranges const& rs)
{
    CIntervalSet set;
    for (Range const& r : rs)
        set.insert(r);
    return set;
}

// Intervals of a plain set of values, joined where they touch.
Ranges ranges(std::set<int> const& values)
{
    Ranges out;
    for (int v : values) {
        // An interval ends one past its last value, so 3, 4, 7 gives {3, 4}, grows it to {3, 5},
        // then opens {7, 8}. This needs the ascending order in which std::set is walked.
        if (!out.empty() && out.back().second == v)
            ++out.back().second;
        else
            out.push_back(Range(v, v + 1));
    }
    return out;
}

}  // namespace

TEST(IntervalSet, InsertAndEraseJoinAndSplit)
{
    struct Case {
        char const* what;
        Ranges start;
        bool insert;
        Range range;
        Ranges expected;
    };
    // In "bridging touch", {20, 30} meets both neighbours and three intervals become {10, 40}. In
    // "split", 12 is erased and 15 is kept, as the erased end is exclusive.
    Case const cases[] = {
        {"empty range", {{10, 20}}, true, {5, 5}, {{10, 20}}},
        {"reversed range", {{10, 20}}, true, {30, 25}, {{10, 20}}},
        {"erase reversed", {{10, 20}}, false, {15, 12}, {{10, 20}}},
        {"touching end", {{10, 20}}, true, {20, 30}, {{10, 30}}},
        {"touching begin", {{10, 20}}, true, {5, 10}, {{5, 20}}},
        {"out of order", {{30, 40}}, true, {10, 20}, {{10, 20}, {30, 40}}},
        {"inside", {{10, 20}}, true, {12, 15}, {{10, 20}}},
        {"covering several", {{10, 20}, {30, 40}, {50, 60}}, true, {15, 55}, {{10, 60}}},
        {"covering all", {{10, 20}, {30, 40}}, true, {0, 100}, {{0, 100}}},
        {"bridging touch", {{10, 20}, {30, 40}}, true, {20, 30}, {{10, 40}}},
        {"split", {{10, 20}}, false, {12, 15}, {{10, 12}, {15, 20}}},
        {"erase whole", {{10, 20}}, false, {10, 20}, {}},
        {"erase in gap", {{10, 20}}, false, {0, 5}, {{10, 20}}},
        {"erase tail", {{10, 20}}, false, {15, 20}, {{10, 15}}},
        {"erase head", {{10, 20}}, false, {5, 15}, {{15, 20}}},
        {"erase across", {{10, 20}, {30, 40}}, false, {5, 25}, {{30, 40}}},
        {"erase middle of two", {{10, 20}, {30, 40}}, false, {15, 35}, {{10, 15}, {35, 40}}},
    };
    for (Case const& c : cases) {
        CIntervalSet set = make(c.start);
        if (c.insert)
            set.insert(c.range);
        else
            set.erase(c.range);
        EXPECT_EQ(ranges(set), c.expected) << c.what;
    }
}

TEST(IntervalSet, AgreesWithAPlainSetUnderRandomEdits)
{
    std::mt19937 rng(99);
    CIntervalSet set;
    std::set<int> model;
    for (int step = 0; step < 3000; ++step) {
        int const b = static_cast<int>(rng() % 200) - 100;
        // Lengths run from -5 to 24, so some edits are empty or reversed. The set must ignore
        // them, just as the loop over the model does not run for them.
        int const e = b + static_cast<int>(rng() % 30) - 5;
        // About two inserts for each erase, so that intervals build up and still get cut.
        bool const insert = rng() % 3 != 0;
        if (insert)
            set.insert(Range(b, e));
        else
            set.erase(Range(b, e));
        for (int v = b; v < e; ++v) {
            if (insert)
                model.insert(v);
            else
                model.erase(v);
        }
        // Stops at the first difference, since later steps would only build on it; the fixed seed
        // makes the step number repeatable.
        ASSERT_EQ(ranges(set), ranges(model)) << "step " << step;
    }
    // find: the first interval whose end is not below the value.
    Ranges const rs = ranges(model);
    // Edits reach from -100 to an end of 123, so this span also asks for values before the first
    // interval and after the last, where -1 is expected.
    for (int v = -120; v < 140; ++v) {
        int expected = -1;
        for (std::size_t i = 0; i < rs.size(); ++i) {
            if (rs[i].second >= v) {
                expected = static_cast<int>(i);
                break;
            }
        }
        ASSERT_EQ(set.find(v), expected) << v;
    }
}

TEST(IntervalSet, FindSizeClearCopyAndSwap)
{
    CIntervalSet set = make({{10, 20}, {30, 40}});
    int const values[] = {5, 10, 15, 20, 25, 40, 41};
    // 20 still finds the first interval because find compares with the end itself. 25 lies in the
    // gap and gets the next interval, and 41 is past the last end.
    int const expected[] = {0, 0, 0, 0, 1, 1, -1};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(set.find(values[i]), expected[i]) << values[i];
    EXPECT_EQ(CIntervalSet().find(0), -1);

    EXPECT_EQ(set.size(), 2u);
    EXPECT_FALSE(set.empty());
    CIntervalSet copy(set);
    CIntervalSet assigned;
    assigned = set;
    // Both copies are read after this, so they must not share storage that clearing the source
    // would empty.
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(ranges(copy), (Ranges{{10, 20}, {30, 40}}));
    EXPECT_EQ(ranges(assigned), (Ranges{{10, 20}, {30, 40}}));

    CIntervalSet other = make({{1, 2}});
    copy.swap(other);
    EXPECT_EQ(ranges(copy), (Ranges{{1, 2}}));
    EXPECT_EQ(ranges(other), (Ranges{{10, 20}, {30, 40}}));
}

TEST(IntervalSet, MergeIsTheUnion)
{
    struct Case {
        Ranges a, b, expected;
    };
    // In the fourth row {3, 12} links {0, 5} and {10, 15} into {0, 15}, while {45, 46} disappears
    // inside {40, 50}.
    Case const cases[] = {
        {{{10, 20}}, {{20, 30}, {50, 60}}, {{10, 30}, {50, 60}}},
        {{{10, 20}}, {}, {{10, 20}}},
        {{}, {{10, 20}}, {{10, 20}}},
        {{{0, 5}, {10, 15}, {40, 50}}, {{3, 12}, {20, 30}, {45, 46}}, {{0, 15}, {20, 30}, {40, 50}}},
        {{{10, 20}}, {{10, 30}}, {{10, 30}}},
        {{{10, 30}}, {{10, 20}}, {{10, 30}}},
    };
    for (Case const& c : cases) {
        CIntervalSet a = make(c.a);
        CIntervalSet const b = make(c.b);
        // The union is read from what merge returns, and its argument must come out unchanged.
        EXPECT_EQ(ranges(a.merge(b)), c.expected);
        EXPECT_EQ(ranges(b), c.b);
    }
}

using IntervalSetDeathTest = ::testing::Test;

TEST(IntervalSetDeathTest, IndexOutsideTheSetEndsTheProcess)
{
    CIntervalSet set;
    set.insert(Range(1, 2));
    // An interval takes two keys, so index 1 needs key 3 while one interval has only two. Index -1
    // gives -1, which becomes a huge size_t and fails the same comparison.
    char const* const report = "assertion \\(size_t\\(index \\* 2 \\+ 1\\) < m_internal->keys.size\\(\\)\\)";
    EXPECT_DEATH(set.get(1), report);
    EXPECT_DEATH(set.get(-1), report);
    EXPECT_DEATH(set.get(0x7FFFFFFF), report);
}
