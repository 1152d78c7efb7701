#include "Panels/StripItems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Strip;

namespace {

// Records what the row would notify its holder of.
struct Recorder : ItemsListener {
    std::vector<std::string> events;
    void ItemChanged(int index, int newState, int oldState) override
    {
        events.push_back("changed " + std::to_string(index) + " " + std::to_string(newState) + "<-" +
                         std::to_string(oldState));
    }
    void ItemRemoved(int index, void* data, Removal why) override
    {
        events.push_back(std::string(why == Removal::Evicted ? "evicted " : "removed ") + std::to_string(index) + " " +
                         *static_cast<std::string*>(data));
    }
};

struct StripItemsTest : ::testing::Test {
    Recorder recorder;
    Items items{&recorder};
    std::vector<std::string> names;

    void Fill(int count)
    {
        names.reserve(400);
        for (int i = 0; i < count; ++i) {
            names.push_back("p" + std::to_string(names.size()));
            items.Add(&names.back());
        }
    }
    std::string Order() const
    {
        std::string order;
        for (int i = 0; i < items.Count(); ++i)
            order += *static_cast<std::string*>(items.Data(i)) + (items.Selected(i) ? "*" : "") + " ";
        return order;
    }
};

}  // namespace

TEST(StripItemsPolicy, OnlyTheUsersRemoveCommandDeletesFiles)
{
    struct Case {
        Removal why;
        bool deleteFiles, shift, deletes;
    } cases[] = {
        {Removal::User, false, false, false},    // PRemove
        {Removal::User, true, false, true},      // PDelete
        {Removal::User, false, true, true},      // PRemove with Shift held
        {Removal::Evicted, false, true, false},  // a snapshot while Shift is down
        {Removal::Evicted, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeletesFile(c.why, c.deleteFiles, c.shift), c.deletes) << c.deleteFiles << " " << c.shift;
}

TEST_F(StripItemsTest, ThirteenthItemEvictsTheOldest)
{
    Fill(12);
    items.SelectIndex(0, false);
    items.Press(0, true, false);  // anchor on the oldest
    recorder.events.clear();

    Fill(1);
    EXPECT_EQ(items.Count(), 12);
    ASSERT_EQ(recorder.events, std::vector<std::string>{"evicted 0 p0"});
    EXPECT_EQ(*static_cast<std::string*>(items.Data(0)), "p1");
    EXPECT_EQ(items.Current(), -1);
    EXPECT_EQ(items.Anchor(), -1);

    // A larger maximum keeps more; it stays inside 12..320.
    items.SetMaxCount(1000);
    EXPECT_EQ(items.MaxCount(), 320);
    items.SetMaxCount(13);
    recorder.events.clear();
    Fill(1);
    EXPECT_EQ(items.Count(), 13);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(StripItemsTest, RemovingSelectedItemsReportsTheirFormerIndices)
{
    Fill(5);
    items.Press(1, false, false);
    items.Press(3, false, true);
    recorder.events.clear();

    EXPECT_TRUE(items.Remove(nullptr));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"removed 1 p1", "removed 3 p3"}));
    EXPECT_EQ(Order(), "p0 p2 p4 ");
    EXPECT_EQ(items.Current(), -1);
    EXPECT_FALSE(items.Remove(nullptr));

    recorder.events.clear();
    EXPECT_TRUE(items.Remove(&names[4]));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"removed 2 p4"});

    items.Clear();
    EXPECT_EQ(items.Count(), 0);
}

TEST_F(StripItemsTest, ShiftSelectsTheRangeFromTheAnchor)
{
    Fill(6);
    items.Press(1, false, false);
    items.Press(4, true, false);
    EXPECT_EQ(Order(), "p0 p1* p2* p3* p4* p5 ");
    EXPECT_EQ(items.Anchor(), 1);
    EXPECT_EQ(items.Current(), 4);

    // The anchor stays while Shift is held: a shorter range unselects the rest.
    recorder.events.clear();
    const Items::PressResult shorter = items.Press(2, true, false);
    EXPECT_TRUE(shorter.changed);
    EXPECT_EQ(Order(), "p0 p1* p2* p3 p4 p5 ");
    // Range changes are silent; p2, the new current item, was selected already.
    EXPECT_TRUE(recorder.events.empty());

    // Releasing Shift drops the anchor; the next range starts at current.
    items.ReleaseShift();
    items.Press(5, true, false);
    EXPECT_EQ(items.Anchor(), 2);
    EXPECT_EQ(Order(), "p0 p1 p2* p3* p4* p5* ");

    // Shift on empty space changes nothing.
    EXPECT_FALSE(items.Press(-1, true, false).changed);
}

TEST_F(StripItemsTest, CtrlAndPlainClicks)
{
    Fill(4);
    items.Press(0, false, false);
    const Items::PressResult added = items.Press(2, false, true);
    EXPECT_EQ(added.autoScroll, 2);
    EXPECT_EQ(Order(), "p0* p1 p2* p3 ");

    // Ctrl on the current item unselects it and leaves no current item.
    recorder.events.clear();
    items.Press(2, false, true);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"changed 2 0<-2"});
    EXPECT_EQ(items.Current(), -1);
    EXPECT_EQ(Order(), "p0* p1 p2 p3 ");

    // A plain click keeps only the clicked item, notifying each change.
    items.Press(1, false, true);
    recorder.events.clear();
    items.Press(3, false, false);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"changed 0 0<-2", "changed 1 0<-2", "changed 3 2<-0"}));
    EXPECT_EQ(Order(), "p0 p1 p2 p3* ");

    // A plain click on empty space clears selection and current.
    items.Press(-1, false, false);
    EXPECT_EQ(Order(), "p0 p1 p2 p3 ");
    EXPECT_EQ(items.Current(), -1);

    items.PressRight(1);
    EXPECT_EQ(Order(), "p0 p1* p2 p3 ");
    EXPECT_EQ(items.Current(), 1);
}

TEST_F(StripItemsTest, SelectingByIndex)
{
    Fill(3);
    items.Press(0, false, false);
    items.Press(1, false, true);

    // Silent: states change, nothing is notified.
    recorder.events.clear();
    EXPECT_TRUE(items.SelectIndex(2, false));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(Order(), "p0 p1 p2* ");
    EXPECT_EQ(items.Current(), 2);

    // Already current, or no such item: states only, no scrolling.
    EXPECT_FALSE(items.SelectIndex(2, true));
    EXPECT_FALSE(items.SelectIndex(7, true));
    EXPECT_EQ(Order(), "p0 p1 p2 ");
    EXPECT_EQ(items.Current(), 2);

    // A keyboard move notifies each change.
    recorder.events.clear();
    EXPECT_TRUE(items.SelectIndex(0, true));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"changed 0 2<-0"});
}

TEST_F(StripItemsTest, DraggingMovesAnItemBeforeTheTarget)
{
    Fill(4);
    items.Press(0, false, false);
    EXPECT_TRUE(items.MoveBefore(0, 2));
    EXPECT_EQ(Order(), "p1 p0* p2 p3 ");
    EXPECT_EQ(items.Current(), 1);  // current follows its item
    EXPECT_TRUE(items.MoveBefore(3, 0));
    EXPECT_EQ(Order(), "p3 p1 p0* p2 ");
    EXPECT_FALSE(items.MoveBefore(1, 1));
    EXPECT_FALSE(items.MoveBefore(1, 4));
    EXPECT_EQ(Order(), "p3 p1 p0* p2 ");
}
