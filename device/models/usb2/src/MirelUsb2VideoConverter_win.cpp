/*
 * Drives a video decoder whose picture size follows the incoming signal instead of a window chosen
 * by the caller. TimingRow combines the sampling option, the detected standard and the frame rate
 * flag into one row of kTiming, and both GetROI and PrepareCapture take their geometry from it.
 * Register access passes through a table of readable and writable addresses before it reaches the
 * camera. PrepareCapture has to store the mono offset before it calls SetColorful, which derives
 * the first pixel from it. Several getters fall back on the settings records when the decoder
 * cannot be read.
 */
#include "device/models/usb2/MirelUsb2VideoConverter.h"

#include "device/models/common/MirelModelMath.h"
#include "device/image/SablonImage.h"
#include "device/models/usb2/MirelUsb2RegisterBodies.h"
#include "device/models/usb2/Usb2Geometry.h"

using namespace mirel;

namespace {

// These two ids index m_records just as the shared kSetting ids do.
constexpr int kSettingSamplingOption = 58;
constexpr int kSettingChannel = 59;
constexpr int kRegSampling = 13;
constexpr int kRegStatus = 136;
constexpr int kRegReset = 127;
constexpr int kColourCommand = 10;
constexpr int kInputCommand = 34;

enum : uint8_t { kRead = 1, kWrite = 2, kBoth = kRead | kWrite };

struct DecoderRegister {
    uint8_t resetDefault;
    uint8_t access;
};

// Works out one register's reset value and access rights. A number in none of the ranges, such as
// 31 or 141, gets access 0, so SetRegister and GetRegister both answer kNotImpl for it.
constexpr DecoderRegister Entry(int n)
{
    // Both ends are included.
    auto in = [n](int a, int b) { return n >= a && n <= b; };
    uint8_t access = 0;
    if (in(0, 3) || in(6, 14) || in(17, 22) || in(24, 30) || n == 32 || n == 38 || n == 40 || in(177, 187) ||
        in(192, 198) || n == 200 || in(202, 252))
        access = kBoth;
    else if (in(128, 140) || in(144, 176))
        access = kRead;
    else if (n == 127 || n == 199 || n == 201)
        access = kWrite;
    uint8_t def = 0;
    switch (n) {
    case 1: def = 0x15; break;
    case 3: def = 0x19; break;
    case 9:
    case 10:
    case 12:
    case 22:
    case 200: def = 0x80; break;
    case 13:
    case 198: def = 0x40; break;
    case 21:
    case 205: def = 0x01; break;
    case 26: def = 0x0C; break;
    case 27: def = 0x14; break;
    case 194: def = 0x04; break;
    case 203: def = 0x59; break;
    case 204: def = 0x03; break;
    case 252: def = 0x7F; break;
    default: def = in(208, 251) ? 0xFF : 0; break;
    }
    return {def, access};
}

DecoderRegister Decoder(int n) { return Entry(n); }

// Row = sampling option + 2 x standard, plus 8 with the high frame rate off.
constexpr int kTiming[16][6] = {
    {88, 720, 858, 12, 235, 263},  {88, 640, 780, 12, 235, 263}, {81, 720, 864, 16, 280, 313},
    {104, 768, 944, 16, 280, 313}, {0, 860, 858, 10, 240, 263},  {0, 860, 858, 10, 240, 263},
    {0, 860, 864, 15, 279, 313},   {0, 860, 864, 15, 279, 313},  {88, 720, 858, 12, 240, 263},
    {88, 640, 780, 12, 240, 263},  {81, 720, 864, 16, 285, 313}, {104, 768, 944, 16, 285, 313},
    {0, 860, 858, 10, 240, 263},   {0, 860, 858, 10, 240, 263},  {0, 860, 864, 15, 279, 313},
    {0, 860, 864, 15, 279, 313},
};

// Register 0 and register 32 for each input channel.
constexpr int kChannels[6][2] = {{0x00, 0}, {0x02, 0}, {0x00, 3}, {0x01, 3}, {0x08, 3}, {0x09, 3}};

// Also marks the record supported, so it suits only settings the decoder really offers.
void SetRecordRange(MirelSettingRecord& r, int minimum, int maximum, int def)
{
    r.minimum = minimum;
    r.maximum = maximum;
    r.def = def;
    r.supported = 1;
}

}  // namespace

CMirelDeviceUSBQ042::CPropertyImpl::CPropertyImpl()
{
    // The position limits are the full size less the smallest window: 860 - 4 and 944 - 3.
    // Position and size are unsupported because the timing row decides them.
    m_records[kSettingRegionX].maximum = 856;
    m_records[kSettingRegionX].supported = 0;
    m_records[kSettingRegionY].maximum = 941;
    m_records[kSettingRegionY].supported = 0;
    m_records[kSettingRegionWidth] = {4, 860, 860, 860, 0, 0};
    m_records[kSettingRegionHeight] = {3, 944, 944, 944, 0, 0};
    m_records[kSettingAnalogGlobalGain].supported = 0;
    m_records[kSettingDigitalGlobalGain].supported = 0;
    m_records[kSettingShutter].supported = 0;
    SetRecordRange(m_records[kSettingSaturation], 0, 255, Decoder(kRegSaturation).resetDefault);
    SetRecordRange(m_records[kSettingBrightness], 0, 255, Decoder(kRegBrightness).resetDefault);
    SetRecordRange(m_records[kSettingContrast], 0, 255, Decoder(kRegContrast).resetDefault);
    SetRecordRange(m_records[kSettingHue], 0, 255, Decoder(kRegHue).resetDefault);
    SetRecordRange(m_records[kSettingSamplingOption], 0, 1, 0);
    SetRecordRange(m_records[kSettingChannel], 0, 5, 0);
    m_sourceFormat = 6;
    SetOutputFormat(5);
}

// The decoder sends one format whatever is asked: the transfer stays at
// one byte a sample.
HRESULT CMirelDeviceUSBQ042::CPropertyImpl::SetTransMode(int)
{
    // Sends the same packet as SetColorful(0), whatever the argument. The colour state is put back
    // by the SetColorful call in PrepareCapture.
    if (GetAttachedDevice())
        Send({kColourCommand, 0});
    return kOk;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::SetROI(int, int, int, int)
{
    // The arguments are ignored and the largest frame is stored; GetROI later replaces the size
    // with that of the current signal.
    StoreWindow(0, 0, 860, 944);
    return kOk;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::GetROI(int* x, int* y, int* w, int* h)
{
    // Not a plain lookup: with a camera attached this reads the status register, so the answer can
    // change with the input signal. The height is twice the lines of one field.
    const int* row = TimingRow();
    *x = 0;
    *y = 0;
    *w = row[1];
    *h = 2 * row[4];
    m_records[kSettingRegionWidth].value = *w;
    m_records[kSettingRegionHeight].value = *h;
    return kOk;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::SetRegister(int address, int value)
{
    if (!GetAttachedDevice())
        return kFail;
    // The checks go from camera to range to access, each with its own error code. Only the low
    // byte of the value is sent.
    if (address < 0 || address >= m_registerCount)
        return kInvalidArg;
    if (!(Decoder(address).access & kWrite))
        return kNotImpl;
    return SetRegisterB(address, value & 0xFF);
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::GetRegister(int address, int* value)
{
    if (!GetAttachedDevice())
        return kFail;
    if (address < 0 || address >= m_registerCount)
        return kInvalidArg;
    if (!(Decoder(address).access & kRead))
        return kNotImpl;
    // A failed transfer sets *value to 0, while the earlier exits leave it untouched.
    int byte = 0;
    const HRESULT hr = GetRegisterB(address, &byte);
    *value = hr == kOk ? byte : 0;
    return hr;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::SetColorful(int on)
{
    // With no device of this class attached, the call succeeds but neither sends nor records
    // anything.
    auto* device = dynamic_cast<CMirelDeviceUSBQ042*>(GetAttachedDevice());
    if (!device)
        return kOk;
    SendOnDevice({kColourCommand, on ? 1 : 0});
    CMirelDevicePropertyImplUSB::SetColorful(on);
    // The first pixel lies twice as far into the buffer in colour as in mono, for example 20768
    // instead of 10384.
    device->SetFirstPixel(on ? 2 * m_monoOffset : m_monoOffset);
    return kOk;
}

// The records hold 0-255: a value outside is brought to its nearer end on
// both sides, so that the decoder and the record agree.
HRESULT CMirelDeviceUSBQ042::CPropertyImpl::SetPicture(int reg, int id, int value)
{
    const int v = value < 0 ? 0 : value > 255 ? 255 : value;
    const HRESULT hr = SetRegister(reg, v);
    if (hr == kOk)
        m_records[id].value = v;
    return hr;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::GetPicture(int reg, int id, int* value)
{
    // The read may have put 0 into *value before failing, so the record's value is written over
    // it. The caller gets kOk either way.
    if (GetRegister(reg, value) == kOk)
        m_records[id].value = *value;
    else
        *value = m_records[id].value;
    return kOk;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::GetIO(int* value)
{
    uint8_t answer[kUsbPacketSize];
    if (Query({kInputCommand}, answer) != kOk)
        return kFail;
    *value = answer[0] >> 1 & 1;
    return kOk;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::SetSamplingRate(int option)
{
    // The cast turns a negative option into a large number, so one comparison refuses both ends.
    if (static_cast<unsigned>(option) > 1)
        return kInvalidArg;
    int r13 = 0;
    HRESULT hr = GetRegister(kRegSampling, &r13);
    if (hr != kOk)
        return hr;
    // Only bit 7 selects the option; the other seven keep what was read. From 0x40, option 1 gives
    // 0xC0 and option 0 gives 0x40.
    r13 = (r13 & 0x7F) | (option == 1 ? 0x80 : 0);
    hr = SetRegister(kRegSampling, r13);
    if (hr == kOk)
        m_records[kSettingSamplingOption].value = option;
    return hr;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::GetSamplingRate(int* option)
{
    *option = m_records[kSettingSamplingOption].value;
    int status = 0;
    if (GetRegister(kRegStatus, &status) == kOk) {
        *option = 1 - (status & 1);
        m_records[kSettingSamplingOption].value = *option;
    }
    return kOk;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::SetHighFrameRate(int on)
{
    // Nothing is sent to the camera. The flag only picks the upper or lower half of kTiming the
    // next time TimingRow runs.
    m_highFrameRate = on;
    return kOk;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::GetHighFrameRate(int* on)
{
    *on = m_highFrameRate;
    return kOk;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::SetChannel(int channel)
{
    if (channel < 0 || channel > 5)
        return kInvalidArg;
    // The second register is written only if the first write succeeded, and the record changes
    // only after both.
    const HRESULT first = SetRegister(0, kChannels[channel][0]);
    if (first != kOk)
        return first;
    const HRESULT second = SetRegister(32, kChannels[channel][1]);
    if (second == kOk)
        m_records[kSettingChannel].value = channel;
    return second;
}

HRESULT CMirelDeviceUSBQ042::CPropertyImpl::GetChannel(int* channel)
{
    *channel = m_records[kSettingChannel].value;
    int r0 = 0, r32 = 0;
    if (GetRegister(0, &r0) == kOk && GetRegister(32, &r32) == kOk) {
        // Reverses kChannels. Channel 5 is stored as 0x09 and 3, which gives 1 | 4 = 5; channel 1
        // is stored as 0x02 and 0, which gives 1. If either read fails, the recorded channel
        // stands.
        if (r32 & 3)
            *channel = (r0 & 1) | ((r0 & 0x08) ? 4 : 2);
        else
            *channel = r0 >> 1 & 1;
        m_records[kSettingChannel].value = *channel;
    }
    return kOk;
}

int CMirelDeviceUSBQ042::CPropertyImpl::InitSensorRegisters()
{
    // The reset is written first so that the picture settings below are not undone by it. They
    // come from the records' defaults, not from the current values, so earlier adjustments are
    // dropped.
    SetRegister(kRegReset, 0);
    SetTransMode(1);
    SetSaturation(m_records[kSettingSaturation].def);
    SetContrast(m_records[kSettingContrast].def);
    SetBrightness(m_records[kSettingBrightness].def);
    SetHue(m_records[kSettingHue].def);
    return 1;
}

int CMirelDeviceUSBQ042::CPropertyImpl::DetectVideoStandard()
{
    int status = 0;
    if (GetRegister(kRegStatus, &status) != kOk)
        return 0;
    // The result is an index into kTiming, not an error code; 0 also covers a failed read. The
    // values in each pair differ only in bit 0, which GetSamplingRate reads separately.
    switch (status & 0x0F) {
    case 2:
    case 3: return 1;
    case 4:
    case 5: return 2;
    case 10:
    case 11: return 3;
    default: return 0;
    }
}

const int* CMirelDeviceUSBQ042::CPropertyImpl::TimingRow()
{
    int option = 0, fast = 0;
    GetSamplingRate(&option);
    const int standard = DetectVideoStandard();
    GetHighFrameRate(&fast);
    // The largest index is 1 + 6 + 8 = 15, the last row. Option 1 and standard 1 with the flag off
    // give row 11, a 768 x 570 picture.
    return kTiming[(option & 1) + 2 * standard + (fast ? 0 : 8)];
}

CMirelDeviceUSBQ042::~CMirelDeviceUSBQ042()
{
    Stop();
    CloseDevice();
}

int CMirelDeviceUSBQ042::PrepareCapture()
{
    // The row is fetched once, so that all figures below belong to the same signal even if the
    // input changes meanwhile.
    const int* r = m_property.TimingRow();
    m_property.SetFieldDistance((r[5] - 1) * r[2]);
    m_imageWidth = r[1];
    m_imageHeight = 2 * r[4];
    m_rawLineWidth = r[2];
    // Skips the lines above the picture and the samples left of it. Row 0 gives 88 + 858 * 12 =
    // 10384.
    const int mono = r[0] + r[2] * r[3];
    m_property.SetMonoOffset(mono);
    m_headerOffset = mono;
    // For row 0 this is 2 * 858 * 510 = 875160 before rounding up to a whole block. The 2LL makes
    // the product 64 bits wide.
    m_pixelCount = static_cast<int>(RoundUpToBlock(2LL * r[2] * (r[3] + r[4] + r[5]), kUsb2SampleBlock));
    m_property.SetFrameRecords(r[1], 2 * r[4]);
    CMirelDeviceImplUSB::PrepareCapture();
    int colourful = 1;
    m_property.GetColorful(&colourful);
    // Comes after SetMonoOffset because it uses that offset, and sends the colour command again
    // for this capture.
    m_property.SetColorful(colourful);
    return 1;
}
