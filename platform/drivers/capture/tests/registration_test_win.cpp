// The devices as the system device enumerator sees them after
// registration, the control key's say over which exist, and removal.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/drivers/capture/SimDevices.h"
#include "simcap_test_util_win.h"

namespace {

// Every test program starts with the server registered, as the prefix of
// the run command has it.
class SimCapEnvironment : public ::testing::Environment {
public:
    // The ComInit here ends with SetUp, so each test that talks to COM makes one of its own.
    void SetUp() override
    {
        ComInit com;
        ASSERT_HRESULT_SUCCEEDED(RegisterSimCap());
    }
};
// Runs during static initialisation, before main starts the tests. GoogleTest takes ownership of
// the environment and deletes it, so nothing here may delete g_env.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new SimCapEnvironment);

// The pointer leads into the caller's list and is good only while that list lives unchanged. Of
// two devices with one name the first is returned.
const EnumeratedDevice* Find(const std::vector<EnumeratedDevice>& list, const std::wstring& name)
{
    auto it =
        std::find_if(list.begin(), list.end(), [&](const EnumeratedDevice& d) { return d.friendly_name == name; });
    return it == list.end() ? nullptr : &*it;
}

TEST(SimCapRegistration, EveryVideoDeviceIsListedWithItsDevicePath)
{
    ComInit com;
    std::vector<EnumeratedDevice> listed = EnumerateCategory(CLSID_VideoInputDeviceCategory);
    for (const simcap::VideoDevice& d : simcap::DefaultVideoDevices()) {
        const EnumeratedDevice* found = Find(listed, d.name);
        // Fatal on purpose: the next check dereferences found.
        ASSERT_NE(found, nullptr) << "missing: " << std::string(d.name.begin(), d.name.end());
        EXPECT_EQ(found->device_path, d.device_path);
    }
}

TEST(SimCapRegistration, DevicePathsUseTheUsbForms)
{
    // The maker's cameras carry the maker's vendor id, the webcams another.
    std::vector<simcap::VideoDevice> devices = simcap::DefaultVideoDevices();
    for (const simcap::VideoDevice& d : devices) {
        bool maker = d.device_path.find(L"vid_5e4b&pid_") != std::wstring::npos;
        // Tested both ways: a device with sets must carry the maker's id, and one without sets
        // must not.
        EXPECT_EQ(maker, d.sets != 0) << std::string(d.name.begin(), d.name.end());
        // With a start position of 0, rfind can match only at the very beginning, so the result is
        // 0 for a proper prefix and npos otherwise.
        EXPECT_EQ(d.device_path.rfind(L"\\\\?\\usb#vid_", 0), 0u);
    }
}

TEST(SimCapRegistration, AnAbsentDeviceIsNotListedAfterRegisteringAgain)
{
    ComInit com;
    const std::wstring gone = L"Sablon DS Camera K2";
    {
        // Lives to the end of this block. Its destructor removes the key, so the registration
        // after the block no longer finds the Absent value.
        ControlKey control;
        control.SetDword(gone, L"Absent", 1);
        ASSERT_HRESULT_SUCCEEDED(RegisterSimCap());
        std::vector<EnumeratedDevice> listed = EnumerateCategory(CLSID_VideoInputDeviceCategory);
        EXPECT_EQ(Find(listed, gone), nullptr);
        // A neighbour still listed shows that only the one device went, and that the enumeration
        // did not just come back empty.
        EXPECT_NE(Find(listed, L"Sablon DS Camera K1"), nullptr);
    }
    ASSERT_HRESULT_SUCCEEDED(RegisterSimCap());
    // The list is a temporary, which is fine as the pointer is compared with null and never
    // followed.
    EXPECT_NE(Find(EnumerateCategory(CLSID_VideoInputDeviceCategory), gone), nullptr);
}

TEST(SimCapRegistration, UnregisteringRemovesEveryDevice)
{
    ComInit com;
    ASSERT_HRESULT_SUCCEEDED(UnregisterSimCap());
    std::vector<EnumeratedDevice> listed = EnumerateCategory(CLSID_VideoInputDeviceCategory);
    for (const simcap::VideoDevice& d : simcap::DefaultVideoDevices())
        EXPECT_EQ(Find(listed, d.name), nullptr);
    listed = EnumerateCategory(CLSID_AudioInputDeviceCategory);
    for (const simcap::AudioDevice& d : simcap::DefaultAudioDevices())
        EXPECT_EQ(Find(listed, d.name), nullptr);
    IBaseFilter* filter = nullptr;
    // Beyond the category entries, the COM class itself must be gone: creating the filter directly
    // by its class id has to fail too.
    EXPECT_HRESULT_FAILED(CoCreateInstance(*simcap::DefaultVideoDevices()[0].clsid, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    // Registration outlasts this test, so it is put back for whichever test runs next.
    ASSERT_HRESULT_SUCCEEDED(RegisterSimCap());
    // At least as many, not exactly as many: the category may also hold devices that are not ours.
    EXPECT_GE(EnumerateCategory(CLSID_VideoInputDeviceCategory).size(), simcap::DefaultVideoDevices().size());
    EXPECT_GE(EnumerateCategory(CLSID_AudioInputDeviceCategory).size(), simcap::DefaultAudioDevices().size());
}

}  // namespace
