// Q039: the grabber sends the picture in slices of the reading lines, each
// tagged with the number of its first line. A capture thread of its own,
// kept on one processor, polls the command sector without pause, lays the
// slices into frames and writes the time every transfer took into a log.

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "device/models/sata/MirelSataModels.h"
#include "platform/drivers/sablon/disk/SablonSectorDevice.h"

using namespace mirel;
using sablon::kSectorBytes;

namespace {

// Byte offsets within the command sector: the marker is read from it, the reading lines are
// written into it.
enum : int { kByteMarker = 44, kByteReadingLines = 100 };
// Values of the marker byte that announce a slice in one of the two areas. ReadFrame takes any
// other value as nothing new.
enum : int { kMarkerAreaA = 2, kMarkerAreaB = 1 };

// Raw performance counter ticks, not a unit of time. The first log entry holds the ticks per
// second needed to convert them.
double Counter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart);
}

// 1281 with step 8 gives 1288, and a multiple of the step stays as it is. Meant for values from 0
// up and a step above 0.
int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

}  // namespace

// Property.

CMirelDeviceSataQ039::CPropertyImpl::~CPropertyImpl() { CloseLog(); }

void CMirelDeviceSataQ039::CPropertyImpl::FillStreamCommand(uint8_t* sector)
{
    // The base class fills the sector first, so that it cannot overwrite the line count. The two
    // bytes of the count are not adjacent: 300 lines put 44 at offset 100 and 1 at 102.
    CSataWindowAProperty::FillStreamCommand(sector);
    sector[kByteReadingLines] = static_cast<uint8_t>(m_auxValue);
    sector[kByteReadingLines + 2] = static_cast<uint8_t>(m_auxValue >> 8);
}

// The transfer unit is one slice; the frame buffers are sized for two bytes
// a sample whatever the transfer.
HRESULT CMirelDeviceSataQ039::CPropertyImpl::ApplyColorMatrix()
{
    if (!m_device || !Volume())
        return kHandle;
    const int align = m_transMode != 0 ? 4 : 8;
    m_frameWidth = RoundUp(m_rawWindow[2], align);
    m_frameHeight = RoundUp(m_rawWindow[3], align);
    // 16 lines of 1280 samples make 20480 bytes, doubled in transfer mode 1. The product is formed
    // in 64 bits so that the multiplication itself cannot overflow an int.
    long long slice = static_cast<long long>(m_auxValue) * m_frameWidth;
    if (m_transMode == 1)
        slice *= 2;
    m_sliceBytes = static_cast<int>(slice);
    SetTransferUnit(slice);
    m_frameBufferSize = static_cast<size_t>(m_framePadding) +
                        2 * static_cast<size_t>(m_frameWidth) * static_cast<size_t>(m_frameHeight);
    // Sized and zeroed before the restart, so the buffer fits the new slice size and holds nothing
    // from an earlier run.
    m_slice.assign(static_cast<size_t>(m_sliceBytes) + static_cast<size_t>(m_framePadding), 0);
    RestartWithSetup();
    // A log that cannot be opened does not stop the capture; the result is kOk either way.
    OpenLog();
    return kOk;
}

void CMirelDeviceSataQ039::CPropertyImpl::StopAcquisition()
{
    CMirelDevicePropertyImplSATA::StopAcquisition();
    CloseLog();
}

void CMirelDeviceSataQ039::CPropertyImpl::OpenLog()
{
    // The file is opened without sharing, so a handle still held from an earlier start would make
    // the new open fail. CREATE_ALWAYS empties the file, so it covers the latest start only.
    CloseLog();
    HANDLE file = CreateFileW(mirelsata::CaptureLogPath(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // m_log stays null after this, which turns each Log() call into a no-op until the next
        // start.
        mirelsata::ShowMessage(L"Create Failed");
        return;
    }
    m_log = file;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    Log("Q039 Start - Line Number = %d\n, the ticks count of per second is: %.1f", m_auxValue,
        static_cast<double>(frequency.QuadPart));
}

void CMirelDeviceSataQ039::CPropertyImpl::CloseLog()
{
    if (m_log)
        CloseHandle(m_log);
    m_log = nullptr;
}

void CMirelDeviceSataQ039::CPropertyImpl::Log(const char* format, ...)
{
    if (!m_log)
        return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(m_line, sizeof m_line, format, args);
    va_end(args);
    if (n <= 0)
        return;
    // vsnprintf returns the length the full text would have had, which can exceed the buffer.
    // Longer text is cut to what was stored, without the terminating null, so no null byte gets
    // into the file.
    const DWORD bytes = static_cast<DWORD>(n < static_cast<int>(sizeof m_line) ? n : sizeof m_line - 1);
    DWORD written = 0;
    WriteFile(m_log, m_line, bytes, &written, nullptr);
}

// Device.

CMirelDeviceSataQ039::CMirelDeviceSataQ039() : m_property(new CPropertyImpl) {}

CMirelDeviceSataQ039::~CMirelDeviceSataQ039()
{
    CloseDevice();
    m_property.reset();
}

CMirelDeviceProperty* CMirelDeviceSataQ039::GetProperty() { return m_property.get(); }

int CMirelDeviceSataQ039::PrepareCapture()
{
    // The base call comes first, and the geometry below is built from the frame size as it stands
    // afterwards.
    const int result = CMirelDeviceImplSATA::PrepareCapture();
    CPropertyImpl* p = m_property.get();
    int lines = 1, high = 1, low = 0, transMode = 0;
    p->GetAuxValue(&lines);
    p->GetAuxPair(&high, 1);
    p->GetAuxPair(&low, 0);
    p->GetTransMode(&transMode);
    // Source format 4 takes three bytes a pixel, so 1440 pixels make a line of 4320 bytes. The
    // doubling for transfer mode 1 is left to the assembler, through the last argument.
    const int lineBytes = p->GetSourceFormat() == 4 ? p->FrameWidth() * 3 : p->FrameWidth();
    m_assembler.Start(mirelsata::MakeSliceGeometry(lineBytes, p->FrameHeight(), lines, high, low, transMode == 1));
    return result;
}

// A slice whose transfer failed is dropped: the slice buffer still holds
// the slice before it, which would be laid in twice.
int CMirelDeviceSataQ039::ReadFrame(void*)
{
    CPropertyImpl* p = m_property.get();
    uint8_t* slice = p->SliceBuffer();
    uint8_t* frame = m_rawBuffers[2];
    if (!m_volume || !slice || !frame)
        return 0;
    if (p->HasPending())
        p->FlushPending();
    // The slice that ended the last frame is still in the slice buffer and belongs to the next
    // one. It must be laid in before the area read below overwrites it, and not before the caller
    // has copied the finished frame.
    m_assembler.PlacePending(slice, frame);

    double start = Counter();
    const bool flagRead = sablon::ReadSectorsAt(m_volume, static_cast<uint64_t>(p->CommandSector()) * kSectorBytes,
                                                m_sector, kSectorBytes);
    double end = Counter();
    if (!flagRead)
        return 0;
    const int marker = m_sector[kByteMarker];
    p->Log("(time:%.1f) Read Flag - duration: %d, the flag is: %d\n", end, static_cast<int>(end - start), marker);
    // No slice is waiting; the capture loop simply calls again.
    if (marker != kMarkerAreaA && marker != kMarkerAreaB)
        return 0;

    const int area = marker == kMarkerAreaA ? p->AreaASector() : p->AreaBSector();
    start = Counter();
    const bool sliceRead = sablon::ReadSectorsAt(m_volume, static_cast<uint64_t>(area) * kSectorBytes, slice,
                                                 static_cast<uint32_t>(p->FrameSectors()) * kSectorBytes);
    // Clears the local copy only; nothing is written back to the grabber here.
    m_sector[kByteMarker] = 0;
    end = Counter();
    p->Log("(time:%.1f) Raw readed - duration: %d\n", end, static_cast<int>(end - start));
    if (!sliceRead)
        return 0;
    p->Log("(time:%.1f) Line no: %d\n", end, m_assembler.LineNumber(slice));
    // Nonzero once the frame is complete, which is what the capture loop waits for.
    return m_assembler.Add(slice, frame);
}

// A wait of zero milliseconds only tests the event and never blocks.
bool CMirelDeviceSataQ039::CaptureEnded() { return WaitForSingleObject(m_captureExitedEvent, 0) == WAIT_OBJECT_0; }

int CMirelDeviceSataQ039::CaptureThreadProc()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process)
        SetThreadAffinityMask(GetCurrentThread(), process & (~process + 1));
    // Computed once for the life of the thread, so the geometry must not change while it runs.
    const size_t frameBytes = m_assembler.RowBytes(m_assembler.Geometry().height);
    for (;;) {
        switch (ServeCaptureCommand(m_suspendCount, m_captureCommand, m_resumeEvent, m_commandAckEvent)) {
        case kCommandQuit: {
            CMirelAutoLock lock(&m_deviceLock);
            m_bufferState[0] = m_bufferState[1] = kBufferClosed;
        }
            // The lock is released before the events are set, so a thread woken here can take it
            // at once and find both buffers closed.
            SetEvent(m_frameReadyEvent);
            SetEvent(m_commandAckEvent);
            SetEvent(m_bufferedFrameEvent);
            // Stop waits for this before it lets the buffers go.
            SetEvent(m_captureExitedEvent);
            return 0;
        case kCommandRun: {
            // This break leaves only the switch, so the loop checks for a command and polls again
            // without a pause.
            if (!ReadFrame(nullptr))
                break;
            int which;
            {
                // The lock covers the choice and the marking, not the copy. The filling state
                // reserves the buffer while the copy below runs unlocked.
                CMirelAutoLock lock(&m_deviceLock);
                which = PickRawBuffer();
                m_bufferState[which] = kBufferFilling;
            }
            std::memcpy(m_rawBuffers[which], m_rawBuffers[2], frameBytes);
            CMirelAutoLock lock(&m_deviceLock);
            m_bufferState[which] = kBufferFull;
            SetEvent(m_frameReadyEvent);
            break;
        }
        default: break;
        }
    }
}
