#pragma once

// A Camera Link serial port as the CLProtocol module hands it out. Device
// modules speak to their camera through it; whoever keeps the pointer holds
// a reference. Results are Camera Link codes: 0 for success.

namespace CLProtocol {

enum {
    CL_ERR_NO_ERR = 0,
    CL_ERR_BUFFER_TOO_SMALL = -10001,
    CL_ERR_TIMEOUT = -10004,
    CL_ERR_INVALID_REFERENCE = -10006,
    CL_ERR_BAUD_RATE_NOT_SUPPORTED = -10008
};

class ISerial {
public:
    // size: bytes asked for on entry, bytes moved on return.
    virtual int clSerialRead(char* buffer, unsigned int* size, unsigned int timeoutMs) = 0;
    virtual int clSerialWrite(char const* buffer, unsigned int* size, unsigned int timeoutMs) = 0;
    // Bit sets of the Camera Link rates: 1 = 9600 … 128 = 921600 baud.
    virtual int clGetSupportedBaudRates(unsigned int* rates) = 0;
    virtual int clSetBaudRate(unsigned int rate) = 0;

protected:
    virtual ~ISerial() {}
};

class ISerialAdapter : public ISerial {
public:
    virtual long AddRef() = 0;
    virtual long Release() = 0;

protected:
    ~ISerialAdapter() override {}
};

}  // namespace CLProtocol
