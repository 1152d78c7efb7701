/*
 * Drives a frame grabber that is reached as a disk volume: commands are bytes written into one
 * command sector, and pictures are read from two sector areas. The property class owns the volume
 * and builds the commands, while the device class borrows the volume pointer and reads frames.
 * Setting changes are marked as pending bits, and the frame-reading calls flush them before the
 * next picture, with the stream stopped while registers change. OpenDevice must come first, then
 * PrepareCapture, which sizes the transfer and starts the stream; until then the read calls answer
 * 0.
 */
#include "device/core/MirelSata.h"

#include <windows.h>

#include <cstring>

#include "device/core/MirelClock.h"
#include "device/core/MirelModels.h"
#include "device/image/SablonImage.h"
#include "platform/drivers/sablon/disk/SablonSectorDevice.h"

using namespace mirel;
using sablon::kSectorBytes;

namespace {

// Tries of the command sector before a register command counts as failed. There is no pause
// between them, so the longest wait is the time of 100 sector reads.
constexpr int kPolls = 100;
// The grabber needs this long to take a changed command sector.
constexpr DWORD kSettleMs = 8;

// Byte offsets inside the command sector. The high bytes of width and height sit two bytes after
// the low ones, at 66 and 70. Byte 80 serves twice: StreamControl puts the trigger flag there, a
// register command with wide addresses the upper address byte.
enum : int {
    kByteOp = 34,
    kByteAddress = 36,
    kByteAddressHigh = 37,
    kByteValueLow = 38,
    kByteValueHigh = 39,
    kByteAnswer0 = 40,
    kByteAnswer1 = 41,
    kByteStatus = 42,
    kByteMarker = 44,
    kByteStream = 46,
    kByteTransMode = 48,
    kByteValueTop = 50,
    kByteValueTop1 = 51,
    kByteWidth = 64,
    kByteHeight = 68,
    kByteTrigger = 80,
    kByteTransBits = 96,
    kByteSync = 98,
};

// Both done bits lie inside the busy mask, so a status whose low four bits are all 0 is neither
// finished nor still at work.
enum : int { kStatusWriteDone = 0x02, kStatusReadDone = 0x08, kStatusBusyMask = 0x0F };

// Integer division drops the remainder, so adding step - 1 first rounds up: 1283 with step 8 gives
// 1290 / 8 = 161, then 1288. A multiple of the step stays as it is.
int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

}  // namespace

// Property.

CMirelDevicePropertyImplSATA::CMirelDevicePropertyImplSATA() = default;

CMirelDevicePropertyImplSATA::~CMirelDevicePropertyImplSATA() = default;

bool CMirelDevicePropertyImplSATA::ReadCommand(uint8_t* sector)
{
    return sablon::ReadSectorsAt(m_volume.get(), CommandOffset(), sector, kSectorBytes);
}

bool CMirelDevicePropertyImplSATA::WriteCommand(const uint8_t* sector)
{
    return sablon::WriteSectorsAt(m_volume.get(), CommandOffset(), sector, kSectorBytes);
}

// Reads the sector first and changes the stream byte only, so the rest of the last command stays,
// unlike StreamControl(0), which builds the sector from zeros. The pause runs even when the read
// failed.
void CMirelDevicePropertyImplSATA::StopStreaming()
{
    if (ReadCommand(m_sector)) {
        m_sector[kByteStream] = 2;
        WriteCommand(m_sector);
    }
    mirel::Pause(kSettleMs);
}

// Without a device lock, as before AttachDevice has supplied one, the bits are read directly.
uint32_t CMirelDevicePropertyImplSATA::PendingFlags()
{
    if (!m_lock)
        return m_pending;
    CMirelAutoLock lock(m_lock);
    return m_pending;
}

bool CMirelDevicePropertyImplSATA::HasPending() { return PendingFlags() != 0; }

// Bits gather until FlushPending clears them, so changing the same setting twice before a flush
// leads to one apply step.
void CMirelDevicePropertyImplSATA::MarkPending(uint32_t bits)
{
    if (!m_lock) {
        m_pending |= bits;
        return;
    }
    CMirelAutoLock lock(m_lock);
    m_pending |= bits;
}

// Sends the prepared sector and polls for its done bit. The polls go to a local buffer, so a
// caller that wants an answer must read the command sector again. Returns 0 on a failed transfer,
// when the status falls idle without the done bit, or when the polls run out.
int CMirelDevicePropertyImplSATA::RunRegisterCommand(uint8_t* sector, int doneBit)
{
    if (!WriteCommand(sector))
        return 0;
    uint8_t poll[kSectorBytes];
    for (int i = 0; i < kPolls; ++i) {
        if (!ReadCommand(poll))
            return 0;
        if (poll[kByteStatus] & doneBit)
            return 1;
        if ((poll[kByteStatus] & kStatusBusyMask) == 0)
            return 0;
    }
    return 0;
}

int CMirelDevicePropertyImplSATA::WriteSensorRegister(int address, int high, int low)
{
    // The fresh read keeps the sector bytes that this command does not set.
    if (!ReadCommand(m_sector))
        return 0;
    m_sector[kByteOp] = 1;
    m_sector[kByteAddress] = static_cast<uint8_t>(address);
    m_sector[kByteAddressHigh] = 0;
    m_sector[kByteValueLow] = static_cast<uint8_t>(low);
    m_sector[kByteValueHigh] = static_cast<uint8_t>(high);
    // Only the low address byte fits at kByteAddress: address 0x3012 puts 0x12 there and 0x30 in
    // byte 80.
    if (m_wideAddresses) {
        m_sector[kByteTrigger] = static_cast<uint8_t>(address >> 8);
        m_sector[kByteTrigger + 1] = 0;
    }
    return RunRegisterCommand(m_sector, kStatusWriteDone);
}

// The outputs stay untouched on failure, so callers give them a value first.
int CMirelDevicePropertyImplSATA::ReadSensorRegister(int address, int* high, int* low)
{
    if (!ReadCommand(m_sector))
        return 0;
    m_sector[kByteOp] = 2;
    m_sector[kByteAddress] = static_cast<uint8_t>(address);
    m_sector[kByteAddressHigh] = 0;
    if (m_wideAddresses) {
        m_sector[kByteTrigger] = static_cast<uint8_t>(address >> 8);
        m_sector[kByteTrigger + 1] = 0;
    }
    // The second read brings the answer into m_sector. Here the first answer byte is the high one,
    // while ReadExtRegister takes the same byte as the lowest.
    if (!RunRegisterCommand(m_sector, kStatusReadDone) || !ReadCommand(m_sector))
        return 0;
    *high = m_sector[kByteAnswer0];
    *low = m_sector[kByteAnswer1];
    return 1;
}

// Takes a 10-bit address and a 22-bit value and drops higher bits. Address 0x2A5 is sent as 0xA5
// and 2, value 0x123456 as 0x56, 0x34 and 0x12.
int CMirelDevicePropertyImplSATA::WriteExtRegister(int address, int value)
{
    if (!ReadCommand(m_sector))
        return 0;
    m_sector[kByteOp] = 1;
    m_sector[kByteAddress] = static_cast<uint8_t>(address);
    m_sector[kByteAddressHigh] = static_cast<uint8_t>((address >> 8) & 3);
    m_sector[kByteValueLow] = static_cast<uint8_t>(value);
    m_sector[kByteValueHigh] = static_cast<uint8_t>(value >> 8);
    m_sector[kByteValueTop] = static_cast<uint8_t>((value >> 16) & 0x3F);
    m_sector[kByteValueTop1] = 0;
    return RunRegisterCommand(m_sector, kStatusWriteDone);
}

// Answers 0 when no answer came, so a silent grabber is not read as a value.
int CMirelDevicePropertyImplSATA::ReadExtRegister(int address, int* value)
{
    if (!ReadCommand(m_sector))
        return 0;
    m_sector[kByteOp] = 2;
    m_sector[kByteAddress] = static_cast<uint8_t>(address);
    m_sector[kByteAddressHigh] = static_cast<uint8_t>((address >> 8) & 3);
    // The value is joined from three bytes: top 1, second answer byte 2 and first answer byte 3
    // give 65536 + 512 + 3 = 66051.
    if (!RunRegisterCommand(m_sector, kStatusReadDone) || !ReadCommand(m_sector))
        return 0;
    *value = m_sector[kByteValueTop] * 65536 + m_sector[kByteAnswer1] * 256 + m_sector[kByteAnswer0];
    return 1;
}

int CMirelDevicePropertyImplSATA::ReadRegister16(int address, int* value)
{
    int high = 0, low = 0;
    if (!ReadSensorRegister(address, &high, &low))
        return 0;
    *value = high * 256 + low;
    return 1;
}

// Builds a whole stream command from the current settings, for a stop as well as a start, so the
// frame size must be worked out before. The sector is read back into m_sector afterwards, but the
// result depends on the write alone.
int CMirelDevicePropertyImplSATA::StreamControl(int on)
{
    std::memset(m_sector, 0, sizeof m_sector);
    m_sector[kByteStream] = on ? 1 : 2;
    m_sector[kByteTransMode] = m_transMode == 0 ? 1 : 0;
    // A width of 1280 (0x500) gives 0x00 at byte 64 and 0x05 at byte 66.
    m_sector[kByteWidth] = static_cast<uint8_t>(m_frameWidth);
    m_sector[kByteWidth + 2] = static_cast<uint8_t>(m_frameWidth >> 8);
    m_sector[kByteHeight] = static_cast<uint8_t>(m_frameHeight);
    m_sector[kByteHeight + 2] = static_cast<uint8_t>(m_frameHeight >> 8);
    m_sector[kByteTrigger] = m_records[kSettingExtTrigger].value ? 1 : 0;
    // One bit stands for each mode: 2 gives 4, and a value outside 0 to 3 gives 0.
    m_sector[kByteTransBits] = m_transBits >= 0 && m_transBits <= 3 ? static_cast<uint8_t>(1 << m_transBits) : 0;
    // The sync bits are inverted: a setting of 0 sets its bit, so both settings at 0 give 3.
    m_sector[kByteSync] = static_cast<uint8_t>((m_records[kSettingSyncV].value == 0 ? 1 : 0) |
                                               (m_records[kSettingSyncH].value == 0 ? 2 : 0));
    // Runs after the common bytes are filled in, so what it writes is what goes out.
    FillStreamCommand(m_sector);
    const bool ok = WriteCommand(m_sector);
    ReadCommand(m_sector);
    mirel::Pause(kSettleMs);
    return ok ? 1 : 0;
}

// The observer gets result, address, high and low in that order. The array lives on this stack
// frame, so an observer must copy what it wants to keep before it returns.
void CMirelDevicePropertyImplSATA::ReportRegister(int event, int result, int address, int high, int low)
{
    if (!m_device)
        return;
    auto* device = dynamic_cast<CMirelDeviceImplSATA*>(m_device);
    CMirelObserver* observer = device ? device->Observer() : nullptr;
    if (!observer)
        return;
    int values[4] = {result, address, high, low};
    observer->OnCameraEvent(event, values, m_device);
}

void CMirelDevicePropertyImplSATA::ApplyQueuedWrite()
{
    const int result = WriteSensorRegister(m_queuedAddress, m_queuedHigh, m_queuedLow);
    ReportRegister(kEventRegisterWritten, result, m_queuedAddress, m_queuedHigh, m_queuedLow);
}

void CMirelDevicePropertyImplSATA::ApplyQueuedRead()
{
    int high = 0, low = 0;
    const int result = ReadSensorRegister(m_queuedReadAddress, &high, &low);
    ReportRegister(kEventRegisterRead, result, m_queuedReadAddress, high, low);
}

// Stops a playing or paused stream before touching registers and starts it again at the end. In
// other states it leaves the stream to the caller, as RestartWithSetup expects.
void CMirelDevicePropertyImplSATA::FlushPending()
{
    bool restart = false;
    if (m_device) {
        const int state = m_device->GetStatus();
        if (state == kStatePlaying || state == kStatePaused) {
            StopStreaming();
            restart = true;
        }
    }
    const uint32_t flags = PendingFlags();
    struct Step {
        uint32_t bit;
        void (*apply)(CMirelDevicePropertyImplSATA*);
    };
    // Steps run in this order, not in the order the changes were made. A queued read comes before
    // a queued write, so when both wait, the read reports the register as it was before that
    // write.
    static const Step kOrder[] = {
        {kPendingRegion, [](CMirelDevicePropertyImplSATA* p) { p->ApplyRegion(); }},
        {kPendingSubSample, [](CMirelDevicePropertyImplSATA* p) { p->ApplySubSample(); }},
        {kPendingGain, [](CMirelDevicePropertyImplSATA* p) { p->ApplyGain(); }},
        {kPendingShutter, [](CMirelDevicePropertyImplSATA* p) { p->ApplyShutter(); }},
        {kPendingVerMirror, [](CMirelDevicePropertyImplSATA* p) { p->ApplyVerMirror(); }},
        {kPendingHorMirror, [](CMirelDevicePropertyImplSATA* p) { p->ApplyHorMirror(); }},
        {kPendingRegisterRead, [](CMirelDevicePropertyImplSATA* p) { p->ApplyQueuedRead(); }},
        {kPendingRegisterWrite, [](CMirelDevicePropertyImplSATA* p) { p->ApplyQueuedWrite(); }},
        {kPendingModel, [](CMirelDevicePropertyImplSATA* p) { p->ApplyModelChange(); }},
    };
    for (const Step& step : kOrder) {
        if (flags & step.bit) {
            step.apply(this);
            mirel::Pause(kSettleMs);
        }
    }
    // Only what was applied: a change made meanwhile waits for the next frame.
    if (m_lock) {
        CMirelAutoLock lock(m_lock);
        m_pending &= ~flags;
    } else {
        m_pending &= ~flags;
    }
    // StreamControl builds the sector from zeros, so nothing of the last register command stays in
    // it.
    if (restart)
        StreamControl(1);
}

HRESULT CMirelDevicePropertyImplSATA::SetHorMirror(int on)
{
    MarkPending(kPendingHorMirror);
    return CMirelDevicePropertyImpl::SetHorMirror(on);
}

HRESULT CMirelDevicePropertyImplSATA::SetVerMirror(int on)
{
    MarkPending(kPendingVerMirror);
    return CMirelDevicePropertyImpl::SetVerMirror(on);
}

// While the device plays or is paused the write is only queued, and the next frame read sends it.
// There is one slot, so a second call before that replaces the first. Otherwise the register is
// written here. In both cases kOk does not tell whether the grabber took the value; the observer
// event does.
HRESULT CMirelDevicePropertyImplSATA::SetRegister(int address, int value)
{
    if (!m_device || !m_volume)
        return kHandle;
    const int state = m_device->GetStatus();
    if (state == kStatePlaying || state == kStatePaused) {
        CMirelAutoLock lock(m_lock);
        m_queuedAddress = address;
        // A value of 0x1234 is split into high 0x12 and low 0x34; bits above 16 are dropped.
        m_queuedHigh = (value >> 8) & 0xFF;
        m_queuedLow = value & 0xFF;
        m_pending |= kPendingRegisterWrite;
        return kOk;
    }
    StopStreaming();
    const int high = (value >> 8) & 0xFF, low = value & 0xFF;
    const int result = WriteSensorRegister(address, high, low);
    ReportRegister(kEventRegisterWritten, result, address, high, low);
    return kOk;
}

// While the device plays or is paused, *value is not set and the answer comes later with
// kEventRegisterRead. Otherwise the read happens at once, and a failed one stores 0, which only
// the result in the event tells from a real 0.
HRESULT CMirelDevicePropertyImplSATA::GetRegister(int address, int* value)
{
    if (!m_device || !m_volume)
        return kHandle;
    const int state = m_device->GetStatus();
    if (state == kStatePlaying || state == kStatePaused) {
        CMirelAutoLock lock(m_lock);
        m_queuedReadAddress = address;
        m_pending |= kPendingRegisterRead;
        return kOk;
    }
    StopStreaming();
    int high = 0, low = 0;
    const int result = ReadSensorRegister(address, &high, &low);
    *value = high * 256 + low;
    ReportRegister(kEventRegisterRead, result, address, high, low);
    return kOk;
}

HRESULT CMirelDevicePropertyImplSATA::SetDigitalGlobalGain(int gain)
{
    const HRESULT hr = CMirelDevicePropertyImpl::SetDigitalGlobalGain(gain);
    MarkPending(kPendingGain);
    return hr;
}

HRESULT CMirelDevicePropertyImplSATA::SetShutter(int value)
{
    const HRESULT hr = CMirelDevicePropertyImpl::SetShutter(value);
    MarkPending(kPendingShutter);
    return hr;
}

// The index is a drive letter. Nothing identifies a grabber volume, so at
// least the volume holding Windows is never opened for writing.
HRESULT CMirelDevicePropertyImplSATA::AttachDevice(CMirelDeviceImpl* device)
{
    m_device = device;
    m_lock = device ? device->GetDeviceLock() : nullptr;
    // Dropped before the checks, so a refused letter leaves no earlier volume open.
    m_volume.reset();
    if (!device)
        return kInvalidArg;
    // Letters are compared in upper case, so 'e' and 'E' name the same drive.
    int letter = device->GetCameraNo();
    if (letter >= 'a' && letter <= 'z')
        letter -= 'a' - 'A';
    if (letter < 'A' || letter > 'Z')
        return kInvalidArg;
    const wchar_t system = sablon::GetSectorBackend()->SystemVolumeLetter();
    if (system != 0 && letter == system)
        return kInvalidArg;
    wchar_t path[16];
    if (!FormatDevicePath(path, 16, L"\\\\.\\%c:", device->GetCameraNo()))
        return kInvalidArg;
    m_volume.reset(sablon::GetSectorBackend()->Open(path));
    return m_volume ? kOk : kInvalidArg;
}

HRESULT CMirelDevicePropertyImplSATA::DetachDevice()
{
    m_volume.reset();
    m_device = nullptr;
    return kOk;
}

// Works out the padded frame size and restarts the stream with it. The basis is what one transfer
// carries, frameBytes what the buffer holds; with transfer mode 0 and a source format other than 4
// the buffer has twice the room of the picture data.
HRESULT CMirelDevicePropertyImplSATA::ApplyColorMatrix()
{
    if (!m_device || !m_volume)
        return kHandle;
    const int align = m_transMode != 0 ? 4 : 8;
    // A raw width of 1283 becomes 1284 with an alignment of 4 and 1288 with 8.
    m_frameWidth = RoundUp(m_rawWindow[2], align);
    m_frameHeight = RoundUp(m_rawWindow[3], align);
    const long long pixels = static_cast<long long>(m_frameWidth) * m_frameHeight;
    long long frameBytes;
    long long basis;
    if (m_sourceFormat == 4) {
        frameBytes = basis = pixels * 3;
    } else {
        frameBytes = pixels * 2;
        basis = m_transMode != 0 ? pixels * 2 : pixels;
    }
    // Must come before the buffer size, which adds the padding set here. The read is a whole
    // number of sectors, and without the padding its tail could run past the buffer.
    SetTransferUnit(basis);
    m_frameBufferSize = static_cast<size_t>(frameBytes + m_framePadding);
    RestartWithSetup();
    return kOk;
}

// Rounds the transfer up to whole sectors and keeps the difference as padding. With sectors of 512
// bytes, 1000 bytes would give 2 sectors and a padding of 24; an exact multiple gets no padding.
void CMirelDevicePropertyImplSATA::SetTransferUnit(long long bytes)
{
    m_frameSectors = static_cast<int>(bytes / kSectorBytes);
    m_framePadding = 0;
    if (bytes % kSectorBytes) {
        m_framePadding = static_cast<int>(kSectorBytes - bytes % kSectorBytes);
        ++m_frameSectors;
    }
}

void CMirelDevicePropertyImplSATA::RestartWithSetup()
{
    {
        // A register command queued while the last run ended still goes out.
        CMirelAutoLock lock(m_lock);
        m_pending |= kPendingSetup;
    }
    // The stream is halted before the setup steps write registers, and it starts only after
    // AfterSetup has run.
    StreamControl(0);
    FlushPending();
    AfterSetup();
    StreamControl(1);
}

void CMirelDevicePropertyImplSATA::StopAcquisition()
{
    if (m_volume)
        StreamControl(0);
}

// Device.

CMirelDeviceImplSATA::CMirelDeviceImplSATA() = default;

CMirelDeviceImplSATA::~CMirelDeviceImplSATA() = default;

int CMirelDeviceImplSATA::OpenDevice()
{
    CMirelDevicePropertyImplSATA* property = Sata();
    if (!property || property->AttachDevice(this) != kOk)
        return 0;
    // Borrowed: the property owns the volume and closes it in DetachDevice.
    m_volume = property->Volume();
    return 1;
}

int CMirelDeviceImplSATA::CloseDevice()
{
    if (CMirelDevicePropertyImplSATA* property = Sata())
        property->DetachDevice();
    // The volume is closed by now; the null makes both read calls answer 0 instead of using a dead
    // pointer.
    m_volume = nullptr;
    return 1;
}

int CMirelDeviceImplSATA::PrepareCapture()
{
    // ApplyColorMatrix comes first because the buffer size, line width and sector count used below
    // are its results.
    CMirelDevicePropertyImplSATA* property = Sata();
    if (!property || property->ApplyColorMatrix() != kOk)
        return 0;
    int x = 0, y = 0, w = 0, h = 0;
    property->GetROI(&x, &y, &w, &h);
    // Buffer 2 is the spare one that takes the discarded read after a flush.
    for (int i = 0; i < 3; ++i)
        AllocateRawBuffer(i, property->FrameBufferSize());
    if (CSablonImage* image = GetImage()) {
        image->SetWidth(w);
        image->SetHeight(h);
        image->SetFullWidth(property->GetSourceFormat() == 4 ? property->FrameWidth() * 3 : property->FrameWidth());
        image->SetFullHeight(property->FrameHeight());
    }
    m_areaToggle = 0;
    m_areaOffset[0] = static_cast<uint64_t>(property->AreaASector()) * kSectorBytes;
    m_areaOffset[1] = static_cast<uint64_t>(property->AreaBSector()) * kSectorBytes;
    m_readSize = static_cast<uint32_t>(property->FrameSectors()) * kSectorBytes;
    // The least that counts as a frame is one byte for each pixel of the region, whatever the
    // format: 640 by 480 asks for 307200 bytes.
    m_minimumBytes = static_cast<uint32_t>(w > 0 && h > 0 ? w * h : 0);
    return 1;
}

int CMirelDeviceImplSATA::EndCapture()
{
    if (CMirelDevicePropertyImplSATA* property = Sata())
        property->StopAcquisition();
    return 1;
}

// A read after a flush goes to the spare buffer and a short read is read
// again: neither is a new picture, so both answer 0 and the capture loop
// reads again instead of handing on the previous frame.
int CMirelDeviceImplSATA::ReadFrame(void* raw)
{
    CMirelDevicePropertyImplSATA* property = Sata();
    if (!raw || !property || !m_volume || m_readSize == 0)
        return 0;
    if (property->HasPending()) {
        property->FlushPending();
        if (m_rawBuffers[2])
            sablon::ReadSectorsPartial(m_volume, m_areaOffset[m_areaToggle], m_rawBuffers[2], m_readSize);
        m_areaToggle ^= 1;
        mirel::Pause(18);
        return 0;
    }
    // The two areas are read in turn. The toggle moves only after a frame was accepted, so a short
    // read tries the same area again.
    const uint32_t got = sablon::ReadSectorsPartial(m_volume, m_areaOffset[m_areaToggle], raw, m_readSize);
    if (got < m_minimumBytes) {
        mirel::Pause(8);
        return 0;
    }
    m_areaToggle ^= 1;
    return 1;
}

// Lets the grabber's marker choose the area, where ReadFrame alternates by itself. Pending changes
// are flushed before the clock starts, so their time does not count against the timeout.
int CMirelDeviceImplSATA::ReadNextFrame(void* raw)
{
    CMirelDevicePropertyImplSATA* property = Sata();
    if (!raw || !property || !m_volume || m_readSize == 0)
        return 0;
    const int timeout = property->GetTimeoutValue();
    if (timeout <= 0)
        return 0;
    if (property->HasPending())
        property->FlushPending();
    const uint32_t start = mirel::ClockMilliseconds();
    // The time is checked only between tries, so a read begun just before the limit can still
    // deliver its frame after it.
    while (mirel::ClockMilliseconds() - start < static_cast<uint32_t>(timeout)) {
        if (!sablon::ReadSectorsAt(m_volume, static_cast<uint64_t>(property->CommandSector()) * kSectorBytes, m_sector,
                                   kSectorBytes)) {
            mirel::Pause(16);
            continue;
        }
        const int marker = m_sector[kByteMarker];
        if (marker != 1 && marker != 2) {
            mirel::Pause(16);
            continue;
        }
        // Marker 2 selects the first area and marker 1 the second. A short read leads to another
        // try until the time is up.
        const uint32_t got = sablon::ReadSectorsPartial(m_volume, m_areaOffset[marker == 2 ? 0 : 1], raw, m_readSize);
        m_sector[kByteMarker] = 0;
        if (got >= m_minimumBytes)
            return 1;
    }
    return 0;
}
