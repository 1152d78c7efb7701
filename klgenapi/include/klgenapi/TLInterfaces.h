#pragma once

// The transport layer of KLGenApi: five component interfaces, each with a
// factory registered under "VQGenTL::<Name>" and the implementation's class
// id. An operation that an implementation does not provide returns false
// and leaves errNotImplemented as the calling thread's last error.
//
// The order of the virtual operations is the interfaces' binary layout and
// must not change; the reserved operations keep room for later ones.

#include "Component/ComPtr.h"
#include "GenTL/TLInfo.h"
#include "GenTL/ReservedOperations.h"
#include "Vedov/Function.h"

#include <string>
#include <vector>

namespace Corvane {
namespace VQGenTL {

// One piece of a frame's chunk data, as a frame buffer copies it out.
struct SChunkDataInfo {
    unsigned int type;
    unsigned int chunkId;
    unsigned int length;
    unsigned char* data;
    unsigned char reserved[112];
};

class ITLStream;
class ITLFrameBuffer;
class ITLInterface;

// Connection state text: "connected" or "disconnected". "disconnected" is
// told once the camera has not answered for the heartbeat time-out (or has
// dropped this host); isConnected() is false from then. "connected" is told
// once it is back: it answers again after a silence (isConnected() stays
// false until connect()), or connect() has taken control again.
typedef Vedov::TFunction1<void, std::string const&> StateProc;
// Record size, event id, stream channel, timestamp, the event record.
typedef Vedov::TFunction5<void, unsigned int, unsigned short, unsigned short, Vedov::UInt64, char const*> EventProc;
// Stream channel, event type, status, block id, timestamp.
typedef Vedov::TFunction5<void, unsigned int, unsigned int, unsigned int, Vedov::UInt64, Vedov::UInt64> StreamEventProc;

// The transport as a whole.
class ITLSystem : public Component::IUnknown {
public:
    virtual bool initSystem();
    virtual bool unInitSystem();
    VQGENTL_RESERVED_30

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLSystem* create() = 0;
    };
};

// One network card.
class ITLInterface : public Component::IUnknown {
public:
    virtual bool discoveryDeviceList() = 0;
    virtual CTLInfo& getInformation(CTLInfo& info) = 0;
    virtual std::vector<CTLInfo>& getDeviceList(std::vector<CTLInfo>& list) = 0;
    virtual std::string getName() = 0;
    VQGENTL_RESERVED_27

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLInterface* create(CTLInfo const& info) = 0;
    };
};

// One camera.
class ITLDevice : public Component::IUnknown {
public:
    virtual std::string getName() = 0;
    virtual CTLInfo& getInformation(CTLInfo& info) = 0;
    virtual bool forceIpAddress(char const* ip, char const* subnetMask, char const* gateway);
    virtual bool openMessageChannel(unsigned short port);
    virtual bool closeMessageChannel(unsigned short port);
    virtual bool connect();
    virtual bool disConnect();
    virtual bool isConnected();
    virtual bool setHeartbeatIntervel(unsigned short milliseconds);
    virtual bool getHeartbeatIntervel(unsigned short* milliseconds);
    virtual bool setAnswerTimeout(unsigned short milliseconds);
    virtual bool getAnswerTimeout(unsigned short* milliseconds);
    virtual bool setRegister(unsigned int address, unsigned int value, bool ackRequired);
    virtual bool setRegisterMulti(unsigned short count, unsigned int* addresses, unsigned int* values,
                                  unsigned short* index, bool ackRequired);
    virtual bool getRegister(unsigned int address, unsigned int* value, bool ackRequired);
    virtual bool getRegisterMulti(unsigned short count, unsigned int* addresses, unsigned int* values,
                                  unsigned short* index, bool ackRequired);
    virtual bool readMemory(unsigned char* buffer, unsigned int address, unsigned int* length);
    virtual bool writeMemory(unsigned char* data, unsigned int address, unsigned int* length);
    virtual bool attachState(StateProc proc);
    virtual bool detachState(StateProc proc, bool wait);
    virtual bool attachEvent(EventProc proc);
    virtual bool detachEvent(EventProc proc, bool wait);
    virtual bool attachStreamEvent(StreamEventProc proc);
    virtual bool detachStreamEvent(StreamEventProc proc, bool wait);
    virtual bool openStreamChannel(Component::TComPtr<ITLStream>& stream, unsigned short channel);
    virtual bool closeStreamChannel(Component::TComPtr<ITLStream> const& stream);
    VQGENTL_RESERVED_8

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLDevice* create(CTLInfo const& info, Component::TComPtr<ITLInterface> const& card) = 0;
    };
};

// One stream channel of a camera.
class ITLStream : public Component::IUnknown {
public:
    virtual bool acquisitionStart();
    virtual bool acquisitionStop();
    virtual bool setPayloadSize(unsigned int bytes);
    virtual bool getQueuedBufferMax(unsigned int* count);
    virtual bool queueBuffer(Component::TComPtr<ITLFrameBuffer> const& buffer);
    virtual bool getNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds);
    virtual bool getLostFrameCount(unsigned int* count);
    VQGENTL_RESERVED_26

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLStream* create(unsigned short channel) = 0;
    };
};

// One frame.
class ITLFrameBuffer : public Component::IUnknown {
public:
    virtual bool getImage(unsigned char*& data);
    virtual bool getFrameStatus(unsigned int* status);
    virtual bool getImageTimeStamp(Vedov::UInt64* timestamp);
    virtual bool getBlockId(Vedov::UInt64* blockId);
    virtual bool getPayLoadType(int* type);
    virtual bool allocDataMem(unsigned int bytes);
    virtual bool freeDataMem();
    virtual bool getImageSize(unsigned int& bytes) const;
    virtual bool getChunDataCount(unsigned int& count) const;
    virtual bool getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const;
    virtual bool getImageWidth(unsigned int& width) const;
    virtual bool getImageHeight(unsigned int& height) const;
    VQGENTL_RESERVED_19

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLFrameBuffer* create(Component::TComPtr<ITLInterface> const& card) = 0;
    };
};
}  // namespace VQGenTL
}  // namespace Corvane
