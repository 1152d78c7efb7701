/*
 * Drives two image sensors with 8-bit registers, Q016 and Q017, through a shared property class
 * that turns camera settings into register reads and writes. As a rule a setter changes the sensor
 * first and passes the value to the base class for storing once the transfers have succeeded, so a
 * failed transfer leaves the old value in m_records. Getters mostly read the sensor back, and
 * several refresh the record on the way. The models add their own gain, exposure and start-up
 * sequence. PrepareCapture works from the stored window and subsampling codes, so those have to be
 * set before a capture is prepared.
 */
#include "device/models/usb2/MirelUsb2ByteSensor.h"

#include <algorithm>
#include <cstdlib>

#include "device/image/SablonImageImpl.h"
#include "device/models/usb2/Usb2GeometrySoc.h"

using namespace mirel;

namespace {

// Some settings are spread over several registers. An exposure keeps bits 1-0 in 0x04, bits 9-2 in
// 0x10 and the rest in 0xA1; a gain keeps its low byte in 0x00 and its higher bits in 0x03, in a
// field that differs between the two models.
enum {
    kRegGainLow = 0x00,
    kRegGainHigh = 0x03,
    kRegExposureLow = 0x04,
    kRegExposureMid = 0x10,
    kRegAuto = 0x13,
    kRegGainDone = 0x14,
    kRegMirror = 0x1E,
    kRegNight = 0x3B,
    kRegCanceling = 0x3E,
    kRegEdge = 0x3F,
    kRegAutoFilter = 0x42,
    kRegBrightness = 0x55,
    kRegLens = 0x66,
    kRegDenoise = 0x70,
    kRegGamma = 0x7A,
    kRegExposureHigh = 0xA1,
};

// Bits of the automatic-control register 0x13.
enum { kAutoExposure = 0, kAutoWhiteBalance = 1, kAutoGain = 2 };
// Bits of register 0x42.
enum { kAutoEdge = 6, kAutoDenoise = 7 };

// The curve and its fifteen points, 0x7A-0x89; curves past the last take it.
constexpr int kGammaCurves = 7;
// Column 0 goes to 0x7A and columns 1-15 to 0x7B-0x89. From column 1 on each row rises, so a new
// curve should keep that order to stay monotonic.
constexpr uint8_t kGammaTable[kGammaCurves][16] = {
    {18, 8, 21, 36, 69, 85, 106, 120, 135, 150, 163, 180, 195, 214, 230, 242},
    {25, 59, 75, 96, 123, 133, 142, 150, 157, 163, 169, 181, 191, 208, 223, 237},
    {28, 48, 63, 84, 111, 121, 130, 139, 146, 153, 160, 172, 183, 202, 219, 235},
    {32, 28, 40, 60, 90, 104, 118, 128, 136, 143, 150, 163, 175, 196, 215, 232},
    {44, 17, 26, 42, 66, 76, 86, 95, 103, 112, 120, 135, 149, 175, 200, 223},
    {53, 9, 15, 27, 48, 57, 67, 75, 84, 92, 100, 116, 132, 161, 189, 216},
    {32, 5, 16, 39, 76, 91, 104, 117, 128, 139, 148, 163, 175, 196, 215, 232},
};

// Colour saturation: seven registers a step; steps outside 1-4 take row 0.
constexpr uint8_t kSaturationRegisters[7] = {0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x58};
// Each column belongs to the register at the same index in kSaturationRegisters, so the two arrays
// must be changed together. Columns 0, 1 and 5 are equal within a row and grow from row to row;
// columns 2 and 6 are the same in every row.
constexpr uint8_t kSaturationTable[5][7] = {
    {64, 64, 0, 17, 47, 64, 0x9E},     {102, 102, 0, 27, 75, 102, 0x9E},  {128, 128, 0, 34, 94, 128, 0x9E},
    {153, 153, 0, 40, 112, 153, 0x9E}, {192, 192, 0, 51, 141, 192, 0x9E},
};

constexpr int kProgrammableGammaPoints = 16;

}  // namespace

// ---- Q016's start-up table ----------------------------------------------------------

// The first sixteen set the clock and the reset state; the rest run through
// the registers in ascending order, gamma curve 6 among them.
const Usb2ByteWrite kQ016InitTable[kQ016InitWrites] = {
    {0x12, 0x80}, {0x01, 0x80}, {0x02, 0x80}, {0x03, 0x1B}, {0x04, 0x02}, {0x05, 0x2C}, {0x06, 0x2C}, {0x07, 0x2A},
    {0x08, 0x2B}, {0x0E, 0x61}, {0x0F, 0x42}, {0x10, 0x41}, {0x11, 0x00}, {0x12, 0x03}, {0x13, 0xE7}, {0x14, 0x3A},
    {0x15, 0x00}, {0x16, 0x00}, {0x17, 0x13}, {0x18, 0x01}, {0x19, 0x02}, {0x1A, 0x7A}, {0x1B, 0x00}, {0x1C, 0x7F},
    {0x1D, 0xA2}, {0x1E, 0x04}, {0x20, 0x00}, {0x24, 0x75}, {0x25, 0x63}, {0x26, 0xA5}, {0x27, 0x80}, {0x28, 0x80},
    {0x29, 0x00}, {0x2A, 0x00}, {0x2B, 0x00}, {0x2C, 0x80}, {0x2D, 0x00}, {0x2E, 0x00}, {0x2F, 0x00}, {0x30, 0x08},
    {0x31, 0x30}, {0x32, 0x24}, {0x33, 0x00}, {0x34, 0x04}, {0x35, 0x80}, {0x36, 0x80}, {0x37, 0x80}, {0x38, 0x80},
    {0x39, 0x80}, {0x3A, 0x80}, {0x3B, 0xCC}, {0x3C, 0x68}, {0x3D, 0x92}, {0x3E, 0x0C}, {0x3F, 0x82}, {0x40, 0xC0},
    {0x41, 0x00}, {0x42, 0xC0}, {0x43, 0x0A}, {0x44, 0xF0}, {0x45, 0x46}, {0x46, 0x62}, {0x47, 0x2A}, {0x48, 0x3C},
    {0x49, 0x48}, {0x4A, 0xEC}, {0x4B, 0xE8}, {0x4C, 0xE8}, {0x4D, 0x40}, {0x4E, 0x58}, {0x4F, 0x98}, {0x50, 0x98},
    {0x51, 0x00}, {0x52, 0x28}, {0x53, 0x70}, {0x54, 0x98}, {0x55, 0x80}, {0x56, 0x40}, {0x57, 0x80}, {0x58, 0x1A},
    {0x59, 0x88}, {0x5A, 0x88}, {0x5B, 0x44}, {0x5C, 0x67}, {0x5D, 0x49}, {0x5E, 0x0E}, {0x5F, 0x04}, {0x60, 0x20},
    {0x61, 0x05}, {0x62, 0x08}, {0x63, 0xE4}, {0x64, 0x1F}, {0x65, 0x00}, {0x66, 0x01}, {0x67, 0x92}, {0x68, 0x10},
    {0x69, 0x5D}, {0x6A, 0x20}, {0x6B, 0x0A}, {0x6C, 0x40}, {0x6D, 0x21}, {0x6E, 0x00}, {0x6F, 0x9D}, {0x70, 0x04},
    {0x71, 0x00}, {0x72, 0x00}, {0x73, 0x00}, {0x74, 0x00}, {0x75, 0x00}, {0x76, 0x00}, {0x77, 0x00}, {0x78, 0x00},
    {0x79, 0x00}, {0x7A, 0x20}, {0x7B, 0x05}, {0x7C, 0x10}, {0x7D, 0x27}, {0x7E, 0x4C}, {0x7F, 0x5B}, {0x80, 0x68},
    {0x81, 0x75}, {0x82, 0x80}, {0x83, 0x8B}, {0x84, 0x94}, {0x85, 0xA3}, {0x86, 0xAF}, {0x87, 0xC4}, {0x88, 0xD7},
    {0x89, 0xE8}, {0x8A, 0x00}, {0x8B, 0x00}, {0x8C, 0x00}, {0x8D, 0x00}, {0x8E, 0x00}, {0x8F, 0x00}, {0x90, 0x05},
    {0x91, 0x01}, {0x92, 0x03}, {0x93, 0x00}, {0x94, 0x00}, {0x95, 0x00}, {0x96, 0x00}, {0x97, 0x00}, {0x98, 0x00},
    {0x9E, 0x02}, {0x9E, 0x02}, {0xCD, 0x00},
};

// ---- what both models share -----------------------------------------------------

CUsb2ByteSensorProperty::CUsb2ByteSensorProperty(int fullWidth, int fullHeight)
    : m_fullWidth(fullWidth), m_fullHeight(fullHeight)
{
    // A record begins with minimum, maximum, default and current value. The largest offset leaves
    // room for the smallest window: with 1280 columns x ends at 1276, where a window 4 wide still
    // fits.
    m_records[kSettingRegionX] = {0, fullWidth - 4, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, fullHeight - 3, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, fullWidth, fullWidth, fullWidth, 1, 0};
    m_records[kSettingRegionHeight] = {3, fullHeight, fullHeight, fullHeight, 1, 0};
    m_records[kSettingHorMirror] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingVerMirror] = {0, 1, 0, 0, 1, 0};
    // The current value is taken over from the record as it stands, so this changes the range and
    // the default but not the exposure already stored.
    m_records[kSettingShutter] = {1, 65535, 1000, m_records[kSettingShutter].value, 1, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
}

// Addresses beyond the byte are refused: folding them onto one register
// would change a register the caller never named.
HRESULT CUsb2ByteSensorProperty::SetRegister(int address, int value)
{
    if (address < 0 || address > 255)
        return kInvalidArg;
    return SetRegisterB(address, value);
}

// An address outside 0-255 returns before *value is touched; for the others ReadByte fills *value.
HRESULT CUsb2ByteSensorProperty::GetRegister(int address, int* value)
{
    if (address < 0 || address > 255)
        return kInvalidArg;
    return ReadByte(address, value);
}

// Fills *value even when the transfer fails, so callers must test the result before they use it.
// The mask keeps the answer within 0-255, which lets callers shift and combine it without meeting
// a sign or stray high bits.
HRESULT CUsb2ByteSensorProperty::ReadByte(int address, int* value)
{
    int byte = 0;
    const HRESULT hr = GetRegisterB(address, &byte);
    *value = byte & 0xFF;
    return hr;
}

// Read-modify-write of one register. Bits outside `mask` keep their state and bits of `bits`
// outside it are dropped, so a caller may pass a whole value and let the mask pick its part: a
// register at 0xC5 with mask 0x03 and bits 1000 becomes 0xC4. If the read fails nothing is
// written, since the bits to keep are unknown.
HRESULT CUsb2ByteSensorProperty::ReplaceBits(int address, int mask, int bits)
{
    int value = 0;
    HRESULT hr = ReadByte(address, &value);
    if (hr != kOk)
        return hr;
    return SetRegisterB(address, (value & ~mask) | (bits & mask));
}

// Answers one register bit as 0 or 1 and copies it into record `id`, so the stored setting follows
// the sensor. After a failed read both *on and the record stay as they were.
HRESULT CUsb2ByteSensorProperty::ReadBit(int address, int bit, int id, int* on)
{
    int value = 0;
    const HRESULT hr = ReadByte(address, &value);
    if (hr != kOk)
        return hr;
    *on = (value >> bit) & 1;
    m_records[id].value = *on;
    return kOk;
}

// Bit 5 is set for the value 1 and cleared for others. The vertical mirror sits in bit 4 of the
// same register, so a plain write here would undo it.
HRESULT CUsb2ByteSensorProperty::SetHorMirror(int on)
{
    const HRESULT hr = ReplaceBits(kRegMirror, 0x20, on == 1 ? 0x20 : 0);
    return hr != kOk ? hr : CMirelDevicePropertyImplUSB::SetHorMirror(on);
}

HRESULT CUsb2ByteSensorProperty::SetVerMirror(int on)
{
    const HRESULT hr = ReplaceBits(kRegMirror, 0x10, on == 1 ? 0x10 : 0);
    return hr != kOk ? hr : CMirelDevicePropertyImplUSB::SetVerMirror(on);
}

HRESULT CUsb2ByteSensorProperty::GetHorMirror(int* on) { return ReadBit(kRegMirror, 5, kSettingHorMirror, on); }
HRESULT CUsb2ByteSensorProperty::GetVerMirror(int* on) { return ReadBit(kRegMirror, 4, kSettingVerMirror, on); }

// The sensor's own switch answers; the stored one stays.
HRESULT CUsb2ByteSensorProperty::GetAutoWhiteBalance(int* on)
{
    int value = 0;
    const HRESULT hr = ReadByte(kRegAuto, &value);
    if (hr != kOk)
        return hr;
    *on = (value >> kAutoWhiteBalance) & 1;
    return kOk;
}

// The sensor always sends its whole frame.
HRESULT CUsb2ByteSensorProperty::SetROI(int, int, int, int)
{
    // The requested window is dropped and the call still succeeds, so a caller must read the
    // window back to learn what it gets. Storing the full frame keeps GetROI, and the buffer sizes
    // PrepareCapture derives from it, in step with what the sensor sends.
    StoreWindow(0, 0, m_fullWidth, m_fullHeight);
    return kOk;
}

// Turns the stored window and the two subsampling codes into picture size, raw line width and
// sample count by way of TwoByteFrame. The members are filled before the base class runs its own
// preparation, so that it finds the figures of this capture and not those of the last one.
int CUsb2ByteSensorDevice::PrepareCapture()
{
    CMirelDeviceProperty* p = GetProperty();
    int x = 0, y = 0, w = 0, h = 0, codeX = 0, codeY = 0;
    p->GetROI(&x, &y, &w, &h);
    p->GetSubSampleX(&codeX);
    p->GetSubSampleY(&codeY);
    const Usb2TwoByteFrame f = TwoByteFrame(w, h, codeX, codeY);
    m_imageWidth = f.width;
    m_imageHeight = f.height;
    m_headerOffset = 0;
    m_rawLineWidth = f.geometry.linePitch;
    m_pixelCount = static_cast<int>(f.geometry.sampleCount);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// ---- Q016 -------------------------------------------------------------------

CMirelDeviceUSBQ016::CPropertyImpl::CPropertyImpl() : CUsb2ByteSensorProperty(1280, 1024)
{
    m_records[kSettingDigitalGlobalGain] = {0, 191, 63, 63, 1, 0};
    m_records[kSettingWhitePixelCanceling] = {0, 1, 0, m_records[kSettingWhitePixelCanceling].value, 1, 0};
    m_records[kSettingBlackPixelCanceling] = {0, 1, 0, m_records[kSettingBlackPixelCanceling].value, 1, 0};
    m_records[kSettingDenoise] = {-1, 255, 0, m_records[kSettingDenoise].value, -1, 0};
    // For night mode -1 means off, while for edge enhancement and denoising it means that the
    // sensor chooses the strength itself.
    m_records[kSettingNightMode] = {-1, 5, -1, m_records[kSettingNightMode].value, 1, 0};
    m_records[kSettingEdgeEnhance] = {-1, 15, -1, m_records[kSettingEdgeEnhance].value, 1, 0};
    m_records[kSettingSaturation] = {0, 5, 0, m_records[kSettingSaturation].value, 1, 0};
    m_records[kSettingBrightness] = {-127, 127, 0, m_records[kSettingBrightness].value, 1, 0};
    m_records[kSettingGamma] = {0, 6, 0, m_records[kSettingGamma].value, 1, 0};
    static const int kPointDefaults[15] = {2, 7, 31, 73, 90, 106, 121, 135, 148, 159, 175, 187, 207, 238, 238};
    // The records from kSettingGamma on run parallel to registers 0x7A-0x89: the curve's own
    // record first, then one for each point. The programmable gamma methods rely on this when they
    // add the same id to both bases, so these setting ids must stay consecutive.
    for (int i = 0; i < 15; ++i)
        m_records[kSettingGamma + 1 + i] = {0, 255, kPointDefaults[i], m_records[kSettingGamma + 1 + i].value, 1, 0};
}

// Modes 0 and 3 switch the sensor's own balance and take the image
// buffer's gains back to neutral; other modes leave it to the image buffer.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetAutoWhiteBalance(int mode)
{
    if (mode == 0 || mode == 3) {
        const HRESULT hr = ReplaceBits(kRegAuto, 1 << kAutoWhiteBalance, mode == 3 ? 1 << kAutoWhiteBalance : 0);
        if (hr != kOk)
            return hr;
        // The gains are reset only after the sensor has accepted the switch. Left in place, they
        // would colour the picture on top of the sensor's own balance. Image() may answer null,
        // and then there is nothing to reset.
        if (CSablonImageImpl* image = Image()) {
            image->SetRedGain(100);
            image->SetGreenGain(100);
            image->SetBlueGain(100);
        }
    }
    return CUsb2ByteSensorProperty::SetAutoWhiteBalance(mode);
}

// Changes one switch and keeps its neighbours: gain, white balance and exposure share 0x13, edge
// and denoise share 0x42. Plain on/off settings such as lens correction use it too.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetAutoBit(int address, int bit, bool on)
{
    return ReplaceBits(address, 1 << bit, on ? 1 << bit : 0);
}

// A negative gain hands the gain to the sensor; the record keeps the last
// manual one.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    // The automatic switch is settled before the gain is written, since a sensor still in
    // automatic mode would go on choosing the gain itself.
    HRESULT hr = SetAutoBit(kRegAuto, kAutoGain, gain < 0);
    if (gain < 0 || hr != kOk)
        return hr;
    const int g = std::clamp(gain, 0, 191);
    if ((hr = SetRegisterB(kRegGainLow, g)) != kOk)
        return hr;
    // Gain bits 9-8 belong in bits 7-6 of this register, hence the shift by 2 and not by 8. Up to
    // the limit of 191 they are zero, so this clears the field and keeps the low six bits.
    if ((hr = ReplaceBits(kRegGainHigh, 0xC0, (g >> 2) & 0xC0)) != kOk)
        return hr;
    // The byte read is not used, but the read must succeed: if it fails, the sensor already has
    // the new gain while the record keeps the old one.
    int done = 0;
    if ((hr = ReadByte(kRegGainDone, &done)) != kOk)
        return hr;
    return CUsb2ByteSensorProperty::SetDigitalGlobalGain(g);
}

HRESULT CMirelDeviceUSBQ016::CPropertyImpl::GetDigitalGlobalGain(int* gain)
{
    int automatic = 0, low = 0, high = 0;
    HRESULT hr = ReadByte(kRegAuto, &automatic);
    if (hr != kOk)
        return hr;
    // Answers -1 to match the negative value that switches automatic gain on, and leaves the
    // record with the last manual gain.
    if (automatic & (1 << kAutoGain))
        return Report(gain, -1);
    if ((hr = ReadByte(kRegGainLow, &low)) != kOk || (hr = ReadByte(kRegGainHigh, &high)) != kOk)
        return hr;
    // Undoes the split of the setter: bits 7-6 of the high register return to bits 9-8, so 0x40
    // there adds 256.
    return Report(gain, (high & 0xC0) << 2 | low);
}

// A negative value switches automatic exposure on and returns before the exposure registers or the
// record are touched, so the last manual time stays stored.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetShutter(int value)
{
    HRESULT hr = SetAutoBit(kRegAuto, kAutoExposure, value < 0);
    if (value < 0 || hr != kOk)
        return hr;
    // An exposure of 5001 splits into 1 for 0x04, 226 for 0x10 and 4 for 0xA1, as 4 * 1024 + 226 *
    // 4 + 1. For 0x10 the value is passed on uncut, here 1250, and its low byte is the part that
    // counts. The parts go out one after the other, so an error midway leaves the sensor with a
    // mix of old and new bits and the record with the old exposure.
    const int v = std::clamp(value, 1, 65535);
    if ((hr = ReplaceBits(kRegExposureLow, 0x03, v)) != kOk)
        return hr;
    if ((hr = SetRegisterB(kRegExposureMid, v >> 2)) != kOk)
        return hr;
    if ((hr = SetRegisterB(kRegExposureHigh, (v >> 10) & 0x3F)) != kOk)
        return hr;
    return CUsb2ByteSensorProperty::SetShutter(v);
}

HRESULT CMirelDeviceUSBQ016::CPropertyImpl::GetShutter(int* value)
{
    int automatic = 0, low = 0, mid = 0, high = 0;
    HRESULT hr = ReadByte(kRegAuto, &automatic);
    if (hr != kOk)
        return hr;
    // In automatic mode the exposure registers are not read at all, and the record keeps the
    // manual time.
    if (automatic & (1 << kAutoExposure))
        return Report(value, -1);
    if ((hr = ReadByte(kRegExposureLow, &low)) != kOk || (hr = ReadByte(kRegExposureMid, &mid)) != kOk ||
        (hr = ReadByte(kRegExposureHigh, &high)) != kOk)
        return hr;
    // Six bits from 0xA1, eight from 0x10 and two from 0x04 give back the 16-bit range the setter
    // accepts. The other bits of 0x04 and 0xA1 are masked off because they are not part of the
    // exposure.
    m_records[kSettingShutter].value = (high & 0x3F) << 10 | mid << 2 | (low & 3);
    return Report(value, m_records[kSettingShutter].value);
}

// Any non-zero value switches the correction on. Bit 2 is for white pixels and bit 3 of the same
// register for black ones, so each can be changed without the other.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetWhitePixelCanceling(int value)
{
    const HRESULT hr = SetAutoBit(kRegCanceling, 2, value != 0);
    return hr != kOk ? hr : CUsb2ByteSensorProperty::SetWhitePixelCanceling(value);
}

HRESULT CMirelDeviceUSBQ016::CPropertyImpl::GetWhitePixelCanceling(int* value)
{
    return ReadBit(kRegCanceling, 2, kSettingWhitePixelCanceling, value);
}

HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetBlackPixelCanceling(int value)
{
    const HRESULT hr = SetAutoBit(kRegCanceling, 3, value != 0);
    return hr != kOk ? hr : CUsb2ByteSensorProperty::SetBlackPixelCanceling(value);
}

HRESULT CMirelDeviceUSBQ016::CPropertyImpl::GetBlackPixelCanceling(int* value)
{
    return ReadBit(kRegCanceling, 3, kSettingBlackPixelCanceling, value);
}

// Unlike gain and exposure, the level is written in automatic mode as well: -1 sets bit 7 of 0x42,
// puts 255 into 0x70 and hands 255 to the base class. GetDenoise brings the record back to -1 once
// it sees the automatic bit.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetDenoise(int value)
{
    HRESULT hr = SetAutoBit(kRegAutoFilter, kAutoDenoise, value < 0);
    if (hr != kOk || (hr = SetRegisterB(kRegDenoise, value & 0xFF)) != kOk)
        return hr;
    return CUsb2ByteSensorProperty::SetDenoise(value & 0xFF);
}

HRESULT CMirelDeviceUSBQ016::CPropertyImpl::GetDenoise(int* value)
{
    int filter = 0, level = 0;
    HRESULT hr = ReadByte(kRegAutoFilter, &filter);
    if (hr != kOk)
        return hr;
    // The level is read only when the automatic bit is clear, which saves a transfer in automatic
    // mode.
    if (!(filter & (1 << kAutoDenoise)) && (hr = ReadByte(kRegDenoise, &level)) != kOk)
        return hr;
    m_records[kSettingDenoise].value = filter & (1 << kAutoDenoise) ? -1 : level;
    return Report(value, m_records[kSettingDenoise].value);
}

HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetEdgeEnhance(int value)
{
    HRESULT hr = SetAutoBit(kRegAutoFilter, kAutoEdge, value < 0);
    if (hr != kOk)
        return hr;
    // A manual strength is cut to 15, the most that the low four bits of 0x3F hold; without the
    // cut 16 would be masked to 0. A negative value leaves the strength register alone and goes on
    // to the base class unchanged.
    if (value >= 0) {
        value = std::min(value, 15);
        if ((hr = ReplaceBits(kRegEdge, 0x0F, value)) != kOk)
            return hr;
    }
    return CUsb2ByteSensorProperty::SetEdgeEnhance(value);
}

HRESULT CMirelDeviceUSBQ016::CPropertyImpl::GetEdgeEnhance(int* value)
{
    int filter = 0, edge = 0;
    HRESULT hr = ReadByte(kRegAutoFilter, &filter);
    if (hr != kOk)
        return hr;
    if (!(filter & (1 << kAutoEdge)) && (hr = ReadByte(kRegEdge, &edge)) != kOk)
        return hr;
    m_records[kSettingEdgeEnhance].value = filter & (1 << kAutoEdge) ? -1 : edge & 0x0F;
    return Report(value, m_records[kSettingEdgeEnhance].value);
}

// A failed curve write answers its error: the record must not claim a
// curve the sensor does not have.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetGamma(int curve)
{
    // The cast turns a negative curve into a very large number, so one comparison covers both
    // ends: -1 and 12 both take row 6. The base class still receives the curve as the caller gave
    // it.
    const unsigned row = std::min(static_cast<unsigned>(curve), static_cast<unsigned>(kGammaCurves - 1));
    for (int i = 0; i < 16; ++i) {
        const HRESULT hr = SetRegisterB(kRegGamma + i, kGammaTable[row][i]);
        if (hr != kOk)
            return hr;
    }
    return CUsb2ByteSensorProperty::SetGamma(curve);
}

// The registers hold the points of a curve but not its number, so the answer comes from the record
// and costs no transfer.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::GetGamma(int* curve)
{
    return Report(curve, m_records[kSettingGamma].value);
}

// Point ids are 0-15: the curve register and its fifteen points. Others
// would write unrelated registers (id 134 reaches the gain) and records.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetProgrammableGamma(int id, int value)
{
    if (id < 0 || id >= kProgrammableGammaPoints)
        return kInvalidArg;
    const HRESULT hr = SetRegisterB(kRegGamma + id, value);
    return hr != kOk ? hr : CUsb2ByteSensorProperty::SetProgrammableGamma(id, value);
}

// Reads the point from the sensor and not from the record, so it also sees points that SetGamma
// wrote as part of a curve.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::GetProgrammableGamma(int id, int* value)
{
    if (id < 0 || id >= kProgrammableGammaPoints)
        return kInvalidArg;
    int point = 0;
    const HRESULT hr = ReadByte(kRegGamma + id, &point);
    if (hr != kOk)
        return hr;
    m_records[kSettingGamma + id].value = point;
    return Report(value, point);
}

// Only bit 0 is changed, and any non-zero value sets it.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetLensCorrection(int value)
{
    const HRESULT hr = SetAutoBit(kRegLens, 0, value != 0);
    return hr != kOk ? hr : CUsb2ByteSensorProperty::SetLensCorrection(value);
}

HRESULT CMirelDeviceUSBQ016::CPropertyImpl::GetLensCorrection(int* value)
{
    return ReadBit(kRegLens, 0, kSettingLensCorrection, value);
}

// Night mode on in bit 7, its setting 0-3 in bits 6-5; settings past 3
// take 0.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetNightMode(int value)
{
    HRESULT hr;
    if (value < 0) {
        // Switching off clears bit 7 alone; the setting in bits 6-5 stays in the register but has
        // no say in what GetNightMode answers.
        hr = ReplaceBits(kRegNight, 0x80, 0);
    } else {
        const int setting = value >= 1 && value <= 3 ? value : 0;
        // The shift binds tighter than the OR, so setting 2 gives 0x80 | 0x40 = 0xC0. Mask 0xE0
        // replaces the old setting together with the switch and keeps bits 4-0.
        hr = ReplaceBits(kRegNight, 0xE0, 0x80 | setting << 5);
    }
    return hr != kOk ? hr : CUsb2ByteSensorProperty::SetNightMode(value);
}

HRESULT CMirelDeviceUSBQ016::CPropertyImpl::GetNightMode(int* value)
{
    int night = 0;
    const HRESULT hr = ReadByte(kRegNight, &night);
    if (hr != kOk)
        return hr;
    // 0xC0 reads back as 2. A setting of 7 was written as 0 and reads back as 0, so the record
    // then differs from what the setter was given.
    m_records[kSettingNightMode].value = night & 0x80 ? (night >> 5) & 3 : -1;
    return Report(value, m_records[kSettingNightMode].value);
}

// The step is stored as given, with no range test.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetSaturation(int step)
{
    const uint8_t* row = kSaturationTable[step >= 1 && step <= 4 ? step : 0];
    // An error ends the loop with the earlier registers already on the new step, while the record
    // keeps the old one.
    for (int i = 0; i < 7; ++i) {
        const HRESULT hr = SetRegisterB(kSaturationRegisters[i], row[i]);
        if (hr != kOk)
            return hr;
    }
    m_records[kSettingSaturation].value = step;
    return kOk;
}

// Sign in bit 7 (set for positive), magnitude in bits 6-0.
HRESULT CMirelDeviceUSBQ016::CPropertyImpl::SetBrightness(int value)
{
    // The absolute value is taken in 64 bits because the smallest int has no positive counterpart
    // in 32. The magnitude is masked, not clamped: 200 becomes 72.
    const int m = static_cast<int>(std::llabs(static_cast<long long>(value)) & 0x7F);
    // For example 5 is written as 0x85 and -5 as 0x05, while zero goes out as 0x80, a positive
    // sign with no magnitude.
    const HRESULT hr = SetRegisterB(kRegBrightness, value > 0 ? 0x80 | m : value < 0 ? m : 0x80);
    if (hr == kOk)
        m_records[kSettingBrightness].value = value > 0 ? m : value < 0 ? -m : 0;
    return hr;
}

// One pass, no pauses; a write that fails leaves the rest to go.
int CMirelDeviceUSBQ016::CPropertyImpl::InitSensorRegisters()
{
    // The order of the table matters: 0x12 is written first with 0x80 and again with 0x03 after
    // other registers, so the entries can neither be sorted nor reduced to one for each address.
    for (const Usb2ByteWrite& w : kQ016InitTable)
        SetRegisterB(w.address, w.value);
    return 1;
}

CMirelDeviceUSBQ016::~CMirelDeviceUSBQ016()
{
    // Stopping comes first so that the capture ends while the device is still open. Both calls
    // belong in this destructor, because once it has finished the Q016 part of the object, its
    // property object included, is gone.
    Stop();
    CloseDevice();
}

// ---- Q017 -------------------------------------------------------------------

CMirelDeviceUSBQ017::CPropertyImpl::CPropertyImpl() : CUsb2ByteSensorProperty(1600, 1200)
{
    // The top gain of 1024 needs eleven bits: 1024 >> 8 is 4, which fits the three-bit field that
    // SetDigitalGlobalGain uses in 0x03.
    m_records[kSettingDigitalGlobalGain] = {0, 1024, 63, m_records[kSettingDigitalGlobalGain].value, 1, 0};
}

// Here mode 1 hands the balance to the sensor, where Q016 uses mode 3, and every other mode clears
// the bit. The image buffer's gains are not reset.
HRESULT CMirelDeviceUSBQ017::CPropertyImpl::SetAutoWhiteBalance(int mode)
{
    const HRESULT hr = ReplaceBits(kRegAuto, 1 << kAutoWhiteBalance, mode == 1 ? 1 << kAutoWhiteBalance : 0);
    return hr != kOk ? hr : CUsb2ByteSensorProperty::SetAutoWhiteBalance(mode);
}

// The gain's bits above 7 replace the field of register 0x03: ORing them
// in would keep the bits of every larger gain set before.
HRESULT CMirelDeviceUSBQ017::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    const MirelSettingRecord& r = m_records[kSettingDigitalGlobalGain];
    // A gain of 600 is written as 2 into the low three bits of 0x03 and as 88 into 0x00. Negative
    // gains are raised to the minimum, as this model has no automatic gain behind them.
    const int g = std::clamp(gain, r.minimum, r.maximum);
    HRESULT hr = ReplaceBits(kRegGainHigh, 0x07, g >> 8);
    if (hr != kOk || (hr = SetRegisterB(kRegGainLow, g)) != kOk)
        return hr;
    return CUsb2ByteSensorProperty::SetDigitalGlobalGain(g);
}

HRESULT CMirelDeviceUSBQ017::CPropertyImpl::GetDigitalGlobalGain(int* gain)
{
    int low = 0;
    const HRESULT hr = ReadByte(kRegGainLow, &low);
    return hr != kOk ? hr : Report(gain, low);
}

// Each exposure field is replaced, not ORed into, so a shorter exposure
// after a longer one takes effect.
HRESULT CMirelDeviceUSBQ017::CPropertyImpl::SetShutter(int value)
{
    const MirelSettingRecord& r = m_records[kSettingShutter];
    const int v = std::clamp(value, r.minimum, r.maximum);
    // Bit 0 of 0x13 goes with every exposure change; whether it took is
    // not looked at.
    ReplaceBits(kRegAuto, 1 << kAutoExposure, 1 << kAutoExposure);
    // The same split as on Q016, but the field in 0xA1 is five bits wide here and six there, so
    // bits 7-5 of that register are kept.
    HRESULT hr = SetRegisterB(kRegExposureMid, v >> 2);
    if (hr != kOk || (hr = ReplaceBits(kRegExposureLow, 0x03, v)) != kOk ||
        (hr = ReplaceBits(kRegExposureHigh, 0x1F, v >> 10)) != kOk)
        return hr;
    return CUsb2ByteSensorProperty::SetShutter(v);
}

HRESULT CMirelDeviceUSBQ017::CPropertyImpl::GetShutter(int* value)
{
    int mid = 0, low = 0, high = 0;
    HRESULT hr;
    if ((hr = ReadByte(kRegExposureMid, &mid)) != kOk || (hr = ReadByte(kRegExposureLow, &low)) != kOk ||
        (hr = ReadByte(kRegExposureHigh, &high)) != kOk)
        return hr;
    // The mask 0x7FFF drops what bits 7-5 of 0xA1 contribute after the shift: 0xE4 there counts as
    // 4, which is 4096. No automatic state is reported, unlike on Q016.
    m_records[kSettingShutter].value = ((high << 10) & 0x7FFF) | ((mid << 2) & 0x3FF) | (low & 3);
    return Report(value, m_records[kSettingShutter].value);
}

// A camera whose sensor does not answer fails to open.
int CMirelDeviceUSBQ017::CPropertyImpl::InitSensorRegisters()
{
    // The bytes read are thrown away; what counts is that each transfer succeeds. The first
    // failure ends the sequence with 0, so later registers are not touched.
    int value = 0;
    for (int address : {0x0A, 0x46})
        if (ReadByte(address, &value) != kOk)
            return 0;
    if (SetRegisterB(0x46, 5) != kOk)
        return 0;
    for (int address : {0x12, 0x13, 0x17, 0x18, 0x00, 0x00, 0x12})
        if (ReadByte(address, &value) != kOk)
            return 0;
    return 1;
}

CMirelDeviceUSBQ017::~CMirelDeviceUSBQ017()
{
    Stop();
    CloseDevice();
}
