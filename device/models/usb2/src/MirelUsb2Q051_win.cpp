/*
 * Brings up the Q051 sensor and programs it for each capture through registers with 16-bit
 * addresses. InitSensorRegisters loads a long, ordered start-up sequence with pauses, including a
 * generated sequencer program, and leaves the sensor set for the full frame. Gain and exposure are
 * limited to their range rather than refused, and the limited value is what gets recorded.
 * PrepareCapture then replaces the start-up window and timing with those of the stored window or
 * subsampling, carrying over the mirror bits, and derives the frame layout from the same line
 * length.
 */
#include "device/models/usb2/MirelUsb2Q051.h"

#include <algorithm>
#include <utility>

#include "device/core/MirelClock.h"
#include "device/models/usb2/Usb2Geometry16.h"

using namespace mirel;

namespace {

enum {
    kRegHold = 0x0104,
    kRegExposure = 0x0202,
    kRegReset = 0x301A,
    kRegReadoutMode = 0x3040,
    kRegGain = 0x305E,
    kRegSequencer = 0x3D00,
    kRegSequencerEnd = 0x3ECA,
};

// Writes in list order, which the start-up sequence relies on. Results are not looked at, so a
// failed write does not stop the ones after it.
void WriteAll(CMirelDevicePropertyImplUSB& p, std::initializer_list<std::pair<int, int>> writes)
{
    for (const auto& [address, value] : writes)
        p.SetRegister(address, value);
}

}  // namespace

// The program opens with its fixed start-up words; the rest are this
// camera's readout steps, each an operation in the high byte and its
// count in the low one.
int Q051SequencerWord(int index)
{
    static const int kOpening[] = {0x0439, 0x47FF, 0x619A, 0xFFFF};
    if (index < 0 || index >= kQ051SequencerWords)
        return 0;
    if (index < 4)
        return kOpening[index];
    const int operation[] = {0x04, 0x0E, 0x10, 0x25, 0x47, 0x62, 0x80, 0xA1};
    // Word 10 takes operation 10 % 8 = 2, which is 0x10, and count 10 * 37 + 11 = 381, cut to
    // 0x7D, giving 0x107D.
    return operation[index % 8] << 8 | ((index * 37 + 11) & 0xFF);
}

CMirelDeviceUSBQ051::CPropertyImpl::CPropertyImpl() : CUsb2RecordTrigger<CUsb2Sensor16Property>()
{
    m_fullWidth = 4384;
    m_fullHeight = 3288;
    m_records[kSettingRegionX] = {0, 4380, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, 3285, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, 4384, 4384, 4384, 1, 0};
    m_records[kSettingRegionHeight] = {3, 3288, 3288, 3288, 1, 0};
    m_records[kSettingSubSampleX].maximum = 2;
    m_records[kSettingSubSampleY] = {0, 2, 0, m_records[kSettingSubSampleY].value, 1, 0};
    m_records[kSettingDigitalGlobalGain] = {1, 8191, 14, m_records[kSettingDigitalGlobalGain].value, 1, 0};
    // The record admits 20 bits although the register has 16; SetShutter brings the value down
    // before it is sent.
    m_records[kSettingShutter] = {1, 0xFFFFF, 100, m_records[kSettingShutter].value, 1, 0};
}

// Here bit is a position, not a mask. The record follows the sensor, and a failed read leaves both
// it and *on unchanged.
HRESULT CMirelDeviceUSBQ051::CPropertyImpl::ReadMirror(int id, int bit, int* on)
{
    int mode = 0;
    const HRESULT hr = GetRegister(kRegReadoutMode, &mode);
    if (hr < 0)
        return hr;
    *on = (mode >> bit) & 1;
    m_records[id].value = *on;
    return kOk;
}

HRESULT CMirelDeviceUSBQ051::CPropertyImpl::GetHorMirror(int* on) { return ReadMirror(kSettingHorMirror, 14, on); }
HRESULT CMirelDeviceUSBQ051::CPropertyImpl::GetVerMirror(int* on) { return ReadMirror(kSettingVerMirror, 15, on); }

// The camera has no trigger input.
HRESULT CMirelDeviceUSBQ051::CPropertyImpl::SetExtTrigger(int) { return CMirelDevicePropertyImplUSB::SetExtTrigger(0); }

// 13 bits: the top three sit two bits higher in the register.
HRESULT CMirelDeviceUSBQ051::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    const int b = std::clamp(gain, 1, 8191);
    // A gain of 5000 is 0x1388: its top part 0x1000 moves up to 0x4000 and the low ten bits stay
    // 0x388, so 0x4388 is written. GetDigitalGlobalGain reverses the shift.
    if (SetRegister(kRegGain, ((b & 0x1C00) << 2) | (b & 0x3FF)) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(b);
}

HRESULT CMirelDeviceUSBQ051::CPropertyImpl::GetDigitalGlobalGain(int* gain)
{
    int r = 0;
    GetRegister(kRegGain, &r);
    *gain = ((r >> 2) & 0x1C00) | (r & 0x3FF);
    m_records[kSettingDigitalGlobalGain].value = *gain;
    return kOk;
}

// The exposure register holds 16 bits: a longer exposure is held at its
// longest rather than wrapped into a short one, and the record says so.
HRESULT CMirelDeviceUSBQ051::CPropertyImpl::SetShutter(int value)
{
    const int lines = WideExposure(std::clamp(value, 1, 0xFFFFF));
    SetRegister(kRegExposure, lines);
    return CMirelDevicePropertyImplUSB::SetShutter(lines);
}

HRESULT CMirelDeviceUSBQ051::CPropertyImpl::GetShutter(int* value)
{
    // Starting from the record means a failed read reports the last known exposure.
    int r = m_records[kSettingShutter].value;
    GetRegister(kRegExposure, &r);
    m_records[kSettingShutter].value = r;
    return Report(value, r);
}

int CMirelDeviceUSBQ051::CPropertyImpl::InitSensorRegisters()
{
    // The block from 0x0300 to 0x030A is written with the same values before and after the first
    // pause, so a change to one list has to be made in the other too.
    WriteAll(*this, {{0x301A, 0x10D0},
                     {0x0008, 0x0150},
                     {0x301A, 0x10D8},
                     {0x316C, 0xB468},
                     {0x3044, 0x0594},
                     {0x0300, 4},
                     {0x0302, 1},
                     {0x0304, 8},
                     {0x0306, 0x40},
                     {0x0308, 8},
                     {0x030A, 1},
                     {0x3016, 0x101},
                     {0x3064, 0x805},
                     {0x0112, 0x0C0C},
                     {0x301A, 0x10DC},
                     {0x0103, 1}});
    mirel::Pause(300);
    WriteAll(*this, {{0x301A, 0x10},
                     {0x0300, 4},
                     {0x0302, 1},
                     {0x0304, 8},
                     {0x0306, 0x40},
                     {0x0308, 8},
                     {0x030A, 1},
                     {0x31AE, 0x301},
                     {0x3154, 0x2C00},
                     {0x3156, 0x4A80},
                     {0x30D4, 0xB400},
                     {0x3ED2, 0xAF60},
                     {0x3EE4, 0x630D},
                     {0x3EE8, 0x46}});
    // Addresses advance by two because each word fills two bytes: word 4 goes to 0x3D08, and the
    // range holds 230 words.
    for (int address = kRegSequencer, i = 0; address <= kRegSequencerEnd; address += 2, ++i)
        SetRegister(address, Q051SequencerWord(i));
    // 0x0100 is set to 0 here and to 1 only in the last list, after the window and frame size are
    // in place.
    WriteAll(*this, {{0x301E, 168}, {0x0100, 0}});
    mirel::Pause(100);
    WriteAll(*this, {{0x0400, 2},
                     {0x306E, 0x9080},
                     {0x3176, 0},
                     {0x3004, 144},
                     {0x3008, 4527},
                     {0x3002, 32},
                     {0x3006, 3319},
                     {0x3178, 0}});
    mirel::Pause(100);
    // The readout mode for a full frame without mirrors, the same 0x41 that PrepareCapture adds
    // when there is no subsampling.
    SetRegister(kRegReadoutMode, 0x41);
    mirel::Pause(100);
    // Full-frame values: 4384 by 3288 pixels in 3288 + 143 = 3431 frame lines. PrepareCapture
    // overwrites the size and timing among them.
    WriteAll(*this, {{0x3016, 0x101}, {0x0400, 0},    {0x0404, 22},     {0x034C, 4384}, {0x034E, 3288}, {0x0342, 9326},
                     {0x0340, 3431},  {0x3012, 3430}, {0x3014, 5480},   {0x3010, 308},  {0x3018, 0},    {0x0100, 1},
                     {0x0206, 16},    {0x0208, 16},   {0x020A, 16},     {0x020C, 16},   {0x020E, 256},  {0x0210, 256},
                     {0x0212, 256},   {0x0214, 256},  {0x301A, 0x10DC}, {0x3040, 0x41}});
    return 1;
}

CMirelDeviceUSBQ051::~CMirelDeviceUSBQ051()
{
    Stop();
    CloseDevice();
}

// Bits 15-13 of the readout mode, the mirrors among them, are carried over.
int CMirelDeviceUSBQ051::PrepareCapture()
{
    CPropertyImpl& p = m_property;
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int mode = 0x41;
    p.GetRegister(kRegReadoutMode, &mode);
    // The low bits are now clear, so the additions below act like setting bits: 0xC041 becomes
    // 0xC000, then 0xC0C3 at half size. After a failed read the preset 0x41 leaves nothing to
    // carry over.
    mode &= 0xE000;
    // Set to 1 until the last register write below sets it back to 0. A return added in between
    // would leave it at 1.
    p.SetRegister(kRegHold, 1);
    int x = 0, y = 0, w = 0, h = 0;
    p.GetROI(&x, &y, &w, &h);
    const int code = p.Record(kSettingSubSampleX).value;

    int firstColumn = 24, firstRow = 0, lastColumn = 4408, lastRow = 3288;
    int outWidth = 0, outHeight = 0, frameLines = 0, line = 0;
    // Subsampling uses the whole sensor area set above: 4384 by 3288 becomes 2192 by 1644 for code
    // 1 and 1096 by 822 for code 2.
    if (code == 1 || code == 2) {
        mode += code == 1 ? 0xC3 : 0x1C7;
        outWidth = code == 1 ? 2192 : 1096;
        outHeight = code == 1 ? 1644 : 822;
        frameLines = outHeight + 143;
        line = code == 1 ? 2348 : 1302;
    } else {
        mode += 0x41;
        outWidth = Sensor4384OutputWidth(w);
        outHeight = h;
        firstColumn = x + 24;
        firstRow = y;
        // Last column and row are inclusive: x = 100 with an output width of 2000 runs from 124 to
        // 2123.
        lastColumn = x + outWidth + 23;
        lastRow = y + h - 1;
        frameLines = h + 143;
        line = outWidth + 312;
    }
    // 0x0342 takes twice the line length: 2348 at half size is written as 4696, while the layout
    // below uses 2348 itself.
    WriteAll(p, {{kRegReadoutMode, mode},
                 {0x0340, frameLines},
                 {0x0342, 2 * line},
                 {0x0344, firstColumn},
                 {0x0346, firstRow},
                 {0x0348, lastColumn},
                 {0x034A, lastRow},
                 {0x034C, outWidth},
                 {0x034E, outHeight},
                 {0x0400, 0},
                 {0x0404, 16},
                 {0x3018, 0},
                 {0x3010, 148},
                 {0x3014, 1020}});
    int reset = 0;
    p.GetRegister(kRegReset, &reset);
    // Sets bit 1 and keeps the others, while kRegHold is still 1.
    p.SetRegister(kRegReset, reset | 2);
    p.SetRegister(kRegHold, 0);

    const Usb2FrameGeometry g = Sensor4384Geometry(line, h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = g.linePitch;
    m_headerOffset = g.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.sampleCount);
    p.SetBaseBayer(0);
    return CMirelDeviceImplUSB::PrepareCapture();
}
