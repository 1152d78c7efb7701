#pragma once
// The two-drive camera's four image slots: which slot a drive's frame is
// converted into, and which ready image goes to the observer next. The
// camera counts its frames in three bits in the first byte of every raw
// frame; images go out in that count's order, one always held back so
// that the other drive's frame can overtake it.

namespace mireldisk {

enum TwoDriveSlotState { kSlotFree = 0, kSlotConverting = 1, kSlotReady = 2, kSlotDelivering = 3 };
enum { kTwoDriveSlots = 4, kTagMask = 7 };

// Slots 0 and 1 take drive B's frames (flag 1), 2 and 3 drive A's (flag 0):
// a free one first, else the one whose partner is being delivered.
int PickImageSlot(const int states[kTwoDriveSlots], int driveFlag);

struct DeliveryChoice {
    int first = -1;    // the first ready slot, which the auto-focus engine sees; -1 when none
    int deliver = -1;  // the slot to hand to the observer; -1 with fewer than two ready
};

// Of the first two ready slots the one whose tag comes next after the last
// delivered tag (-1 before any): tags count modulo 8, so 0 follows 7.
DeliveryChoice ChooseDelivery(const int states[kTwoDriveSlots], const int tags[kTwoDriveSlots], int lastTag);

// How the sensor reads a subsampled window: the lines it is told to read
// for `height` lines, its subsampling code and the divisor of the reported
// height, by the larger of the two subsample settings.
struct TwoDriveReadout {
    int lines;
    int code;
    int heightDivisor;
};
TwoDriveReadout TwoDriveSubsampleReadout(int subsample, int height);

}  // namespace mireldisk
