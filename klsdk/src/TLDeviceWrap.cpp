/*
 * Forwards device and stream calls to the transport layer objects held by two wrappers, guarding
 * each forwarded call against a null pointer. Most device methods go through KLSDK_NEED_DEVICE,
 * which logs an error and returns the method's failure value before the pointer is used; getKey,
 * setRepeatableWrites and the stream methods test it silently. Apart from getKey, which builds its
 * own string, results come back from the wrapped object unchanged. The wrappers hold no state
 * besides their pointer.
 */
#include "klsdk/TLDeviceWrap.h"

#include "klsdk/SdkLog.h"

namespace Corvane {
namespace GenIVoz {

// A missing device is reported under the wrapper's own function name.
#define KLSDK_NEED_DEVICE(failure)                                                                                     \
    do {                                                                                                               \
        if (!m_pTLDevice) {                                                                                            \
            KLSDK_LOG(Detail::logLevelError, "m_pTLDevice is NULL.\n");                                                \
            return failure;                                                                                            \
        }                                                                                                              \
    } while (0)

// A null device is accepted here; it shows only when a method is called.
CTLDeviceWrap::CTLDeviceWrap(Component::TComPtr<ITLDevice> const& device) : m_pTLDevice(device) {}

CTLDeviceWrap::~CTLDeviceWrap() {}

// Both proc and wait go to the device as given; false means either that the device refused or that
// there is none, and only the latter is logged here.
bool CTLDeviceWrap::detachEvent(ITLDevice::EventProc proc, bool wait)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->detachEvent(proc, wait);
}

// An empty name is also the answer when there is no device.
std::string CTLDeviceWrap::getName()
{
    KLSDK_NEED_DEVICE(std::string());
    return m_pTLDevice->getName();
}

void CTLDeviceWrap::getInformation(VQGenTL::CTLInfo& info)
{
    // The empty argument leaves a plain return in the macro, as a void function needs. Without a
    // device, info stays as the caller passed it, so the log is the only sign of failure.
    KLSDK_NEED_DEVICE();
    m_pTLDevice->getInformation(info);
}

// The three strings are passed on without a check or a conversion, so their format is for the
// device to judge.
bool CTLDeviceWrap::forceIpAddress(char const* ip, char const* subnetMask, char const* gateway)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->forceIpAddress(ip, subnetMask, gateway);
}

bool CTLDeviceWrap::openMessageChannel(unsigned short channel)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->openMessageChannel(channel);
}

bool CTLDeviceWrap::closeMessageChannel(unsigned short channel)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->closeMessageChannel(channel);
}

bool CTLDeviceWrap::connect()
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->connect();
}

bool CTLDeviceWrap::disConnect()
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->disConnect();
}

// No device counts as not connected, but each such call also logs an error, which a polling caller
// will notice in the log.
bool CTLDeviceWrap::isConnected()
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->isConnected();
}

bool CTLDeviceWrap::setHeartbeatIntervel(unsigned short milliseconds)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->setHeartbeatIntervel(milliseconds);
}

// Without a device the reference is not written, so the caller must look at the result before
// using milliseconds.
bool CTLDeviceWrap::getHeartbeatIntervel(unsigned short& milliseconds)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->getHeartbeatIntervel(milliseconds);
}

bool CTLDeviceWrap::setAnswerTimeout(unsigned short milliseconds)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->setAnswerTimeout(milliseconds);
}

bool CTLDeviceWrap::getAnswerTimeout(unsigned short& milliseconds)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->getAnswerTimeout(milliseconds);
}

// The length is a reference handed through to the device, so whatever the device stores there
// reaches the caller; without a device it keeps its old value.
bool CTLDeviceWrap::setRegister(uint64 address, uint64 value, unsigned int& length, bool ackRequired)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->setRegister(address, value, length, ackRequired);
}

// The arrays and errorIndex go through untested; the caller must supply arrays that match count.
bool CTLDeviceWrap::setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                                     unsigned short* errorIndex, bool ackRequired)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->setRegisterMulti(count, addresses, values, length, errorIndex, ackRequired);
}

bool CTLDeviceWrap::getRegister(uint64 address, uint64* value, unsigned int& length, bool ackRequired)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->getRegister(address, value, length, ackRequired);
}

bool CTLDeviceWrap::getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                                     unsigned short* errorIndex, bool ackRequired)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->getRegisterMulti(count, addresses, values, length, errorIndex, ackRequired);
}

// The buffer comes before the address here, unlike in the register calls, where the address is
// first.
bool CTLDeviceWrap::readMemory(unsigned char* buffer, uint64 address, unsigned int& length)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->readMemory(buffer, address, length);
}

bool CTLDeviceWrap::writeMemory(unsigned char* buffer, uint64 address, unsigned int& length)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->writeMemory(buffer, address, length);
}

bool CTLDeviceWrap::attachState(ITLDevice::StateProc proc)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->attachState(proc);
}

bool CTLDeviceWrap::detachState(ITLDevice::StateProc proc, bool wait)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->detachState(proc, wait);
}

bool CTLDeviceWrap::attachEvent(ITLDevice::EventProc proc)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->attachEvent(proc);
}

bool CTLDeviceWrap::attachStreamEvent(ITLDevice::StreamEventProc proc)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->attachStreamEvent(proc);
}

bool CTLDeviceWrap::detachStreamEvent(ITLDevice::StreamEventProc proc, bool wait)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->detachStreamEvent(proc, wait);
}

// Without a device the stream pointer is left untouched, so one that was set before the call still
// refers to its old stream.
bool CTLDeviceWrap::openStreamChannel(Component::TComPtr<ITLStream>& stream, unsigned short channel)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->openStreamChannel(stream, channel);
}

bool CTLDeviceWrap::closeStreamChannel(Component::TComPtr<ITLStream> const& stream)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->closeStreamChannel(stream);
}

// Joins vendor and serial number with a colon, so vendor V with serial 123 gives V:123. Unlike the
// methods around it, it logs nothing when there is no device and returns an empty key.
Vedov::CString CTLDeviceWrap::getKey()
{
    if (!m_pTLDevice)
        return Vedov::CString();
    VQGenTL::CTLInfo info;
    m_pTLDevice->getInformation(info);
    std::string vendor;
    std::string serial;
    // The results of both lookups are ignored. A value that stays empty leaves its side of the
    // colon empty, so with neither present the key is a lone colon rather than an empty string.
    info.getMetaValue("Vendor", vendor);
    info.getMetaValue("Serial Number", serial);
    std::string const key = vendor + ":" + serial;
    return Vedov::CString(key.c_str());
}

bool CTLDeviceWrap::downLoadXML(unsigned char** data, unsigned int& size, Vedov::CString& fileName)
{
    KLSDK_NEED_DEVICE(false);
    return m_pTLDevice->downLoadXML(data, size, fileName);
}

// Zero is the failure value here, since the result is a uint64 and not a flag.
CTLDeviceWrap::uint64 CTLDeviceWrap::readUserPrivateData(void* buffer, uint64 length)
{
    KLSDK_NEED_DEVICE(0);
    return m_pTLDevice->readUserPrivateData(buffer, length);
}

CTLDeviceWrap::uint64 CTLDeviceWrap::writeUserPrivateData(void const* buffer, uint64 length)
{
    KLSDK_NEED_DEVICE(0);
    return m_pTLDevice->writeUserPrivateData(buffer, length);
}

// The short circuit keeps a null device from being called, and gives false without a log entry.
bool CTLDeviceWrap::setRepeatableWrites(bool on) { return m_pTLDevice && m_pTLDevice->setRepeatableWrites(on); }

CTLStreamWrap::CTLStreamWrap(Component::TComPtr<ITLStream> const& stream) : m_stream(stream) {}

CTLStreamWrap::~CTLStreamWrap() {}

// As in the other stream calls below that return bool, a null stream gives false with no log
// entry, so the caller cannot tell it from a refusal by the stream itself.
bool CTLStreamWrap::acquisitionStart(ITLStream::EGrabStrategy strategy)
{
    return m_stream && m_stream->acquisitionStart(strategy);
}

bool CTLStreamWrap::acquisitionStop() { return m_stream && m_stream->acquisitionStop(); }

bool CTLStreamWrap::setPayloadSize(unsigned int bytes) { return m_stream && m_stream->setPayloadSize(bytes); }

// On a null stream count is not written, so it is valid only after a true result.
bool CTLStreamWrap::getQueuedBufferMax(unsigned int* count) { return m_stream && m_stream->getQueuedBufferMax(count); }

bool CTLStreamWrap::queueBuffer(Component::TComPtr<ITLFrameBuffer> const& buffer)
{
    return m_stream && m_stream->queueBuffer(buffer);
}

// A null stream returns false at once without waiting for the timeout, so a loop that retries on
// false would spin.
bool CTLStreamWrap::getNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds)
{
    return m_stream && m_stream->getNextBuffer(buffer, timeoutMilliseconds);
}

bool CTLStreamWrap::getLostFrameCount(unsigned int* count) { return m_stream && m_stream->getLostFrameCount(count); }

// Returns the pointer as stored, which may be null; calls made through it bypass the null tests of
// this wrapper.
Component::TComPtr<VQGenTL::ITLStream> CTLStreamWrap::getStream() const { return m_stream; }

}  // namespace GenIVoz
}  // namespace Corvane
