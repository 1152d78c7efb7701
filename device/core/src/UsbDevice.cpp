/*
 * Talks to a USB camera through the Sablon driver, with one driver request for each transfer on a
 * numbered pipe. Register and ROM calls build a fixed-size packet whose first byte is the command,
 * send it on the command pipe and, for reads, fetch the reply from the answer pipe. Picture data
 * takes the separate ReadStream path. Open must succeed first; on a closed device the transfers
 * return false.
 */
#include "device/core/UsbDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <thread>

#include "device/core/MirelClock.h"
#include "platform/drivers/sablon/usb/SablonDriverAccess.h"

namespace {

enum : unsigned long {
    kRequestToDevice = 0x222051,
    kRequestFromDevice = 0x22204E,
    kRequestPrepareStream = 0x222035,
    kRequestStreamRead = 0x2220A9,
    kRequestPlainStreamRead = 0x2220A6,
    kRequestResetStream = 0x222031,
    kRequestControl = 0x2220A0,
};

enum { kCommandWriteRegisters = 4, kCommandReadRegisters = 12, kCommandWriteRom = 32, kCommandReadRom = 33 };

// The pipe number travels in the request's first buffer and the data in its second, for both
// directions; the request code alone decides which way the data goes.
bool PipeRequest(void* handle, unsigned long code, int pipe, void* buffer, int size, unsigned long* returned)
{
    uint32_t index = static_cast<uint32_t>(pipe);
    unsigned long got = 0;
    const bool ok = SablonDriverAccess().Request(handle, code, &index, sizeof(index), buffer,
                                                 static_cast<unsigned long>(size), &got, nullptr);
    if (returned)
        *returned = got;
    return ok;
}

}  // namespace

CUsbDevice::CUsbDevice() : m_handle(kInvalidDriverHandle) { std::memset(m_name, 0, sizeof(m_name)); }

CUsbDevice::~CUsbDevice() { Close(); }

// Closes any earlier device first, even when the new path is null or cannot be opened.
bool CUsbDevice::Open(const wchar_t* path)
{
    Close();
    if (!path)
        return false;
    m_handle = SablonDriverAccess().Open(path, false);
    // A null handle is turned into the invalid value, so IsOpen has one value to test.
    if (m_handle == kInvalidDriverHandle || !m_handle) {
        m_handle = kInvalidDriverHandle;
        return false;
    }
    // Keeps at most 255 characters. A shorter path is padded with zeros, so nothing of an earlier,
    // longer name remains.
    std::wcsncpy(m_name, path, 255);
    return true;
}

// Resetting the handle makes a second call harmless, which Open and the destructor rely on.
void CUsbDevice::Close()
{
    if (IsOpen())
        SablonDriverAccess().Close(m_handle);
    m_handle = kInvalidDriverHandle;
}

bool CUsbDevice::IsOpen() const { return m_handle != kInvalidDriverHandle; }

bool CUsbDevice::Transfer(int pipe, int size, void* buffer, unsigned long* returned, bool toDevice)
{
    // Cleared first, so a refused call does not leave an old count with the caller.
    if (returned)
        *returned = 0;
    if (!IsOpen() || size <= 0 || !buffer)
        return false;
    return PipeRequest(m_handle, toDevice ? kRequestToDevice : kRequestFromDevice, pipe, buffer, size, returned);
}

// A short transfer counts as a failure: 60 bytes moved out of 64 give false.
bool CUsbDevice::WriteAll(int pipe, int size, void* buffer)
{
    unsigned long moved = 0;
    return Transfer(pipe, size, buffer, &moved, true) && moved == static_cast<unsigned long>(size);
}

bool CUsbDevice::ReadAll(int pipe, int size, void* buffer)
{
    unsigned long moved = 0;
    return Transfer(pipe, size, buffer, &moved, false) && moved == static_cast<unsigned long>(size);
}

// Prepares the pipe, reads, and resets the pipe when nothing arrived. The result is the driver's
// answer to the read alone and can be true for a partial transfer, so callers need the returned
// count.
bool CUsbDevice::ReadStream(int pipe, int size, void* buffer, unsigned long* returned, bool streamFlag)
{
    if (returned)
        *returned = 0;
    if (!IsOpen() || size <= 0 || !buffer)
        return false;
    PipeRequest(m_handle, kRequestPrepareStream, pipe, buffer, 0, nullptr);
    unsigned long got = 0;
    const bool ok =
        PipeRequest(m_handle, streamFlag ? kRequestStreamRead : kRequestPlainStreamRead, pipe, buffer, size, &got);
    if (got == 0)
        PipeRequest(m_handle, kRequestResetStream, pipe, buffer, 0, nullptr);
    if (returned)
        *returned = got;
    return ok;
}

// Reads kUsbPacketSize bytes from the packet, so a shorter buffer must not be passed. The copy is
// needed because WriteAll takes a buffer that is not const.
bool CUsbDevice::SendPacket(const uint8_t* packet)
{
    uint8_t copy[kUsbPacketSize];
    std::memcpy(copy, packet, sizeof(copy));
    return WriteAll(kUsbPipeCommand, kUsbPacketSize, copy);
}

// Reads the answer pipe twice with a pause between; the second packet overwrites the first and is
// the one the caller gets.
bool CUsbDevice::Query(const uint8_t* packet, uint8_t* answer, int pauseMs)
{
    if (!SendPacket(packet) || !ReadAll(kUsbPipeAnswer, kUsbPacketSize, answer))
        return false;
    mirel::Pause(pauseMs);
    return ReadAll(kUsbPipeAnswer, kUsbPacketSize, answer);
}

// The command takes the first byte, so at most kUsbPacketSize - 1 data bytes go out and the rest
// of a longer block is dropped. Unused bytes are 0.
bool CUsbDevice::WriteRegisters(int count, const uint8_t* data)
{
    if (!IsOpen() || count <= 0 || !data)
        return false;
    uint8_t packet[kUsbPacketSize] = {kCommandWriteRegisters};
    std::memcpy(packet + 1, data, static_cast<size_t>(std::min(count, kUsbPacketSize - 1)));
    return SendPacket(packet);
}

bool CUsbDevice::ReadRegisters(int address, uint8_t* out, int count)
{
    uint8_t packet[kUsbPacketSize] = {kCommandReadRegisters, static_cast<uint8_t>(address)};
    uint8_t answer[kUsbPacketSize];
    if (!Query(packet, answer))
        return false;
    // A count larger than the packet leaves the rest of the output untouched.
    if (out && count > 0)
        std::memcpy(out, answer, static_cast<size_t>(std::min(count, static_cast<int>(kUsbPacketSize))));
    return true;
}

bool CUsbDevice::WriteRomByte(int address, int value)
{
    const uint8_t packet[kUsbPacketSize] = {kCommandWriteRom, static_cast<uint8_t>(address),
                                            static_cast<uint8_t>(value)};
    return SendPacket(packet);
}

// Only the low byte of the address is sent, so 0x105 reads the same place as 0x05.
bool CUsbDevice::ReadRomByte(int address, uint8_t* out)
{
    const uint8_t packet[kUsbPacketSize] = {kCommandReadRom, static_cast<uint8_t>(address)};
    uint8_t answer[kUsbPacketSize];
    if (!Query(packet, answer))
        return false;
    if (out)
        *out = answer[0];
    return true;
}

// The request must be 44 bytes long, since all of them are copied. No reply buffer is passed, so
// only success or failure comes back.
bool CUsbDevice::SendControl(const uint8_t* request44)
{
    if (!IsOpen() || !request44)
        return false;
    uint8_t copy[44];
    std::memcpy(copy, request44, sizeof(copy));
    unsigned long got = 0;
    return SablonDriverAccess().Request(m_handle, kRequestControl, copy, sizeof(copy), nullptr, 0, &got, nullptr);
}

// Tests by opening, so a device that is there but cannot be opened also counts as absent.
bool UsbDevicePresent(const wchar_t* path)
{
    void* handle = SablonDriverAccess().Open(path, false);
    if (handle == kInvalidDriverHandle || !handle)
        return false;
    SablonDriverAccess().Close(handle);
    return true;
}
