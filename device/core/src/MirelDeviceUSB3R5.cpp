/*
 * Drives a camera over an FX3 USB link: opening and releasing it, setting up a capture, reading
 * frames and accessing FPGA registers. The device half works through m_fx3, while the property
 * half keeps a device index and opens a separate handle for each register access. OpenDevice
 * attaches the property first, because that is where the property gets its index. For a frame,
 * ReadFrame wraps the raw buffer in a record, ReadFrameFx3 sees to the handle and ReadFrameBody
 * does the transfer. DeliverFrame then chooses its event from the flag byte that the transfer left
 * in m_lastFrameFlag.
 */
#include "device/core/MirelDeviceUSB3R5.h"

#include <algorithm>
#include <cstring>

#include "device/core/MirelModels.h"
#include "device/image/SablonImage.h"

using namespace mirel;

namespace {

constexpr uint32_t kPieceSize = 0x80000;

// Reads a little-endian value, so the bytes 00 00 08 00 give 0x80000. The top byte is cast before
// the shift because as a plain int a value of 0x80 or more would run into the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// FPGA registers of the capture set-up.
enum {
    kFpgaTransMode = 60,
    kFpgaHeightLow = 64,
    kFpgaHeightHigh = 65,
    kFpgaLineLow = 68,
    kFpgaLineHigh = 69,
    kFpgaReset = 108,
};

}  // namespace

// ---- device --------------------------------------------------------------------

CMirelPropertyImplUSB3R5* CMirelDeviceImplUSB3R5::BusProperty()
{
    return dynamic_cast<CMirelPropertyImplUSB3R5*>(GetProperty());
}

int CMirelDeviceImplUSB3R5::IsCameraValid(int index)
{
    // The slot test comes first, so a camera already marked as taken is not probed at all.
    CFx3Api probe;
    return IsDeviceSlotFree(GetCameraType(), index) && probe.IsPresent(index) ? 1 : 0;
}

int CMirelDeviceImplUSB3R5::IsCameraConnected()
{
    // Presence alone counts here, without the slot test of IsCameraValid, so a camera that is
    // already open can still answer 1.
    CFx3Api probe;
    return probe.IsPresent(m_cameraIndex) ? 1 : 0;
}

int CMirelDeviceImplUSB3R5::OpenDevice()
{
    CMirelPropertyImplUSB3R5* property = BusProperty();
    if (!property)
        return 0;
    FormatDevicePath(m_driverPath, 256, L"\\\\.\\%ls-%d", GetDriverName(), m_cameraIndex);
    // A set-up that fails or throws has not opened the camera: the handle
    // goes at once.
    auto fail = [&] {
        m_fx3.Close();
        return 0;
    };
    try {
        if (!m_fx3.Open(m_cameraIndex))
            return 0;
        // This must come before the register writes below: they open the device by the index that
        // AttachDevice stores.
        if (property->AttachDevice(this) != kOk)
            return fail();
        // The reset register is pulsed, 1 and then 0, before the reset and open requests go out.
        property->SetFpgaRegister(kFpgaReset, 1);
        property->SetFpgaRegister(kFpgaReset, 0);
        m_fx3.SendResetRequest();
        m_fx3.SendOpenRequest();
        if (!property->InitSensorRegisters())
            return fail();
        // The handle is not kept after set-up. ReadFrameFx3 opens it again when it finds it
        // closed.
        m_fx3.Close();
    } catch (...) {
        return fail();
    }
    // Reached only after a complete set-up, so a failed open leaves the slot state as it was.
    SetDeviceSlotFree(GetCameraType(), m_cameraIndex, 0);
    return 1;
}

int CMirelDeviceImplUSB3R5::CloseDevice()
{
    SetDeviceSlotFree(GetCameraType(), m_cameraIndex, 1);
    return 1;
}

int CMirelDeviceImplUSB3R5::PrepareCapture()
{
    CMirelDevicePropertyImpl* property = PropertyImpl();
    // A failure here returns before the existing buffers are touched.
    if (!property || property->ApplyColorMatrix() != kOk)
        return 0;
    FreeRawBuffers();
    // The buffers have m_frameSize bytes, the same figure ReadFrame passes as capacity, so a frame
    // that passes the length check fits.
    for (int i = 0; i < 3; ++i)
        AllocateRawBuffer(i, static_cast<size_t>(m_frameSize));
    if (CSablonImage* image = GetImage()) {
        image->SetWidth(m_imageWidth);
        image->SetHeight(m_imageHeight);
        image->SetFullWidth(m_rawLineWidth);
        image->SetFullHeight(m_imageHeight);
    }
    // Line width and height are split over two 8-bit registers each: a width of 1288 (0x508) goes
    // out as 0x08 low and 0x05 high. Bits above the sixteenth are dropped.
    property->SetFpgaRegister(kFpgaLineLow, m_rawLineWidth & 0xFF);
    property->SetFpgaRegister(kFpgaLineHigh, (m_rawLineWidth >> 8) & 0xFF);
    property->SetFpgaRegister(kFpgaHeightLow, m_imageHeight & 0xFF);
    property->SetFpgaRegister(kFpgaHeightHigh, (m_imageHeight >> 8) & 0xFF);
    // All four registers get 34 first, and only then are all four set to 0.
    for (int value : {34, 0})
        for (int reg : {72, 73, 76, 77})
            property->SetFpgaRegister(reg, value);
    return 1;
}

int CMirelDeviceImplUSB3R5::ReadFrame(void* raw)
{
    Fx3FrameRecord record;
    std::memset(&record, 0, sizeof(record));
    record.buffer = raw;
    record.capacity = static_cast<uint32_t>(m_frameSize);
    return ReadFrameFx3(&record, record.capacity) ? 1 : 0;
}

int CMirelDeviceImplUSB3R5::ReadFrameFx3(Fx3FrameRecord* record, uint32_t)
{
    if (!record)
        return 0;
    // Only a handle opened here is closed here; one that was already open stays open for its user.
    const bool ownHandle = !m_fx3.IsOpen();
    if (ownHandle && !m_fx3.Open(m_cameraIndex))
        return 0;
    const bool ok = ReadFrameBody(record);
    if (ownHandle)
        m_fx3.Close();
    return ok ? 1 : 0;
}

bool CMirelDeviceImplUSB3R5::ReadFrameBody(Fx3FrameRecord* record)
{
    uint32_t got = 0;
    if (!m_fx3.SendFrameRequest() || !m_fx3.BulkRead(record->header, sizeof(record->header), &got))
        return false;
    // Stored before the checks below, so the flag belongs to the last header read, even when that
    // frame is then refused.
    m_lastFrameFlag = record->header[0];
    const uint32_t length = Le32(record->header + 16);
    // The length comes from the camera, so it is held against the buffer's capacity before
    // anything is written. A length of 0 needs no buffer and skips the loop.
    if (length > record->capacity || (length > 0 && !record->buffer))
        return false;
    auto* out = static_cast<uint8_t*>(record->buffer);
    // Pieces are at most kPieceSize: a frame of 1310720 bytes is read as 524288, 524288 and
    // 262144.
    for (uint32_t done = 0; done < length;) {
        const uint32_t piece = std::min(kPieceSize, length - done);
        // A short piece would leave the rest of the frame stale.
        if (!m_fx3.BulkRead(out + done, piece, &got) || got != piece)
            return false;
        done += piece;
    }
    const uint32_t number = Le32(record->header + 32);
    // A repeated number counts as no new frame: after 7, another 7 is refused and 8 is accepted.
    // The payload has already been written to the buffer by then.
    if (number == m_lastFrameNumber)
        return false;
    m_lastFrameNumber = number;
    return true;
}

void CMirelDeviceImplUSB3R5::OnCaptureIdle()
{
    if (CMirelDevicePropertyImpl* property = PropertyImpl())
        property->OnIdle();
}

void CMirelDeviceImplUSB3R5::DeliverFrame(void* raw)
{
    DeliverFrameAt(raw, static_cast<size_t>(m_headerOffset),
                   m_lastFrameFlag == 1 ? kEventFx3FrameReady : kEventFrameReady);
}

// ---- property ------------------------------------------------------------------

HRESULT CMirelPropertyImplUSB3R5::SetTransMode(int mode)
{
    if (mode < 0)
        return kInvalidArg;
    // Only stored here; the FPGA sees it at the next ApplyColorMatrix.
    m_transMode = mode;
    return kOk;
}

// These calls report success without doing anything. The getters do not write through their
// pointer, so a caller keeps whatever value it had there.
HRESULT CMirelPropertyImplUSB3R5::SetHalfClock(int) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::GetHalfClock(int*) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::SetRegisterB(int, int) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::GetRegisterB(int, int*) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::SetTimeout(int) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::SetSROMRegister(int, int) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::GetSROMRegister(int, int*) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::SetSROMID(int, int) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::GetSROMID(int, int*) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::GetMark(int*) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::WriteEeprom(int, int) { return kOk; }
HRESULT CMirelPropertyImplUSB3R5::ReadEeprom(int, uint8_t*) { return kOk; }

HRESULT CMirelPropertyImplUSB3R5::SetIO(int value) { return SetFpgaRegister(7, value); }
HRESULT CMirelPropertyImplUSB3R5::GetIO(int* value) { return GetFpgaRegister(7, value); }

// Register accesses run on the caller's thread with a handle of their own.
HRESULT CMirelPropertyImplUSB3R5::SetFpgaRegister(int address, int value)
{
    CFx3Api fx3;
    if (!fx3.Open(m_deviceIndex))
        return kFail;
    // The payload is address, 0, value. Address and value are each cut to their low byte, so 0x105
    // is sent as 0x05.
    const uint8_t data[3] = {static_cast<uint8_t>(address), 0, static_cast<uint8_t>(value)};
    return fx3.VendorWrite(0x40, data, 3) ? kOk : kFail;
}

HRESULT CMirelPropertyImplUSB3R5::GetFpgaRegister(int address, int* value)
{
    CFx3Api fx3;
    if (!value || !fx3.Open(m_deviceIndex))
        return kFail;
    const uint8_t reg = static_cast<uint8_t>(address);
    uint8_t answer[2];
    // A read takes two steps: a one-byte write names the register, then the answer carries the
    // value in its second byte. On failure the caller's value stays unchanged.
    if (!fx3.VendorWrite(0x40, &reg, 1) || !fx3.VendorRead(0x41, answer, 2))
        return kFail;
    *value = answer[1];
    return kOk;
}

HRESULT CMirelPropertyImplUSB3R5::AttachDevice(CMirelDeviceImpl* device)
{
    CMirelDevicePropertyImpl::AttachDevice(device);
    m_deviceIndex = device ? device->GetCameraNo() : 0;
    return kOk;
}

HRESULT CMirelPropertyImplUSB3R5::ApplyColorMatrix()
{
    if (m_transMode < 0)
        m_transMode = 0;
    // Mode 1 writes 2 and other modes write 1; a mode still negative has just become 0 and so
    // writes 1. Without an attached device the write is skipped, and the base class decides the
    // result.
    if (m_device)
        SetFpgaRegister(kFpgaTransMode, m_transMode == 1 ? 2 : 1);
    return CMirelDevicePropertyImpl::ApplyColorMatrix();
}
