#pragma once

// The abstract classes through which callers use KLGenApi's objects: a
// network interface, a camera, a stream channel, a frame buffer, a camera
// feature, and the caller's own receiver of a camera's events. The order of
// the virtual operations is the classes' binary layout and must not change.

#include "klgenapi/GenEnumEntry.h"
#include "klgenapi/GenInfo.h"
#include "klgenapi/GenString.h"
#include "klgenapi/GenVector.h"
#include "klgenapi/KLGenApiDefs.h"

namespace KLGenApi {

class IGenDevice;
class IGenStream;
class IGenBuffer;
class IGenParameter;

enum EFeatureType : uint32 {
    featureInteger = 0x10000000,
    featureFloat = 0x20000000,
    featureEnumeration = 0x30000000,
    featureBoolean = 0x40000000,
    featureString = 0x50000000,
    featureCommand = 0x60000000,
    featureCategory = 0x70000000,
    featureRegister = 0x80000000,
    featurePort = 0x90000000,
};

enum EFeatureNameSpace { nameSpaceCustom = 0, nameSpaceStandard = 1, nameSpaceUndefined = 2 };

enum EFeatureVisibility {
    visibilityBeginner = 0,
    visibilityExpert = 1,
    visibilityGuru = 2,
    visibilityInvisible = 3,
    visibilityUndefined = 99,
};

enum ECacheMode { cacheNone = 0, cacheWriteThrough = 1, cacheWriteAround = 2, cacheUndefined = 3 };

enum ERepresent {
    representLinear = 0,
    representLogarithmic = 1,
    representBoolean = 2,
    representPureNumber = 3,
    representHexNumber = 4,
    representIPv4Address = 5,
    representMACAddress = 6,
    representUndefined = 7,
};

// A frame's payload type code; 4 marks chunk data.
enum EPayloadType : uint32 { payloadImage = 1, payloadChunkData = 4, payloadUnset = 0x8001 };

// What an event sink receives from a device.
enum EEventMask : unsigned char {
    eventParamUpdate = 0x1,
    eventMessage = 0x2,
    eventStreamType4 = 0x4,
    eventStreamAll = 0x8,
};

class KLGENAPI_API IGenInterface {
public:
    IGenInterface();
    IGenInterface(const IGenInterface& other);
    IGenInterface& operator=(const IGenInterface& other);
    virtual ~IGenInterface();

    virtual unsigned int getType() = 0;
    virtual CGenString getName() = 0;
    virtual bool getInfo(CGenInfo& info) = 0;
    virtual bool getDevicesInfo(CGenVector<CGenInfo>& infos) = 0;
};

class KLGENAPI_API IGenEventSink {
public:
    IGenEventSink();
    IGenEventSink(const IGenEventSink& other);
    IGenEventSink& operator=(const IGenEventSink& other);
    virtual ~IGenEventSink();

    virtual void notifyConnected() = 0;
    virtual void notifyDisconnected() = 0;
    virtual void notifyParamUpdate(CGenVector<CGenString>& names, bool polled) = 0;
    virtual void notifyStreamEvent(uint32 channel, uint32 status, uint64 blockId, uint64 timestamp) = 0;
    virtual void notifyMessageEvent(unsigned short eventId, unsigned short channel, uint64 timestamp,
                                    CGenInfo& values) = 0;

    void setEventMask(unsigned char mask);
    unsigned char getEventMask() const;

private:
    unsigned char m_eventMask;
};

class KLGENAPI_API IGenDevice {
public:
    IGenDevice();
    IGenDevice(const IGenDevice& other);
    IGenDevice& operator=(const IGenDevice& other);
    virtual ~IGenDevice();

    virtual CGenString getName() = 0;
    virtual bool getInformation(CGenInfo& info) = 0;
    virtual bool forceIpAddress(char const* ip, char const* mask, char const* gateway) = 0;
    virtual bool connect() = 0;
    virtual bool disConnect() = 0;
    virtual bool isConnected() = 0;
    virtual bool setHeartbeatIntervel(unsigned short milliseconds) = 0;
    virtual bool getHeartbeatIntervel(unsigned short* milliseconds) = 0;
    virtual bool setAnswerTimeout(unsigned short milliseconds) = 0;
    virtual bool getAnswerTimeout(unsigned short* milliseconds) = 0;
    virtual bool getDefXMLFilename(CGenString& name) = 0;
    virtual bool downLoadGenIVozXML(char const* fullFileName) = 0;
    virtual IGenParameter* getParameter(char const* name) = 0;
    virtual IGenStream* createStreamChannel(unsigned short channel) = 0;
    virtual bool destroyStreamChannel(IGenStream** stream) = 0;
    virtual bool openMessageChannel(unsigned short channel) = 0;
    virtual bool closeMessageChannel(unsigned short channel) = 0;
    virtual bool registerEventSink(IGenEventSink* sink) = 0;
    virtual bool unregisterEventSink(IGenEventSink* sink) = 0;

    // A device of a camera that discovery reported; never connected here.
    static IGenDevice* createDevice(CGenInfo const& info);
    static bool destroyDevice(IGenDevice** device);
};

class KLGENAPI_API IGenStream {
public:
    IGenStream();
    IGenStream(const IGenStream& other);
    IGenStream& operator=(const IGenStream& other);
    virtual ~IGenStream();

    virtual bool acquisitionStart() = 0;
    virtual bool acquisitionStop() = 0;
    virtual bool lockTLParams() = 0;
    virtual bool unlockTLParams() = 0;
    virtual bool queueBuffer(IGenBuffer* buffer) = 0;
    virtual bool getNextBuffer(IGenBuffer** buffer, unsigned int timeout) = 0;
    virtual uint32 getLostFrameCount() = 0;
    virtual void setBufferCfg(unsigned int count, unsigned int size, bool flag) = 0;
};

class KLGENAPI_API IGenBuffer {
public:
    IGenBuffer();
    IGenBuffer(const IGenBuffer& other);
    IGenBuffer& operator=(const IGenBuffer& other);
    virtual ~IGenBuffer();

    virtual void const* getImage() = 0;
    virtual unsigned int getFrameStatus() = 0;
    virtual unsigned int getImageWidth() = 0;
    virtual unsigned int getImageHeight() = 0;
    virtual unsigned int getImageSize() = 0;
    virtual unsigned int getImagePixelFormat() = 0;
    virtual uint64 getImageTimeStamp() = 0;
    virtual uint64 getBlockId() = 0;
    virtual bool getPayLoadTypes(CGenVector<EPayloadType>& types) = 0;
    virtual unsigned int getChunkCount() = 0;
    virtual bool getChunkDataByIndex(unsigned int index, unsigned int* id, CGenVector<CGenString>& texts) = 0;
};

class KLGENAPI_API IGenParameter {
public:
    IGenParameter();
    IGenParameter(const IGenParameter& other);
    IGenParameter& operator=(const IGenParameter& other);
    virtual ~IGenParameter();

    virtual bool isValid() = 0;
    virtual EFeatureType getType() = 0;
    virtual CGenString getName() = 0;
    virtual EFeatureNameSpace getNameSpace() = 0;
    virtual CGenString getToolTip() = 0;
    virtual CGenString getDisplayName() = 0;
    virtual CGenString getDescription() = 0;
    virtual EFeatureVisibility getVisibility() = 0;
    virtual bool isReadable() = 0;
    virtual bool isWriteable() = 0;
    virtual bool isStreamable() = 0;
    virtual bool isAvailable() = 0;
    virtual ECacheMode getCachingMode() = 0;
    virtual bool getSelectorsName(CGenVector<CGenString>& names) = 0;
    virtual ERepresent getRepresentation() = 0;
    virtual bool getParent(CGenVector<IGenParameter*>& parents) = 0;
    virtual bool getChildren(CGenVector<IGenParameter*>& children) = 0;
    virtual bool getBoolValue(bool& value) = 0;
    virtual bool setBoolValue(bool value) = 0;
    virtual bool getIntValue(int64& value) = 0;
    virtual bool setIntValue(int64 value) = 0;
    virtual bool getIntIncrement(int64& increment) = 0;
    virtual bool getIntMaxMin(int64& max, int64& min) = 0;
    virtual bool isUnsigned(bool& isUnsigned) = 0;
    virtual bool getFloatValue(double& value) = 0;
    virtual bool setFloatValue(double value) = 0;
    virtual bool getFloatMaxMin(double& max, double& min) = 0;
    virtual bool getUnit(CGenString& unit) = 0;
    virtual bool getEnumValue(uint64& value) = 0;
    virtual bool setEnumValue(uint64 value) = 0;
    virtual bool setEnumValueBySymbol(const CGenString& symbol) = 0;
    virtual bool getEnumEntry(CGenVector<SEnumEntry>& entries) = 0;
    virtual bool getStringValue(CGenString& value) = 0;
    virtual bool setStringValue(const CGenString& value) = 0;
    virtual bool getMaxStringLen(uint32& length) = 0;
    virtual bool execute() = 0;
    virtual bool getRegBuffer(uint8* buffer, int64 length) = 0;
    virtual bool getRegLength(int64& length) = 0;
    virtual bool setRegBuffer(const uint8* buffer, int64 length) = 0;
    virtual bool getValueAsString(CGenString& text) = 0;
};

}  // namespace KLGenApi
