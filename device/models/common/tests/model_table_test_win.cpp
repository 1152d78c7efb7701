// One row per camera model the factory creates: what its constructor sets
// and what every model shares.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "MirelDeviceUSB.h"
#include "MirelDiskCmos.h"
#include "MirelDiskModels.h"
#include "MirelFactory.h"
#include "MirelLyrSensor16x8.h"
#include "MirelLyrSensor752.h"
#include "MirelModels.h"
#include "MirelUsb2Q087.h"
#include "MirelUsb2Sensor1280.h"
#include "MirelFx3Sensor8.h"
#include "MirelFx3SensorA.h"
#include "MirelFx3Sensor16.h"
#include "MirelFx3Command.h"
#include "MirelUsb2Sensor2M.h"
#include "MirelUsb2Sensor16.h"
#include "MirelUsb2Q051.h"
#include "MirelUsb2Sensor752.h"
#include "MirelUsb2Controller.h"
#include "MirelUsb2ControlWord.h"
#include "MirelUsb2RegisterFileModels.h"
#include "MirelUsb2TwoField.h"
#include "MirelDiskTwoDrive.h"
#include "MirelSataModels.h"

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

// The fixed full-frame window of the controller, register-file,
// two-field and control-word models, and their other records.
std::vector<RecordRow> FixedWindowRecords(int w, int h, std::vector<RecordRow> more)
{
    std::vector<RecordRow> rows = {
        {kSettingRegionX, {0, w - 4, 0, 0, 1, 0}},
        {kSettingRegionY, {0, h - 3, 0, 0, 1, 0}},
        {kSettingRegionWidth, {4, w, w, w, 1, 0}},
        {kSettingRegionHeight, {3, h, h, h, 1, 0}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// Disk-protocol models: records 0-3 of the full frame, then the model's own.
std::vector<RecordRow> DiskRecords(int w, int h, std::vector<RecordRow> more)
{
    return FixedWindowRecords(w, h, std::move(more));
}

// The identity bytes a disk-protocol model expects: model byte, family byte.
const std::map<int, std::pair<int, int>>& DiskIdentities()
{
    static const std::map<int, std::pair<int, int>> ids = {
        {52, {6, 0x30}}, {53, {3, 0x00}}, {54, {6, 0x40}}, {55, {6, 0x50}}, {58, {6, 0x60}},
        {62, {6, 0x90}}, {75, {6, 0xC0}}, {76, {6, 0xD0}}, {78, {6, 0xE0}}, {79, {6, 0xF0}},
        {80, {7, 0x90}}, {81, {7, 0x00}}, {83, {7, 0x30}},
        {45, {2, 0x50}}, {49, {5, 0x70}}, {60, {5, 0x40}},
        {44, {2, 0x70}}, {47, {2, 0xC0}}, {50, {2, 0xE0}},
        {61, {6, 0x80}},
    };
    return ids;
}

// CCD models: the gain at its default, the exposure range the constructor
// sets with the preset value as the first mode update rescaled it.
std::vector<RecordRow> DiskCcdRecords(int w, int h, int shutterMin, int shutterMax, int shutter, bool trigger)
{
    return DiskRecords(w, h, {{kSettingDigitalGlobalGain, {0, 1023, 100, 100, 1, 0}},
                              {kSettingShutter, {shutterMin, shutterMax, 2, shutter, 1, 0}},
                              {kSettingExtTrigger, trigger ? MirelSettingRecord{0, 1, 0, 0, 1, 0}
                                                           : MirelSettingRecord{0, 0, 0, 0, 0, 0}},
                              {kSettingHorMirror, {0, 0, 0, 0, 0, 0}},
                              {kSettingVerMirror, {0, 0, 0, 0, 0, 0}},
                              {kSettingHalfClock, {0, 0, 0, 0, 0, 0}}});
}

// Fixed-frame models: gain and exposure ranges, the gain at its default.
std::vector<RecordRow> DiskFixedRecords(int w, int h, int shutterMin, int shutterMax, int gainMax, int gainDef)
{
    return DiskRecords(w, h, {{kSettingDigitalGlobalGain, {0, gainMax, gainDef, gainDef, 1, 0}},
                              {kSettingShutter, {shutterMin, shutterMax, shutterMin, 300, 1, 0}},
                              {kSettingHorMirror, {0, 0, 0, 0, 0, 0}},
                              {kSettingVerMirror, {0, 0, 0, 0, 0, 0}}});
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

// The large sensors with 16-bit registers: the window, both mirrors.
std::vector<RecordRow> Sensor16Records(int w, int h, std::vector<RecordRow> more)
{
    std::vector<RecordRow> rows = {
        {kSettingHorMirror, {0, 0, 0, 0, 1, 0}},
        {kSettingVerMirror, {0, 0, 0, 0, 1, 0}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return FixedWindowRecords(w, h, std::move(rows));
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
        // Rows later in a record's list win.
        {88, Is<CMirelDeviceUSBQ088>(), sizeof(CMirelDeviceUSBQ088), L"VelVozQ088", 1, 5, 0,
         Sensor1280Records(1280, 1024, {{kSettingExtTrigger, {0, 1, 0, 0, 0, 0}},
                                        {kSettingDigitalGlobalGain, {512, 4096, 600, 800, 1, 0}},
                                        {kSettingShutter, {0, 1080, 200, 300, 1, 0}}})},
        // Gain values the generic preset would leave out of range start at
        // the default.
        {11, Is<CMirelDeviceUSBQ011>(), sizeof(CMirelDeviceUSBQ011), L"VelVozQ011", 1, 5, 0,
         FixedWindowRecords(640, 480, {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                                       {kSettingDigitalGlobalGain, {0, 767, 20, 20, 1, 0}},
                                       {kSettingShutter, {0, 524, 0, 300, 1, 0}}})},
        {12, Is<CMirelDeviceUSBQ012>(), sizeof(CMirelDeviceUSBQ012), L"ZucamQ012", 1, 5, 2,
         FixedWindowRecords(659, 494, {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                                       {kSettingHalfClock, {0, 1, 0, 0, 0, 0}},
                                       {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                                       {kSettingDigitalGlobalGain, {0, 1023, 0, 800, 1, 0}},
                                       {kSettingShutter, {11, 525, 11, 11, 1, 0}}})},
        {20, Is<CMirelDeviceUSBQ020>(), sizeof(CMirelDeviceUSBQ020), L"ZucamQ020", 1, 5, 0,
         FixedWindowRecords(1360, 1024, {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                                         {kSettingDigitalGlobalGain, {0, 255, 100, 100, 1, 0}},
                                         {kSettingShutter, {0, 1067, 8, 300, 1, 0}}})},
        {25, Is<CMirelDeviceUSBQ025>(), sizeof(CMirelDeviceUSBQ025), L"Q025", 1, 5, 0,
         FixedWindowRecords(1600, 1282, {{kSettingExtTrigger, {0, 0, 0, 0, 0, 0}},
                                         {kSettingDigitalGlobalGain, {0, 511, 14, 14, 1, 0}},
                                         {kSettingShutter, {1, 1023, 6, 300, 1, 0}}})},
        {27, Is<CMirelDeviceUSBQ027>(), sizeof(CMirelDeviceUSBQ027), L"ZucamQ027", 1, 5, 0,
         FixedWindowRecords(2288, 1700, {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                                         {kSettingDigitalGlobalGain, {0, 231, 128, 128, 1, 0}},
                                         {kSettingShutter, {0, 2047, 0, 300, 1, 0}}})},
        {29, Is<CMirelDeviceUSBQ029>(), sizeof(CMirelDeviceUSBQ029), L"ZucamQ029", 1, 5, 3,
         FixedWindowRecords(2560, 1920, {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                                         {kSettingDigitalGlobalGain, {0, 1023, 256, 800, 1, 0}},
                                         {kSettingShutter, {0, 2047, 256, 300, 1, 0}}})},
        {33, Is<CMirelDeviceUSBQ033>(), sizeof(CMirelDeviceUSBQ033), L"ZucamQ033", 1, 5, 3,
         FixedWindowRecords(2584, 1960, {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                                         {kSettingDigitalGlobalGain, {0, 1023, 0, 800, 1, 0}},
                                         {kSettingShutter, {0, 1014, 128, 300, 1, 0}}})},
        {52, Is<CMirelDevice3UQ052>(), sizeof(CMirelDevice3UQ052), nullptr, 0, 5, 2,
         DiskFixedRecords(2456, 2058, 2, 2078, 1023, 14)},
        {53, Is<CMirelDevice3UQ053>(), sizeof(CMirelDevice3UQ053), nullptr, 0, 5, 0,
         DiskFixedRecords(1600, 1200, 2, 1250, 1023, 100)},
        {54, Is<CMirelDevice3UQ054>(), sizeof(CMirelDevice3UQ054), nullptr, 0, 5, 0,
         DiskFixedRecords(6644, 4384, 2, 2230, 511, 100)},
        {55, Is<CMirelDevice3UQ055>(), sizeof(CMirelDevice3UQ055), nullptr, 0, 5, 2,
         DiskFixedRecords(659, 494, 3, 524, 1023, 100)},
        {58, Is<CMirelDevice3UQ058>(), sizeof(CMirelDevice3UQ058), nullptr, 0, 5, 2,
         DiskFixedRecords(4896, 3264, 2, 2230, 511, 100)},
        {62, Is<CMirelDevice3UQ062>(), sizeof(CMirelDevice3UQ062), nullptr, 0, 5, 0,
         DiskFixedRecords(3296, 2472, 2, 2230, 511, 100)},
        // The preset exposure 300 of 0..1800, kept at its place in the
        // unbinned range: 1 + 4454 / 6 = 743, 2 + 2520 / 6 = 422.
        {75, Is<CMirelDevice3UQ075>(), sizeof(CMirelDevice3UQ075), nullptr, 0, 5, 0,
         DiskCcdRecords(6576, 4384, 1, 4455, 743, false)},
        {76, Is<CMirelDevice3UQ076>(), sizeof(CMirelDevice3UQ076), nullptr, 0, 5, 0,
         DiskCcdRecords(2336, 1752, 2, 4453, 301, false)},
        {78, Is<CMirelDevice3UQ078>(), sizeof(CMirelDevice3UQ078), nullptr, 0, 5, 0,
         DiskCcdRecords(4896, 3264, 2, 4453, 557, false)},
        {79, Is<CMirelDevice3UQ079>(), sizeof(CMirelDevice3UQ079), nullptr, 0, 5, 0,
         DiskCcdRecords(1920, 1080, 2, 4453, 743, true)},
        {80, Is<CMirelDevice3UQ080>(), sizeof(CMirelDevice3UQ080), nullptr, 0, 5, 0,
         DiskCcdRecords(1600, 1200, 2, 4453, 743, true)},
        {81, Is<CMirelDevice3UQ081>(), sizeof(CMirelDevice3UQ081), nullptr, 0, 5, 0,
         DiskCcdRecords(1024, 1024, 2, 4453, 743, false)},
        {83, Is<CMirelDevice3UQ083>(), sizeof(CMirelDevice3UQ083), nullptr, 0, 5, 0,
         DiskCcdRecords(3296, 2472, 2, 2522, 422, false)},
        // Gains start at their defaults: the preset lies outside their ranges.
        {45, Is<CMirelDevice3UQ045>(), sizeof(CMirelDevice3UQ045), nullptr, 0, 5, 0,
         DiskRecords(2560, 1920, {{kSettingShutter, {1, 6400, 100, 1, 1, 0}},
                                  {kSettingDigitalGlobalGain, {0, 63, 14, 14, 1, 0}},
                                  {kSettingSubSampleX, {0, 12, 0, 0, 1, 0}},
                                  {kSettingHorMirror, {0, 1, 0, 0, 1, 0}},
                                  {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}}})},
        {49, Is<CMirelDevice3UQ049>(), sizeof(CMirelDevice3UQ049), nullptr, 0, 5, 0,
         DiskRecords(4384, 3288, {{kSettingShutter, {1, 8191, 1000, 1000, 1, 0}},
                                  {kSettingDigitalGlobalGain, {0, 127, 46, 46, 1, 0}},
                                  {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
                                  {kSettingVerMirror, {0, 1, 0, 0, 1, 0}}})},
        {60, Is<CMirelDevice3UQ060>(), sizeof(CMirelDevice3UQ060), nullptr, 0, 5, 0,
         DiskRecords(3856, 2764, {{kSettingShutter, {1, 8192, 100, 300, 1, 0}},
                                  {kSettingDigitalGlobalGain, {0, 127, 14, 14, 1, 0}},
                                  {kSettingSubSampleX, {0, 2, 0, 0, 1, 0}}})},
        {44, Is<CMirelDevice3UQ044>(), sizeof(CMirelDevice3UQ044), nullptr, 0, 5, 0,
         DiskRecords(3488, 2616, {{kSettingShutter, {1, 1048575, 100, 300, 1, 0}},
                                  {kSettingDigitalGlobalGain, {0, 32767, 4128, 800, 1, 0}},
                                  {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
                                  {kSettingHorMirror, {0, 1, 0, 0, 1, 0}}})},
        {47, Is<CMirelDevice3UQ047>(), sizeof(CMirelDevice3UQ047), nullptr, 0, 5, 0,
         DiskRecords(1360, 1024, {{kSettingShutter, {8, 1068, 8, 300, 1, 0}},
                                  {kSettingDigitalGlobalGain, {0, 1023, 500, 800, 1, 0}},
                                  {kSettingExtTrigger, {0, 0, 0, 0, 0, 0}},
                                  {kSettingAEC, {0, 1, 0, 0, 0, 0}}})},
        {50, Is<CMirelDevice3UQ050>(), sizeof(CMirelDevice3UQ050), nullptr, 0, 5, 1,
         DiskRecords(1360, 1024, {{kSettingShutter, {0, 1058, 8, 300, 1, 0}},
                                  {kSettingDigitalGlobalGain, {0, 1023, 500, 800, 1, 0}}})},
        {115, Is<CLYRQ115>(), sizeof(CLYRQ115), L"ZucamQ115", 1, 5, 1,
         Lyr16x8Records(1272, 1024, {0, 210, 0, 31, 1, 0}, {0, 539, 198, 300, 1, 0})},
        {114, Is<CLYRQ114>(), sizeof(CLYRQ114), L"ZucamQ114", 1, 5, 1,
         Lyr16x8Records(400, 400, {0, 63, 0, 0, 1, 0}, {0, 31, 31, 31, 1, 0})},
        {113, Is<CLYRQ113>(), sizeof(CLYRQ113), L"ZucamQ113", 1, 5, 1,
         Lyr16x8Records(400, 400, {0, 63, 0, 0, 1, 0}, {0, 255, 31, 31, 1, 0})},
        {63, Is<CLYRQ063>(), sizeof(CLYRQ063), L"ZucamQ063LYR", 1, 5, 1, Lyr752Records(0)},
        {99, Is<CLYRQ099>(), sizeof(CLYRQ099), L"ZucamQ099LYR", 1, 5, 1, Lyr752Records(2)},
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
        {61, Is<CMirelDevice3UQ061>(), sizeof(CMirelDevice3UQ061), nullptr, 0, 1, 3,
         DiskRecords(2048, 1080, {{kSettingShutter, {1, 8192, 100, 100, 1, 0}},
                                  {kSettingDigitalGlobalGain, {0, 63, 32, 32, 1, 0}},
                                  {kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},
                                  {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
                                  {kSettingHorMirror, {0, 1, 0, 0, 1, 0}},
                                  {kSettingVerMirror, {0, 1, 0, 0, 1, 0}},
                                  {kSettingExtTrigger, {0, 0, 0, 0, 0, 0}}})},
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
        auto* disk = dynamic_cast<CMirelDeviceImplUSB3*>(device.get());
        if (disk) {
            uint8_t modelByte = 0, familyByte = 0;
            disk->GetDiskModelId(&modelByte, &familyByte);
            const std::pair<int, int> identity(modelByte, familyByte);
            EXPECT_EQ(identity, DiskIdentities().at(row.type));
        }
        auto* fx3 = dynamic_cast<CMirelDeviceImplUSB3R5*>(device.get());
        ASSERT_TRUE(usb != nullptr || disk != nullptr || fx3 != nullptr);
        if (usb) {
            EXPECT_STREQ(usb->GetDriverName(), row.driver);
            EXPECT_EQ(usb->GetMaxCameraNum(), 32);
        }
        if (fx3) {
            EXPECT_STREQ(fx3->GetDriverName(), row.driver);
            EXPECT_EQ(fx3->GetMaxCameraNum(), 32);
        }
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

// The SATA grabber models: no driver name, the grabber's volume by letter.
// Q002 and Q035 keep the generic gain value 800 beyond their gain range:
// the first start sends it to the sensor until a setter changes it.
TEST(ModelTable, SataRowsAsConstructed)
{
    const std::vector<RecordRow> windowA = {
        {kSettingRegionX, {0, 8180, 0, 0, 1, 0}},          {kSettingRegionY, {0, 8180, 0, 0, 1, 0}},
        {kSettingRegionWidth, {12, 8192, 1280, 1280, 1, 0}}, {kSettingRegionHeight, {12, 8192, 1024, 1024, 1, 0}},
        {kSettingAnalogGlobalGain, {0, 0, 0, 800, 0, 0}},   {kSettingDigitalGlobalGain, {0, 0, 0, 800, 0, 0}},
        {kSettingShutter, {0, 0, 0, 300, 0, 0}},
    };
    struct SataRow {
        int type;
        std::function<bool(CMirelDevice*)> isClass;
        int sourceFormat;
        std::vector<int> rawWindow;
        std::vector<RecordRow> records;
    };
    const std::vector<SataRow> rows = {
        {0, Is<CMirelDeviceSataQ000>(), 0, {0, 0, 1280, 1024}, windowA},
        {39, Is<CMirelDeviceSataQ039>(), 0, {0, 0, 1280, 1024}, windowA},
        {2, Is<CMirelDeviceSataQ002>(), 0, {0, 0, 2591, 1943},
         {{kSettingRegionX, {0, 2589, 0, 0, 1, 0}},
          {kSettingRegionY, {0, 1941, 0, 0, 1, 0}},
          {kSettingRegionWidth, {3, 2592, 2592, 2592, 1, 0}},
          {kSettingRegionHeight, {3, 1944, 1944, 1944, 1, 0}},
          {kSettingSubSampleX, {0, 12, 0, 0, 1, 0}},
          {kSettingSubSampleY, {0, 12, 0, 0, 1, 0}},
          {kSettingHorMirror, {0, 0, 0, 0, 1, 0}},
          {kSettingVerMirror, {0, 0, 0, 0, 1, 0}},
          {kSettingDigitalGlobalGain, {1, 63, 60, 800, 1, 0}},
          {kSettingShutter, {1, 6400, 300, 300, 1, 0}}}},
        {35, Is<CMirelDeviceSataQ035>(), 4, {0, 0, 1440, 1080},
         {{kSettingRegionX, {0, 1437, 0, 0, 1, 0}},
          {kSettingRegionY, {0, 1077, 0, 0, 1, 0}},
          {kSettingRegionWidth, {3, 1440, 1440, 1440, 1, 0}},
          {kSettingRegionHeight, {3, 1080, 1080, 1080, 1, 0}},
          {kSettingSubSampleX, {0, 12, 0, 0, 0, 0}},
          {kSettingHorMirror, {0, 0, 0, 0, 0, 0}},
          {kSettingVerMirror, {0, 0, 0, 0, 1, 0}},
          {kSettingDigitalGlobalGain, {0, 127, 14, 800, 1, 0}},
          {kSettingShutter, {2, 16383, 1049, 300, 1, 0}}}},
    };
    for (const SataRow& row : rows) {
        SCOPED_TRACE(row.type);
        std::unique_ptr<CMirelDevice, Released> device(CreateMirelDevice(row.type));
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(row.isClass(device.get()));
        EXPECT_EQ(device->GetCameraType(), row.type);
        EXPECT_EQ(device->IsSataCamera(), 1);
        auto* p = dynamic_cast<mirelsata::CSataProperty*>(device->GetProperty());
        ASSERT_NE(p, nullptr);
        int format = -1;
        p->GetOutputFormat(&format);
        EXPECT_EQ(format, 5);
        EXPECT_EQ(p->GetSourceFormat(), row.sourceFormat);
        const int* raw = p->RawWindowValues();
        EXPECT_EQ(std::vector<int>(raw, raw + 4), row.rawWindow);
        for (const RecordRow& r : row.records)
            EXPECT_TRUE(Same(p->Record(r.id), r.record)) << "record " << r.id;
    }
}
