#pragma once
// One handle of the FX3 USB controller's driver, found by its device-interface
// class, and the driver's single-transfer requests: vendor control transfers
// on endpoint 0 for registers, bulk reads on endpoint 0x81 for frames.

#include <cstdint>

class CFx3Api {
public:
    CFx3Api();
    virtual ~CFx3Api();

    CFx3Api(const CFx3Api&) = delete;
    CFx3Api& operator=(const CFx3Api&) = delete;

    bool SetGuid(const uint8_t* guid);
    bool Open(int index);
    bool Close();
    bool IsOpen() const { return m_handle != nullptr; }
    bool IsPresent(int index);

    bool ControlTransfer(uint8_t* request, unsigned long size, unsigned long* returned);
    bool BulkTransfer(uint8_t* request, unsigned long size, unsigned long* returned);
    bool BulkRead(void* buffer, uint32_t n, uint32_t* returned);

    bool VendorWrite(int address, const void* data, int n);
    bool VendorRead(int address, void* data, int n);
    bool VendorWriteIndexed(int index, const void* data, int n);
    bool VendorWriteWord(int argument, const void* data4);
    bool SendOpenRequest();
    bool SendFrameRequest();
    // The driver's request without data that the camera's open sends.
    bool SendResetRequest();

private:
    bool Vendor(uint8_t type, uint8_t code, uint16_t value, uint16_t index, const void* data, int n, void* back);
    // A request on the overlapped handle, waited for to the end.
    bool Call(unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
              unsigned long* returned);
    void AbortBulkPipe();

    uint8_t m_guid[16];
    void* m_handle;
};
