/*
 * Runs cameras on the USB bus: opening and closing, starting a capture, reading frames, and access
 * to registers, ROM and FPGA. A shared device class and a shared property class carry the common
 * part, and the USB and LYR families add their own frame set-up and commands. Commands are
 * fixed-size packets with the command number in the first byte. The device and its property each
 * hold their own handle to the same driver path. OpenDevice must come first, PrepareCapture then
 * announces the pixel count, and ReadFrame requests one frame per call.
 */
#include "device/core/MirelDeviceUSB.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "device/core/MirelClock.h"
#include "device/core/MirelModels.h"
#include "device/image/SablonImageImpl.h"

using namespace mirel;

namespace {

// These numbers go out as the first byte of a packet, so they belong to the camera's protocol and
// cannot be renumbered freely.
enum {
    kCommandFrame = 2,
    kCommandOpen = 6,
    kCommandFrameSize = 9,
    kCommandTransMode = 10,
    kCommandWriteRom = 32,
    kCommandReadRom = 33,
    kCommandSetHalfClock = 35,
    kCommandGetHalfClock = 36,
    kCommandWriteFpga = 37,
    kCommandReadFpga = 38,
    kCommandRaw = 39,
    kCommandSetIO = 40,
    kCommandGetIO = 41,
};

// Where the serial number lives in the EEPROM.
constexpr int kSerialAddress = 0x1FF7;
// Together with the address above, the serial number takes up bytes 0x1FF7 to 0x1FFE.
constexpr int kSerialLength = 8;

HRESULT Result(bool ok) { return ok ? kOk : kFail; }

}  // namespace

// ---- shared device part ----------------------------------------------------

bool CMirelUsbBusDevice::FormatPath(wchar_t* out, int index)
{
    // The length 256 is fixed here, so every buffer passed in must hold that many wide characters,
    // as the local arrays of the callers do.
    return FormatDevicePath(out, 256, L"\\\\.\\%ls-%d", GetDriverName(), index);
}

// Says whether a camera could be opened now. One that is already open has its slot marked as taken
// and gives 0 even though it is plugged in.
int CMirelUsbBusDevice::IsCameraValid(int index)
{
    if (!IsDeviceSlotFree(GetCameraType(), index))
        return 0;
    wchar_t path[256];
    return FormatPath(path, index) && UsbDevicePresent(path) ? 1 : 0;
}

// Leaves out the slot test of IsCameraValid, so it also works for a camera that this program holds
// open.
int CMirelUsbBusDevice::IsCameraConnected()
{
    wchar_t path[256];
    return FormatPath(path, m_cameraIndex) && UsbDevicePresent(path) ? 1 : 0;
}

// Null when there is no property or when it is not a USB one; OpenDevice gives up in that case.
CMirelUsbBusProperty* CMirelUsbBusDevice::BusProperty() { return dynamic_cast<CMirelUsbBusProperty*>(GetProperty()); }

int CMirelUsbBusDevice::OpenDevice()
{
    // Nothing has been opened at this point, so this early return needs no clean-up.
    CMirelUsbBusProperty* property = BusProperty();
    if (!property || !FormatPath(m_driverPath, m_cameraIndex))
        return 0;
    // A set-up that fails or throws has not opened the camera: nothing stays
    // open and the device index stays free for the next try.
    auto fail = [&] {
        // Both handles are closed, because AttachDevice may already have opened the property's own
        // one when a later step fails.
        m_usb.Close();
        property->CloseDriverHandle();
        return 0;
    };
    try {
        if (!m_usb.Open(m_driverPath))
            return fail();
        const uint8_t open[kUsbPacketSize] = {kCommandOpen};
        m_usb.SendPacket(open);
        // The order matters: AttachDevice opens the handle through which the property writes
        // registers, so it has to come before InitSensorRegisters.
        if (property->AttachDevice(this) != kOk || !property->InitSensorRegisters())
            return fail();
    } catch (...) {
        return fail();
    }
    // The slot is marked as taken last, after every step has succeeded. CloseDevice marks it free
    // again.
    SetDeviceSlotFree(GetCameraType(), m_cameraIndex, 0);
    return 1;
}

int CMirelUsbBusDevice::CloseDevice()
{
    // Closes the device's own handle. The property's handle is separate and is closed by
    // CloseDriverHandle or the property's destructor.
    m_usb.Close();
    SetDeviceSlotFree(GetCameraType(), m_cameraIndex, 1);
    return 1;
}

void CMirelUsbBusDevice::OnCaptureIdle()
{
    if (CMirelDevicePropertyImpl* property = PropertyImpl())
        property->OnIdle();
}

void CMirelUsbBusDevice::DeliverFrame(void* raw)
{
    DeliverFrameAt(raw, static_cast<size_t>(m_headerOffset), kEventFrameReady);
}

// The common start of a capture. ApplyColorMatrix also sends the transfer mode to the camera in
// both families, and null tells the caller not to start. Otherwise three raw buffers of the given
// size are set up and the image learns its dimensions.
CMirelDevicePropertyImpl* CMirelUsbBusDevice::BeginCapture(size_t bufferBytes)
{
    CMirelDevicePropertyImpl* property = PropertyImpl();
    if (!property || property->ApplyColorMatrix() != kOk)
        return nullptr;
    for (int i = 0; i < 3; ++i)
        AllocateRawBuffer(i, bufferBytes);
    if (CSablonImage* image = GetImage()) {
        image->SetWidth(m_imageWidth);
        image->SetHeight(m_imageHeight);
        // The full width is the length of a raw line, which is kept apart from the picture width
        // because the two may differ.
        image->SetFullWidth(m_rawLineWidth);
        image->SetFullHeight(m_imageHeight);
    }
    return property;
}

// ---- USB ---------------------------------------------------------------------

int CMirelDeviceImplUSB::PrepareCapture()
{
    // Room for two bytes per pixel is reserved whatever the transfer mode: 1280 x 1024 = 1310720
    // pixels take 2621440 bytes per buffer.
    if (!BeginCapture(2 * static_cast<size_t>(m_pixelCount)))
        return 0;
    const uint32_t count = static_cast<uint32_t>(m_pixelCount);
    // The pixel count follows the command number, low byte first: 1310720 is 0x140000 and goes out
    // as 00 00 14 00.
    const uint8_t packet[kUsbPacketSize] = {kCommandFrameSize, static_cast<uint8_t>(count),
                                            static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count >> 16),
                                            static_cast<uint8_t>(count >> 24)};
    m_usb.SendPacket(packet);
    return 1;
}

int CMirelDeviceImplUSB::ReadFrame(void* raw)
{
    const int n = FrameBytes();
    // Commands go to the camera with the to-device request; the frame comes
    // back with the from-device one.
    const uint8_t start[kUsbPacketSize] = {kCommandFrame};
    // Each frame has to be requested. Without a request that went out there is nothing to wait
    // for, so the read is skipped.
    if (!m_usb.SendPacket(start))
        return 0;
    unsigned long got = 0;
    if (m_byteStream)
        m_usb.ReadStream(kUsbPipeFrame, n, raw, &got, true);
    else
        m_usb.Transfer(kUsbPipeFrame, n, raw, &got, false);
    // A frame that arrives short counts as a failure and is reported as 0.
    return got >= static_cast<unsigned long>(n) ? 1 : 0;
}

// ---- LYR ---------------------------------------------------------------------

int CMirelDeviceImplLYR::PrepareCapture()
{
    // Unlike the USB family, the buffers are sized by FrameBytes, the same amount that ReadFrame
    // asks for.
    CMirelDevicePropertyImpl* property = BeginCapture(static_cast<size_t>(FrameBytes()));
    if (!property)
        return 0;
    const uint32_t count = static_cast<uint32_t>(m_pixelCount);
    // This family takes the pixel count through FPGA registers 0 to 3, low byte first, since each
    // register holds one byte. For 1310720, register 2 gets 0x14 and the others 0.
    for (int i = 0; i < 4; ++i)
        property->SetFpgaRegister(i, static_cast<int>((count >> (8 * i)) & 0xFF));
    return 1;
}

int CMirelDeviceImplLYR::ReadFrame(void* raw)
{
    const int n = FrameBytes();
    const uint8_t start[kUsbPacketSize] = {kCommandFrame};
    if (!m_usb.SendPacket(start))
        return 0;
    unsigned long got = 0;
    m_usb.ReadStream(kUsbPipeFrame, n, raw, &got, true);
    return got >= static_cast<unsigned long>(n) ? 1 : 0;
}

// ---- shared property part ----------------------------------------------------

CMirelUsbBusProperty::~CMirelUsbBusProperty() { m_usb.Close(); }

// Null without a device as well as for one of another bus, so callers need just one test.
CMirelUsbBusDevice* CMirelUsbBusProperty::BusDevice() const { return dynamic_cast<CMirelUsbBusDevice*>(m_device); }

// Clears the whole packet first, so bytes of an earlier, longer command cannot go out again. The
// list must fit into m_command, and each number is cut to its low byte: 0x1234 is sent as 0x34.
void CMirelUsbBusProperty::Fill(std::initializer_list<int> bytes)
{
    std::memset(m_command, 0, sizeof(m_command));
    int i = 0;
    for (int b : bytes)
        m_command[i++] = static_cast<uint8_t>(b);
}

HRESULT CMirelUsbBusProperty::Send(std::initializer_list<int> bytes)
{
    Fill(bytes);
    return Result(m_usb.SendPacket(m_command));
}

HRESULT CMirelUsbBusProperty::Query(std::initializer_list<int> bytes, uint8_t* answer, int pauseMs)
{
    Fill(bytes);
    return Result(m_usb.Query(m_command, answer, pauseMs));
}

// The same as Send, but over the device's handle, so it needs an attached USB device.
HRESULT CMirelUsbBusProperty::SendOnDevice(std::initializer_list<int> bytes)
{
    CMirelUsbBusDevice* device = BusDevice();
    if (!device)
        return kFail;
    Fill(bytes);
    return Result(device->Usb().SendPacket(m_command));
}

HRESULT CMirelUsbBusProperty::AttachDevice(CMirelDeviceImpl* device)
{
    // The base call must come first: BusDevice reads the pointer that it stores. With a null
    // device no handle is opened.
    CMirelDevicePropertyImpl::AttachDevice(device);
    if (CMirelUsbBusDevice* bus = BusDevice())
        m_usb.Open(bus->DriverPath());
    return kOk;
}

HRESULT CMirelUsbBusProperty::SetRegister(int address, int value)
{
    // Sensor register values go out high byte first: 0x0123 is sent as 01 23 after the address.
    const uint8_t payload[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(value >> 8),
                                static_cast<uint8_t>(value)};
    return Result(m_usb.WriteRegisters(3, payload));
}

HRESULT CMirelUsbBusProperty::GetRegister(int address, int* value)
{
    // The answer comes high byte first too, so 01 2C reads as 1 * 256 + 44 = 300.
    uint8_t bytes[2];
    if (!value || !m_usb.ReadRegisters(address, bytes, 2))
        return kFail;
    *value = bytes[0] * 256 + bytes[1];
    return kOk;
}

HRESULT CMirelUsbBusProperty::SetRegisterB(int address, int value)
{
    if (!m_device)
        return kFail;
    // The byte-wide form of SetRegister: just the low byte of the value is sent.
    const uint8_t payload[2] = {static_cast<uint8_t>(address), static_cast<uint8_t>(value)};
    return Result(m_usb.WriteRegisters(2, payload));
}

HRESULT CMirelUsbBusProperty::GetRegisterB(int address, int* value)
{
    uint8_t byte;
    if (!m_device || !value || !m_usb.ReadRegisters(address, &byte, 1))
        return kFail;
    *value = byte;
    return kOk;
}

HRESULT CMirelUsbBusProperty::SetTimeout(int milliseconds)
{
    // The value is remembered even when no USB device is attached and the call then answers kFail.
    CMirelDevicePropertyImpl::SetTimeout(milliseconds);
    CMirelUsbBusDevice* device = BusDevice();
    if (!device)
        return kFail;
    // The timeout sits in bytes 4 to 7, low byte first, and the bytes not set here stay 0. For
    // 5000, which is 0x1388, they are 88 13 00 00.
    uint8_t request[44] = {1};
    const uint32_t ms = static_cast<uint32_t>(milliseconds);
    for (int i = 0; i < 4; ++i)
        request[4 + i] = static_cast<uint8_t>(ms >> (8 * i));
    return Result(device->Usb().SendControl(request));
}

// Keeps bits 2 and 3 of the value and moves them up to bits 5 and 6: 0x0C is sent as 0x60, 0x04 as
// 0x20.
HRESULT CMirelUsbBusProperty::SetIO(int value) { return Send({kCommandSetIO, (value & 0x0C) * 8}); }

HRESULT CMirelUsbBusProperty::GetIO(int* value)
{
    // The two inputs are bits 3 and 4 of the first answer byte, moved down to bits 0 and 1: 0x18
    // gives 3. The numbering differs from that of SetIO, so a value written is not read back as
    // such.
    uint8_t answer[kUsbPacketSize];
    if (!value || Query({kCommandGetIO}, answer, 30) != kOk)
        return kFail;
    *value = (answer[0] >> 3) & 3;
    return kOk;
}

HRESULT CMirelUsbBusProperty::SetSROMRegister(int address, int value)
{
    return Result(m_usb.WriteRomByte(address, value));
}

HRESULT CMirelUsbBusProperty::GetSROMRegister(int address, int* value)
{
    uint8_t byte;
    if (!value || !m_usb.ReadRomByte(address, &byte))
        return kFail;
    *value = byte;
    return kOk;
}

// The ROM holds eight identification bytes from address 8; further indexes
// have no byte behind them.
HRESULT CMirelUsbBusProperty::SetSROMID(int index, int value)
{
    // Index 7 is the last one and reaches address 15. Others are ignored with kOk, so a caller may
    // loop past the end without an error.
    if (index < 0 || index > 7)
        return kOk;
    return SetSROMRegister(8 + index, value);
}

HRESULT CMirelUsbBusProperty::GetSROMID(int index, int* value)
{
    // Here too kOk is returned, but the value stays untouched, so a caller should preset it.
    if (index < 0 || index > 7)
        return kOk;
    return GetSROMRegister(8 + index, value);
}

HRESULT CMirelUsbBusProperty::WriteEeprom(int address, int value)
{
    // The address goes out high byte first: 0x1FF7 becomes 1F F7.
    return Send({kCommandWriteRom, (address >> 8) & 0xFF, address & 0xFF, value});
}

HRESULT CMirelUsbBusProperty::ReadEeprom(int address, uint8_t* value)
{
    uint8_t answer[kUsbPacketSize];
    if (!value || Query({kCommandReadRom, (address >> 8) & 0xFF, address & 0xFF}, answer) != kOk)
        return kFail;
    *value = answer[0];
    return kOk;
}

int CMirelUsbBusProperty::SerialMemoryAddress() const { return kSerialAddress; }

HRESULT CMirelUsbBusProperty::SetSerialNum(const char* text)
{
    if (!m_device)
        return kFail;
    if (!text)
        return kInvalidArg;
    // Eight bytes always go out; a shorter text is padded with zeros rather
    // than read past its end.
    bool ended = false;
    for (int i = 0; i < kSerialLength; ++i) {
        // Once the end has been seen the text is not read again: "AB" writes A, B and six zeros. A
        // failed write stops the loop, and the bytes written before it stay in the EEPROM.
        const char c = ended ? '\0' : text[i];
        ended = ended || c == '\0';
        if (WriteEeprom(SerialMemoryAddress() + i, static_cast<uint8_t>(c)) != kOk)
            return kFail;
        // Every write is followed by a pause before the next one goes out.
        mirel::Pause(10);
    }
    return kOk;
}

HRESULT CMirelUsbBusProperty::GetSerialNum(char* text)
{
    if (!m_device)
        return kFail;
    if (!text)
        return kInvalidArg;
    // The text needs room for nine characters, eight bytes and the closing zero. That zero is
    // written only after all reads succeed, so the text is complete only on kOk.
    for (int i = 0; i < kSerialLength; ++i) {
        uint8_t byte;
        if (ReadEeprom(SerialMemoryAddress() + i, &byte) != kOk)
            return kFail;
        text[i] = static_cast<char>(byte);
    }
    text[kSerialLength] = '\0';
    return kOk;
}

// ---- USB property --------------------------------------------------------------

HRESULT CMirelDevicePropertyImplUSB::SetTransMode(int mode)
{
    // Any mode from 0 up is stored as given, but the camera is told just zero or nonzero. Without
    // a device the mode waits until ApplyColorMatrix sends it.
    if (mode < 0)
        return kInvalidArg;
    m_transMode = mode;
    if (m_device)
        SendOnDevice({kCommandTransMode, mode != 0});
    return kOk;
}

HRESULT CMirelDevicePropertyImplUSB::SetHalfClock(int on)
{
    if (!m_device)
        return kFail;
    // A model without this setting answers kOk and nothing is sent.
    if (!m_records[kSettingHalfClock].supported)
        return kOk;
    if (Send({kCommandSetHalfClock, on != 0}) != kOk)
        return kFail;
    // After the clock switch the sensor registers are loaded again, and ApplyColorMatrix sends the
    // transfer mode once more.
    InitSensorRegisters();
    ApplyColorMatrix();
    return CMirelDevicePropertyImpl::SetHalfClock(on);
}

HRESULT CMirelDevicePropertyImplUSB::GetHalfClock(int* on)
{
    if (!m_device || !on)
        return kFail;
    *on = 0;
    if (!m_records[kSettingHalfClock].supported)
        return kOk;
    uint8_t answer[kUsbPacketSize];
    if (Query({kCommandGetHalfClock}, answer) != kOk)
        return kFail;
    // The camera's answer replaces the stored value, reduced to 0 or 1.
    m_records[kSettingHalfClock].value = answer[0] != 0;
    *on = m_records[kSettingHalfClock].value;
    return kOk;
}

HRESULT CMirelDevicePropertyImplUSB::ChangePIDtoDS()
{
    // Vendor 0x5E4B and product 0x02C0, low bytes first, at ROM bytes 1-4.
    static const uint8_t expected[4] = {0x4B, 0x5E, 0xC0, 0x02};
    // All four bytes must match before anything is written, so a ROM with other ids is left alone.
    // A second call fails as well, because byte 3 has changed by then.
    for (int i = 0; i < 4; ++i) {
        uint8_t byte;
        if (!m_usb.ReadRomByte(1 + i, &byte) || byte != expected[i])
            return kFail;
    }
    // Byte 3 is the low byte of the product number, so 0x02C0 becomes 0x0248.
    return Result(m_usb.WriteRomByte(3, 0x48));
}

HRESULT CMirelDevicePropertyImplUSB::SetFpgaRegister(int address, int value)
{
    // FPGA values go out low byte first, the reverse of the sensor registers: 0x0123 is sent as 23
    // 01.
    return Send({kCommandWriteFpga, address, value & 0xFF, (value >> 8) & 0xFF});
}

HRESULT CMirelDevicePropertyImplUSB::GetFpgaRegister(int address, int* value)
{
    if (!value)
        return kFail;
    *value = 0;
    uint8_t answer[kUsbPacketSize];
    if (Query({kCommandReadFpga, address}, answer) != kOk)
        return kFail;
    *value = answer[0] | answer[1] << 8;
    return kOk;
}

HRESULT CMirelDevicePropertyImplUSB::SendCommand(int count, const unsigned char* bytes)
{
    // At most 60 bytes follow the command number and the count. A count of 0 is allowed, and the
    // pointer may then be null.
    if (count > 60 || count < 0 || (count > 0 && !bytes))
        return kInvalidArg;
    Fill({kCommandRaw, count});
    if (count > 0)
        std::memcpy(m_command + 2, bytes, static_cast<size_t>(count));
    return Result(m_usb.SendPacket(m_command));
}

HRESULT CMirelDevicePropertyImplUSB::ApplyColorMatrix()
{
    // A negative mode counts as 0. The mode is sent here at each start of a capture, ahead of the
    // base class's work on the image.
    if (m_transMode < 0)
        m_transMode = 0;
    if (m_device)
        Send({kCommandTransMode, m_transMode != 0});
    return CMirelDevicePropertyImpl::ApplyColorMatrix();
}

// ---- LYR property --------------------------------------------------------------

HRESULT CMirelDevicePropertyImplLYR::SetTransMode(int mode)
{
    if (mode < 0)
        return kInvalidArg;
    // Only stored; the camera learns of it when ApplyColorMatrix writes FPGA register 14.
    m_transMode = mode;
    return kOk;
}

HRESULT CMirelDevicePropertyImplLYR::SetHalfClock(int on)
{
    if (!m_device)
        return kFail;
    // Values outside 0 to 5 fall back to 0 instead of being refused.
    if (on < 0 || on > 5)
        on = 0;
    // The registers are reloaded only if the FPGA accepted the new clock. The record takes the
    // value in either case.
    if (SetFpgaRegister(15, on) == kOk) {
        InitSensorRegisters();
        ApplyColorMatrix();
    }
    return CMirelDevicePropertyImpl::SetHalfClock(on);
}

HRESULT CMirelDevicePropertyImplLYR::GetHalfClock(int* on)
{
    if (!m_device || !on)
        return kFail;
    int value;
    // When the read fails, the last stored value is the answer and the call still gives kOk.
    if (GetFpgaRegister(15, &value) == kOk)
        m_records[kSettingHalfClock].value = value;
    *on = m_records[kSettingHalfClock].value;
    return kOk;
}

HRESULT CMirelDevicePropertyImplLYR::SetFpgaRegister(int address, int value)
{
    // One value byte per register here, against two in the USB family: 300 would arrive as 44.
    return Send({kCommandWriteFpga, address, value & 0xFF});
}

HRESULT CMirelDevicePropertyImplLYR::GetFpgaRegister(int address, int* value)
{
    uint8_t answer[kUsbPacketSize];
    if (!value || Query({kCommandReadFpga, address}, answer) != kOk)
        return kFail;
    *value = answer[0];
    return kOk;
}

HRESULT CMirelDevicePropertyImplLYR::GetMark(int* mark)
{
    if (!m_device || !mark)
        return kFail;
    int value;
    // If the read fails, mark keeps the caller's value and the answer is still kOk, so it should
    // be set beforehand.
    if (GetFpgaRegister(0x80, &value) == kOk)
        *mark = value;
    return kOk;
}

HRESULT CMirelDevicePropertyImplLYR::AttachDevice(CMirelDeviceImpl* device)
{
    CMirelUsbBusProperty::AttachDevice(device);
    m_deviceIndex = device ? device->GetCameraNo() : 0;
    return kOk;
}

HRESULT CMirelDevicePropertyImplLYR::ApplyColorMatrix()
{
    if (m_transMode < 0)
        m_transMode = 0;
    if (m_device) {
        // In this family the transfer mode command carries a constant 1, and the chosen mode goes
        // to FPGA register 14 as 0 or 1.
        Send({kCommandTransMode, 1});
        SetFpgaRegister(14, m_transMode != 0);
    }
    return CMirelDevicePropertyImpl::ApplyColorMatrix();
}
