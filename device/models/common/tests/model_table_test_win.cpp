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
#include "MirelLyrSensor16x8.h"
#include "MirelLyrSensor752.h"
#include "MirelModels.h"
#include "MirelUsb2Sensor1280.h"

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

// The LYR models with 16-bit sensor addresses: window, subsampling up to
// 2, mirrors, trigger and clock mode alike; gain and exposure their own.
std::vector<RecordRow> Lyr16x8Records(int w, int h, MirelSettingRecord gain, MirelSettingRecord shutter)
{
    return {
        {kSettingRegionX, {0, w - 4, 0, 0, 1, 0}},
        {kSettingRegionY, {0, h - 3, 0, 0, 1, 0}},
        {kSettingRegionWidth, {4, w, w, w, 1, 0}},
        {kSettingRegionHeight, {3, h, h, h, 1, 0}},
        {kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},
        {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
        {kSettingHorMirror, {0, 1, 0, 0, 1, 0}},
        {kSettingVerMirror, {0, 1, 0, 0, 1, 0}},
        {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
        {kSettingHalfClock, {0, 5, 2, 0, 1, 0}},
        {kSettingDigitalGlobalGain, gain},
        {kSettingShutter, shutter},
    };
}

// Q063 and Q099: the 752 x 480 sensor with binning, automatic gain and
// exposure; only the clock-mode default differs.
std::vector<RecordRow> Lyr752Records(int clockDefault)
{
    return {
        {kSettingRegionX, {0, 748, 0, 0, 1, 0}},
        {kSettingRegionY, {0, 477, 0, 0, 1, 0}},
        {kSettingRegionWidth, {4, 752, 752, 752, 1, 0}},
        {kSettingRegionHeight, {3, 480, 480, 480, 1, 0}},
        {kSettingSubSampleX, {0, 1, 0, 0, 1, 0}},
        {kSettingSubSampleY, {0, 1, 0, 0, 1, 0}},
        {kSettingHorMirror, {0, 1, 0, 0, 1, 0}},
        {kSettingVerMirror, {0, 1, 0, 0, 1, 0}},
        {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
        {kSettingHalfClock, {0, 5, clockDefault, 0, 1, 0}},
        {kSettingDigitalGlobalGain, {16, 64, 16, 16, 1, 0}},
        {kSettingShutter, {0, 32767, 480, 300, 1, 0}},
        {kSettingAGC, {0, 1, 0, 0, 1, 0}},
        {kSettingAEC, {0, 1, 0, 0, 1, 0}},
    };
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
        {115, Is<CLYRQ115>(), sizeof(CLYRQ115), L"ZucamQ115", 1, 5, 1,
         Lyr16x8Records(1272, 1024, {0, 210, 0, 31, 1, 0}, {0, 539, 198, 300, 1, 0})},
        {114, Is<CLYRQ114>(), sizeof(CLYRQ114), L"ZucamQ114", 1, 5, 1,
         Lyr16x8Records(400, 400, {0, 63, 0, 0, 1, 0}, {0, 31, 31, 31, 1, 0})},
        {113, Is<CLYRQ113>(), sizeof(CLYRQ113), L"ZucamQ113", 1, 5, 1,
         Lyr16x8Records(400, 400, {0, 63, 0, 0, 1, 0}, {0, 255, 31, 31, 1, 0})},
        {63, Is<CLYRQ063>(), sizeof(CLYRQ063), L"ZucamQ063LYR", 1, 5, 1, Lyr752Records(0)},
        {99, Is<CLYRQ099>(), sizeof(CLYRQ099), L"ZucamQ099LYR", 1, 5, 1, Lyr752Records(2)},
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
        ASSERT_NE(usb, nullptr);
        EXPECT_STREQ(usb->GetDriverName(), row.driver);
        EXPECT_EQ(usb->GetMaxCameraNum(), 32);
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
