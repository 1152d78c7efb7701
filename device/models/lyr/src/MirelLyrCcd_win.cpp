/*
 * Sets up and controls sensors that differ in packet format, exposure coding and start-up
 * sequence. The models built on the shadow base store written register values and answer reads
 * from that store, which lets trigger changes keep neighbouring bits. Their setters clamp the
 * value, split it over narrow registers and update the setting record. The start-up tables run
 * through the same register path and so fill the shadow too. The last group instead sends and
 * queries sensor registers with packets of its own and loads its FPGA with a fixed sequence.
 */
#include "device/models/lyr/MirelLyrCcd.h"

#include <algorithm>
#include <cstring>

#include "device/core/MirelClock.h"
#include "device/models/common/MirelModelMath.h"
#include "device/models/usb2/Usb2RegisterWords.h"

using namespace mirel;

namespace {

constexpr int kFpgaReset = 6;
constexpr int kFpgaTrigger = 11;
constexpr int kFpgaClock = 15;
constexpr int kTriggerA = 0x20;
constexpr int kTriggerB = 0x21;

}  // namespace

// ---- the shadow ------------------------------------------------------------------

CLyrShadowProperty::CLyrShadowProperty(const Shape& s) : m_fullWidth(s.width), m_fullHeight(s.height)
{
    MirelSettingRecord* r = m_records;
    // The largest start leaves room for the smallest window of 4 by 3: a width of 1280 allows x up
    // to 1276.
    r[kSettingRegionX] = {0, s.width - 4, 0, 0, 1, 0};
    r[kSettingRegionY] = {0, s.height - 3, 0, 0, 1, 0};
    r[kSettingRegionWidth] = {4, s.width, s.width, s.width, 1, 0};
    r[kSettingRegionHeight] = {3, s.height, s.height, s.height, 1, 0};
    // The fifth field is the supported flag, and 0 here marks subsampling as not available.
    for (int id : {kSettingSubSampleX, kSettingSubSampleY})
        r[id] = {0, 1, 0, 0, 0, 0};
    r[kSettingExtTrigger] = {0, 1, 0, r[kSettingExtTrigger].value, 1, 0};
    r[kSettingHalfClock] = {0, s.clockMax, 0, r[kSettingHalfClock].value, s.clockSupported ? 1 : 0, 0};
    // Gain and exposure get their ranges and defaults; the values keep the
    // generic presets until first set.
    r[kSettingDigitalGlobalGain] = {0, 1023, s.gainDefault, r[kSettingDigitalGlobalGain].value, 1, 0};
    r[kSettingShutter] = {s.shutterMin, s.shutterMax, s.shutterMin, r[kSettingShutter].value, 1, 0};
    SetOutputFormat(5);
    m_baseBayerType = s.basePhase;
}

// The requested window is ignored and the full frame is stored. The caller still gets kOk, so it
// has to read the window back to learn the real size.
HRESULT CLyrShadowProperty::SetROI(int, int, int, int)
{
    StoreWindow(0, 0, m_fullWidth, m_fullHeight);
    return kOk;
}

HRESULT CLyrShadowProperty::GetRegister(int address, int* value)
{
    if (!GetAttachedDevice() || !value)
        return kFail;
    *value = 0;
    // The result is already 0 when an address is refused, so the caller finds no stale number.
    // Addresses in the gap are refused only for models that set m_gapRefused.
    if (!InFile(address) || (m_gapRefused && InGap(address)))
        return kNotImpl;
    *value = m_shadow[address];
    return kOk;
}

HRESULT CLyrShadowProperty::SendPacket(const std::array<uint8_t, 64>& packet)
{
    // The copy takes its length from m_command, which therefore must not grow beyond the 64 bytes
    // of the packet.
    std::memcpy(m_command, packet.data(), sizeof(m_command));
    return m_usb.SendPacket(m_command) ? kOk : kFail;
}

void CLyrShadowProperty::RunTable(const std::vector<LyrWrite>& table)
{
    for (const LyrWrite& w : table) {
        // This address is a marker and not a register: the entry pulses FPGA register 6 and its
        // value is unused. The pause comes before the next entry, so the marker's place in a table
        // matters.
        if (w.address == kLyrFpgaReset) {
            if (SetFpgaRegister(kFpgaReset, 17) == kOk)
                SetFpgaRegister(kFpgaReset, 0);
            Pause(80);
        } else {
            SetRegister(w.address, w.value);
        }
    }
}

// Both registers are read from the shadow first, so their other bits stay as last written. The
// offMask decides how much of 0x21 is cleared before 1 is added: 0x1C becomes 0x01 with 0x1F, but
// 0x11 with 0xF.
void CLyrShadowProperty::WriteTriggerBits(int mode, int offMask)
{
    int a = 0, b = 0;
    GetRegister(kTriggerA, &a);
    GetRegister(kTriggerB, &b);
    if (mode) {
        a &= ~0x10;
        b = (b & ~0xF) + 0x1C;
    } else {
        a |= 0x10;
        b = (b & ~offMask) + 1;
    }
    SetRegister(kTriggerA, a);
    SetRegister(kTriggerB, b);
}

// ---- serial words --------------------------------------------------------------

CLyrSerialProperty::CLyrSerialProperty(const Shape& shape, Rule rule) : CLyrShadowProperty(shape), m_rule(rule)
{
    // Under this rule reads of the gap are refused just as SetRegister refuses writes to it.
    m_gapRefused = rule == Rule::kBeyondAndGap;
}

HRESULT CLyrSerialProperty::SetRegister(int address, int value)
{
    if (!GetAttachedDevice())
        return kFail;
    // Rules other than kOpen accept only addresses 0 to 1023; kOpen sends whatever it is given.
    if (m_rule != Rule::kOpen && (address < 0 || address >= 1024))
        return kFail;
    if (m_rule == Rule::kBeyondAndGap && InGap(address))
        return kFail;
    // An open model records the value before sending, so its shadow holds it even when the packet
    // fails. The other rules record it only after the packet was accepted.
    if (m_rule == Rule::kOpen)
        Keep(address, value);
    if (SendPacket(LyrSerialPacket(address, value)) != kOk)
        return kFail;
    Keep(address, value);
    return kOk;
}

HRESULT CLyrSerialProperty::SetDigitalGlobalGain(int gain)
{
    const int g = CcdClamped(m_records[kSettingDigitalGlobalGain], gain);
    // Ten bits are split into six low and four high ones: 512 gives 0 and 8, 1023 gives 63 and 15.
    SetRegister(6, g & 0x3F);
    SetRegister(7, (g >> 6) & 0xF);
    m_records[kSettingDigitalGlobalGain].value = g;
    return kOk;
}

// ---- Q064 -------------------------------------------------------------------------

CLyrQ064Property::CLyrQ064Property()
    : CLyrAttachedRecordClock<CLyrSerialProperty>({1280, 960, 2, 512, 3, 1003, 0, false}, Rule::kBeyondAndGap)
{}

HRESULT CLyrQ064Property::SetExtTrigger(int mode)
{
    if (!GetAttachedDevice())
        return kFail;
    // This packet goes first as a gate: if it fails, neither the trigger bits nor the record
    // change.
    if (Send({37, kFpgaTrigger, mode ? 1 : 0}) != kOk)
        return kFail;
    WriteTriggerBits(mode, 0x1F);
    SetFpgaRegister(kFpgaTrigger, mode ? 1 : 0);
    return CMirelDevicePropertyImpl::SetExtTrigger(mode);
}

HRESULT CLyrQ064Property::SetShutter(int lines)
{
    const unsigned v = static_cast<unsigned>(CcdClamped(m_records[kSettingShutter], lines));
    // Exposures above 1001 use a separate register set-up. The switching writes are sent only when
    // the limit is crossed, which m_lastExposure tells, while the exposure itself is written on
    // each call.
    if (v > 1001) {
        if (m_lastExposure <= 1001) {
            static const int kLongMode[][2] = {{0x98, 1}, {0x99, 0}, {0x9A, 1}, {0x9C, 0}, {0x9D, 0}, {0x9E, 3},
                                               {0x9F, 0}, {0xA0, 1}, {0xA1, 3}, {0xA2, 0}, {0xA3, 1}};
            for (const auto& w : kLongMode)
                SetRegister(w[0], w[1]);
        }
        // In the long mode only the excess over 1000 is written, so 1003 gives 3.
        SetRegister(0x9B, static_cast<int>(v - 1000));
    } else {
        if (m_lastExposure > 1001) {
            static const int kNormalMode[][2] = {{0x9A, 0}, {0x9B, 3}, {0x9D, 1}, {0xA0, 3}, {0xA3, 0}};
            for (const auto& w : kNormalMode)
                SetRegister(w[0], w[1]);
        }
        // The value is split into six-bit halves and written to two register pairs: 1001 gives 41
        // and 15 in both.
        const int low = static_cast<int>(v & 0x3F), high = static_cast<int>((v >> 6) & 0x3F);
        SetRegister(0x9E, low);
        SetRegister(0x9F, high);
        SetRegister(0xA1, low);
        SetRegister(0xA2, high);
    }
    m_records[kSettingShutter].value = static_cast<int>(v);
    m_lastExposure = v & 0xFFF;
    return kOk;
}

int CLyrQ064Property::InitSensorRegisters()
{
    RunTable(LyrQ064Table());
    // The table has just rewritten the registers, and 3 counts as the normal mode. Without this, a
    // long exposure set earlier would make SetShutter leave out the long-mode writes.
    m_lastExposure = 3;
    return 1;
}

// ---- Q072 -------------------------------------------------------------------------

CLyrQ072Property::CLyrQ072Property()
    : CCcdRecordClock<CLyrSerialProperty>({1600, 1200, 0, 512, 2, 1252, 0, false}, Rule::kOpen)
{}

HRESULT CLyrQ072Property::SetExtTrigger(int mode)
{
    if (!GetAttachedDevice())
        return kFail;
    WriteTriggerBits(mode, 0xF);
    SetFpgaRegister(kFpgaTrigger, mode ? 1 : 0);
    return CMirelDevicePropertyImpl::SetExtTrigger(mode);
}

HRESULT CLyrQ072Property::SetShutter(int lines)
{
    const int v = CcdClamped(m_records[kSettingShutter], lines);
    // The same two halves go to both pairs and must stay equal: 1252 gives 36 and 19.
    SetRegister(0x9E, v & 0x3F);
    SetRegister(0x9F, (v >> 6) & 0x3F);
    SetRegister(0xA1, v & 0x3F);
    SetRegister(0xA2, (v >> 6) & 0x3F);
    m_records[kSettingShutter].value = v;
    return kOk;
}

int CLyrQ072Property::InitSensorRegisters()
{
    RunTable(LyrQ072Table());
    return 1;
}

int CLYRQ072::PrepareCapture()
{
    m_property.SetRegister(54, 0);
    SetFrame(2, 0);
    return CMirelDeviceImplLYR::PrepareCapture();
}

// ---- Q066 -------------------------------------------------------------------------

CLyrQ066Property::CLyrQ066Property() : CLyrSerialProperty({1360, 1024, 2, 512, 8, 1074, 0, false}, Rule::kBeyond) {}

HRESULT CLyrQ066Property::SetExtTrigger(int mode)
{
    if (!GetAttachedDevice())
        return kFail;
    // The FPGA comes first here, and its failure ends the call before the sensor's trigger bits
    // are touched.
    if (SetFpgaRegister(kFpgaTrigger, mode ? 1 : 0) != kOk)
        return kFail;
    WriteTriggerBits(mode, 0x1F);
    return CMirelDevicePropertyImpl::SetExtTrigger(mode);
}

HRESULT CLyrQ066Property::SetHalfClock(int mode)
{
    if (!GetAttachedDevice())
        return kFail;
    // Modes that do not exist are replaced by 0 and not refused: both 2 and 7 select mode 0.
    if (mode < 0 || mode > 5 || mode == 2)
        mode = 0;
    SetFpgaRegister(kFpgaClock, mode);
    InitSensorRegisters();
    return CMirelDevicePropertyImpl::SetHalfClock(mode);
}

HRESULT CLyrQ066Property::SetShutter(int lines)
{
    const int s = CcdClamped(m_records[kSettingShutter], lines);
    // The old record tells which exposure mode the sensor was last put in, so it has to be read
    // before the new value is stored at the end.
    const int stored = m_records[kSettingShutter].value;
    if (s < 1069) {
        if (stored > 1068)
            for (const auto& w : {LyrWrite{154, 0}, {155, 7}, {157, 1}, {160, 1}, {163, 0}})
                SetRegister(w.address, w.value);
        // Up to 1068 the exposure is split into six-bit halves for two register pairs: 1068 gives
        // 44 and 16.
        const int d = s & 0x3F, e = (s >> 6) & 0x3F;
        for (const auto& w : {LyrWrite{158, d}, {159, e}, {161, d}, {162, e}})
            SetRegister(w.address, w.value);
    } else {
        if (stored <= 1068)
            for (const auto& w :
                 {LyrWrite{154, 1}, {157, 0}, {158, 7}, {159, 0}, {160, 1}, {161, 7}, {162, 0}, {163, 1}})
                SetRegister(w.address, w.value);
        // From 1069 on, only the excess over 1067 is written: 1069 gives 2 and 1074 gives 7. The
        // fixed writes above are needed only on the way in from a shorter exposure.
        SetRegister(155, s - 1067);
    }
    m_records[kSettingShutter].value = s;
    return kOk;
}

int CLyrQ066Property::InitSensorRegisters()
{
    RunTable(LyrQ066Table());
    int mode = 0;
    GetHalfClock(&mode);
    // The clock-dependent writes follow the common table so that their values are the ones that
    // remain where both touch a register.
    RunTable(LyrQ066ClockWrites(mode));
    return 1;
}

// ---- Q077 -------------------------------------------------------------------------

CLyrQ077Property::CLyrQ077Property()
    : CLyrAttachedRecordClock<CLyrShadowProperty>({2560, 1920, 3, 512, 3, 1003, 0, false})
{
    m_gapRefused = true;
}

HRESULT CLyrQ077Property::SetRegister(int address, int value)
{
    if (!GetAttachedDevice())
        return kFail;
    if (SendPacket(GeneratorPacket(address, static_cast<uint32_t>(value))) != kOk)
        return kFail;
    Keep(address, value);
    return kOk;
}

HRESULT CLyrQ077Property::SetExtTrigger(int mode)
{
    // No sensor register takes part in this switch: FPGA register 11 gets 37 for on and 0 for off.
    SetFpgaRegister(kFpgaTrigger, mode ? 37 : 0);
    return CMirelDevicePropertyImpl::SetExtTrigger(mode);
}

HRESULT CLyrQ077Property::SetDigitalGlobalGain(int gain)
{
    const int g = CcdClamped(m_records[kSettingDigitalGlobalGain], gain);
    // The split is eight low bits and two high ones, unlike the six and four of the serial models:
    // 512 gives 0 and 2.
    SetRegister(2, g & 0xFF);
    SetRegister(3, (g >> 8) & 3);
    m_records[kSettingDigitalGlobalGain].value = g;
    return kOk;
}

HRESULT CLyrQ077Property::SetShutter(int lines)
{
    const MirelSettingRecord& r = m_records[kSettingShutter];
    const int s = CcdClamped(r, lines);
    // The exposure is written as its distance from the maximum, and 0x90 is always set in the
    // upper byte. With a maximum of 1003, an exposure of 3 leaves 1000 (0x3E8), so the registers
    // get 0xE8 and 0x93.
    SetRegister(160, (r.maximum - s) & 0xFF);
    SetRegister(161, ((r.maximum - s) >> 8) | 0x90);
    m_records[kSettingShutter].value = s;
    return kOk;
}

int CLyrQ077Property::InitSensorRegisters()
{
    RunTable(LyrQ077Table());
    return 1;
}

namespace {
constexpr int kQ077TransferLines = 2080;
}

int CLYRQ077::PrepareCapture()
{
    SetFrame(0, kQ077TransferLines);
    // The buffer is sized after SetFrame and again for each capture, so that it matches the pixel
    // count PreprocessFrame will pass on with it.
    m_fields.assign(static_cast<size_t>(m_pixelCount), 0);
    return CMirelDeviceImplLYR::PrepareCapture();
}

void CLYRQ077::PreprocessFrame(void* raw)
{
    // Until PrepareCapture has run, m_fields is empty and the frame is left as it was read.
    if (!raw || m_fields.empty())
        return;
    MergeLyrQ077Fields(static_cast<uint8_t*>(raw), m_fields.data(), m_fields.size(), m_imageWidth, m_rawLineWidth);
}

// ---- Q084 and Q085 -------------------------------------------------------------

CLyrWideProperty::CLyrWideProperty(const Shape& shape) : CLyrShadowProperty(shape) { m_gapRefused = true; }

HRESULT CLyrWideProperty::SetRegister(int address, int value)
{
    if (!GetAttachedDevice())
        return kFail;
    if (SendPacket(LyrWidePacket(address, value)) != kOk)
        return kFail;
    Keep(address, value);
    // Each accepted write is followed by a pause before the next one can go out, so long register
    // sequences take correspondingly longer. A failed write returns without waiting.
    Pause(2);
    return kOk;
}

CLyrQ084Property::CLyrQ084Property() : CCcdFpgaClock<CLyrWideCcdBase>(Shape{2456, 2058, 2, 310, 2, 2078, 1, true}) {}

HRESULT CLyrQ084Property::SetExtTrigger(int mode)
{
    if (!GetAttachedDevice())
        return kFail;
    // Any mode other than 0 becomes 1, so the sensor and the FPGA get the same plain flag.
    const int t = mode ? 1 : 0;
    SetRegister(11, t);
    // The shortest exposure, so that a trigger starts a frame at once; the
    // record keeps the exposure that was set.
    SetRegister(0x9A, 2);
    SetFpgaRegister(kFpgaTrigger, t);
    return CMirelDevicePropertyImpl::SetExtTrigger(mode);
}

CLyrQ085Property::CLyrQ085Property() : CCcdRecordClock<CLyrWideCcdBase>(Shape{656, 494, 2, 310, 2, 524, 0, false}) {}

HRESULT CLyrQ085Property::SetExtTrigger(int mode)
{
    if (!GetAttachedDevice())
        return kFail;
    const int t = mode ? 1 : 0;
    SetRegister(11, t);
    SetFpgaRegister(kFpgaTrigger, t);
    return CMirelDevicePropertyImpl::SetExtTrigger(mode);
}

int CLyrQ085Property::InitSensorRegisters()
{
    // No register table is run for this model: start-up consists of setting FPGA register 15 to 3.
    SetFpgaRegister(kFpgaClock, 3);
    return 1;
}

// ---- Q109 and Q112 -------------------------------------------------------------

CLyrFpgaSensorProperty::CLyrFpgaSensorProperty(int width, int height)
{
    m_fullWidth = width;
    m_fullHeight = height;
    MirelSettingRecord* r = m_records;
    r[kSettingRegionX] = {0, width - 4, 0, 0, 1, 0};
    r[kSettingRegionY] = {0, height - 3, 0, 0, 1, 0};
    r[kSettingRegionWidth] = {4, width, width, width, 1, 0};
    r[kSettingRegionHeight] = {3, height, height, height, 1, 0};
    for (int id : {kSettingSubSampleX, kSettingSubSampleY})
        r[id] = {0, 1, 0, 0, 1, 0};
    for (int id : {kSettingHorMirror, kSettingVerMirror, kSettingAGC, kSettingAEC})
        r[id] = {0, 1, 0, 0, 1, 0};
    // Entries that copy their own value field change only the range and default and keep the value
    // already in the record. The mirror, AGC and AEC entries above start at 0 instead.
    r[kSettingExtTrigger] = {0, 1, 0, r[kSettingExtTrigger].value, 1, 0};
    r[kSettingHalfClock] = {0, 5, 2, r[kSettingHalfClock].value, 1, 0};
    // The generic gain preset lies far beyond this record: the value starts
    // at the default.
    r[kSettingDigitalGlobalGain] = {16, 64, 16, 16, 1, 0};
    r[kSettingShutter] = {0, 32767, 480, r[kSettingShutter].value, 1, 0};
    SetOutputFormat(5);
    m_baseBayerType = 1;
}

HRESULT CLyrFpgaSensorProperty::SetRegister(int address, int value)
{
    if (!GetAttachedDevice())
        return kFail;
    // The value travels high byte first: 0x1234 for address 5 is sent as 37, 5, 0x12, 0x34.
    return Send({37, address & 0xFF, (value >> 8) & 0xFF, value & 0xFF});
}

HRESULT CLyrFpgaSensorProperty::GetRegister(int address, int* value)
{
    uint8_t answer[kUsbPacketSize];
    // The checks run from left to right, so nothing is sent without a device or a place for the
    // result, and *value stays untouched on failure. The answer is high byte first: 0x12, 0x34
    // reads as 0x1234.
    if (!GetAttachedDevice() || !value || Query({12, address & 0xFF, 0x88, 0x88}, answer) != kOk)
        return kFail;
    *value = answer[0] * 256 + answer[1];
    return kOk;
}

HRESULT CLyrFpgaSensorProperty::SetShutter(int lines)
{
    // These limits repeat the shutter record's range from the constructor, so both must be changed
    // together. An exposure of 480 goes out as 0xE0 and 1, and the record follows only after both
    // writes succeed.
    const int s = std::max(0, std::min(lines, 32767));
    if (SetFpgaRegister(32, s & 0xFF) != kOk)
        return kFail;
    const HRESULT hr = SetFpgaRegister(33, (s >> 8) & 0xFF);
    if (hr == kOk)
        m_records[kSettingShutter].value = s;
    return hr;
}

// The FPGA's own set-up. Only the low byte of each value reaches the
// camera, as the one-byte FPGA write carries it; the reads are there for
// the FPGA's timing and their answers are not used.
int CLyrQ109Property::InitSensorRegisters()
{
    auto write = [this](int address, int value) { SetFpgaRegister(address, value); };
    auto read = [this](int address) {
        int ignored = 0;
        GetFpgaRegister(address, &ignored);
    };
    // The order is part of the data: register 0 appears twice, first with low byte 0xFF and, after
    // registers 1 to 3, with 0.
    static const int kBlockA[][2] = {{16, 0},      {17, 0},      {18, 160},    {19, 0xA07F}, {0, 0x7FFF},
                                     {1, 0xFF40},  {2, 0x4001},  {3, 0x100},   {0, 0},       {24, 0x20},
                                     {11, 0x2000}, {28, 0x4000}, {29, 0x8000}, {30, 0},      {31, 0}};
    // The count cuts the list short: 9 stops after the second write to register 0, and 15 is the
    // whole list and the upper limit. Registers 28 to 31 are each read right after their write,
    // which happens only in the full runs.
    auto blockA = [&](int count) {
        for (int i = 0; i < count; ++i) {
            write(kBlockA[i][0], kBlockA[i][1]);
            if (kBlockA[i][0] >= 28)
                read(kBlockA[i][0]);
        }
    };
    write(6, 8);
    write(23, 16);
    read(23);
    write(23, 16);
    blockA(15);
    write(14, 8);
    write(23, 16);
    read(23);
    // Only the low byte is sent, so this puts 0 into register 23, where the earlier writes put 16.
    write(23, 0x1000);
    blockA(15);
    write(11, 0);
    blockA(9);
    // Repeated addresses are separate steps: register 20 receives 0x0A, 0x0A and then 0. Registers
    // 32 and 33 are the pair SetShutter uses; their low bytes 0x1E and 5 amount to an exposure of
    // 1310, which stands until SetShutter is called.
    for (const auto& w : {std::array<int, 2>{14, 8},
                          {24, 0x8FF},
                          {32, 0xFF1E},
                          {33, 0x1E05},
                          {20, 0x3C0A},
                          {20, 0x3C0A},
                          {20, 0xA00},
                          {11, 0},
                          {24, 0},
                          {24, 0},
                          {24, 0}})
        write(w[0], w[1]);
    return 1;
}
