/*
 * Settings, capture set-up and frame reads for three CMOS cameras, Q045, Q049 and Q060, built on a
 * property that checks its register writes. Writes go through SetRegister, which can also record
 * them in a journal. SetRegisterVerified reads a value back at once and repeats the write, while
 * VerifyRegisterJournal does this later for the whole recorded list. The gain, shutter and mirror
 * setters update their record after the sensor has held the value. Each PrepareCapture turns the
 * stored window and subsampling into registers, then calls the base class.
 */
#include <algorithm>
#include <cstring>

#include "device/core/MirelClock.h"
#include "device/core/MirelDevice.h"
#include "device/models/usb3disk/MirelDiskCmos.h"
#include "device/models/common/MirelModelMath.h"
#include "platform/drivers/sablon/disk/SablonSectorDevice.h"

using namespace mirel;

namespace {

constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000EL);

const DiskJournalModel kQ045 = {2560, 1920, 0, 8, 0x20, 8};
const DiskJournalModel kQ049 = {4384, 3288, 50, 50, 0x3040, 4};
const DiskJournalModel kQ060 = {3856, 2764, 1, 0, 0x3040, 4};

}  // namespace

// Shared property bodies.

CDiskJournalProperty::CDiskJournalProperty(const DiskJournalModel& model) : m_model(model)
{
    SetFrameRecords(model.width, model.height);
    SetRecord(kSettingHorMirror, 0, 1, 0, 0, 1);
    SetRecord(kSettingVerMirror, 0, 1, 0, 0, 1);
}

HRESULT CDiskJournalProperty::SetRegister(int address, int value)
{
    if (!m_drive)
        return kHandle;
    // Recorded before it is written: if the journal cannot grow, the sensor is left untouched, so
    // no write escapes the later check.
    if (m_recording && !m_journal.Append(address, value))
        return kOutOfMemory;
    return WordSetRegister(address, value);
}

HRESULT CDiskJournalProperty::GetRegister(int address, int* value)
{
    return WordGetRegister(address, value, m_model.readDelayMs);
}

HRESULT CDiskJournalProperty::SetROI(int x, int y, int w, int h)
{
    StoreWindow(x, y, w, h);
    return kOk;
}

HRESULT CDiskJournalProperty::GetROI(int* x, int* y, int* w, int* h)
{
    const int s = m_records[kSettingSubSampleX].value;
    // Subsampling works on the whole sensor, so FixedROI is called with the full size before the
    // window is read.
    if (s > 0)
        FixedROI(m_model.width, m_model.height);
    RawROI(x, y, w, h);
    // Codes 1 and 2 divide the size by 2 and 4: 2560 by 1920 with code 2 gives 640 by 480. Code 3
    // divides by 8 where the model allows it and otherwise leaves the size alone. The offsets x
    // and y are not divided.
    const int divider = s == 1 ? 2 : s == 2 ? 4 : (s == 3 && m_model.maxSubsampleDivider == 8) ? 8 : 1;
    *w /= divider;
    *h /= divider;
    return kOk;
}

// Works from the stored region and mirrors, not from the sensor, so callers must update those
// records first.
int CDiskJournalProperty::ComputeBayerMode()
{
    BayerWindow window;
    window.x = m_records[kSettingRegionX].value;
    window.y = m_records[kSettingRegionY].value;
    window.width = m_records[kSettingRegionWidth].value;
    window.height = m_records[kSettingRegionHeight].value;
    window.horMirror = m_records[kSettingHorMirror].value != 0;
    window.verMirror = m_records[kSettingVerMirror].value != 0;
    return ComputeBayerModeMirrored(m_baseBayerType, window);
}

// Writes once, then reads back up to tries times, waiting and writing again after each mismatch.
// With tries 2, a value that never holds is written three times and read twice. A first write that
// fails is returned at once, and tries of 0 or less makes this a plain write. While the journal
// records, the repeated writes are recorded as well.
HRESULT CDiskJournalProperty::SetRegisterVerified(int address, int value, int tries)
{
    const HRESULT hr = SetRegister(address, value);
    if (hr != kOk || tries <= 0)
        return hr;
    for (int i = 0; i < tries; ++i) {
        int back = 0;
        if (GetRegister(address, &back) != kOk)
            back = 0;
        if (back == value)
            return kOk;
        mirel::Pause(m_model.retryWaitMs);
        SetRegister(address, value);
    }
    // The camera never took the value: callers must not record it.
    return kFail;
}

HRESULT CDiskJournalProperty::BeginRegisterJournal()
{
    // Entries left from an earlier recording are dropped, so the next check covers just the writes
    // made from here on.
    m_journal.SetSize(0);
    m_recording = 1;
    return kOk;
}

HRESULT CDiskJournalProperty::VerifyRegisterJournal(int tries)
{
    tries = std::max(tries, 1);
    // Recording ends before the loop because the repairs below use SetRegister, which would
    // otherwise append to the list being walked.
    m_recording = 0;
    bool allHeld = true;
    // Entries are checked in the order they were written, and this matters when an address occurs
    // twice. After writes of 1 and then 2, with tries 2, the first entry puts 1 back and the
    // second restores 2, so the sensor ends with the last value.
    for (int e = 0; e < m_journal.Count(); ++e) {
        const mireldisk::IntPair entry = m_journal[e];
        bool held = false;
        for (int i = 0; i < tries && !held; ++i) {
            int back = 0;
            if (GetRegister(entry.address, &back) != kOk)
                back = 0;
            held = back == entry.value;
            if (!held) {
                mirel::Pause(m_model.retryWaitMs);
                SetRegister(entry.address, entry.value);
            }
        }
        // One failed entry does not end the walk; the remaining ones are still checked and
        // repaired, and the failure shows in the result.
        allHeld = allHeld && held;
    }
    m_journal.SetSize(0);
    return allHeld ? kOk : kFail;
}

// Changes one bit of the mode word and keeps the others. readErrorsCount decides what a failed
// read means: true ends the call, false builds the new word from 0.
HRESULT CDiskJournalProperty::SetMirrorBit(int id, int bit, int on, bool readErrorsCount)
{
    int mode = 0;
    const HRESULT read = ReadMode(&mode);
    if (read != kOk) {
        if (readErrorsCount)
            return read;
        mode = 0;
    }
    mode = on ? (mode | 1 << bit) : (mode & ~(1 << bit));
    const HRESULT hr = SetRegisterVerified(m_model.mirrorRegister, mode, 2);
    if (hr != kOk)
        return hr;
    // Reached after the sensor has held the new mode, so a refused mirror changes neither the
    // record nor the Bayer mode.
    ModeWritten(mode);
    MirelSettingRecord& r = m_records[id];
    if (!r.supported)
        return kNotImpl;
    if (r.value != on) {
        r.value = on;
        // ComputeBayerMode reads the mirror from the record, which is why the record is set just
        // above.
        SetBayerMode(ComputeBayerMode());
    }
    return kOk;
}

HRESULT CDiskJournalProperty::GetMirrorBit(int id, int bit, int* on)
{
    int mode = 0;
    const HRESULT hr = ReadMode(&mode);
    if (hr != kOk)
        return hr;
    // The record follows the sensor here, but the Bayer mode is not worked out again.
    m_records[id].value = (mode >> bit) & 1;
    return Report(on, m_records[id].value);
}

// Q045: 8-bit addresses, read mode in register 0x20, gain in 0x35.

CMirelDevice3UQ045::CProperty::CProperty() : CDiskJournalProperty(kQ045)
{
    SetRecord(kSettingShutter, 1, 6400, 100, 1, 1);
    SetRecord(kSettingDigitalGlobalGain, 0, 63, 14, 14, 1);
    m_records[kSettingSubSampleX].supported = 1;
    m_records[kSettingSubSampleY].supported = 1;
    SetRecord(kSettingExtTrigger, 0, 1, 0, 0, 1);
}

HRESULT CMirelDevice3UQ045::CProperty::SetHorMirror(int on) { return SetMirrorBit(kSettingHorMirror, 14, on, true); }
HRESULT CMirelDevice3UQ045::CProperty::SetVerMirror(int on) { return SetMirrorBit(kSettingVerMirror, 15, on, true); }
HRESULT CMirelDevice3UQ045::CProperty::GetHorMirror(int* on) { return GetMirrorBit(kSettingHorMirror, 14, on); }
HRESULT CMirelDevice3UQ045::CProperty::GetVerMirror(int* on) { return GetMirrorBit(kSettingVerMirror, 15, on); }

HRESULT CMirelDevice3UQ045::CProperty::SetDigitalGlobalGain(int gain)
{
    const int value = Clamp(kSettingDigitalGlobalGain, gain);
    if (SetRegisterVerified(0x35, value & 0x7FFF, 2) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(value);
}

HRESULT CMirelDevice3UQ045::CProperty::SetShutter(int value)
{
    const int v = std::max(Clamp(kSettingShutter, value), 1);
    // The exposure is split into the low 16 bits in 0x09 and four more in 0x08. The largest
    // allowed value, 6400, is 0x1900, so the high part is 0 within the present range. Both writes
    // are made even if the first fails, and the first error is the one returned.
    HRESULT hr = SetRegisterVerified(0x09, v & 0xFFFF, 2);
    const HRESULT high = SetRegisterVerified(0x08, (v >> 16) & 0xF, 2);
    if (hr == kOk)
        hr = high;
    if (hr != kOk)
        return hr;
    return CMirelDevicePropertyImpl::SetShutter(v);
}

int CMirelDevice3UQ045::CProperty::InitSensorRegisters()
{
    SetRegister(0x0D, 0);
    // The sensor gets this time after the write to 0x0D before the first register is read.
    mirel::Pause(100);
    int value = 0;
    if (GetRegister(0x00, &value) == kOk)
        m_chipVersion = value;
    if (GetRegister(0xFD, &value) == kOk)
        m_chipRevision = (value >> 5) & 0x3F;
    static const int kSetUp[][2] = {
        {0x27, 0x000B}, {0x3E, 0x0040}, {0x3F, 0x0004}, {0x40, 0x0007}, {0x42, 0x0005}, {0x43, 0x0001},
        {0x44, 0x0203}, {0x4C, 0x0010}, {0x4E, 0x2020}, {0x4F, 0x0014}, {0x51, 0x0007}, {0x53, 0x0007},
        {0x59, 0x0007}, {0x5A, 0x0004}, {0x5C, 0x0750}, {0x7F, 0xFF00},
    };
    // The table is meant for one chip version and revision; with another, or when they could not
    // be read, these registers keep their values.
    if (m_chipVersion == 0x1801 && m_chipRevision == 7) {
        for (const auto& w : kSetUp) {
            SetRegister(w[0], w[1]);
            mirel::Pause(10);
        }
    }
    // 0x35 is the register SetDigitalGlobalGain writes, and 14 is the gain the constructor put in
    // the record, so both start out equal.
    for (int address : {0x2B, 0x2C, 0x2D, 0x2E, 0x35}) {
        SetRegister(address, 14);
        mirel::Pause(10);
    }
    return 1;
}

CMirelDevice3UQ045::CMirelDevice3UQ045() { m_property.SetOutputFormat(5); }
CMirelDevice3UQ045::~CMirelDevice3UQ045()
{
    Stop();
    CloseDevice();
}

int CMirelDevice3UQ045::PrepareCapture()
{
    CProperty& p = m_property;
    int x = 0, y = 0, w = 0, h = 0, s = 0;
    p.GetROI(&x, &y, &w, &h);
    p.GetSubSampleX(&s);
    int row = 0, column = 0;
    p.GetRegister(0x22, &row);
    p.GetRegister(0x23, &column);
    // The skip bits are the divider less one: dividers 2, 4 and 8 give 1, 3 and 7.
    const int skip = s == 1 ? 0x1 : s == 2 ? 0x3 : s == 3 ? 0x7 : 0;
    // The mask clears bits 0 to 2 and also 4 and 5; the rest of the value read from the sensor is
    // kept.
    row = (row & 0xFFC8) | skip;
    column = (column & 0xFFC8) | skip;
    p.SetRawWindow(x + 16, y + 54, w - 1, h - 1);
    // The sensor's first usable pixel is taken as column 16, row 54, and sizes are written less
    // one: a full window of 2560 by 1920 gives 16, 54, 2559 and 1919.
    const int writes[][2] = {{0x01, y + 54}, {0x02, x + 16}, {0x03, h - 1}, {0x04, w - 1},
                             {0x05, 42},     {0x06, 48},     {0x22, row},   {0x23, column}};
    for (const auto& write : writes)
        p.SetRegisterVerified(write[0], write[1], 2);
    p.SetBayerMode(p.ComputeBayerMode());
    mirel::Pause(8);
    return CMirelDeviceImplUSB3::PrepareCapture();
}

int CMirelDevice3UQ045::ReadFrame(void* raw) { return CMirelDeviceImplUSB3::ReadFrame(raw); }

// The direct frame read of Q049 and Q060: a start command, then the frame.
namespace {

// Sends the start command and then reads one whole frame, in that order. Both callers lend their
// m_status as the command sector, so its former content is lost with each frame. raw must have
// room for bytes; the answer is 1 for a frame and 0 for any failure.
int DirectReadFrame(sablon::CSectorDevice* drive, uint8_t* sector, void* raw, size_t bytes)
{
    if (!drive || !raw || bytes == 0)
        return 0;
    // The full sector is sent, so bytes left in it from earlier use have to be cleared first.
    std::memset(sector, 0, sablon::kSectorBytes);
    sector[0] = 0x10;
    if (!sablon::WriteSectorsAt(drive, mireldisk::kCommandOffset, sector, sablon::kSectorBytes))
        return 0;
    return sablon::ReadSectorsAt(drive, mireldisk::kFrameOffset, raw, static_cast<uint32_t>(bytes)) ? 1 : 0;
}

}  // namespace

// Q049: 16-bit addresses, read mode in 0x3040.

CMirelDevice3UQ049::CProperty::CProperty() : CDiskJournalProperty(kQ049)
{
    SetRecord(kSettingShutter, 1, 8191, 1000, 1000, 1);
    SetRecord(kSettingDigitalGlobalGain, 0, 127, 46, 46, 1);
    SetRecord(kSettingSubSampleX, 0, 2, 0, 0, 1);
    SetRecord(kSettingSubSampleY, 0, 2, 0, 0, 1);
}

// Accepted without touching the sensor or the record, so GetHorMirror goes on reporting the stored
// value.
HRESULT CMirelDevice3UQ049::CProperty::SetHorMirror(int) { return kOk; }
HRESULT CMirelDevice3UQ049::CProperty::SetVerMirror(int on) { return SetMirrorBit(kSettingVerMirror, 15, on, false); }
// The getters report what the records hold rather than leave the caller's
// variable unwritten.
HRESULT CMirelDevice3UQ049::CProperty::GetHorMirror(int* on) { return Stored(kSettingHorMirror, on); }
HRESULT CMirelDevice3UQ049::CProperty::GetVerMirror(int* on) { return Stored(kSettingVerMirror, on); }

HRESULT CMirelDevice3UQ049::CProperty::SetDigitalGlobalGain(int gain)
{
    const int value = Clamp(kSettingDigitalGlobalGain, gain);
    int discard = 0;
    GetRegister(0x305E, &discard);
    // Bit 12 is set beside the gain: 46 (0x2E) is written as 0x102E. Gains end at 127, so the two
    // never overlap, and the record holds the plain gain.
    if (SetRegisterVerified(0x305E, value | 0x1000, 2) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(value);
}

HRESULT CMirelDevice3UQ049::CProperty::SetShutter(int value)
{
    const int v = Clamp(kSettingShutter, value);
    int discard = 0;
    GetRegister(0x0202, &discard);
    const HRESULT hr = SetRegisterVerified(0x0202, v, 2);
    // The record keeps the old exposure when the sensor did not hold the new one.
    if (hr != kOk)
        return hr;
    return CMirelDevicePropertyImpl::SetShutter(v);
}

int CMirelDevice3UQ049::CProperty::InitSensorRegisters() { return 1; }

CMirelDevice3UQ049::CMirelDevice3UQ049() { m_property.SetOutputFormat(5); }
CMirelDevice3UQ049::~CMirelDevice3UQ049()
{
    Stop();
    CloseDevice();
}

int CMirelDevice3UQ049::PrepareCapture()
{
    CProperty& p = m_property;
    int x = 0, y = 0, w = 0, h = 0, s = 0;
    p.GetROI(&x, &y, &w, &h);
    p.GetSubSampleX(&s);
    int mode = 0x41;
    if (p.GetRegister(0x3040, &mode) != kOk)
        mode = 0x41;
    // Keeps the top three bits, among them bit 15, the vertical mirror; the low part comes from
    // the chosen branch. After a failed read the fallback 0x41 leaves none of the three set.
    mode &= 0xE000;
    // 0x0104 is 1 from here until the window and 0x301A are written. The read mode in 0x3040
    // follows after it has returned to 0.
    p.SetRegisterVerified(0x0104, 1, 2);
    int low, xs, xe, ys, ye, ow, oh, line, frame;
    if (s == 1) {
        // The whole sensor is scanned and the output shrinks: 4384 by 3288 becomes 2192 by 1644
        // here and 1096 by 822 for code 2.
        low = 0xC3, xs = 24, xe = 4408, ys = 0, ye = 3288, ow = 2192, oh = 1644, line = 4696, frame = 1787;
    } else if (s == 2) {
        low = 0x1C7, xs = 24, xe = 4408, ys = 0, ye = 3288, ow = 1096, oh = 822, line = 2604, frame = 965;
    } else {
        low = 0x41, xs = x + 24, xe = x + 24 + w - 1, ys = y, ye = y + h - 1, ow = w, oh = h;
        // A full window gives a line of 2 * (4384 + 312) = 9392 and a frame of 3288 + 143 = 3431.
        // Windows narrower than 1224 are timed as if they were 1224 wide, which makes 3072 the
        // shortest line.
        line = 2 * (std::max(w, 1224) + 312), frame = h + 143;
    }
    const int writes[][2] = {{0x0340, frame}, {0x0342, line}, {0x0344, xs},  {0x0346, ys}, {0x0348, xe},
                             {0x034A, ye},    {0x034C, ow},   {0x034E, oh},  {0x0400, 0},  {0x0404, 16},
                             {0x3018, 0},     {0x3010, 148},  {0x3014, 1020}};
    for (const auto& write : writes)
        p.SetRegisterVerified(write[0], write[1], 2);
    int discard = 0;
    p.GetRegister(0x30D4, &discard);
    p.GetRegister(0x3044, &discard);
    int reset = 0x10DC;
    // The other bits of 0x301A are kept and bit 1 is added; if the read fails, 0x10DC stands in
    // for them, giving 0x10DE.
    if (p.GetRegister(0x301A, &reset) != kOk)
        reset = 0x10DC;
    p.SetRegisterVerified(0x301A, reset | 2, 2);
    p.SetRegisterVerified(0x0104, 0, 2);
    p.SetRegisterVerified(0x3040, mode | low, 2);
    p.SetBayerMode(p.ComputeBayerMode());
    mirel::Pause(50);
    return CMirelDeviceImplUSB3::PrepareCapture();
}

int CMirelDevice3UQ049::ReadFrame(void* raw) { return DirectReadFrame(m_drive.get(), m_status, raw, FrameBytes()); }

// Q060: 16-bit addresses, the read mode cached.

CMirelDevice3UQ060::CProperty::CProperty() : CDiskJournalProperty(kQ060)
{
    SetRecord(kSettingShutter, 1, 8192, 100, m_records[kSettingShutter].value, 1);
    SetRecord(kSettingDigitalGlobalGain, 0, 127, 14, 14, 1);
    SetRecord(kSettingSubSampleX, 0, 2, 0, 0, 1);
    SetRecord(kSettingSubSampleY, 0, 2, 0, 0, 1);
}

// Answers kOk even when the sensor cannot be read: the last known mode then takes its place, so a
// caller has a word to work on.
HRESULT CMirelDevice3UQ060::CProperty::ReadMode(int* value)
{
    int mode = 0;
    if (GetRegister(0x3040, &mode) == kOk)
        m_readMode = mode;
    *value = m_readMode;
    return kOk;
}

HRESULT CMirelDevice3UQ060::CProperty::SetHorMirror(int on) { return SetMirrorBit(kSettingHorMirror, 14, on, true); }
HRESULT CMirelDevice3UQ060::CProperty::SetVerMirror(int on) { return SetMirrorBit(kSettingVerMirror, 15, on, true); }
HRESULT CMirelDevice3UQ060::CProperty::GetHorMirror(int* on) { return GetMirrorBit(kSettingHorMirror, 14, on); }
HRESULT CMirelDevice3UQ060::CProperty::GetVerMirror(int* on) { return GetMirrorBit(kSettingVerMirror, 15, on); }

HRESULT CMirelDevice3UQ060::CProperty::SetDigitalGlobalGain(int gain)
{
    const int value = Clamp(kSettingDigitalGlobalGain, gain);
    int discard = 0;
    GetRegister(0x305E, &discard);
    // 0x1080 is set beside the gain, which fits below bit 7: 14 is written as 0x108E.
    if (SetRegisterVerified(0x305E, value | 0x1080, 2) != kOk)
        return kFail;
    return CMirelDevicePropertyImpl::SetDigitalGlobalGain(value);
}

HRESULT CMirelDevice3UQ060::CProperty::SetShutter(int value)
{
    const int v = Clamp(kSettingShutter, value);
    const int64_t width = m_records[kSettingRegionWidth].value;
    // 0x3166 depends on the region width as well as the exposure. Width 3856 and exposure 100 give
    // 3916 * 200 / 512 = 1529, plus 159, so 1688. At exposure 8192 the same width would give
    // 125471, which is cut to the 16 bits the register takes.
    const int d = static_cast<int>(std::min<int64_t>((width + 60) * v * 2 / 512 + 159, 0xFFFF));
    int discard = 0;
    GetRegister(0x3166, &discard);
    HRESULT hr = SetRegisterVerified(0x3166, d, 2);
    GetRegister(0x0202, &discard);
    const HRESULT second = SetRegisterVerified(0x0202, v, 2);
    // Both registers are written whatever happens to the first; the earlier error is reported, and
    // the record changes if both held.
    if (hr == kOk)
        hr = second;
    if (hr != kOk)
        return hr;
    return CMirelDevicePropertyImpl::SetShutter(v);
}

int CMirelDevice3UQ060::CProperty::InitSensorRegisters()
{
    // The mode ReadMode falls back on until a first read succeeds.
    m_readMode = 0x200;
    return 1;
}

CMirelDevice3UQ060::CMirelDevice3UQ060() { m_property.SetOutputFormat(5); }
CMirelDevice3UQ060::~CMirelDevice3UQ060()
{
    Stop();
    CloseDevice();
}

int CMirelDevice3UQ060::PrepareCapture()
{
    CProperty& p = m_property;
    int x = 0, y = 0, rw = 0, rh = 0, s = 0;
    p.GetROI(&x, &y, &rw, &rh);
    p.GetSubSampleX(&s);
    p.m_readMode = 0x200;
    int mode = 0x200;
    if (p.GetRegister(0x3040, &mode) != kOk)
        mode = 0x200;
    // Two sizes are in use from here on: w and h are the stored region, which sets the area
    // scanned, while rw and rh are already divided by GetROI and set the output size.
    const int w = p.Record(kSettingRegionWidth).value, h = p.Record(kSettingRegionHeight).value;
    const int xs = x + 32, xe = x + 32 + w - 1, ys = y + 8, ye = y + 8 + h - 1;
    int ow = w, oh = h;
    if (s == 1) {
        // The output size is rounded up to a multiple of the divider. For code 2, a full height of
        // 2764 is 691 after division and becomes 692.
        ow = (rw + 1) / 2 * 2, oh = (rh + 1) / 2 * 2;
        // The masks in the three branches lie below bit 12, so the mirror bits 14 and 15 read from
        // the sensor pass through.
        mode = (mode & ~0xD3C) | 0xC3;
    } else if (s == 2) {
        ow = (rw + 3) / 4 * 4, oh = (rh + 3) / 4 * 4;
        mode = (mode & ~0xC38) | 0x1C7;
    } else if (s == 0) {
        mode = (mode & ~0xDBE) | 0x41;
    }
    // A full frame gives 3856 + 254 = 4110 and 2764 + 485 = 3249. For code 2 the width 964 would
    // give 1218, so the minimum of 1336 applies.
    const int line = std::max(ow + 254, 1336), frame = oh + 485;
    // The order counts: 0x0104 is set to 1 by the first entry and goes back to 0 after 0x301A, so
    // the read mode and window change in between.
    const int writes[][2] = {{0x0104, 1},    {0x3040, mode},  {0x0344, xs},    {0x0348, xe},    {0x0346, ys},
                             {0x034A, ye},   {0x0400, 0},     {0x0404, 16},    {0x034C, ow},    {0x034E, oh},
                             {0x0342, line}, {0x0340, frame}, {0x3010, 0x100}, {0x3014, 0x56A}, {0x3018, 0}};
    for (const auto& write : writes)
        p.SetRegisterVerified(write[0], write[1], 2);
    int discard = 0;
    p.GetRegister(0x30D4, &discard);
    p.GetRegister(0x3044, &discard);
    int reset = 0x10DC;
    if (p.GetRegister(0x301A, &reset) != kOk)
        reset = 0x10DC;
    p.SetRegisterVerified(0x301A, reset | 2, 2);
    p.SetRegisterVerified(0x0104, 0, 2);
    // The cached mode was reset at the top; it now takes the word just sent, so a later failed
    // read falls back on this capture's mode.
    p.m_readMode = mode;
    p.SetBayerMode(p.ComputeBayerMode());
    return CMirelDeviceImplUSB3::PrepareCapture();
}

int CMirelDevice3UQ060::ReadFrame(void* raw) { return DirectReadFrame(m_drive.get(), m_status, raw, FrameBytes()); }
