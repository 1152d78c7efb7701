/*
 * KLGenApi's flat function interface, for callers that cannot use its
 * classes. Plain C compiles this header.
 *
 * Objects travel as untyped handles (void*): interfaces, devices, streams,
 * frame buffers and parameters. Every KLAPI_ function uses the standard
 * Windows calling convention (the callee removes its arguments), so 32-bit
 * callers link against the decorated names _KLAPI_name@N;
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

typedef enum EContainerType {
    containerNameValue = 0,   /* 256 bytes: name (128) then value (128) */
    containerText = 1,        /* 128 bytes: one text */
    containerParameter = 2,   /* one parameter handle */
    containerEnumEntry = 3,   /* one SEnumEntry */
    containerPayloadType = 4, /* one 4-byte payload type */
    containerEmpty = 99       /* not filled yet */
} EContainerType;

typedef enum EInterfaceType { interfaceGigE = 0, interfaceUsb3 = 1, interfaceCameraLink = 2 } EInterfaceType;

typedef struct SContainer {
    void* validity; /* owned by the library */
    uint16_t count;
    uint16_t padding;
    uint32_t type; /* EContainerType */
    void* items;   /* count items of the type's size */
} SContainer;

typedef struct SEnumEntry {
    uint64_t value;
    char symbol[64];
    char description[256];
} SEnumEntry;

#define KLAPI_NAME_VALUE_SIZE 256
#define KLAPI_TEXT_SIZE 128

typedef void(KLAPI_CALL* KLAPI_ConnectedProc)(void);
typedef void(KLAPI_CALL* KLAPI_DisconnectedProc)(void);
typedef void(KLAPI_CALL* KLAPI_ParamUpdateProc)(SContainer* names, bool polled);
typedef void(KLAPI_CALL* KLAPI_StreamEventProc)(uint32_t channel, uint32_t status, uint64_t blockId,
                                                uint64_t timestamp);
typedef void(KLAPI_CALL* KLAPI_MessageEventProc)(unsigned short eventId, unsigned short channel, uint64_t timestamp,
                                                 SContainer* values);

/* Zeroed by the caller before its first registration; the last two fields
   belong to the library. 0x1 parameter updates, 0x2 message events, 0x4
   stream events of type 4, 0x8 all stream events. */
typedef struct SEventSink {
    uint32_t reserved0;
    unsigned char eventMask;
    unsigned char padding[3];
    KLAPI_ConnectedProc onConnected;
    KLAPI_DisconnectedProc onDisconnected;
    KLAPI_ParamUpdateProc onParamUpdate;
    KLAPI_StreamEventProc onStreamEvent;
    KLAPI_MessageEventProc onMessageEvent;
    unsigned char reserved[120 - 7 * sizeof(void*)];
    uintptr_t check;
    void* adapter;
} SEventSink;

/* Containers */
KLAPI_EXPORT SContainer* KLAPI_CALL KLAPI_allocContainer(void);
KLAPI_EXPORT void KLAPI_CALL KLAPI_freeContainer(SContainer** container);
KLAPI_EXPORT SContainer* KLAPI_CDECL initItemForContainer(SContainer* container, unsigned int count,
                                                          unsigned int itemSize, EContainerType type);

/* System */
KLAPI_EXPORT void KLAPI_CALL KLAPI_initialize(void);
KLAPI_EXPORT void KLAPI_CALL KLAPI_deinitialize(void);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_discovery(void);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getInterfaceCount(void);
KLAPI_EXPORT void* KLAPI_CALL KLAPI_getInterfaceHandle(unsigned int index);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getLastErrorCode(void);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getLastError(char* text, unsigned int length);

/* Interfaces */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getInterfaceInfo(void* iface, SContainer* info);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getInterfaceType(void* iface, EInterfaceType* type);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getInterfaceName(void* iface, char* name, unsigned int length);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getDeviceCount(void* iface);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getDeviceInfoByIndex(void* iface, unsigned int index, SContainer* info);

/* Devices */
KLAPI_EXPORT void* KLAPI_CALL KLAPI_createDevice(SContainer* info);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_destroyDevice(void* device);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getDeviceInfo(void* device, SContainer* info);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getDeviceName(void* device, char* name, unsigned int length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_forceIpAddress(void* device, const char* ip, const char* mask, const char* gateway);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_connect(void* device);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_disConnect(void* device);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isConnected(void* device);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setHeartbeatIntervel(void* device, unsigned short milliseconds);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getHeartbeatIntervel(void* device, unsigned short* milliseconds);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setAnswerTimeout(void* device, unsigned short milliseconds);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getAnswerTimeout(void* device, unsigned short* milliseconds);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getDefXMLFilename(void* device, char* name, unsigned int length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_downLoadGenIVozXML(void* device, const char* path);
KLAPI_EXPORT void* KLAPI_CALL KLAPI_getParameter(void* device, const char* name);
KLAPI_EXPORT void* KLAPI_CALL KLAPI_createStreamChannel(void* device, unsigned short channel);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_destroyStreamChannel(void* device, void** stream);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_openMessageChannel(void* device, unsigned short channel);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_closeMessageChannel(void* device, unsigned short channel);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_registerEventSink(void* device, SEventSink* sink);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_unregisterEventSink(void* device, SEventSink* sink);

/* Streams */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_acquisitionStart(void* stream);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_acquisitionStop(void* stream);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_queueBuffer(void* stream, void* buffer);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getNextBuffer(void* stream, void** buffer, unsigned int timeout);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getLostFrameCount(void* stream);
KLAPI_EXPORT void KLAPI_CALL KLAPI_setBufferCfg(void* stream, unsigned int count, unsigned int size, bool flag);

/* Frame buffers */
KLAPI_EXPORT const void* KLAPI_CALL KLAPI_getImage(void* buffer);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getFrameStatus(void* buffer);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getImageWidth(void* buffer);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getImageHeight(void* buffer);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getImageSize(void* buffer);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getImagePixelFormat(void* buffer);
KLAPI_EXPORT uint64_t KLAPI_CALL KLAPI_getImageTimeStamp(void* buffer);
KLAPI_EXPORT uint64_t KLAPI_CALL KLAPI_getBlockId(void* buffer);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getPayLoadTypes(void* buffer, SContainer* types);
KLAPI_EXPORT unsigned int KLAPI_CALL KLAPI_getChunkCount(void* buffer);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getChunkDataByIndex(void* buffer, unsigned int index, unsigned int* id,
                                                       SContainer* texts);

/* The view renderer: Windows x64 only. */
KLAPI_EXPORT void* KLAPI_CALL KLAPI_createViewRender(void);
KLAPI_EXPORT void KLAPI_CALL KLAPI_destroyViewRender(void** render);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderOpenDefault(void* render, void* window);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderOpen(void* render, void* window, unsigned int width, unsigned int height);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isRenderOpen(void* render);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderClose(void* render);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderDisplayBuffer(void* render, void* buffer);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderDisplayYUV(void* render, unsigned char* data, unsigned int size,
                                                    unsigned int width, unsigned int height);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_renderDisplayYUVWithText(void* render, unsigned char* data, unsigned int size,
                                                            unsigned int width, unsigned int height, const char* text);

/* Parameters */
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isParamValid(void* param);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamType(void* param, uint32_t* type);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamName(void* param, char* name, unsigned int length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamNameSpace(void* param, int* nameSpace);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamToolTip(void* param, char* text, unsigned int length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamDisplayName(void* param, char* text, unsigned int length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamDescription(void* param, char* text, unsigned int length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamVisibility(void* param, int* visibility);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isParamReadable(void* param);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isParamWriteable(void* param);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isParamStreamable(void* param);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamCachingMode(void* param, int* mode);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamSelectorsName(void* param, SContainer* names);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamRepresentation(void* param, int* representation);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamParent(void* param, SContainer* parents);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamChildren(void* param, SContainer* children);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamBoolValue(void* param, bool* value);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamBoolValue(void* param, bool value);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamIntValue(void* param, int64_t* value);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamIntValue(void* param, int64_t value);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamIntIncrement(void* param, int64_t* increment);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamIntMaxMin(void* param, int64_t* max, int64_t* min);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_isParamUnsigned(void* param, bool* isUnsigned);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamFloatValue(void* param, double* value);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamFloatValue(void* param, double value);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamFloatMaxMin(void* param, double* max, double* min);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamUnit(void* param, char* unit, unsigned int length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamEnumValue(void* param, uint64_t* value);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamEnumValue(void* param, uint64_t value);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamEnumEntry(void* param, SContainer* entries);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamStringValue(void* param, char* value, unsigned int length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamStringValue(void* param, const char* value);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamMaxStringLen(void* param, unsigned int* length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_executeParam(void* param);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamRegBuffer(void* param, unsigned char* buffer, int64_t length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamRegLength(void* param, int64_t* length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_setParamRegBuffer(void* param, const unsigned char* buffer, int64_t length);
KLAPI_EXPORT bool KLAPI_CALL KLAPI_getParamValueAsString(void* param, char* text, unsigned int length);

#ifdef __cplusplus
}
#endif

#endif /* KLAPI_H */
