/*
 * Drives two cameras that are not set through plain sensor registers. Q100 has a processor of its
 * own: each setting becomes a framed command from Fx3CommandFrame, and automatic gain and exposure
 * are merely switched on or off there. Q103 is reached through a group of FPGA registers that pass
 * an address and a value on to the sensor, and its exposure loop runs on the host after each
 * frame. Both keep the current settings in the shared records, which the setters read to combine
 * or limit values.
 */
#include "device/models/fx3/MirelFx3Command.h"

#include <algorithm>
#include <cstdlib>

#include "device/core/MirelClock.h"
#include "device/core/MirelModels.h"

using namespace mirel;

namespace {

// Writes go to this target; reads use it with bit 0 set.
constexpr int kCommandTarget = 0x30;

}  // namespace

// ---- Q100 ------------------------------------------------------------------------

CUSB3R5_Q100::CPropertyImpl::CPropertyImpl() : CFx3ModelProperty(2048, 1536)
{
    // Largest start positions leave the smallest window of 4 x 3: 2048 - 4 and 1536 - 3.
    m_records[kSettingRegionX] = {0, 2044, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, 1533, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, 2048, 2048, 2048, 1, 0};
    m_records[kSettingRegionHeight] = {3, 1536, 1536, 1536, 1, 0};
    m_records[kSettingSubSampleX] = {0, 3, 0, 0, 1, 0};
    m_records[kSettingSubSampleY] = {0, 3, 0, 0, 1, 0};
    m_records[kSettingHorMirror].supported = 1;
    m_records[kSettingVerMirror].supported = 1;
    m_records[kSettingExtTrigger] = {0, 1, 0, m_records[kSettingExtTrigger].value, 1, 0};
    m_records[kSettingHalfClock] = {0, 5, 2, m_records[kSettingHalfClock].value, 0, 0};
    m_records[kSettingDigitalGlobalGain] = {0, 300, 14, 14, 1, 0};
    m_records[kSettingShutter] = {0, 6000, 0, 0, 1, 0};
    m_records[kSettingAGC] = {0, 1, 1, 1, 1, 0};
    m_records[kSettingAEC] = {0, 1, 1, 1, 1, 0};
    // Packed 4:2:2 video, two bytes a sample on the wire.
    m_sourceFormat = 6;
    SetOutputFormat(5);
    // PrepareCapture tests for this mode and doubles the frame buffer.
    SetTransMode(1);
    m_baseBayerType = 0;
}

CUSB3R5_Q100::CPropertyImpl::~CPropertyImpl() = default;

// Count has to be 1, 2 or 4, since Fx3CommandFrame builds nothing for other counts; the three
// wrappers below keep to that. Only the low count bytes of the value travel, so a negative number
// goes out in two's complement.
HRESULT CUSB3R5_Q100::CPropertyImpl::SendCommand(int category, int address, uint32_t value, int count)
{
    const std::vector<uint8_t> frame = Fx3CommandFrame(category, address, value, count);
    CFx3Api fx3;
    fx3.Open(m_deviceIndex);
    bool sent = fx3.VendorWrite(kCommandTarget, frame.data(), static_cast<int>(frame.size()));
    if (sent && count == 4) {
        // The processor's acknowledgement is read and not looked at.
        uint8_t answer[2];
        fx3.VendorRead(kCommandTarget | 1, answer, 2);
    }
    fx3.Close();
    return sent ? kOk : kFail;
}

HRESULT CUSB3R5_Q100::CPropertyImpl::WriteCommandByte(int category, int address, int value)
{
    return SendCommand(category, address, static_cast<uint32_t>(value), 1);
}

HRESULT CUSB3R5_Q100::CPropertyImpl::WriteCommandWord(int category, int address, int value)
{
    return SendCommand(category, address, static_cast<uint32_t>(value), 2);
}

HRESULT CUSB3R5_Q100::CPropertyImpl::WriteCommandLong(int category, int address, int value)
{
    return SendCommand(category, address, static_cast<uint32_t>(value), 4);
}

// Both ends are allowed. Setters that use this refuse a value outside before they store or send
// anything, while gain and shutter pull it to the nearest limit with Clamped.
bool CUSB3R5_Q100::CPropertyImpl::InRange(int id, int value) const
{
    return value >= m_records[id].minimum && value <= m_records[id].maximum;
}

// Horizontal in bit 0 and vertical in bit 1 of one command.
HRESULT CUSB3R5_Q100::CPropertyImpl::SetHorMirror(int on)
{
    // The command carries both flips, so the other one is taken from its record or it would be
    // switched off. With vertical on, turning horizontal on sends 1 | 2 = 3. The argument has to
    // be 0 or 1 to stay within its bit.
    WriteCommandByte(0x01, 0x0E, on | 2 * m_records[kSettingVerMirror].value);
    return CMirelDevicePropertyImpl::SetHorMirror(on);
}

HRESULT CUSB3R5_Q100::CPropertyImpl::SetVerMirror(int on)
{
    // Mirror image of SetHorMirror: here the horizontal record fills bit 0. The base call comes
    // last and takes over the new state.
    WriteCommandByte(0x01, 0x0E, 2 * on | m_records[kSettingHorMirror].value);
    return CMirelDevicePropertyImpl::SetVerMirror(on);
}

HRESULT CUSB3R5_Q100::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    // The record receives the limited value, so a gain of 400 is kept and sent as 300.
    const int v = Clamped(kSettingDigitalGlobalGain, gain);
    m_records[kSettingDigitalGlobalGain].value = v;
    WriteCommandWord(0x22, 0x6A, v);
    return kOk;
}

// The exposure register follows the white balance mode.
HRESULT CUSB3R5_Q100::CPropertyImpl::SetShutter(int value)
{
    const int v = Clamped(kSettingShutter, value);
    m_records[kSettingShutter].value = v;
    static constexpr int kRegisters[] = {0x54, 0x5C, 0x64};
    // The mode is the index into the three registers. In a mode outside 0 to 2 nothing is sent and
    // only the record changes.
    if (m_autoWhiteBalance >= 0 && m_autoWhiteBalance <= 2)
        WriteCommandLong(0x22, kRegisters[m_autoWhiteBalance], v);
    return kOk;
}

HRESULT CUSB3R5_Q100::CPropertyImpl::SetGamma(int value)
{
    if (!m_records[kSettingGamma].supported)
        return kNotImpl;
    if (!InRange(kSettingGamma, value))
        return kInvalidArg;
    m_records[kSettingGamma].value = value;
    const std::vector<uint32_t> curve = Fx3GammaCommands(value);
    // The table takes 14 words at offsets 0, 4 and so on up to 52. Each is a four-byte command, so
    // each waits for its acknowledgement before the next goes out.
    for (size_t i = 0; i < curve.size(); ++i)
        WriteCommandLong(0x57, static_cast<int>(4 * i), static_cast<int>(curve[i]));
    return kOk;
}

HRESULT CUSB3R5_Q100::CPropertyImpl::SetSaturation(int value)
{
    if (!InRange(kSettingSaturation, value))
        return kInvalidArg;
    m_records[kSettingSaturation].value = value;
    // Maps -10 to 0 and 0 to 128. At 10 the formula gives 256, which would wrap to 0 in one byte,
    // hence the cap at 255.
    WriteCommandByte(0x4B, 0x05, std::min(((value + 10) * 256) / 20, 255));
    return kOk;
}

HRESULT CUSB3R5_Q100::CPropertyImpl::SetBrightness(int value)
{
    if (!InRange(kSettingBrightness, value))
        return kInvalidArg;
    m_records[kSettingBrightness].value = value;
    // 50 is neutral and sends 0. Lower values are negative: 30 gives -20, sent as the word 0xFFEC.
    WriteCommandWord(0x4B, 0x02, value - 50);
    return kOk;
}

HRESULT CUSB3R5_Q100::CPropertyImpl::SetContrast(int value)
{
    if (!InRange(kSettingContrast, value))
        return kInvalidArg;
    m_records[kSettingContrast].value = value;
    // Shifts the signed setting into one unsigned byte with 127 as its middle.
    WriteCommandByte(0x4B, 0x01, value + 127);
    return kOk;
}

HRESULT CUSB3R5_Q100::CPropertyImpl::SetSharpness(int value)
{
    if (!InRange(kSettingSharpness, value))
        return kInvalidArg;
    m_records[kSettingSharpness].value = value;
    // One byte is sent, so 256 would arrive as 0 without the cap.
    WriteCommandByte(0x4B, 0x00, std::min(value, 255));
    return kOk;
}

// The hue is the processor's alone: no record keeps it.
HRESULT CUSB3R5_Q100::CPropertyImpl::SetHue(int value)
{
    WriteCommandWord(0x35, 0x04, value);
    return kOk;
}

HRESULT CUSB3R5_Q100::CPropertyImpl::SetAGC(int on)
{
    if (!InRange(kSettingAGC, on))
        return kInvalidArg;
    // The two words differ in bit 3 alone, but the whole word is written each time.
    WriteCommandWord(0x35, 0x00, on ? 0x198 : 0x190);
    m_records[kSettingAGC].value = on;
    // Support is looked at last: command and record have already changed when kNotImpl comes back.
    return m_records[kSettingAGC].supported ? kOk : kNotImpl;
}

HRESULT CUSB3R5_Q100::CPropertyImpl::SetAEC(int on)
{
    if (!InRange(kSettingAEC, on))
        return kInvalidArg;
    // The sense is inverted: 0 turns automatic exposure on and 4 turns it off.
    WriteCommandByte(0x22, 0x00, on ? 0 : 4);
    m_records[kSettingAEC].value = on;
    return m_records[kSettingAEC].supported ? kOk : kNotImpl;
}

int CUSB3R5_Q100::CPropertyImpl::InitSensorRegisters()
{
    // The pause comes ahead of the first command to the processor.
    mirel::Pause(300);
    WriteCommandWord(0x38, 0xA2, 0);
    return 1;
}

int CUSB3R5_Q100::PrepareCapture()
{
    int x = 0, y = 0, w = 0, h = 0, transMode = 0;
    // GetROI gives the size after binning, and the base PrepareCapture is called only once the
    // sizes are in place.
    m_property.GetROI(&x, &y, &w, &h);
    m_imageHeight = h;
    m_imageWidth = w;
    m_rawLineWidth = w;
    m_headerOffset = 0;
    int64_t size = Fx3FrameBufferSize(w, h);
    m_property.GetTransMode(&transMode);
    if (transMode == 1)
        size *= 2;
    m_frameSize = static_cast<int>(size);
    if (!CMirelDeviceImplUSB3R5::PrepareCapture())
        return 0;
    // Sent only once the base class has prepared the capture; if that fails the processor hears
    // nothing.
    m_property.WriteCommandByte(0x25, 0x99, 1);
    m_property.WriteCommandWord(0x25, 0x9A, 20);
    return 1;
}

CUSB3R5_Q100::CUSB3R5_Q100() = default;

CUSB3R5_Q100::~CUSB3R5_Q100()
{
    // Stopped and closed in this body, while the property and the rest of the object still exist.
    // Stop comes first so that capture ends before the device is closed.
    Stop();
    CloseDevice();
}

// ---- Q103 ------------------------------------------------------------------------

CUSB3R5_Q103::CPropertyImpl::CPropertyImpl() : CFx3ModelProperty(1280, 728)
{
    m_records[kSettingRegionX] = {0, 1276, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, 725, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, 1280, 1280, 1280, 1, 0};
    m_records[kSettingRegionHeight] = {3, 728, 728, 728, 1, 0};
    // The sensor mirrors for real, so the settings must stick.
    m_records[kSettingHorMirror] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingVerMirror] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingExtTrigger] = {0, 1, 0, m_records[kSettingExtTrigger].value, 1, 0};
    // The gain is a position in the twelve codes of SetDigitalGlobalGain, not a factor.
    m_records[kSettingDigitalGlobalGain] = {0, 11, 0, 0, 1, 0};
    m_records[kSettingShutter] = {0, 796, 490, 490, 1, 0};
    m_records[kSettingAGC] = {0, 1, 1, 1, 1, 0};
    m_records[kSettingAEC] = {0, 1, 1, 1, 1, 0};
    m_sourceFormat = 0;
    SetOutputFormat(5);
    m_baseBayerType = 1;
}

CUSB3R5_Q103::CPropertyImpl::~CPropertyImpl() = default;

HRESULT CUSB3R5_Q103::CPropertyImpl::SetRegister(int address, int value)
{
    // Address and value are laid out byte by byte, low byte first, and only then does register
    // 0x50 go to 1 and back to 0, so the strobe must stay last. SetRegister(46, 2080) puts 0x2E
    // and 0x00 in the address pair and 0x20 and 0x08 in the value pair.
    SetFpgaRegister(0x51, address & 0xFF);
    SetFpgaRegister(0x52, (address >> 8) & 0xFF);
    SetFpgaRegister(0x53, value & 0xFF);
    SetFpgaRegister(0x54, (value >> 8) & 0xFF);
    SetFpgaRegister(0x50, 1);
    SetFpgaRegister(0x50, 0);
    return kOk;
}

// Horizontal in bit 1 and vertical in bit 0 of sensor register 2.
HRESULT CUSB3R5_Q103::CPropertyImpl::SetHorMirror(int on)
{
    // The bits are the other way round from Q100's command, so the two expressions cannot be
    // shared. With vertical already on, horizontal on writes 2 | 1 = 3.
    const HRESULT hr = SetRegister(2, 2 * on | m_records[kSettingVerMirror].value);
    if (hr < 0)
        return hr;
    return CMirelDevicePropertyImpl::SetHorMirror(on);
}

HRESULT CUSB3R5_Q103::CPropertyImpl::SetVerMirror(int on)
{
    const HRESULT hr = SetRegister(2, on | 2 * m_records[kSettingHorMirror].value);
    if (hr < 0)
        return hr;
    return CMirelDevicePropertyImpl::SetVerMirror(on);
}

HRESULT CUSB3R5_Q103::CPropertyImpl::SetExtTrigger(int on)
{
    if (!m_device)
        return kFail;
    // This camera has its trigger at 0xE8 and wants 3, unlike the 1 that CFx3ModelProperty writes
    // to its own register.
    SetFpgaRegister(0xE8, on ? 3 : 0);
    return CMirelDevicePropertyImpl::SetExtTrigger(on);
}

HRESULT CUSB3R5_Q103::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    static constexpr int kGainCodes[] = {0x0202, 0x0303, 0x1414, 0x1515, 0x1616, 0x1717,
                                         0x3838, 0x3939, 0x3A3A, 0x3B3B, 0x3C3C, 0x3D3D};
    // The second clamp ties the index to the length of the table, whatever limits the record
    // holds.
    const int v = std::clamp(Clamped(kSettingDigitalGlobalGain, gain), 0, 11);
    HRESULT hr = SetRegister(35, kGainCodes[v]);
    // Registers 35 and 36 get the same code. The second is written only after the first succeeds,
    // and the record keeps the position, not the code.
    if (hr == kOk)
        hr = SetRegister(36, kGainCodes[v]);
    return StoreIfOk(kSettingDigitalGlobalGain, v, hr);
}

HRESULT CUSB3R5_Q103::CPropertyImpl::SetShutter(int value)
{
    const int v = Clamped(kSettingShutter, value);
    return StoreIfOk(kSettingShutter, v, SetRegister(15, v));
}

int CUSB3R5_Q103::CPropertyImpl::InitSensorRegisters()
{
    // The long pause has to stay ahead of the register writes, which then go out in this order.
    mirel::Pause(1500);
    SetRegister(3, 0);
    SetRegister(14, 230);
    SetRegister(46, 2080);
    SetRegister(50, 700);
    SetRegister(112, 0x8817);
    SetRegister(127, 0);
    return 1;
}

// The loop of the other models with finer steps and its own limits.
int CUSB3R5_Q103::ReadFrame(void* raw)
{
    // A frame that was not read must not steer the exposure, so failure returns before the buffer
    // is looked at.
    if (!CMirelDeviceImplUSB3R5::ReadFrame(raw))
        return 0;
    int agc = 0, aec = 0;
    m_property.GetAGC(&agc);
    m_property.GetAEC(&aec);
    if (!agc && !aec)
        return 1;
    const int mean = Fx3CentreMean(static_cast<const uint8_t*>(raw), m_imageWidth, m_imageHeight);
    // Same band as the 5 handed to the step function; testing it here spares reading shutter and
    // gain. A target of 120 leaves means from 115 to 125 alone.
    if (std::abs(m_aeTarget - mean) <= 5)
        return 1;
    int shutter = 0, gain = 0;
    m_property.GetShutter(&shutter);
    m_property.GetDigitalGlobalGain(&gain);
    // The loop keeps exposure within 33 to 763 and gain within 3 to 8, narrower than the 0 to 796
    // and 0 to 11 open to the user. From the default gain of 0, its first gain change therefore
    // lands on 3 or more.
    const Fx3AeChange change =
        Fx3AutoExposureStep(mean, m_aeTarget, shutter, gain, aec != 0, agc != 0, {33, 763, 3, 8}, 5, Fx3FineAeStepsFor);
    if (change.kind == Fx3AeChange::kShutter)
        m_property.SetShutter(change.value);
    else if (change.kind == Fx3AeChange::kGain)
        m_property.SetDigitalGlobalGain(change.value);
    return 1;
}

CUSB3R5_Q103::CUSB3R5_Q103() = default;

CUSB3R5_Q103::~CUSB3R5_Q103()
{
    Stop();
    CloseDevice();
}
