// The SATA grabber models Q000, Q002 and Q035: their settings, the window
// each tells the grabber and the sensor registers behind it.

#include <windows.h>

#include <algorithm>

#include "device/core/MirelClock.h"
#include "device/models/sata/MirelSataModels.h"

using namespace mirel;

namespace {

// The grabber takes this long over each register command.
constexpr int kRegisterSettleMs = 8;

// Where the window origin starts in the command sector. Each value also uses the byte two further
// on, so X fills 72 and 74 and Y fills 76 and 78.
enum : int { kByteWindowX = 72, kByteWindowY = 76 };
// What a mirror applier answers when the grabber fails a register command.
constexpr int kApplyFailed = static_cast<int>(kFail);

void PutWord(uint8_t* sector, int byte, int value)
{
    // Every 16-bit quantity of the command sector sits in two even bytes.
    sector[byte] = static_cast<uint8_t>(value);
    // The low byte goes first: 1280 is 0x0500 and is stored as 0x00 and then 0x05. The byte
    // between the two is left untouched.
    sector[byte + 2] = static_cast<uint8_t>(value >> 8);
}

// Blocks the calling thread until the user closes the box.
void DefaultMessage(const wchar_t* text) { MessageBoxW(nullptr, text, nullptr, MB_OK); }

// Never null, because SetMessageFunction puts the default in place of null. ShowMessage relies on
// that and calls it without a check.
mirelsata::MessageFunction g_message = &DefaultMessage;
const wchar_t* const kDefaultLogPath = L"C:\\q039.log";
// Starts out filled, so CaptureLogPath has a usable answer before a path has been set.
wchar_t g_logPath[MAX_PATH] = L"C:\\q039.log";

}  // namespace

namespace mirelsata {

// The path is copied, so the caller may free its string afterwards. lstrcpynW cuts it to MAX_PATH
// - 1 characters and terminates it.
void SetCaptureLogPath(const wchar_t* path) { lstrcpynW(g_logPath, path ? path : kDefaultLogPath, MAX_PATH); }

// Points into the shared buffer, so a later SetCaptureLogPath changes the text behind a pointer
// already handed out.
const wchar_t* CaptureLogPath() { return g_logPath; }

MessageFunction SetMessageFunction(MessageFunction function)
{
    // Taken before the swap, so a caller can put the earlier function back when it is done.
    const MessageFunction previous = g_message;
    g_message = function ? function : &DefaultMessage;
    return previous;
}

void ShowMessage(const wchar_t* text) { g_message(text); }

// Overwrites these five fields as given: the value is not fitted to the range, and the id must be
// a valid index into the records.
void CSataProperty::SetRecord(int id, int minimum, int maximum, int def, int value, int supported)
{
    MirelSettingRecord& r = m_records[id];
    r.minimum = minimum;
    r.maximum = maximum;
    r.def = def;
    r.value = value;
    r.supported = supported;
}

// Callers pass origin limits that leave room for the smallest window, such as 2592 - 3 = 2589 for
// Q002 and 8192 - 12 = 8180 for the plain window models.
void CSataProperty::SetWindowRecords(int xMax, int yMax, int minimum, int width, int height, int defWidth,
                                     int defHeight)
{
    SetRecord(kSettingRegionX, 0, xMax, 0, 0, 1);
    SetRecord(kSettingRegionY, 0, yMax, 0, 0, 1);
    SetRecord(kSettingRegionWidth, minimum, width, defWidth, defWidth, 1);
    SetRecord(kSettingRegionHeight, minimum, height, defHeight, defHeight, 1);
}

void CSataProperty::SetGainShutterRanges(int gainMin, int gainMax, int gainDef, int shutterMin, int shutterMax,
                                         int shutterDef)
{
    // The current value is passed back in, so only the range, the default and the support flag
    // change.
    SetRecord(kSettingDigitalGlobalGain, gainMin, gainMax, gainDef, m_records[kSettingDigitalGlobalGain].value, 1);
    SetRecord(kSettingShutter, shutterMin, shutterMax, shutterDef, m_records[kSettingShutter].value, 1);
}

// Splits the value into high and low byte, so 6400 = 0x1900 goes out as 0x19 and 0x00. The pause
// follows a failed write too, and the result is zero on failure.
int CSataProperty::WriteWord(int address, int value)
{
    const int result = WriteSensorRegister(address, (value >> 8) & 0xFF, value & 0xFF);
    Pause(kRegisterSettleMs);
    return result;
}

int CSataProperty::ReadWord(int address, int* high, int* low)
{
    const int result = ReadSensorRegister(address, high, low);
    Pause(kRegisterSettleMs);
    return result;
}

CSataWindowAProperty::CSataWindowAProperty()
{
    SetWindowRecords(8180, 8180, 12, 8192, 8192, 1280, 1024);
    // Gain and shutter are marked unsupported with an empty range, since these models set nothing
    // but their window.
    for (int id : {kSettingAnalogGlobalGain, kSettingDigitalGlobalGain, kSettingShutter}) {
        MirelSettingRecord& r = m_records[id];
        r.minimum = r.maximum = r.def = 0;
        r.supported = 0;
    }
    SetRawWindow(0, 0, 1280, 1024);
}

// The raw window follows only a region the records take: a refused region
// would otherwise reach the grabber behind the caller's back.
HRESULT CSataWindowAProperty::SetROI(int x, int y, int w, int h)
{
    // Sizes are brought into 12 to 8192 before the base class sees them, so 5 x 5 is asked for as
    // 12 x 12. The origin goes on as given, and the base class decides whether to take the region.
    w = std::min(std::max(w, 12), 8192);
    h = std::min(std::max(h, 12), 8192);
    const HRESULT hr = CMirelDevicePropertyImplSATA::SetROI(x, y, w, h);
    if (hr == kOk)
        SetRawWindow(x, y, w, h);
    return hr;
}

// Only the origin goes into the sector here; the raw window's width and height are not written by
// this step.
void CSataWindowAProperty::FillStreamCommand(uint8_t* sector)
{
    PutWord(sector, kByteWindowX, m_rawWindow[0]);
    PutWord(sector, kByteWindowY, m_rawWindow[1]);
}

}  // namespace mirelsata

// Q002: a 2592 x 1944 sensor with 8-bit addresses and 16-bit values.

CMirelDeviceSataQ002::CPropertyImpl::CPropertyImpl()
{
    SetWindowRecords(2589, 1941, 3, 2592, 1944, 2592, 1944);
    for (int id : {kSettingSubSampleX, kSettingSubSampleY, kSettingHorMirror, kSettingVerMirror})
        m_records[id].supported = 1;
    SetGainShutterRanges(1, 63, 60, 1, 6400, 300);
    // Sizes in this raw window are one less than the even pixel counts, the same form that SetROI
    // produces and ApplyRegion sends.
    SetRawWindow(0, 0, 2591, 1943);
}

// The sensor reads from even positions and odd sizes; regions narrower than
// three pixels are ignored.
HRESULT CMirelDeviceSataQ002::CPropertyImpl::SetROI(int x, int y, int w, int h)
{
    // Too small a region counts as success but changes neither the raw window nor the records.
    if (w < 3 || h < 3)
        return kOk;
    // The origin is limited first because the size limits depend on it. Even at the largest
    // origin, 1944 - 1941 and 2592 - 2589 still leave three pixels.
    y = std::min(std::max(y, 0), 1941);
    x = std::min(std::max(x, 0), 2589);
    h = std::min(h, 1944 - y);
    w = std::min(w, 2592 - x);
    // Clearing bit 0 makes the origin even, and an even size loses one: x = 101 with w = 640
    // becomes 100 and 639, while w = 641 stays. The base class below is handed the region without
    // this rounding.
    SetRawWindow(x & ~1, y & ~1, (w & 1) ? w : w - 1, (h & 1) ? h : h - 1);
    CMirelDevicePropertyImplSATA::SetROI(x, y, w, h);
    return kOk;
}

int CMirelDeviceSataQ002::CPropertyImpl::ApplyRegion()
{
    // The vertical values go to the odd registers: 1 takes y and 3 the height, while 2 takes x and
    // 4 the width. The origin is offset, so a window at 0, 0 is sent as 54 and 16.
    WriteWord(1, m_rawWindow[1] + 54);
    WriteWord(2, m_rawWindow[0] + 16);
    WriteWord(3, m_rawWindow[3]);
    WriteWord(4, m_rawWindow[2]);
    WriteWord(5, 42);
    WriteWord(6, 48);
    return 0;
}

int CMirelDeviceSataQ002::CPropertyImpl::ApplySubSample()
{
    int high34 = 0, low34 = 0, high35 = 0, low35 = 0;
    ReadWord(34, &high34, &low34);
    ReadWord(35, &high35, &low35);
    const int y = Value(kSettingSubSampleY), x = Value(kSettingSubSampleX);
    // A nonzero setting replaces the whole low byte. Zero keeps only the top two bits read from
    // the sensor, so 0xD3 becomes 0xC0. The high bytes go back as they were read.
    low34 = y ? (y & 0xFF) : (low34 & 0xC0);
    low35 = x ? (x & 0xFF) : (low35 & 0xC0);
    WriteWord(34, high34 << 8 | low34);
    WriteSensorRegister(35, high35, low35);
    return 1;
}

int CMirelDeviceSataQ002::CPropertyImpl::ApplyGain()
{
    WriteWord(175, 0);
    // The range ends at 63, so the gain fits the low byte and the high byte is 0. Register 175 is
    // zeroed before this write.
    WriteSensorRegister(53, 0, Value(kSettingDigitalGlobalGain) & 0xFF);
    return 1;
}

int CMirelDeviceSataQ002::CPropertyImpl::ApplyShutter()
{
    int high = 0, low = 0;
    ReadWord(8, &high, &low);
    ReadWord(9, &high, &low);
    WriteWord(175, 0);
    const int shutter = Value(kSettingShutter);
    // The shutter is sent as two bytes, so 300 = 0x012C goes out as 0x01 and 0x2C.
    WriteSensorRegister(9, (shutter >> 8) & 0xFF, shutter & 0xFF);
    return 1;
}

// Changes one bit by reading, altering and writing register 32. A failed read has to stop here, or
// the zeros in high and low would wipe the register's other bits. The closing read only tests that
// the grabber still answers; its value is not compared.
int CMirelDeviceSataQ002::CPropertyImpl::ApplyMirrorBit(int bit, int on)
{
    int high = 0, low = 0;
    if (!ReadWord(32, &high, &low))
        return kApplyFailed;
    high = on ? (high | 1 << bit) : (high & ~(1 << bit));
    if (!WriteWord(32, high << 8 | low))
        return kApplyFailed;
    if (!ReadWord(32, &high, &low))
        return kApplyFailed;
    return 1;
}

int CMirelDeviceSataQ002::CPropertyImpl::ApplyVerMirror() { return ApplyMirrorBit(7, Value(kSettingVerMirror)); }
int CMirelDeviceSataQ002::CPropertyImpl::ApplyHorMirror() { return ApplyMirrorBit(6, Value(kSettingHorMirror)); }

// Q035: 24-bit colour frames of a fixed 1440 x 1080 window.

CMirelDeviceSataQ035::CPropertyImpl::CPropertyImpl()
{
    SetWindowRecords(1437, 1077, 3, 1440, 1080, 1440, 1080);
    for (int id : {kSettingSubSampleX, kSettingSubSampleY, kSettingHorMirror})
        m_records[id].supported = 0;
    m_records[kSettingVerMirror].supported = 1;
    SetGainShutterRanges(0, 127, 14, 2, 16383, 1049);
    // The full sizes are stored here, without the one-less form that Q002 uses.
    SetRawWindow(0, 0, 1440, 1080);
    m_sourceFormat = 4;
    SetOutputFormat(5);
}

// The arguments are ignored, so each request ends in the full window at the origin.
HRESULT CMirelDeviceSataQ035::CPropertyImpl::SetROI(int, int, int, int)
{
    SetRawWindow(0, 0, 1440, 1080);
    return CMirelDevicePropertyImplSATA::SetROI(0, 0, 1440, 1080);
}

HRESULT CMirelDeviceSataQ035::CPropertyImpl::GetROI(int* x, int* y, int* w, int* h)
{
    *x = Value(kSettingRegionX);
    *y = Value(kSettingRegionY);
    *w = Value(kSettingRegionWidth);
    *h = Value(kSettingRegionHeight);
    return kOk;
}

int CMirelDeviceSataQ035::CPropertyImpl::ApplyGain()
{
    // The comma operator drops the write's result, so the answer is 1 even if the write failed.
    // The mask 0x7F equals the top of the gain range, 127.
    return WriteWord(53, Value(kSettingDigitalGlobalGain) & 0x7F), 1;
}

// Also answers 1 whatever the write returns. The mask 0x3FFF is 16383, the longest shutter the
// record allows.
int CMirelDeviceSataQ035::CPropertyImpl::ApplyShutter() { return WriteWord(9, Value(kSettingShutter) & 0x3FFF), 1; }

int CMirelDeviceSataQ035::CPropertyImpl::ApplyVerMirror()
{
    int high = 0, low = 0;
    if (!ReadWord(32, &high, &low))
        return kApplyFailed;
    if (Value(kSettingVerMirror)) {
        high |= 0x80;
        // The low byte's bit 7 accompanies the mirror only for an even height. With the fixed 1080
        // lines both bits are set, and switching the mirror off clears both.
        low = (Value(kSettingRegionHeight) & 1) ? (low & ~0x80) : (low | 0x80);
    } else {
        high &= ~0x80;
        low &= ~0x80;
    }
    if (!WriteWord(32, high << 8 | low))
        return kApplyFailed;
    return 1;
}

// The constructor and destructor are defined here because the unique_ptr can delete CPropertyImpl
// only where that class is complete. CloseDevice runs before the reset, so the property still
// exists while the device closes.
#define MIREL_SATA_MODEL_BODY(Name)                                                                                    \
    CMirelDeviceSata##Name::CMirelDeviceSata##Name() : m_property(new CPropertyImpl) {}                                \
    CMirelDeviceSata##Name::~CMirelDeviceSata##Name()                                                                  \
    {                                                                                                                  \
        CloseDevice();                                                                                                 \
        m_property.reset();                                                                                            \
    }                                                                                                                  \
    CMirelDeviceProperty* CMirelDeviceSata##Name::GetProperty() { return m_property.get(); }
MIREL_SATA_MODEL_BODY(Q000)
MIREL_SATA_MODEL_BODY(Q002)
MIREL_SATA_MODEL_BODY(Q035)
#undef MIREL_SATA_MODEL_BODY
