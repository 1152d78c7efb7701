/*
 * Holds one transport-layer object per wrapper, given at construction, with no call that replaces
 * it later. Control starts at the device wrapper, whose openStreamChannel hands out a plain stream
 * pointer; a stream wrapper built around that pointer then carries payload size, buffer queueing
 * and acquisition. Closing goes back through the device wrapper, which takes the stream itself.
 * Results travel in reference and pointer arguments, beside a return value that tells success.
 */
#pragma once

// The SDK's only road to a transport-layer device and stream: each call is
// forwarded unchanged; a wrapper without its object reports that and
// answers with a fixed failure.

#include "klsdk/KLSDKConfig.h"

#include "GenTL/TLInterfaces.h"

#include <string>

namespace Corvane {
namespace GenIVoz {

// Cannot be copied, so its users share one wrapper: the registry's device tables hold it by shared
// pointer, and a stream source only weakly.
class CTLDeviceWrap final {
public:
    typedef VQGenTL::uint64 uint64;
    typedef VQGenTL::ITLDevice ITLDevice;
    typedef VQGenTL::ITLStream ITLStream;

    explicit CTLDeviceWrap(Component::TComPtr<ITLDevice> const& device);
    ~CTLDeviceWrap();
    CTLDeviceWrap(CTLDeviceWrap const&) = delete;
    CTLDeviceWrap& operator=(CTLDeviceWrap const&) = delete;

    virtual bool detachEvent(ITLDevice::EventProc proc, bool wait);

    std::string getName();
    void getInformation(VQGenTL::CTLInfo& info);
    bool forceIpAddress(char const* ip, char const* subnetMask, char const* gateway);
    bool openMessageChannel(unsigned short channel);
    bool closeMessageChannel(unsigned short channel);
    bool connect();
    bool disConnect();
    bool isConnected();
    // The argument is 16 bits wide, so 65535 ms is the longest interval; a caller's 70000 would
    // arrive as 4464.
    bool setHeartbeatIntervel(unsigned short milliseconds);
    bool getHeartbeatIntervel(unsigned short& milliseconds);
    bool setAnswerTimeout(unsigned short milliseconds);
    bool getAnswerTimeout(unsigned short& milliseconds);
    // Values in the bus's byte order; length carries the register's length.
    bool setRegister(uint64 address, uint64 value, unsigned int& length, bool ackRequired);
    // The arrays carry no size of their own, so both must hold count entries; one length serves
    // the whole call.
    bool setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                          unsigned short* errorIndex, bool ackRequired);
    bool getRegister(uint64 address, uint64* value, unsigned int& length, bool ackRequired);
    bool getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                          unsigned short* errorIndex, bool ackRequired);
    // length: bytes asked for on entry, bytes moved on return.
    bool readMemory(unsigned char* buffer, uint64 address, unsigned int& length);
    // Since length is overwritten, a loop over blocks must set it before each call: ask for 512,
    // get 100 back, and an unchanged variable asks for only 100 next time.
    bool writeMemory(unsigned char* buffer, uint64 address, unsigned int& length);
    bool attachState(ITLDevice::StateProc proc);
    bool detachState(ITLDevice::StateProc proc, bool wait);
    bool attachEvent(ITLDevice::EventProc proc);
    bool attachStreamEvent(ITLDevice::StreamEventProc proc);
    bool detachStreamEvent(ITLDevice::StreamEventProc proc, bool wait);
    bool openStreamChannel(Component::TComPtr<ITLStream>& stream, unsigned short channel);
    // Names the channel by its stream object, not its number; a holder of the stream wrapper gets
    // that object from getStream.
    bool closeStreamChannel(Component::TComPtr<ITLStream> const& stream);
    // "Vendor:Serial Number" of the device's record; empty without a device.
    Vedov::CString getKey();
    bool downLoadXML(unsigned char** data, unsigned int& size, Vedov::CString& fileName);
    uint64 readUserPrivateData(void* buffer, uint64 length);
    uint64 writeUserPrivateData(void const* buffer, uint64 length);
    bool setRepeatableWrites(bool on);

private:
    Component::TComPtr<ITLDevice> m_pTLDevice;
};

class CTLStreamWrap final {
public:
    typedef VQGenTL::ITLStream ITLStream;
    typedef VQGenTL::ITLFrameBuffer ITLFrameBuffer;

    explicit CTLStreamWrap(Component::TComPtr<ITLStream> const& stream);
    ~CTLStreamWrap();
    CTLStreamWrap(CTLStreamWrap const&) = delete;
    CTLStreamWrap& operator=(CTLStreamWrap const&) = delete;

    virtual bool acquisitionStart(ITLStream::EGrabStrategy strategy);
    virtual bool acquisitionStop();
    virtual bool setPayloadSize(unsigned int bytes);
    virtual bool getQueuedBufferMax(unsigned int* count);
    virtual bool queueBuffer(Component::TComPtr<ITLFrameBuffer> const& buffer);
    virtual bool getNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds);
    virtual bool getLostFrameCount(unsigned int* count);

    // Returned by value, so the caller's pointer keeps its own reference to the stream.
    Component::TComPtr<ITLStream> getStream() const;

private:
    Component::TComPtr<ITLStream> m_stream;
};

}  // namespace GenIVoz
}  // namespace Corvane
