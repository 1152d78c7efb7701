#pragma once

// A transport that lives in memory, for the tests of the layers above the
// transport-layer interfaces: a device with a register map and a memory map
// that log every access and fail on request, a stream that hands out the
// buffers queued on it, and frame buffers with their chunk data. The
// register map holds what the camera's registers hold; the register calls
// move the values in the camera's byte order, as a transport does.

#include "GenTL/TLInterfaces.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace FakeTransport {

using Corvane::Component::TComPtr;
using Corvane::VQGenTL::CTLInfo;
using Corvane::VQGenTL::ITLDevice;
using Corvane::VQGenTL::ITLFrameBuffer;
using Corvane::VQGenTL::ITLInterface;
using Corvane::VQGenTL::ITLStream;
using Corvane::VQGenTL::SChunkDataInfo;
using Corvane::VQGenTL::uint64;

// One 4-byte register of any transport's device, in the host's byte order.
bool readRegister(ITLDevice& device, unsigned int address, unsigned int& value);
bool writeRegister(ITLDevice& device, unsigned int address, unsigned int value);
inline bool readRegister(TComPtr<ITLDevice> const& device, unsigned int address, unsigned int& value)
{
    return readRegister(*device.get(), address, value);
}

class FakeDevice : public ITLDevice {
public:
    explicit FakeDevice(CTLInfo const& info = CTLInfo()) : m_info(info) {}

    void destroy() override { delete this; }
    Corvane::Vedov::CVersion getVersion() override;
    std::string getName() override { return "FakeDevice"; }
    void getInformation(CTLInfo& info) override { info = m_info; }

    bool connect() override;
    bool disConnect() override;
    bool isConnected() override { return m_connected; }
    bool setRegister(uint64 address, uint64 value, unsigned int& length, bool ackRequired) override;
    bool getRegister(uint64 address, uint64* value, unsigned int& length, bool ackRequired) override;
    bool setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                          unsigned short* index, bool ackRequired) override;
    bool getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                          unsigned short* index, bool ackRequired) override;
    bool readMemory(unsigned char* buffer, uint64 address, unsigned int& length) override;
    bool writeMemory(unsigned char* data, uint64 address, unsigned int& length) override;

    // Every access as one text, in order: "connect", "setRegister 0x100=0x5",
    // "readMemory 0x200+16" ...
    std::vector<std::string> accesses;
    std::map<unsigned int, unsigned int> registers;
    std::map<unsigned int, unsigned char> memory;
    // The next accesses fail while this is positive (each failure counts down);
    // failing accesses leave the last error failCode.
    int failNext = 0;
    int failCode = 0x20000001;
    // Addresses whose every access fails.
    std::vector<unsigned int> failingAddresses;

private:
    bool fails(unsigned int address);
    void log(char const* format, ...);

    CTLInfo m_info;
    bool m_connected = false;
};

// A network card whose discovery finds the devices the test lists.
class FakeInterface : public ITLInterface {
public:
    explicit FakeInterface(CTLInfo const& info = CTLInfo()) : m_info(info) {}

    void destroy() override { delete this; }
    Corvane::Vedov::CVersion getVersion() override;
    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override { info = m_info; }
    void getDeviceList(std::vector<CTLInfo>& list) override { list = m_found; }
    std::string getName() override { return name; }

    std::string name = "FakeCard";
    std::vector<CTLInfo> devices;
    int discoveries = 0;

private:
    CTLInfo m_info;
    std::vector<CTLInfo> m_found;
};

class FakeFrameBuffer : public ITLFrameBuffer {
public:
    void destroy() override { delete this; }
    Corvane::Vedov::CVersion getVersion() override;
    bool getImage(unsigned char*& data) override;
    bool getFrameStatus(unsigned int* status) override;
    bool getImageTimeStamp(Corvane::Vedov::UInt64* timestamp) override;
    bool getBlockId(Corvane::Vedov::UInt64* blockId) override;
    bool getPayLoadType(int* type) override;
    bool allocDataMem(unsigned int bytes) override;
    bool freeDataMem() override;
    bool getImageSize(unsigned int& bytes) const override;
    bool getChunDataCount(unsigned int& count) const override;
    bool getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const override;
    bool getImageWidth(unsigned int& width) const override;
    bool getImageHeight(unsigned int& height) const override;

    std::vector<unsigned char> data;
    std::vector<SChunkDataInfo> chunks;
    unsigned int status = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    int payloadType = 1;
    Corvane::Vedov::UInt64 timestamp = 0;
    Corvane::Vedov::UInt64 blockId = 0;
};

class FakeStream : public ITLStream {
public:
    void destroy() override { delete this; }
    Corvane::Vedov::CVersion getVersion() override;
    bool acquisitionStart(EGrabStrategy strategy) override;
    bool acquisitionStop() override;
    bool setPayloadSize(unsigned int bytes) override;
    bool queueBuffer(TComPtr<ITLFrameBuffer> const& buffer) override;
    bool getNextBuffer(TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds) override;
    bool getLostFrameCount(unsigned int* count) override;

    std::vector<std::string> calls;
    std::deque<TComPtr<ITLFrameBuffer>> queued;
    bool acquiring = false;
    EGrabStrategy strategy = grabOneByOne;
    unsigned int payloadSize = 0;
    unsigned int lostFrames = 0;
};

}  // namespace FakeTransport
