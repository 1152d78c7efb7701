/*
 * Splits camera settings into an abstract interface of HRESULT calls, a table of numeric ids and a
 * base class that holds the values. Settings with an id live in a record table indexed by that id,
 * which the protected helpers work on; the others are plain members. While the attached device
 * plays, a change can reach its picture through Image(). Otherwise the value waits here until the
 * device reads it at Play through the plain getters near the end. The object also carries the
 * auto-focus search, which keeps a pointer back to a property so that its worker thread can move
 * the lens.
 */
#pragma once
// Every setting of a Sablon camera, reached through the property interface a
// device hands out. The generic implementation keeps each numeric setting in a
// six-integer record, checks sets against it and forwards what shapes the
// picture to the attached device's image buffer; bus and per-model classes
// override what reaches the hardware and fill in their model's records.

#include "MirelAutoFocus.h"
#include "MirelTypes.h"

// Both classes appear here only as pointers, so declarations are enough and the device header
// stays out. CMirelAutoFocus is a member by value, which is why its header is included in full.
class CMirelDeviceImpl;
class CSablonImageImpl;

// The virtual order is the interface's slot order: callers outside this
// library (the COM server) reach the operations by position.
class CMirelDeviceProperty {
public:
    // Takes slot 0, which is why the numbering below starts at 1. Moving it, or inserting a
    // function between two others, would shift the position of everything after it and send
    // position-based callers to the wrong operation. CMirelDevice differs: its destructor comes
    // last.
    virtual ~CMirelDeviceProperty() = default;

    virtual HRESULT SetBayerDecodingMethod(int method) = 0;  // 1
    virtual HRESULT GetBayerDecodingMethod(int* method) = 0;
    // The answer is an HRESULT, not a bool. S_OK is zero, so the result has to be compared with a
    // code and not used directly as a condition.
    virtual HRESULT IsPropertySupported(int id) = 0;
    virtual HRESULT SetTransMode(int mode) = 0;
    virtual HRESULT GetTransMode(int* mode) = 0;  // 5
    virtual HRESULT SetTransBits(int bits) = 0;
    virtual HRESULT GetTransBits(int* bits) = 0;
    virtual HRESULT SetOutputFormat(int format) = 0;
    virtual HRESULT GetOutputFormat(int* format) = 0;
    virtual HRESULT SetHorMirror(int on) = 0;  // 10
    virtual HRESULT GetHorMirror(int* on) = 0;
    virtual HRESULT SetVerMirror(int on) = 0;
    virtual HRESULT GetVerMirror(int* on) = 0;
    virtual HRESULT SetBayerMode(int type) = 0;
    virtual HRESULT GetBayerMode(int* type) = 0;  // 15
    virtual HRESULT SetSubSampleX(int value) = 0;
    virtual HRESULT GetSubSampleX(int* value) = 0;
    virtual HRESULT SetSubSampleY(int value) = 0;
    virtual HRESULT GetSubSampleY(int* value) = 0;
    virtual HRESULT GetFullROI(int* x, int* y, int* w, int* h) = 0;  // 20
    // Takes an origin and a size, whereas SetRawWindow of the implementation takes two corners.
    // The four integers cannot be passed from one to the other unchanged, and the compiler would
    // not notice.
    virtual HRESULT SetROI(int x, int y, int w, int h) = 0;
    virtual HRESULT GetROI(int* x, int* y, int* w, int* h) = 0;
    virtual HRESULT SetVgaMode(int on) = 0;
    virtual HRESULT GetVgaMode(int* on) = 0;
    virtual HRESULT SetExtTrigger(int on) = 0;  // 25
    virtual HRESULT GetExtTrigger(int* on) = 0;
    virtual HRESULT SetHalfClock(int on) = 0;
    virtual HRESULT GetHalfClock(int* on) = 0;
    virtual HRESULT SetStrobe(int on) = 0;
    virtual HRESULT GetStrobe(int* on) = 0;  // 30
    // The register calls come in several families (plain, Ex, B, SROM and FPGA), each with its own
    // pair of slots. An address has a meaning only within the family it is used with.
    virtual HRESULT SetRegister(int address, int value) = 0;
    virtual HRESULT GetRegister(int address, int* value) = 0;
    virtual HRESULT SetRegisterEx(int address, int value, int extra) = 0;
    virtual HRESULT GetRegisterEx(int address, int* value, int extra) = 0;
    virtual HRESULT SetRegisterB(int address, int value) = 0;  // 35
    virtual HRESULT GetRegisterB(int address, int* value) = 0;
    virtual HRESULT SetColorful(int on) = 0;
    virtual HRESULT GetColorful(int* on) = 0;
    virtual HRESULT SetAutoWhiteBalance(int mode) = 0;
    virtual HRESULT GetAutoWhiteBalance(int* mode) = 0;  // 40
    // `channel` is a setting id, not an index from zero: green is kSettingGreenGain, 15, while 1
    // would be the id of the region's y.
    virtual HRESULT SetColorGain(int channel, int gain) = 0;
    virtual HRESULT GetColorGain(int channel, int* gain) = 0;
    virtual HRESULT GetColorGainRange(int channel, int* min, int* max) = 0;
    virtual HRESULT GetColorGainDefault(int channel, int* def) = 0;
    virtual HRESULT SetAnalogGlobalGain(int gain) = 0;  // 45
    virtual HRESULT GetAnalogGlobalGain(int* gain) = 0;
    // The analog and digital global gains have a range call but no default call, unlike the
    // shutter, the threshold and the colour gains. Their default is kept in the `def` field of
    // their record.
    virtual HRESULT GetAnalogGlobalGainRange(int* min, int* max) = 0;
    virtual HRESULT SetDigitalGlobalGain(int gain) = 0;
    virtual HRESULT GetDigitalGlobalGain(int* gain) = 0;
    virtual HRESULT GetDigitalGlobalGainRange(int* min, int* max) = 0;  // 50
    virtual HRESULT SetColorOffset(int channel, int value) = 0;
    virtual HRESULT GetColorOffset(int channel, int* value) = 0;
    virtual HRESULT GetColorOffsetRange(int channel, int* min, int* max) = 0;
    virtual HRESULT GetColorOffsetDefault(int channel, int* def) = 0;
    virtual HRESULT SetThresh(int value) = 0;  // 55
    virtual HRESULT GetThresh(int* value) = 0;
    virtual HRESULT GetThreshRange(int* min, int* max) = 0;
    virtual HRESULT GetThreshDefault(int* def) = 0;
    virtual HRESULT SetAutoThresh(int value) = 0;
    virtual HRESULT GetAutoThresh(int* value) = 0;  // 60
    virtual HRESULT SetNoGainDep(int value) = 0;
    virtual HRESULT GetNoGainDep(int* value) = 0;
    virtual HRESULT SetCalCtrl(int value) = 0;
    virtual HRESULT GetCalCtrl(int* value) = 0;
    virtual HRESULT SetSyncH(int value) = 0;  // 65
    virtual HRESULT GetSyncH(int* value) = 0;
    virtual HRESULT SetSyncV(int value) = 0;
    virtual HRESULT GetSyncV(int* value) = 0;
    virtual HRESULT SetShutter(int value) = 0;
    virtual HRESULT GetShutter(int* value) = 0;  // 70
    virtual HRESULT GetShutterRange(int* min, int* max) = 0;
    virtual HRESULT GetShutterDefault(int* def) = 0;
    virtual HRESULT ChangePIDtoDS() = 0;
    // The id comes first and the value second. Both are plain integers, so swapped arguments still
    // compile.
    virtual HRESULT SetProperty(int id, int value) = 0;
    virtual HRESULT GetPropertyInfo(int id, int* info) = 0;  // 75
    virtual HRESULT SetTimeout(int milliseconds) = 0;
    virtual HRESULT GetTimeout(int* milliseconds) = 0;
    virtual HRESULT SetWhitePixelCanceling(int value) = 0;
    virtual HRESULT GetWhitePixelCanceling(int* value) = 0;
    virtual HRESULT SetBlackPixelCanceling(int value) = 0;  // 80
    virtual HRESULT GetBlackPixelCanceling(int* value) = 0;
    virtual HRESULT SetDenoise(int value) = 0;
    virtual HRESULT GetDenoise(int* value) = 0;
    virtual HRESULT SetEdgeEnhance(int value) = 0;
    virtual HRESULT GetEdgeEnhance(int* value) = 0;  // 85
    virtual HRESULT SetGamma(int value) = 0;
    virtual HRESULT GetGamma(int* value) = 0;
    virtual HRESULT SetProgrammableGamma(int id, int value) = 0;
    virtual HRESULT GetProgrammableGamma(int id, int* value) = 0;
    virtual HRESULT SetLensCorrection(int value) = 0;  // 90
    virtual HRESULT GetLensCorrection(int* value) = 0;
    virtual HRESULT SetNightMode(int value) = 0;
    virtual HRESULT GetNightMode(int* value) = 0;
    virtual HRESULT SetSaturation(int value) = 0;
    virtual HRESULT GetSaturation(int* value) = 0;  // 95
    virtual HRESULT SetBrightness(int value) = 0;
    virtual HRESULT GetBrightness(int* value) = 0;
    virtual HRESULT SetContrast(int value) = 0;
    virtual HRESULT GetContrast(int* value) = 0;
    virtual HRESULT SetHue(int value) = 0;  // 100
    virtual HRESULT GetHue(int* value) = 0;
    virtual HRESULT SetIO(int value) = 0;
    virtual HRESULT GetIO(int* value) = 0;
    // Here the value comes before the selector, as it does in SetAuxPair, while the colour gain
    // and register calls put the selector first. Swapped integers compile without a warning.
    virtual HRESULT SetIOEx(int value, int extra) = 0;
    virtual HRESULT GetIOEx(int* value, int extra) = 0;  // 105
    virtual HRESULT SetSROMRegister(int address, int value) = 0;
    virtual HRESULT GetSROMRegister(int address, int* value) = 0;
    // Auto-focus moves the lens through this register family, at address 48, from its own worker
    // thread. An implementation therefore has to expect calls from more than the application's
    // thread, and a write to 48 from elsewhere during a search moves the lens under it.
    virtual HRESULT SetFpgaRegister(int address, int value) = 0;
    virtual HRESULT GetFpgaRegister(int address, int* value) = 0;
    virtual HRESULT SetSROMID(int index, int value) = 0;  // 110
    virtual HRESULT GetSROMID(int index, int* value) = 0;
    virtual HRESULT SetColorCorrection(int on) = 0;
    virtual HRESULT GetColorCorrection(int* on) = 0;
    // This pair is the only one in the interface that carries a float; every other numeric setting
    // travels as an integer.
    virtual HRESULT SetColorMatrixElement(int a, int b, float v) = 0;
    virtual HRESULT GetColorMatrixElement(int a, int b, float* v) = 0;  // 115
    // The count precedes the pointer and is the only information about the length of `bytes`, so
    // it must not exceed what the caller really holds.
    virtual HRESULT SendCommand(int count, const unsigned char* bytes) = 0;
    virtual HRESULT SetSamplingRate(int option) = 0;
    virtual HRESULT GetSamplingRate(int* option) = 0;
    virtual HRESULT SetHighFrameRate(int on) = 0;
    virtual HRESULT GetHighFrameRate(int* on) = 0;  // 120
    virtual HRESULT SetChannel(int channel) = 0;
    virtual HRESULT GetChannel(int* channel) = 0;
    virtual HRESULT SetAuxValue(int value) = 0;
    virtual HRESULT GetAuxValue(int* value) = 0;
    virtual HRESULT SetAuxPair(int value, int which) = 0;  // 125
    virtual HRESULT GetAuxPair(int* value, int which) = 0;
    virtual HRESULT SetAGC(int on) = 0;
    virtual HRESULT GetAGC(int* on) = 0;
    virtual HRESULT SetAEC(int on) = 0;
    virtual HRESULT GetAEC(int* on) = 0;  // 130
    virtual HRESULT SetVerticalBinning(int on) = 0;
    virtual HRESULT GetVerticalBinning(int* on) = 0;
    virtual HRESULT SetDualOutput(int on) = 0;
    virtual HRESULT GetDualOutput(int* on) = 0;
    virtual HRESULT SetDotFilterThreshold(int value) = 0;  // 135
    virtual HRESULT GetDotFilterThreshold(int* value) = 0;
    virtual HRESULT SetDotFilterEnabled(int on) = 0;
    virtual HRESULT GetDotFilterEnabled(int* on) = 0;
    virtual HRESULT SetSerialNum(const char* text) = 0;
    // No length travels with the buffer, so the caller has to provide room for the longest text,
    // with its terminator, that the implementation in use can write.
    virtual HRESULT GetSerialNum(char* text) = 0;  // 140
    virtual HRESULT SetAutoFocusFilterType(int type) = 0;
    virtual HRESULT SetAutoFocusRange(int min, int max) = 0;
    virtual HRESULT SetAutoFocusCurPos(int position) = 0;
    virtual HRESULT SetOperatorBlock(int x, int y, int w, int h) = 0;
    virtual HRESULT GetAutoFocusCurPos(int* position) = 0;  // 145
    // The search object starts out with a lens range of 0 to 255 and a 20 x 20 block at the
    // picture's origin; other values belong before the start. It measures converted pictures
    // handed to it by PushFrame, so it advances only while pictures arrive.
    virtual HRESULT StartAutoFocus() = 0;
    virtual HRESULT StopAutoFocus() = 0;
    virtual HRESULT GetAutoFocusLevel(int* level) = 0;
    virtual HRESULT SetAutoFocusMode(int mode) = 0;
    virtual HRESULT GetMark(int* mark) = 0;  // 150
    virtual HRESULT SetSharpness(int value) = 0;
    virtual HRESULT GetSharpness(int* value) = 0;
};

// Setting ids: the argument of SetProperty, GetPropertyInfo and
// IsPropertySupported, and the channel of the colour gains and offsets.
enum MirelSetting {
    // The values are written out because they are both the numbers callers pass and the indices of
    // the record table. Renumbering one would break callers and move its record at once.
    kSettingRegionX = 0,
    kSettingRegionY = 1,
    kSettingRegionWidth = 2,
    kSettingRegionHeight = 3,
    kSettingSubSampleX = 4,
    kSettingSubSampleY = 5,
    // The two mirrors, like the two subsampling factors above, have an id for each axis, so one
    // helper that takes the id can serve both directions.
    kSettingHorMirror = 6,
    kSettingVerMirror = 7,
    kSettingExtTrigger = 8,
    kSettingHalfClock = 9,
    kSettingStrobe = 10,
    kSettingAnalogGlobalGain = 11,
    kSettingDigitalGlobalGain = 12,
    kSettingShutter = 13,
    kSettingRedGain = 14,
    kSettingGreenGain = 15,
    kSettingBlueGain = 16,
    // The numbering jumps from 16 to 25 here, and again from 41 to 57 and from 57 to 60. The
    // skipped numbers still have a place in the record table, though no setting is named for them.
    kSettingThresh = 25,
    kSettingAutoThresh = 26,
    kSettingNoGainDep = 27,
    kSettingCalCtrl = 28,
    kSettingSyncH = 29,
    kSettingSyncV = 30,
    kSettingWhitePixelCanceling = 31,
    kSettingBlackPixelCanceling = 32,
    kSettingDenoise = 33,
    kSettingNightMode = 34,
    kSettingEdgeEnhance = 35,
    kSettingLensCorrection = 36,
    kSettingSaturation = 37,
    kSettingBrightness = 38,
    kSettingContrast = 39,
    kSettingHue = 40,
    kSettingGamma = 41,
    kSettingColorCorrection = 57,
    kSettingAGC = 60,
    kSettingAEC = 61,
    kSettingDotFilterThreshold = 62,
    kSettingDotFilterEnabled = 63,
    kSettingSharpness = 64,
    // Has to stay one above the highest id, since it sizes the record table and bounds IsRecordId.
    // A new setting numbered 65 needs this raised to 66, or its id would be refused and its record
    // would lie past the end.
    kSettingCount = 65,
};

// One setting: its range, default and current value, and whether the model
// has it. `reserve` is the models' own.
struct MirelSettingRecord {
    int minimum;
    int maximum;
    int def;
    int value;
    // Kept apart from the range: a record can hold plausible limits for a setting that the model
    // does not have, so the limits alone do not show support.
    int supported;
    int reserve;
};
// With no padding, a reader that takes the record as plain integers finds the minimum at 0, the
// current value at 3 and `reserve` at 5. Adding a member stops the build here, before such a
// reader goes out of step.
static_assert(sizeof(MirelSettingRecord) == 6 * sizeof(int), "six integers a record");

// Bus and model classes derive from this one. The generic device recognises this type as well and
// treats any other implementation of the interface as foreign, because the plain getters below are
// not part of the interface.
class CMirelDevicePropertyImpl : public CMirelDeviceProperty {
public:
    CMirelDevicePropertyImpl();
    ~CMirelDevicePropertyImpl() override;

    // A copy would carry the raw device pointer and a second search object with its own thread
    // handles. The auto-focus member cannot be copied either, so the ban holds in any case.
    CMirelDevicePropertyImpl(const CMirelDevicePropertyImpl&) = delete;
    CMirelDevicePropertyImpl& operator=(const CMirelDevicePropertyImpl&) = delete;

    // The order of these overrides does not decide the slots; the interface above does. `override`
    // makes the compiler reject a signature that has drifted from the interface instead of quietly
    // adding a new function.
    HRESULT SetBayerDecodingMethod(int method) override;
    HRESULT GetBayerDecodingMethod(int* method) override;
    HRESULT IsPropertySupported(int id) override;
    HRESULT SetTransMode(int mode) override;
    HRESULT GetTransMode(int* mode) override;
    HRESULT SetTransBits(int bits) override;
    HRESULT GetTransBits(int* bits) override;
    HRESULT SetOutputFormat(int format) override;
    HRESULT GetOutputFormat(int* format) override;
    HRESULT SetHorMirror(int on) override;
    HRESULT GetHorMirror(int* on) override;
    HRESULT SetVerMirror(int on) override;
    HRESULT GetVerMirror(int* on) override;
    HRESULT SetBayerMode(int type) override;
    HRESULT GetBayerMode(int* type) override;
    HRESULT SetSubSampleX(int value) override;
    HRESULT GetSubSampleX(int* value) override;
    HRESULT SetSubSampleY(int value) override;
    HRESULT GetSubSampleY(int* value) override;
    HRESULT GetFullROI(int* x, int* y, int* w, int* h) override;
    HRESULT SetROI(int x, int y, int w, int h) override;
    HRESULT GetROI(int* x, int* y, int* w, int* h) override;
    HRESULT SetVgaMode(int on) override;
    HRESULT GetVgaMode(int* on) override;
    HRESULT SetExtTrigger(int on) override;
    HRESULT GetExtTrigger(int* on) override;
    HRESULT SetHalfClock(int on) override;
    HRESULT GetHalfClock(int* on) override;
    HRESULT SetStrobe(int on) override;
    HRESULT GetStrobe(int* on) override;
    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
    HRESULT SetRegisterEx(int address, int value, int extra) override;
    HRESULT GetRegisterEx(int address, int* value, int extra) override;
    HRESULT SetRegisterB(int address, int value) override;
    HRESULT GetRegisterB(int address, int* value) override;
    HRESULT SetColorful(int on) override;
    HRESULT GetColorful(int* on) override;
    HRESULT SetAutoWhiteBalance(int mode) override;
    HRESULT GetAutoWhiteBalance(int* mode) override;
    HRESULT SetColorGain(int channel, int gain) override;
    HRESULT GetColorGain(int channel, int* gain) override;
    HRESULT GetColorGainRange(int channel, int* min, int* max) override;
    HRESULT GetColorGainDefault(int channel, int* def) override;
    HRESULT SetAnalogGlobalGain(int gain) override;
    HRESULT GetAnalogGlobalGain(int* gain) override;
    HRESULT GetAnalogGlobalGainRange(int* min, int* max) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT GetDigitalGlobalGain(int* gain) override;
    HRESULT GetDigitalGlobalGainRange(int* min, int* max) override;
    HRESULT SetColorOffset(int channel, int value) override;
    HRESULT GetColorOffset(int channel, int* value) override;
    HRESULT GetColorOffsetRange(int channel, int* min, int* max) override;
    HRESULT GetColorOffsetDefault(int channel, int* def) override;
    HRESULT SetThresh(int value) override;
    HRESULT GetThresh(int* value) override;
    HRESULT GetThreshRange(int* min, int* max) override;
    HRESULT GetThreshDefault(int* def) override;
    HRESULT SetAutoThresh(int value) override;
    HRESULT GetAutoThresh(int* value) override;
    HRESULT SetNoGainDep(int value) override;
    HRESULT GetNoGainDep(int* value) override;
    HRESULT SetCalCtrl(int value) override;
    HRESULT GetCalCtrl(int* value) override;
    HRESULT SetSyncH(int value) override;
    HRESULT GetSyncH(int* value) override;
    HRESULT SetSyncV(int value) override;
    HRESULT GetSyncV(int* value) override;
    HRESULT SetShutter(int value) override;
    HRESULT GetShutter(int* value) override;
    HRESULT GetShutterRange(int* min, int* max) override;
    HRESULT GetShutterDefault(int* def) override;
    HRESULT ChangePIDtoDS() override;
    HRESULT SetProperty(int id, int value) override;
    HRESULT GetPropertyInfo(int id, int* info) override;
    HRESULT SetTimeout(int milliseconds) override;
    HRESULT GetTimeout(int* milliseconds) override;
    HRESULT SetWhitePixelCanceling(int value) override;
    HRESULT GetWhitePixelCanceling(int* value) override;
    HRESULT SetBlackPixelCanceling(int value) override;
    HRESULT GetBlackPixelCanceling(int* value) override;
    HRESULT SetDenoise(int value) override;
    HRESULT GetDenoise(int* value) override;
    HRESULT SetEdgeEnhance(int value) override;
    HRESULT GetEdgeEnhance(int* value) override;
    HRESULT SetGamma(int value) override;
    HRESULT GetGamma(int* value) override;
    HRESULT SetProgrammableGamma(int id, int value) override;
    HRESULT GetProgrammableGamma(int id, int* value) override;
    HRESULT SetLensCorrection(int value) override;
    HRESULT GetLensCorrection(int* value) override;
    HRESULT SetNightMode(int value) override;
    HRESULT GetNightMode(int* value) override;
    HRESULT SetSaturation(int value) override;
    HRESULT GetSaturation(int* value) override;
    HRESULT SetBrightness(int value) override;
    HRESULT GetBrightness(int* value) override;
    HRESULT SetContrast(int value) override;
    HRESULT GetContrast(int* value) override;
    HRESULT SetHue(int value) override;
    HRESULT GetHue(int* value) override;
    HRESULT SetIO(int value) override;
    HRESULT GetIO(int* value) override;
    HRESULT SetIOEx(int value, int extra) override;
    HRESULT GetIOEx(int* value, int extra) override;
    HRESULT SetSROMRegister(int address, int value) override;
    HRESULT GetSROMRegister(int address, int* value) override;
    HRESULT SetFpgaRegister(int address, int value) override;
    HRESULT GetFpgaRegister(int address, int* value) override;
    HRESULT SetSROMID(int index, int value) override;
    HRESULT GetSROMID(int index, int* value) override;
    HRESULT SetColorCorrection(int on) override;
    HRESULT GetColorCorrection(int* on) override;
    HRESULT SetColorMatrixElement(int a, int b, float v) override;
    HRESULT GetColorMatrixElement(int a, int b, float* v) override;
    HRESULT SendCommand(int count, const unsigned char* bytes) override;
    HRESULT SetSamplingRate(int option) override;
    HRESULT GetSamplingRate(int* option) override;
    HRESULT SetHighFrameRate(int on) override;
    HRESULT GetHighFrameRate(int* on) override;
    HRESULT SetChannel(int channel) override;
    HRESULT GetChannel(int* channel) override;
    HRESULT SetAuxValue(int value) override;
    HRESULT GetAuxValue(int* value) override;
    HRESULT SetAuxPair(int value, int which) override;
    HRESULT GetAuxPair(int* value, int which) override;
    HRESULT SetAGC(int on) override;
    HRESULT GetAGC(int* on) override;
    HRESULT SetAEC(int on) override;
    HRESULT GetAEC(int* on) override;
    HRESULT SetVerticalBinning(int on) override;
    HRESULT GetVerticalBinning(int* on) override;
    HRESULT SetDualOutput(int on) override;
    HRESULT GetDualOutput(int* on) override;
    HRESULT SetDotFilterThreshold(int value) override;
    HRESULT GetDotFilterThreshold(int* value) override;
    HRESULT SetDotFilterEnabled(int on) override;
    HRESULT GetDotFilterEnabled(int* on) override;
    HRESULT SetSerialNum(const char* text) override;
    HRESULT GetSerialNum(char* text) override;
    HRESULT SetAutoFocusFilterType(int type) override;
    HRESULT SetAutoFocusRange(int min, int max) override;
    HRESULT SetAutoFocusCurPos(int position) override;
    HRESULT SetOperatorBlock(int x, int y, int w, int h) override;
    HRESULT GetAutoFocusCurPos(int* position) override;
    HRESULT StartAutoFocus() override;
    HRESULT StopAutoFocus() override;
    HRESULT GetAutoFocusLevel(int* level) override;
    HRESULT SetAutoFocusMode(int mode) override;
    HRESULT GetMark(int* mark) override;
    HRESULT SetSharpness(int value) override;
    HRESULT GetSharpness(int* value) override;

    // The seven virtuals from here on extend the table past the interface, in slots 153 to 159.
    // They can be called only through this class or one derived from it, not through a
    // CMirelDeviceProperty pointer.
    virtual void SetRawWindow(int x0, int y0, int x1, int y1);  // 153
    virtual int ComputeBayerMode();
    // The device is remembered as a plain pointer, which nothing resets when the device goes away.
    // DetachDevice therefore belongs before the device's destruction.
    virtual HRESULT AttachDevice(CMirelDeviceImpl* device);  // 155
    virtual HRESULT DetachDevice();
    virtual HRESULT ApplyColorMatrix();
    // This and OnIdle do nothing by default, so a derived class overrides them only when it has
    // work to do there and need not call the base version.
    virtual void StopAcquisition() {}
    virtual void OnIdle() {}

    // What the device reads at Play beside the interface's getters.
    int GetSourceFormat() const { return m_sourceFormat; }
    int GetPixelPacking() const { return m_pixelPacking; }
    // Reads the member directly instead of calling the virtual GetTimeout, so a derived class that
    // overrides the getter does not change what the device sees here.
    int GetTimeoutValue() const { return m_timeout; }
    // Takes the stored value from the record without asking the virtual GetExtTrigger. A derived
    // class that keeps its trigger state elsewhere must also bring this record up to date.
    int GetExtTriggerValue() const { return m_records[kSettingExtTrigger].value; }
    // Points at a member, so it is valid only as long as this property and must not be deleted.
    CMirelAutoFocus* GetAutoFocus() { return &m_autoFocus; }
    // Null while no device is attached, so the result needs a test before use.
    CMirelDeviceImpl* GetAttachedDevice() const { return m_device; }
    // The id is not checked, so it must have passed IsRecordId or be one of the named constants.
    // The reference is to the live record: later sets show through it.
    const MirelSettingRecord& Record(int id) const { return m_records[id]; }

protected:
    // The attached device's image, only while it plays.
    CSablonImageImpl* Image() const;

    // The four setters share one signature, so choosing the wrong one compiles without complaint.
    // Read their definitions before picking one for a new setting.
    HRESULT SetA(int id, int value);
    HRESULT SetB(int id, int value);
    HRESULT SetC(int id, int value);
    HRESULT SetD(int id, int value);
    // This and the two helpers below are const: they report from the record and cannot change it.
    HRESULT Get(int id, int* value) const;
    HRESULT Range(int id, int* min, int* max) const;
    HRESULT Default(int id, int* def) const;
    // Takes the id of the axis, kSettingHorMirror or kSettingVerMirror, so both directions go
    // through the same code.
    HRESULT SetMirror(int id, int on);
    HRESULT SetSubSample(int id, int value);
    // The window and the base phase decide the Bayer phase of the picture:
    // both store the value and bring the phase in line with it. A picture
    // that plays keeps its phase until the next Play, which applies the new
    // window.
    void StoreWindow(int x, int y, int w, int h);
    // A Bayer mosaic repeats every two pixels in each direction. Moving the window's origin by 2
    // keeps the phase, while moving it by 1 changes it, so a new base phase has to be combined
    // with the window already stored.
    void SetBasePhase(int phase);
    void FollowWindow();
    // Lets a getter store its result and answer success in a single return statement. `out` is
    // written unconditionally and must point to a valid integer.
    static HRESULT Report(int* out, int value)
    {
        *out = value;
        return mirel::kOk;
    }
    // Guards the array index and nothing more: 0 to 64 pass, -1 and 65 do not. An unnamed number
    // such as 20 passes too, so support has to be read from the record itself.
    static bool IsRecordId(int id) { return id >= 0 && id < kSettingCount; }

    // Starts null, so code that forwards a setting to the device has to test it first.
    CMirelDeviceImpl* m_device = nullptr;
    // Has no initialiser here, unlike most of its neighbours, so a constructor must fill the
    // records before anything reads them. The colour matrix below is in the same position.
    MirelSettingRecord m_records[kSettingCount];
    // The scalar settings from here to the decoding method have no id, so no range, default or
    // support flag is stored for them. Any limits have to come from their setters.
    int m_vgaMode = 0;
    int m_transMode = 0;
    int m_transBits = 0;
    // The base phase is kept apart from the resulting one below. Deriving a phase from the
    // previous result would shift it again with each window: storing an origin of x = 1 twice
    // would flip it and then flip it back.
    int m_baseBayerType = 0;
    int m_bayerType = 0;
    int m_outputFormat = 5;
    int m_sourceFormat = 0;
    int m_colorful = 1;
    int m_autoWhiteBalance = 0;
    // In milliseconds, as SetTimeout's parameter says, so three seconds until it is changed.
    int m_timeout = 3000;
    int m_bayerDecodingMethod = 0;
    int m_pixelPacking = 0;
    int m_rawWindow[4] = {0, 0, 0, 0};
    float m_colorMatrix[16];
    int m_auxValue = 1;
    // Only 0 and 1 are valid indices, so a `which` argument must be checked before it is used as
    // one.
    int m_auxPair[2] = {1, 0};
    // Declared last and so destroyed first, while the records and the device pointer still exist.
    // The derived part of the object is already gone by then, and virtual calls made through the
    // property land in this class's own versions.
    CMirelAutoFocus m_autoFocus;
};
