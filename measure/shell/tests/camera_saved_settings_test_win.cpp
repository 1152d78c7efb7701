// A camera's settings saved and loaded through the camera: one key for a
// name with a backslash, the effect chain and the pattern plug-in below it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "measure/settings/Configuration.h"
#include "shell_test_util_win.h"

namespace camera_saved_settings_test {

using namespace shelltest;

// A backslash separates registry keys, so the raw name would create nested keys. It and the colon
// become underscores, and the number given to SaveConfig is appended, giving "USB_Camera_
// Front-1".
TEST_F(CameraSettings, BackslashNameSavesUnderOneKey)
{
    TestCamera camera(L"USB\\Camera: Front");
    ASSERT_EQ(camera.SaveConfig(1), 1);
    const std::vector<std::wstring> keys = SubKeys(kCamerasKey);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], L"USB_Camera_ Front-1");
    EXPECT_TRUE(SubKeys((std::wstring(kCamerasKey) + L"\\" + keys[0]).c_str()).size() == 2u);  // Effect, Pattern
    // Loading has to turn the name into a key in the same way, or it would not find what was
    // saved.
    EXPECT_EQ(camera.LoadConfig(1), 1);
}

// Saves three effects, removes one and saves again, then damages the stored data and loads it into
// a second camera of the same name.
TEST_F(CameraSettings, EffectChainSavedAndRestored)
{
    TestEffects effects;
    TestCamera camera(L"Voz");
    for (int threshold : {100, 200, 300}) {
        Quadrel::CEffect* instance = nullptr;
        ASSERT_EQ(effects.bridge->CreateInstance(&instance), 1);
        instance->SetThreshold(threshold);
        // The effect's own value is one above its threshold, so the two cannot be mistaken for
        // each other after loading.
        static_cast<ThresholdEffect*>(instance)->ownValue = static_cast<DWORD>(threshold + 1);
        camera.AddEffect(instance, effects.bridge);
    }
    ASSERT_EQ(camera.SaveConfig(0), 1);
    const std::wstring effectKey = CameraKey(L"Voz", 0) + L"\\Effect";
    EXPECT_EQ(SubKeys(effectKey.c_str()).size(), 3u);

    // Removal takes two steps: the entry is marked here and leaves the chain in
    // RemoveMarkedEffects.
    camera.GetEffect(2)->remove = 1;
    camera.RemoveMarkedEffects();
    ASSERT_EQ(camera.SaveConfig(0), 1);
    std::vector<std::wstring> keys = SubKeys(effectKey.c_str());
    std::sort(keys.begin(), keys.end());
    // The first save left a key "2"; saving the shorter chain has to delete it, or the removed
    // effect would return on loading.
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"0", L"1"}));
    std::wstring guid;
    ASSERT_TRUE(ReadString((effectKey + L"\\1").c_str(), L"GUID", &guid));
    EXPECT_EQ(guid, L"{6C1D2E44-9B0A-4E51-8A77-3C2F1D0B5E19}");
    camera.Close();

    // A stored entry without a threshold comes back with 500; one with a
    // malformed GUID is skipped.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, (effectKey + L"\\1").c_str(), L"Threshold");
    WriteString((effectKey + L"\\7").c_str(), L"GUID", L"not a guid");
    TestCamera restored(L"Voz");
    ASSERT_EQ(restored.LoadConfig(0), 1);
    // Entries 0 and 1 come back, while the entry "7" written above adds nothing.
    ASSERT_EQ(restored.GetEffectCount(), 2);
    int threshold = 0;
    restored.GetEffect(0)->instance->GetThreshold(&threshold);
    EXPECT_EQ(threshold, 100);
    EXPECT_EQ(static_cast<ThresholdEffect*>(restored.GetEffect(0)->instance)->ownValue, 101u);
    restored.GetEffect(1)->instance->GetThreshold(&threshold);
    // This effect was saved with 200, so 500 can only be the default for a missing value.
    EXPECT_EQ(threshold, 500);
    EXPECT_EQ(restored.GetEffect(1)->bridge, effects.bridge);
    restored.Close();
}

// Saves first without a pattern and then with one, and expects the second camera to find the
// plug-in again by its stored GUID.
TEST_F(CameraSettings, PatternSavedAndRestored)
{
    TestPatterns patterns;
    TestCamera camera(L"Voz");
    ASSERT_EQ(camera.SaveConfig(0), 1);
    const std::wstring patternKey = CameraKey(L"Voz", 0) + L"\\Pattern";
    std::wstring guid;
    ASSERT_TRUE(ReadString(patternKey.c_str(), L"GUID", &guid));
    // Without a pattern the key is still written, with a GUID of zeros.
    EXPECT_EQ(guid, L"{00000000-0000-0000-0000-000000000000}");

    // No instance is passed along with the bridge, yet the camera has one afterwards.
    camera.SetPattern(patterns.bridge, nullptr);
    auto* pattern = static_cast<KeyPattern*>(camera.GetPatternInstance());
    ASSERT_NE(pattern, nullptr);
    pattern->ownValue = 42;
    ASSERT_EQ(camera.SaveConfig(0), 1);
    EXPECT_EQ(pattern->saves, 1);
    ASSERT_TRUE(ReadString(patternKey.c_str(), L"GUID", &guid));
    EXPECT_EQ(guid, L"{0F3B9C21-5A7E-4D08-B1C4-2E6A8D9F7031}");
    camera.Close();

    TestCamera restored(L"Voz");
    ASSERT_EQ(restored.LoadConfig(0), 1);
    EXPECT_EQ(restored.GetPatternBridge(), patterns.bridge);
    auto* again = static_cast<KeyPattern*>(restored.GetPatternInstance());
    ASSERT_NE(again, nullptr);
    // The value was set on the first camera's pattern and reaches this one through the saved
    // settings.
    EXPECT_EQ(again->ownValue, 42u);
    restored.Close();
}

}  // namespace camera_saved_settings_test
