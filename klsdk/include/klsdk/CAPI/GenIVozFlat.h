#ifndef GENIVOZ_FLAT_H
#define GENIVOZ_FLAT_H

/* The SDK's function interface for programs that cannot use its classes.
 * Every object is a record of pointer-sized slots: slot 0 is private to the
 * SDK, slots 1 and 2 hold addRef and release, further slots the object's
 * operations, which all take the record itself first. The sizes are fixed
 * for callers built with any compiler; the reserved tail is never written.
 * Results are 0 on success and -1 on failure unless an operation says
 * otherwise; GENIVOZ_getLastError then tells why. Plain C only. */

#include <stdint.h>

#if defined(_WIN32)
#if defined(KLSDK_EXPORTS)
#define GENIVOZ_API __declspec(dllexport)
#else
#define GENIVOZ_API __declspec(dllimport)
#endif
#else
#define GENIVOZ_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The values of the access permission for connect. */
enum GENIVOZ_ECameraAccessPermission {
    GENIVOZ_accessExclusive = 0,
    GENIVOZ_accessControl = 1,
    GENIVOZ_accessMonitor = 2
};

/* The interface types that discovery takes. */
enum GENIVOZ_EInterfaceType {
    GENIVOZ_typeGigE = 0,
    GENIVOZ_typeUsb3 = 1,
    GENIVOZ_typeCameraLink = 2,
    GENIVOZ_typeAll = 3
};

/* A discovered camera; the SDK owns it and never frees it (176 bytes). */
typedef struct GENIVOZ_Camera GENIVOZ_Camera;
struct GENIVOZ_Camera {
    void* priv;
    int32_t (*addRef)(GENIVOZ_Camera* thiz);
    int32_t (*release)(GENIVOZ_Camera* thiz);
    int32_t (*getType)(GENIVOZ_Camera* thiz);
    const char* (*getName)(GENIVOZ_Camera* thiz);
    const char* (*getKey)(GENIVOZ_Camera* thiz);
    int32_t (*connect)(GENIVOZ_Camera* thiz, uint32_t accessPermission);
    int32_t (*disConnect)(GENIVOZ_Camera* thiz);
    int32_t (*isConnected)(GENIVOZ_Camera* thiz);
    const char* (*getInterfaceName)(GENIVOZ_Camera* thiz);
    int32_t (*getInterfaceType)(GENIVOZ_Camera* thiz);
    int32_t (*downLoadGenIVozXML)(GENIVOZ_Camera* thiz, const char* fileName);
    void* reserved[10];
};

/* The process's system; one record, owned by the SDK. */
typedef struct GENIVOZ_System GENIVOZ_System;
struct GENIVOZ_System {
    void* priv;
    int32_t (*addRef)(GENIVOZ_System* thiz);
    int32_t (*release)(GENIVOZ_System* thiz);
    /* *ppCameraList receives the SDK's array of camera records, *pCameraCnt
     * how many of them the discovery filled. */
    int32_t (*discovery)(GENIVOZ_System* thiz, GENIVOZ_Camera** ppCameraList, uint32_t* pCameraCnt,
                         uint32_t interfaceType);
    GENIVOZ_Camera* (*getCamera)(GENIVOZ_System* thiz, const char* pCameraKey);
    const char* (*getVersion)(GENIVOZ_System* thiz);
    void* reserved[10];
};

/* Node records: values that a feature operation returns, each naming one
 * feature of a camera. They hold no reference; addRef and release do
 * nothing. Texts cross as characters in the caller's buffer with an
 * explicit count, without a terminating zero. */
typedef struct GENIVOZ_IntNode GENIVOZ_IntNode;
struct GENIVOZ_IntNode {
    void* priv;
    int32_t (*addRef)(GENIVOZ_IntNode* thiz);
    int32_t (*release)(GENIVOZ_IntNode* thiz);
    int32_t (*getValue)(GENIVOZ_IntNode* thiz, int64_t* pVal);
    int32_t (*setValue)(GENIVOZ_IntNode* thiz, int64_t val);
    int32_t (*getMinVal)(GENIVOZ_IntNode* thiz, int64_t* pMinVal);
    int32_t (*getMaxVal)(GENIVOZ_IntNode* thiz, int64_t* pMaxVal);
    int32_t (*isValid)(GENIVOZ_IntNode* thiz);
    void* reserved[12];
};

typedef struct GENIVOZ_DoubleNode GENIVOZ_DoubleNode;
struct GENIVOZ_DoubleNode {
    void* priv;
    int32_t (*addRef)(GENIVOZ_DoubleNode* thiz);
    int32_t (*release)(GENIVOZ_DoubleNode* thiz);
    int32_t (*getValue)(GENIVOZ_DoubleNode* thiz, double* pVal);
    int32_t (*setValue)(GENIVOZ_DoubleNode* thiz, double val);
    int32_t (*getMinVal)(GENIVOZ_DoubleNode* thiz, double* pMinVal);
    int32_t (*getMaxVal)(GENIVOZ_DoubleNode* thiz, double* pMaxVal);
    int32_t (*isValid)(GENIVOZ_DoubleNode* thiz);
    void* reserved[12];
};

typedef struct GENIVOZ_EnumNode GENIVOZ_EnumNode;
struct GENIVOZ_EnumNode {
    void* priv;
    int32_t (*addRef)(GENIVOZ_EnumNode* thiz);
    int32_t (*release)(GENIVOZ_EnumNode* thiz);
    /* *pMaxCnt: the buffer's size on entry, the symbol's length after. */
    int32_t (*getValueSymbol)(GENIVOZ_EnumNode* thiz, char* pVal, uint32_t* pMaxCnt);
    int32_t (*setValueBySymbol)(GENIVOZ_EnumNode* thiz, const char* pSymbol);
    /* One buffer per symbol, each large enough; *pCnt receives the count. */
    int32_t (*getEnumSymbolList)(GENIVOZ_EnumNode* thiz, char** ppSymbolList, uint32_t* pCnt);
    int32_t (*isValid)(GENIVOZ_EnumNode* thiz);
    void* reserved[13];
};

typedef struct GENIVOZ_BoolNode GENIVOZ_BoolNode;
struct GENIVOZ_BoolNode {
    void* priv;
    int32_t (*addRef)(GENIVOZ_BoolNode* thiz);
    int32_t (*release)(GENIVOZ_BoolNode* thiz);
    int32_t (*getValue)(GENIVOZ_BoolNode* thiz, uint32_t* pVal);
    int32_t (*setValue)(GENIVOZ_BoolNode* thiz, uint32_t val);
    int32_t (*isValid)(GENIVOZ_BoolNode* thiz);
    void* reserved[13];
};

typedef struct GENIVOZ_CmdNode GENIVOZ_CmdNode;
struct GENIVOZ_CmdNode {
    void* priv;
    int32_t (*addRef)(GENIVOZ_CmdNode* thiz);
    int32_t (*release)(GENIVOZ_CmdNode* thiz);
    int32_t (*execute)(GENIVOZ_CmdNode* thiz);
    int32_t (*isValid)(GENIVOZ_CmdNode* thiz);
    void* reserved[14];
};

typedef struct GENIVOZ_StringNode GENIVOZ_StringNode;
struct GENIVOZ_StringNode {
    void* priv;
    int32_t (*addRef)(GENIVOZ_StringNode* thiz);
    int32_t (*release)(GENIVOZ_StringNode* thiz);
    int32_t (*getValue)(GENIVOZ_StringNode* thiz, char* pVal, uint32_t* pMaxCnt);
    int32_t (*setValue)(GENIVOZ_StringNode* thiz, const char* pVal);
    int32_t (*isValid)(GENIVOZ_StringNode* thiz);
    void* reserved[13];
};

/* Feature controls: each operation returns the node record of one
 * feature by value; a failed operation returns an all-zero record. */
typedef struct GENIVOZ_AcquisitionControl GENIVOZ_AcquisitionControl;
struct GENIVOZ_AcquisitionControl {
    void* priv;
    int32_t (*addRef)(GENIVOZ_AcquisitionControl* thiz);
    int32_t (*release)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_IntNode (*acquisitionFrameCount)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_DoubleNode (*acquisitionFrameRate)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_EnumNode (*acquisitionMode)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_EnumNode (*exposureAuto)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_EnumNode (*exposureMode)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_DoubleNode (*exposureTime)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_EnumNode (*triggerActivation)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_DoubleNode (*triggerDelay)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_EnumNode (*triggerMode)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_EnumNode (*triggerSelector)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_EnumNode (*triggerSource)(GENIVOZ_AcquisitionControl* thiz);
    GENIVOZ_CmdNode (*triggerSoftware)(GENIVOZ_AcquisitionControl* thiz);
    void* reserved[9];
};

typedef struct GENIVOZ_AcquisitionControlArg {
    GENIVOZ_Camera* pCamera;
} GENIVOZ_AcquisitionControlArg;

typedef struct GENIVOZ_AnalogControl GENIVOZ_AnalogControl;
struct GENIVOZ_AnalogControl {
    void* priv;
    int32_t (*addRef)(GENIVOZ_AnalogControl* thiz);
    int32_t (*release)(GENIVOZ_AnalogControl* thiz);
    GENIVOZ_EnumNode (*blackLevelSelector)(GENIVOZ_AnalogControl* thiz);
    GENIVOZ_EnumNode (*blackLevelAuto)(GENIVOZ_AnalogControl* thiz);
    GENIVOZ_IntNode (*blackLevel)(GENIVOZ_AnalogControl* thiz);
    GENIVOZ_EnumNode (*gainAuto)(GENIVOZ_AnalogControl* thiz);
    GENIVOZ_DoubleNode (*gainRaw)(GENIVOZ_AnalogControl* thiz);
    GENIVOZ_DoubleNode (*gamma)(GENIVOZ_AnalogControl* thiz);
    GENIVOZ_EnumNode (*balanceRatioSelector)(GENIVOZ_AnalogControl* thiz);
    GENIVOZ_EnumNode (*balanceWhiteAuto)(GENIVOZ_AnalogControl* thiz);
    GENIVOZ_DoubleNode (*balanceRatio)(GENIVOZ_AnalogControl* thiz);
    void* reserved[10];
};

typedef struct GENIVOZ_AnalogControlArg {
    GENIVOZ_Camera* pCamera;
} GENIVOZ_AnalogControlArg;

typedef struct GENIVOZ_DeviceControl GENIVOZ_DeviceControl;
struct GENIVOZ_DeviceControl {
    void* priv;
    int32_t (*addRef)(GENIVOZ_DeviceControl* thiz);
    int32_t (*release)(GENIVOZ_DeviceControl* thiz);
    GENIVOZ_StringNode (*deviceUserID)(GENIVOZ_DeviceControl* thiz);
    void* reserved[14];
};

typedef struct GENIVOZ_DeviceControlArg {
    GENIVOZ_Camera* pCamera;
} GENIVOZ_DeviceControlArg;

typedef struct GENIVOZ_ImageFormatControl GENIVOZ_ImageFormatControl;
struct GENIVOZ_ImageFormatControl {
    void* priv;
    int32_t (*addRef)(GENIVOZ_ImageFormatControl* thiz);
    int32_t (*release)(GENIVOZ_ImageFormatControl* thiz);
    GENIVOZ_IntNode (*height)(GENIVOZ_ImageFormatControl* thiz);
    GENIVOZ_IntNode (*width)(GENIVOZ_ImageFormatControl* thiz);
    GENIVOZ_IntNode (*offsetX)(GENIVOZ_ImageFormatControl* thiz);
    GENIVOZ_IntNode (*offsetY)(GENIVOZ_ImageFormatControl* thiz);
    GENIVOZ_EnumNode (*pixelFormat)(GENIVOZ_ImageFormatControl* thiz);
    GENIVOZ_BoolNode (*reverseX)(GENIVOZ_ImageFormatControl* thiz);
    GENIVOZ_BoolNode (*reverseY)(GENIVOZ_ImageFormatControl* thiz);
    void* reserved[11];
};

typedef struct GENIVOZ_ImageFormatControlArg {
    GENIVOZ_Camera* pCamera;
} GENIVOZ_ImageFormatControlArg;

typedef struct GENIVOZ_ISPControl GENIVOZ_ISPControl;
struct GENIVOZ_ISPControl {
    void* priv;
    int32_t (*addRef)(GENIVOZ_ISPControl* thiz);
    int32_t (*release)(GENIVOZ_ISPControl* thiz);
    GENIVOZ_IntNode (*brightness)(GENIVOZ_ISPControl* thiz);
    GENIVOZ_IntNode (*sharpness)(GENIVOZ_ISPControl* thiz);
    GENIVOZ_BoolNode (*sharpnessAuto)(GENIVOZ_ISPControl* thiz);
    GENIVOZ_EnumNode (*sharpnessEnable)(GENIVOZ_ISPControl* thiz);
    GENIVOZ_IntNode (*contrast)(GENIVOZ_ISPControl* thiz);
    GENIVOZ_IntNode (*hue)(GENIVOZ_ISPControl* thiz);
    GENIVOZ_IntNode (*saturation)(GENIVOZ_ISPControl* thiz);
    void* reserved[11];
};

typedef struct GENIVOZ_ISPControlArg {
    GENIVOZ_Camera* pCamera;
} GENIVOZ_ISPControlArg;

typedef struct GENIVOZ_TransportLayerControl GENIVOZ_TransportLayerControl;
struct GENIVOZ_TransportLayerControl {
    void* priv;
    int32_t (*addRef)(GENIVOZ_TransportLayerControl* thiz);
    int32_t (*release)(GENIVOZ_TransportLayerControl* thiz);
    GENIVOZ_IntNode (*gevSCPD)(GENIVOZ_TransportLayerControl* thiz);
    void* reserved[14];
};

typedef struct GENIVOZ_TransportLayerControlArg {
    GENIVOZ_Camera* pCamera;
} GENIVOZ_TransportLayerControlArg;

/* A camera's user sets: 1 and 2 name the two sets, 3 is "cannot tell". */
typedef struct GENIVOZ_UserSetControl GENIVOZ_UserSetControl;
struct GENIVOZ_UserSetControl {
    void* priv;
    int32_t (*addRef)(GENIVOZ_UserSetControl* thiz);
    int32_t (*release)(GENIVOZ_UserSetControl* thiz);
    int32_t (*restoreDefault)(GENIVOZ_UserSetControl* thiz);
    int32_t (*setCurrentUserSet)(GENIVOZ_UserSetControl* thiz, uint32_t userSet);
    int32_t (*saveUserSet)(GENIVOZ_UserSetControl* thiz, uint32_t userSet);
    uint32_t (*getCurrentUserSet)(GENIVOZ_UserSetControl* thiz);
    int32_t (*isAvailable)(GENIVOZ_UserSetControl* thiz);
    void* reserved[12];
};

typedef struct GENIVOZ_UserSetControlArg {
    GENIVOZ_Camera* pCamera;
} GENIVOZ_UserSetControlArg;

/* A grabbed frame; the caller gives back each reference with release. */
typedef struct GENIVOZ_Frame GENIVOZ_Frame;
struct GENIVOZ_Frame {
    void* priv;
    int32_t (*addRef)(GENIVOZ_Frame* thiz);
    int32_t (*release)(GENIVOZ_Frame* thiz);
    /* Makes the record hold its own copy of the image; returns thiz. */
    GENIVOZ_Frame* (*clone)(GENIVOZ_Frame* thiz);
    void (*reset)(GENIVOZ_Frame* thiz);
    int32_t (*valid)(GENIVOZ_Frame* thiz);
    const uint8_t* (*getImage)(GENIVOZ_Frame* thiz);
    uint32_t (*getFrameStatus)(GENIVOZ_Frame* thiz);
    uint32_t (*getImageWidth)(GENIVOZ_Frame* thiz);
    uint32_t (*getImageHeight)(GENIVOZ_Frame* thiz);
    uint32_t (*getImageSize)(GENIVOZ_Frame* thiz);
    uint32_t (*getImagePixelFormat)(GENIVOZ_Frame* thiz);
    uint64_t (*getImageTimeStamp)(GENIVOZ_Frame* thiz);
    uint64_t (*getBlockId)(GENIVOZ_Frame* thiz);
    /* *pCnt: the array's capacity on entry, the number written after. */
    int32_t (*getPayLoadTypes)(GENIVOZ_Frame* thiz, uint32_t* pPayloadTypes, uint32_t* pCnt);
    uint32_t (*getChunkCount)(GENIVOZ_Frame* thiz);
    /* One zero-terminated text per 256-byte slot; longer texts are cut. */
    int32_t (*getChunkDataByIndex)(GENIVOZ_Frame* thiz, uint32_t index, uint32_t* pChunkID, char (*pValues)[256],
                                   uint32_t* pCnt);
    void* reserved[8];
};

/* Receives one reference on the frame and must release it. */
typedef void (*GENIVOZ_FrameProc)(GENIVOZ_Frame* pFrame);

typedef struct GENIVOZ_StreamSource GENIVOZ_StreamSource;
struct GENIVOZ_StreamSource {
    void* priv;
    int32_t (*addRef)(GENIVOZ_StreamSource* thiz);
    int32_t (*release)(GENIVOZ_StreamSource* thiz);
    /* maxImagesGrabbed 0: no limit; strategy 0 one by one, 1 latest only,
     * 2 latest images. */
    int32_t (*startGrabbing)(GENIVOZ_StreamSource* thiz, uint64_t maxImagesGrabbed, uint32_t strategy);
    int32_t (*stopGrabbing)(GENIVOZ_StreamSource* thiz);
    int32_t (*isGrabbing)(GENIVOZ_StreamSource* thiz);
    int32_t (*getFrame)(GENIVOZ_StreamSource* thiz, GENIVOZ_Frame** ppFrame, uint32_t timeoutMilliseconds);
    /* One callback for the whole process: the last one attached receives
     * the frames of every attached stream source. */
    int32_t (*attachGrabbing)(GENIVOZ_StreamSource* thiz, GENIVOZ_FrameProc proc);
    int32_t (*detachGrabbing)(GENIVOZ_StreamSource* thiz, GENIVOZ_FrameProc proc);
    void* reserved[12];
};

typedef struct GENIVOZ_StreamSourceArg {
    GENIVOZ_Camera* pCamera;
    uint16_t channelId;
} GENIVOZ_StreamSourceArg;

/* Event records, valid only during the callback that receives them. */
typedef struct GENIVOZ_ConnectArg {
    uint32_t eventCode; /* 0 disconnected, 1 connected */
} GENIVOZ_ConnectArg;

#define GENIVOZ_PARAM_NAME_MAX 1000
#define GENIVOZ_PARAM_NAME_SIZE 256
/* At most 1000 names, each cut to 255 characters and zero-terminated. */
typedef struct GENIVOZ_ParamUpdateArg {
    uint32_t isPoll;
    uint8_t reserved[40];
    char paramNames[GENIVOZ_PARAM_NAME_MAX][GENIVOZ_PARAM_NAME_SIZE];
    uint32_t nParamCnt;
} GENIVOZ_ParamUpdateArg;

typedef struct GENIVOZ_StreamArg {
    uint32_t channel;
    uint32_t unused;
    uint64_t blockId;
    uint64_t timeStamp;
    uint32_t eStreamEventStatus;
    uint8_t reserved[44];
} GENIVOZ_StreamArg;

typedef void (*GENIVOZ_ConnectArgProc)(const GENIVOZ_ConnectArg* pConnectArg);
typedef void (*GENIVOZ_ParamUpdateProc)(const GENIVOZ_ParamUpdateArg* pParamUpdateArg);
typedef void (*GENIVOZ_StreamArgProc)(const GENIVOZ_StreamArg* pStreamArg);

/* One callback per event kind for the whole process: the last one
 * subscribed through any record receives the events of every camera. */
typedef struct GENIVOZ_EventSubscribe GENIVOZ_EventSubscribe;
struct GENIVOZ_EventSubscribe {
    void* priv;
    int32_t (*addRef)(GENIVOZ_EventSubscribe* thiz);
    int32_t (*release)(GENIVOZ_EventSubscribe* thiz);
    int32_t (*subscribeConnectArgs)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ConnectArgProc proc);
    int32_t (*unsubscribeConnectArgs)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ConnectArgProc proc);
    int32_t (*subscribeParamUpdate)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ParamUpdateProc proc);
    int32_t (*unsubscribeParamUpdate)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ParamUpdateProc proc);
    int32_t (*subscribeStreamArg)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_StreamArgProc proc);
    int32_t (*unsubscribeStreamArg)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_StreamArgProc proc);
    void* reserved[12];
};

/* GigE texts live in one 256-byte buffer per getter, shared by all records
 * of the kind, until the same getter is called again. */
typedef struct GENIVOZ_GigECamera GENIVOZ_GigECamera;
struct GENIVOZ_GigECamera {
    void* priv;
    int32_t (*addRef)(GENIVOZ_GigECamera* thiz);
    int32_t (*release)(GENIVOZ_GigECamera* thiz);
    const char* (*getIpAddress)(GENIVOZ_GigECamera* thiz);
    const char* (*getSubnetMask)(GENIVOZ_GigECamera* thiz);
    const char* (*getGateway)(GENIVOZ_GigECamera* thiz);
    const char* (*getMacAddress)(GENIVOZ_GigECamera* thiz);
    int32_t (*forceIpAddress)(GENIVOZ_GigECamera* thiz, const char* ipAddress, const char* subnetMask,
                              const char* gateway);
    void* reserved[12];
};

typedef struct GENIVOZ_GigEInterface GENIVOZ_GigEInterface;
struct GENIVOZ_GigEInterface {
    void* priv;
    int32_t (*addRef)(GENIVOZ_GigEInterface* thiz);
    int32_t (*release)(GENIVOZ_GigEInterface* thiz);
    const char* (*getDescription)(GENIVOZ_GigEInterface* thiz);
    const char* (*getIpAddress)(GENIVOZ_GigEInterface* thiz);
    const char* (*getSubnetMask)(GENIVOZ_GigEInterface* thiz);
    const char* (*getGateway)(GENIVOZ_GigEInterface* thiz);
    const char* (*getMacAddress)(GENIVOZ_GigEInterface* thiz);
    void* reserved[12];
};

typedef struct GENIVOZ_EventSubscribeArg {
    GENIVOZ_Camera* pCamera;
} GENIVOZ_EventSubscribeArg;
typedef struct GENIVOZ_GigECameraArg {
    GENIVOZ_Camera* pCamera;
} GENIVOZ_GigECameraArg;
typedef struct GENIVOZ_GigEInterfaceArg {
    GENIVOZ_Camera* pCamera;
} GENIVOZ_GigEInterfaceArg;

GENIVOZ_API int32_t GENIVOZ_getSystemInstance(GENIVOZ_System** ppSystem);
/* The calling thread's last error: the code the last failing call left, and
 * when pText is not null its text, cut to maxCount - 1 characters and
 * zero-terminated. Read it on the thread of the failing call, right after. */
GENIVOZ_API uint32_t GENIVOZ_getLastError(char* pText, uint32_t maxCount);
GENIVOZ_API int32_t GENIVOZ_createAcquisitionControl(const GENIVOZ_AcquisitionControlArg* pArg,
                                                     GENIVOZ_AcquisitionControl** ppAcquisitionControl);
GENIVOZ_API int32_t GENIVOZ_createAnalogControl(const GENIVOZ_AnalogControlArg* pArg,
                                                GENIVOZ_AnalogControl** ppAnalogControl);
GENIVOZ_API int32_t GENIVOZ_createDeviceControl(const GENIVOZ_DeviceControlArg* pArg,
                                                GENIVOZ_DeviceControl** ppDeviceControl);
GENIVOZ_API int32_t GENIVOZ_createImageFormatControl(const GENIVOZ_ImageFormatControlArg* pArg,
                                                     GENIVOZ_ImageFormatControl** ppImageFormatControl);
GENIVOZ_API int32_t GENIVOZ_createISPControl(const GENIVOZ_ISPControlArg* pArg, GENIVOZ_ISPControl** ppISPControl);
GENIVOZ_API int32_t GENIVOZ_createUserSetControl(const GENIVOZ_UserSetControlArg* pArg,
                                                 GENIVOZ_UserSetControl** ppUserSetControl);
GENIVOZ_API int32_t GENIVOZ_createStreamSource(const GENIVOZ_StreamSourceArg* pArg,
                                               GENIVOZ_StreamSource** ppStreamSource);
GENIVOZ_API int32_t GENIVOZ_createEventSubscribe(const GENIVOZ_EventSubscribeArg* pArg,
                                                 GENIVOZ_EventSubscribe** ppEventSubscribe);
GENIVOZ_API int32_t GENIVOZ_createGigECamera(const GENIVOZ_GigECameraArg* pArg, GENIVOZ_GigECamera** ppGigECamera);
GENIVOZ_API int32_t GENIVOZ_createGigEInterface(const GENIVOZ_GigEInterfaceArg* pArg,
                                                GENIVOZ_GigEInterface** ppGigEInterface);
GENIVOZ_API int32_t GENIVOZ_createTransportLayerControl(const GENIVOZ_TransportLayerControlArg* pArg,
                                                        GENIVOZ_TransportLayerControl** ppTransportLayerControl);

#ifdef __cplusplus
}
#endif

#endif
