// The setting that makes the program find a simulated camera instead of
// hardware: which values it takes, and that a factory made while it is
// installed finds exactly that camera and nothing else.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "measure/settings/CameraConfig.h"
#include "measure/settings/Configuration.h"
#include "device/core/MirelDevice.h"
#include "device/models/factory/MirelFactory.h"
#include "device/core/MirelModels.h"
#include "measure/shell/SimulatedCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/capture/VelCameraSDK.h"

namespace simulated_camera_test {

// Anything but a whole, known model number gives -1. Blanks around the number are accepted, but
// trailing letters and a minus sign are not. 65550 is 65536 + 14, so it would pass for 14 if the
// value were cut to 16 bits before the check.
TEST(SimulatedCameraSetting, TakesOnlyTheTypeOfASimulatedModel)
{
    struct Case {
        const wchar_t* text;
        int type;
    } const cases[] = {
        {L"14", 14},  {L" 14 ", 14}, {L"", -1},      {L"abc", -1},   {L"14x", -1},
        {L"-14", -1}, {L"0", -1},    {L"99999", -1}, {L"65550", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSimulatedCameraType(c.text), c.type) << c.text;
    // Null is what an unset variable amounts to, and it is refused like any bad text.
    EXPECT_EQ(ParseSimulatedCameraType(nullptr), -1);
}

namespace {

int NoDrive(int, uint8_t*) { return 0; }
CMirelDevice* NoDevice(int) { return nullptr; }
CMirelDevice* NoProduct(const wchar_t*) { return nullptr; }
void NoUsb(std::vector<std::wstring>* ids) { ids->clear(); }
CVelCamera* NoSablon(CMirelDevice*, int) { return nullptr; }
void NoOthers(CVelCameraFactory*) {}
int NoView(int, CaptureViewInfo*) { return 0; }

// Replaces the camera ports with ones that find nothing, so that hardware attached to the test
// machine cannot affect the counts.
class SimulatedCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ports a program without the setting would have: nothing found.
        previous_ = SetCameraFactoryPorts({NoDrive, NoDevice, NoProduct, NoUsb, NoSablon, NoOthers, NoView});
        g_pConfiguration = &config_;
    }
    // The order matters: removing the simulated camera brings back the ports from before its
    // installation, which are this fixture's, and only then can the original ones return. The
    // removal also runs when a test has already done it or installed nothing.
    void TearDown() override
    {
        RemoveSimulatedCamera();
        SetEnvironmentVariableW(kSimulatedCameraVariable, nullptr);
        SetCameraFactoryPorts(previous_);
        g_pConfiguration = nullptr;
        wchar_t path[512];
        // Opening the camera can leave settings in the registry under its model name and index, so
        // that key is deleted to keep runs independent.
        const std::wstring name = std::wstring(GetDeviceModelName(14)) + L"-0";
        if (MakeCameraKeyPath(name.c_str(), 0, path, 512))
            RegDeleteTreeW(HKEY_CURRENT_USER, path);
    }
    CameraFactoryPorts previous_{};
    CConfiguration config_;
};

}  // namespace

TEST_F(SimulatedCameraTest, InstalledSettingGivesExactlyThatCameraUntilRemoved)
{
    ASSERT_TRUE(SetEnvironmentVariableW(kSimulatedCameraVariable, L"14"));
    ASSERT_EQ(InstallSimulatedCamera(), 14);
    {
        // The inner block ends this factory before the simulated camera is removed.
        CVelCameraFactory factory;
        ASSERT_EQ(factory.OpenAll(), 1);
        // GetCamera returns the base type, so the cast also checks that the camera is of the SDK
        // kind; the assertion guards the uses below.
        auto* camera = dynamic_cast<CVelCameraSDK*>(factory.GetCamera(0));
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetDevice()->GetCameraType(), 14);
        // The product id in the path is the type in hexadecimal: 14 is 000E.
        EXPECT_STREQ(camera->m_pszDevicePath, L"USB\\VID_5E4B&PID_000E&REV_0100");
        factory.CloseAll();
    }
    // The ports the program had before come back.
    RemoveSimulatedCamera();
    CVelCameraFactory after;
    EXPECT_EQ(after.OpenAll(), 0);
}

TEST_F(SimulatedCameraTest, UnsetOrUnknownSettingInstallsNothing)
{
    // The cast gives the list a single element type, which a bare nullptr beside the literals
    // would prevent. Setting a null value deletes the variable.
    for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L"abc", L"0"}) {
        SetEnvironmentVariableW(kSimulatedCameraVariable, value);
        EXPECT_EQ(InstallSimulatedCamera(), -1) << (value ? value : L"(unset)");
        CVelCameraFactory factory;
        // The fixture's empty ports must still be in force, so nothing is found.
        EXPECT_EQ(factory.OpenAll(), 0);
    }
}

}  // namespace simulated_camera_test
