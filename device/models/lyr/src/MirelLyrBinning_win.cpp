/*
 * Turns window, mirror, gain, exposure and trigger settings into sensor and FPGA register writes
 * for four sensor models. The setters first clamp or check the value, then write registers, and
 * update the setting record only once the sensor writes have succeeded, so a refused write leaves
 * the old record. Each ApplyWindow combines the current window with the offsets and skip fields of
 * its sensor. Registers that hold several settings are read, changed and written back, which the
 * Q068 class does on a shadow of its own writes.
 */
#include "device/models/lyr/MirelLyrBinning.h"

#include <cstring>

#include "device/models/lyr/math/LyrWindowMath.h"
#include "device/models/common/MirelModelMath.h"

using namespace mirel;

namespace {

constexpr int kRegRowStart = 1;
constexpr int kRegColumnStart = 2;
constexpr int kRegRows = 3;
constexpr int kRegColumns = 4;
constexpr int kRegExposureHigh = 8;
constexpr int kRegExposure = 9;
constexpr int kRegTrigger = 30;
constexpr int kRegReadMode = 32;
constexpr int kRegGain = 53;
constexpr int kFpgaTrigger = 11;
constexpr int kFpgaSampleWidth = 14;

}  // namespace

// The derived constructors hand in their gain and shutter limits as records, and the setters clamp
// to these. A model's range is therefore changed there and not in a setter.
CLyrBinningProperty::CLyrBinningProperty(int fullWidth, int fullHeight, MirelSettingRecord gain,
                                         MirelSettingRecord shutter)
{
    m_fullWidth = fullWidth;
    m_fullHeight = fullHeight;
    SetLyrWindowRecords(m_records, fullWidth, fullHeight);
    SetRangeRecord(m_records[kSettingDigitalGlobalGain], gain);
    SetRangeRecord(m_records[kSettingShutter], shutter);
    SetOutputFormat(5);
}

// The id picks bit 14 or bit 15 of register 32. The masks extra and clear count only when the
// mirror goes on; switching it off drops the mirror bit alone. With v = 0 and extra = 0x80,
// vertical on gives 0x8080, and off then gives 0x0080.
HRESULT CLyrBinningProperty::SetMirrorBit(int id, int on, int extra, int clear)
{
    if (AdmitSetting(*this, id, on) != kOk)
        return kInvalidArg;
    int v = 0;
    HRESULT hr = GetRegister(kRegReadMode, &v);
    if (hr != kOk)
        return hr;
    const int bit = id == kSettingHorMirror ? 0x4000 : 0x8000;
    v = on ? ((v | bit | extra) & ~clear) : v & ~bit;
    hr = SetRegister(kRegReadMode, v);
    if (hr != kOk)
        return hr;
    return id == kSettingHorMirror ? CMirelDevicePropertyImpl::SetHorMirror(on)
                                   : CMirelDevicePropertyImpl::SetVerMirror(on);
}

HRESULT CLyrBinningProperty::GetMirrorBit(int id, int* on)
{
    int v = 0;
    const HRESULT hr = GetRegister(kRegReadMode, &v);
    if (hr != kOk)
        return hr;
    *on = (v >> (id == kSettingHorMirror ? 14 : 15)) & 1;
    // The record is brought in line with the bit just read, so code that looks only at the record
    // sees the sensor's state.
    m_records[id].value = *on;
    return kOk;
}

HRESULT CLyrBinningProperty::SetDigitalGlobalGain(int gain)
{
    const int g = ClampToRecord(m_records[kSettingDigitalGlobalGain], gain);
    const HRESULT hr = SetRegister(kRegGain, g);
    if (hr == kOk)
        m_records[kSettingDigitalGlobalGain].value = g;
    return hr;
}

namespace {

// The trigger bits of register 30: `on(value)` or `off(value)`, then FPGA
// register 11 and the record.
template <class Property, class On, class Off>
HRESULT SwitchTrigger(Property& p, int mode, On on, Off off)
{
    if (!p.GetAttachedDevice())
        return kFail;
    if (AdmitSetting(p, kSettingExtTrigger, mode) != kOk)
        return kInvalidArg;
    int v = 0;
    HRESULT hr = p.GetRegister(kRegTrigger, &v);
    if (hr != kOk)
        return hr;
    // The callers' functions get the present value of register 30, so they must return it with the
    // bits they don't own unchanged.
    hr = p.SetRegister(kRegTrigger, mode ? on(v) : off(v));
    if (hr != kOk)
        return hr;
    // The FPGA is switched last: when the sensor refuses its bits, it stays in the mode it had.
    p.SetFpgaRegister(kFpgaTrigger, mode ? 1 : 0);
    return hr;
}

}  // namespace

// ---- Q059 -------------------------------------------------------------------

CLyrQ059Property::CLyrQ059Property()
    : CLyrBinningProperty(2048, 1536, {0, 63, 14, 14, 1, 0}, {1, 16383, 1049, 1049, 1, 0})
{}

// Bit 7 keeps the colour order of a mirrored frame of even height.
HRESULT CLyrQ059Property::SetVerMirror(int on)
{
    // Parity comes from the height record at the time of the call. Switching on at height 1536
    // sets 0x80, at height 241 it clears it.
    const bool even = m_records[kSettingRegionHeight].value % 2 == 0;
    return SetMirrorBit(kSettingVerMirror, on, even ? 0x80 : 0, even ? 0 : 0x80);
}

HRESULT CLyrQ059Property::SetExtTrigger(int mode)
{
    // On drops bit 14 and sets bit 8, so 0x4000 becomes 0x0100. Off clears bits 8 to 10 and leaves
    // bit 14 as it finds it.
    const HRESULT hr = SwitchTrigger(
        *this, mode, [](int v) { return (v & ~0x4000) | 0x100; }, [](int v) { return v & 0xF8FF; });
    return hr == kOk ? CMirelDevicePropertyImpl::SetExtTrigger(mode) : hr;
}

HRESULT CLyrQ059Property::SetShutter(int value)
{
    const int s = ClampToRecord(m_records[kSettingShutter], value);
    const HRESULT hr = SetRegister(kRegExposure, s);
    if (hr == kOk)
        m_records[kSettingShutter].value = s;
    return hr;
}

void CLyrQ059Property::ApplyWindow()
{
    // W and H go into the computation, while w and h are not used here. For 2048x1536 at 0,0 with
    // s = 2 the result is row 24, column 32, height 1535, width 2047 and skip 3.
    const auto [x, y, w, h, W, H, s] = CurrentWindow();
    const LyrQ059Window win = ComputeLyrQ059Window(x, y, W, H, s);
    int r34 = 0, r35 = 0;
    GetRegister(34, &r34);
    GetRegister(35, &r35);
    SetRegister(kRegRowStart, win.row);
    SetRegister(kRegColumnStart, win.column);
    SetRegister(kRegRows, win.height);
    SetRegister(kRegColumns, win.width);
    SetRegister(5, 21);
    SetRegister(6, 90);
    // The mask 0xFFC8 clears bits 0 to 2, 4 and 5 and keeps the rest, so an old skip value cannot
    // mix with the new one: 0x09 with skip 3 becomes 0x0B.
    SetRegister(34, (r34 & 0xFFC8) | win.skip);
    SetRegister(35, (r35 & 0xFFC8) | win.skip);
}

// ---- Q065 -------------------------------------------------------------------

CLyrQ065Property::CLyrQ065Property()
    : CLyrBinningProperty(2560, 1920, {0, 63, 14, 14, 1, 0}, {0, 16383, 1049, 1049, 1, 0})
{
    m_baseBayerType = 0;
}

HRESULT CLyrQ065Property::SetExtTrigger(int mode)
{
    // On sets bits 8 and 9. Off clears both and bit 4 as well, so 0x0310 becomes 0.
    const HRESULT hr = SwitchTrigger(
        *this, mode, [](int v) { return v | 0x300; }, [](int v) { return v & ~0x310; });
    return hr == kOk ? CMirelDevicePropertyImpl::SetExtTrigger(mode) : hr;
}

// The exposure spans register 9 and four bits of register 8.
HRESULT CLyrQ065Property::SetShutter(int value)
{
    // With the constructor's maximum of 16383 the upper part is 0: register 9 gets 0x3FFF and
    // register 8 gets 0. The record changes only when both writes succeed.
    const int s = ClampToRecord(m_records[kSettingShutter], value);
    HRESULT hr = SetRegister(kRegExposure, s & 0xFFFF);
    if (hr == kOk)
        hr = SetRegister(kRegExposureHigh, (s >> 16) & 15);
    if (hr == kOk)
        m_records[kSettingShutter].value = s;
    return hr;
}

void CLyrQ065Property::ApplyWindow()
{
    const auto [x, y, w, h, W, H, s] = CurrentWindow();
    int r34 = 0, r35 = 0;
    GetRegister(34, &r34);
    GetRegister(35, &r35);
    // The field holds the step minus one: every second line is 1, every fourth is 3.
    const int skip = s == 1 ? 1 : s == 2 ? 3 : 0;
    // The starts are shifted by fixed offsets and the sizes are written less one. W = 2560 and H =
    // 1920 at 0,0 give row 54, column 16, rows 1919 and columns 2559.
    SetRegister(kRegRowStart, y + 54);
    SetRegister(kRegColumnStart, x + 16);
    SetRegister(kRegRows, H - 1);
    SetRegister(kRegColumns, W - 1);
    SetRegister(34, (r34 & ~7) | skip);
    SetRegister(35, (r35 & ~7) | skip);
}

int CLYRQ065::PrepareCapture()
{
    const int ok = CLyrWindowedDevice::PrepareCapture();
    // This follows the base step so that 128 is what register 14 holds afterwards, whatever that
    // step wrote there. The result returned is still that of the base step.
    m_property.SetFpgaRegister(kFpgaSampleWidth, 128);
    return ok;
}

// ---- Q067 -------------------------------------------------------------------

CLyrQ067Property::CLyrQ067Property() : CLyrGain53Reader(1280, 1024, {1, 63, 14, 14, 1, 0}, {0, 32767, 1049, -1, 1, 0})
{}

HRESULT CLyrQ067Property::SetShutter(int value)
{
    const int s = ClampToRecord(m_records[kSettingShutter], value);
    if (SetRegister(kRegExposure, s) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetShutter(s);
}

int CLyrQ067Property::ComputeBayerMode()
{
    return ComputeBayerModeMirrored(m_baseBayerType, LyrBayerWindow(m_records));
}

// Skipping takes every second line through register 32's fields, every
// fourth through register 30's.
void CLyrQ067Property::ApplyWindow()
{
    const auto [x, y, w, h, W, H, s] = CurrentWindow();
    int r30 = 0, r32 = 0;
    GetRegister(kRegTrigger, &r30);
    GetRegister(kRegReadMode, &r32);
    // Bits 0 to 2 are cleared in both registers in every case, and each branch then resets the
    // other register's skip field, so the two kinds of skipping are not left on together. Fields
    // outside the masks survive: 0x8000 in register 32 becomes 0x8018 for s = 1.
    r30 &= ~0x07;
    r32 &= ~0x07;
    if (s == 1) {
        r30 &= ~0x3C;
        r32 |= 0x18;
    } else if (s == 2) {
        r30 |= 0x0C;
        r32 &= ~0x1F;
    } else {
        r30 &= ~0x3C;
        r32 &= ~0x1F;
    }
    SetRegister(kRegRowStart, y + 12);
    SetRegister(kRegColumnStart, x + 20);
    SetRegister(kRegRows, H - 1);
    SetRegister(kRegColumns, W - 1);
    SetRegister(kRegTrigger, r30);
    SetRegister(kRegReadMode, r32);
}

// ---- Q068 -------------------------------------------------------------------

namespace {

constexpr int kQ068RegMode = 1;
constexpr int kQ068VerMirrorBit = 0x10;
constexpr int kQ068ExposureMax = 124;

}  // namespace

CLyrQ068Property::CLyrQ068Property()
{
    m_fullWidth = 1328;
    m_fullHeight = 1048;
    SetLyrWindowRecords(m_records, 1328, 1048);
    // The maximum of 119 keeps g / 30 between 0 and 3, which fits the two bits
    // SetDigitalGlobalGain allows for it.
    SetRangeRecord(m_records[kSettingDigitalGlobalGain], {1, 119, 104, -1, 1, 0});
    SetRangeRecord(m_records[kSettingShutter], {1, 1082, 1049, -1, 1, 0});
    SetOutputFormat(5);
    // The colour order of the unmirrored full frame; a vertical mirror of
    // an even-height window moves it through the Bayer computation.
    m_baseBayerType = 2;
}

HRESULT CLyrQ068Property::SetRegister(int address, int value)
{
    // The shadow keeps the low byte, the same part that the packet carries. Addresses beyond it
    // are still sent but cannot be read back.
    if (address >= 0 && address < kShadowSize)
        m_shadow[address] = value & 0xFF;
    // The packet buffer is a member and is reused, so it is cleared to keep old bytes out of the
    // unused tail.
    std::memset(m_packet, 0, sizeof(m_packet));
    m_packet[0] = 4;
    m_packet[1] = 2;
    m_packet[2] = static_cast<uint8_t>(address);
    m_packet[3] = static_cast<uint8_t>(value);
    return m_usb.SendPacket(m_packet) ? kOk : kFail;
}

HRESULT CLyrQ068Property::GetRegister(int address, int* value)
{
    if (address < 0 || address >= kShadowSize)
        return kNotImpl;
    *value = m_shadow[address];
    return kOk;
}

HRESULT CLyrQ068Property::SetHorMirror(int on)
{
    // An unsupported mirror gives kFail, a value the record does not admit gives kInvalidArg. No
    // register is written here: ReadFrame looks at the record and reverses the lines.
    if (!m_records[kSettingHorMirror].supported)
        return kFail;
    if (AdmitSetting(*this, kSettingHorMirror, on) != kOk)
        return kInvalidArg;
    return CMirelDevicePropertyImpl::SetHorMirror(on);
}

HRESULT CLyrQ068Property::SetVerMirror(int on)
{
    if (!m_records[kSettingVerMirror].supported)
        return kFail;
    if (AdmitSetting(*this, kSettingVerMirror, on) != kOk)
        return kInvalidArg;
    int mode = 0;
    if (GetRegister(kQ068RegMode, &mode) != kOk)
        return kFail;
    // Only bit 4 changes: mode 2 becomes 0x12 with the mirror on and 2 again with it off.
    mode = on ? mode | kQ068VerMirrorBit : mode & ~kQ068VerMirrorBit;
    if (SetRegister(kQ068RegMode, mode) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetVerMirror(on);
}

HRESULT CLyrQ068Property::SetDigitalGlobalGain(int gain)
{
    const int g = ClampToRecord(m_records[kSettingDigitalGlobalGain], gain);
    // The code is split into a low byte and five high bits, and 21 copies the two-bit step g / 30
    // into three neighbouring bit pairs. Gain 104 has code 896, so registers 28, 29 and 30 get
    // 0x80, 3 and 63. The first failed write ends the chain.
    const int code = LyrQ068GainCode(g);
    const bool ok = SetRegister(28, code & 0xFF) == kOk && SetRegister(29, (code >> 8) & 0x1F) == kOk &&
                    SetRegister(30, ((g / 30) & 3) * 21) == kOk;
    if (!ok)
        return kFail;
    m_records[kSettingDigitalGlobalGain].value = g;
    return kOk;
}

// The sensor counts the exposure back from the longest one.
HRESULT CLyrQ068Property::SetShutter(int value)
{
    const MirelSettingRecord& r = m_records[kSettingShutter];
    const int longest = r.maximum;
    const int s = ClampToRecord(r, value);
    // Both the longest exposure and the distance from it are written, low byte first. With a
    // maximum of 1082 (0x43A), registers 124 and 125 get 0x3A and 4; an exposure of 1049 leaves
    // 33, so registers 8 and 9 get 33 and 0.
    const bool ok = SetRegister(kQ068ExposureMax, longest & 0xFF) == kOk &&
                    SetRegister(kQ068ExposureMax + 1, (longest >> 8) & 0xFF) == kOk &&
                    SetRegister(kRegExposureHigh, (longest - s) & 0xFF) == kOk &&
                    SetRegister(kRegExposure, ((longest - s) >> 8) & 0xFF) == kOk;
    if (!ok)
        return kFail;
    m_records[kSettingShutter].value = s;
    return kOk;
}

int CLyrQ068Property::ComputeBayerMode()
{
    return ComputeBayerModeMirrored(m_baseBayerType, LyrBayerWindow(m_records));
}

void CLyrQ068Property::ApplyWindow()
{
    int x = 0, y = 0, w = 0, h = 0;
    GetROI(&x, &y, &w, &h);
    // Width and height share register 26: the width's top three bits sit low, the height's low
    // four bits high. For 1328x1048, registers 25 to 27 get 0x30, 0x85 and 0x41. Registers 22 to
    // 24 pack x and y the same way. The line value w + 328 = 1656 is shifted by four bits and
    // gives 128 and 103.
    const LyrStep sensor[] = {
        {kQ068RegMode, 2}, {126, ((w + 328) << 4) & 0xFF},           {127, ((w + 328) >> 4) & 0xFF},
        {25, w & 0xFF},    {26, ((h << 4) & 0xFF) | ((w >> 8) & 7)}, {27, (h >> 4) & 0x7F},
        {22, x & 0xFF},    {23, ((x >> 8) & 7) | ((y << 4) & 0xFF)}, {24, (y >> 4) & 0x7F},
    };
    RunLyrTable(*this, sensor);
    const uint32_t count = static_cast<uint32_t>(LyrPixelCount(w, h));
    // The count goes out low byte first: 0x153C80 becomes 0x80, 0x3C, 0x15 and 0.
    for (int i = 0; i < 4; ++i)
        SetFpgaRegister(i, static_cast<int>((count >> (8 * i)) & 0xFF));
    // Register 32 is 0 while the size bytes change and returns to 1 as the last step, so the order
    // of this list matters.
    const int fpga[][2] = {
        {32, 0},
        {33, 46},
        {34, 0},
        {35, 22},
        {36, 0},
        {37, w & 0xFF},
        {38, (w >> 8) & 0xFF},
        {39, h & 0xFF},
        {40, (h >> 8) & 0xFF},
        {32, 1},
    };
    for (const auto& f : fpga)
        SetFpgaRegister(f[0], f[1]);
    RestoreSampleWidth();
    // Register 1 was just overwritten: the vertical mirror goes back in.
    int on = 0;
    GetVerMirror(&on);
    SetVerMirror(on);
}

int CLyrQ068Property::InitSensorRegisters()
{
    // Registers 124 to 127 get the same values that SetShutter and ApplyWindow work out for a
    // maximum of 1082 and a width of 1328. Change them together.
    static const LyrStep kTable[] = {
        {0, 12}, {kQ068RegMode, 2}, {3, 2}, {4, 19}, {124, 58}, {125, 4}, {126, 128}, {127, 103}, {38, 0}, {8, 1},
    };
    RunLyrTable(*this, kTable);
    const int fpga[][2] = {{33, 46}, {34, 0}, {35, 22}, {36, 0}, {37, 0}, {38, 5}, {39, 0}, {40, 4}, {32, 1}};
    for (const auto& f : fpga)
        SetFpgaRegister(f[0], f[1]);
    return 1;
}

// The camera does not mirror lines itself: a horizontal mirror reverses
// each line of the frame read, within the frame's own width.
int CLYRQ068::ReadFrame(void* raw)
{
    if (!CLyrWindowedDevice::ReadFrame(raw))
        return 0;
    // Reversal runs only after a successful read and is bounded by the frame's byte count. The
    // sample size is passed so that the two bytes of a wide sample keep their order.
    if (m_property.Record(kSettingHorMirror).value)
        ReverseLines(static_cast<uint8_t*>(raw), static_cast<size_t>(FrameBytes()), m_imageWidth, m_imageHeight,
                     m_eightBitTransfer ? 1 : 2);
    return 1;
}
