// The FX3 models' arithmetic: binned regions, buffer sizes, Bayer phases
// and the automatic exposure's measure and steps.
#include <gtest/gtest.h>

#include <vector>

#include "device/models/fx3/Fx3ModelMath.h"

using namespace mirel;

// The buffer holds two bytes a pixel for a picture widened by 128 in both directions, rounded up
// to whole blocks of 8192. For 1600 x 1200 that is 4589568 bytes, or 560.25 blocks, so 561 are
// taken. An empty picture still needs 2 x 128 x 128 = 32768, exactly four blocks.
TEST(Fx3Math, BinningDivisorAndBufferSize)
{
    const int divisors[] = {1, 2, 4, 8, 1, 1};
    // The loop starts at -1 to cover a mode below the range, which has to divide by 1. The
    // conditional keeps -1 from being used as an index into the array.
    for (int mode = -1; mode <= 4; ++mode)
        EXPECT_EQ(Fx3BinningDivisor(mode), mode == -1 ? 1 : divisors[mode]) << mode;
    EXPECT_EQ(Fx3BinningDivisor(5), 1);
    // 2 x 1728 x 1328 raised to the next multiple of 8192.
    EXPECT_EQ(Fx3FrameBufferSize(1600, 1200), 4595712);
    // Already a multiple: stays.
    EXPECT_EQ(Fx3FrameBufferSize(0, 0), 32768);
    EXPECT_EQ(Fx3FrameBufferSize(4608, 3288) % 8192, 0);
    // The product starts as a long long, so the multiplication runs in 64 bits whatever the frame
    // size.
    EXPECT_GE(Fx3FrameBufferSize(4608, 3288), 2LL * 4736 * 3416);
}

// Bit 0 of the phase is the row parity and bit 1 the column parity. An odd y toggles bit 0, and so
// does a vertical flip of an even height; a horizontal flip of an even width toggles bit 1. A flip
// of an odd size starts on the same parity it had before and changes nothing.
TEST(Fx3Math, BayerPhaseFlipsOnlyTheirOwnParity)
{
    struct Case {
        int base, y, width, height;
        bool hor, ver;
        int phase;
    };
    // Two changes of the same bit cancel: base 0 with y 1 and a vertical flip of 1200 rows gives 0
    // ^ 1 ^ 1 = 0. With 1600 x 1201 and both flips only the column bit moves, so base 1 becomes 3.
    const Case cases[] = {
        {3, 0, 1600, 1200, false, true, 2}, {3, 0, 1600, 1200, true, true, 0},  {0, 1, 1600, 1200, false, false, 1},
        {0, 1, 1600, 1200, false, true, 0}, {2, 0, 1600, 1200, true, false, 0}, {1, 0, 1601, 1201, true, true, 1},
        {1, 0, 1600, 1201, true, true, 3},  {2, 3, 1600, 1201, false, true, 3},
    };
    for (const Case& c : cases) {
        BayerWindow w;
        w.y = c.y;
        w.width = c.width;
        w.height = c.height;
        w.horMirror = c.hor;
        w.verMirror = c.ver;
        EXPECT_EQ(Fx3ComputeBayerMode(c.base, w), c.phase) << c.base << " y" << c.y << " h" << c.hor << " v" << c.ver;
    }
    // Any phase: a vertical flip of an even height changes bit 0 only.
    for (int base = 0; base < 4; ++base) {
        // Only the size and the vertical flip are set, so the expected base ^ 1 also relies on a
        // new window starting with an even y and no horizontal flip.
        BayerWindow w;
        w.width = 8;
        w.height = 8;
        w.verMirror = true;
        EXPECT_EQ(Fx3ComputeBayerMode(base, w), base ^ 1);
    }
}

// The mean covers the middle third of the rows and of the columns, with the bounds found by
// integer division. The surrounding 250s are far above the centre's 15 to 18, so one row or column
// too many would raise the result visibly.
TEST(Fx3Math, CentreMeanTakesTheMiddleNinth)
{
    // 9 x 6 bytes: centre rows 2-3, columns 3-5.
    std::vector<uint8_t> frame(54, 250);
    for (int y = 2; y < 4; ++y)
        for (int x = 3; x < 6; ++x)
            frame[y * 9 + x] = static_cast<uint8_t>(10 + y + x);
    // (15+16+17 + 16+17+18) / 6 = 16.5, truncated.
    EXPECT_EQ(Fx3CentreMean(frame.data(), 9, 6), 16);
    // A width of 2 has no middle third, since 2 / 3 is 0. The empty area must give 0 instead of a
    // division by zero, and a null frame gives the same answer.
    EXPECT_EQ(Fx3CentreMean(frame.data(), 2, 6), 0);
    EXPECT_EQ(Fx3CentreMean(nullptr, 9, 6), 0);
}

// One step changes either the exposure or the gain, by an amount that depends on the distance d
// between mean and target. Exposure has priority; the gain moves when AEC is off or the shutter
// already stands at its limit. The amounts are absolute: at d 128 the shutter gains 150 and the
// gain 15.
TEST(Fx3Math, AutoExposureStepTable)
{
    // The order is lowest and highest shutter, then lowest and highest gain.
    const Fx3AeLimits limits{80, 2000, 10, 60};
    struct Case {
        int mean, shutter, gain;
        bool aec, agc;
        Fx3AeChange::Kind kind;
        int value;
    };
    // The shutter step shrinks with d: 150 at 128, 100 at 108, 50 at 68 and 25 at 30. Results are
    // clamped to the limits, so 90 - 150 ends at 80. A distance of 3 is still tolerated, while 6
    // already moves the gain by one.
    const Case cases[] = {
        {125, 500, 30, true, true, Fx3AeChange::kNone, 0},  // inside the dead band
        {131, 500, 30, true, true, Fx3AeChange::kNone, 0},
        {0, 500, 30, true, true, Fx3AeChange::kShutter, 650},  // black: exposure first
        {0, 500, 30, false, true, Fx3AeChange::kGain, 45},     // AEC off: the gain
        {0, 2000, 30, true, true, Fx3AeChange::kGain, 45},     // shutter at its limit
        {0, 2000, 60, true, true, Fx3AeChange::kNone, 0},      // both at their limits
        {0, 500, 30, true, false, Fx3AeChange::kShutter, 650},
        {0, 2000, 30, true, false, Fx3AeChange::kNone, 0},
        {255, 500, 30, true, true, Fx3AeChange::kShutter, 350},
        {255, 90, 30, true, true, Fx3AeChange::kShutter, 80},
        {20, 500, 30, true, true, Fx3AeChange::kShutter, 600},  // d 108
        {60, 500, 30, true, true, Fx3AeChange::kShutter, 550},  // d 68
        {98, 500, 30, true, true, Fx3AeChange::kShutter, 525},  // d 30
        {140, 500, 30, false, true, Fx3AeChange::kGain, 28},    // d 12
        {134, 500, 30, false, true, Fx3AeChange::kGain, 29},    // d 6
        {0, 500, 30, false, false, Fx3AeChange::kNone, 0},
    };
    for (const Case& c : cases) {
        const Fx3AeChange change = Fx3AutoExposureStep(c.mean, 128, c.shutter, c.gain, c.aec, c.agc, limits);
        EXPECT_EQ(change.kind, c.kind) << c.mean << " " << c.shutter << " " << c.gain;
        // The value has a meaning only together with a change, so it is not compared for kNone.
        if (c.kind != Fx3AeChange::kNone) {
            EXPECT_EQ(change.value, c.value) << c.mean;
        }
    }
    // The loop's upper exposure limit is the smaller one a model gives it:
    // at 958 a dark frame moves on to the gain.
    const Fx3AeLimits q096{80, 958, 10, 60};
    // The gain goes from 34 to 49, the same step of 15 as in the table above.
    const Fx3AeChange change = Fx3AutoExposureStep(0, 128, 958, 34, true, true, q096);
    EXPECT_EQ(change.kind, Fx3AeChange::kGain);
    EXPECT_EQ(change.value, 49);
}

// The window starts 24 columns and 4 rows into the array, and its end is inclusive: 24 + 4608 - 1
// = 4631. Binning leaves these bounds alone and divides only the output size, rounding up, so 101
// x 99 by four gives 26 x 25.
TEST(Fx3Math, Sensor16WindowByBinning)
{
    struct Case {
        int x, y, width, height, binning;
        Fx3Sensor16Window w;
    };
    // The line is the output width plus 312, but at least 2760 unbinned and 1848 for binning modes
    // 1 and 2; 1152 + 312 = 1464 is therefore raised to 1848. The frame is the output height plus
    // 143 without a lower bound, as 25 + 143 = 168 shows.
    const Case cases[] = {
        // The whole 4608 x 3288 sensor.
        {0, 0, 4608, 3288, 0, {24, 4631, 4, 3291, 4608, 3288, 4920, 3431, 0x4241}},
        // The whole 3856 x 2764 sensor binned by two: the area stays whole.
        {0, 0, 3856, 2764, 1, {24, 3879, 4, 2767, 1928, 1382, 2240, 1525, 0x42C3}},
        // Narrow windows keep the shortest line.
        {100, 50, 1024, 768, 0, {124, 1147, 54, 821, 1024, 768, 2760, 911, 0x4241}},
        {0, 0, 1024, 768, 1, {24, 1047, 4, 771, 512, 384, 1848, 527, 0x42C3}},
        {0, 0, 4608, 3288, 2, {24, 4631, 4, 3291, 1152, 822, 1848, 965, 0x43C7}},
        {0, 0, 101, 99, 2, {24, 124, 4, 102, 26, 25, 1848, 168, 0x43C7}},
        // Another mode only sets bit 9, and the line has no lower bound.
        {0, 0, 1024, 768, 5, {24, 1047, 4, 771, 1024, 768, 1336, 911, 0x5FFF}},
    };
    for (const Case& c : cases) {
        // The last argument is the read mode before the change. The low twelve bits of 0x4DBE are
        // the exact opposite of those in 0x4241, so the unbinned cases prove that these bits are
        // rewritten and the top four kept.
        const Fx3Sensor16Window w =
            Fx3Sensor16WindowFor(c.x, c.y, c.width, c.height, c.binning, c.binning == 5 ? 0x5DFF : 0x4DBE);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mode " << c.binning);
        EXPECT_EQ(w.columnStart, c.w.columnStart);
        EXPECT_EQ(w.columnEnd, c.w.columnEnd);
        EXPECT_EQ(w.rowStart, c.w.rowStart);
        EXPECT_EQ(w.rowEnd, c.w.rowEnd);
        EXPECT_EQ(w.outputWidth, c.w.outputWidth);
        EXPECT_EQ(w.outputHeight, c.w.outputHeight);
        EXPECT_EQ(w.lineLength, c.w.lineLength);
        EXPECT_EQ(w.frameLength, c.w.frameLength);
        EXPECT_EQ(w.readMode, c.w.readMode);
    }
}

// The same step function runs here with a dead band of 5 and a finer step table in place of the
// defaults used above. The band includes its edge: a mean of 123 is 5 below the target and changes
// nothing.
TEST(Fx3Math, FineAutoExposureSteps)
{
    const Fx3AeLimits limits{33, 763, 3, 8};
    struct Case {
        int mean, shutter, gain;
        Fx3AeChange::Kind kind;
        int value;
    };
    // The shutter moves by 1 at distance 25, by 4 at 30 and by 32 at 128. In the last case the
    // shutter is at its limit and the gain's step is zero, which must be reported as kNone and not
    // as a gain change to the old value.
    const Case cases[] = {
        {123, 490, 5, Fx3AeChange::kNone, 0},       // inside the dead band of 5
        {103, 490, 5, Fx3AeChange::kShutter, 491},  // 25 below: one step, the gain kept
        {98, 490, 5, Fx3AeChange::kShutter, 494},  {0, 490, 5, Fx3AeChange::kShutter, 522},
        {0, 763, 5, Fx3AeChange::kGain, 8},        {255, 40, 5, Fx3AeChange::kShutter, 33},
        {103, 763, 5, Fx3AeChange::kNone, 0},  // the gain has no step this close
    };
    for (const Case& c : cases) {
        const Fx3AeChange change =
            Fx3AutoExposureStep(c.mean, 128, c.shutter, c.gain, true, true, limits, 5, Fx3FineAeStepsFor);
        EXPECT_EQ(change.kind, c.kind) << c.mean << " " << c.shutter;
        if (change.kind != Fx3AeChange::kNone) {
            EXPECT_EQ(change.value, c.value) << c.mean;
        }
    }
}

// The expected frames and curves were summed and raised independently
// (python3).
TEST(Fx3Math, CommandFramesAndChecksums)
{
    using Bytes = std::vector<uint8_t>;
    // The first byte is the length of the whole frame, here 16. The value travels low byte first
    // in as many bytes as the last argument says, and the closing byte is the low byte of the sum
    // of those before it: they add up to 83, or 0x53.
    EXPECT_EQ(Fx3CommandFrame(0x01, 0x0E, 3, 1),
              (Bytes{0x10, 0x02, 0x07, 0x10, 0x01, 0x00, 0x0E, 0x00, 0x01, 0x06, 0x02, 0x01, 0x00, 0x0E, 0x03, 0x53}));
    EXPECT_EQ(Fx3CommandFrame(0x22, 0x6A, 300, 2), (Bytes{0x11, 0x02, 0x07, 0x10, 0x22, 0x00, 0x6A, 0x00, 0x02, 0x07,
                                                          0x02, 0x22, 0x00, 0x6A, 0x2C, 0x01, 0x7A}));
    EXPECT_EQ(Fx3CommandFrame(0x22, 0x5C, 6000, 4), (Bytes{0x13, 0x02, 0x07, 0x10, 0x22, 0x00, 0x5C, 0x00, 0x04, 0x09,
                                                           0x02, 0x22, 0x00, 0x5C, 0x70, 0x17, 0x00, 0x00, 0xBE}));
    EXPECT_EQ(Fx3CommandFrame(0x57, 52, 2110, 4), (Bytes{0x13, 0x02, 0x07, 0x10, 0x57, 0x00, 0x34, 0x00, 0x04, 0x09,
                                                         0x02, 0x57, 0x00, 0x34, 0x3E, 0x08, 0x00, 0x00, 0x97}));
    // A negative word travels as its low 16 bits.
    EXPECT_EQ(
        Fx3CommandFrame(0x4B, 0x02, static_cast<uint32_t>(-60), 2),
        (Bytes{0x11, 0x02, 0x07, 0x10, 0x4B, 0x00, 0x02, 0x00, 0x02, 0x07, 0x02, 0x4B, 0x00, 0x02, 0xC4, 0xFF, 0x92}));
    // A value of three bytes is refused with an empty frame, so a caller has to check for that
    // before sending.
    EXPECT_TRUE(Fx3CommandFrame(1, 1, 1, 3).empty());
}

TEST(Fx3Math, GammaCurveCommands)
{
    struct Case {
        int gamma;
        std::vector<uint32_t> data;
    };
    // A curve word carries the value in its upper 16 bits and the address in the lower ones:
    // 3080223 is 47 x 65536 + 31. Smaller gammas lift the dark end, so address 0 holds 477 for 0,
    // 180 for 40, 15 for 140 and 3 for 200.
    const Case cases[] = {
        {140,
         {983040u, 3080223u, 5177407u, 7274591u, 9371775u, 12517439u, 29294911u, 46072383u, 62849855u, 79627327u,
          96404799u, 113182271u, 129959743u, 2110u}},
        {40,
         {11796480u, 20513023u, 26476905u, 31326651u, 35521023u, 41025897u, 62718761u, 78644285u, 91817240u, 103351763u,
          113706618u, 123209489u, 131991452u, 2078u}},
        {200,
         {196608u, 983049u, 1966102u, 3014694u, 4194359u, 6160406u, 18546871u, 33423753u, 50070138u, 68092803u,
          87295135u, 107546061u, 128714505u, 2130u}},
        {0,
         {31260672u, 43450955u, 50660051u, 56099633u, 60490619u, 65929939u, 85001364u, 97322359u, 106825242u,
          114689693u, 121440012u, 127469420u, 132843459u, 2065u}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fx3GammaCommands(c.gamma), c.data) << c.gamma;
    // Exponent 1: address 0 holds 15 above 0.
    EXPECT_EQ(Fx3GammaCommands(140)[0], 15u * 65536u);
}
