// The two-drive camera's slot choice and delivery order.

#include <gtest/gtest.h>

#include <vector>

#include "device/models/usb3disk/TwoDriveOrder.h"

using namespace mireldisk;

namespace {

TEST(TwoDriveOrder, EachDriveConvertsIntoItsOwnPairOfSlots)
{
    struct Case {
        int states[4];
        int flag, slot;
    } cases[] = {
        {{kSlotFree, kSlotFree, kSlotFree, kSlotFree}, 1, 0},
        {{kSlotFree, kSlotFree, kSlotFree, kSlotFree}, 0, 2},
        {{kSlotReady, kSlotFree, kSlotFree, kSlotFree}, 1, 1},
        {{kSlotDelivering, kSlotReady, kSlotFree, kSlotFree}, 1, 1},  // overwrite the held one
        {{kSlotReady, kSlotDelivering, kSlotFree, kSlotFree}, 1, 0},
        {{kSlotFree, kSlotFree, kSlotReady, kSlotDelivering}, 0, 2},
        {{kSlotFree, kSlotFree, kSlotDelivering, kSlotReady}, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickImageSlot(c.states, c.flag), c.slot);
}

TEST(TwoDriveOrder, OneReadyImageIsHeldForTheOtherDrive)
{
    const int states[4] = {kSlotFree, kSlotFree, kSlotReady, kSlotFree};
    const int tags[4] = {-1, -1, 5, -1};
    const DeliveryChoice c = ChooseDelivery(states, tags, 4);
    EXPECT_EQ(c.first, 2);     // the auto-focus engine sees it
    EXPECT_EQ(c.deliver, -1);  // the observer does not
}

TEST(TwoDriveOrder, TheNextTagGoesFirst)
{
    // Tag 5 waits in drive A's slot; tag 4 arrives from drive B.
    const int states[4] = {kSlotReady, kSlotFree, kSlotReady, kSlotFree};
    const int tags[4] = {4, -1, 5, -1};
    for (int last : {-1, 3})
        EXPECT_EQ(ChooseDelivery(states, tags, last).deliver, 0) << last;
}

// The drives take turns; each delivery leaves the other image ready, as
// the device does, and the tags wrap from 7 to 0.
TEST(TwoDriveOrder, TagsAcrossTheWrapKeepTheirOrder)
{
    int states[4] = {kSlotFree, kSlotFree, kSlotFree, kSlotFree};
    int tags[4] = {-1, -1, -1, -1};
    int last = -1;
    std::vector<int> delivered;
    for (int tag : {5, 6, 7, 0, 1, 2}) {
        const int slot = PickImageSlot(states, tag & 1);
        tags[slot] = tag;
        states[slot] = kSlotReady;
        const DeliveryChoice c = ChooseDelivery(states, tags, last);
        if (c.deliver >= 0) {
            delivered.push_back(tags[c.deliver]);
            last = tags[c.deliver];
            states[c.deliver] = kSlotFree;
        }
    }
    EXPECT_EQ(delivered, (std::vector<int>{5, 6, 7, 0, 1}));
}

TEST(TwoDriveOrder, SubsampledReadout)
{
    struct Case {
        int subsample, lines, code, divisor;
    } cases[] = {{0, 1082, 0, 1}, {1, 1084, 1, 2}, {2, 1088, 2, 4}, {3, 1096, 4, 8}, {-1, 1082, 0, 1}};
    for (const Case& c : cases) {
        const TwoDriveReadout r = TwoDriveSubsampleReadout(c.subsample, 1080);
        EXPECT_EQ(r.lines, c.lines) << c.subsample;
        EXPECT_EQ(r.code, c.code) << c.subsample;
        EXPECT_EQ(r.heightDivisor, c.divisor) << c.subsample;
    }
}

}  // namespace
