// One row per camera model the factory creates: what its constructor sets
// and what every model shares.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "MirelDeviceUSB.h"
#include "MirelFactory.h"
#include "MirelModels.h"
#include "MirelUsb2Sensor1280.h"
#include "MirelFx3Sensor8.h"
#include "MirelFx3SensorA.h"
#include "MirelFx3Sensor16.h"
#include "MirelFx3Command.h"

using namespace mirel;

namespace {

struct RecordRow {
    int id;
    MirelSettingRecord record;
};

struct ModelRow {
    int type;
    std::function<bool(CMirelDevice*)> isClass;
    size_t size;
    const wchar_t* driver;
    int framedRead;
    int outputFormat;
    int basePhase;
    std::vector<RecordRow> records;
};

template <class T>
std::function<bool(CMirelDevice*)> Is()
{
    return [](CMirelDevice* d) { return dynamic_cast<T*>(d) != nullptr; };
}

std::vector<RecordRow> Sensor1280Records(int w, int h, std::vector<RecordRow> more = {})
{
    std::vector<RecordRow> rows = {
        {kSettingRegionX, {0, w - 4, 0, 0, 1, 0}},
        {kSettingRegionY, {0, h - 3, 0, 0, 1, 0}},
        {kSettingRegionWidth, {4, w, w, w, 1, 0}},
        {kSettingRegionHeight, {3, h, h, h, 1, 0}},
        {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
        // The gain starts at its default, inside the 7-bit record; the
        // exposure keeps the generic preset.
        {kSettingDigitalGlobalGain, {0, 127, 14, 14, 1, 0}},
        {kSettingShutter, {0, 0x3FFF, 1049, 300, 1, 0}},
        {kSettingAutoThresh, {0, 1, 0, 0, 1, 0}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The FX3 models with a row-column window: automatic
// gain and exposure as given; their clock record is there but unsupported.
std::vector<RecordRow> Fx3WindowRecords(int w, int h, std::vector<RecordRow> more)
{
    std::vector<RecordRow> rows = {
        {kSettingRegionX, {0, w - 4, 0, 0, 1, 0}},
        {kSettingRegionY, {0, h - 3, 0, 0, 1, 0}},
        {kSettingRegionWidth, {4, w, w, w, 1, 0}},
        {kSettingRegionHeight, {3, h, h, h, 1, 0}},
        {kSettingSubSampleX, {0, 3, 0, 0, 1, 0}},
        {kSettingSubSampleY, {0, 3, 0, 0, 1, 0}},
        {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
        {kSettingHalfClock, {0, 5, 2, 0, 0, 0}},
        {kSettingAGC, {0, 1, 1, 1, 1, 0}},
        {kSettingAEC, {0, 1, 1, 1, 1, 0}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

const std::vector<ModelRow>& Rows()
{
    static const std::vector<ModelRow> rows = {
        {13, Is<CMirelDeviceUSBQ013>(), sizeof(CMirelDeviceUSBQ013), L"ZucamQ013", 1, 5, 0,
         Sensor1280Records(1280, 1024, {{kSettingAGC, {0, 1, 0, 0, 1, 0}}, {kSettingAEC, {0, 1, 0, 0, 0, 0}}})},
        {14, Is<CMirelDeviceUSBQ014>(), sizeof(CMirelDeviceUSBQ014), L"VelVozQ014", 1, 5, 0,
         Sensor1280Records(1280, 1024)},
        {73, Is<CMirelDeviceUSBQ073>(), sizeof(CMirelDeviceUSBQ073), L"VelVozQ073", 1, 5, 0,
         Sensor1280Records(1328, 1048)},
        // Rows later in a record's list win.
        {88, Is<CMirelDeviceUSBQ088>(), sizeof(CMirelDeviceUSBQ088), L"VelVozQ088", 1, 5, 0,
         Sensor1280Records(1280, 1024, {{kSettingExtTrigger, {0, 1, 0, 0, 0, 0}},
                                        {kSettingDigitalGlobalGain, {512, 4096, 600, 800, 1, 0}},
                                        {kSettingShutter, {0, 1080, 200, 300, 1, 0}}})},
        {89, Is<CUSB3R5_Q089>(), sizeof(CUSB3R5_Q089), L"ZucamQ089USB3R5", 0, 5, 2,
         Fx3WindowRecords(2560, 1920, {{kSettingDigitalGlobalGain, {0, 63, 14, 14, 1, 0}},
                                        {kSettingShutter, {0, 16383, 1049, 1049, 1, 0}}})},
        {96, Is<CUSB3R5_Q096>(), sizeof(CUSB3R5_Q096), L"ZucamQ096USB3R5", 0, 5, 1,
         Fx3WindowRecords(1280, 960, {{kSettingDigitalGlobalGain, {0, 720, 34, 34, 1, 0}},
                                       {kSettingShutter, {2, 958, 511, 511, 1, 0}}})},
        {97, Is<CUSB3R5_Q097>(), sizeof(CUSB3R5_Q097), L"ZucamQ097USB3R5", 0, 5, 1,
         Fx3WindowRecords(2592, 1920, {{kSettingDigitalGlobalGain, {0, 63, 14, 14, 1, 0}},
                                        {kSettingShutter, {0, 3, 0, 0, 1, 0}}})},
        {98, Is<CUSB3R5_Q098>(), sizeof(CUSB3R5_Q098), L"ZucamQ098USB3R5", 0, 5, 0,
         Fx3WindowRecords(3086, 2080, {{kSettingDigitalGlobalGain, {0, 511, 255, 255, 1, 0}},
                                        {kSettingShutter, {0, 2144, 800, 800, 1, 0}},
                                        {kSettingAGC, {0, 1, 0, 0, 1, 0}},
                                        {kSettingAEC, {0, 1, 0, 0, 1, 0}}})},
        {110, Is<CUSB3R5_Q110>(), sizeof(CUSB3R5_Q110), L"ZucamQ110USB3R5", 0, 5, 0,
         Fx3WindowRecords(1280, 720, {{kSettingDigitalGlobalGain, {0, 63, 14, 14, 1, 0}},
                                       {kSettingShutter, {0, 3, 0, 0, 1, 0}}})},
        {111, Is<CUSB3R5_Q111>(), sizeof(CUSB3R5_Q111), L"ZucamQ098USB3R5", 0, 5, 0,
         Fx3WindowRecords(2592, 1944, {{kSettingDigitalGlobalGain, {0, 511, 255, 255, 1, 0}},
                                        {kSettingShutter, {0, 2144, 800, 800, 1, 0}},
                                        {kSettingAGC, {0, 1, 0, 0, 1, 0}},
                                        {kSettingAEC, {0, 1, 0, 0, 1, 0}}})},
        // Q090's gain starts at its default, inside the 7-bit record.
        {90, Is<CUSB3R5_Q090>(), sizeof(CUSB3R5_Q090), L"ZucamQ090USB3R5", 0, 5, 0,
         {{kSettingRegionX, {0, 4604, 0, 0, 1, 0}},
          {kSettingRegionY, {0, 3285, 0, 0, 1, 0}},
          {kSettingRegionWidth, {4, 4608, 4608, 4608, 1, 0}},
          {kSettingRegionHeight, {3, 3288, 3288, 3288, 1, 0}},
          {kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},
          {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
          {kSettingHalfClock, {0, 0, 0, 0, 0, 0}},
          {kSettingDigitalGlobalGain, {0, 127, 32, 32, 1, 0}},
          {kSettingShutter, {1, 16383, 802, 300, 1, 0}}}},
        {91, Is<CUSB3R5_Q091>(), sizeof(CUSB3R5_Q091), L"ZucamQ091USB3R5", 0, 5, 0,
         {{kSettingRegionX, {0, 3852, 0, 0, 1, 0}},
          {kSettingRegionY, {0, 2761, 0, 0, 1, 0}},
          {kSettingRegionWidth, {4, 3856, 3856, 3856, 1, 0}},
          {kSettingRegionHeight, {3, 2764, 2764, 2764, 1, 0}},
          {kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},
          {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
          {kSettingHalfClock, {0, 5, 2, 0, 1, 0}},
          {kSettingDigitalGlobalGain, {0, 127, 14, 14, 1, 0}},
          {kSettingShutter, {1, 8192, 100, 100, 1, 0}}}},
        {100, Is<CUSB3R5_Q100>(), sizeof(CUSB3R5_Q100), L"ZucamQ100USB3R5", 0, 5, 0,
         Fx3WindowRecords(2048, 1536, {{kSettingDigitalGlobalGain, {0, 300, 14, 14, 1, 0}},
                                       {kSettingShutter, {0, 6000, 0, 0, 1, 0}}})},
        // Q103's mirrors are supported: its sensor flips for real.
        {103, Is<CUSB3R5_Q103>(), sizeof(CUSB3R5_Q103), L"ZucamQ103USB3R5", 0, 5, 1,
         {{kSettingRegionX, {0, 1276, 0, 0, 1, 0}},
          {kSettingRegionY, {0, 725, 0, 0, 1, 0}},
          {kSettingRegionWidth, {4, 1280, 1280, 1280, 1, 0}},
          {kSettingRegionHeight, {3, 728, 728, 728, 1, 0}},
          {kSettingHorMirror, {0, 1, 0, 0, 1, 0}},
          {kSettingVerMirror, {0, 1, 0, 0, 1, 0}},
          {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
          {kSettingDigitalGlobalGain, {0, 11, 0, 0, 1, 0}},
          {kSettingShutter, {0, 796, 490, 490, 1, 0}},
          {kSettingAGC, {0, 1, 1, 1, 1, 0}},
          {kSettingAEC, {0, 1, 1, 1, 1, 0}}}},
    };
    return rows;
}

constexpr int kVideoConverter = 42;
bool IsDiskCcd(int type)
{
    for (int ccd : {75, 76, 78, 79, 80, 81, 83})
        if (type == ccd)
            return true;
    return false;
}

struct Released {
    void operator()(CMirelDevice* d) const { ReleaseDevice(d); }
};

bool Same(const MirelSettingRecord& a, const MirelSettingRecord& b)
{
    return a.minimum == b.minimum && a.maximum == b.maximum && a.def == b.def && a.value == b.value &&
           a.supported == b.supported;
}

}  // namespace

TEST(ModelTable, EveryRowAsConstructed)
{
    for (const ModelRow& row : Rows()) {
        SCOPED_TRACE(row.type);
        std::unique_ptr<CMirelDevice, Released> device(CreateMirelDevice(row.type));
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(row.isClass(device.get()));
        EXPECT_EQ(device->GetCameraType(), row.type);
        auto* usb = dynamic_cast<CMirelUsbBusDevice*>(device.get());
        auto* fx3 = dynamic_cast<CMirelDeviceImplUSB3R5*>(device.get());
        ASSERT_TRUE(usb || fx3);
        EXPECT_STREQ(usb ? usb->GetDriverName() : fx3->GetDriverName(), row.driver);
        EXPECT_EQ(usb ? usb->GetMaxCameraNum() : fx3->GetMaxCameraNum(), 32);
        if (auto* usb2 = dynamic_cast<CMirelDeviceImplUSB*>(device.get())) {
            EXPECT_EQ(usb2->FramedRead(), row.framedRead);
        }

        CMirelDeviceProperty* property = device->GetProperty();
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(device->GetProperty(), property);
        const auto* begin = reinterpret_cast<const char*>(device.get());
        const auto* at = reinterpret_cast<const char*>(property);
        EXPECT_TRUE(at > begin && at < begin + row.size);

        auto* impl = dynamic_cast<CMirelDevicePropertyImpl*>(property);
        ASSERT_NE(impl, nullptr);
        int format = -1;
        EXPECT_EQ(property->GetOutputFormat(&format), kOk);
        EXPECT_EQ(format, row.outputFormat);
        // With the full frame and no mirrors the phase is the base phase.
        EXPECT_EQ(impl->ComputeBayerMode(), row.basePhase);
        std::map<int, MirelSettingRecord> records;
        for (const RecordRow& r : row.records)
            records[r.id] = r.record;
        for (const auto& [id, record] : records)
            EXPECT_TRUE(Same(impl->Record(id), record)) << "record " << id;
        // Whatever a model leaves at the generic presets, a setting it has
        // starts inside its own range.
        for (int id = 0; id < kSettingCount; ++id) {
            const MirelSettingRecord& r = impl->Record(id);
            EXPECT_TRUE(!r.supported || (r.value >= r.minimum && r.value <= r.maximum))
                << "record " << id << " value " << r.value;
        }
    }
}

TEST(ModelTable, SharedDefaultsOfEveryModel)
{
    for (const ModelRow& row : Rows()) {
        SCOPED_TRACE(row.type);
        std::unique_ptr<CMirelDevice, Released> device(CreateMirelDevice(row.type));
        ASSERT_NE(device, nullptr);
        CMirelDeviceProperty* p = device->GetProperty();
        // The analog video converter has its own 117-122, the disk CCD
        // models their own 131-134; every other model leaves them alone.
        int out = 0;
        const std::vector<std::function<HRESULT()>> modelSlots = {
            [&] { return p->SetSamplingRate(1); }, [&] { return p->GetSamplingRate(&out); },
            [&] { return p->SetHighFrameRate(1); }, [&] { return p->GetHighFrameRate(&out); },
            [&] { return p->SetChannel(1); },       [&] { return p->GetChannel(&out); },
        };
        const std::vector<std::function<HRESULT()>> ccdSlots = {
            [&] { return p->SetVerticalBinning(1); }, [&] { return p->GetVerticalBinning(&out); },
            [&] { return p->SetDualOutput(1); },      [&] { return p->GetDualOutput(&out); },
        };
        for (size_t i = 0; i < modelSlots.size() && row.type != kVideoConverter; ++i)
            EXPECT_EQ(modelSlots[i](), kNotImpl) << "slot " << 117 + i;
        for (size_t i = 0; i < ccdSlots.size() && !IsDiskCcd(row.type); ++i)
            EXPECT_EQ(ccdSlots[i](), kNotImpl) << "slot " << 131 + i;

        auto* impl = dynamic_cast<CMirelDevicePropertyImpl*>(p);
        int contrast = 12345;
        const HRESULT hr = p->GetContrast(&contrast);
        EXPECT_EQ(contrast, impl->Record(kSettingContrast).value);
        EXPECT_EQ(hr, impl->Record(kSettingContrast).supported ? kOk : kNotImpl);

        // No camera behind it: both fail alike, whatever the second argument.
        for (int extra : {0, 1, -7}) {
            int a = 99, b = 99;
            EXPECT_EQ(p->GetIOEx(&a, extra), p->GetIO(&b));
            EXPECT_EQ(a, b);
        }
    }
}
