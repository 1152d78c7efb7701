#pragma once

/// @file
/// The abstract classes through which callers use KLGenApi's objects: a
/// network interface, a camera, a stream channel, a frame buffer, a camera
/// feature, and the caller's own receiver of a camera's events. The order of
/// the virtual operations is the classes' binary layout and must not change.
/// A call that fails returns false (or null) and leaves the calling thread's
/// last error (CGenSystem::getLastError).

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

/// The type of a feature.
enum EFeatureType : uint32 {
    featureInteger = 0x10000000,      ///< integer
    featureFloat = 0x20000000,        ///< floating point
    featureEnumeration = 0x30000000,  ///< enumeration
    featureBoolean = 0x40000000,      ///< boolean
    featureString = 0x50000000,       ///< text
    featureCommand = 0x60000000,      ///< command
    featureCategory = 0x70000000,     ///< category (a group of features)
    featureRegister = 0x80000000,     ///< register (raw bytes)
    featurePort = 0x90000000,         ///< port
};

/// Whether a feature's name is the standard's or the camera maker's.
enum EFeatureNameSpace { nameSpaceCustom = 0, nameSpaceStandard = 1, nameSpaceUndefined = 2 };

/// For whom a feature is meant.
enum EFeatureVisibility {
    visibilityBeginner = 0,    ///< everyone
    visibilityExpert = 1,      ///< experts
    visibilityGuru = 2,        ///< the camera's makers
    visibilityInvisible = 3,   ///< nobody (hidden)
    visibilityUndefined = 99,  ///< not given
};

/// How the library caches a feature's value.
enum ECacheMode { cacheNone = 0, cacheWriteThrough = 1, cacheWriteAround = 2, cacheUndefined = 3 };

/// How a number is best shown.
enum ERepresent {
    representLinear = 0,       ///< on a linear scale
    representLogarithmic = 1,  ///< on a logarithmic scale
    representBoolean = 2,      ///< as on/off
    representPureNumber = 3,   ///< as a number
    representHexNumber = 4,    ///< in hexadecimal
    representIPv4Address = 5,  ///< as an IPv4 address
    representMACAddress = 6,   ///< as a MAC address
    representUndefined = 7,    ///< not given
};

/// A frame's payload type.
enum EPayloadType : uint32 {
    payloadImage = 1,      ///< an image
    payloadChunkData = 4,  ///< chunk data
    payloadUnset = 0x8001  ///< not known
};

/// What an event sink receives from a device (bits of its mask).
enum EEventMask : unsigned char {
    eventParamUpdate = 0x1,  ///< parameter updates
    eventMessage = 0x2,      ///< message-channel events
    eventStreamType4 = 0x4,  ///< stream errors
    eventStreamAll = 0x8,    ///< every stream event
};

/// A network interface cameras are reached through (CGenSystem::getInterface).
class KLGENAPI_API IGenInterface {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// For the implementations; the base holds no state.
    IGenInterface();
    IGenInterface(const IGenInterface& other);
    IGenInterface& operator=(const IGenInterface& other);
    virtual ~IGenInterface();
    ///@}

    /// The interface's bus (0 GigE).
    virtual unsigned int getType() = 0;
    /// The interface's name.
    virtual CGenString getName() = 0;
    /// The interface's description (address, mask, MAC, …).
    virtual bool getInfo(CGenInfo& info) = 0;
    /// Searches the interface's cameras and gives one description each.
    virtual bool getDevicesInfo(CGenVector<CGenInfo>& infos) = 0;
};

/// The caller's receiver of a device's events (IGenDevice::registerEventSink);
/// its notify operations run on the library's event threads.
class KLGENAPI_API IGenEventSink {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// For the implementations; the base holds no state but the event mask.
    IGenEventSink();
    IGenEventSink(const IGenEventSink& other);
    IGenEventSink& operator=(const IGenEventSink& other);
    virtual ~IGenEventSink();
    ///@}

    /// The device answers again after it was lost.
    virtual void notifyConnected() = 0;
    /// The device was lost.
    virtual void notifyDisconnected() = 0;
    /// Features changed; polled when found by polling.
    virtual void notifyParamUpdate(CGenVector<CGenString>& names, bool polled) = 0;
    /// A stream event (status: 2 frame dropped, 3 packets lost, 4 image error).
    virtual void notifyStreamEvent(uint32 channel, uint32 status, uint64 blockId, uint64 timestamp) = 0;
    /// An event the camera sent on its message channel.
    virtual void notifyMessageEvent(unsigned short eventId, unsigned short channel, uint64 timestamp,
                                    CGenInfo& values) = 0;

    /// Chooses the events this sink receives (EEventMask bits).
    void setEventMask(unsigned char mask);
    /// The events this sink receives.
    unsigned char getEventMask() const;

private:
    unsigned char m_eventMask;
};

/// A camera (IGenDevice::createDevice from a description that
/// IGenInterface::getDevicesInfo gave).
class KLGENAPI_API IGenDevice {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// For the implementations; the base holds no state.
    IGenDevice();
    IGenDevice(const IGenDevice& other);
    IGenDevice& operator=(const IGenDevice& other);
    virtual ~IGenDevice();
    ///@}

    /// The camera's name.
    virtual CGenString getName() = 0;
    /// The camera's description record.
    virtual bool getInformation(CGenInfo& info) = 0;
    /// Gives the camera a new address, mask and gateway (dotted texts); false when refused before sending or by the
    /// camera.
    virtual bool forceIpAddress(char const* ip, char const* mask, char const* gateway) = 0;
    /// Opens the camera for control and reads its description; false when it is in use, does not answer or is connected
    /// already.
    virtual bool connect() = 0;
    /// Ends the connection; false when not connected.
    virtual bool disConnect() = 0;
    /// True while connected.
    virtual bool isConnected() = 0;
    /// Sets the heartbeat interval.
    virtual bool setHeartbeatIntervel(unsigned short milliseconds) = 0;
    /// Reads the heartbeat interval.
    virtual bool getHeartbeatIntervel(unsigned short* milliseconds) = 0;
    /// Sets how long a command waits for its answer.
    virtual bool setAnswerTimeout(unsigned short milliseconds) = 0;
    /// Reads that time-out.
    virtual bool getAnswerTimeout(unsigned short* milliseconds) = 0;
    /// The file name the camera gives its description.
    virtual bool getDefXMLFilename(CGenString& name) = 0;
    /// Writes the camera's description to the file.
    virtual bool downLoadGenIVozXML(char const* fullFileName) = 0;
    /// The feature of that name; null when the camera has none (or is not connected). Owned by the device.
    virtual IGenParameter* getParameter(char const* name) = 0;
    /// Opens the stream channel; null when not connected or it cannot be opened.
    virtual IGenStream* createStreamChannel(unsigned short channel) = 0;
    /// Closes a stream channel and sets *stream to null.
    virtual bool destroyStreamChannel(IGenStream** stream) = 0;
    /// Opens the camera's message channel.
    virtual bool openMessageChannel(unsigned short channel) = 0;
    /// Closes it.
    virtual bool closeMessageChannel(unsigned short channel) = 0;
    /// Adds a receiver of the device's events.
    virtual bool registerEventSink(IGenEventSink* sink) = 0;
    /// Removes it.
    virtual bool unregisterEventSink(IGenEventSink* sink) = 0;

    /// A device of a camera that discovery reported; not connected yet. Null for a description of no camera.
    static IGenDevice* createDevice(CGenInfo const& info);
    /// Ends a device from createDevice (disconnecting it) and sets *device to null.
    static bool destroyDevice(IGenDevice** device);
};

/// A camera's stream channel (IGenDevice::createStreamChannel): frame
/// buffers queued to it come back filled from getNextBuffer.
class KLGENAPI_API IGenStream {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// For the implementations; the base holds no state.
    IGenStream();
    IGenStream(const IGenStream& other);
    IGenStream& operator=(const IGenStream& other);
    virtual ~IGenStream();
    ///@}

    /// Starts the camera's acquisition; false when it runs already or no buffer is configured.
    virtual bool acquisitionStart() = 0;
    /// Stops it and frees the buffers, those the caller still holds too:
    /// every call on one of them is refused from then on, and queueBuffer
    /// takes each back once. True also when acquisition does not run (the
    /// camera is told to stop all the same); false when the camera refuses.
    virtual bool acquisitionStop() = 0;
    /// Locks the transport parameters ("TLParamsLocked" 1).
    virtual bool lockTLParams() = 0;
    /// Unlocks them.
    virtual bool unlockTLParams() = 0;
    /// Hands a buffer getNextBuffer gave back to the stream.
    virtual bool queueBuffer(IGenBuffer* buffer) = 0;
    /// Waits up to timeout milliseconds for the next filled buffer; false when none came or the link is lost.
    virtual bool getNextBuffer(IGenBuffer** buffer, unsigned int timeout) = 0;
    /// The frames lost since acquisition started.
    virtual uint32 getLostFrameCount() = 0;
    /// Sets the number and size of the stream's buffers (size 0: the payload size).
    virtual void setBufferCfg(unsigned int count, unsigned int size, bool flag) = 0;
};

/// A frame buffer of a stream: one frame with its description.
class KLGENAPI_API IGenBuffer {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// For the implementations; the base holds no state.
    IGenBuffer();
    IGenBuffer(const IGenBuffer& other);
    IGenBuffer& operator=(const IGenBuffer& other);
    virtual ~IGenBuffer();
    ///@}

    /// The image bytes.
    virtual void const* getImage() = 0;
    /// 0 for a whole frame, otherwise the transport's status.
    virtual unsigned int getFrameStatus() = 0;
    /// The width in pixels.
    virtual unsigned int getImageWidth() = 0;
    /// The height in lines.
    virtual unsigned int getImageHeight() = 0;
    /// The image's size in bytes.
    virtual unsigned int getImageSize() = 0;
    /// The pixel-format code.
    virtual unsigned int getImagePixelFormat() = 0;
    /// The camera's time stamp of the frame.
    virtual uint64 getImageTimeStamp() = 0;
    /// The frame's block id.
    virtual uint64 getBlockId() = 0;
    /// The kinds of data the frame carries.
    virtual bool getPayLoadTypes(CGenVector<EPayloadType>& types) = 0;
    /// The number of chunks beside the image.
    virtual unsigned int getChunkCount() = 0;
    /// The chunk at index: its id and its values as texts; false when index is out of range.
    virtual bool getChunkDataByIndex(unsigned int index, unsigned int* id, CGenVector<CGenString>& texts) = 0;
};

/// One feature of a camera's description (IGenDevice::getParameter). The
/// value operations fail when the feature has another type, cannot be read
/// or written now, or the camera refuses the value; bounds are checked before
/// anything reaches the camera.
class KLGENAPI_API IGenParameter {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// For the implementations; the base holds no state.
    IGenParameter();
    IGenParameter(const IGenParameter& other);
    IGenParameter& operator=(const IGenParameter& other);
    virtual ~IGenParameter();
    ///@}

    /// True when the feature is bound to the camera's description.
    virtual bool isValid() = 0;
    /// The feature's type.
    virtual EFeatureType getType() = 0;
    /// The feature's name.
    virtual CGenString getName() = 0;
    /// Whether the name is the standard's.
    virtual EFeatureNameSpace getNameSpace() = 0;
    /// The feature's short help text.
    virtual CGenString getToolTip() = 0;
    /// The name to show.
    virtual CGenString getDisplayName() = 0;
    /// The feature's description.
    virtual CGenString getDescription() = 0;
    /// For whom the feature is meant.
    virtual EFeatureVisibility getVisibility() = 0;
    /// True when the feature can be read now.
    virtual bool isReadable() = 0;
    /// True when it can be written now.
    virtual bool isWriteable() = 0;
    /// True when it belongs to the streamable settings.
    virtual bool isStreamable() = 0;
    /// True when it can be reached now.
    virtual bool isAvailable() = 0;
    /// How the value is cached.
    virtual ECacheMode getCachingMode() = 0;
    /// The names of the features that select this one.
    virtual bool getSelectorsName(CGenVector<CGenString>& names) = 0;
    /// How the number is best shown.
    virtual ERepresent getRepresentation() = 0;
    /// The features this one belongs to.
    virtual bool getParent(CGenVector<IGenParameter*>& parents) = 0;
    /// The features that belong to this one (for a category).
    virtual bool getChildren(CGenVector<IGenParameter*>& children) = 0;
    /// Reads a boolean.
    virtual bool getBoolValue(bool& value) = 0;
    /// Writes a boolean.
    virtual bool setBoolValue(bool value) = 0;
    /// Reads an integer.
    virtual bool getIntValue(int64& value) = 0;
    /// Writes an integer; refused outside getIntMaxMin or off the increment.
    virtual bool setIntValue(int64 value) = 0;
    /// The integer's increment.
    virtual bool getIntIncrement(int64& increment) = 0;
    /// The integer's largest and smallest values, largest first.
    virtual bool getIntMaxMin(int64& max, int64& min) = 0;
    /// Whether the integer is unsigned.
    virtual bool isUnsigned(bool& isUnsigned) = 0;
    /// Reads a floating-point value.
    virtual bool getFloatValue(double& value) = 0;
    /// Writes a floating-point value; refused outside getFloatMaxMin.
    virtual bool setFloatValue(double value) = 0;
    /// The largest and smallest values, largest first.
    virtual bool getFloatMaxMin(double& max, double& min) = 0;
    /// The value's unit.
    virtual bool getUnit(CGenString& unit) = 0;
    /// Reads an enumeration's value.
    virtual bool getEnumValue(uint64& value) = 0;
    /// Selects the entry of that value.
    virtual bool setEnumValue(uint64 value) = 0;
    /// Selects the entry of that symbol.
    virtual bool setEnumValueBySymbol(const CGenString& symbol) = 0;
    /// The enumeration's entries.
    virtual bool getEnumEntry(CGenVector<SEnumEntry>& entries) = 0;
    /// Reads a text.
    virtual bool getStringValue(CGenString& value) = 0;
    /// Writes a text; refused when longer than getMaxStringLen.
    virtual bool setStringValue(const CGenString& value) = 0;
    /// The longest text the feature holds.
    virtual bool getMaxStringLen(uint32& length) = 0;
    /// Has the camera run the command.
    virtual bool execute() = 0;
    /// Reads a register's bytes; length must be its length.
    virtual bool getRegBuffer(uint8* buffer, int64 length) = 0;
    /// A register's length in bytes.
    virtual bool getRegLength(int64& length) = 0;
    /// Writes a register's bytes.
    virtual bool setRegBuffer(const uint8* buffer, int64 length) = 0;
    /// The value as text, whatever the type.
    virtual bool getValueAsString(CGenString& text) = 0;
};

}  // namespace KLGenApi
