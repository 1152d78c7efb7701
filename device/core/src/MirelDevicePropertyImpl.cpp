/*
 * Keeps a camera's settings in one table of records, indexed by setting id, and answers the
 * property calls from it. Setters check a value against its record and store it; those for picture
 * settings also pass it to the image object when the attached device has one. Without an image the
 * stored values wait, and ApplyColorMatrix later hands over the colour matrix and the Bayer phase.
 * That phase is derived from a base phase, the window and the two mirrors, so changes to these
 * lead back to ComputeBayerMode. Register, ROM and I/O calls answer kNotImpl here and are left to
 * derived bus classes.
 */
#include "device/core/MirelDeviceProperty.h"

#include <cstring>

#include "device/core/MirelDevice.h"
#include "device/image/SablonImageImpl.h"

using namespace mirel;

namespace {

// One starting record shared by a run of ids, both ends included: {14, 16, ...} fills records 14,
// 15 and 16 with the same content.
struct InitialRecord {
    int first, last;
    MirelSettingRecord record;
};

// Generic records; per-model classes overwrite them. The default doubles as
// the starting value.
const InitialRecord kInitialRecords[] = {
    {0, 1, {0, 0, 0, 0, 1, 0}},           {2, 3, {3, 0, 0, 0, 1, 0}},           {4, 5, {0, 12, 0, 0, 0, 0}},
    {11, 11, {0, 65535, 800, 800, 0, 0}}, {12, 12, {0, 65535, 800, 800, 1, 0}}, {13, 13, {0, 1800, 300, 300, 1, 0}},
    {14, 16, {0, 300, 128, 128, 1, 0}},   {17, 20, {0, 255, 128, 128, 0, 0}},   {21, 24, {0, 400, 128, 128, 0, 0}},
    {29, 30, {0, 1, 1, 1, 1, 0}},         {37, 37, {-10, 10, 0, 0, 1, 0}},      {38, 38, {-255, 255, 0, 0, 1, 0}},
    {39, 39, {-127, 127, 0, 0, 1, 0}},    {40, 40, {0, 359, 0, 0, 1, 0}},       {41, 41, {0, 200, 0, 0, 1, 0}},
    {57, 57, {0, 1, 1, 1, 1, 0}},         {60, 61, {0, 1, 0, 0, 0, 0}},         {62, 62, {1, 255, 75, 75, 1, 0}},
    {63, 63, {0, 1, 1, 1, 1, 0}},         {64, 64, {0, 256, 0, 0, 1, 0}},
};

// The user colour correction, column-major by (a, b) at a + 4b: every
// column of the 3 x 3 part sums to 1.
const float kInitialMatrix[16] = {1.36f,  -0.25f, -0.10f, 0.0f, -0.22f, 1.40f, -0.32f, 0.0f,
                                  -0.14f, -0.15f, 1.42f,  0.0f, 0.0f,   0.0f,  0.0f,   1.0f};

// Treats the gain ids as one unbroken run from red to blue, so a new id placed between them in the
// enum would count as a gain too.
bool IsGainChannel(int channel) { return channel >= kSettingRedGain && channel <= kSettingBlueGain; }

}  // namespace

CMirelDevicePropertyImpl::CMirelDevicePropertyImpl()
{
    // Ids that the table leaves out, 25 to 28 for example, keep these zeros: they are unsupported
    // and their range is 0 to 0.
    std::memset(m_records, 0, sizeof m_records);
    for (const InitialRecord& init : kInitialRecords)
        for (int id = init.first; id <= init.last; ++id)
            m_records[id] = init.record;
    // The stored matrix starts with the same values whether or not an image ever exists;
    // ApplyColorMatrix later copies it into the filter.
    std::memcpy(m_colorMatrix, kInitialMatrix, sizeof m_colorMatrix);
}

// Auto-focus is shut down in the destructor body, while the members of this object still exist.
CMirelDevicePropertyImpl::~CMirelDevicePropertyImpl() { m_autoFocus.Shutdown(); }

// Null without a device, and also when the device has no image yet. Callers take null to mean that
// the value is just stored.
CSablonImageImpl* CMirelDevicePropertyImpl::Image() const { return m_device ? m_device->GetImageImpl() : nullptr; }

// Record shapes.

HRESULT CMirelDevicePropertyImpl::SetA(int id, int value)
{
    // The id indexes the table directly in this and the next shapes, so callers pass a fixed
    // setting id or test it with IsRecordId first.
    MirelSettingRecord& r = m_records[id];
    // Support is tested before the range: an unsupported setting answers kNotImpl whatever the
    // value, and its record stays as it was.
    if (!r.supported)
        return kNotImpl;
    if (value < r.minimum || value > r.maximum)
        return kInvalidArg;
    r.value = value;
    return kOk;
}

// Differs from SetA in order: the range is tested first, and a value in range is stored even for
// an unsupported setting. The caller then gets kNotImpl, but a later Get still finds the stored
// value.
HRESULT CMirelDevicePropertyImpl::SetB(int id, int value)
{
    MirelSettingRecord& r = m_records[id];
    if (value < r.minimum || value > r.maximum)
        return kInvalidArg;
    r.value = value;
    return r.supported ? kOk : kNotImpl;
}

// For settings that the image applies itself. The supported flag plays no part here: a value in
// range is stored, passed on if there is an image, and answered with kOk.
HRESULT CMirelDevicePropertyImpl::SetC(int id, int value)
{
    MirelSettingRecord& r = m_records[id];
    if (value < r.minimum || value > r.maximum)
        return kInvalidArg;
    r.value = value;
    // Without an image the value stays in the record, and the call still succeeds.
    CSablonImageImpl* image = Image();
    if (!image)
        return kOk;
    switch (id) {
    case kSettingRedGain: image->SetRedGain(value); break;
    case kSettingGreenGain: image->SetGreenGain(value); break;
    case kSettingBlueGain: image->SetBlueGain(value); break;
    case kSettingSaturation: image->SetSaturation(value); break;
    case kSettingBrightness: image->SetBrightness(value); break;
    case kSettingContrast: image->SetContrast(value); break;
    case kSettingHue: image->SetHue(value); break;
    case kSettingColorCorrection: image->SetColorCorrection(value); break;
    case kSettingSharpness: image->SetSharpness(value); break;
    // Ids without an image setter end here, so for them the call stores the value and does no
    // more.
    default: break;
    }
    return kOk;
}

// Stores the value without a range check, so minimum and maximum do not limit the settings that
// use this shape. SetExtTrigger, SetHalfClock and SetStrobe do.
HRESULT CMirelDevicePropertyImpl::SetD(int id, int value)
{
    MirelSettingRecord& r = m_records[id];
    if (!r.supported)
        return kNotImpl;
    r.value = value;
    return kOk;
}

// The value is written even when the answer is kNotImpl, so a caller that ignores the result still
// reads what the record holds. Range and Default behave the same way. The pointers must be valid,
// because they are written without a test.
HRESULT CMirelDevicePropertyImpl::Get(int id, int* value) const
{
    const MirelSettingRecord& r = m_records[id];
    *value = r.value;
    return r.supported ? kOk : kNotImpl;
}

HRESULT CMirelDevicePropertyImpl::Range(int id, int* min, int* max) const
{
    const MirelSettingRecord& r = m_records[id];
    *min = r.minimum;
    *max = r.maximum;
    return r.supported ? kOk : kNotImpl;
}

HRESULT CMirelDevicePropertyImpl::Default(int id, int* def) const
{
    const MirelSettingRecord& r = m_records[id];
    *def = r.def;
    return r.supported ? kOk : kNotImpl;
}

// Picture settings.

HRESULT CMirelDevicePropertyImpl::SetBayerDecodingMethod(int method)
{
    // Negative methods become 0, but those above 2 become 1 rather than the nearest limit: -5
    // gives 0, 2 stays 2 and 7 gives 1.
    m_bayerDecodingMethod = method < 0 ? 0 : (method > 2 ? 1 : method);
    if (CSablonImageImpl* image = Image())
        image->SetBayerDecodingMethod(m_bayerDecodingMethod);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetBayerDecodingMethod(int* method) { return Report(method, m_bayerDecodingMethod); }

HRESULT CMirelDevicePropertyImpl::IsPropertySupported(int id)
{
    // IsRecordId comes first so that an id outside the table is answered with kNotImpl and not
    // used as an index.
    return IsRecordId(id) && m_records[id].supported ? kOk : kNotImpl;
}

HRESULT CMirelDevicePropertyImpl::SetTransMode(int mode)
{
    if (mode != 0 && mode != 1)
        return kInvalidArg;
    m_transMode = mode;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetTransMode(int* mode) { return Report(mode, m_transMode); }

HRESULT CMirelDevicePropertyImpl::SetTransBits(int bits)
{
    m_transBits = bits;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetTransBits(int* bits) { return Report(bits, m_transBits); }

HRESULT CMirelDevicePropertyImpl::SetOutputFormat(int format)
{
    // The format is kept as given, without a check, and goes to the image at once if there is one.
    m_outputFormat = format;
    if (CSablonImageImpl* image = Image())
        image->SetOutputFormat(format);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetOutputFormat(int* format) { return Report(format, m_outputFormat); }

HRESULT CMirelDevicePropertyImpl::SetMirror(int id, int on)
{
    MirelSettingRecord& r = m_records[id];
    if (!r.supported)
        return kNotImpl;
    // Only a change recomputes the Bayer phase. SetBayerMode then passes it to a living image at
    // once, whereas a window change leaves the image's phase alone (see FollowWindow).
    if (r.value != on) {
        r.value = on;
        SetBayerMode(ComputeBayerMode());
    }
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::SetHorMirror(int on) { return SetMirror(kSettingHorMirror, on); }
HRESULT CMirelDevicePropertyImpl::GetHorMirror(int* on) { return Get(kSettingHorMirror, on); }

HRESULT CMirelDevicePropertyImpl::SetVerMirror(int on) { return SetMirror(kSettingVerMirror, on); }
HRESULT CMirelDevicePropertyImpl::GetVerMirror(int* on) { return Get(kSettingVerMirror, on); }

HRESULT CMirelDevicePropertyImpl::SetBayerMode(int type)
{
    // The cast turns a negative type into a very large number, so one comparison refuses both
    // sides: -1 becomes 4294967295 and fails just as 4 does.
    if (static_cast<unsigned>(type) > 3)
        return kInvalidArg;
    m_bayerType = type;
    if (CSablonImageImpl* image = Image())
        image->SetBayerMode(type);
    return kOk;
}

// The image's own phase wins while there is one. It can differ from m_bayerType, because
// FollowWindow updates that member without telling the image.
HRESULT CMirelDevicePropertyImpl::GetBayerMode(int* type)
{
    CSablonImageImpl* image = Image();
    *type = image ? image->GetBayerMode() : m_bayerType;
    return kOk;
}

// The checks run in a fixed order: device state, range, support. A busy device therefore answers
// kSubSampleBusy even for a value that is out of range. With no device attached the state check is
// skipped.
HRESULT CMirelDevicePropertyImpl::SetSubSample(int id, int value)
{
    if (m_device) {
        const int state = m_device->GetStatus();
        // The factor changes the picture size that GetROI reports, so it is refused while a
        // capture is playing or paused, and for a closed device as well.
        if (state == kStatePlaying || state == kStatePaused || state == kStateClosed)
            return kSubSampleBusy;
    }
    MirelSettingRecord& r = m_records[id];
    if (value < r.minimum || value > r.maximum)
        return kInvalidArg;
    // An unsupported factor is forced back to 0, which stands for no reduction since GetROI
    // divides by the value plus 1.
    if (!r.supported) {
        r.value = 0;
        return kNotImpl;
    }
    r.value = value;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::SetSubSampleX(int value) { return SetSubSample(kSettingSubSampleX, value); }
HRESULT CMirelDevicePropertyImpl::GetSubSampleX(int* value) { return Get(kSettingSubSampleX, value); }

HRESULT CMirelDevicePropertyImpl::SetSubSampleY(int value) { return SetSubSample(kSettingSubSampleY, value); }
HRESULT CMirelDevicePropertyImpl::GetSubSampleY(int* value) { return Get(kSettingSubSampleY, value); }

// Reads the limits, not the current window: the smallest offsets together with the largest sizes.
// The result changes only when the records' limits do.
HRESULT CMirelDevicePropertyImpl::GetFullROI(int* x, int* y, int* w, int* h)
{
    *x = m_records[kSettingRegionX].minimum;
    *y = m_records[kSettingRegionY].minimum;
    *w = m_records[kSettingRegionWidth].maximum;
    *h = m_records[kSettingRegionHeight].maximum;
    return kOk;
}

// Each number has to fit its own record, and offset plus size must also stay within the largest
// size. With a maximum width of 1280, x = 800 and w = 640 may each pass alone, but their sum of
// 1440 is refused.
HRESULT CMirelDevicePropertyImpl::SetROI(int x, int y, int w, int h)
{
    const int values[4] = {x, y, w, h};
    // The loop pairs values[id] with record id, so x, y, width and height must keep the ids 0 to 3
    // in this order.
    for (int id = 0; id < 4; ++id) {
        const MirelSettingRecord& r = m_records[id];
        if (values[id] < r.minimum || values[id] > r.maximum)
            return kInvalidArg;
    }
    // Summed in 64 bits: a huge offset must not wrap into range.
    if (static_cast<long long>(x) + w > m_records[kSettingRegionWidth].maximum ||
        static_cast<long long>(y) + h > m_records[kSettingRegionHeight].maximum)
        return kInvalidArg;
    // Reached only when all checks have passed, so a refused call leaves the old window whole.
    StoreWindow(x, y, w, h);
    return kOk;
}

// Stores the window without any check; SetROI makes its checks before calling it. All four values
// are written before FollowWindow runs, because the phase depends on the y offset, the width and
// the height together.
void CMirelDevicePropertyImpl::StoreWindow(int x, int y, int w, int h)
{
    m_records[kSettingRegionX].value = x;
    m_records[kSettingRegionY].value = y;
    m_records[kSettingRegionWidth].value = w;
    m_records[kSettingRegionHeight].value = h;
    FollowWindow();
}

// Sets the phase from which ComputeBayerMode starts, before window and mirrors are counted in. It
// should be 0 to 3, since SetBayerMode refuses any result outside that range.
void CMirelDevicePropertyImpl::SetBasePhase(int phase)
{
    m_baseBayerType = phase;
    FollowWindow();
}

// A playing picture keeps its phase; the property keeps the one the next
// Play gives.
void CMirelDevicePropertyImpl::FollowWindow()
{
    // With an image present only the member changes. The image receives the phase when
    // ApplyColorMatrix runs, which calls SetBayerMode itself. Calling SetBayerMode here as well
    // would shift the colours of frames still arriving from the old window.
    if (Image())
        m_bayerType = ComputeBayerMode();
    else
        SetBayerMode(ComputeBayerMode());
}

// Offsets come back as stored, but width and height are given after sub-sampling, so they can be
// smaller than what SetROI was handed.
HRESULT CMirelDevicePropertyImpl::GetROI(int* x, int* y, int* w, int* h)
{
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value;
    *h = m_records[kSettingRegionHeight].value;
    // The stored factor counts from 0 and the divisor is one more: a width of 1280 gives 640 for
    // factor 1 and 320 for factor 3. The division drops any remainder.
    if (m_records[kSettingSubSampleX].supported)
        *w /= m_records[kSettingSubSampleX].value + 1;
    if (m_records[kSettingSubSampleY].supported)
        *h /= m_records[kSettingSubSampleY].value + 1;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::SetVgaMode(int on)
{
    // Offered only when the largest window can hold 640 x 480. The limits decide here, not the
    // window currently set.
    if (m_records[kSettingRegionWidth].maximum < 640 || m_records[kSettingRegionHeight].maximum < 480)
        return kNotImpl;
    m_vgaMode = on;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetVgaMode(int* on) { return Report(on, m_vgaMode); }

HRESULT CMirelDevicePropertyImpl::SetExtTrigger(int on)
{
    // Buffered frames are dropped only after the new trigger value has been stored. A refused
    // change leaves them in place, and so does a property without a device.
    const HRESULT hr = SetD(kSettingExtTrigger, on);
    if (hr == kOk && m_device)
        m_device->DropBufferedFrames();
    return hr;
}

HRESULT CMirelDevicePropertyImpl::GetExtTrigger(int* on) { return Get(kSettingExtTrigger, on); }
HRESULT CMirelDevicePropertyImpl::SetHalfClock(int on) { return SetD(kSettingHalfClock, on); }
HRESULT CMirelDevicePropertyImpl::GetHalfClock(int* on) { return Get(kSettingHalfClock, on); }
HRESULT CMirelDevicePropertyImpl::SetStrobe(int on) { return SetD(kSettingStrobe, on); }
HRESULT CMirelDevicePropertyImpl::GetStrobe(int* on) { return Get(kSettingStrobe, on); }

// Hardware access belongs to the bus classes.
HRESULT CMirelDevicePropertyImpl::SetRegister(int, int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetRegister(int, int*) { return kNotImpl; }
// The Ex forms ignore their last argument and go through the plain calls, so a bus class that
// overrides SetRegister and GetRegister serves these two as well.
HRESULT CMirelDevicePropertyImpl::SetRegisterEx(int address, int value, int) { return SetRegister(address, value); }
HRESULT CMirelDevicePropertyImpl::GetRegisterEx(int address, int* value, int) { return GetRegister(address, value); }
HRESULT CMirelDevicePropertyImpl::SetRegisterB(int, int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetRegisterB(int, int*) { return kNotImpl; }

HRESULT CMirelDevicePropertyImpl::SetColorful(int on)
{
    // Any nonzero value is stored as 1, so the getter answers 0 or 1.
    m_colorful = on ? 1 : 0;
    if (CSablonImageImpl* image = Image())
        image->SetColorful(m_colorful != 0);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetColorful(int* on) { return Report(on, m_colorful ? 1 : 0); }

HRESULT CMirelDevicePropertyImpl::SetAutoWhiteBalance(int mode)
{
    m_autoWhiteBalance = mode;
    if (CSablonImageImpl* image = Image())
        image->SetAutoWhiteBalance(mode);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetAutoWhiteBalance(int* mode) { return Report(mode, m_autoWhiteBalance); }

HRESULT CMirelDevicePropertyImpl::SetColorGain(int channel, int gain)
{
    // The channel is itself a record id. This test keeps it inside the table, because SetC indexes
    // without one.
    if (!IsRecordId(channel))
        return kInvalidArg;
    return SetC(channel, gain);
}

HRESULT CMirelDevicePropertyImpl::GetColorGain(int channel, int* gain)
{
    if (!IsRecordId(channel))
        return kInvalidArg;
    // Automatic white balance moves the image's gains; report those.
    if (CSablonImageImpl* image = IsGainChannel(channel) ? Image() : nullptr) {
        // The reading is also written into the record, so the last gain remains available after
        // the image is gone. It bypasses the range check, since the value comes from the image and
        // not from a caller.
        m_records[channel].value = channel == kSettingRedGain     ? image->GetRedGain()
                                   : channel == kSettingGreenGain ? image->GetGreenGain()
                                                                  : image->GetBlueGain();
    }
    *gain = m_records[channel].value;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetColorGainRange(int channel, int* min, int* max)
{
    return IsRecordId(channel) ? Range(channel, min, max) : kInvalidArg;
}

HRESULT CMirelDevicePropertyImpl::GetColorGainDefault(int channel, int* def)
{
    return IsRecordId(channel) ? Default(channel, def) : kInvalidArg;
}

// The global gains use SetA, so they are only stored here; the image is not told.
HRESULT CMirelDevicePropertyImpl::SetAnalogGlobalGain(int gain) { return SetA(kSettingAnalogGlobalGain, gain); }
HRESULT CMirelDevicePropertyImpl::GetAnalogGlobalGain(int* gain) { return Get(kSettingAnalogGlobalGain, gain); }
HRESULT CMirelDevicePropertyImpl::GetAnalogGlobalGainRange(int* min, int* max)
{
    return Range(kSettingAnalogGlobalGain, min, max);
}
HRESULT CMirelDevicePropertyImpl::SetDigitalGlobalGain(int gain) { return SetA(kSettingDigitalGlobalGain, gain); }
HRESULT CMirelDevicePropertyImpl::GetDigitalGlobalGain(int* gain) { return Get(kSettingDigitalGlobalGain, gain); }
HRESULT CMirelDevicePropertyImpl::GetDigitalGlobalGainRange(int* min, int* max)
{
    return Range(kSettingDigitalGlobalGain, min, max);
}

// Offsets go through SetA, unlike the gains: an unsupported channel answers kNotImpl, and the
// value is not sent to the image.
HRESULT CMirelDevicePropertyImpl::SetColorOffset(int channel, int value)
{
    return IsRecordId(channel) ? SetA(channel, value) : kInvalidArg;
}
HRESULT CMirelDevicePropertyImpl::GetColorOffset(int channel, int* value)
{
    return IsRecordId(channel) ? Get(channel, value) : kInvalidArg;
}
// A channel is a record id for offsets and gains alike, so the range and default come from the
// same lookup.
HRESULT CMirelDevicePropertyImpl::GetColorOffsetRange(int channel, int* min, int* max)
{
    return GetColorGainRange(channel, min, max);
}
HRESULT CMirelDevicePropertyImpl::GetColorOffsetDefault(int channel, int* def)
{
    return GetColorGainDefault(channel, def);
}

HRESULT CMirelDevicePropertyImpl::SetThresh(int value) { return SetA(kSettingThresh, value); }
HRESULT CMirelDevicePropertyImpl::GetThresh(int* value) { return Get(kSettingThresh, value); }
HRESULT CMirelDevicePropertyImpl::GetThreshRange(int* min, int* max) { return Range(kSettingThresh, min, max); }
HRESULT CMirelDevicePropertyImpl::GetThreshDefault(int* def) { return Default(kSettingThresh, def); }
HRESULT CMirelDevicePropertyImpl::SetAutoThresh(int value) { return SetA(kSettingAutoThresh, value); }
HRESULT CMirelDevicePropertyImpl::GetAutoThresh(int* value) { return Get(kSettingAutoThresh, value); }
HRESULT CMirelDevicePropertyImpl::SetNoGainDep(int value) { return SetA(kSettingNoGainDep, value); }
HRESULT CMirelDevicePropertyImpl::GetNoGainDep(int* value) { return Get(kSettingNoGainDep, value); }
HRESULT CMirelDevicePropertyImpl::SetCalCtrl(int value) { return SetA(kSettingCalCtrl, value); }
HRESULT CMirelDevicePropertyImpl::GetCalCtrl(int* value) { return Get(kSettingCalCtrl, value); }
HRESULT CMirelDevicePropertyImpl::SetSyncH(int value) { return SetA(kSettingSyncH, value); }
HRESULT CMirelDevicePropertyImpl::GetSyncH(int* value) { return Get(kSettingSyncH, value); }
HRESULT CMirelDevicePropertyImpl::SetSyncV(int value) { return SetA(kSettingSyncV, value); }
HRESULT CMirelDevicePropertyImpl::GetSyncV(int* value) { return Get(kSettingSyncV, value); }
HRESULT CMirelDevicePropertyImpl::SetShutter(int value) { return SetA(kSettingShutter, value); }
HRESULT CMirelDevicePropertyImpl::GetShutter(int* value) { return Get(kSettingShutter, value); }
HRESULT CMirelDevicePropertyImpl::GetShutterRange(int* min, int* max) { return Range(kSettingShutter, min, max); }
HRESULT CMirelDevicePropertyImpl::GetShutterDefault(int* def) { return Default(kSettingShutter, def); }
HRESULT CMirelDevicePropertyImpl::ChangePIDtoDS() { return kNotImpl; }

// Changes the record and nothing else. Neither the image nor any hardware hears of it, so a caller
// who needs an immediate effect uses the setting's own method.
HRESULT CMirelDevicePropertyImpl::SetProperty(int id, int value)
{
    if (!IsRecordId(id) || !m_records[id].supported)
        return kNotImpl;
    MirelSettingRecord& r = m_records[id];
    if (value < r.minimum || value > r.maximum)
        return kInvalidArg;
    r.value = value;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetPropertyInfo(int id, int* info)
{
    // An id outside the table is refused before the pointer is looked at, so a null pointer with a
    // bad id gives kNotImpl.
    if (!IsRecordId(id))
        return kNotImpl;
    if (!info)
        return kInvalidArg;
    // Copies the whole record as it lies in memory, so info needs room for one full
    // MirelSettingRecord and the order of its fields is part of what callers see. The copy is made
    // for unsupported settings too, before kNotImpl is returned.
    std::memcpy(info, &m_records[id], sizeof(MirelSettingRecord));
    return m_records[id].supported ? kOk : kNotImpl;
}

HRESULT CMirelDevicePropertyImpl::SetTimeout(int milliseconds)
{
    m_timeout = milliseconds;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetTimeout(int* milliseconds) { return Report(milliseconds, m_timeout); }

HRESULT CMirelDevicePropertyImpl::SetWhitePixelCanceling(int value) { return SetA(kSettingWhitePixelCanceling, value); }
HRESULT CMirelDevicePropertyImpl::GetWhitePixelCanceling(int* value) { return Get(kSettingWhitePixelCanceling, value); }
HRESULT CMirelDevicePropertyImpl::SetBlackPixelCanceling(int value) { return SetA(kSettingBlackPixelCanceling, value); }
HRESULT CMirelDevicePropertyImpl::GetBlackPixelCanceling(int* value) { return Get(kSettingBlackPixelCanceling, value); }
HRESULT CMirelDevicePropertyImpl::SetDenoise(int value) { return SetA(kSettingDenoise, value); }
HRESULT CMirelDevicePropertyImpl::GetDenoise(int* value) { return Get(kSettingDenoise, value); }
HRESULT CMirelDevicePropertyImpl::SetEdgeEnhance(int value) { return SetA(kSettingEdgeEnhance, value); }
HRESULT CMirelDevicePropertyImpl::GetEdgeEnhance(int* value) { return Get(kSettingEdgeEnhance, value); }

HRESULT CMirelDevicePropertyImpl::SetGamma(int value)
{
    // The image is told only after the record has accepted the value, so the two cannot part over
    // a refused gamma.
    const HRESULT hr = SetA(kSettingGamma, value);
    if (hr != kOk)
        return hr;
    if (CSablonImageImpl* image = Image())
        image->SetGamma(value);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetGamma(int* value) { return Get(kSettingGamma, value); }

// Gamma points 0..15 are records 41..56; other ids would reach unrelated
// records.
HRESULT CMirelDevicePropertyImpl::SetProgrammableGamma(int id, int value)
{
    if (id < 0 || id > 15)
        return kInvalidArg;
    // Point 0 is the very record that SetGamma writes, but this path does not tell the image.
    // Points 1 to 15 have no generic record: until a model fills them in, only 0 passes the range
    // check and the answer is kNotImpl.
    return SetB(kSettingGamma + id, value);
}

HRESULT CMirelDevicePropertyImpl::GetProgrammableGamma(int id, int* value)
{
    if (id < 0 || id > 15)
        return kInvalidArg;
    return Get(kSettingGamma + id, value);
}

HRESULT CMirelDevicePropertyImpl::SetLensCorrection(int value) { return SetA(kSettingLensCorrection, value); }
HRESULT CMirelDevicePropertyImpl::GetLensCorrection(int* value) { return Get(kSettingLensCorrection, value); }
HRESULT CMirelDevicePropertyImpl::SetNightMode(int value) { return SetA(kSettingNightMode, value); }
HRESULT CMirelDevicePropertyImpl::GetNightMode(int* value) { return Get(kSettingNightMode, value); }
HRESULT CMirelDevicePropertyImpl::SetSaturation(int value) { return SetC(kSettingSaturation, value); }
HRESULT CMirelDevicePropertyImpl::GetSaturation(int* value) { return Get(kSettingSaturation, value); }
HRESULT CMirelDevicePropertyImpl::SetBrightness(int value) { return SetC(kSettingBrightness, value); }
HRESULT CMirelDevicePropertyImpl::GetBrightness(int* value) { return Get(kSettingBrightness, value); }
HRESULT CMirelDevicePropertyImpl::SetContrast(int value) { return SetC(kSettingContrast, value); }
HRESULT CMirelDevicePropertyImpl::GetContrast(int* value) { return Get(kSettingContrast, value); }
HRESULT CMirelDevicePropertyImpl::SetHue(int value) { return SetC(kSettingHue, value); }
HRESULT CMirelDevicePropertyImpl::GetHue(int* value) { return Get(kSettingHue, value); }

HRESULT CMirelDevicePropertyImpl::SetIO(int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetIO(int*) { return kNotImpl; }
// As with the registers, the Ex forms drop their second argument and rely on the plain pair.
HRESULT CMirelDevicePropertyImpl::SetIOEx(int value, int) { return SetIO(value); }
HRESULT CMirelDevicePropertyImpl::GetIOEx(int* value, int) { return GetIO(value); }
HRESULT CMirelDevicePropertyImpl::SetSROMRegister(int, int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetSROMRegister(int, int*) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::SetFpgaRegister(int, int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetFpgaRegister(int, int*) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::SetSROMID(int, int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetSROMID(int, int*) { return kNotImpl; }

HRESULT CMirelDevicePropertyImpl::SetColorCorrection(int on) { return SetC(kSettingColorCorrection, on); }
HRESULT CMirelDevicePropertyImpl::GetColorCorrection(int* on) { return Get(kSettingColorCorrection, on); }

HRESULT CMirelDevicePropertyImpl::SetColorMatrixElement(int a, int b, float v)
{
    // A position outside the 4 x 4 matrix is ignored with kOk here, whereas the getter answers
    // kInvalidArg for it.
    if (a < 0 || a > 3 || b < 0 || b > 3)
        return kOk;
    // Stored first, so the element survives without an image and ApplyColorMatrix can load it
    // later. The element a = 1, b = 2 lies at index 1 + 4 * 2 = 9, which starts out as -0.15.
    m_colorMatrix[a + 4 * b] = v;
    if (CSablonImageImpl* image = Image())
        image->SetColorMatrixElement(a, b, v);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetColorMatrixElement(int a, int b, float* v)
{
    if (a < 0 || a > 3 || b < 0 || b > 3)
        return kInvalidArg;
    *v = m_colorMatrix[a + 4 * b];
    // The stored element is the answer when there is no image. With one, the image's element
    // replaces it and is copied back, so both agree after the call.
    if (CSablonImageImpl* image = Image()) {
        image->GetColorMatrixElement(a, b, v);
        m_colorMatrix[a + 4 * b] = *v;
    }
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::SendCommand(int, const unsigned char*) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::SetSamplingRate(int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetSamplingRate(int*) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::SetHighFrameRate(int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetHighFrameRate(int*) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::SetChannel(int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetChannel(int*) { return kNotImpl; }

HRESULT CMirelDevicePropertyImpl::SetAuxValue(int value)
{
    // Zero and negative values leave the old one in place, and the call still answers kOk.
    if (value > 0)
        m_auxValue = value;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetAuxValue(int* value) { return Report(value, m_auxValue); }

HRESULT CMirelDevicePropertyImpl::SetAuxPair(int value, int which)
{
    // The slots are the reverse of what the flag suggests: a nonzero which selects slot 0, zero
    // selects slot 1. GetAuxPair uses the same mapping and must change together with this one.
    m_auxPair[which ? 0 : 1] = value;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetAuxPair(int* value, int which)
{
    *value = m_auxPair[which ? 0 : 1];
    return kOk;
}

// AGC and AEC use SetB, so the wish is remembered even on a model without the feature, although
// the caller is told kNotImpl.
HRESULT CMirelDevicePropertyImpl::SetAGC(int on) { return SetB(kSettingAGC, on); }
HRESULT CMirelDevicePropertyImpl::GetAGC(int* on) { return Get(kSettingAGC, on); }
HRESULT CMirelDevicePropertyImpl::SetAEC(int on) { return SetB(kSettingAEC, on); }
HRESULT CMirelDevicePropertyImpl::GetAEC(int* on) { return Get(kSettingAEC, on); }
HRESULT CMirelDevicePropertyImpl::SetVerticalBinning(int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetVerticalBinning(int*) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::SetDualOutput(int) { return kNotImpl; }
HRESULT CMirelDevicePropertyImpl::GetDualOutput(int*) { return kNotImpl; }

HRESULT CMirelDevicePropertyImpl::SetDotFilterThreshold(int value)
{
    // The dot filter setters write the record directly: neither the range nor the supported flag
    // is consulted, and the image gets the same unchecked value.
    m_records[kSettingDotFilterThreshold].value = value;
    if (CSablonImageImpl* image = Image())
        image->SetDotFilterThreshold(value);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetDotFilterThreshold(int* value)
{
    return Report(value, m_records[kSettingDotFilterThreshold].value);
}

HRESULT CMirelDevicePropertyImpl::SetDotFilterEnabled(int on)
{
    m_records[kSettingDotFilterEnabled].value = on;
    if (CSablonImageImpl* image = Image())
        image->SetDotFilterEnabled(on);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetDotFilterEnabled(int* on)
{
    return Report(on, m_records[kSettingDotFilterEnabled].value);
}

// The generic property has nowhere to keep a serial number. Setting one succeeds without effect,
// and reading gives an empty text; the USB bus property overrides both.
HRESULT CMirelDevicePropertyImpl::SetSerialNum(const char*) { return kOk; }

HRESULT CMirelDevicePropertyImpl::GetSerialNum(char* text)
{
    if (text)
        text[0] = '\0';
    return kOk;
}

// Auto-focus.

HRESULT CMirelDevicePropertyImpl::SetAutoFocusFilterType(int type)
{
    // Types 0 to 2 pass; the unsigned cast refuses negative ones in the same test. The auto-focus
    // setters answer kNotImpl for bad values, not kInvalidArg.
    if (static_cast<unsigned>(type) > 2)
        return kNotImpl;
    m_autoFocus.SetFilterType(type);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::SetAutoFocusRange(int min, int max)
{
    // Both ends must lie in 0 to 255. Equal ends are accepted, so a range may consist of a single
    // position.
    if (min > max || static_cast<unsigned>(min) > 255 || static_cast<unsigned>(max) > 255)
        return kNotImpl;
    m_autoFocus.SetRange(min, max);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::SetAutoFocusCurPos(int position)
{
    if (static_cast<unsigned>(position) > 255)
        return kNotImpl;
    m_autoFocus.SetCurPos(position);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::SetOperatorBlock(int x, int y, int w, int h)
{
    // The block must measure at least 30 x 30 and start at or after the origin. Whether it also
    // fits into the picture is not tested here.
    if (x < 0 || y < 0 || w < 30 || h < 30)
        return kNotImpl;
    m_autoFocus.SetOperatorBlock(x, y, w, h);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetAutoFocusCurPos(int* position)
{
    return Report(position, m_autoFocus.GetCurPos());
}

HRESULT CMirelDevicePropertyImpl::StartAutoFocus()
{
    m_autoFocus.StartSearch();
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::StopAutoFocus()
{
    m_autoFocus.StopSearch();
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetAutoFocusLevel(int* level) { return Report(level, m_autoFocus.GetLevel()); }

HRESULT CMirelDevicePropertyImpl::SetAutoFocusMode(int mode)
{
    if (static_cast<unsigned>(mode) > 2)
        return kNotImpl;
    m_autoFocus.SetMode(mode);
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::GetMark(int*) { return kNotImpl; }

HRESULT CMirelDevicePropertyImpl::SetSharpness(int value) { return SetC(kSettingSharpness, value); }
HRESULT CMirelDevicePropertyImpl::GetSharpness(int* value) { return Get(kSettingSharpness, value); }

// Added by the implementation.

void CMirelDevicePropertyImpl::SetRawWindow(int x0, int y0, int x1, int y1)
{
    // Taken as four plain numbers in the order x0, y0, x1, y1, without any check.
    m_rawWindow[0] = x0;
    m_rawWindow[1] = y0;
    m_rawWindow[2] = x1;
    m_rawWindow[3] = y1;
}

// Bit 0 of a Bayer type is the row phase, bit 1 the column phase.
int CMirelDevicePropertyImpl::ComputeBayerMode()
{
    // Begins with the base phase and flips one bit for each condition that moves the first row or
    // column to the other colour pair. An odd y offset starts one row later, so base 0 becomes 1.
    int t = m_baseBayerType;
    if (m_records[kSettingRegionY].value & 1)
        t ^= 1;
    // Mirrored, the picture starts with its former last row. With an even height that row has the
    // opposite phase; with an odd height it has the same one and nothing changes. From base 0, an
    // odd y offset gives 1, and the mirror at height 480 turns it back to 0.
    if (m_records[kSettingVerMirror].value && (m_records[kSettingRegionHeight].value & 1) == 0)
        t ^= 1;
    // The same rule for columns, where the last column takes the lead. Adding 2 modulo 4 flips bit
    // 1 and leaves bit 0 alone: 1 becomes 3, and 3 becomes 1.
    if (m_records[kSettingHorMirror].value && (m_records[kSettingRegionWidth].value & 1) == 0)
        t = (t + 2) % 4;
    return t;
}

// The pointer is held but not owned: DetachDevice just clears it. It has to be detached before the
// device goes away, because Image and several setters call through it.
HRESULT CMirelDevicePropertyImpl::AttachDevice(CMirelDeviceImpl* device)
{
    m_device = device;
    return kOk;
}

HRESULT CMirelDevicePropertyImpl::DetachDevice()
{
    m_device = nullptr;
    return kOk;
}

// Brings a new image up to date with the stored matrix, the correction switch and the Bayer phase.
// The USB devices call it at the start of each capture and do not start when it fails, as it does
// with kHandle when no device is attached.
HRESULT CMirelDevicePropertyImpl::ApplyColorMatrix()
{
    if (!m_device)
        return kHandle;
    if (CSablonImageImpl* image = Image()) {
        // The lock is held for the whole load, so code that takes the same lock sees either the
        // old matrix or the complete new one. It is released at the end of this block, before
        // SetBayerMode is called.
        CMirelAutoLock lock(image->GetLock());
        CFilterBayer& filter = image->GetFilter();
        for (int i = 0; i < 16; ++i)
            filter.SetUserMatrixElement(i, m_colorMatrix[i]);
        // The filter recomposes only on a change of the switch.
        const int on = m_records[kSettingColorCorrection].value ? 1 : 0;
        // Sending the opposite state first makes the second call a change whatever the filter
        // held: for on = 1 it receives 0 and then 1.
        filter.SetColorCorrection(!on);
        filter.SetColorCorrection(on);
    }
    // Runs without an image too. With one, this is where a phase that FollowWindow held back
    // finally reaches it.
    SetBayerMode(ComputeBayerMode());
    return kOk;
}
