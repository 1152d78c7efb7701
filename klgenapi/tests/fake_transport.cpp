/*
 * Implements in-memory doubles for a device, an interface, a frame buffer and a stream, steered
 * and inspected through their fields. Device accesses are logged first, then pass through the
 * failure switch in fails, and only then touch the register or memory store. Register values cross
 * the device calls in wire form but are stored and logged in host form. The stream hands queued
 * buffers back in order, while the frame buffer reports whatever its fields hold.
 */
#include "fake_transport.h"

#include "klgenapi/GenUtils.h"

#include "Vedov/SystemCall.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace FakeTransport {

namespace {

Corvane::Vedov::CVersion version(char const* name)
{
    return Corvane::Vedov::CVersion(name, 0, 0, 1, "", "Dec 28 2015");
}

}  // namespace

// Leaves value untouched when the device refuses the read; the wire form is converted only after
// success.
bool readRegister(ITLDevice& device, unsigned int address, unsigned int& value)
{
    uint64 wire = 0;
    unsigned int length = 4;
    if (!device.getRegister(address, &wire, length, true))
        return false;
    value = KLGenApi::registerFromWire(wire);
    return true;
}

bool writeRegister(ITLDevice& device, unsigned int address, unsigned int value)
{
    unsigned int length = 4;
    return device.setRegister(address, KLGenApi::registerToWire(value), length, true);
}

Corvane::Vedov::CVersion FakeDevice::getVersion() { return version("FakeDevice"); }

void FakeDevice::log(char const* format, ...)
{
    // vsnprintf cuts longer entries to 127 characters plus the terminator.
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    accesses.push_back(text);
}

// Two triggers combine: failNext fails that many upcoming checks at any address, while
// failingAddresses fails its entries every time. With failNext at 2, two checks fail and the third
// depends on the list alone. A listed address still uses up one count.
bool FakeDevice::fails(unsigned int address)
{
    bool const failing =
        failNext > 0 || std::find(failingAddresses.begin(), failingAddresses.end(), address) != failingAddresses.end();
    if (failNext > 0)
        --failNext;
    // A passing check leaves the previous last error in place.
    if (failing)
        Corvane::Vedov::setLastError(failCode);
    return failing;
}

bool FakeDevice::connect()
{
    log("connect");
    // Connecting is checked as address 0, so listing 0 as failing blocks both this and register 0.
    // The attempt is already logged by then.
    if (fails(0))
        return false;
    m_connected = true;
    return true;
}

// Cannot be made to fail, and does not use up failNext.
bool FakeDevice::disConnect()
{
    log("disConnect");
    m_connected = false;
    return true;
}

bool FakeDevice::setRegister(uint64 address64, uint64 value, unsigned int&, bool)
{
    // Only the low 32 bits count, so addresses differing just in the upper half share one
    // register.
    unsigned int const address = static_cast<unsigned int>(address64);
    unsigned int const host = KLGenApi::registerFromWire(value);
    log("setRegister 0x%x=0x%x", address, host);
    if (fails(address))
        return false;
    registers[address] = host;
    return true;
}

bool FakeDevice::getRegister(uint64 address64, uint64* value, unsigned int&, bool)
{
    unsigned int const address = static_cast<unsigned int>(address64);
    log("getRegister 0x%x", address);
    if (fails(address))
        return false;
    *value = KLGenApi::registerToWire(registers[address]);
    return true;
}

// Goes through setRegister per element, so each one is logged and can fail by itself. The index is
// written before the attempt: if the second of three fails, it holds 1, the first write stays and
// the third is never tried. A count of 0 succeeds and leaves the index alone.
bool FakeDevice::setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                                  unsigned short* index, bool ackRequired)
{
    for (unsigned short i = 0; i < count; ++i) {
        if (index)
            *index = i;
        if (!setRegister(addresses[i], values[i], length, ackRequired))
            return false;
    }
    return true;
}

// Stops like setRegisterMulti: values before the failing element are filled, the rest keep their
// old contents.
bool FakeDevice::getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                                  unsigned short* index, bool ackRequired)
{
    for (unsigned short i = 0; i < count; ++i) {
        if (index)
            *index = i;
        if (!getRegister(addresses[i], &values[i], length, ackRequired))
            return false;
    }
    return true;
}

bool FakeDevice::readMemory(unsigned char* buffer, uint64 address64, unsigned int& length)
{
    unsigned int const address = static_cast<unsigned int>(address64);
    log("readMemory 0x%x+%u", address, length);
    // Only the start address is checked, so a failing address inside the range does not stop the
    // transfer.
    if (fails(address))
        return false;
    // Bytes never written read as 0, and the count test keeps the read from adding entries for
    // them.
    for (unsigned int i = 0; i < length; ++i)
        buffer[i] = memory.count(address + i) ? memory[address + i] : 0;
    return true;
}

bool FakeDevice::writeMemory(unsigned char* data, uint64 address64, unsigned int& length)
{
    unsigned int const address = static_cast<unsigned int>(address64);
    log("writeMemory 0x%x+%u", address, length);
    if (fails(address))
        return false;
    // Stored byte by byte: 4 bytes at 0x100 fill 0x100 to 0x103, and a later read may start at any
    // of them.
    for (unsigned int i = 0; i < length; ++i)
        memory[address + i] = data[i];
    return true;
}

Corvane::Vedov::CVersion FakeInterface::getVersion() { return version("FakeInterface"); }

bool FakeInterface::discoveryDeviceList()
{
    ++discoveries;
    // Changes to devices reach m_found only through another discovery.
    m_found = devices;
    return true;
}

Corvane::Vedov::CVersion FakeFrameBuffer::getVersion() { return version("FakeFrameBuffer"); }

// Succeeds even without data, giving a null image, so callers must test the pointer as well. The
// pointer refers to data itself and must not be used after allocDataMem or freeDataMem.
bool FakeFrameBuffer::getImage(unsigned char*& image)
{
    image = data.empty() ? nullptr : data.data();
    return true;
}

bool FakeFrameBuffer::getFrameStatus(unsigned int* value)
{
    *value = status;
    return true;
}

bool FakeFrameBuffer::getImageTimeStamp(Corvane::Vedov::UInt64* value)
{
    *value = timestamp;
    return true;
}

bool FakeFrameBuffer::getBlockId(Corvane::Vedov::UInt64* value)
{
    *value = blockId;
    return true;
}

bool FakeFrameBuffer::getPayLoadType(int* type)
{
    *type = payloadType;
    return true;
}

bool FakeFrameBuffer::allocDataMem(unsigned int bytes)
{
    // Zeroes the whole buffer, so earlier image bytes are lost even if the size stays the same.
    data.assign(bytes, 0);
    return true;
}

bool FakeFrameBuffer::freeDataMem()
{
    data.clear();
    return true;
}

bool FakeFrameBuffer::getImageSize(unsigned int& bytes) const
{
    bytes = static_cast<unsigned int>(data.size());
    return true;
}

bool FakeFrameBuffer::getChunDataCount(unsigned int& count) const
{
    count = static_cast<unsigned int>(chunks.size());
    return true;
}

bool FakeFrameBuffer::getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const
{
    // With two chunks, index 2 is refused and chunk stays unchanged.
    if (index >= chunks.size())
        return false;
    chunk = chunks[index];
    return true;
}

bool FakeFrameBuffer::getImageWidth(unsigned int& value) const
{
    value = width;
    return true;
}

bool FakeFrameBuffer::getImageHeight(unsigned int& value) const
{
    value = height;
    return true;
}

Corvane::Vedov::CVersion FakeStream::getVersion() { return version("FakeStream"); }

bool FakeStream::acquisitionStart(EGrabStrategy how)
{
    calls.push_back("acquisitionStart");
    acquiring = true;
    strategy = how;
    return true;
}

bool FakeStream::acquisitionStop()
{
    calls.push_back("acquisitionStop");
    acquiring = false;
    return true;
}

bool FakeStream::setPayloadSize(unsigned int bytes)
{
    // The size is only recorded; queued buffers are not resized.
    calls.push_back("setPayloadSize");
    payloadSize = bytes;
    return true;
}

bool FakeStream::queueBuffer(TComPtr<ITLFrameBuffer> const& buffer)
{
    calls.push_back("queueBuffer");
    queued.push_back(buffer);
    return true;
}

// Returns the oldest queued buffer, whether or not acquisition is running. The last argument is
// ignored: an empty queue fails at once, leaving buffer unchanged, though the call is still
// recorded.
bool FakeStream::getNextBuffer(TComPtr<ITLFrameBuffer>& buffer, unsigned int)
{
    calls.push_back("getNextBuffer");
    if (queued.empty())
        return false;
    buffer = queued.front();
    queued.pop_front();
    return true;
}

bool FakeStream::getLostFrameCount(unsigned int* count)
{
    calls.push_back("getLostFrameCount");
    *count = lostFrames;
    return true;
}

}  // namespace FakeTransport
