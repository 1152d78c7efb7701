/*
 * Checks the helpers that turn a zoom factor into a slider position and a label, and a length
 * counted in ten-millionths of a second into hours, minutes and seconds.
 */
#include "Panels/SettingsMath.h"

#include <gtest/gtest.h>

using namespace Panels;

TEST(SettingsMath, ZoomSliderAndLabel)
{
    EXPECT_EQ(ZoomSliderPosition(0.5), 50);
    EXPECT_EQ(ZoomLabel(0.5), L"1:0.50");
    // A drag to the slider's minimum.
    EXPECT_EQ(ZoomLabel(20 / 100.0), L"1:0.20");
    // 234.9 is cut to 234, not rounded to 235.
    EXPECT_EQ(ZoomSliderPosition(2.349), 234);
    EXPECT_EQ(ZoomLabel(10.0), L"1:10.00");
}

TEST(SettingsMath, VideoLength)
{
    struct Case {
        double seconds;
        const wchar_t* text;
    } cases[] = {
        {3725.5, L"01:02:05"},          {0, L"00:00:00"}, {59.99, L"00:00:59"}, {99 * 3600 + 59 * 60 + 59, L"99:59:59"},
        {100 * 3600 + 61, L"00:01:01"},  // past two digits the hours start again
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoLengthText(static_cast<int64_t>(c.seconds * 10000000.0)), c.text) << c.seconds;
}
