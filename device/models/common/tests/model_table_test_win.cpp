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
#include "MirelUsb2Q087.h"
#include "MirelUsb2Sensor1280.h"
#include "MirelUsb2Sensor2M.h"
#include "MirelUsb2Sensor16.h"
#include "MirelUsb2Q051.h"
#include "MirelUsb2Sensor752.h"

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

std::vector<RecordRow> Sensor752Records(int w, int h, bool settable, std::vector<RecordRow> more = {})
{
    const int on = settable ? 1 : 0;
    std::vector<RecordRow> rows = {
        {kSettingRegionX, {0, w - 4, 0, 0, 1, 0}},
        {kSettingRegionY, {0, h - 3, 0, 0, 1, 0}},
        {kSettingRegionWidth, {4, w, w, w, 1, 0}},
        {kSettingRegionHeight, {3, h, h, h, 1, 0}},
        {kSettingHorMirror, {0, on, 0, 0, on, 0}},
        {kSettingVerMirror, {0, on, 0, 0, on, 0}},
        {kSettingExtTrigger, {0, on, 0, 0, on, 0}},
        {kSettingHalfClock, {0, on, 0, 0, on, 0}},
        // The gain starts at its default; the exposure keeps the generic
        // preset.
        {kSettingDigitalGlobalGain, {0, 127, 16, 16, 1, 0}},
        {kSettingShutter, {0, 0x7FFF, 480, 300, 1, 0}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

std::vector<RecordRow> Sensor2MRecords(int w = 1600, int h = 1200, std::vector<RecordRow> more = {})
{
    std::vector<RecordRow> rows = {
        {kSettingRegionX, {0, w - 4, 0, 0, 1, 0}},
        {kSettingRegionY, {0, h - 3, 0, 0, 1, 0}},
        {kSettingRegionWidth, {4, w, w, w, 1, 0}},
        {kSettingRegionHeight, {3, h, h, h, 1, 0}},
        {kSettingSubSampleX, {0, 12, 0, 0, 1, 0}},
        {kSettingHorMirror, {0, 0, 0, 0, 0, 0}},
        {kSettingVerMirror, {0, 0, 0, 0, 1, 0}},
        {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
        {kSettingDigitalGlobalGain, {0, 127, 14, 14, 1, 0}},
        {kSettingShutter, {1, 0x3FFF, 1049, 300, 1, 0}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The large sensors with 16-bit registers: the window, both mirrors.
std::vector<RecordRow> Sensor16Records(int w, int h, std::vector<RecordRow> more)
{
    std::vector<RecordRow> rows = {
        {kSettingRegionX, {0, w - 4, 0, 0, 1, 0}},
        {kSettingRegionY, {0, h - 3, 0, 0, 1, 0}},
        {kSettingRegionWidth, {4, w, w, w, 1, 0}},
        {kSettingRegionHeight, {3, h, h, h, 1, 0}},
        {kSettingHorMirror, {0, 0, 0, 0, 1, 0}},
        {kSettingVerMirror, {0, 0, 0, 0, 1, 0}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

const std::vector<ModelRow>& Rows()
{
    static const std::vector<ModelRow> rows = {
        {9, Is<CMirelDeviceUSBQ009>(), sizeof(CMirelDeviceUSBQ009), L"VelVozQ009", 0, 5, 0,
         Sensor752Records(640, 480, true,
                          {{kSettingSubSampleX, {0, 12, 0, 0, 1, 0}},
                           {kSettingDigitalGlobalGain, {16, 64, 16, 16, 1, 0}},
                           {kSettingAGC, {0, 1, 0, 0, 1, 0}},
                           {kSettingAEC, {0, 1, 0, 0, 1, 0}}})},
        {10, Is<CMirelDeviceUSBQ010>(), sizeof(CMirelDeviceUSBQ010), L"ZucamQ010", 0, 5, 0,
         Sensor752Records(640, 480, true, {{kSettingSubSampleX, {0, 12, 0, 0, 1, 0}}, {kSettingAGC, {0, 1, 0, 0, 0, 0}}})},
        {36, Is<CMirelDeviceUSBQ036>(), sizeof(CMirelDeviceUSBQ036), L"VelVozQ036", 0, 5, 0,
         Sensor752Records(480, 752, true,
                          {{kSettingSubSampleX, {0, 12, 0, 0, 0, 0}}, {kSettingSubSampleY, {0, 12, 0, 0, 0, 0}}})},
        {38, Is<CMirelDeviceUSBQ038>(), sizeof(CMirelDeviceUSBQ038), L"VelVozQ009", 0, 5, 0,
         Sensor752Records(752, 480, false, {{kSettingSubSampleX, {0, 12, 0, 0, 0, 0}}})},
        {13, Is<CMirelDeviceUSBQ013>(), sizeof(CMirelDeviceUSBQ013), L"ZucamQ013", 1, 5, 0,
         Sensor1280Records(1280, 1024, {{kSettingAGC, {0, 1, 0, 0, 1, 0}}, {kSettingAEC, {0, 1, 0, 0, 0, 0}}})},
        {14, Is<CMirelDeviceUSBQ014>(), sizeof(CMirelDeviceUSBQ014), L"VelVozQ014", 1, 5, 0,
         Sensor1280Records(1280, 1024)},
        {73, Is<CMirelDeviceUSBQ073>(), sizeof(CMirelDeviceUSBQ073), L"VelVozQ073", 1, 5, 0,
         Sensor1280Records(1328, 1048)},
        {24, Is<CMirelDeviceUSBQ024>(), sizeof(CMirelDeviceUSBQ024), L"ZucamQ024", 1, 5, 0, Sensor2MRecords()},
        {26, Is<CMirelDeviceUSBQ026>(), sizeof(CMirelDeviceUSBQ026), L"ZucamQ026", 1, 5, 0,
         Sensor2MRecords(2048, 1536, {{kSettingHalfClock, {0, 5, 2, 0, 0, 0}}})},
        {46, Is<CMirelDeviceUSBQ046>(), sizeof(CMirelDeviceUSBQ046), L"VelVozQ046", 1, 5, 0, Sensor2MRecords(2048, 1536)},
        {28, Is<CMirelDeviceUSBQ028>(), sizeof(CMirelDeviceUSBQ028), L"ZucamQ028", 1, 5, 0,
         Sensor2MRecords(2560, 1920,
                         {{kSettingSubSampleY, {0, 12, 0, 0, 1, 0}},
                          {kSettingHorMirror, {0, 0, 0, 0, 1, 0}},
                          {kSettingHalfClock, {0, 0, 0, 0, 1, 0}},
                          {kSettingDigitalGlobalGain, {0, 63, 14, 14, 1, 0}},
                          {kSettingShutter, {1, 0x10000, 100, 300, 1, 0}}})},
        {31, Is<CMirelDeviceUSBQ031>(), sizeof(CMirelDeviceUSBQ031), L"VelVozQ031", 1, 5, 0, Sensor2MRecords()},
        {87, Is<CMirelDeviceUSBQ087>(), sizeof(CMirelDeviceUSBQ087), L"ZucamQ087", 1, 5, 0,
         {{kSettingRegionX, {0, 1276, 0, 0, 1, 0}},
          {kSettingRegionY, {0, 717, 0, 0, 1, 0}},
          {kSettingRegionWidth, {4, 1280, 1280, 1280, 1, 0}},
          {kSettingRegionHeight, {3, 720, 720, 720, 1, 0}},
          {kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},
          {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
          {kSettingHorMirror, {0, 0, 0, 0, 1, 0}},
          {kSettingVerMirror, {0, 0, 0, 0, 1, 0}},
          {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
          {kSettingHalfClock, {0, 5, 2, 0, 1, 0}},
          {kSettingDigitalGlobalGain, {1, 119, 104, 104, 1, 0}},
          {kSettingShutter, {0, 1280, 1049, 300, 1, 0}}}},
        {32, Is<CMirelDeviceUSBQ032>(), sizeof(CMirelDeviceUSBQ032), L"ZucamQ032", 1, 5, 0,
         Sensor16Records(3488, 2616,
                         {{kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},
                          {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
                          {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                          {kSettingDigitalGlobalGain, {0, 0x7FFF, 14, 800, 1, 0}},
                          {kSettingShutter, {1, 0xFFFFF, 100, 300, 1, 0}}})},
        {43, Is<CMirelDeviceUSBQ043>(), sizeof(CMirelDeviceUSBQ043), L"ZucamQ043", 1, 5, 0,
         Sensor16Records(3856, 2764,
                         {{kSettingSubSampleX, {0, 12, 0, 0, 1, 0}},
                          {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                          {kSettingDigitalGlobalGain, {0, 127, 64, 64, 1, 0}},
                          {kSettingShutter, {1, 0xFFFFF, 1049, 300, 1, 0}}})},
        {70, Is<CMirelDeviceUSBQ070>(), sizeof(CMirelDeviceUSBQ070), L"ZucamQ070", 1, 5, 0,
         Sensor16Records(3856, 2764,
                         {{kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},
                          {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
                          {kSettingExtTrigger, {0, 0, 0, 0, 0, 0}},
                          {kSettingDigitalGlobalGain, {0, 127, 64, 64, 1, 0}},
                          {kSettingShutter, {1, 8192, 100, 300, 1, 0}}})},
        {51, Is<CMirelDeviceUSBQ051>(), sizeof(CMirelDeviceUSBQ051), L"ZucamQ051", 1, 5, 0,
         Sensor16Records(4384, 3288,
                         {{kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},
                          {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
                          {kSettingExtTrigger, {0, 0, 0, 0, 0, 0}},
                          {kSettingDigitalGlobalGain, {1, 8191, 14, 800, 1, 0}},
                          {kSettingShutter, {1, 0xFFFFF, 100, 300, 1, 0}}})},
        // Rows later in a record's list win.
        {88, Is<CMirelDeviceUSBQ088>(), sizeof(CMirelDeviceUSBQ088), L"VelVozQ088", 1, 5, 0,
         Sensor1280Records(1280, 1024, {{kSettingExtTrigger, {0, 1, 0, 0, 0, 0}},
                                        {kSettingDigitalGlobalGain, {512, 4096, 600, 800, 1, 0}},
                                        {kSettingShutter, {0, 1080, 200, 300, 1, 0}}})},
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
