/*
 * Sets up the sensor of four USB 2 camera models, Q009, Q010, Q036 and Q038, through one shared
 * property class and a small pair of classes per model. Initialisation resets the chip, reads its
 * version and plays the register lists that belong to it. PrepareCapture later turns the stored
 * region into frame geometry, writes the sensor's registers and ends with the base PrepareCapture.
 * The property object's records are the state both sides share, so region limits and window
 * changes made there shape the next capture.
 */
#include "device/models/usb2/MirelUsb2Sensor752.h"

#include <algorithm>

#include "device/core/MirelClock.h"
#include "device/models/common/MirelModelMath.h"
#include "device/models/usb2/Usb2Geometry.h"

using namespace mirel;

namespace {

enum {
    kRegVersion = 0,
    kRegColumnStart = 1,
    kRegRowStart = 2,
    kRegWindowHeight = 3,
    kRegWindowWidth = 4,
    kRegBlanking = 5,
    kRegVerticalBlanking = 6,
    kRegReset = 12,
    kRegMode = 13,
    kRegGain = 53,
    kRegAuto = 175,
};

// Register 13 is shared: bits 0 to 3 hold the binning and bits 4 and 5 the mirrors, so separate
// masks let one be changed without disturbing the other.
constexpr int kBinBits = 0x0F;
constexpr int kMirrorBits = 0x30;
// Register 13 of the fixed-window models: both readout-mode bits set.
constexpr int kFixedReadMode = 816;

struct Step {
    int address;
    int value;
};

constexpr Step kFamilyList[] = {
    {32, 0x11}, {44, 6}, {169, 2}, {71, 0x8081}, {72, 20}, {16, 31}, {112, 4},
    {10, 375},  {28, 3}, {49, 16}, {50, 13},     {51, 4},  {52, 4},  {54, 63},
};

BayerWindow WindowOf(const CMirelDevicePropertyImpl& p)
{
    BayerWindow w;
    w.x = p.Record(kSettingRegionX).value;
    w.y = p.Record(kSettingRegionY).value;
    w.width = p.Record(kSettingRegionWidth).value;
    w.height = p.Record(kSettingRegionHeight).value;
    w.horMirror = p.Record(kSettingHorMirror).value != 0;
    w.verMirror = p.Record(kSettingVerMirror).value != 0;
    return w;
}

}  // namespace

// ---- the family ------------------------------------------------------------

CUsb2Sensor752Property::CUsb2Sensor752Property()
{
    // The records start inside their ranges: the generic gain preset lies
    // beyond every gain record of the family.
    m_records[kSettingDigitalGlobalGain] = {0, 127, 16, 16, 1, 0};
    m_records[kSettingShutter] = {0, 0x7FFF, 480, m_records[kSettingShutter].value, 1, 0};
    SetOutputFormat(5);
}

// A failed read answers 1, the same as a nonzero byte, but leaves m_sromVariant as it was; a
// successful one stores 0 or 1. The initialisation code uses the answer to pick the value for
// register 15.
int CUsb2Sensor752Property::SromCheck()
{
    int byte = 0;
    if (GetSROMRegister(5, &byte) != kOk)
        return 1;
    m_sromVariant = byte ? 1 : 0;
    return m_sromVariant;
}

// The pause after each write spaces out the register lists. The result of SetRegister is dropped,
// so a failed write does not end a list.
void CUsb2Sensor752Property::Write(int address, int value)
{
    SetRegister(address, value);
    Pause(1);
}

// Register 12 is held at 1 across the pause of 100 and set back to 0 before the version is read.
// If that read fails, m_chipVersion keeps its earlier value, and the lists chosen afterwards
// follow that one.
void CUsb2Sensor752Property::ResetAndReadVersion()
{
    Write(kRegReset, 1);
    Pause(100);
    Write(kRegReset, 0);
    int version = 0;
    if (GetRegister(kRegVersion, &version) == kOk)
        m_chipVersion = version;
}

void CUsb2Sensor752Property::FamilyList()
{
    for (const Step& s : kFamilyList)
        Write(s.address, s.value);
}

// Works in two passes, and their order matters because the second leaves the final values. On
// 0x1313, register 32 goes from 469 to 465 and register 194 from 2368 to 2112. Register 15, when
// asked for, goes from 81 to 17 or from 85 to 21 if both SROM checks agree. Versions other than
// 0x1311 and 0x1313 get no writes.
void CUsb2Sensor752Property::ReadoutSets(bool register15)
{
    const int v = m_chipVersion;
    int variant = SromCheck();
    if (v == 0x1311) {
        if (register15)
            Write(15, variant ? 81 : 85);
        for (const Step& s :
             {Step{16, 28}, {21, 10290}, {28, 2}, {43, 0}, {72, 0}, {112, 4}, {115, 759}, {171, 0}, {191, 20}})
            Write(s.address, s.value);
    } else if (v == 0x1313) {
        if (register15)
            Write(15, variant ? 81 : 85);
        for (const Step& s : {Step{16, 64},
                              {21, 32562},
                              {28, 2},
                              {32, 469},
                              {43, 0},
                              {72, 0},
                              {112, 4},
                              {115, 759},
                              {171, 0},
                              {191, 20},
                              {194, 2368}})
            Write(s.address, s.value);
    }
    variant = SromCheck();
    if (v == 0x1311 || v == 0x1313) {
        if (register15)
            Write(15, variant ? 17 : 21);
        Write(21, 32562);
        Write(28, 2);
        if (v == 0x1313) {
            Write(32, 465);
            Write(194, 2112);
        }
    }
}

// Safe to repeat: the clock switch runs it again. The writes' results are
// not looked at, so the camera opens even when the sensor stays silent.
int CUsb2Sensor752Property::InitSensorRegisters()
{
    ResetAndReadVersion();
    const int v = m_chipVersion;
    if (v == 0x1300 || v == 0x1310) {
        // A negative answer means the model has no blanking for this chip, and register 5 is left
        // alone.
        const int blanking = OlderChipBlanking(v);
        if (blanking >= 0)
            Write(kRegBlanking, blanking);
        FamilyList();
        if (v == 0x1300)
            Write(7, 836);
    } else if (v == 0x1311) {
        Write(7, 904);
        Write(21, 32562);
        const int variant = SromCheck();
        Write(15, variant ? 17 : 21);
        for (const Step& s : {Step{32, 465},
                              {112, 4},
                              {115, 759},
                              {194, 64},
                              {28, 2},
                              {49, 31},
                              {50, 26},
                              {51, 18},
                              {175, 0},
                              {43, 3},
                              {16, 42}})
            Write(s.address, s.value);
    } else if (v == 0x1313) {
        const int variant = SromCheck();
        Write(7, 904);
        Write(15, variant ? 17 : 21);
        for (const Step& s : {Step{19, 11570}, {28, 2}, {49, 31}, {50, 26}, {51, 18}, {175, 0}, {43, 3}, {16, 64}})
            Write(s.address, s.value);
    }
    // Has to come last, since it overrides some of the values above: on 0x1311 register 16 goes
    // from 42 to 28 and register 43 from 3 to 0.
    ReadoutSets(true);
    return 1;
}

// ---- Q009 ------------------------------------------------------------------

CMirelDeviceUSBQ009::CPropertyImpl::CPropertyImpl()
{
    m_records[kSettingRegionX] = {0, 636, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, 477, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, 640, 640, 640, 1, 0};
    m_records[kSettingRegionHeight] = {3, 480, 480, 480, 1, 0};
    m_records[kSettingSubSampleX].supported = 1;
    m_records[kSettingHorMirror] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingVerMirror] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingExtTrigger] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingHalfClock] = {0, 1, 0, m_records[kSettingHalfClock].value, 1, 0};
    // Narrows the family's range of 0 to 127. SetDigitalGlobalGain holds the same limits, 16 and
    // 64, as literals, so the two places must change together.
    m_records[kSettingDigitalGlobalGain] = {16, 64, 16, 16, 1, 0};
    m_records[kSettingAGC].supported = 1;
    m_records[kSettingAEC].supported = 1;
}

// Clamps instead of refusing.
HRESULT CMirelDeviceUSBQ009::CPropertyImpl::SetDigitalGlobalGain(int gain)
{
    gain = std::clamp(gain, 16, 64);
    if (SetRegister(kRegGain, gain) != kOk)
        return kFail;
    return CUsb2Sensor752Property::SetDigitalGlobalGain(gain);
}

// Reads the gain back from the register and refreshes the record with it. Only the low seven bits
// count, and the result is forced into the record's range: 0x90 masks to 16, and 5 is reported as
// 16. A failed read leaves *gain and the record untouched.
HRESULT CMirelDeviceUSBQ009::CPropertyImpl::GetDigitalGlobalGain(int* gain)
{
    int value = 0;
    if (GetRegister(kRegGain, &value) < 0)
        return kFail;
    const MirelSettingRecord& r = m_records[kSettingDigitalGlobalGain];
    *gain = std::clamp(value & 0x7F, r.minimum, r.maximum);
    m_records[kSettingDigitalGlobalGain].value = *gain;
    return kOk;
}

// Automatic gain is bit 1, automatic exposure bit 0 of register 175. The
// switch is tested against its record before the register changes.
HRESULT CMirelDeviceUSBQ009::CPropertyImpl::SetAutoBit(int id, int mask, int on)
{
    if (AdmitSetting(*this, id, on) != kOk)
        return kInvalidArg;
    int r175 = 0;
    if (GetRegister(kRegAuto, &r175) < 0)
        return kFail;
    // Switching on adds the mask and keeps every other bit; switching off keeps only the other
    // bits among the low four. With 3 in the register, turning automatic gain off gives 3 & 0x0D =
    // 1, so automatic exposure stays on.
    r175 = on ? r175 | mask : r175 & (0x0F & ~mask);
    if (SetRegister(kRegAuto, r175) < 0)
        return kFail;
    return id == kSettingAGC ? CUsb2Sensor752Property::SetAGC(on) : CUsb2Sensor752Property::SetAEC(on);
}

// The caller's value is filled from the record first, so a failed read returns kFail with the
// recorded state in *on. A successful read replaces both it and the record with the register's
// bit.
HRESULT CMirelDeviceUSBQ009::CPropertyImpl::GetAutoBit(int id, int mask, int* on)
{
    *on = m_records[id].value;
    int r175 = 0;
    if (GetRegister(kRegAuto, &r175) < 0)
        return kFail;
    *on = (r175 & mask) ? 1 : 0;
    m_records[id].value = *on;
    return kOk;
}

HRESULT CMirelDeviceUSBQ009::CPropertyImpl::SetAGC(int on) { return SetAutoBit(kSettingAGC, 2, on); }
HRESULT CMirelDeviceUSBQ009::CPropertyImpl::GetAGC(int* on) { return GetAutoBit(kSettingAGC, 2, on); }
HRESULT CMirelDeviceUSBQ009::CPropertyImpl::SetAEC(int on) { return SetAutoBit(kSettingAEC, 1, on); }
HRESULT CMirelDeviceUSBQ009::CPropertyImpl::GetAEC(int* on) { return GetAutoBit(kSettingAEC, 1, on); }

// Worked out from the current region and mirror records on each call, so a moved window or a
// changed mirror is taken into account.
int CMirelDeviceUSBQ009::CPropertyImpl::ComputeBayerMode()
{
    return ComputeBayerModeOffset(m_baseBayerType, WindowOf(*this));
}

// Differs from the family's sequence in knowing the further chip 0x1324 and in leaving register 15
// alone on 0x1311 and 0x1313, which is also why ReadoutSets is passed false. An unknown version
// gets the reset but no list.
int CMirelDeviceUSBQ009::CPropertyImpl::InitSensorRegisters()
{
    ResetAndReadVersion();
    switch (m_chipVersion) {
    case 0x1300:
    case 0x1310:
        Write(kRegBlanking, m_chipVersion == 0x1300 ? 100 : 85);
        FamilyList();
        if (m_chipVersion == 0x1300)
            Write(7, 836);
        break;
    case 0x1311:
        for (const Step& s : {Step{7, 904},
                              {21, 32562},
                              {32, 465},
                              {112, 4},
                              {115, 759},
                              {194, 64},
                              {28, 2},
                              {49, 31},
                              {50, 26},
                              {51, 18},
                              {175, 0},
                              {43, 3},
                              {16, 42}})
            Write(s.address, s.value);
        break;
    case 0x1313:
        // Called for its effect on m_sromVariant; the answer is not used here.
        SromCheck();
        for (const Step& s :
             {Step{7, 904}, {19, 11570}, {28, 2}, {49, 31}, {50, 26}, {51, 18}, {175, 0}, {43, 3}, {16, 64}})
            Write(s.address, s.value);
        break;
    case 0x1324:
        for (const Step& s :
             {Step{7, 904}, {27, 2}, {28, 2}, {49, 31}, {50, 26}, {51, 18}, {175, 0}, {114, 16}, {15, 0}})
            Write(s.address, s.value);
        break;
    default: break;
    }
    ReadoutSets(false);
    return 1;
}

CMirelDeviceUSBQ009::~CMirelDeviceUSBQ009()
{
    Stop();
    CloseDevice();
}

// The register traffic's results are not looked at.
int CMirelDeviceUSBQ009::PrepareCapture()
{
    CPropertyImpl& p = m_property;
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int code = 0;
    p.GetSubSampleX(&code);
    int r13 = 0;
    p.GetRegister(kRegMode, &r13);
    // Only the four binning bits are replaced; the mirror bits and everything above them go back
    // as read.
    p.SetRegister(kRegMode, (r13 & ~kBinBits) | Sensor752BinBits(code));
    int x = 0, y = 0, w = 0, h = 0;
    p.GetROI(&x, &y, &w, &h);
    int version = 0;
    p.GetRegister(kRegVersion, &version);
    const MirelSettingRecord* r = &p.Record(0);
    // The calculation takes both the region in the records and the size GetROI reported; its
    // result supplies the buffer geometry, the raw window and the blanking written below.
    const Sensor752Frame f =
        Sensor752FrameQ009(code, r[kSettingRegionX].value, r[kSettingRegionY].value, r[kSettingRegionWidth].value,
                           r[kSettingRegionHeight].value, w, h, version);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = f.geometry.linePitch;
    m_headerOffset = f.geometry.firstPixelOffset;
    m_pixelCount = static_cast<int>(f.geometry.sampleCount);
    p.SetRawWindow(f.raw.x, f.raw.y, f.raw.width, f.raw.height);
    p.SetRegister(kRegColumnStart, f.raw.x);
    p.SetRegister(kRegRowStart, f.raw.y);
    p.SetRegister(kRegWindowHeight, f.raw.height);
    p.SetRegister(kRegWindowWidth, f.raw.width);
    p.SetRegister(kRegBlanking, f.blanking);
    // Integer division of the reported height: 480 rows give 48, and fewer than 10 rows give 0.
    p.SetRegister(kRegVerticalBlanking, h / 10);
    p.SetBaseBayerPhase(1);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// ---- Q010 ------------------------------------------------------------------

CMirelDeviceUSBQ010::CPropertyImpl::CPropertyImpl()
{
    // Unlike Q009's, this constructor leaves the gain record at the family's 0 to 127 and does not
    // touch the automatic gain and exposure records.
    m_records[kSettingRegionX] = {0, 636, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, 477, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, 640, 640, 640, 1, 0};
    m_records[kSettingRegionHeight] = {3, 480, 480, 480, 1, 0};
    m_records[kSettingSubSampleX].supported = 1;
    m_records[kSettingHorMirror] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingVerMirror] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingExtTrigger] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingHalfClock] = {0, 1, 0, m_records[kSettingHalfClock].value, 1, 0};
}

// Supplies the blanking that the family's InitSensorRegisters writes for the two older chips; -1
// tells it to write none.
int CMirelDeviceUSBQ010::CPropertyImpl::OlderChipBlanking(int version) const
{
    return version == 0x1300 ? 100 : version == 0x1310 ? 85 : -1;
}

CMirelDeviceUSBQ010::~CMirelDeviceUSBQ010()
{
    Stop();
    CloseDevice();
}

int CMirelDeviceUSBQ010::PrepareCapture()
{
    CPropertyImpl& p = m_property;
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int code = 0;
    p.GetSubSampleX(&code);
    int r13 = 0;
    p.GetRegister(kRegMode, &r13);
    p.SetRegister(kRegMode, (r13 & ~kBinBits) | Sensor752BinBits(code));
    int x = 0, y = 0, w = 0, h = 0;
    p.GetROI(&x, &y, &w, &h);
    // Unlike Q009's, this geometry needs neither the records nor the chip version, only the
    // subsampling code and the reported size.
    const Sensor752Frame f = Sensor752FrameQ010(code, w, h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = f.geometry.linePitch;
    m_headerOffset = f.geometry.firstPixelOffset;
    m_pixelCount = static_cast<int>(f.geometry.sampleCount);
    p.SetRegister(kRegColumnStart, x);
    p.SetRegister(kRegRowStart, y);
    p.SetRegister(kRegWindowHeight, w + 8);
    p.SetRegister(kRegWindowWidth, h + 6);
    p.SetRegister(kRegBlanking, f.blanking);
    p.SetRegister(kRegVerticalBlanking, h / 10);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

// ---- Q036 and Q038 -----------------------------------------------------------

namespace {

// The fixed-window models' capture set-up. Register 13 takes the mirror
// bits the records ask for, so that a mirror set before capture stays.
void PrepareFixed(CUsb2Sensor752Property& p, bool mirrorsFromRecords)
{
    const MirelSettingRecord* r = &p.Record(0);
    p.SetRawWindow(r[kSettingRegionX].value, r[kSettingRegionY].value, r[kSettingRegionWidth].value,
                   r[kSettingRegionHeight].value);
    // 816 is 0x330, with both mirror bits set. When the records decide, those bits are cleared
    // first, leaving 0x300; a horizontal mirror alone then gives 0x320, a vertical one 0x310 and
    // both 0x330 again. The register is written whole, without being read first.
    int mode = kFixedReadMode;
    if (mirrorsFromRecords) {
        mode &= ~kMirrorBits;
        if (r[kSettingHorMirror].value)
            mode |= 0x20;
        if (r[kSettingVerMirror].value)
            mode |= 0x10;
    }
    p.SetRegister(kRegMode, mode);
    p.SetBaseBayerPhase(2);
}

}  // namespace

CMirelDeviceUSBQ036::CPropertyImpl::CPropertyImpl()
{
    m_records[kSettingRegionX] = {0, 476, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, 749, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, 480, 480, 480, 1, 0};
    m_records[kSettingRegionHeight] = {3, 752, 752, 752, 1, 0};
    m_records[kSettingSubSampleX].supported = 0;
    m_records[kSettingSubSampleY].supported = 0;
    m_records[kSettingHorMirror] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingVerMirror] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingExtTrigger] = {0, 1, 0, 0, 1, 0};
    m_records[kSettingHalfClock] = {0, 1, 0, m_records[kSettingHalfClock].value, 1, 0};
}

// The arguments are ignored and kOk is returned all the same, so a caller asking for a smaller
// region gets the full 480 x 752 window and no sign of the difference.
HRESULT CMirelDeviceUSBQ036::CPropertyImpl::SetROI(int, int, int, int)
{
    StoreWindow(0, 0, 480, 752);
    return kOk;
}

CMirelDeviceUSBQ036::~CMirelDeviceUSBQ036()
{
    Stop();
    CloseDevice();
}

int CMirelDeviceUSBQ036::PrepareCapture()
{
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0;
    m_property.GetROI(&x, &y, &w, &h);
    const Usb2FrameGeometry g = Sensor752GeometryQ036(h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = g.linePitch;
    m_headerOffset = g.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.sampleCount);
    // Passing true makes the mirror records decide bits 4 and 5 of register 13, so a mirror
    // changed since the last capture takes effect here, ahead of the base step.
    PrepareFixed(m_property, true);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}

CMirelDeviceUSBQ038::CPropertyImpl::CPropertyImpl()
{
    m_records[kSettingRegionX] = {0, 748, 0, 0, 1, 0};
    m_records[kSettingRegionY] = {0, 477, 0, 0, 1, 0};
    m_records[kSettingRegionWidth] = {4, 752, 752, 752, 1, 0};
    m_records[kSettingRegionHeight] = {3, 480, 480, 480, 1, 0};
}

// Follows the same rule as Q036: whatever is asked for, the full window is stored, here 752 x 480.
HRESULT CMirelDeviceUSBQ038::CPropertyImpl::SetROI(int, int, int, int)
{
    StoreWindow(0, 0, 752, 480);
    return kOk;
}

CMirelDeviceUSBQ038::~CMirelDeviceUSBQ038()
{
    Stop();
    CloseDevice();
}

// Q038's mirrors are not settable: the register keeps its fixed value.
int CMirelDeviceUSBQ038::PrepareCapture()
{
    m_pixelCount = 0;
    m_headerOffset = 0;
    m_rawLineWidth = 0;
    int x = 0, y = 0, w = 0, h = 0;
    m_property.GetROI(&x, &y, &w, &h);
    const Usb2FrameGeometry g = Sensor752GeometryQ038(h);
    m_imageWidth = w;
    m_imageHeight = h;
    m_rawLineWidth = g.linePitch;
    m_headerOffset = g.firstPixelOffset;
    m_pixelCount = static_cast<int>(g.sampleCount);
    // With false the mirror records are ignored, and register 13 receives 816 with bits 4 and 5
    // both set.
    PrepareFixed(m_property, false);
    CMirelDeviceImplUSB::PrepareCapture();
    return 1;
}
