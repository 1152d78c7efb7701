// The analog video converter (Q042) on its simulated decoder: the access
// table, the picture settings, channel and sampling option, and the frame
// geometry the detected standard chooses.
#include <gtest/gtest.h>

#include "device/models/usb2/MirelUsb2VideoConverter.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "Usb2WordModelFixture.h"

using namespace mirel;

namespace {

using Q042 = WordModel<CMirelDeviceUSBQ042>;

// Puts a value straight into the simulated decoder's register, as if the decoder had reported it,
// without passing through the property under test. The camera's lock is held until the function
// returns.
void SetDecoder(Q042& f, int address, uint16_t value)
{
    auto lock = f.camera.Lock();
    f.camera.sensor[address] = value;
}

}  // namespace

TEST(Usb2VideoConverter, InitialisationAtOpen)
{
    Q042 f;
    ASSERT_TRUE(f.Open());
    // The whole list is compared, so an extra, missing or reordered command fails the test. Open
    // is used here because OpenQuiet leaves the command list empty.
    const std::vector<Bytes> sent = {Packet({4, 127, 0}),   Packet({10, 0}),      Packet({4, 10, 0x80}),
                                     Packet({4, 12, 0x80}), Packet({4, 9, 0x80}), Packet({4, 11, 0})};
    EXPECT_EQ(f.Commands(), sent);
}

TEST(Usb2VideoConverter, DecoderAccessTable)
{
    Q042 f;
    int value = -1;
    EXPECT_EQ(f.p->SetRegister(9, 1), kFail);
    ASSERT_TRUE(f.OpenQuiet());
    struct Case {
        int address;
        HRESULT set, get;
    };
    // Register 4 is closed both ways, 136 can only be read and 127 only written; each refusal
    // gives kNotImpl. Addresses outside 0 to 255 give kInvalidArg instead. Register 9 comes last
    // and is open both ways, so its value can be checked after the loop.
    for (const Case& c : {Case{4, kNotImpl, kNotImpl}, Case{136, kNotImpl, kOk}, Case{127, kOk, kNotImpl},
                          Case{256, kInvalidArg, kInvalidArg}, Case{-1, kInvalidArg, kInvalidArg}, Case{9, kOk, kOk}}) {
        f.camera.ClearLog();
        EXPECT_EQ(f.p->SetRegister(c.address, 0x5A), c.set) << c.address;
        EXPECT_EQ(f.p->GetRegister(c.address, &value), c.get) << c.address;
        if (c.set != kOk) {
            // A refusal must come before anything is sent, not merely be reported afterwards.
            EXPECT_TRUE(f.CommandsWithCode(4).empty()) << c.address;
        }
    }
    EXPECT_EQ(f.Controller(9), 0x5A);
}

TEST(Usb2VideoConverter, PictureSettingsStayWithinTheRecord)
{
    Q042 f;
    ASSERT_TRUE(f.OpenQuiet());
    // Out-of-range values are clamped and accepted, not refused: 300 becomes 255 and -5 becomes 0,
    // in the register and the record alike. 77 comes last because the fallback check below expects
    // it.
    for (auto [asked, kept] : {std::pair{300, 255}, std::pair{-5, 0}, std::pair{77, 77}}) {
        EXPECT_EQ(f.p->SetBrightness(asked), kOk) << asked;
        EXPECT_EQ(f.Controller(9), kept) << asked;
        EXPECT_EQ(f.Stored(kSettingBrightness), kept) << asked;
    }
    // The getter reads the decoder and also updates the record, so a value that no setter wrote
    // ends up stored.
    SetDecoder(f, 12, 0x33);
    int value = -1;
    EXPECT_EQ(f.p->GetContrast(&value), kOk);
    EXPECT_EQ(value, 0x33);
    EXPECT_EQ(f.Stored(kSettingContrast), 0x33);
    // Without the decoder the getters report what is stored.
    f.camera.failCode = 0x222051;
    EXPECT_EQ(f.p->GetBrightness(&value), kOk);
    // The variable still held 0x33, which is 51, so 77 shows that the getter filled it in despite
    // the failing camera.
    EXPECT_EQ(value, 77);
    f.camera.failCode = 0;
}

TEST(Usb2VideoConverter, ChannelAndSamplingOption)
{
    Q042 f;
    ASSERT_TRUE(f.OpenQuiet());
    EXPECT_EQ(f.p->SetChannel(6), kInvalidArg);
    EXPECT_EQ(f.p->SetChannel(-1), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());
    // Each row gives registers 0 and 32 for one channel. Both are needed to tell channels apart: 0
    // and 2 share 0x00 in register 0 and differ only in register 32, 0 against 3.
    const int inputs[6][2] = {{0x00, 0}, {0x02, 0}, {0x00, 3}, {0x01, 3}, {0x08, 3}, {0x09, 3}};
    for (int channel = 0; channel < 6; ++channel) {
        EXPECT_EQ(f.p->SetChannel(channel), kOk);
        EXPECT_EQ(f.Controller(0), inputs[channel][0]) << channel;
        EXPECT_EQ(f.Controller(32), inputs[channel][1]) << channel;
        int back = -1;
        EXPECT_EQ(f.p->GetChannel(&back), kOk);
        EXPECT_EQ(back, channel);
    }

    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetSamplingRate(2), kInvalidArg);
    EXPECT_EQ(f.p->SetSamplingRate(-1), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());
    // The option is bit 7 of register 13 and the other bits must survive: 0x40 becomes 0xC0 with
    // option 1 and returns to 0x40 with option 0.
    SetDecoder(f, 13, 0x40);
    EXPECT_EQ(f.p->SetSamplingRate(1), kOk);
    EXPECT_EQ(f.Controller(13), 0xC0);
    EXPECT_EQ(f.p->SetSamplingRate(0), kOk);
    EXPECT_EQ(f.Controller(13), 0x40);

    // The option is read back from status register 136, not from the last setting: option 0 was
    // set just above, yet this status reports 1.
    SetDecoder(f, 136, 0x4C);
    int option = -1;
    EXPECT_EQ(f.p->GetSamplingRate(&option), kOk);
    EXPECT_EQ(option, 1);
    EXPECT_EQ(f.property.DetectVideoStandard(), 0);
    for (auto [status, standard] : {std::pair{0x42, 1}, std::pair{0x05, 2}, std::pair{0x0B, 3}, std::pair{0x01, 0}}) {
        SetDecoder(f, 136, static_cast<uint16_t>(status));
        EXPECT_EQ(f.property.DetectVideoStandard(), standard) << status;
    }

    // Another transfer mode is accepted without an error but does not take effect, so the getter
    // still answers 0.
    EXPECT_EQ(f.p->SetTransMode(1), kOk);
    int mode = -1;
    EXPECT_EQ(f.p->GetTransMode(&mode), kOk);
    EXPECT_EQ(mode, 0);
}

// The geometry the decoder's signal and the switches choose, at Play.
TEST(Usb2VideoConverter, TimingFollowsStandardOptionAndFrameRate)
{
    Q042 f;
    ASSERT_TRUE(f.Open());
    SetDecoder(f, 136, 0x42);  // standard 1, square pixels
    ASSERT_EQ(f.p->SetHighFrameRate(1), kOk);
    int x = -1, y = -1, w = -1, h = -1;
    // The window already follows the new status and frame rate here, before a capture is prepared.
    EXPECT_EQ(f.p->GetROI(&x, &y, &w, &h), kOk);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 768, 560}));
    ASSERT_EQ(f.p->SetColorful(0), kOk);
    ASSERT_EQ(f.device.PrepareCapture(), 1);
    // The start offset is 104 + 15104 = 15208, and the packing below is 312 x 944 = 294528.
    EXPECT_EQ(f.device.FirstPixel(), 104 + 944 * 16);
    EXPECT_EQ(f.property.GetPixelPacking(), 312 * 944);

    SetDecoder(f, 136, 0x41);  // standard 0, ITU-R BT.601 sampling
    ASSERT_EQ(f.p->SetHighFrameRate(0), kOk);
    ASSERT_EQ(f.device.PrepareCapture(), 1);
    EXPECT_EQ(f.device.FirstPixel(), 10384);
    EXPECT_EQ(f.SampleCount(), 884736u);
    EXPECT_EQ(f.property.Record(kSettingRegionWidth).value, 720);
    EXPECT_EQ(f.property.Record(kSettingRegionHeight).value, 480);
    // Switching colour on doubles the start offset at once, from 10384 to 20768. Preparing the
    // capture afterwards must arrive at the same figure and not double it again.
    ASSERT_EQ(f.p->SetColorful(1), kOk);
    EXPECT_EQ(f.device.FirstPixel(), 20768);
    ASSERT_EQ(f.device.PrepareCapture(), 1);
    EXPECT_EQ(f.device.FirstPixel(), 20768);
}

// Without colour the two fields interleave into one grey frame, in each
// timing the decoder's signal chooses.
TEST(Usb2VideoConverter, FieldsInterleaveInEachTiming)
{
    Q042 f;
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.p->SetColorful(0), kOk);
    ASSERT_EQ(f.p->SetOutputFormat(5), kOk);
    struct Case {
        uint16_t status;
        int fast, width, height;
    };
    for (const Case& c : {Case{0x41, 0, 720, 480}, Case{0x42, 1, 768, 560}, Case{0x0B, 0, 860, 558}}) {
        SCOPED_TRACE(c.status);
        SetDecoder(f, 136, c.status);
        // The switch carries over from one case to the next, so each case sets it, and does so
        // before Play, where the geometry is chosen.
        ASSERT_EQ(f.p->SetHighFrameRate(c.fast), kOk);
        const Bytes got = PlayAndTake(f.device);
        // The format gives four bytes a pixel, so 720 x 480 needs 1382400 bytes. The loops below
        // index by this size, so a mismatch has to stop the test here.
        ASSERT_EQ(got.size(), static_cast<size_t>(4 * c.width * c.height));
        // Mismatches are counted so that a bad frame gives one failure, not up to 345600 for the
        // smallest picture. Only the first byte of each pixel is compared, with the test picture's
        // sample shifted down by two bits.
        size_t wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong +=
                    got[4 * (static_cast<size_t>(y) * c.width + x)] != static_cast<uint8_t>(SimTestPicture(y, x) >> 2);
        EXPECT_EQ(wrong, 0u);
    }
}
