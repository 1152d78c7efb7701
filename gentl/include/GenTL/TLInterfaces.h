#pragma once

// The five transport-layer interfaces. The camera SDK and every transport
// library are built separately and call each other through these tables of
// virtual operations, so the order of the operations never changes: a new
// operation takes the place of a reserved one. Operations a transport does
// not provide answer false with the last error 0x10030010.

#include "Component/ComPtr.h"
#include "Component/Factory.h"
#include "Component/Unknown.h"
#include "GenTL/Config.h"
#include "GenTL/ReservedOperations.h"
#include "GenTL/StreamEvents.h"
#include "GenTL/TLInfo.h"
#include "Vedov/CString.h"
#include "Vedov/Config.h"
#include "Vedov/Function.h"
#include "Vedov/Version.h"

#include <string>
#include <vector>

namespace Corvane {

namespace VQGenTL {

typedef Vedov::UInt64 uint64;

// One piece of a chunk-mode frame; copied whole.
struct SChunkDataInfo {
    unsigned int kind;
    unsigned int chunkId;
    unsigned int length;
    unsigned char* data;
    unsigned char reserved[112];
};

class ITLInterface;
class ITLDevice;
class ITLStream;
class ITLFrameBuffer;

class GENTL_API ITLSystem : public Component::IUnknown {
public:
    static char const* interfaceId() { return "VQGenTL::System"; }

    ITLSystem();
    ITLSystem(ITLSystem const& other);
    ITLSystem& operator=(ITLSystem const& other);

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLSystem* create() = 0;
    };

    virtual bool initSystem();
    virtual bool unInitSystem();
    VQGENTL_RESERVED_30

protected:
    virtual ~ITLSystem();
};

class GENTL_API ITLInterface : public Component::IUnknown {
public:
    static char const* interfaceId() { return "VQGenTL::Interface"; }

    ITLInterface();
    ITLInterface(ITLInterface const& other);
    ITLInterface& operator=(ITLInterface const& other);

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLInterface* create(CTLInfo const& key) = 0;
    };

    // Searches the bus and rebuilds the device list; true when it ran.
    virtual bool discoveryDeviceList() = 0;
    virtual void getInformation(CTLInfo& info) = 0;
    // What the last discovery found; nothing before the first.
    virtual void getDeviceList(std::vector<CTLInfo>& devices) = 0;
    virtual std::string getName() = 0;
    VQGENTL_RESERVED_27

protected:
    virtual ~ITLInterface();
};

class GENTL_API ITLDevice : public Component::IUnknown {
public:
    static char const* interfaceId() { return "VQGenTL::Device"; }

    ITLDevice();
    ITLDevice(ITLDevice const& other);
    ITLDevice& operator=(ITLDevice const& other);

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLDevice* create(CTLInfo const& deviceInfo, Component::TComPtr<ITLInterface> const& owner) = 0;
    };

    enum ECameraType { cameraGigE = 0, cameraUsb3 = 1, cameraLink = 2 };

    typedef Vedov::TFunction1<void, std::string const&> StateProc;
    typedef Vedov::TFunction5<void, unsigned int, unsigned short, unsigned short, uint64, char const*> EventProc;
    typedef Vedov::TFunction5<void, unsigned int, EStackEventType, EStackStreamEventStatus, uint64, uint64>
        StreamEventProc;

    virtual std::string getName() = 0;
    virtual void getInformation(CTLInfo& info) = 0;
    virtual bool forceIpAddress(char const* ip, char const* subnetMask, char const* gateway);
    virtual bool openMessageChannel(unsigned short channel);
    virtual bool closeMessageChannel(unsigned short channel);
    virtual bool connect();
    virtual bool disConnect();
    virtual bool isConnected();
    virtual bool setHeartbeatIntervel(unsigned short milliseconds);
    virtual bool getHeartbeatIntervel(unsigned short& milliseconds);
    virtual bool setAnswerTimeout(unsigned short milliseconds);
    virtual bool getAnswerTimeout(unsigned short& milliseconds);
    // Values travel in the bus's own byte order; length carries the
    // register's length in bytes.
    virtual bool setRegister(uint64 address, uint64 value, unsigned int& length, bool ackRequired);
    virtual bool setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                                  unsigned short* errorIndex, bool ackRequired);
    virtual bool getRegister(uint64 address, uint64* value, unsigned int& length, bool ackRequired);
    virtual bool getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                                  unsigned short* errorIndex, bool ackRequired);
    // length: bytes asked for on entry, bytes moved on return.
    virtual bool readMemory(unsigned char* buffer, uint64 address, unsigned int& length);
    virtual bool writeMemory(unsigned char* buffer, uint64 address, unsigned int& length);
    virtual bool attachState(StateProc proc);
    virtual bool detachState(StateProc proc, bool wait);
    virtual bool attachEvent(EventProc proc);
    virtual bool detachEvent(EventProc proc, bool wait);
    virtual bool attachStreamEvent(StreamEventProc proc);
    virtual bool detachStreamEvent(StreamEventProc proc, bool wait);
    virtual bool openStreamChannel(Component::TComPtr<ITLStream>& stream, unsigned short channel);
    virtual bool closeStreamChannel(Component::TComPtr<ITLStream> const& stream);
    virtual bool downLoadXML(unsigned char** data, unsigned int& size, Vedov::CString& fileName);
    virtual bool getType(ECameraType& type);
    virtual uint64 readUserPrivateData(void* buffer, uint64 length);
    virtual uint64 writeUserPrivateData(void const* buffer, uint64 length);
    // Until called again with false, register writes from the calling
    // thread may reach the device twice: the caller knows a second copy
    // changes nothing (an acquisition's stop), and on a silent link they go
    // again after milliseconds rather than a whole answer time-out. False
    // where the transport sends every write as always.
    virtual bool setRepeatableWrites(bool on);
    VQGENTL_RESERVED_6

protected:
    virtual ~ITLDevice();
};

class GENTL_API ITLStream : public Component::IUnknown {
public:
    static char const* interfaceId() { return "VQGenTL::Stream"; }

    ITLStream();
    ITLStream(ITLStream const& other);
    ITLStream& operator=(ITLStream const& other);

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLStream* create(unsigned short channel) = 0;
    };

    enum EGrabStrategy { grabOneByOne = 0, grabLatestImageOnly = 1, grabLatestImages = 2 };

    virtual bool acquisitionStart(EGrabStrategy strategy);
    virtual bool acquisitionStop();
    virtual bool setPayloadSize(unsigned int bytes);
    virtual bool getQueuedBufferMax(unsigned int* count);
    virtual bool queueBuffer(Component::TComPtr<ITLFrameBuffer> const& buffer);
    virtual bool getNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds);
    virtual bool getLostFrameCount(unsigned int* count);
    VQGENTL_RESERVED_26

protected:
    virtual ~ITLStream();
};

class GENTL_API ITLFrameBuffer : public Component::IUnknown {
public:
    static char const* interfaceId() { return "VQGenTL::FrameBuffer"; }

    ITLFrameBuffer();
    ITLFrameBuffer(ITLFrameBuffer const& other);
    ITLFrameBuffer& operator=(ITLFrameBuffer const& other);

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLFrameBuffer* create(Component::TComPtr<ITLInterface> const& owner) = 0;
    };

    virtual bool getImage(unsigned char*& data);
    virtual bool getFrameStatus(unsigned int* status);
    virtual bool getImageTimeStamp(uint64* timestamp);
    virtual bool getBlockId(uint64* blockId);
    virtual bool getPayLoadType(int* payloadType);
    virtual bool allocDataMem(unsigned int bytes);
    virtual bool freeDataMem();
    virtual bool getImageSize(unsigned int& bytes) const;
    virtual bool getChunDataCount(unsigned int& count) const;
    virtual bool getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const;
    virtual bool getImageWidth(unsigned int& width) const;
    virtual bool getImageHeight(unsigned int& height) const;
    VQGENTL_RESERVED_19

protected:
    virtual ~ITLFrameBuffer();
};

}  // namespace VQGenTL
}  // namespace Corvane
