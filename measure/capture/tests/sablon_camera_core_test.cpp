// The Sablon camera's device-free rules: cross-hair colour codes, the name
// made from the serial number, and the model dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "measure/capture/SablonCameraCore.h"

using namespace sabloncam;

TEST(SablonCrossColor, EveryCodeRoundTripsAndOthersBecomeZero)
{
    // Each code from 1 to 15 must survive the trip to a colour and back. The first check wants the
    // colour opaque, and the masked one shows that only the low 24 bits choose the code.
    for (int code = 1; code <= 15; ++code) {
        const uint32_t colour = CrossColorFromCode(code);
        EXPECT_EQ(colour >> 24, 0xFFu) << code;
        EXPECT_EQ(CrossColorCode(colour), code) << code;
        // Alpha plays no part in writing.
        EXPECT_EQ(CrossColorCode(colour & 0x00FFFFFFu), code) << code;
    }
    EXPECT_EQ(CrossColorCode(0xFFFF0000u), 3);  // red
    EXPECT_EQ(CrossColorCode(0xFF0000FFu), 4);  // blue, not swapped with red
    // Code 0 means that a colour is not in the table. Reading 0 back gives opaque white, and white
    // itself maps to 0, so a round trip through the fallback is stable.
    EXPECT_EQ(CrossColorCode(0xFFFFFFFFu), 0);  // white has no code
    EXPECT_EQ(CrossColorCode(0xFF010203u), 0);
    for (int code : {0, 16, -1, 255})
        EXPECT_EQ(CrossColorFromCode(code), 0xFFFFFFFFu) << code;
}

TEST(SablonCameraName, SerialJoinsOnlyWithADigitOneToEight)
{
    struct Case {
        const wchar_t* base;
        const char* serial;
        const wchar_t* name;
    };
    // One digit from 1 to 8 lets the whole serial in, leading zeros included: "00100" qualifies
    // through its 1, "A7" through its 7, while "9090" holds only nines and zeros. A null base
    // counts as an empty one.
    const Case cases[] = {
        {L"Q052-0", "0000", L"Q052-0"},
        {L"Q052-0", "A7", L"Q052-0-A7"},
        {L"Q052-0", "9090", L"Q052-0"},
        {L"Q052-0", "", L"Q052-0"},
        {L"Q052-0", "00100", L"Q052-0-00100"},
        {L"", "", L""},
        {L"", "8", L"-8"},
        {nullptr, "0", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CameraName(c.base, c.serial), c.name) << c.serial;
}

TEST(SablonCameraName, CutTo250Characters)
{
    const std::wstring base(300, L'x');
    // The limit covers the joined name: 300 characters plus "-1" make 302, and the cut to 250
    // takes the serial away with the tail.
    EXPECT_EQ(CameraName(base.c_str(), "1").size(), 250u);
}

TEST(SablonSerialText, StaysInsideItsBufferWithoutTerminator)
{
    char raw[12];
    std::memset(raw, '5', sizeof(raw));
    // The size counts the terminator, so twelve bytes yield at most eleven characters and a size
    // of 1 yields none. An earlier zero byte ends the text sooner.
    EXPECT_EQ(SerialText(raw, sizeof(raw)), std::string(11, '5'));
    EXPECT_EQ(SerialText("A7\0ZZ", 6), "A7");
    EXPECT_EQ(SerialText("A7", 1), "");
    EXPECT_EQ(SerialText(nullptr, 12), "");
}

TEST(SablonModelDialogs, ByCameraType)
{
    struct Case {
        int type;
        int resource;
        bool needs;
        bool special;
    };
    // The three answers are independent: 57 and 54 have a dialog they do not need, and 75 and 83
    // need one without having special settings. A resource of 0 means no dialog, which is also the
    // answer for the unknown type -1.
    const Case cases[] = {
        {42, 217, true, true},  {39, 216, true, true},  {57, 220, false, true}, {54, 221, false, true},
        {75, 224, true, false}, {83, 224, true, false}, {77, 0, false, false},  {14, 0, false, false},
        {52, 0, false, false},  {-1, 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetupDialogResource(c.type), c.resource) << c.type;
        EXPECT_EQ(NeedsSetupDialog(c.type), c.needs) << c.type;
        EXPECT_EQ(HasSpecialSettings(c.type), c.special) << c.type;
    }
}
