// One row per camera model the factory creates: what its constructor sets
// and what every model shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <utility>
#include <vector>

#include "device/core/MirelDeviceUSB.h"
#include "device/models/usb3disk/MirelDiskCmos.h"
#include "device/models/usb3disk/MirelDiskModels.h"
#include "device/models/factory/MirelFactory.h"
#include "device/models/lyr/MirelLyrSensor16x8.h"
#include "device/models/lyr/MirelLyrSensor752.h"
#include "device/core/MirelModels.h"
#include "device/models/usb2/MirelUsb2Q087.h"
#include "device/models/usb2/MirelUsb2Sensor1280.h"
#include "device/models/fx3/MirelFx3Sensor8.h"
#include "device/models/fx3/MirelFx3SensorA.h"
#include "device/models/fx3/MirelFx3Sensor16.h"
#include "device/models/fx3/MirelFx3Command.h"
#include "device/models/usb2/MirelUsb2Sensor2M.h"
#include "device/models/usb2/MirelUsb2Sensor16.h"
#include "device/models/usb2/MirelUsb2Q051.h"
#include "device/models/usb2/MirelUsb2Sensor752.h"
#include "device/models/usb2/MirelUsb2Controller.h"
#include "device/models/usb2/MirelUsb2ControlWord.h"
#include "device/models/usb2/MirelUsb2RegisterFileModels.h"
#include "device/models/usb2/MirelUsb2TwoField.h"
#include "device/models/fx3/MirelFx3Ccd.h"
#include "device/models/usb2/MirelUsb2ByteSensor.h"
#include "device/models/usb2/MirelUsb2PagedSensor.h"
#include "device/models/lyr/MirelLyrSensor16x16.h"
#include "device/models/lyr/MirelLyrBinning.h"
#include "device/models/usb2/MirelUsb2WideGenerator.h"
#include "device/models/usb2/MirelUsb2SerialGenerator.h"
#include "device/models/usb2/MirelUsb2TwoMode.h"
#include "device/models/usb2/MirelUsb2ColourStream.h"
#include "device/models/usb2/MirelUsb2VideoConverter.h"
#include "device/models/lyr/MirelLyrCcd.h"
#include "device/models/usb3disk/MirelDiskTwoDrive.h"
#include "device/models/sata/MirelSataModels.h"
#include "device/core/MirelClock.h"
#include "platform/drivers/sablon/disk/SablonDiskProfiles.h"
#include "platform/drivers/sablon/disk/SablonDiskSim.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "device/core/tests/SimulatedModel.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;

namespace {

// One expected setting record of a model. The id is the index that the property's Record takes.
// The braces in the tables below give minimum, maximum, default, starting value and supported flag
// in that order, followed by a sixth number that Same does not compare. {0, 127, 14, 14, 1, 0} is
// thus a supported setting from 0 to 127 that starts at its default 14.
struct RecordRow {
    int id;
    MirelSettingRecord record;
};

// The expectations for one camera type. EveryRowAsConstructed is the main reader; the other tests
// that walk Rows pick out the type, the output format or the base phase and otherwise ask the
// model itself.
struct ModelRow {
    int type;
    // Built by Is<T>; true when the created object is a T or derives from it.
    std::function<bool(CMirelDevice*)> isClass;
    // The sizeof of the concrete class, used as the upper bound when the test checks that the
    // property object lies inside the device object.
    size_t size;
    // Compared only for devices that cast to the USB bus class or the FX3 class; the disk-protocol
    // rows hold null and are checked through DiskIdentities. The name need not be unique: types 9
    // and 38 share VelVozQ009, types 98 and 111 share ZucamQ098USB3R5.
    const wchar_t* driver;
    // Compared only where the device casts to CMirelDeviceImplUSB. The disk-protocol and FX3 rows
    // hold 0 here.
    int framedRead;
    // 5 in the rows except that of type 61, which has 1; the phase test passes over a row whose
    // value is not 5.
    int outputFormat;
    // The Bayer phase at the full frame without mirrors, straight after construction. Bit 0 is the
    // row phase and bit 1 the column phase, so 3 differs from 0 in both directions.
    int basePhase;
    // Need not name all records of the model, and may name one twice: the last row for an id
    // counts. A record that is left out is still held to its own range if the model supports it.
    std::vector<RecordRow> records;
};

// Wraps a class test in a function object, so that one table can hold rows for many concrete
// classes.
template <class T>
std::function<bool(CMirelDevice*)> Is()
{
    // A derived class passes too, which is why the tests compare GetCameraType as well. A null
    // device gives false.
    return [](CMirelDevice* d) { return dynamic_cast<T*>(d) != nullptr; };
}

// The window part follows from the frame size: the smallest window is 4 x 3, so the offsets may go
// up to w - 4 and h - 3, for 1280 x 1024 to 1276 and 1021. Rows in more come after the common ones
// and take their place when the test reads the list, as type 88 does with its gain of 512 to 4096.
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
    // Appended, not merged: for an id that occurs twice both rows stay in the list, and the map in
    // the test keeps the later one. The order of the two parts therefore matters.
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The settable flag tells whether mirrors, trigger and half clock can be changed on the model.
// Window, gain and exposure are supported either way.
std::vector<RecordRow> Sensor752Records(int w, int h, bool settable, std::vector<RecordRow> more = {})
{
    // Serves as maximum and as supported flag at once: with settable false the four records become
    // all zero, as type 38 expects.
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
    // Type 9 relies on this order: its gain row {16, 64, 16, 16, 1, 0} comes after the common row
    // of 0 to 127 and wins.
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The default arguments give the 1600 x 1200 frame that types 24 and 31 use as it is. The vertical
// mirror is marked supported although its range is 0 to 0, so the supported flag alone does not
// say that a setting has more than one value. The exposure starts from 1 here, where the 1280
// helper allows 0.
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
    // Type 28 uses this to replace the horizontal mirror, gain and exposure rows and to add
    // vertical subsampling and half clock.
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The fixed full-frame window of the controller, register-file,
// two-field and control-word models, and their other records.
std::vector<RecordRow> FixedWindowRecords(int w, int h, std::vector<RecordRow> more)
{
    // Only the window is common to these models. The offset limit is the frame size less the
    // smallest window of 4 x 3, so 659 x 494 gives 655 and 491.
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
    // The window rule is the same, so the list is handed on as it is; moving it saves a copy of
    // the rows.
    return FixedWindowRecords(w, h, std::move(more));
}

// The identity bytes a disk-protocol model expects: model byte, family byte.
const std::map<int, std::pair<int, int>>& DiskIdentities()
{
    // Built once on the first call and then shared by reference. Neither byte identifies a model
    // alone: types 52 and 83 share the family byte 0x30 and differ in the model byte, types 52 and
    // 54 the other way round. A disk-protocol row added to Rows needs an entry here, since the
    // test looks it up with at, which throws for an unknown key.
    static const std::map<int, std::pair<int, int>> ids = {
        {52, {6, 0x30}}, {53, {3, 0x00}}, {54, {6, 0x40}}, {55, {6, 0x50}}, {58, {6, 0x60}},
        {62, {6, 0x90}}, {75, {6, 0xC0}}, {76, {6, 0xD0}}, {78, {6, 0xE0}}, {79, {6, 0xF0}},
        {80, {7, 0x90}}, {81, {7, 0x00}}, {83, {7, 0x30}}, {45, {2, 0x50}}, {49, {5, 0x70}},
        {60, {5, 0x40}}, {44, {2, 0x70}}, {47, {2, 0xC0}}, {50, {2, 0xE0}}, {61, {6, 0x80}},
    };
    return ids;
}

// CCD models: the gain at its default, the exposure range the constructor
// sets with the preset value as the first mode update rescaled it.
std::vector<RecordRow> DiskCcdRecords(int w, int h, int shutterMin, int shutterMax, int shutter, bool trigger)
{
    // The default exposure is 2 whatever the minimum, and the starting value is passed separately
    // because the rescaling moves it off the preset. Without a trigger the whole record is
    // expected to be zero, not just the supported flag; mirrors and half clock are zero in both
    // cases.
    return DiskRecords(
        w, h,
        {{kSettingDigitalGlobalGain, {0, 1023, 100, 100, 1, 0}},
         {kSettingShutter, {shutterMin, shutterMax, 2, shutter, 1, 0}},
         {kSettingExtTrigger, trigger ? MirelSettingRecord{0, 1, 0, 0, 1, 0} : MirelSettingRecord{0, 0, 0, 0, 0, 0}},
         {kSettingHorMirror, {0, 0, 0, 0, 0, 0}},
         {kSettingVerMirror, {0, 0, 0, 0, 0, 0}},
         {kSettingHalfClock, {0, 0, 0, 0, 0, 0}}});
}

// Fixed-frame models: gain and exposure ranges, the gain at its default.
std::vector<RecordRow> DiskFixedRecords(int w, int h, int shutterMin, int shutterMax, int gainMax, int gainDef)
{
    // The default exposure is the minimum, while the starting value stays at the preset 300: type
    // 52 gets {2, 2078, 2, 300, 1, 0}. The trigger is not listed, so for these models only the
    // range check applies to it.
    return DiskRecords(w, h,
                       {{kSettingDigitalGlobalGain, {0, gainMax, gainDef, gainDef, 1, 0}},
                        {kSettingShutter, {shutterMin, shutterMax, shutterMin, 300, 1, 0}},
                        {kSettingHorMirror, {0, 0, 0, 0, 0, 0}},
                        {kSettingVerMirror, {0, 0, 0, 0, 0, 0}}});
}

// The LYR models with 16-bit sensor addresses: window, subsampling up to
// 2, mirrors, trigger and clock mode alike; gain and exposure their own.
std::vector<RecordRow> Lyr16x8Records(int w, int h, MirelSettingRecord gain, MirelSettingRecord shutter)
{
    // Gain and exposure come in as whole records because their starting values follow no common
    // rule: type 115 starts its gain at 31 with a default of 0, type 114 starts both at their
    // defaults. The clock mode has default 2 but starts at 0, so default and starting value must
    // not be taken for the same thing.
    return {
        {kSettingRegionX, {0, w - 4, 0, 0, 1, 0}}, {kSettingRegionY, {0, h - 3, 0, 0, 1, 0}},
        {kSettingRegionWidth, {4, w, w, w, 1, 0}}, {kSettingRegionHeight, {3, h, h, h, 1, 0}},
        {kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},  {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
        {kSettingHorMirror, {0, 1, 0, 0, 1, 0}},   {kSettingVerMirror, {0, 1, 0, 0, 1, 0}},
        {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},  {kSettingHalfClock, {0, 5, 2, 0, 1, 0}},
        {kSettingDigitalGlobalGain, gain},         {kSettingShutter, shutter},
    };
}

// Q063 and Q099: the 752 x 480 sensor with binning, automatic gain and
// exposure; only the clock-mode default differs.
std::vector<RecordRow> Lyr752Records(int clockDefault)
{
    // The limits 748 and 477 are 752 - 4 and 480 - 3. Type 63 passes 0 as the clock default and
    // type 99 passes 2; the starting value is 0 for both. The gain range begins at 16, so its
    // minimum, default and starting value coincide.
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

// The later LYR models share the 16-bit-address models' window records;
// `changed` replaces rows of theirs or adds its own. A gain preset beyond
// a model's record starts at the default.
std::vector<RecordRow> LyrRecords(int w, int h, MirelSettingRecord gain, MirelSettingRecord shutter,
                                  std::vector<RecordRow> changed = {})
{
    // The common rows come first, with the model's own gain and exposure already in place. What
    // remains for changed are the few other records in which a model departs from them.
    std::vector<RecordRow> rows = Lyr16x8Records(w, h, gain, shutter);
    // Unlike the helpers that append, this one replaces a row in place, so an id from the common
    // list still occurs once. Type 82 replaces its horizontal mirror row; type 86 finds no
    // contrast row to replace and gets one added.
    for (const RecordRow& c : changed) {
        auto at = std::find_if(rows.begin(), rows.end(), [&c](const RecordRow& r) { return r.id == c.id; });
        if (at == rows.end())
            rows.push_back(c);
        else
            *at = c;
    }
    return rows;
}

// The FX3 models with a row-column window: automatic
// gain and exposure as given; their clock record is there but unsupported.
std::vector<RecordRow> Fx3WindowRecords(int w, int h, std::vector<RecordRow> more)
{
    // Automatic gain and exposure are expected to be on from the start: default and value are both
    // 1. Types 98 and 111 pass rows of their own that set both to 0. The half clock keeps its
    // range 0 to 5 and default 2 with the supported flag at 0, and these numbers are compared all
    // the same.
    std::vector<RecordRow> rows = {
        {kSettingRegionX, {0, w - 4, 0, 0, 1, 0}}, {kSettingRegionY, {0, h - 3, 0, 0, 1, 0}},
        {kSettingRegionWidth, {4, w, w, w, 1, 0}}, {kSettingRegionHeight, {3, h, h, h, 1, 0}},
        {kSettingSubSampleX, {0, 3, 0, 0, 1, 0}},  {kSettingSubSampleY, {0, 3, 0, 0, 1, 0}},
        {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},  {kSettingHalfClock, {0, 5, 2, 0, 0, 0}},
        {kSettingAGC, {0, 1, 1, 1, 1, 0}},         {kSettingAEC, {0, 1, 1, 1, 1, 0}},
    };
    // The common rows hold no manual gain or exposure, so a caller has to bring them in more. Left
    // out, they would only be checked against their own range.
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The large sensors with 16-bit registers: the window, both mirrors.
std::vector<RecordRow> Sensor16Records(int w, int h, std::vector<RecordRow> more)
{
    // Both mirrors are marked supported with a range of 0 to 0, so 0 is the only value these
    // records allow.
    std::vector<RecordRow> rows = {
        {kSettingHorMirror, {0, 0, 0, 0, 1, 0}},
        {kSettingVerMirror, {0, 0, 0, 0, 1, 0}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    // The result lists the window, then the mirrors, then the model's own rows, so a row in more
    // can take the place of either of the first two.
    return FixedWindowRecords(w, h, std::move(rows));
}

// The FX3 CCD models on the two-half timing generator: the window records
// with both mirrors marked supported (though they fail), gain up to 1023.
std::vector<RecordRow> Fx3CcdRecords(int w, int h, int shutterMax, int shutter)
{
    // Builds on the window records, so automatic gain and exposure and the unsupported clock are
    // expected here as well. The last argument serves as default and as starting value of the
    // exposure: type 108 gets {1, 1112, 1049, 1049, 1, 0}, type 107 starts at 1.
    return Fx3WindowRecords(w, h,
                            {{kSettingHorMirror, {0, 0, 0, 0, 1, 0}},
                             {kSettingVerMirror, {0, 0, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 14, 14, 1, 0}},
                             {kSettingShutter, {1, shutterMax, shutter, shutter, 1, 0}}});
}

// The other FX3 CCD models: a fixed window, gain and exposure defaults
// only, the values left at the presets.
std::vector<RecordRow> Fx3TimingDRecords(int w, int h, int gainDefault, int shutterMax, bool trigger, bool clock)
{
    // The trigger and clock arguments each set a maximum and a supported flag together.
    // Subsampling keeps a maximum of 1 while unsupported. Gain and exposure start at 800 and 300
    // whatever the defaults are, so type 93 has the gain {0, 1023, 310, 800, 1, 0}.
    return {{kSettingRegionX, {0, w - 4, 0, 0, 1, 0}},
            {kSettingRegionY, {0, h - 3, 0, 0, 1, 0}},
            {kSettingRegionWidth, {4, w, w, w, 1, 0}},
            {kSettingRegionHeight, {3, h, h, h, 1, 0}},
            {kSettingSubSampleX, {0, 1, 0, 0, 0, 0}},
            {kSettingSubSampleY, {0, 1, 0, 0, 0, 0}},
            {kSettingExtTrigger, {0, trigger ? 1 : 0, 0, 0, trigger ? 1 : 0, 0}},
            {kSettingHalfClock, {0, clock ? 1 : 0, 0, 0, clock ? 1 : 0, 0}},
            {kSettingDigitalGlobalGain, {0, 1023, gainDefault, 800, 1, 0}},
            {kSettingShutter, {2, shutterMax, 2, 300, 1, 0}}};
}

// The camera-on-chip models: both mirrors on the byte registers; trigger,
// half clock and black level on the paged ones, their horizontal mirror
// unsupported.
std::vector<RecordRow> ByteSensorRecords(int w, int h, std::vector<RecordRow> more)
{
    // Gain is not among the common rows because the two callers differ: type 16 has 0 to 191 and
    // starts at 63, type 17 has 0 to 1024 and keeps the preset 800. Subsampling is listed with its
    // range 0 to 12 but unsupported.
    std::vector<RecordRow> rows = {
        {kSettingSubSampleX, {0, 12, 0, 0, 0, 0}},
        {kSettingHorMirror, {0, 1, 0, 0, 1, 0}},
        {kSettingVerMirror, {0, 1, 0, 0, 1, 0}},
        {kSettingShutter, {1, 65535, 1000, 300, 1, 0}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return FixedWindowRecords(w, h, std::move(rows));
}

std::vector<RecordRow> PagedSensorRecords(int w, int h)
{
    // Types 48 and 15 differ only in frame size, so there is no argument for further rows.
    // Subsampling is supported here, unlike on the byte registers, with the same range of 0 to 12.
    return FixedWindowRecords(w, h,
                              {{kSettingSubSampleX, {0, 12, 0, 0, 1, 0}},
                               {kSettingHorMirror, {0, 0, 0, 0, 0, 0}},
                               {kSettingVerMirror, {0, 1, 0, 0, 1, 0}},
                               {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                               {kSettingHalfClock, {0, 1, 0, 0, 1, 0}},
                               {kSettingDigitalGlobalGain, {0, 2047, 32, 800, 1, 0}},
                               {kSettingShutter, {0, 65535, 1232, 300, 1, 0}},
                               {kSettingAutoThresh, {0, 1, 0, 0, 1, 0}}});
}

// The LYR models behind a timing generator: a fixed window, gain 0-1023,
// the exposure's default its minimum; clock and trigger as given.
std::vector<RecordRow> LyrCcdRecords(int w, int h, int gainDefault, int shutterMin, int shutterMax, bool clock)
{
    // The exposure starts at 300 whatever range is passed in, so the range has to contain 300 or
    // the range check in the test fails; type 85 with 2 to 524 meets this. Records marked
    // unsupported are compared too, down to their limits.
    return FixedWindowRecords(w, h,
                              {{kSettingSubSampleX, {0, 1, 0, 0, 0, 0}},
                               {kSettingSubSampleY, {0, 1, 0, 0, 0, 0}},
                               {kSettingHorMirror, {0, 0, 0, 0, 0, 0}},
                               {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                               {kSettingHalfClock, {0, clock ? 1 : 0, 0, 0, clock ? 1 : 0, 0}},
                               {kSettingDigitalGlobalGain, {0, 1023, gainDefault, 800, 1, 0}},
                               {kSettingShutter, {shutterMin, shutterMax, shutterMin, 300, 1, 0}},
                               {kSettingAGC, {0, 1, 0, 0, 0, 0}}});
}

// Q109 and Q112: the small sensors with FPGA-held registers.
std::vector<RecordRow> LyrFpgaSensorRecords(int w, int h)
{
    // Gain, exposure and clock have the same numbers as on type 99. Vertical mirror, vertical
    // subsampling and automatic gain are not named, so the table makes no statement about their
    // exact records.
    return FixedWindowRecords(w, h,
                              {{kSettingSubSampleX, {0, 1, 0, 0, 1, 0}},
                               {kSettingHorMirror, {0, 1, 0, 0, 1, 0}},
                               {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                               {kSettingHalfClock, {0, 5, 2, 0, 1, 0}},
                               {kSettingDigitalGlobalGain, {16, 64, 16, 16, 1, 0}},
                               {kSettingShutter, {0, 32767, 480, 300, 1, 0}},
                               {kSettingAEC, {0, 1, 0, 0, 1, 0}}});
}

// The table that the tests on these models walk. As a static inside a function it is built on the
// first call and then handed out by const reference, so the tests read the same rows and cannot
// change them for one another.
const std::vector<ModelRow>& Rows()
{
    // The columns are type, class test, object size, driver name, framed read, output format, base
    // phase and records. A new model needs its row here. If it speaks the disk protocol it also
    // needs its pair in DiskIdentities, and if it is a disk CCD its number in IsDiskCcd, or
    // SharedDefaultsOfEveryModel will expect kNotImpl from its binning and dual output calls.
    static const std::vector<ModelRow> rows = {
        {9, Is<CMirelDeviceUSBQ009>(), sizeof(CMirelDeviceUSBQ009), L"VelVozQ009", 0, 5, 0,
         Sensor752Records(640, 480, true,
                          {{kSettingSubSampleX, {0, 12, 0, 0, 1, 0}},
                           {kSettingDigitalGlobalGain, {16, 64, 16, 16, 1, 0}},
                           {kSettingAGC, {0, 1, 0, 0, 1, 0}},
                           {kSettingAEC, {0, 1, 0, 0, 1, 0}}})},
        {10, Is<CMirelDeviceUSBQ010>(), sizeof(CMirelDeviceUSBQ010), L"ZucamQ010", 0, 5, 0,
         Sensor752Records(640, 480, true,
                          {{kSettingSubSampleX, {0, 12, 0, 0, 1, 0}}, {kSettingAGC, {0, 1, 0, 0, 0, 0}}})},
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
        {46, Is<CMirelDeviceUSBQ046>(), sizeof(CMirelDeviceUSBQ046), L"VelVozQ046", 1, 5, 0,
         Sensor2MRecords(2048, 1536)},
        {28, Is<CMirelDeviceUSBQ028>(), sizeof(CMirelDeviceUSBQ028), L"ZucamQ028", 1, 5, 0,
         Sensor2MRecords(2560, 1920,
                         {{kSettingSubSampleY, {0, 12, 0, 0, 1, 0}},
                          {kSettingHorMirror, {0, 0, 0, 0, 1, 0}},
                          {kSettingHalfClock, {0, 0, 0, 0, 1, 0}},
                          {kSettingDigitalGlobalGain, {0, 63, 14, 14, 1, 0}},
                          {kSettingShutter, {1, 0x10000, 100, 300, 1, 0}}})},
        {31, Is<CMirelDeviceUSBQ031>(), sizeof(CMirelDeviceUSBQ031), L"VelVozQ031", 1, 5, 0, Sensor2MRecords()},
        {87,
         Is<CMirelDeviceUSBQ087>(),
         sizeof(CMirelDeviceUSBQ087),
         L"ZucamQ087",
         1,
         5,
         0,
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
         Sensor1280Records(1280, 1024,
                           {{kSettingExtTrigger, {0, 1, 0, 0, 0, 0}},
                            {kSettingDigitalGlobalGain, {512, 4096, 600, 800, 1, 0}},
                            {kSettingShutter, {0, 1080, 200, 300, 1, 0}}})},
        // Gain values the generic preset would leave out of range start at
        // the default.
        {11, Is<CMirelDeviceUSBQ011>(), sizeof(CMirelDeviceUSBQ011), L"VelVozQ011", 1, 5, 0,
         FixedWindowRecords(640, 480,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 767, 20, 20, 1, 0}},
                             {kSettingShutter, {0, 524, 0, 300, 1, 0}}})},
        {12, Is<CMirelDeviceUSBQ012>(), sizeof(CMirelDeviceUSBQ012), L"ZucamQ012", 1, 5, 2,
         FixedWindowRecords(659, 494,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingHalfClock, {0, 1, 0, 0, 0, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 0, 800, 1, 0}},
                             {kSettingShutter, {11, 525, 11, 11, 1, 0}}})},
        {20, Is<CMirelDeviceUSBQ020>(), sizeof(CMirelDeviceUSBQ020), L"ZucamQ020", 1, 5, 0,
         FixedWindowRecords(1360, 1024,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 255, 100, 100, 1, 0}},
                             {kSettingShutter, {0, 1067, 8, 300, 1, 0}}})},
        {25, Is<CMirelDeviceUSBQ025>(), sizeof(CMirelDeviceUSBQ025), L"Q025", 1, 5, 0,
         FixedWindowRecords(1600, 1282,
                            {{kSettingExtTrigger, {0, 0, 0, 0, 0, 0}},
                             {kSettingDigitalGlobalGain, {0, 511, 14, 14, 1, 0}},
                             {kSettingShutter, {1, 1023, 6, 300, 1, 0}}})},
        {27, Is<CMirelDeviceUSBQ027>(), sizeof(CMirelDeviceUSBQ027), L"ZucamQ027", 1, 5, 0,
         FixedWindowRecords(2288, 1700,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 231, 128, 128, 1, 0}},
                             {kSettingShutter, {0, 2047, 0, 300, 1, 0}}})},
        {29, Is<CMirelDeviceUSBQ029>(), sizeof(CMirelDeviceUSBQ029), L"ZucamQ029", 1, 5, 3,
         FixedWindowRecords(2560, 1920,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 256, 800, 1, 0}},
                             {kSettingShutter, {0, 2047, 256, 300, 1, 0}}})},
        {33, Is<CMirelDeviceUSBQ033>(), sizeof(CMirelDeviceUSBQ033), L"ZucamQ033", 1, 5, 3,
         FixedWindowRecords(2584, 1960,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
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
         DiskRecords(2560, 1920,
                     {{kSettingShutter, {1, 6400, 100, 1, 1, 0}},
                      {kSettingDigitalGlobalGain, {0, 63, 14, 14, 1, 0}},
                      {kSettingSubSampleX, {0, 12, 0, 0, 1, 0}},
                      {kSettingHorMirror, {0, 1, 0, 0, 1, 0}},
                      {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}}})},
        {49, Is<CMirelDevice3UQ049>(), sizeof(CMirelDevice3UQ049), nullptr, 0, 5, 0,
         DiskRecords(4384, 3288,
                     {{kSettingShutter, {1, 8191, 1000, 1000, 1, 0}},
                      {kSettingDigitalGlobalGain, {0, 127, 46, 46, 1, 0}},
                      {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
                      {kSettingVerMirror, {0, 1, 0, 0, 1, 0}}})},
        {60, Is<CMirelDevice3UQ060>(), sizeof(CMirelDevice3UQ060), nullptr, 0, 5, 0,
         DiskRecords(3856, 2764,
                     {{kSettingShutter, {1, 8192, 100, 300, 1, 0}},
                      {kSettingDigitalGlobalGain, {0, 127, 14, 14, 1, 0}},
                      {kSettingSubSampleX, {0, 2, 0, 0, 1, 0}}})},
        {44, Is<CMirelDevice3UQ044>(), sizeof(CMirelDevice3UQ044), nullptr, 0, 5, 0,
         DiskRecords(3488, 2616,
                     {{kSettingShutter, {1, 0xFFFF, 100, 300, 1, 0}},
                      {kSettingDigitalGlobalGain, {1, 8191, 4128, 800, 1, 0}},
                      {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
                      {kSettingHorMirror, {0, 1, 0, 0, 1, 0}}})},
        {47, Is<CMirelDevice3UQ047>(), sizeof(CMirelDevice3UQ047), nullptr, 0, 5, 0,
         DiskRecords(1360, 1024,
                     {{kSettingShutter, {8, 1068, 8, 300, 1, 0}},
                      {kSettingDigitalGlobalGain, {0, 1023, 500, 800, 1, 0}},
                      {kSettingExtTrigger, {0, 0, 0, 0, 0, 0}},
                      {kSettingAEC, {0, 1, 0, 0, 0, 0}}})},
        {50, Is<CMirelDevice3UQ050>(), sizeof(CMirelDevice3UQ050), nullptr, 0, 5, 1,
         DiskRecords(
             1360, 1024,
             {{kSettingShutter, {0, 1058, 8, 300, 1, 0}}, {kSettingDigitalGlobalGain, {0, 1023, 500, 800, 1, 0}}})},
        {115, Is<CLYRQ115>(), sizeof(CLYRQ115), L"ZucamQ115", 1, 5, 1,
         Lyr16x8Records(1272, 1024, {0, 210, 0, 31, 1, 0}, {0, 539, 198, 300, 1, 0})},
        {114, Is<CLYRQ114>(), sizeof(CLYRQ114), L"ZucamQ114", 1, 5, 1,
         Lyr16x8Records(400, 400, {0, 63, 0, 0, 1, 0}, {0, 31, 31, 31, 1, 0})},
        {113, Is<CLYRQ113>(), sizeof(CLYRQ113), L"ZucamQ113", 1, 5, 1,
         Lyr16x8Records(400, 400, {0, 63, 0, 0, 1, 0}, {0, 255, 31, 31, 1, 0})},
        {63, Is<CLYRQ063>(), sizeof(CLYRQ063), L"ZucamQ063LYR", 1, 5, 1, Lyr752Records(0)},
        {99, Is<CLYRQ099>(), sizeof(CLYRQ099), L"ZucamQ099LYR", 1, 5, 1, Lyr752Records(2)},
        {89, Is<CUSB3R5_Q089>(), sizeof(CUSB3R5_Q089), L"ZucamQ089USB3R5", 0, 5, 2,
         Fx3WindowRecords(
             2560, 1920,
             {{kSettingDigitalGlobalGain, {0, 63, 14, 14, 1, 0}}, {kSettingShutter, {0, 16383, 1049, 1049, 1, 0}}})},
        {96, Is<CUSB3R5_Q096>(), sizeof(CUSB3R5_Q096), L"ZucamQ096USB3R5", 0, 5, 1,
         Fx3WindowRecords(
             1280, 960,
             {{kSettingDigitalGlobalGain, {0, 720, 34, 34, 1, 0}}, {kSettingShutter, {2, 958, 511, 511, 1, 0}}})},
        {97, Is<CUSB3R5_Q097>(), sizeof(CUSB3R5_Q097), L"ZucamQ097USB3R5", 0, 5, 1,
         Fx3WindowRecords(2592, 1920,
                          {{kSettingDigitalGlobalGain, {0, 63, 14, 14, 1, 0}}, {kSettingShutter, {0, 3, 0, 0, 1, 0}}})},
        {98, Is<CUSB3R5_Q098>(), sizeof(CUSB3R5_Q098), L"ZucamQ098USB3R5", 0, 5, 0,
         Fx3WindowRecords(3086, 2080,
                          {{kSettingDigitalGlobalGain, {0, 511, 255, 255, 1, 0}},
                           {kSettingShutter, {0, 2144, 800, 800, 1, 0}},
                           {kSettingAGC, {0, 1, 0, 0, 1, 0}},
                           {kSettingAEC, {0, 1, 0, 0, 1, 0}}})},
        {110, Is<CUSB3R5_Q110>(), sizeof(CUSB3R5_Q110), L"ZucamQ110USB3R5", 0, 5, 0,
         Fx3WindowRecords(1280, 720,
                          {{kSettingDigitalGlobalGain, {0, 63, 14, 14, 1, 0}}, {kSettingShutter, {0, 3, 0, 0, 1, 0}}})},
        {111, Is<CUSB3R5_Q111>(), sizeof(CUSB3R5_Q111), L"ZucamQ098USB3R5", 0, 5, 0,
         Fx3WindowRecords(2592, 1944,
                          {{kSettingDigitalGlobalGain, {0, 511, 255, 255, 1, 0}},
                           {kSettingShutter, {0, 2144, 800, 800, 1, 0}},
                           {kSettingAGC, {0, 1, 0, 0, 1, 0}},
                           {kSettingAEC, {0, 1, 0, 0, 1, 0}}})},
        // Q090's gain starts at its default, inside the 7-bit record.
        {90,
         Is<CUSB3R5_Q090>(),
         sizeof(CUSB3R5_Q090),
         L"ZucamQ090USB3R5",
         0,
         5,
         0,
         {{kSettingRegionX, {0, 4604, 0, 0, 1, 0}},
          {kSettingRegionY, {0, 3285, 0, 0, 1, 0}},
          {kSettingRegionWidth, {4, 4608, 4608, 4608, 1, 0}},
          {kSettingRegionHeight, {3, 3288, 3288, 3288, 1, 0}},
          {kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},
          {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
          {kSettingHalfClock, {0, 0, 0, 0, 0, 0}},
          {kSettingDigitalGlobalGain, {0, 127, 32, 32, 1, 0}},
          {kSettingShutter, {1, 16383, 802, 300, 1, 0}}}},
        {91,
         Is<CUSB3R5_Q091>(),
         sizeof(CUSB3R5_Q091),
         L"ZucamQ091USB3R5",
         0,
         5,
         0,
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
         Fx3WindowRecords(
             2048, 1536,
             {{kSettingDigitalGlobalGain, {0, 300, 14, 14, 1, 0}}, {kSettingShutter, {0, 6000, 0, 0, 1, 0}}})},
        // Q103's mirrors are supported: its sensor flips for real.
        {103,
         Is<CUSB3R5_Q103>(),
         sizeof(CUSB3R5_Q103),
         L"ZucamQ103USB3R5",
         0,
         5,
         1,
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
        {108, Is<CUSB3R5_Q108>(), sizeof(CUSB3R5_Q108), L"ZucamQ108USB3R5", 0, 5, 3,
         Fx3CcdRecords(1600, 1200, 1112, 1049)},
        {107, Is<CUSB3R5_Q107>(), sizeof(CUSB3R5_Q107), L"ZucamQ107USB3R5", 0, 5, 3,
         Fx3CcdRecords(2720, 2200, 1112, 1)},
        {106, Is<CUSB3R5_Q106>(), sizeof(CUSB3R5_Q106), L"ZucamQ106USB3R5", 0, 5, 3,
         Fx3CcdRecords(2720, 2200, 1112, 1)},
        {105, Is<CUSB3R5_Q105>(), sizeof(CUSB3R5_Q105), L"ZucamQ105USB3R5", 0, 5, 3,
         Fx3CcdRecords(3264, 2472, 1112, 1)},
        {104, Is<CUSB3R5_Q104>(), sizeof(CUSB3R5_Q104), L"ZucamQ104USB3R5", 0, 5, 0,
         Fx3CcdRecords(3264, 2472, 1112, 1)},
        {102, Is<CUSB3R5_Q102>(), sizeof(CUSB3R5_Q102), L"ZucamQ102USB3R5", 0, 5, 2,
         Fx3CcdRecords(6560, 4384, 2227, 1049)},
        {101, Is<CUSB3R5_Q101>(), sizeof(CUSB3R5_Q101), L"ZucamQ101USB3R5", 0, 5, 2,
         Fx3CcdRecords(4896, 3264, 1666, 1049)},
        {92, Is<CUSB3R5_Q092>(), sizeof(CUSB3R5_Q092), L"ZucamQ092USB3R5", 0, 5, 3,
         Fx3TimingDRecords(1600, 1200, 512, 1252, true, false)},
        {93, Is<CUSB3R5_Q093>(), sizeof(CUSB3R5_Q093), L"ZucamQ093USB3R5", 0, 5, 0,
         Fx3TimingDRecords(2464, 2058, 310, 2078, true, true)},
        {94, Is<CUSB3R5_Q094>(), sizeof(CUSB3R5_Q094), L"ZucamQ094USB3R5", 0, 5, 2,
         Fx3TimingDRecords(656, 494, 310, 524, false, false)},
        {95, Is<CUSB3R5_Q095>(), sizeof(CUSB3R5_Q095), L"ZucamQ095USB3R5", 0, 5, 0,
         Fx3TimingDRecords(2464, 2058, 310, 2078, true, false)},
        // The camera-on-chip models: byte registers, then paged registers.
        {16, Is<CMirelDeviceUSBQ016>(), sizeof(CMirelDeviceUSBQ016), L"ZucamQ016", 1, 5, 0,
         ByteSensorRecords(1280, 1024,
                           {{kSettingDigitalGlobalGain, {0, 191, 63, 63, 1, 0}},
                            {kSettingWhitePixelCanceling, {0, 1, 0, 0, 1, 0}},
                            {kSettingBlackPixelCanceling, {0, 1, 0, 0, 1, 0}},
                            {kSettingDenoise, {-1, 255, 0, 0, -1, 0}},
                            {kSettingNightMode, {-1, 5, -1, 0, 1, 0}},
                            {kSettingEdgeEnhance, {-1, 15, -1, 0, 1, 0}},
                            {kSettingLensCorrection, {0, 0, 0, 0, 0, 0}},
                            {kSettingSaturation, {0, 5, 0, 0, 1, 0}},
                            {kSettingBrightness, {-127, 127, 0, 0, 1, 0}},
                            {kSettingGamma, {0, 6, 0, 0, 1, 0}},
                            {kSettingGamma + 1, {0, 255, 2, 0, 1, 0}},
                            {kSettingGamma + 8, {0, 255, 135, 0, 1, 0}},
                            {kSettingGamma + 15, {0, 255, 238, 0, 1, 0}}})},
        {17, Is<CMirelDeviceUSBQ017>(), sizeof(CMirelDeviceUSBQ017), L"ZucamQ017", 1, 5, 0,
         ByteSensorRecords(1600, 1200,
                           {{kSettingDigitalGlobalGain, {0, 1024, 63, 800, 1, 0}},
                            {kSettingNightMode, {0, 0, 0, 0, 0, 0}},
                            {kSettingGamma, {0, 200, 0, 0, 1, 0}}})},
        {48, Is<CMirelDeviceUSBQ048>(), sizeof(CMirelDeviceUSBQ048), L"ZucamQ048", 1, 5, 0,
         PagedSensorRecords(1600, 1200)},
        {15, Is<CMirelDeviceUSBQ015>(), sizeof(CMirelDeviceUSBQ015), L"ZucamQ015", 1, 5, 0,
         PagedSensorRecords(1668, 1248)},
        {86, Is<CLYRQ086>(), sizeof(CLYRQ086), L"ZucamQ086LYR", 1, 5, 0,
         LyrRecords(1280, 960, {28, 127, 32, 32, 1, 0}, {1, 9600, 200, 300, 1, 0},
                    {{kSettingContrast, {-10, 10, 0, 0, 1, 0}}})},
        {82, Is<CLYRQ082>(), sizeof(CLYRQ082), L"ZucamQ082LYR", 1, 5, 0,
         LyrRecords(4608, 3288, {0, 127, 32, 32, 1, 0}, {1, 16383, 1200, 300, 1, 0},
                    {{kSettingHorMirror, {0, 0, 0, 0, 0, 0}}})},
        {71, Is<CLYRQ071>(), sizeof(CLYRQ071), L"ZucamQ071LYR", 1, 5, 0,
         LyrRecords(3856, 2764, {0, 127, 14, 14, 1, 0}, {1, 8192, 100, 100, 1, 0})},
        {69, Is<CLYRQ069>(), sizeof(CLYRQ069), L"ZucamQ069LYR", 1, 5, 0,
         LyrRecords(3488, 2616, {0, 127, 32, 32, 1, 0}, {1, 8191, 100, 300, 1, 0},
                    {{kSettingExtTrigger, {0, 0, 0, 0, 0, 0}}})},
        {59, Is<CLYRQ059>(), sizeof(CLYRQ059), L"ZucamQ059LYR", 1, 5, 0,
         LyrRecords(2048, 1536, {0, 63, 14, 14, 1, 0}, {1, 16383, 1049, 1049, 1, 0})},
        {65, Is<CLYRQ065>(), sizeof(CLYRQ065), L"ZucamQ065LYR", 1, 5, 0,
         LyrRecords(2560, 1920, {0, 63, 14, 14, 1, 0}, {0, 16383, 1049, 1049, 1, 0})},
        {67, Is<CLYRQ067>(), sizeof(CLYRQ067), L"ZucamQ067LYR", 1, 5, 0,
         LyrRecords(1280, 1024, {1, 63, 14, 14, 1, 0}, {0, 32767, 1049, 300, 1, 0})},
        // Q068's colour order is that of the unmirrored frame in both mirror
        // states.
        {68, Is<CLYRQ068>(), sizeof(CLYRQ068), L"ZucamQ068LYR", 1, 5, 2,
         LyrRecords(1328, 1048, {1, 119, 104, 104, 1, 0}, {1, 1082, 1049, 300, 1, 0})},
        // The CCD models with a timing generator; gains and exposures the
        // generic presets leave in range keep them.
        {37, Is<CMirelDeviceUSBQ037>(), sizeof(CMirelDeviceUSBQ037), L"ZucamQ037", 1, 5, 2,
         FixedWindowRecords(1280, 950,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingStrobe, {0, 1280, 0, 0, 1, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 146, 146, 1, 0}},
                             {kSettingShutter, {3, 2079, 3, 3, 1, 0}}})},
        {40, Is<CMirelDeviceUSBQ040>(), sizeof(CMirelDeviceUSBQ040), L"ZucamQ040", 1, 5, 2,
         FixedWindowRecords(1280, 950,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingStrobe, {0, 1280, 0, 0, 1, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 0, 800, 1, 0}},
                             {kSettingShutter, {2, 2079, 1370, 300, 1, 0}}})},
        {41, Is<CMirelDeviceUSBQ041>(), sizeof(CMirelDeviceUSBQ041), L"ZucamQ041", 1, 5, 2,
         FixedWindowRecords(2456, 2058,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingStrobe, {0, 1280, 0, 0, 1, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 0, 800, 1, 0}},
                             {kSettingShutter, {2, 2079, 1370, 300, 1, 0}}})},
        {57, Is<CMirelDeviceUSBQ057>(), sizeof(CMirelDeviceUSBQ057), L"ZucamQ057", 1, 5, 1,
         FixedWindowRecords(1280, 960,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingStrobe, {0, 1280, 0, 0, 1, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 500, 800, 1, 0}},
                             {kSettingShutter, {3, 2079, 3, 300, 1, 0}}})},
        {18, Is<CMirelDeviceUSBQ018>(), sizeof(CMirelDeviceUSBQ018), L"ZucamQ018", 1, 5, 0,
         FixedWindowRecords(1600, 1200,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingHalfClock, {0, 0, 0, 0, 0, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 4095, 1000, 800, 1, 0}},
                             {kSettingShutter, {2, 1493, 0, 300, 1, 0}}})},
        {19, Is<CMirelDeviceUSBQ019>(), sizeof(CMirelDeviceUSBQ019), L"ZucamQ019", 1, 5, 3,
         FixedWindowRecords(1620, 1220,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingHalfClock, {0, 0, 0, 0, 0, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 0, 800, 1, 0}},
                             {kSettingShutter, {2, 1252, 0, 300, 1, 0}}})},
        {56, Is<CMirelDeviceUSBQ056>(), sizeof(CMirelDeviceUSBQ056), L"ZucamQ056", 1, 5, 3,
         FixedWindowRecords(1280, 950,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingStrobe, {0, 1280, 0, 0, 1, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 500, 800, 1, 0}},
                             {kSettingShutter, {8, 1068, 8, 300, 1, 0}}})},
        {21, Is<CMirelDeviceUSBQ021>(), sizeof(CMirelDeviceUSBQ021), L"ZucamQ021", 1, 5, 0,
         FixedWindowRecords(1360, 1024,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 500, 800, 1, 0}},
                             {kSettingShutter, {8, 1068, 8, 300, 1, 0}},
                             {kSettingHalfClock, {0, 0, 0, 0, 0, 0}}})},
        {22, Is<CMirelDeviceUSBQ022>(), sizeof(CMirelDeviceUSBQ022), L"ZucamQ022", 1, 5, 0,
         FixedWindowRecords(1360, 1024,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 500, 800, 1, 0}},
                             {kSettingShutter, {8, 1068, 8, 300, 1, 0}},
                             {kSettingHalfClock, {0, 1, 0, 0, 1, 0}}})},
        {23, Is<CMirelDeviceUSBQ023>(), sizeof(CMirelDeviceUSBQ023), L"ZucamQ023", 1, 5, 0,
         FixedWindowRecords(1360, 1024,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 500, 800, 1, 0}},
                             {kSettingShutter, {8, 1068, 8, 300, 1, 0}}})},
        {74, Is<CMirelDeviceUSBQ074>(), sizeof(CMirelDeviceUSBQ074), L"ZucamQ074", 1, 5, 2,
         FixedWindowRecords(1360, 1024,
                            {{kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 1023, 500, 800, 1, 0}},
                             {kSettingShutter, {8, 1068, 8, 300, 1, 0}}})},
        {64, Is<CLYRQ064>(), sizeof(CLYRQ064), L"ZucamQ064lyr", 1, 5, 2, LyrCcdRecords(1280, 960, 512, 3, 1003, false)},
        {72, Is<CLYRQ072>(), sizeof(CLYRQ072), L"ZucamQ072lyr", 1, 5, 0,
         LyrCcdRecords(1600, 1200, 512, 2, 1252, false)},
        {66, Is<CLYRQ066>(), sizeof(CLYRQ066), L"ZucamQ066lyr", 1, 5, 2,
         LyrCcdRecords(1360, 1024, 512, 8, 1074, false)},
        {77, Is<CLYRQ077>(), sizeof(CLYRQ077), L"ZucamQ077lyr", 1, 5, 3,
         LyrCcdRecords(2560, 1920, 512, 3, 1003, false)},
        {84, Is<CLYRQ084>(), sizeof(CLYRQ084), L"ZucamQ084LYR", 1, 5, 2, LyrCcdRecords(2456, 2058, 310, 2, 2078, true)},
        {85, Is<CLYRQ085>(), sizeof(CLYRQ085), L"ZucamQ085LYR", 1, 5, 2, LyrCcdRecords(656, 494, 310, 2, 524, false)},
        {109, Is<CLYRQ109>(), sizeof(CLYRQ109), L"ZucamQ109LYR", 1, 5, 1, LyrFpgaSensorRecords(320, 256)},
        {112, Is<CLYRQ112>(), sizeof(CLYRQ112), L"ZucamQ112LYR", 1, 5, 1, LyrFpgaSensorRecords(384, 288)},
        {61, Is<CMirelDevice3UQ061>(), sizeof(CMirelDevice3UQ061), nullptr, 0, 1, 3,
         DiskRecords(2048, 1080,
                     {{kSettingShutter, {1, 8192, 100, 100, 1, 0}},
                      {kSettingDigitalGlobalGain, {0, 63, 32, 32, 1, 0}},
                      {kSettingSubSampleX, {0, 2, 0, 0, 1, 0}},
                      {kSettingSubSampleY, {0, 2, 0, 0, 1, 0}},
                      {kSettingHorMirror, {0, 1, 0, 0, 1, 0}},
                      {kSettingVerMirror, {0, 1, 0, 0, 1, 0}},
                      {kSettingExtTrigger, {0, 0, 0, 0, 0, 0}}})},
        // The two-mode model starts in its 1600 x 500 preview window.
        {30,
         Is<CMirelDeviceUSBQ030>(),
         sizeof(CMirelDeviceUSBQ030),
         L"ZucamQ030",
         0,
         5,
         0,
         {{kSettingRegionX, {0, 3316, 0, 0, 1, 0}},
          {kSettingRegionY, {0, 2497, 0, 0, 1, 0}},
          {kSettingRegionWidth, {4, 3320, 3320, 1600, 1, 0}},
          {kSettingRegionHeight, {3, 2500, 500, 500, 1, 0}},
          {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
          {kSettingHalfClock, {0, 1, 0, 0, 1, 0}},
          {kSettingAnalogGlobalGain, {0, 4, 0, 0, 1, 0}},
          {kSettingDigitalGlobalGain, {0, 1023, 0, 800, 1, 0}},
          {kSettingShutter, {2, 2079, 1370, 300, 1, 0}}}},
        // The colour-stream model: the 7-bit gain starts at its default.
        {34, Is<CMirelDeviceUSBQ034>(), sizeof(CMirelDeviceUSBQ034), L"ZucamQ034", 1, 5, 0,
         FixedWindowRecords(1440, 1080,
                            {{kSettingVerMirror, {0, 1, 0, 0, 1, 0}},
                             {kSettingExtTrigger, {0, 1, 0, 0, 1, 0}},
                             {kSettingHalfClock, {0, 1, 0, 0, 1, 0}},
                             {kSettingDigitalGlobalGain, {0, 127, 14, 14, 1, 0}},
                             {kSettingShutter, {2, 16383, 1049, 300, 1, 0}},
                             {kSettingAutoThresh, {0, 1, 0, 0, 1, 0}}})},
        // The video converter: the window comes from the timing table, the
        // picture settings start at the decoder's reset defaults.
        {42,
         Is<CMirelDeviceUSBQ042>(),
         sizeof(CMirelDeviceUSBQ042),
         L"Q042",
         1,
         5,
         0,
         {{kSettingRegionX, {0, 856, 0, 0, 0, 0}},
          {kSettingRegionY, {0, 941, 0, 0, 0, 0}},
          {kSettingRegionWidth, {4, 860, 860, 860, 0, 0}},
          {kSettingRegionHeight, {3, 944, 944, 944, 0, 0}},
          {kSettingSaturation, {0, 255, 128, 0, 1, 0}},
          {kSettingBrightness, {0, 255, 128, 0, 1, 0}},
          {kSettingContrast, {0, 255, 128, 0, 1, 0}},
          {kSettingHue, {0, 255, 0, 0, 1, 0}},
          {58, {0, 1, 0, 0, 1, 0}},
          {59, {0, 5, 0, 0, 1, 0}}}},
    };
    return rows;
}

// Named because SharedDefaultsOfEveryModel has to leave out part of its checks for this one type.
constexpr int kVideoConverter = 42;
bool IsDiskCcd(int type)
{
    // The same types that build their rows with DiskCcdRecords; the two places have to be kept in
    // step by hand. The other disk-protocol models, such as type 52, are not in this list and must
    // answer kNotImpl to the binning and dual output calls.
    for (int ccd : {75, 76, 78, 79, 80, 81, 83})
        if (type == ccd)
            return true;
    return false;
}

// Equality over the five fields that the tables fix. The sixth number of the initializers takes no
// part, so the 0 written there states nothing about the model.
bool Same(const MirelSettingRecord& a, const MirelSettingRecord& b)
{
    return a.minimum == b.minimum && a.maximum == b.maximum && a.def == b.def && a.value == b.value &&
           a.supported == b.supported;
}

}  // namespace

// Creates each model through the factory and compares it with its row, without opening a camera.
// The checks go from the outside in: class and type, then what identifies the device on its bus,
// then the embedded property object, and last the setting records.
TEST(ModelTable, EveryRowAsConstructed)
{
    // Most checks are EXPECTs, which let the loop go on to the next rows, so one run can show
    // several wrong models; only an object that cannot be used ends the test.
    for (const ModelRow& row : Rows()) {
        // Adds the camera type to a failure message; without it a wrong record could not be traced
        // to its row.
        SCOPED_TRACE(row.type);
        // Released is the deleter, so the device is given back at the end of the iteration, also
        // when an ASSERT leaves the test early.
        std::unique_ptr<CMirelDevice, Released> device(CreateMirelDevice(row.type));
        // An ASSERT, because the lines below use the pointer. A null from the factory ends the
        // test here, and the rows after this one are not reached.
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(row.isClass(device.get()));
        EXPECT_EQ(device->GetCameraType(), row.type);
        // A cast gives null where the device does not belong to that family, and the null pointers
        // then decide which of the checks below apply.
        auto* usb = dynamic_cast<CMirelUsbBusDevice*>(device.get());
        auto* disk = dynamic_cast<CMirelDeviceImplUSB3*>(device.get());
        if (disk) {
            // Both start at zero, so a call that leaves them alone is compared as 0, 0, a pair
            // that no entry of the identity table has.
            uint8_t modelByte = 0, familyByte = 0;
            disk->GetDiskModelId(&modelByte, &familyByte);
            // Both bytes go into one pair, so a mismatch in either shows the two together.
            const std::pair<int, int> identity(modelByte, familyByte);
            EXPECT_EQ(identity, DiskIdentities().at(row.type));
        }
        auto* fx3 = dynamic_cast<CMirelDeviceImplUSB3R5*>(device.get());
        // A device that is none of the three would slip past the conditional checks untested, so
        // it is stopped here.
        ASSERT_TRUE(usb != nullptr || disk != nullptr || fx3 != nullptr);
        if (usb) {
            // Compares the wide strings by content; comparing the pointers would only show whether
            // both refer to the same array.
            EXPECT_STREQ(usb->GetDriverName(), row.driver);
            // 32 holds for the USB bus and the FX3 classes alike, so it is written here and has no
            // column in the table.
            EXPECT_EQ(usb->GetMaxCameraNum(), 32);
        }
        if (fx3) {
            EXPECT_STREQ(fx3->GetDriverName(), row.driver);
            EXPECT_EQ(fx3->GetMaxCameraNum(), 32);
        }
        if (auto* usb2 = dynamic_cast<CMirelDeviceImplUSB*>(device.get())) {
            EXPECT_EQ(usb2->FramedRead(), row.framedRead);
        }

        // The device hands out its property as a bare pointer and keeps the ownership, so nothing
        // here frees it.
        CMirelDeviceProperty* property = device->GetProperty();
        ASSERT_NE(property, nullptr);
        // A second call must give the same object, since a setting made through one pointer would
        // otherwise not be seen through the other.
        EXPECT_EQ(device->GetProperty(), property);
        // Compares byte addresses to show that the property is a part of the device object and not
        // a separate allocation. It therefore lives only as long as the device and must not be
        // deleted. The lower bound is strict, so the property may not sit at the very start; the
        // upper bound is the size of the concrete class, not of CMirelDevice.
        const auto* begin = reinterpret_cast<const char*>(device.get());
        const auto* at = reinterpret_cast<const char*>(property);
        EXPECT_TRUE(at > begin && at < begin + row.size);

        // Record and ComputeBayerMode are called on the implementation class, so the interface
        // pointer is cast down; a property of another class ends the test before the pointer is
        // used.
        auto* impl = dynamic_cast<CMirelDevicePropertyImpl*>(property);
        ASSERT_NE(impl, nullptr);
        // No row has the output format -1, so a call that answers kOk without writing is caught by
        // the comparison.
        int format = -1;
        EXPECT_EQ(property->GetOutputFormat(&format), kOk);
        EXPECT_EQ(format, row.outputFormat);
        // With the full frame and no mirrors the phase is the base phase.
        EXPECT_EQ(impl->ComputeBayerMode(), row.basePhase);
        // Turns the list into one record for each id. Assignment by index overwrites, so the last
        // row for an id wins: for type 88 the gain {0, 127, 14, 14, 1, 0} from the helper gives
        // way to {512, 4096, 600, 800, 1, 0}.
        std::map<int, MirelSettingRecord> records;
        for (const RecordRow& r : row.records)
            records[r.id] = r.record;
        // Goes through the map and not through the row's list, so a common row that a model
        // replaced is not compared.
        for (const auto& [id, record] : records)
            EXPECT_TRUE(Same(impl->Record(id), record)) << "record " << id;
        // Whatever a model leaves at the generic presets, a setting it has
        // starts inside its own range.
        for (int id = 0; id < kSettingCount; ++id) {
            // Taken from the model for every id below kSettingCount, so records that the row does
            // not list are covered too.
            const MirelSettingRecord& r = impl->Record(id);
            // The supported flag is used as a truth value, so the -1 in type 16's denoise record
            // counts as supported, and its value 0 must lie in -1 to 255. Both limits are allowed
            // values; an unsupported setting passes with whatever value it holds.
            EXPECT_TRUE(!r.supported || (r.value >= r.minimum && r.value <= r.maximum))
                << "record " << id << " value " << r.value;
        }
    }
}

// Makes the same calls on each model without a camera: the slots that only a few models implement,
// then contrast, then the two ways of reading the inputs.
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
        // The order matters: index 0 is slot 117 and the message adds the index to that number, so
        // a failure of GetChannel is reported as slot 122. The lambdas hold references to p and
        // out and must not outlive this iteration.
        const std::vector<std::function<HRESULT()>> modelSlots = {
            [&] { return p->SetSamplingRate(1); },  [&] { return p->GetSamplingRate(&out); },
            [&] { return p->SetHighFrameRate(1); }, [&] { return p->GetHighFrameRate(&out); },
            [&] { return p->SetChannel(1); },       [&] { return p->GetChannel(&out); },
        };
        // The same arrangement from slot 131 on: SetVerticalBinning is 131 and GetDualOutput is
        // 134.
        const std::vector<std::function<HRESULT()>> ccdSlots = {
            [&] { return p->SetVerticalBinning(1); },
            [&] { return p->GetVerticalBinning(&out); },
            [&] { return p->SetDualOutput(1); },
            [&] { return p->GetDualOutput(&out); },
        };
        // The type test sits in the loop condition, so for the video converter the loop ends
        // before its first call.
        for (size_t i = 0; i < modelSlots.size() && row.type != kVideoConverter; ++i)
            EXPECT_EQ(modelSlots[i](), kNotImpl) << "slot " << 117 + i;
        // In the same way the types in IsDiskCcd make no call here, while for the others the loop
        // runs to its end.
        for (size_t i = 0; i < ccdSlots.size() && !IsDiskCcd(row.type); ++i)
            EXPECT_EQ(ccdSlots[i](), kNotImpl) << "slot " << 131 + i;

        auto* impl = dynamic_cast<CMirelDevicePropertyImpl*>(p);
        // An unlikely starting number shows that GetContrast writes the record's value even when
        // it answers kNotImpl for an unsupported setting.
        int contrast = 12345;
        // The answer is kept because value and return code are judged separately: the value has to
        // match in both cases, the code depends on the supported flag. Types 42 and 86 list
        // contrast as supported and so must answer kOk.
        const HRESULT hr = p->GetContrast(&contrast);
        EXPECT_EQ(contrast, impl->Record(kSettingContrast).value);
        EXPECT_EQ(hr, impl->Record(kSettingContrast).supported ? kOk : kNotImpl);

        // No camera behind it: both fail alike, whatever the second argument.
        for (int extra : {0, 1, -7}) {
            // Equal starting numbers give the last comparison its meaning: if neither call writes,
            // both remain 99, and if only one writes something else, they differ.
            int a = 99, b = 99;
            // Compares the two calls with each other and not with a fixed code, so the test does
            // not depend on which failure they report.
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
    // Shared by types 0 and 39. The offset limit is 8192 - 12 = 8180, with 12 as the smallest
    // width and height. The window starts at 1280 x 1024 although up to 8192 is allowed each way.
    // The gains and the exposure are unsupported with a range of 0 to 0 and still hold the presets
    // 800 and 300.
    const std::vector<RecordRow> windowA = {
        {kSettingRegionX, {0, 8180, 0, 0, 1, 0}},
        {kSettingRegionY, {0, 8180, 0, 0, 1, 0}},
        {kSettingRegionWidth, {12, 8192, 1280, 1280, 1, 0}},
        {kSettingRegionHeight, {12, 8192, 1024, 1024, 1, 0}},
        {kSettingAnalogGlobalGain, {0, 0, 0, 800, 0, 0}},
        {kSettingDigitalGlobalGain, {0, 0, 0, 800, 0, 0}},
        {kSettingShutter, {0, 0, 0, 300, 0, 0}},
    };
    // A row type of its own, because these models are checked for a source format and a raw
    // window, which ModelRow does not hold, and not for object size, framed read or base phase.
    struct SataRow {
        int type;
        std::function<bool(CMirelDevice*)> isClass;
        // 4 for type 35 and 0 for the other three.
        int sourceFormat;
        // Four numbers in the order in which RawWindowValues gives them. For type 2 the last two,
        // 2591 and 1943, are one below its window size; the other rows have the full width and
        // height there.
        std::vector<int> rawWindow;
        std::vector<RecordRow> records;
    };
    // For types 2 and 35 the smallest window is 3 x 3, so the offset limits are width and height
    // less 3: 2592 - 3 = 2589 for type 2 and 1080 - 3 = 1077 for type 35.
    const std::vector<SataRow> rows = {
        {0, Is<CMirelDeviceSataQ000>(), 0, {0, 0, 1280, 1024}, windowA},
        {39, Is<CMirelDeviceSataQ039>(), 0, {0, 0, 1280, 1024}, windowA},
        {2,
         Is<CMirelDeviceSataQ002>(),
         0,
         {0, 0, 2591, 1943},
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
        {35,
         Is<CMirelDeviceSataQ035>(),
         4,
         {0, 0, 1440, 1080},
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
        // The SATA property class is needed for the source format and the raw window. If the
        // property is of another class, the test stops before the pointer is used.
        auto* p = dynamic_cast<mirelsata::CSataProperty*>(device->GetProperty());
        ASSERT_NE(p, nullptr);
        // The return code is not looked at; the -1 makes a call that writes nothing fail the
        // comparison with 5.
        int format = -1;
        p->GetOutputFormat(&format);
        EXPECT_EQ(format, 5);
        EXPECT_EQ(p->GetSourceFormat(), row.sourceFormat);
        // Copying the first four numbers into a vector lets one comparison cover them and print
        // both sides. The array itself belongs to the property and is only read.
        const int* raw = p->RawWindowValues();
        EXPECT_EQ(std::vector<int>(raw, raw + 4), row.rawWindow);
        // Walks the list directly and not through a map, so a SATA row cannot override an earlier
        // record by repeating its id: both would be compared. There is no range check as in
        // EveryRowAsConstructed, since type 2 expects the gain value 800 with a maximum of 63.
        for (const RecordRow& r : row.records)
            EXPECT_TRUE(Same(p->Record(r.id), r.record)) << "record " << r.id;
    }
}

// The colour of the first sample follows the window the model took: an odd
// first row moves the phase by a row, an odd first column by a column on
// the models whose phase counts the column. The phase is what the property
// reports as soon as the window is set, and what the picture starts with at
// Play, also when the preparation sets the model's base phase anew.
TEST(ModelTable, BayerPhaseFollowsTheWindowOffset)
{
    // Models whose phase leaves an odd first column out: the generic
    // phase and the FX3 family's count only the rows.
    const std::set<int> rowsOnly = {10, 14,  15,  24,  26,  28,  31,  32,  34,  43,  44,  46,  51,  59, 65,
                                    69, 70,  71,  73,  82,  88,  89,  90,  91,  92,  93,  94,  95,  96, 97,
                                    98, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112};
    // Models whose capture set-up gives the base phase its capture value.
    const std::map<int, int> captureBase = {{9, 1}, {36, 2}, {38, 2}};
    // One step of the window sequence; play tells whether the model is also started and stopped at
    // that offset.
    struct Offset {
        int x, y;
        bool play;
    };
    // An odd column, an odd row, both, then neither. Only the third step plays, which keeps the
    // test short. The fourth shows that the phase returns to the base phase, which by then is the
    // capture value for the models that have one.
    const Offset offsets[] = {{1, 0, false}, {0, 1, false}, {1, 1, true}, {0, 0, false}};
    int played = 0;
    for (const ModelRow& row : Rows()) {
        if (row.outputFormat != 5)
            continue;  // not a colour model
        SCOPED_TRACE(row.type);
        // A new simulated model for each row, so window and capture state do not carry over from
        // one type to the next.
        CSimulatedModel model(row.type);
        // A model that does not open counts as a failure, but the loop goes on, so that one run
        // names them all.
        if (!model.Open()) {
            ADD_FAILURE() << "no simulated camera opens for the model";
            continue;
        }
        CMirelDeviceProperty* p = model.Device().GetProperty();
        // The origin is taken only because GetFullROI fills four values; the test goes on with the
        // size.
        int fx = 0, fy = 0, fullWidth = 0, fullHeight = 0;
        p->GetFullROI(&fx, &fy, &fullWidth, &fullHeight);
        // The window's size has no part in its phase: a small one (of the
        // same parity as the sensor's) keeps each Play cheap, its buffers
        // and the frames read meanwhile a few kilobytes. Models of fixed
        // window sizes keep theirs.
        const int width = std::min(fullWidth - 8, 64 + (fullWidth & 1));
        // A full height of 1024 gives min(1016, 64) = 64, an odd one would give 65. The 8 rows
        // held back leave room for the offset of 1 on a sensor hardly taller than the window.
        const int height = std::min(fullHeight - 8, 64 + (fullHeight & 1));
        // Not const: Play can change it for the types in captureBase, and the later steps are then
        // measured against the new value.
        int base = row.basePhase;
        for (const Offset& o : offsets) {
            // Nested inside the trace of the type, so that a failure names both the model and the
            // offset.
            SCOPED_TRACE(testing::Message() << "offset " << o.x << "," << o.y);
            p->SetROI(o.x, o.y, width, height);
            int x = 0, y = 0, w = 0, h = 0;
            // Reads back what the model made of the request. The window in force may differ from
            // the one asked for, for instance on models of fixed window sizes, and the expected
            // phase has to follow the one in force.
            p->GetROI(&x, &y, &w, &h);
            // Captures by reference, so it uses base, x and y as they are when it is called. An
            // odd y flips the row bit; an odd x flips the column bit unless the type is in
            // rowsOnly. With base 1 and the offset 1, 1 the result is 1 ^ 1 ^ 2 = 2, or 0 for a
            // type in rowsOnly.
            auto expected = [&] { return base ^ (y & 1) ^ ((x & 1) && !rowsOnly.count(row.type) ? 2 : 0); };
            // Outside the phases 0 to 3, so a result that was never written cannot match.
            int phase = -1;
            p->GetBayerMode(&phase);
            EXPECT_EQ(phase, expected()) << "set";
            if (!o.play)
                continue;
            // Ends the test on failure, since the phase of a model that did not start would say
            // nothing about its picture.
            ASSERT_EQ(model.Device().Play(), 1);
            // Type 36 has base 0 until here and base 2 from here on; with the window at 1, 1 its
            // phase while playing is 2 ^ 1 ^ 2 = 1. The change also holds for the last offset,
            // which is set after Stop.
            if (captureBase.count(row.type))
                base = captureBase.at(row.type);
            p->GetBayerMode(&phase);
            EXPECT_EQ(phase, expected()) << "playing";
            // Stops before the next SetROI, so the last offset is set on a model that is no longer
            // playing.
            ASSERT_EQ(model.Device().Stop(), 1);
            ++played;
        }
    }
    // Fails if no model got as far as playing, in which case the second half of the checks would
    // have proved nothing.
    EXPECT_GT(played, 0);
}

// A sensor sample keeps its colour whatever the window: the picture of a
// window one column (or one row) further in is the first picture moved by
// that column (row), away from the edges the demosaic fills in. Models of
// each phase rule whose simulated camera lays the window out sample by
// sample; the column is checked on those whose phase counts it.
TEST(ModelTable, ColoursStayWithTheSensorAcrossWindowOffsets)
{
    // The column flag is false for types that also stand in rowsOnly of the phase test: there an
    // odd first column does not change the phase, so the picture moved by a column is not
    // compared.
    struct Case {
        int type;
        bool column;
    };
    // The list reaches across the families: type 45 speaks the disk protocol, type 63 is an LYR
    // model and type 89 an FX3 one.
    const Case cases[] = {{13, true}, {9, true},   {63, true},  {67, true},
                          {45, true}, {14, false}, {32, false}, {89, false}};
    // The three windows have the same size, so their pictures can be compared index by index.
    // kEdge rows and columns on each side are left out of the comparison.
    constexpr int kWidth = 256, kHeight = 128, kEdge = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CSimulatedModel model(c.type);
        // Ends the test, unlike the phase test, which goes on with the next model when one does
        // not open.
        ASSERT_TRUE(model.Open());
        // A cast to a reference has no null result: for a device of another class it throws, and
        // the test fails at this point.
        auto& device = dynamic_cast<CMirelDeviceImpl&>(model.Device());
        CMirelDeviceProperty* p = device.GetProperty();
        // Sets the window before Play, so the picture it returns belongs to that window. The
        // device is captured by reference and used again for each window of the model.
        auto picture = [&](int x, int y) {
            p->SetROI(x, y, kWidth, kHeight);
            return PlayAndTake(device);
        };
        // Even in both directions, so these offsets flip neither bit of the phase, and the windows
        // below differ from this one by exactly one column or one row.
        const std::vector<uint8_t> origin = picture(2, 2);
        // Types without the column check reuse the first picture, which keeps the size check and
        // the loop below valid without another Play.
        const std::vector<uint8_t> right = c.column ? picture(3, 2) : origin;
        // Taken for all types in the list, because an odd first row changes the phase on both
        // kinds of model.
        const std::vector<uint8_t> down = picture(2, 3);
        // 4 bytes a pixel: 256 x 128 x 4 = 131072. The sizes must be asserted before the loop,
        // because the at helper below moves iterators through the vectors without a bounds check.
        ASSERT_EQ(origin.size(), static_cast<size_t>(kWidth) * kHeight * 4);
        ASSERT_EQ(right.size(), origin.size());
        ASSERT_EQ(down.size(), origin.size());
        // Returns the first three bytes of a pixel and leaves out the fourth. The pixel in row 8,
        // column 8 starts at byte (8 * 256 + 8) * 4 = 8224.
        auto at = [](const std::vector<uint8_t>& bits, int row, int column) {
            const size_t i = (static_cast<size_t>(row) * kWidth + column) * 4;
            return std::vector<uint8_t>(bits.begin() + i, bits.begin() + i + 3);
        };
        // Differences are counted and reported once at the end; a wrong phase would otherwise
        // print a failure for thousands of pixels.
        int rightMoved = 0, downMoved = 0;
        // The extra 1 in both limits keeps the shifted pixel out of the edge as well: row ends at
        // 118 and row + 1 at 119, column ends at 246 and column + 1 at 247, while the edge begins
        // at row 120 and column 248.
        for (int row = kEdge; row < kHeight - kEdge - 1; ++row)
            for (int column = kEdge; column < kWidth - kEdge - 1; ++column) {
                // Column c of the window that starts at 3 is sensor column 3 + c, and so is column
                // c + 1 of the window that starts at 2. The comparison gives 0 or 1, which is
                // added up.
                rightMoved += at(right, row, column) != at(origin, row, column + 1);
                // The same for rows: row r of the window from 3 and row r + 1 of the window from 2
                // show the same sensor row.
                downMoved += at(down, row, column) != at(origin, row + 1, column);
            }
        // For the other types right is a copy of origin, and comparing a picture with itself moved
        // by a column counts ordinary picture detail. That count is therefore not judged.
        if (c.column) {
            EXPECT_EQ(rightMoved, 0) << "one column in";
        }
        EXPECT_EQ(downMoved, 0) << "one row in";
    }
}

// A mode change reaches the first frame of the Play that follows it: with
// subsampling switched on, the first picture already has the smaller
// window the model reports (every model with a subsampling mode that opens
// on a simulated camera of one drive).
TEST(ModelTable, FirstFrameAfterAModeChangeHasItsGeometry)
{
    // Counts the models that reach the end of the loop body, since rows are passed over at two
    // places on the way.
    int checked = 0;
    for (const ModelRow& row : Rows()) {
        SCOPED_TRACE(row.type);
        CSimulatedModel model(row.type);
        // Not a failure here, unlike in the phase test: a model that does not open on the
        // simulated camera is simply left out.
        if (!model.Open())
            continue;
        auto& device = dynamic_cast<CMirelDeviceImpl&>(model.Device());
        CMirelDeviceProperty* p = device.GetProperty();
        auto* impl = dynamic_cast<CMirelDevicePropertyImpl*>(p);
        // A reference into the property's records, read here before SetSubSampleX is called.
        const MirelSettingRecord& mode = impl->Record(kSettingSubSampleX);
        // The test sets mode 1, so the record must be supported and reach at least 1. This drops
        // types such as 36, whose record runs from 0 to 12 but is unsupported.
        if (!mode.supported || mode.maximum < 1)
            continue;
        int x = 0, y = 0, fullWidth = 0, fullHeight = 0;
        // The window before the change, against which the smaller one is measured. It is read from
        // the model and not from the table, so a model that starts in a preview window, as type 30
        // does, is measured against that.
        p->GetROI(&x, &y, &fullWidth, &fullHeight);
        // The record allowed the value 1, so the setter has to accept it; otherwise the
        // comparisons below would have no smaller window to look at.
        ASSERT_EQ(p->SetSubSampleX(1), kOk);
        int w = 0, h = 0;
        // Asked before Play, so the model has to report the smaller window as soon as the mode is
        // set. The picture is then held against this size.
        p->GetROI(&x, &y, &w, &h);
        // Only the length of this picture is used, not its content.
        const std::vector<uint8_t> first = PlayAndTake(device, 1);
        // The window must become narrower and lower, although only SetSubSampleX was called: the
        // one mode has to act on both directions.
        EXPECT_LT(w, fullWidth);
        EXPECT_LT(h, fullHeight);
        // Q110's samples come in packed pairs: its picture is twice as wide.
        const size_t width = static_cast<size_t>(row.type == 110 ? 2 * w : w);
        // At 4 bytes a pixel a window of 640 x 512 gives 1310720 bytes. A first frame still laid
        // out for the window before the change would be longer than that and fail here.
        EXPECT_EQ(first.size(), width * static_cast<size_t>(h) * 4);
        ++checked;
    }
    // Fails if the conditions above passed over every model, so the test cannot succeed without
    // having compared a picture.
    EXPECT_GT(checked, 0);
}
