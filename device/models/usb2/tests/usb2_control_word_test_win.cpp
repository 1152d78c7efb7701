// The control-word model against the simulated camera, which reads the
// exposure and gain back out of their mirrored bits.
#include <gtest/gtest.h>

#include "device/models/usb2/MirelUsb2ControlWord.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "Usb2WordModelFixture.h"

using namespace mirel;

using Q025 = WordModel<CMirelDeviceUSBQ025>;

// Opening sends the 32-bit control word under 0x31 and then three 16-bit words under 50, in this
// order. The property must start from the same control word, because later exposures change only
// part of it.
TEST(Usb2ControlWord, InitialisationWords)
{
    Q025 f;
    ASSERT_TRUE(f.Open());
    const std::vector<Bytes> sent = {Packet({0x31, 0x60, 0x30, 0x01, 0x00}), Packet({50, 0x00, 0x40}),
                                     Packet({50, 0x20, 0x08}), Packet({50, 0x10, 0x40})};
    EXPECT_EQ(f.Commands(), sent);
    EXPECT_EQ(f.property.ControlWord(), 0x60300100u);
    auto lock = f.camera.Lock();
    // The top ten bits of 0x60300100 are 0110000000. Read backwards they are 0000000110, which is
    // 6.
    EXPECT_EQ(f.camera.exposure, 6);
    EXPECT_EQ(f.camera.gain, -1);  // the camera keeps its own gain
}

// The exposure is written with its bits mirrored, its lowest bit at bit 31 of the word, while the
// lower 22 bits are carried over from the word last sent.
TEST(Usb2ControlWord, ExposureInTheTopTenBits)
{
    Q025 f;
    EXPECT_EQ(f.p->SetShutter(6), kFail);
    ASSERT_TRUE(f.OpenQuiet());
    struct Case {
        int exposure;
        // Exposure 1 gives 0x80000000, and the kept lower bits 0x00300100 make it 0x80300100.
        // Exposure 1023 fills all ten bits: 0xFFC00000 with the same lower bits is 0xFFF00100. A
        // word of 0 means that the packet is not compared, only the exposure the camera decodes.
        uint32_t word;
    } cases[] = {{6, 0x60300100}, {1023, 0xFFF00100}, {1, 0x80300100}, {300, 0}};
    for (const Case& c : cases) {
        f.camera.ClearLog();
        EXPECT_EQ(f.p->SetShutter(c.exposure), kOk);
        const std::vector<Bytes> sent = f.Commands();
        ASSERT_EQ(sent.size(), 1u);
        if (c.word) {
            EXPECT_EQ(sent[0], Packet({0x31, int(c.word >> 24), int(c.word >> 16 & 0xFF), int(c.word >> 8 & 0xFF),
                                       int(c.word & 0xFF)}));
        }
        // Taken last in each pass and released at its end, before the next SetShutter talks to the
        // camera.
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.exposure, c.exposure);
    }
    f.camera.ClearLog();
    // The range is 1 to 1023. Both refusals come before any command and leave the last exposure,
    // 300, in place.
    EXPECT_EQ(f.p->SetShutter(0), kInvalidArg);
    EXPECT_EQ(f.p->SetShutter(1024), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());
    int value = -1;
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 300);

    // A caller's word replaces all 32 bits; the exposure keeps its lower 22.
    EXPECT_EQ(f.p->SetRegister(77, static_cast<int>(0x1234ABCDu)), kOk);
    // The address 77 does not appear in the packet.
    EXPECT_EQ(f.Commands().back(), Packet({0x31, 0x12, 0x34, 0xAB, 0xCD}));
    EXPECT_EQ(f.property.ControlWord(), 0x1234ABCDu);
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    // The top ten bits of 0x1234ABCD mirror to 72, yet GetShutter still answers 300: it reports
    // the last exposure set and does not decode the word.
    EXPECT_EQ(value, 300);
    EXPECT_EQ(f.p->SetShutter(0x3FF), kOk);
    // The lower 22 bits of the caller's word, 0x34ABCD, joined with 0xFFC00000 give 0xFFF4ABCD.
    EXPECT_EQ(f.Commands().back(), Packet({0x31, 0xFF, 0xF4, 0xAB, 0xCD}));
    // A word that did not go out is not kept.
    f.camera.failCode = 0x222051;
    EXPECT_EQ(f.p->SetShutter(1), kFail);
    f.camera.failCode = 0;
    // The failed call would have made 0x8034ABCD. Keeping that would let the next exposure build
    // on a word the camera never got.
    EXPECT_EQ(f.property.ControlWord(), 0xFFF4ABCDu);
}

// The gain word is 0x3000 with the nine gain bits mirrored into bits 9 to 1, so the lowest gain
// bit sits at bit 9.
TEST(Usb2ControlWord, GainWordClampedAboveRefusedBelow)
{
    Q025 f;
    ASSERT_TRUE(f.OpenQuiet());
    struct Case {
        int gain;
        int word;
        // For 14, binary 000001110 mirrored is 011100000, or 0xE0; one place to the left it is
        // 0x1C0, and the word is 0x31C0. 600 is held at 511, and that held value is also what the
        // getter returns.
        int stored;
    } cases[] = {{14, 0x31C0, 14}, {1, 0x3200, 1}, {600, 0x33FE, 511}, {0, 0x3000, 0}};
    for (const Case& c : cases) {
        f.camera.ClearLog();
        EXPECT_EQ(f.p->SetDigitalGlobalGain(c.gain), kOk);
        EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({50, c.word >> 8, c.word & 0xFF})});
        int value = -1;
        EXPECT_EQ(f.p->GetDigitalGlobalGain(&value), kOk);
        EXPECT_EQ(value, c.stored);
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.gain, c.stored);
    }
    f.camera.ClearLog();
    // Only the upper end is clamped; a negative gain is an error and sends nothing.
    EXPECT_EQ(f.p->SetDigitalGlobalGain(-1), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());
}

// Two devices on one driver are driven in turn, so a packet buffer shared between the objects
// would show up in the wrong camera's log.
TEST(Usb2ControlWord, PacketsAreEachObjectsOwn)
{
    CPauseRecorder pauses;
    CSimSablonDriver driver;
    CSimUsbCamera& first = driver.AddUsbModel(25, 0);
    CSimUsbCamera& second = driver.AddUsbModel(25, 1);
    CMirelDeviceUSBQ025 a, b;
    ASSERT_EQ(a.OpenCamera(0), 1);
    ASSERT_EQ(b.OpenCamera(1), 1);
    // Opening has already sent the initialisation words, so both logs are emptied before the
    // comparison.
    first.ClearLog();
    second.ClearLog();
    EXPECT_EQ(a.GetProperty()->SetShutter(1), kOk);
    EXPECT_EQ(b.GetProperty()->SetShutter(1023), kOk);
    EXPECT_EQ(a.GetProperty()->SetDigitalGlobalGain(1), kOk);
    const std::vector<Bytes> toFirst = {Packet({0x31, 0x80, 0x30, 0x01, 0x00}), Packet({50, 0x32, 0x00})};
    EXPECT_EQ(first.Commands(), toFirst);
    EXPECT_EQ(second.Commands(), std::vector<Bytes>{Packet({0x31, 0xFF, 0xF0, 0x01, 0x00})});
    // The next exposure of the first keeps its own word's lower bits.
    EXPECT_EQ(a.GetProperty()->SetShutter(2), kOk);
    // Exposure 2 mirrors to bit 30, 0x40000000, and with the kept 0x00300100 gives 0x40300100.
    EXPECT_EQ(first.Commands().back(), Packet({0x31, 0x40, 0x30, 0x01, 0x00}));
}

TEST(Usb2ControlWord, FullFrame)
{
    Q025 f;
    ASSERT_TRUE(f.Open());
    // The window is accepted but has no effect: the picture below is still the full 1600 x 1282
    // from the origin.
    EXPECT_EQ(f.p->SetROI(1, 2, 30, 40), kOk);
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 1600, 1282, 1, false));
    // This is 2862 x 1024, again whole blocks.
    EXPECT_EQ(f.SampleCount(), 2930688u);
    int mode = -1;
    EXPECT_EQ(f.p->SetExtTrigger(1), kNotImpl);
    EXPECT_EQ(f.p->GetHalfClock(&mode), kOk);
}
