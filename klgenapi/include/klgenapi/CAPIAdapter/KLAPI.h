/**
 * @file
 * KLGenApi's flat function interface, for callers that cannot use its
 * classes. Plain C compiles this header. Each function does what the class
 * operation it names does, on the handle it takes; a function that fails
 * returns false, NULL or 0 and leaves the calling thread's last error
 * (KLAPI_getLastError). Texts are copied into the caller's buffer of the
 * given length, cut to fit and zero-terminated.
 *
 * Objects travel as untyped handles (void*): interfaces, devices, streams,
 * frame buffers and parameters. Every KLAPI_ function uses the standard
 * Windows calling convention (the callee removes its arguments), so 32-bit
 * callers link against the decorated names _KLAPI_name\@N;
 * initItemForContainer alone uses the C convention.
 *
 * Record layouts. The 32-bit build is the one older callers were built
 * against and is checked at compile time:
 *   SContainer  16 bytes: validity record at 0, count at 4, type at 8,
 *               items at 12;
 *   SEventSink  128 bytes: mask at 4, the five callbacks at 8 to 24, the
 *               registration check at 120 and the adapter at 124;
 *   item sizes  256, 128, 4, 328 and 4 bytes for the types 0 to 4;
 *   SEnumEntry  328 bytes: value at 0, symbol at 8, description at 72.
 * On x64 the same declarations have pointer-sized fields: SContainer is 24
 * bytes (items at 16), a parameter-handle item is 8 bytes, SEventSink stays
 * 128 bytes with its callbacks at 8 to 40 and its check and adapter, each
 * pointer-wide, at 112 and 120; the check is the pointer-width sum of the
 * adapter's and the record's addresses, and the container's validity
 * record holds full-width addresses.
 */
#ifndef KLAPI_H
#define KLAPI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/** @def KLAPI_CALL
 * The functions' calling convention (stdcall on Windows). */
/** @def KLAPI_CDECL
 * The C calling convention of initItemForContainer. */
/** @def KLAPI_EXPORT
 * The functions' export marker. */
#if defined(_WIN32)
#define KLAPI_CALL __stdcall
#define KLAPI_CDECL __cdecl
#if defined(KLGENAPI_EXPORTS) && !defined(_WIN64)
/* The 32-bit library lists its exports under the decorated names. */
#define KLAPI_EXPORT
#elif defined(KLGENAPI_EXPORTS)
#define KLAPI_EXPORT __declspec(dllexport)
#else
#define KLAPI_EXPORT __declspec(dllimport)
#endif
#else
#define KLAPI_CALL
#define KLAPI_CDECL
#define KLAPI_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** What a container's items are. */
typedef enum EContainerType {
    containerNameValue = 0,   /**< 256 bytes: name (128) then value (128) */
    containerText = 1,        /**< 128 bytes: one text */
    containerParameter = 2,   /**< one parameter handle */
    containerEnumEntry = 3,   /**< one SEnumEntry */
    containerPayloadType = 4, /**< one 4-byte payload type */
    containerEmpty = 99       /**< not filled yet */
} EContainerType;

/** An interface's bus. */
typedef enum EInterfaceType {
    interfaceGigE = 0,      /**< GigE Vision */
    interfaceUsb3 = 1,      /**< USB3 Vision */
    interfaceCameraLink = 2 /**< Camera Link */
} EInterfaceType;

/** A list of items the library fills (names and values, texts, handles, entries). */
typedef struct SContainer {
    void* validity;   /**< owned by the library */
    uint16_t count;   /**< the number of items */
    uint16_t padding; /**< unused */
    uint32_t type;    /**< EContainerType */
    void* items;      /**< count items of the type's size */
} SContainer;

/** One entry of an enumeration feature. */
typedef struct SEnumEntry {
    uint64_t value;        /**< the entry's value */
    char symbol[64];       /**< its symbol, zero-terminated */
    char description[256]; /**< its description, zero-terminated */
} SEnumEntry;

/** The size of a name-value item. */
#define KLAPI_NAME_VALUE_SIZE 256
/** The size of a text item. */
#define KLAPI_TEXT_SIZE 128

/** The device answers again. */
typedef void(KLAPI_CALL* KLAPI_ConnectedProc)(void);
/** The device was lost. */
typedef void(KLAPI_CALL* KLAPI_DisconnectedProc)(void);
/** Features changed (their names as text items). */
typedef void(KLAPI_CALL* KLAPI_ParamUpdateProc)(SContainer* names, bool polled);
/** A stream event. */
typedef void(KLAPI_CALL* KLAPI_StreamEventProc)(uint32_t channel, uint32_t status, uint64_t blockId,
                                                uint64_t timestamp);
/** A message-channel event. */
typedef void(KLAPI_CALL* KLAPI_MessageEventProc)(unsigned short eventId, unsigned short channel, uint64_t timestamp,
                                                 SContainer* values);

/** A caller's receiver of a device's events, zeroed by the caller before
   its first registration; the last two fields belong to the library. */
typedef struct SEventSink {
    uint32_t reserved0;      /**< unused */
    unsigned char eventMask; /**< 0x1 parameter updates, 0x2 message events, 0x4 stream errors, 0x8 all stream events */
    unsigned char padding[3];                        /**< unused */
    KLAPI_ConnectedProc onConnected;                 /**< called when the device answers again */
    KLAPI_DisconnectedProc onDisconnected;           /**< called when it was lost */
    KLAPI_ParamUpdateProc onParamUpdate;             /**< called with features that changed */
    KLAPI_StreamEventProc onStreamEvent;             /**< called with stream events */
    KLAPI_MessageEventProc onMessageEvent;           /**< called with message-channel events */
    unsigned char reserved[120 - 7 * sizeof(void*)]; /**< unused */
    uintptr_t check;                                 /**< the library's */
    void* adapter;                                   /**< the library's */
} SEventSink;

/* Containers */
/** A new empty container, to be freed with KLAPI_freeContainer. */
KLAPI_EXPORT SContainer* KLAPI_CALL KLAPI_allocContainer(void);
/** Frees a container and its items and sets *container to NULL. */
KLAPI_EXPORT void KLAPI_CALL KLAPI_freeContainer(SContainer** container);
/** Gives the container room for count items of itemSize bytes of the type; returns it, NULL when the arguments do not
 * fit the type. */
KLAPI_EXPORT SContainer* KLAPI_CDECL initItemForContainer(SContainer* container, unsigned int count,
                                                          unsigned int itemSize, EContainerType type);

/* System */
/** Starts the library (CGenSystem::getInstance). */
KLAPI_EXPORT void KLAPI_CALL KLAPI_initialize(void);
/** Ends what KLAPI_initialize started. */
KLAPI_EXPORT void KLAPI_CALL KLAPI_deinitialize(void);
/** Lists the network interfaces anew (CGenSystem::discovery). */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_discovery(void);
/** The number of interfaces the last discovery listed. */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getInterfaceCount(void);
/** The interface at index; NULL when index is out of range. */
KLAPI_EXPORT void* KLAPI_CALL KLAPI_getInterfaceHandle(unsigned int index);
/** The calling thread's last error code. */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getLastErrorCode(void);
/** The calling thread's last error code; its text copied into text (length bytes). */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getLastError(char* text, unsigned int length);

/* Interfaces */
/** The interface's description as name-value items (IGenInterface::getInfo). */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getInterfaceInfo(void* iface, SContainer* info);
/** The interface's bus. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getInterfaceType(void* iface, EInterfaceType* type);
/** The interface's name. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getInterfaceName(void* iface, char* name, unsigned int length);
/** Searches the interface's cameras; their number. */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getDeviceCount(void* iface);
/** The description of the camera at index, as KLAPI_getDeviceCount found them. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getDeviceInfoByIndex(void* iface, unsigned int index, SContainer* info);

/* Devices */
/** A device of the camera the description names (IGenDevice::createDevice); KLAPI_destroyDevice ends it. */
KLAPI_EXPORT void* KLAPI_CALL KLAPI_createDevice(SContainer* info);
/** Ends a device of KLAPI_createDevice. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_destroyDevice(void* device);
/** The camera's description record (IGenDevice::getInformation). */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getDeviceInfo(void* device, SContainer* info);
/** The camera's name. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getDeviceName(void* device, char* name, unsigned int length);
/** IGenDevice::forceIpAddress. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_forceIpAddress(void* device, const char* ip, const char* mask, const char* gateway);
/** IGenDevice::connect. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_connect(void* device);
/** IGenDevice::disConnect. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_disConnect(void* device);
/** IGenDevice::isConnected. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isConnected(void* device);
/** IGenDevice::setHeartbeatIntervel. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setHeartbeatIntervel(void* device, unsigned short milliseconds);
/** IGenDevice::getHeartbeatIntervel. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getHeartbeatIntervel(void* device, unsigned short* milliseconds);
/** IGenDevice::setAnswerTimeout. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setAnswerTimeout(void* device, unsigned short milliseconds);
/** IGenDevice::getAnswerTimeout. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getAnswerTimeout(void* device, unsigned short* milliseconds);
/** IGenDevice::getDefXMLFilename. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getDefXMLFilename(void* device, char* name, unsigned int length);
/** IGenDevice::downLoadGenIVozXML. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_downLoadGenIVozXML(void* device, const char* path);
/** IGenDevice::getParameter. */
KLAPI_EXPORT void* KLAPI_CALL KLAPI_getParameter(void* device, const char* name);
/** IGenDevice::createStreamChannel. */
KLAPI_EXPORT void* KLAPI_CALL KLAPI_createStreamChannel(void* device, unsigned short channel);
/** IGenDevice::destroyStreamChannel. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_destroyStreamChannel(void* device, void** stream);
/** IGenDevice::openMessageChannel. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_openMessageChannel(void* device, unsigned short channel);
/** IGenDevice::closeMessageChannel. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_closeMessageChannel(void* device, unsigned short channel);
/** IGenDevice::registerEventSink. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_registerEventSink(void* device, SEventSink* sink);
/** IGenDevice::unregisterEventSink. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_unregisterEventSink(void* device, SEventSink* sink);

/* Streams */
/** IGenStream::acquisitionStart. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_acquisitionStart(void* stream);
/** IGenStream::acquisitionStop. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_acquisitionStop(void* stream);
/** IGenStream::queueBuffer. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_queueBuffer(void* stream, void* buffer);
/** IGenStream::getNextBuffer. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getNextBuffer(void* stream, void** buffer, unsigned int timeout);
/** IGenStream::getLostFrameCount. */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getLostFrameCount(void* stream);
/** IGenStream::setBufferCfg. */
KLAPI_EXPORT void KLAPI_CALL KLAPI_setBufferCfg(void* stream, unsigned int count, unsigned int size, bool flag);

/* Frame buffers */
/** IGenBuffer::getImage. */
KLAPI_EXPORT const void* KLAPI_CALL KLAPI_getImage(void* buffer);
/** IGenBuffer::getFrameStatus. */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getFrameStatus(void* buffer);
/** IGenBuffer::getImageWidth. */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getImageWidth(void* buffer);
/** IGenBuffer::getImageHeight. */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getImageHeight(void* buffer);
/** IGenBuffer::getImageSize. */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getImageSize(void* buffer);
/** IGenBuffer::getImagePixelFormat. */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getImagePixelFormat(void* buffer);
/** IGenBuffer::getImageTimeStamp. */
KLAPI_EXPORT uint64_t KLAPI_CALL KLAPI_getImageTimeStamp(void* buffer);
/** IGenBuffer::getBlockId. */
KLAPI_EXPORT uint64_t KLAPI_CALL KLAPI_getBlockId(void* buffer);
/** IGenBuffer::getPayLoadTypes. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getPayLoadTypes(void* buffer, SContainer* types);
/** IGenBuffer::getChunkCount. */
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getChunkCount(void* buffer);
/** IGenBuffer::getChunkDataByIndex. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getChunkDataByIndex(void* buffer, unsigned int index, unsigned int* id,
                                                       SContainer* texts);

/* The view renderer: Windows x64 only. */
/** A view renderer (Windows x64 only; NULL elsewhere). */
KLAPI_EXPORT void* KLAPI_CALL KLAPI_createViewRender(void);
/** Ends a renderer and sets *render to NULL. */
KLAPI_EXPORT void KLAPI_CALL KLAPI_destroyViewRender(void** render);
/** Opens the renderer on a window at the window's size. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderOpenDefault(void* render, void* window);
/** Opens the renderer on a window for frames of width × height. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderOpen(void* render, void* window, unsigned int width, unsigned int height);
/** True while the renderer is open. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isRenderOpen(void* render);
/** Closes the renderer. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderClose(void* render);
/** Shows a frame buffer. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderDisplayBuffer(void* render, void* buffer);
/** Shows a YUV frame. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderDisplayYUV(void* render, unsigned char* data, unsigned int size,
                                                    unsigned int width, unsigned int height);
/** Shows a YUV frame with a line of text. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderDisplayYUVWithText(void* render, unsigned char* data, unsigned int size,
                                                            unsigned int width, unsigned int height, const char* text);

/* Parameters */
/** IGenParameter::isValid. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isParamValid(void* param);
/** IGenParameter::getType. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamType(void* param, uint32_t* type);
/** IGenParameter::getName. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamName(void* param, char* name, unsigned int length);
/** IGenParameter::getNameSpace. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamNameSpace(void* param, int* nameSpace);
/** IGenParameter::getToolTip. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamToolTip(void* param, char* text, unsigned int length);
/** IGenParameter::getDisplayName. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamDisplayName(void* param, char* text, unsigned int length);
/** IGenParameter::getDescription. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamDescription(void* param, char* text, unsigned int length);
/** IGenParameter::getVisibility. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamVisibility(void* param, int* visibility);
/** IGenParameter::isReadable. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isParamReadable(void* param);
/** IGenParameter::isWriteable. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isParamWriteable(void* param);
/** IGenParameter::isStreamable. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isParamStreamable(void* param);
/** IGenParameter::getCachingMode. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamCachingMode(void* param, int* mode);
/** IGenParameter::getSelectorsName. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamSelectorsName(void* param, SContainer* names);
/** IGenParameter::getRepresentation. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamRepresentation(void* param, int* representation);
/** IGenParameter::getParent. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamParent(void* param, SContainer* parents);
/** IGenParameter::getChildren. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamChildren(void* param, SContainer* children);
/** IGenParameter::getBoolValue. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamBoolValue(void* param, bool* value);
/** IGenParameter::setBoolValue. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamBoolValue(void* param, bool value);
/** IGenParameter::getIntValue. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamIntValue(void* param, int64_t* value);
/** IGenParameter::setIntValue. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamIntValue(void* param, int64_t value);
/** IGenParameter::getIntIncrement. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamIntIncrement(void* param, int64_t* increment);
/** IGenParameter::getIntMaxMin. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamIntMaxMin(void* param, int64_t* max, int64_t* min);
/** IGenParameter::isUnsigned. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isParamUnsigned(void* param, bool* isUnsigned);
/** IGenParameter::getFloatValue. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamFloatValue(void* param, double* value);
/** IGenParameter::setFloatValue. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamFloatValue(void* param, double value);
/** IGenParameter::getFloatMaxMin. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamFloatMaxMin(void* param, double* max, double* min);
/** IGenParameter::getUnit. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamUnit(void* param, char* unit, unsigned int length);
/** IGenParameter::getEnumValue. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamEnumValue(void* param, uint64_t* value);
/** IGenParameter::setEnumValue. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamEnumValue(void* param, uint64_t value);
/** IGenParameter::getEnumEntry. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamEnumEntry(void* param, SContainer* entries);
/** IGenParameter::getStringValue. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamStringValue(void* param, char* value, unsigned int length);
/** IGenParameter::setStringValue. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamStringValue(void* param, const char* value);
/** IGenParameter::getMaxStringLen. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamMaxStringLen(void* param, unsigned int* length);
/** Has the camera run the command (IGenParameter::execute). */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_executeParam(void* param);
/** IGenParameter::getRegBuffer. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamRegBuffer(void* param, unsigned char* buffer, int64_t length);
/** IGenParameter::getRegLength. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamRegLength(void* param, int64_t* length);
/** IGenParameter::setRegBuffer. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamRegBuffer(void* param, const unsigned char* buffer, int64_t length);
/** IGenParameter::getValueAsString. */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamValueAsString(void* param, char* text, unsigned int length);

#ifdef __cplusplus
}
#endif

#endif /* KLAPI_H */
