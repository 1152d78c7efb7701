/*
 * Sets up USB cameras whose sensors use 16-bit register addresses, from the start-up tables to the
 * geometry of each capture. The shared property stores the window and reports it shrunk by the
 * binning code. Each PrepareCapture fetches it, writes window, output size and timing between hold
 * on and hold off, and derives the device's geometry fields from the line length it also gives the
 * sensor. GetROI has to come before the region records are read, because with binning on it resets
 * them to the whole sensor. Gain and shutter setters write to the sensor first and then update the
 * record.
 */
#include "device/models/usb2/MirelUsb2Sensor16.h"

#include <algorithm>
#include <utility>

#include "device/core/MirelClock.h"
#include "device/models/usb2/Usb2Geometry16.h"

using namespace mirel;

namespace {

enum {
    kRegOrientation = 0x0100,
    kRegHold = 0x0104,
    kRegExposure = 0x0202,
    kRegFrameLines = 0x0340,
    kRegLineLength = 0x0342,
    kRegFirstColumn = 0x0344,
    kRegFirstRow = 0x0346,
    kRegLastColumn = 0x0348,
    kRegLastRow = 0x034A,
    kRegOutputWidth = 0x034C,
    kRegOutputHeight = 0x034E,
    kRegColumnStep = 0x0382,
    kRegRowStep = 0x0386,
    kRegScaling = 0x0400,
    kRegScale = 0x0404,
    kRegTimingA = 0x3010,
    kRegExposureFine = 0x3012,
    kRegTimingB = 0x3014,
    kRegTimingC = 0x3018,
    kRegReset = 0x301A,
    kRegReadoutMode = 0x3040,
    kRegTimingD = 0x3044,
    kRegTriggerMode = 0x3160,
    kRegLineTiming = 0x3166,
    kRegGain = 0x305E,
};

// Read, OR in bits, write back; the read starts from 0.
void OrInto(CMirelDevicePropertyImplUSB& p, int address, int bits)
{
    // Bits are only added here, not cleared. The read and the write are two separate transfers, so
    // nothing else should change the register between them.
    int value = 0;
    p.GetRegister(address, &value);
    p.SetRegister(address, value | bits);
}

void WriteAll(CMirelDevicePropertyImplUSB& p, std::initializer_list<std::pair<int, int>> writes)
{
    // List order is kept, and the tables depend on it: some name an address twice, and the later
    // value is the one that stays.
    for (const auto& [address, value] : writes)
        p.SetRegister(address, value);
}

// The sensor's own start-up: clocks, analogue settings, streaming on.
void RunSensor3488Table(CMirelDevicePropertyImplUSB& p)
{
    // Register 0x301A is raised in steps. It goes from 0x10D0 to 0x10D8 here, and to 0x10DC, which
    // adds bit 2, once the analogue values are in. Moving other writes across these steps changes
    // the start-up sequence.
    WriteAll(p, {{0x301A, 0x10D0}, {0x0008, 0x0150}, {0x301A, 0x10D8}, {0x316C, 0xB468}, {0x3044, 0x0594}});
    OrInto(p, 0x3080, 0x80);
    WriteAll(p, {{0x308E, 0xD66A}, {0x3098, 0xECA4}, {0x309A, 0xA5A4}, {0x309C, 0x9900}, {0x30B2, 0xC000},
                 {0x30E2, 0xFF},   {0x30E6, 0xFF},   {0x30EA, 0xA404}, {0x30EE, 0xA40C}, {0x30F2, 0xA404},
                 {0x30FE, 0x705A}, {0x3100, 0x6C5C}, {0x3102, 0xA25A}, {0x3106, 0x581C}, {0x311A, 0x6E1C},
                 {0x3128, 0xA402}, {0x312A, 0xA602}, {0x3170, 0x0814}, {0x317A, 0x8002}, {0x317C, 0x8002},
                 {0x31C0, 0xFF},   {0x31C8, 0xA608}, {0x31CA, 0xFF},   {0x31CC, 0xFF},   {0x31CE, 0xA502},
                 {0x31D0, 0xFF},   {0x3088, 0x60F8}, {0x301A, 0x10DC}, {0x0300, 4},      {0x0302, 1},
                 {0x0304, 8},      {0x0306, 0x40},   {0x0308, 8},      {0x030A, 1}});
    // ORed in so that bits from a model's own table stay: 0x121 | 0x101 is still 0x121.
    OrInto(p, 0x3016, 0x101);
    p.SetRegister(0x301A, 0x10DC);
}

}  // namespace

// ---- the shared property ----------------------------------------------------

CUsb2Sensor16Property::CUsb2Sensor16Property(int fullWidth, int fullHeight)
    : m_fullWidth(fullWidth), m_fullHeight(fullHeight)
{
    // The fields run minimum, maximum, default, value, supported. The largest origin leaves room
    // for the smallest window: a sensor 3488 wide allows x up to 3484, and 3484 + 4 = 3488.
    m_records[kSettingRegionX] = {0, fullWidth - 4, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, fullHeight - 3, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, fullWidth, fullWidth, fullWidth, 1, 0};
    m_records[kSettingRegionHeight] = {3, fullHeight, fullHeight, fullHeight, 1, 0};
    m_records[kSettingSubSampleX].supported = 1;
    m_records[kSettingHorMirror].supported = 1;
    m_records[kSettingVerMirror].supported = 1;
    SetOutputFormat(5);
}

HRESULT CUsb2Sensor16Property::SetROI(int x, int y, int w, int h)
{
    // Nothing is sent here; PrepareCapture takes the window to the sensor.
    StoreWindow(x, y, w, h);
    return kOk;
}

// A binned frame is always the whole sensor shrunk.
HRESULT CUsb2Sensor16Property::GetROI(int* x, int* y, int* w, int* h)
{
    const int code = m_records[kSettingSubSampleX].value;
    if (code > 0) {
        // The window set by SetROI is overwritten here and doesn't return when binning is switched
        // off.
        StoreWindow(0, 0, m_fullWidth, m_fullHeight);
    }
    // Codes from 1 to m_maxCode divide by 2, 4, 8 and so on; other codes leave the size whole. A
    // 3488x2616 sensor at code 2 is reported as 872x654.
    const int divisor = code >= 1 && code <= m_maxCode ? 1 << code : 1;
    *x = m_records[kSettingRegionX].value;
    *y = m_records[kSettingRegionY].value;
    *w = m_records[kSettingRegionWidth].value / divisor;
    *h = m_records[kSettingRegionHeight].value / divisor;
    return 1;
}

// ---- the 3856x2764 timing body --------------------------------------------------

int CUsb2Sensor4MDevice::PrepareCapture()
{
    CUsb2Sensor16Property& p = SensorProperty();
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0;
    // Comes before the records are read, since it may rewrite them.
    p.GetROI(&x, &y, &w, &h);
    const MirelSettingRecord* r = &p.Record(0);
    // W and H are the window on the sensor, w and h the picture after binning. The address
    // registers need the first pair, the output size and frame length the second.
    const int W = r[kSettingRegionWidth].value;
    const int H = r[kSettingRegionHeight].value;
    const int code = r[kSettingSubSampleX].value;
    // The readout mode register also holds the mirrors: the records' ones
    // go with it, or every start of capture would clear them.
    const int mode = Sensor4MReadoutMode(code, r[kSettingHorMirror].value != 0, r[kSettingVerMirror].value != 0);
    // Used twice, as the sensor's line length and as the input to the frame geometry, so that both
    // sides agree on where a line ends.
    const int line = Sensor4MLineLength(code, w);

    // First and last addresses are both inclusive, hence 39 and 7 against 40 and 8: x = 0 with W =
    // 1920 gives columns 40 to 1959, which is 1920 columns.
    WriteAll(p, {{kRegHold, 1},
                 {kRegReadoutMode, mode},
                 {kRegFirstColumn, x + 40},
                 {kRegLastColumn, x + W + 39},
                 {kRegFirstRow, y + 8},
                 {kRegLastRow, y + H + 7},
                 {kRegScaling, 0},
                 {kRegScale, 16},
                 {kRegOutputWidth, w},
                 {kRegOutputHeight, h},
                 {kRegLineLength, line},
                 {kRegFrameLines, h + 143}});
    // On top of the 0x10DC from the start-up table this gives 0x10DE.
    OrInto(p, kRegReset, 2);
    // Ends the group of writes opened with kRegHold; a new frame register belongs above this line.
    p.SetRegister(kRegHold, 0);

    const Usb2FrameGeometry g = Sensor4MGeometry(line, h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = g.linePitch;
    m_headerOffset = g.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.sampleCount);
    p.SetBaseBayer(0);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// ---- Q043 ------------------------------------------------------------------

CMirelDeviceUSBQ043::CPropertyImpl::CPropertyImpl()
{
    // Trigger and shutter keep the value they already had; only the limits, the default and the
    // support flag are replaced.
    m_records[kSettingExtTrigger] = {0, 1, 0, m_records[kSettingExtTrigger].value, 1, 0};
    // The generic gain preset lies beyond the 7-bit record: the value
    // starts at the default.
    m_records[kSettingDigitalGlobalGain] = {0, 127, 64, 64, 1, 0};
    m_records[kSettingShutter] = {1, 0xFFFFF, 1049, m_records[kSettingShutter].value, 1, 0};
}

// The trigger input is IO line 5; the sensor waits for it in trigger mode.
HRESULT CMirelDeviceUSBQ043::CPropertyImpl::SetExtTrigger(int mode)
{
    if (!m_device)
        return kFail;
    if (AdmitSetting(*this, kSettingExtTrigger, mode) != kOk)
        return kInvalidArg;
    int io = 0;
    GetIO(&io);
    // Only bit 5 changes; the other lines go back as they were read.
    SetIO(mode ? io | 0x20 : io & ~0x20);
    WriteAll(*this, {{0x3046, 0}, {0x3048, 32}, {0x3162, 159}});
    // Depends on the strobe record and not on the mode: 4 while the strobe is 0, otherwise 0.
    SetRegister(kRegTriggerMode, m_records[kSettingStrobe].value == 0 ? 4 : 0);
    return CMirelDevicePropertyImplUSB::SetExtTrigger(mode);
}

// Clamp and store; the register's upper bits are fixed.
HRESULT CMirelDeviceUSBQ043::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    // A gain out of range is pulled in and not refused: 200 becomes 127, goes out as 0x10FF, and
    // 127 is what gets stored.
    const int b = std::clamp(gain, 0, 127);
    if (SetRegister(kRegGain, b | 0x1080) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(b);
}

HRESULT CMirelDeviceUSBQ043::CPropertyImpl::GetDigitalGlobalGain(int* gain)
{
    // The mask strips the fixed bits again: 0x10C0 & 0x7F is 64. What the register says then
    // replaces the record.
    int r = 0;
    GetRegister(kRegGain, &r);
    *gain = r & 0x7F;
    m_records[kSettingDigitalGlobalGain].value = *gain;
    return kOk;
}

// The exposure register holds 16 bits: a longer exposure is held at its
// longest rather than wrapped into a short one, and the record says so.
HRESULT CMirelDeviceUSBQ043::CPropertyImpl::SetShutter(int value)
{
    // Zero and negative values become 1, the record's minimum, so the check below doesn't see
    // them.
    if (value <= 0)
        value = 1;
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    const int lines = WideExposure(value);
    // The timing depends on the exposure and on the window width before binning, so it's worked
    // out again for each exposure and written ahead of it.
    SetRegister(kRegLineTiming, Sensor4MExposureTiming(lines, m_records[kSettingRegionWidth].value));
    const HRESULT hr = SetRegister(kRegExposure, lines);
    if (hr < 0)
        return hr;
    return CMirelDevicePropertyImplUSB::SetShutter(lines);
}

// The value goes out as it is, without a pin map, so bit 5 in SetExtTrigger is bit 5 on the wire.
// GetIO reads the lines back with command 41.
HRESULT CMirelDeviceUSBQ043::CPropertyImpl::SetIO(int value) { return Send({40, value}); }

HRESULT CMirelDeviceUSBQ043::CPropertyImpl::GetIO(int* value)
{
    uint8_t answer[kUsbPacketSize];
    // A null pointer is refused before the query is sent, because || stops at the first true
    // operand. On failure the caller's value stays untouched.
    if (!value || Query({41}, answer, 30) != kOk)
        return kFail;
    *value = answer[0];
    return kOk;
}

int CMirelDeviceUSBQ043::CPropertyImpl::InitSensorRegisters()
{
    WriteAll(*this, {{0x0300, 4},      {0x0302, 2},      {0x0304, 1},      {0x0306, 0x30},   {0x0308, 8},
                     {0x030A, 2},      {0x3016, 0x122},  {0x316C, 0x429},  {0x3174, 0x8000}, {0x3E40, 0xDC05},
                     {0x3E42, 0x6E22}, {0x3E44, 0xDC22}, {0x3E46, 0xFF00}, {0x3ED4, 0xF998}, {0x3ED6, 0x9789},
                     {0x3EDE, 0xE430}, {0x3EE0, 0xA43F}, {0x3EE2, 0xA4B7}, {0x3EEC, 0x1C1C}, {0x31AE, 0x301},
                     {0x301A, 0x10DC}, {0x3040, 0x241},  {0x0342, 0xEC0},  {0x0340, 0xB4C},  {0x3010, 0x48},
                     {0x3014, 0x228},  {0x3170, 0x71},   {0x0306, 0x10},   {0x3016, 0x121}});
    // Runs after the model's own table, so the shared value stays wherever both name a register:
    // 0x0306 ends at 0x40 and not 0x10, 0x0302 at 1 and not 2. Swapping the two calls would change
    // the clock set-up.
    RunSensor3488Table(*this);
    return 1;
}

CMirelDeviceUSBQ043::~CMirelDeviceUSBQ043()
{
    // Capture stops while the device is still open, and it does so here because the class's own
    // members are gone once this body ends.
    Stop();
    CloseDevice();
}

// ---- Q070 ------------------------------------------------------------------

CMirelDeviceUSBQ070::CPropertyImpl::CPropertyImpl()
{
    m_records[kSettingSubSampleX].maximum = 2;
    m_records[kSettingSubSampleY].maximum = 2;
    m_records[kSettingSubSampleY].supported = 1;
    m_records[kSettingExtTrigger] = {0, 0, 0, m_records[kSettingExtTrigger].value, 0, 0};
    // The generic gain preset lies beyond the 7-bit record: the value
    // starts at the default.
    m_records[kSettingDigitalGlobalGain] = {0, 127, 64, 64, 1, 0};
    m_records[kSettingShutter] = {1, 8192, 100, m_records[kSettingShutter].value, 1, 0};
}

// Its camera's trigger line is not known: the IO bit goes out through the
// bus's pin map and the unsupported record answers E_NOTIMPL.
HRESULT CMirelDeviceUSBQ070::CPropertyImpl::SetExtTrigger(int mode)
{
    if (!m_device)
        return kFail;
    int io = 0;
    GetIO(&io);
    SetIO(mode ? io | 0x20 : io & ~0x20);
    WriteAll(*this, {{0x3046, 0}, {0x3048, 32}, {0x3162, 159}});
    return CMirelDevicePropertyImplUSB::SetExtTrigger(mode);
}

HRESULT CMirelDeviceUSBQ070::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    const MirelSettingRecord& r = m_records[kSettingDigitalGlobalGain];
    // The limits come from the record, so a change there moves the clamp too. The setter stores
    // the value itself, and only when the register write returned kOk.
    const int b = std::clamp(gain, r.minimum, r.maximum);
    const HRESULT hr = SetRegister(kRegGain, b | 0x1080);
    if (hr == kOk)
        m_records[kSettingDigitalGlobalGain].value = b;
    return hr;
}

HRESULT CMirelDeviceUSBQ070::CPropertyImpl::SetShutter(int value)
{
    const MirelSettingRecord& r = m_records[kSettingShutter];
    const int b = std::clamp(value, r.minimum, r.maximum);
    // This model sets its exposure through 0x3012, where the other two setters use 0x0202. A
    // request for 10000 is written and stored as 8192.
    const HRESULT hr = SetRegister(kRegExposureFine, b);
    if (hr == kOk)
        m_records[kSettingShutter].value = b;
    return hr;
}

CMirelDeviceUSBQ070::~CMirelDeviceUSBQ070()
{
    Stop();
    CloseDevice();
}

// ---- Q032 ------------------------------------------------------------------

CMirelDeviceUSBQ032::CPropertyImpl::CPropertyImpl() : CUsb2Sensor16Property(3488, 2616)
{
    // Lets GetROI divide by up to 1 << 3 = 8, while the subsampling records below stop at code 2.
    m_maxCode = 3;
    m_records[kSettingSubSampleX].maximum = 2;
    m_records[kSettingSubSampleY].maximum = 2;
    m_records[kSettingSubSampleY].supported = 1;
    m_records[kSettingExtTrigger] = {0, 1, 0, m_records[kSettingExtTrigger].value, 1, 0};
    m_records[kSettingDigitalGlobalGain] = {0, 0x7FFF, 14, m_records[kSettingDigitalGlobalGain].value, 1, 0};
    m_records[kSettingShutter] = {1, 0xFFFFF, 100, m_records[kSettingShutter].value, 1, 0};
}

// Its camera needs time before the answer that counts.
void CMirelDeviceUSBQ032::CPropertyImpl::AnswerPause() { mirel::Pause(100); }

HRESULT CMirelDeviceUSBQ032::CPropertyImpl::GetROI(int* x, int* y, int* w, int* h)
{
    CUsb2Sensor16Property::GetROI(x, y, w, h);
    // Gives 0 where the shared version gives 1; the window is the same.
    return 0;
}

// The VGA preset: a 2560x1920 window in the middle, read every 4th line.
HRESULT CMirelDeviceUSBQ032::CPropertyImpl::SetVgaMode(int on)
{
    if (on) {
        // The origin centres the window: (3488 - 2560) / 2 = 464 and (2616 - 1920) / 2 = 348.
        // Switching the mode off leaves window and subsampling as they are.
        StoreWindow(464, 348, 2560, 1920);
        m_records[kSettingSubSampleX].value = 2;
    }
    return CMirelDevicePropertyImplUSB::SetVgaMode(on);
}

HRESULT CMirelDeviceUSBQ032::CPropertyImpl::SetExtTrigger(int mode)
{
    if (!m_device)
        return kFail;
    if (AdmitSetting(*this, kSettingExtTrigger, mode) != kOk)
        return kInvalidArg;
    int r = 0;
    // A failed read returns before the write, so the register's other bits aren't rebuilt from
    // zero.
    HRESULT hr = GetRegister(kRegTriggerMode, &r);
    if (hr < 0)
        return hr;
    if ((hr = SetRegister(kRegTriggerMode, mode ? r | 1 : r & 0xFFFE)) < 0)
        return hr;
    return CMirelDevicePropertyImplUSB::SetExtTrigger(mode);
}

HRESULT CMirelDeviceUSBQ032::CPropertyImpl::GetExtTrigger(int* mode)
{
    if (!m_device)
        return kFail;
    int r = 0;
    const HRESULT hr = GetRegister(kRegTriggerMode, &r);
    if (hr < 0)
        return hr;
    *mode = r & 1;
    // The camera's answer replaces the record, so the two agree after each successful read.
    m_records[kSettingExtTrigger].value = *mode;
    return kOk;
}

// 13 bits: the top three sit two bits higher in the register.
HRESULT CMirelDeviceUSBQ032::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    const int v = std::clamp(gain, 1, 8191);
    // Bits 10 to 12 move to 12 to 14: 5000 is 0x1388, which splits into 0x1000 and 0x388 and goes
    // out as 0x4388. GetDigitalGlobalGain shifts them back and gets 0x1388 again.
    if (SetRegister(kRegGain, ((v & 0x1C00) << 2) | (v & 0x3FF)) != kOk)
        return kFail;
    return CMirelDevicePropertyImplUSB::SetDigitalGlobalGain(v);
}

HRESULT CMirelDeviceUSBQ032::CPropertyImpl::GetDigitalGlobalGain(int* gain)
{
    *gain = 0;
    int r = 0;
    // When the register can't be read, the stored gain is reported as a success.
    if (GetRegister(kRegGain, &r) != kOk) {
        *gain = m_records[kSettingDigitalGlobalGain].value;
        return kOk;
    }
    *gain = ((r >> 2) & 0x1C00) | (r & 0x3FF);
    m_records[kSettingDigitalGlobalGain].value = *gain;
    return kOk;
}

// The exposure register holds 16 bits: a longer exposure is held at its
// longest rather than wrapped into a short one, and the record says so.
HRESULT CMirelDeviceUSBQ032::CPropertyImpl::SetShutter(int value)
{
    if (value <= 0)
        value = 1;
    if (AdmitSetting(*this, kSettingShutter, value) != kOk)
        return kInvalidArg;
    const int lines = WideExposure(value);
    SetRegister(kRegExposure, lines);
    return CMirelDevicePropertyImplUSB::SetShutter(lines);
}

HRESULT CMirelDeviceUSBQ032::CPropertyImpl::GetShutter(int* value)
{
    int r = 0;
    // Falls back on the stored exposure when the read fails; otherwise the register's value
    // replaces the record.
    if (GetRegister(kRegExposure, &r) != kOk)
        return Report(value, m_records[kSettingShutter].value);
    m_records[kSettingShutter].value = r;
    *value = r;
    return kOk;
}

int CMirelDeviceUSBQ032::CPropertyImpl::InitSensorRegisters()
{
    RunSensor3488Table(*this);
    return 1;
}

CMirelDeviceUSBQ032::~CMirelDeviceUSBQ032()
{
    Stop();
    CloseDevice();
}

// The skip bits 15-12 of the readout mode are the sensor's own and stay,
// the mirrors among them.
int CMirelDeviceUSBQ032::PrepareCapture()
{
    CPropertyImpl& p = m_property;
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int mode = 0;
    p.GetRegister(kRegReadoutMode, &mode);
    mode &= 0xF000;
    int vga = 0;
    p.GetVgaMode(&vga);
    int x = 0, y = 0, w = 0, h = 0;
    // Has to come before the records are read, as it may set them to the whole sensor.
    p.GetROI(&x, &y, &w, &h);
    const MirelSettingRecord* r = &p.Record(0);
    const int W = r[kSettingRegionWidth].value;
    const int H = r[kSettingRegionHeight].value;
    const int code = r[kSettingSubSampleX].value;

    // Values for a frame without subsampling: step 1, output as large as the window, and for 2616
    // rows a frame length of 2761 lines.
    int step = 1;
    int frameLines = H + 145;
    int outW = W, outH = H;
    std::pair<int, int> timing = {256, 1386};
    if (code == 1 || code == 2) {
        // Step 3 belongs to the divisor 2 that GetROI applies for code 1, step 7 to the divisor 4
        // for code 2. The output size follows GetROI, so steps and divisors have to change
        // together.
        step = code == 1 ? 3 : 7;
        frameLines = h + 145;
        outW = w;
        outH = h;
        // The extra mode bits and the second timing pair apply only when code 2 and the VGA mode
        // come together.
        if (code == 2 && vga) {
            mode |= 0x8C3;
            timing = {568, 2842};
        }
    }
    // The register below takes twice this value, while the frame geometry is worked out from the
    // single one.
    const int line = Sensor3488LineLength(code, W, w);

    // Both ends are inclusive: the full window runs from column 8 to 3495 and from row 8 to 2623.
    WriteAll(p, {{kRegHold, 1},
                 {kRegReadoutMode, mode},
                 {kRegFirstColumn, x + 8},
                 {kRegLastColumn, x + W + 7},
                 {kRegFirstRow, y + 8},
                 {kRegLastRow, y + H + 7},
                 {kRegColumnStep, step},
                 {kRegRowStep, step}});
    // The list type is spelled out because a bare braced list can't be an operand of the
    // conditional operator.
    WriteAll(p, vga ? std::initializer_list<std::pair<int, int>>{{0x1148, 3144}, {0x1144, 4608}}
                    : std::initializer_list<std::pair<int, int>>{{0x1148, 1764}, {0x1144, 2320}});
    WriteAll(p, {{kRegScaling, 0},
                 {kRegScale, 16},
                 {kRegOutputWidth, outW},
                 {kRegOutputHeight, outH},
                 {kRegLineLength, 2 * line},
                 {kRegFrameLines, frameLines},
                 {kRegTimingA, timing.first},
                 {kRegTimingB, timing.second},
                 {kRegTimingC, 0}});
    // The start-up table's 0x0594 already has bit 2 set, so after it this changes nothing.
    OrInto(p, kRegTimingD, 4);
    OrInto(p, kRegReset, 2);
    // Releases the hold once window, steps, output size and timing are all written.
    p.SetRegister(kRegHold, 0);

    const Usb2FrameGeometry g = Sensor3488Geometry(line, h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = g.linePitch;
    m_headerOffset = g.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.sampleCount);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}
