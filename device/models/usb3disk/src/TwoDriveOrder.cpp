/*
 * Picks the slot a drive's next image goes into and the ready slot to deliver, and maps a
 * subsampling mode to readout values. The functions keep no state: the caller passes the slot
 * states, the tags and the last tag each time.
 */
#include "device/models/usb3disk/TwoDriveOrder.h"

namespace mireldisk {

int PickImageSlot(const int states[kTwoDriveSlots], int driveFlag)
{
    const int a = driveFlag ? 0 : 2, b = a + 1;
    if (states[a] == kSlotFree)
        return a;
    if (states[b] == kSlotFree)
        return b;
    // With neither slot free one has to be reused, but not the first while it is being delivered.
    if (states[a] == kSlotDelivering)
        return b;
    return a;
}

namespace {

// Steps from the tag after `lastTag` to `tag`.
int Distance(int tag, int lastTag) { return (tag - lastTag - 1) & kTagMask; }

}  // namespace

DeliveryChoice ChooseDelivery(const int states[kTwoDriveSlots], const int tags[kTwoDriveSlots], int lastTag)
{
    DeliveryChoice choice;
    int second = -1;
    for (int i = 0; i < kTwoDriveSlots; ++i) {
        if (states[i] != kSlotReady)
            continue;
        if (choice.first < 0) {
            choice.first = i;
        } else {
            second = i;
            break;
        }
    }
    // Tag order is judged only between two ready slots; with fewer, deliver keeps its initial
    // value.
    if (second < 0)
        return choice;
    // The first ready one unless the second comes earlier in the count.
    choice.deliver = Distance(tags[second], lastTag) < Distance(tags[choice.first], lastTag) ? second : choice.first;
    return choice;
}

TwoDriveReadout TwoDriveSubsampleReadout(int subsample, int height)
{
    switch (subsample) {
    case 1: return {height + 4, 1, 2};
    case 2: return {height + 8, 2, 4};
    case 3: return {height + 16, 4, 8};
    default: return {height + 2, 0, 1};
    }
}

}  // namespace mireldisk
