#pragma once
// One open handle of a Sablon USB 2 camera driver device and the driver's
// request set: bulk transfers on numbered pipes, the streamed frame read, the
// driver control request and the camera's 64-byte command packets.

#include <cstdint>

// Pipes of the camera driver.
enum { kUsbPipeCommand = 0, kUsbPipeAnswer = 1, kUsbPipeFrame = 2 };
enum { kUsbPacketSize = 64 };

class CUsbDevice {
public:
    CUsbDevice();
    virtual ~CUsbDevice();

    CUsbDevice(const CUsbDevice&) = delete;
    CUsbDevice& operator=(const CUsbDevice&) = delete;

    bool Open(const wchar_t* path);
    void Close();
    bool IsOpen() const;

    bool Transfer(int pipe, int size, void* buffer, unsigned long* returned, bool toDevice);
    bool WriteAll(int pipe, int size, void* buffer);
    bool ReadAll(int pipe, int size, void* buffer);
    bool ReadStream(int pipe, int size, void* buffer, unsigned long* returned, bool streamFlag);
    bool WriteRegisters(int count, const uint8_t* data);
    bool ReadRegisters(int address, uint8_t* out, int count);
    bool WriteRomByte(int address, int value);
    bool ReadRomByte(int address, uint8_t* out);
    bool SendControl(const uint8_t* request44);

    // One command packet to the camera.
    bool SendPacket(const uint8_t* packet);
    // A command packet whose answer comes twice on the answer pipe; `answer`
    // receives the second, which is the one that counts. `pauseMs` separates
    // the two reads.
    bool Query(const uint8_t* packet, uint8_t* answer, int pauseMs = 0);

private:
    void* m_handle;
    wchar_t m_name[256];
};

// Opens the driver device at `path` and closes it again: whether it is there.
bool UsbDevicePresent(const wchar_t* path);
