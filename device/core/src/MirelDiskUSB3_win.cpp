/*
 * Runs a camera that is reached as a physical drive: commands, status and frames are sector
 * transfers at fixed offsets. The property's drive handle carries commands and register access,
 * and the device's own handle carries frame reads. OpenDevice lets the property check the status
 * sector before it opens the second handle, PrepareCapture applies the settings and takes over the
 * frame size, and ReadFrame looks at the status sector before fetching a frame. The property uses
 * m_sector for both commands and answers, so each command wipes the previous answer.
 */
#include "device/core/MirelDiskUSB3.h"

#include <windows.h>

#include <cstring>

#include "device/core/MirelClock.h"
#include "device/core/MirelModels.h"
#include "platform/drivers/sablon/disk/SablonSectorDevice.h"
#include "device/image/SablonImage.h"

using namespace mirel;
using sablon::kSectorBytes;

namespace mireldisk {

// The caller owns the returned drive, and gets null when the path cannot be formatted.
sablon::CSectorDevice* OpenPhysicalDrive(int index)
{
    wchar_t path[64];
    if (!FormatDevicePath(path, 64, L"\\\\.\\PhysicalDrive%d", index))
        return nullptr;
    return sablon::GetSectorBackend()->Open(path);
}

}  // namespace mireldisk

namespace {

bool DriveOpens(int index)
{
    // The drive is opened only as a test and released again on return.
    std::unique_ptr<sablon::CSectorDevice> drive(mireldisk::OpenPhysicalDrive(index));
    return drive != nullptr;
}

}  // namespace

// Device.

CMirelDeviceImplUSB3::CMirelDeviceImplUSB3() = default;

CMirelDeviceImplUSB3::~CMirelDeviceImplUSB3() = default;

int CMirelDeviceImplUSB3::IsCameraValid(int index)
{
    return IsDeviceSlotFree(GetCameraType(), index) && DriveOpens(index) ? 1 : 0;
}

int CMirelDeviceImplUSB3::IsCameraConnected() { return DriveOpens(m_cameraIndex) ? 1 : 0; }

int CMirelDeviceImplUSB3::OpenDevice()
{
    auto* property = static_cast<CMirelDevicePropertyImplUSB3*>(PropertyImpl());
    if (!property || property->AttachDevice(this) != kOk)
        return 0;
    // Needs the property's drive, so it follows AttachDevice. From here on, each failure detaches
    // the property again.
    if (!property->InitSensorRegisters()) {
        property->DetachDevice();
        return 0;
    }
    m_drive.reset(mireldisk::OpenPhysicalDrive(m_cameraIndex));
    if (!m_drive) {
        property->DetachDevice();
        return 0;
    }
    SetDeviceSlotFree(GetCameraType(), m_cameraIndex, 0);
    return 1;
}

int CMirelDeviceImplUSB3::CloseDevice()
{
    if (CMirelDevicePropertyImpl* property = PropertyImpl())
        property->DetachDevice();
    // The slot is given back only if this object held the drive, so a repeated close does not free
    // it a second time.
    if (m_drive) {
        m_drive.reset();
        SetDeviceSlotFree(GetCameraType(), m_cameraIndex, 1);
    }
    return 1;
}

int CMirelDeviceImplUSB3::PrepareCapture()
{
    auto* property = static_cast<CMirelDevicePropertyImplUSB3*>(PropertyImpl());
    // Must run before the sizes are fetched, because it recomputes the property's frame size from
    // the current ROI.
    if (!property || property->ApplyColorMatrix() != kOk)
        return 0;
    int x = 0, y = 0, w = 0, h = 0;
    property->GetROI(&x, &y, &w, &h);
    m_frameBytes = property->GetFrameBytes();
    for (int i = 0; i < 3; ++i)
        AllocateRawBuffer(i, m_frameBytes);
    CSablonImage* image = GetImage();
    if (image) {
        image->SetWidth(w);
        image->SetFullWidth(w);
        image->SetHeight(h);
        image->SetFullHeight(h);
    }
    return 1;
}

int CMirelDeviceImplUSB3::EndCapture()
{
    if (CMirelDevicePropertyImpl* property = PropertyImpl())
        property->StopAcquisition();
    return 1;
}

int CMirelDeviceImplUSB3::ReadFrame(void* raw)
{
    if (!raw || !m_drive || m_frameBytes == 0)
        return 0;
    // Byte 256 of the status sector must be 1 before a frame is fetched; otherwise the call
    // returns 0 without reading the frame area.
    if (!sablon::ReadSectorsAt(m_drive.get(), mireldisk::kStatusOffset, m_status, kSectorBytes) || m_status[256] != 1)
        return 0;
    if (!sablon::ReadSectorsAt(m_drive.get(), mireldisk::kFrameOffset, raw, static_cast<uint32_t>(m_frameBytes)))
        return 0;
    // The first frame is read in full and then discarded, so the first successful transfer still
    // returns 0.
    if (!m_firstFrameDropped) {
        m_firstFrameDropped = true;
        return 0;
    }
    return 1;
}

// Property.

CMirelDevicePropertyImplUSB3::CMirelDevicePropertyImplUSB3() = default;

CMirelDevicePropertyImplUSB3::~CMirelDevicePropertyImplUSB3() = default;

size_t CMirelDevicePropertyImplUSB3::PaddedFrameBytes(int width, int height)
{
    // Negative sizes count as 0. The product is rounded up to whole sectors: if a sector had 512
    // bytes, 100 x 100 = 10000 would become 20 sectors, or 10240 bytes.
    const size_t bytes = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
    return (bytes + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
}

bool CMirelDevicePropertyImplUSB3::SendCommand3(uint8_t code, int address, int value)
{
    // Clearing the sector keeps bytes of an earlier answer out of the command. Callers must have
    // checked m_drive.
    std::memset(m_sector, 0, sizeof m_sector);
    m_sector[0] = code;
    m_sector[1] = static_cast<uint8_t>(address >> 8);
    m_sector[2] = static_cast<uint8_t>(address);
    m_sector[3] = static_cast<uint8_t>(value);
    return sablon::WriteSectorsAt(m_drive.get(), mireldisk::kCommandOffset, m_sector, kSectorBytes);
}

HRESULT CMirelDevicePropertyImplUSB3::SetRegister(int address, int value)
{
    if (!m_drive)
        return kHandle;
    // A 16-bit value takes two consecutive addresses, high byte first: 0x1234 at 0x3012 sends 0x12
    // there and 0x34 to 0x3013. If the first write fails, the second is not sent.
    if (!SendCommand3(0x20, address, (value >> 8) & 0xFF) || !SendCommand3(0x20, address + 1, value & 0xFF))
        return kFail;
    return kOk;
}

HRESULT CMirelDevicePropertyImplUSB3::GetRegister(int address, int* value)
{
    if (!m_drive)
        return kHandle;
    int bytes[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // Each byte needs its own command, followed by a status read that brings the answer in
        // byte 257. Answers 0x12 and 0x34 combine to 0x1234.
        if (!SendCommand3(0x21, address + i, 0) ||
            !sablon::ReadSectorsAt(m_drive.get(), mireldisk::kStatusOffset, m_sector, kSectorBytes))
            return kFail;
        bytes[i] = m_sector[257];
    }
    *value = bytes[0] * 256 + bytes[1];
    return kOk;
}

HRESULT CMirelDevicePropertyImplUSB3::AttachDevice(CMirelDeviceImpl* device)
{
    auto* disk = dynamic_cast<CMirelDeviceImplUSB3*>(device);
    m_device = device;
    // A device of another class yields no drive and is refused just below, so disk is not null
    // further on.
    m_drive.reset(disk ? mireldisk::OpenPhysicalDrive(device->GetCameraNo()) : nullptr);
    if (!m_drive)
        return kInvalidArg;
    // The status sector must start with this signature, or the drive is released and refused.
    if (!sablon::ReadSectorsAt(m_drive.get(), mireldisk::kStatusOffset, m_sector, kSectorBytes) ||
        std::memcmp(m_sector, "SABLON", 6) != 0) {
        m_drive.reset();
        return kInvalidArg;
    }
    uint8_t a = 0, b = 0;
    disk->GetDiskModelId(&a, &b);
    // The id is little-endian, so 0x34, 0x12 gives 0x1234. It is stored before the model check,
    // hence also when the model does not match.
    disk->SetDiskCameraId(m_sector[28] | m_sector[29] << 8);
    if (m_sector[27] != a || m_sector[26] != b) {
        m_drive.reset();
        return kInvalidArg;
    }
    return kOk;
}

HRESULT CMirelDevicePropertyImplUSB3::DetachDevice()
{
    m_device = nullptr;
    m_drive.reset();
    return kOk;
}

HRESULT CMirelDevicePropertyImplUSB3::ApplyColorMatrix()
{
    if (!m_device || !m_drive)
        return kHandle;
    // This command goes out first; gain and shutter are sent again from the stored settings after
    // the pause.
    if (!SendCommand3(0x10, 0, 0))
        return kFail;
    int x = 0, y = 0, w = 0, h = 0;
    GetROI(&x, &y, &w, &h);
    m_frameBytes = PaddedFrameBytes(w, h);
    mirel::Pause(8);
    SetDigitalGlobalGain(m_records[kSettingDigitalGlobalGain].value);
    SetShutter(m_records[kSettingShutter].value);
    return CMirelDevicePropertyImpl::ApplyColorMatrix();
}
