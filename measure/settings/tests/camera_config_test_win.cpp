// Per-camera settings below the camera's key.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "measure/settings/CameraConfig.h"
#include "measure/settings/Configuration.h"
#include "registry_test_util_win.h"

using namespace settingstest;

TEST_F(CameraSettings, NeverSavedCameraLoadsNothingButMakesItsKey)
{
    CCameraConfig config;
    EXPECT_EQ(config.Load(L"Voz", 0), 0);
    EXPECT_EQ(config.m_bLoaded, 0);
    // The defaults must still stand after a load that found nothing.
    EXPECT_EQ(config.Gamma, 120);
    EXPECT_EQ(config.DotFilterThreshold, 15);
    EXPECT_TRUE(KeyExists(CameraKey(L"Voz", 0).c_str()));
    // A negative index and an empty or null name are refused.
    EXPECT_EQ(config.Load(L"Voz", -1), 0);
    EXPECT_EQ(config.Save(L"", 0), 0);
    EXPECT_EQ(config.Save(nullptr, 0), 0);
}

TEST_F(CameraSettings, SaveAndLoadRoundTripWithLimits)
{
    CCameraConfig saved;
    saved.ImageW = 640;
    saved.Red = 77;
    saved.SericalNum = 1234;
    ASSERT_EQ(saved.Save(L"Voz", 2), 1);
    // Read past the class to show that Save also writes fields left at their defaults.
    DWORD value = 0;
    ASSERT_TRUE(ReadDword(CameraKey(L"Voz", 2).c_str(), L"Gamma", &value));
    EXPECT_EQ(value, 120u);
    CCameraConfig loaded;
    ASSERT_EQ(loaded.Load(L"Voz", 2), 1);
    EXPECT_EQ(loaded.m_bLoaded, 1);
    EXPECT_EQ(loaded.ImageW, 640);
    EXPECT_EQ(loaded.Red, 77);
    EXPECT_EQ(loaded.SericalNum, 1234);

    struct Case {
        DWORD stored;
        int loaded;
    };
    // Save is bypassed, so the limits are those of Load: 0 is raised to 1, 300 is cut to 255 and
    // 40 is kept.
    for (const Case& c : {Case{0, 1}, Case{300, 255}, Case{40, 40}}) {
        WriteDword(CameraKey(L"Voz", 2).c_str(), L"DotFilterThreshold", c.stored);
        CCameraConfig again;
        ASSERT_EQ(again.Load(L"Voz", 2), 1);
        EXPECT_EQ(again.DotFilterThreshold, c.loaded) << c.stored;
    }
}

TEST_F(CameraSettings, ModelQ103StartsWithItsDotFilter)
{
    CCameraConfig config;
    // The result is ignored: the name alone must bring the threshold to 1, where the camera in the
    // first test keeps 15.
    config.Load(L"Mirel Q103", 0);
    EXPECT_EQ(config.DotFilterThreshold, 1);
    EXPECT_EQ(config.DotFilterEnabled, 1);
}
