/*
 * Tests the camera core's pure logic without a device: choosing the device kind, laying out
 * property requests, naming and picking formats, and parsing USB paths and serial numbers. Most
 * tests run a table of inputs through one function, while the request tests compare the bytes
 * written to a buffer. Several also pin what happens to the output when a call fails or the input
 * is too long.
 */
#include "measure/capture/DSCameraCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace dscam;

// When several sets answer, the highest kind wins: 1 and 3 give 3, 1 and 2 give 2. No answer gives
// 0.
TEST(DSCameraKind, LastAnsweredSetWins)
{
    struct Case {
        bool k1, k2, k3;
        int kind;
    };
    const Case cases[] = {
        {false, false, false, 0}, {true, false, false, 1},
        {false, true, false, 2},  {true, false, true, 3},  // answers kinds 1 and 3
        {true, true, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideDeviceKind(c.k1, c.k2, c.k3), c.kind) << c.k1 << c.k2 << c.k3;
}

TEST(DSCameraRequest, PlainRequestIsLittleEndianWithTheSetFirst)
{
    uint8_t buffer[kRequestSize];
    // The 0xCC fill exposes any byte the builder leaves unwritten, which a zeroed buffer would
    // hide.
    std::memset(buffer, 0xCC, sizeof(buffer));
    // The set fills bytes 0 to 15, then come four-byte fields: property at 16, flag at 20, value
    // at 24 and a last argument at 28. The value 300 is 0x012C, stored as 2C 01 00 00.
    BuildRequest(buffer, PropertySetOfKind(2), kPropGain, kFlagSet, 300, 0);
    // {4C108B48-6AFC-86B9-2CC2-AA6D130ECDC6} as a GUID lies in memory.
    const uint8_t expected[kRequestSize] = {0x48, 0x8B, 0x10, 0x4C, 0xFC, 0x6A, 0xB9, 0x86, 0x2C, 0xC2, 0xAA,
                                            0x6D, 0x13, 0x0E, 0xCD, 0xC6, 6,    0,    0,    0,    2,    0,
                                            0,    0,    0x2C, 0x01, 0,    0,    0,    0,    0,    0};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof(expected)), 0);
    BuildRequest(buffer, PropertySetOfKind(1), kPropRegisterRead, kFlagGet, -1, 0x1234);
    EXPECT_EQ(ReadInt32(buffer, 0), 0x4F006584);
    EXPECT_EQ(ReadInt32(buffer, 24), -1);
    EXPECT_EQ(ReadInt32(buffer, 28), 0x1234);
}

TEST(DSCameraRequest, GeometryCarriesFiveValuesAndZeroTail)
{
    uint8_t buffer[kGeometryRequestSize];
    std::memset(buffer, 0xCC, sizeof(buffer));
    BuildGeometryRequest(buffer, PropertySetOfKind(3), 1, 16, 8, 640, 480);
    // The cast is needed because the constant exceeds the int32_t range, and ReadInt32 returns it
    // as a negative number.
    EXPECT_EQ(ReadInt32(buffer, 0), static_cast<int32_t>(0xAFF6C24E));
    EXPECT_EQ(ReadInt32(buffer, 16), 44);
    EXPECT_EQ(ReadInt32(buffer, 20), 2);
    // The sixth value is no argument of the call; the builder itself must write that zero over the
    // 0xCC fill.
    const int32_t values[] = {1, 16, 8, 640, 480, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReadInt32(buffer, 24 + 4 * i), values[i]) << i;
}

TEST(DSCameraFormats, NamesAndLabels)
{
    struct Case {
        int w, h;
        Subtype subtype;
        const wchar_t* name;
    };
    // MJPG shares its label with ARGB32, and a negative height is shown without its sign.
    const Case cases[] = {
        {1280, 720, Subtype::MJPG, L"1280 x 720(RGB-32-A)"}, {640, -480, Subtype::RGB24, L"640 x 480(RGB-24)"},
        {320, 240, Subtype::ARGB32, L"320 x 240(RGB-32-A)"}, {160, 120, Subtype::RGB8, L"160 x 120(RGB-8)"},
        {160, 120, Subtype::RGB565, L"160 x 120(RGB-565)"},  {160, 120, Subtype::RGB555, L"160 x 120(RGB-555)"},
        {800, 600, Subtype::RGB32, L"800 x 600(RGB-32)"},
    };
    for (const Case& c : cases) {
        wchar_t name[256];
        FormatName(name, 256, c.w, c.h, c.subtype);
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(SubtypeLabel(Subtype::Other), nullptr);
    // Six characters hold five of text and the terminator, so the name is cut after "1280 ".
    wchar_t small[6];
    FormatName(small, 6, 1280, 720, Subtype::MJPG);
    EXPECT_STREQ(small, L"1280 ");
}

// Height signs are ignored, so 640 x 480 matches indexes 1 and 2 and the later one wins.
// ChooseFormat falls back to index 0 when nothing matches and gives -1 only for an empty list,
// while FindFormatOfSize reports a miss as -1.
TEST(DSCameraFormats, StoredSizePicksTheLastEqualFormat)
{
    const FormatSize formats[] = {{320, 240}, {640, 480}, {640, -480}, {1280, 720}};
    EXPECT_EQ(ChooseFormat(formats, 4, 640, 480), 2);
    EXPECT_EQ(ChooseFormat(formats, 4, 800, 600), 0);
    EXPECT_EQ(ChooseFormat(formats, 0, 640, 480), -1);
    EXPECT_EQ(FindFormatOfSize(formats, 4, 800, 600), -1);
}

// Both the vendor and the four product characters decide, in either letter case. Product 1001
// passes with vendor 5e4b but fails with 046d, and a product cut to three characters is refused.
TEST(DSCameraPath, SablonProductIdRule)
{
    struct Case {
        const wchar_t* path;
        bool sablon;
    };
    const Case cases[] = {
        {L"\\\\?\\usb#vid_5e4b&pid_0780#7&2b#{65e8773d}", true},
        {L"\\\\?\\USB#VID_5E4B&PID_0780#7&2B", true},
        {L"usb#vid_5e4b&pid_1001#x", true},
        {L"USB#VID_5E4B&PID_100A#x", true},
        {L"usb#vid_5e4b&pid_100a", true},
        {L"usb#vid_5e4b&pid_3002", true},  // first digit 3
        {L"usb#vid_5e4b&pid_0132", true},  // second and third 1 and 3
        {L"usb#vid_5e4b&pid_1002#x", false},
        {L"usb#vid_046d&pid_1001#x", false},
        {L"usb#vid_5e4b&pid_101", false},  // three characters only
        {L"usb#vid_5e4b", false},
        {L"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSablonCameraDevicePath(c.path), c.sablon) << (c.path ? c.path : L"(null)");
}

// The limit is on length, not value: leading zeros count as digits, and 1234567890 is refused
// although it would fit an int32_t. Signs and spaces are refused too.
TEST(DSCameraSerial, OneToNineDigitsOnly)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},          {"12", true, 12}, {"999999999", true, 999999999},
        {"000000042", true, 42}, {"", false, 0},   {"1234567890", false, 0},
        {"12a", false, 0},       {"-5", false, 0}, {" 7", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        // The -7 shows that a failed parse leaves the caller's value untouched.
        int32_t value = -7;
        EXPECT_EQ(ParseSerialNumber(c.text, &value), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(value, c.ok ? c.value : -7);
    }
}

// The serial needs a digit from 1 to 8 to be appended, so "0", "9" and "90" leave the name alone
// while "12" adds "-12". An empty name still takes a serial, giving "-5".
TEST(DSCameraName, SerialAppendedOnlyWithADigitBetweenZeroAndNine)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* serial;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"Cam-0", L"0", L"Cam-0"}, {L"Cam-0", L"9", L"Cam-0"}, {L"Cam-0", L"12", L"Cam-0-12"},
        {L"Cam-1", L"", L"Cam-1"},  {L"", L"5", L"-5"},         {L"Cam", L"90", L"Cam"},
    };
    for (const Case& c : cases) {
        std::wstring out;
        ASSERT_TRUE(ComposeDisplayName(c.name, c.serial, &out));
        EXPECT_EQ(out, c.shown);
    }
    std::wstring out = L"kept";
    // With both parts empty the call fails and keeps the old text.
    EXPECT_FALSE(ComposeDisplayName(L"", L"", &out));
    EXPECT_EQ(out, L"kept");
    // An overlong result is cut to 249 characters and still counts as success.
    EXPECT_TRUE(ComposeDisplayName(std::wstring(400, L'n').c_str(), L"12", &out));
    EXPECT_EQ(out.size(), 249u);
}

TEST(DSCameraDialogUnits, MulDivRoundsLikeWindows)
{
    int x = 0, y = 0;
    // Width scales by 4 / 6 and height by 8 / 13: 1600 / 6 = 266.7 gives 267, and 2400 / 13 =
    // 184.6 gives 185.
    PixelsToDialogUnits(400, 300, 6, 13, &x, &y);
    EXPECT_EQ(x, 267);
    EXPECT_EQ(y, 185);
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A zero divisor or a result
    // beyond 32 bits gives -1.
    EXPECT_EQ(MulDivRound(5, 1, 2), 3);
    EXPECT_EQ(MulDivRound(-5, 1, 2), -3);
    EXPECT_EQ(MulDivRound(7, 1, 0), -1);
    EXPECT_EQ(MulDivRound(0x7FFFFFFF, 4, 1), -1);
}

TEST(DSCameraUsbIdentity, HardwareIdAndDirectShowPathMeet)
{
    const wchar_t* hardware = L"USB\\VID_5E4B&PID_0780&REV_0100";
    const wchar_t* instanceId = L"USB\\VID_5E4B&PID_0780\\7&2B3C4D5E&0&0001";
    const wchar_t* dsPath = L"\\\\?\\usb#vid_5e4b&pid_0780#7&2b3c4d5e&0&0001#{65e8773d-8f56-11d0-a3b9-00a0c9223196}";
    UsbIdentity id;
    // Parsing lowers the letter case, and the instance ends before the next # so the interface
    // GUID is left out.
    ASSERT_TRUE(ParseUsbIdentity(dsPath, &id));
    EXPECT_EQ(id.vendor, L"5e4b");
    EXPECT_EQ(id.product, L"0780");
    EXPECT_EQ(id.instance, L"7&2b3c4d5e&0&0001");
    // The same object is reused, so this also checks that the earlier instance is cleared.
    ASSERT_TRUE(ParseUsbIdentity(hardware, &id));
    EXPECT_EQ(id.instance, L"");

    // A hardware id has no instance, so vendor and product suffice; when both sides carry one, the
    // instances must agree as well.
    EXPECT_TRUE(SameUsbDevice(hardware, dsPath));
    EXPECT_TRUE(SameUsbDevice(instanceId, dsPath));
    EXPECT_FALSE(SameUsbDevice(L"USB\\VID_5E4B&PID_0780\\7&2B3C4D5E&0&0002", dsPath));
    EXPECT_FALSE(SameUsbDevice(L"USB\\VID_5E4B&PID_1001&REV_0100", dsPath));
    EXPECT_FALSE(SameUsbDevice(L"USB\\VID_046D&PID_0780&REV_0100", dsPath));
    // Text without a vendor and product, or with an empty vendor, matches nothing here.
    EXPECT_FALSE(SameUsbDevice(L"\\\\.\\PhysicalDrive1", dsPath));
    EXPECT_FALSE(SameUsbDevice(L"USB\\VID_&PID_0780", dsPath));
}
