#ifndef GENIVOZ_FLAT_H
#define GENIVOZ_FLAT_H

/** @file
 * The SDK's function interface for programs that cannot use its classes.
 * Every object is a record of pointer-sized slots: slot 0 is private to the
 * SDK, slots 1 and 2 hold addRef and release, further slots the object's
 * operations, which all take the record itself first. The sizes are fixed
 * for callers built with any compiler; the reserved tail is never written.
 * Results are 0 on success and -1 on failure unless an operation says
 * otherwise; GENIVOZ_getLastError then tells why. Plain C only.
 *
 * Questions that answer yes or no (isConnected, isGrabbing, isValid,
 * valid, isAvailable) answer in the same convention: 0 for yes, -1 for
 * no. Test them as `if (cam->isConnected(cam) == 0)`: a bare
 * `if (cam->isConnected(cam))` reads the answer backwards. They leave the
 * last error as it was. */

#include <stdint.h>

/** The export marker of the interface's functions. */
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

/** The values of the access permission for connect. */
enum GENIVOZ_ECameraAccessPermission {
    GENIVOZ_accessExclusive = 0,
    GENIVOZ_accessControl = 1,
    GENIVOZ_accessMonitor = 2
};

/** The interface types that discovery takes. */
enum GENIVOZ_EInterfaceType {
    GENIVOZ_typeGigE = 0,
    GENIVOZ_typeUsb3 = 1,
    GENIVOZ_typeCameraLink = 2,
    GENIVOZ_typeAll = 3
};

/** A discovered camera; the SDK owns it and never frees it (176 bytes). */
typedef struct GENIVOZ_Camera GENIVOZ_Camera;
struct GENIVOZ_Camera {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_Camera* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_Camera* thiz);
    /** The camera's bus: 0 GigE, 1 USB3, 2 Camera Link. */
    int32_t (*getType)(GENIVOZ_Camera* thiz);
    /** The camera's user-defined name, often empty. */
    const char* (*getName)(GENIVOZ_Camera* thiz);
    /** The camera's key, "Vendor:Serial". */
    const char* (*getKey)(GENIVOZ_Camera* thiz);
    /** Opens the camera with a GENIVOZ_ECameraAccessPermission; -1 for any other value, when the camera is gone, in use
     * or does not answer. */
    int32_t (*connect)(GENIVOZ_Camera* thiz, uint32_t accessPermission);
    /** Ends the connection; -1 when not connected. */
    int32_t (*disConnect)(GENIVOZ_Camera* thiz);
    /** 0 while connected, -1 otherwise (a yes/no question: 0 is yes). */
    int32_t (*isConnected)(GENIVOZ_Camera* thiz);
    /** The network card or port the camera was found through. */
    const char* (*getInterfaceName)(GENIVOZ_Camera* thiz);
    /** The bus of that interface, as GENIVOZ_EInterfaceType. */
    int32_t (*getInterfaceType)(GENIVOZ_Camera* thiz);
    /** Writes the camera's description to the file; -1 when not connected or it cannot be written. */
    int32_t (*downLoadGenIVozXML)(GENIVOZ_Camera* thiz, const char* fileName);
    /** Never written; keeps the record's size. */
    void* reserved[10];
};

/** The process's system; one record, owned by the SDK. */
typedef struct GENIVOZ_System GENIVOZ_System;
struct GENIVOZ_System {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_System* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_System* thiz);
    /** *ppCameraList receives the SDK's array of camera records, *pCameraCnt
     * how many of them the discovery filled. */
    int32_t (*discovery)(GENIVOZ_System* thiz, GENIVOZ_Camera** ppCameraList, uint32_t* pCameraCnt,
                         uint32_t interfaceType);
    /** The camera record of a key from the last discovery; NULL when none. */
    GENIVOZ_Camera* (*getCamera)(GENIVOZ_System* thiz, const char* pCameraKey);
    /** The SDK's version text. */
    const char* (*getVersion)(GENIVOZ_System* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[10];
};

/** Node records: values that a feature operation returns, each naming one
 * feature of a camera. They hold no reference; addRef and release do
 * nothing. Texts cross as characters in the caller's buffer with an
 * explicit count, without a terminating zero. */
typedef struct GENIVOZ_IntNode GENIVOZ_IntNode;
struct GENIVOZ_IntNode {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_IntNode* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_IntNode* thiz);
    /** Reads the value into *pVal. */
    int32_t (*getValue)(GENIVOZ_IntNode* thiz, int64_t* pVal);
    /** Writes the value; -1 with 0x10000004 when outside the bounds, before anything reaches the camera. */
    int32_t (*setValue)(GENIVOZ_IntNode* thiz, int64_t val);
    /** The smallest value. */
    int32_t (*getMinVal)(GENIVOZ_IntNode* thiz, int64_t* pMinVal);
    /** The largest value. */
    int32_t (*getMaxVal)(GENIVOZ_IntNode* thiz, int64_t* pMaxVal);
    /** 0 when the camera has the feature with this type, -1 otherwise (0 is yes). */
    int32_t (*isValid)(GENIVOZ_IntNode* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[12];
};

/** A floating-point feature. */
typedef struct GENIVOZ_DoubleNode GENIVOZ_DoubleNode;
struct GENIVOZ_DoubleNode {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_DoubleNode* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_DoubleNode* thiz);
    /** Reads the value into *pVal. */
    int32_t (*getValue)(GENIVOZ_DoubleNode* thiz, double* pVal);
    /** Writes the value; -1 with 0x10000004 when outside the bounds, before anything reaches the camera. */
    int32_t (*setValue)(GENIVOZ_DoubleNode* thiz, double val);
    /** The smallest value. */
    int32_t (*getMinVal)(GENIVOZ_DoubleNode* thiz, double* pMinVal);
    /** The largest value. */
    int32_t (*getMaxVal)(GENIVOZ_DoubleNode* thiz, double* pMaxVal);
    /** 0 when the camera has the feature with this type, -1 otherwise (0 is yes). */
    int32_t (*isValid)(GENIVOZ_DoubleNode* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[12];
};

/** An enumeration feature, read and written by its entries' symbols. */
typedef struct GENIVOZ_EnumNode GENIVOZ_EnumNode;
struct GENIVOZ_EnumNode {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_EnumNode* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_EnumNode* thiz);
    /** *pMaxCnt: the buffer's size on entry, the symbol's length after. */
    int32_t (*getValueSymbol)(GENIVOZ_EnumNode* thiz, char* pVal, uint32_t* pMaxCnt);
    /** Selects the entry with the symbol; -1 for a symbol no entry has. */
    int32_t (*setValueBySymbol)(GENIVOZ_EnumNode* thiz, const char* pSymbol);
    /** One buffer per symbol, each large enough; *pCnt receives the count. */
    int32_t (*getEnumSymbolList)(GENIVOZ_EnumNode* thiz, char** ppSymbolList, uint32_t* pCnt);
    /** 0 when the camera has the feature with this type, -1 otherwise (0 is yes). */
    int32_t (*isValid)(GENIVOZ_EnumNode* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[13];
};

/** A boolean feature. */
typedef struct GENIVOZ_BoolNode GENIVOZ_BoolNode;
struct GENIVOZ_BoolNode {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_BoolNode* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_BoolNode* thiz);
    /** Reads the value (0 or 1) into *pVal. */
    int32_t (*getValue)(GENIVOZ_BoolNode* thiz, uint32_t* pVal);
    /** Writes the value (0 or 1). */
    int32_t (*setValue)(GENIVOZ_BoolNode* thiz, uint32_t val);
    /** 0 when the camera has the feature with this type, -1 otherwise (0 is yes). */
    int32_t (*isValid)(GENIVOZ_BoolNode* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[13];
};

/** A command feature. */
typedef struct GENIVOZ_CmdNode GENIVOZ_CmdNode;
struct GENIVOZ_CmdNode {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_CmdNode* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_CmdNode* thiz);
    /** Has the camera run the command. */
    int32_t (*execute)(GENIVOZ_CmdNode* thiz);
    /** 0 when the camera has the feature with this type, -1 otherwise (0 is yes). */
    int32_t (*isValid)(GENIVOZ_CmdNode* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[14];
};

/** A text feature. */
typedef struct GENIVOZ_StringNode GENIVOZ_StringNode;
struct GENIVOZ_StringNode {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_StringNode* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_StringNode* thiz);
    /** Copies the text into pVal: *pMaxCnt the buffer's size on entry, the text's length after (no terminating zero).
     */
    int32_t (*getValue)(GENIVOZ_StringNode* thiz, char* pVal, uint32_t* pMaxCnt);
    /** Writes the zero-terminated text. */
    int32_t (*setValue)(GENIVOZ_StringNode* thiz, const char* pVal);
    /** 0 when the camera has the feature with this type, -1 otherwise (0 is yes). */
    int32_t (*isValid)(GENIVOZ_StringNode* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[13];
};

/** Feature controls: each operation returns the node record of one
 * feature by value; a failed operation returns an all-zero record. */
typedef struct GENIVOZ_AcquisitionControl GENIVOZ_AcquisitionControl;
struct GENIVOZ_AcquisitionControl {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_AcquisitionControl* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "AcquisitionFrameCount" feature. */
    GENIVOZ_IntNode (*acquisitionFrameCount)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "AcquisitionFrameRate" feature. */
    GENIVOZ_DoubleNode (*acquisitionFrameRate)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "AcquisitionMode" feature. */
    GENIVOZ_EnumNode (*acquisitionMode)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "ExposureAuto" feature. */
    GENIVOZ_EnumNode (*exposureAuto)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "ExposureMode" feature. */
    GENIVOZ_EnumNode (*exposureMode)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "ExposureTime" feature. */
    GENIVOZ_DoubleNode (*exposureTime)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "TriggerActivation" feature. */
    GENIVOZ_EnumNode (*triggerActivation)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "TriggerDelay" feature. */
    GENIVOZ_DoubleNode (*triggerDelay)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "TriggerMode" feature. */
    GENIVOZ_EnumNode (*triggerMode)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "TriggerSelector" feature. */
    GENIVOZ_EnumNode (*triggerSelector)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "TriggerSource" feature. */
    GENIVOZ_EnumNode (*triggerSource)(GENIVOZ_AcquisitionControl* thiz);
    /** The camera's "TriggerSoftware" feature. */
    GENIVOZ_CmdNode (*triggerSoftware)(GENIVOZ_AcquisitionControl* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[9];
};

/** The camera a GENIVOZ_createAcquisitionControl call works on. */
typedef struct GENIVOZ_AcquisitionControlArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
} GENIVOZ_AcquisitionControlArg;

/** The analog features of a camera. */
typedef struct GENIVOZ_AnalogControl GENIVOZ_AnalogControl;
struct GENIVOZ_AnalogControl {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_AnalogControl* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_AnalogControl* thiz);
    /** The camera's "BlackLevelSelector" feature. */
    GENIVOZ_EnumNode (*blackLevelSelector)(GENIVOZ_AnalogControl* thiz);
    /** The camera's "BlackLevelAuto" feature. */
    GENIVOZ_EnumNode (*blackLevelAuto)(GENIVOZ_AnalogControl* thiz);
    /** The camera's "BlackLevel" feature. */
    GENIVOZ_IntNode (*blackLevel)(GENIVOZ_AnalogControl* thiz);
    /** The camera's "GainAuto" feature. */
    GENIVOZ_EnumNode (*gainAuto)(GENIVOZ_AnalogControl* thiz);
    /** The camera's "GainRaw" feature. */
    GENIVOZ_DoubleNode (*gainRaw)(GENIVOZ_AnalogControl* thiz);
    /** The camera's "Gamma" feature. */
    GENIVOZ_DoubleNode (*gamma)(GENIVOZ_AnalogControl* thiz);
    /** The camera's "BalanceRatioSelector" feature. */
    GENIVOZ_EnumNode (*balanceRatioSelector)(GENIVOZ_AnalogControl* thiz);
    /** The camera's "BalanceWhiteAuto" feature. */
    GENIVOZ_EnumNode (*balanceWhiteAuto)(GENIVOZ_AnalogControl* thiz);
    /** The camera's "BalanceRatio" feature. */
    GENIVOZ_DoubleNode (*balanceRatio)(GENIVOZ_AnalogControl* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[10];
};

/** The camera a GENIVOZ_createAnalogControl call works on. */
typedef struct GENIVOZ_AnalogControlArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
} GENIVOZ_AnalogControlArg;

/** The device features of a camera. */
typedef struct GENIVOZ_DeviceControl GENIVOZ_DeviceControl;
struct GENIVOZ_DeviceControl {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_DeviceControl* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_DeviceControl* thiz);
    /** The camera's "DeviceUserID" feature. */
    GENIVOZ_StringNode (*deviceUserID)(GENIVOZ_DeviceControl* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[14];
};

/** The camera a GENIVOZ_createDeviceControl call works on. */
typedef struct GENIVOZ_DeviceControlArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
} GENIVOZ_DeviceControlArg;

/** The image-format features of a camera. */
typedef struct GENIVOZ_ImageFormatControl GENIVOZ_ImageFormatControl;
struct GENIVOZ_ImageFormatControl {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_ImageFormatControl* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_ImageFormatControl* thiz);
    /** The camera's "Height" feature. */
    GENIVOZ_IntNode (*height)(GENIVOZ_ImageFormatControl* thiz);
    /** The camera's "Width" feature. */
    GENIVOZ_IntNode (*width)(GENIVOZ_ImageFormatControl* thiz);
    /** The camera's "OffsetX" feature. */
    GENIVOZ_IntNode (*offsetX)(GENIVOZ_ImageFormatControl* thiz);
    /** The camera's "OffsetY" feature. */
    GENIVOZ_IntNode (*offsetY)(GENIVOZ_ImageFormatControl* thiz);
    /** The camera's "PixelFormat" feature. */
    GENIVOZ_EnumNode (*pixelFormat)(GENIVOZ_ImageFormatControl* thiz);
    /** The camera's "ReverseX" feature. */
    GENIVOZ_BoolNode (*reverseX)(GENIVOZ_ImageFormatControl* thiz);
    /** The camera's "ReverseY" feature. */
    GENIVOZ_BoolNode (*reverseY)(GENIVOZ_ImageFormatControl* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[11];
};

/** The camera a GENIVOZ_createImageFormatControl call works on. */
typedef struct GENIVOZ_ImageFormatControlArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
} GENIVOZ_ImageFormatControlArg;

/** The image-processing features of a camera. */
typedef struct GENIVOZ_ISPControl GENIVOZ_ISPControl;
struct GENIVOZ_ISPControl {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_ISPControl* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_ISPControl* thiz);
    /** The camera's "Brightness" feature. */
    GENIVOZ_IntNode (*brightness)(GENIVOZ_ISPControl* thiz);
    /** The camera's "Sharpness" feature. */
    GENIVOZ_IntNode (*sharpness)(GENIVOZ_ISPControl* thiz);
    /** The camera's "SharpnessAuto" feature. */
    GENIVOZ_BoolNode (*sharpnessAuto)(GENIVOZ_ISPControl* thiz);
    /** The camera's "SharpnessEnable" feature. */
    GENIVOZ_EnumNode (*sharpnessEnable)(GENIVOZ_ISPControl* thiz);
    /** The camera's "Contrast" feature. */
    GENIVOZ_IntNode (*contrast)(GENIVOZ_ISPControl* thiz);
    /** The camera's "Hue" feature. */
    GENIVOZ_IntNode (*hue)(GENIVOZ_ISPControl* thiz);
    /** The camera's "Saturation" feature. */
    GENIVOZ_IntNode (*saturation)(GENIVOZ_ISPControl* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[11];
};

/** The camera a GENIVOZ_createISPControl call works on. */
typedef struct GENIVOZ_ISPControlArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
} GENIVOZ_ISPControlArg;

/** The transport features of a camera. */
typedef struct GENIVOZ_TransportLayerControl GENIVOZ_TransportLayerControl;
struct GENIVOZ_TransportLayerControl {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_TransportLayerControl* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_TransportLayerControl* thiz);
    /** The camera's "GevSCPD" feature. */
    GENIVOZ_IntNode (*gevSCPD)(GENIVOZ_TransportLayerControl* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[14];
};

/** The camera a GENIVOZ_createTransportLayerControl call works on. */
typedef struct GENIVOZ_TransportLayerControlArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
} GENIVOZ_TransportLayerControlArg;

/** A camera's user sets: 1 and 2 name the two sets, 3 is "cannot tell". */
typedef struct GENIVOZ_UserSetControl GENIVOZ_UserSetControl;
struct GENIVOZ_UserSetControl {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_UserSetControl* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_UserSetControl* thiz);
    /** Loads the factory set and makes it the power-up set. */
    int32_t (*restoreDefault)(GENIVOZ_UserSetControl* thiz);
    /** Loads the set (1 or 2) and makes it the power-up set. */
    int32_t (*setCurrentUserSet)(GENIVOZ_UserSetControl* thiz, uint32_t userSet);
    /** Stores the present settings as the set (1 or 2). */
    int32_t (*saveUserSet)(GENIVOZ_UserSetControl* thiz, uint32_t userSet);
    /** The set the selector points at: 1, 2, or 3 for any other. */
    uint32_t (*getCurrentUserSet)(GENIVOZ_UserSetControl* thiz);
    /** 0 when the camera has the user-set features, -1 otherwise (0 is yes). */
    int32_t (*isAvailable)(GENIVOZ_UserSetControl* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[12];
};

/** The camera a GENIVOZ_createUserSetControl call works on. */
typedef struct GENIVOZ_UserSetControlArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
} GENIVOZ_UserSetControlArg;

/** A grabbed frame; the caller gives back each reference with release. */
typedef struct GENIVOZ_Frame GENIVOZ_Frame;
struct GENIVOZ_Frame {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_Frame* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_Frame* thiz);
    /** Makes the record hold its own copy of the image; returns thiz. */
    GENIVOZ_Frame* (*clone)(GENIVOZ_Frame* thiz);
    /** Lets go of the frame; the record is empty afterwards. */
    void (*reset)(GENIVOZ_Frame* thiz);
    /** 0 when the record holds a frame, -1 otherwise (0 is yes). */
    int32_t (*valid)(GENIVOZ_Frame* thiz);
    /** The image bytes; NULL for an empty frame. */
    const uint8_t* (*getImage)(GENIVOZ_Frame* thiz);
    /** 0 for a whole frame, otherwise the transport's status. */
    uint32_t (*getFrameStatus)(GENIVOZ_Frame* thiz);
    /** The width in pixels. */
    uint32_t (*getImageWidth)(GENIVOZ_Frame* thiz);
    /** The height in lines. */
    uint32_t (*getImageHeight)(GENIVOZ_Frame* thiz);
    /** The image's size in bytes. */
    uint32_t (*getImageSize)(GENIVOZ_Frame* thiz);
    /** The pixel-format code. */
    uint32_t (*getImagePixelFormat)(GENIVOZ_Frame* thiz);
    /** The camera's time stamp of the frame. */
    uint64_t (*getImageTimeStamp)(GENIVOZ_Frame* thiz);
    /** The frame's block id. */
    uint64_t (*getBlockId)(GENIVOZ_Frame* thiz);
    /** *pCnt: the array's capacity on entry, the number written after. */
    int32_t (*getPayLoadTypes)(GENIVOZ_Frame* thiz, uint32_t* pPayloadTypes, uint32_t* pCnt);
    /** The number of chunks beside the image. */
    uint32_t (*getChunkCount)(GENIVOZ_Frame* thiz);
    /** One zero-terminated text per 256-byte slot; longer texts are cut. */
    int32_t (*getChunkDataByIndex)(GENIVOZ_Frame* thiz, uint32_t index, uint32_t* pChunkID, char (*pValues)[256],
                                   uint32_t* pCnt);
    /** Never written; keeps the record's size. */
    void* reserved[8];
};

/** Receives one reference on the frame and must release it. */
typedef void (*GENIVOZ_FrameProc)(GENIVOZ_Frame* pFrame);

/** The frames of one camera's stream channel (GENIVOZ_createStreamSource). */
typedef struct GENIVOZ_StreamSource GENIVOZ_StreamSource;
struct GENIVOZ_StreamSource {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_StreamSource* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_StreamSource* thiz);
    /** maxImagesGrabbed 0: no limit; strategy 0 one by one, 1 latest only,
     * 2 latest images. */
    int32_t (*startGrabbing)(GENIVOZ_StreamSource* thiz, uint64_t maxImagesGrabbed, uint32_t strategy);
    /** Stops the acquisition; 0 also when grabbing does not run (nothing to stop), -1 when the camera is gone or
     * refuses the stop. */
    int32_t (*stopGrabbing)(GENIVOZ_StreamSource* thiz);
    /** 0 while grabbing runs, -1 otherwise (0 is yes). */
    int32_t (*isGrabbing)(GENIVOZ_StreamSource* thiz);
    /** Waits up to the time-out for the next frame and puts a new frame record, to be released, in *ppFrame; -1 when
     * none came, grabbing does not run or the link is lost. */
    int32_t (*getFrame)(GENIVOZ_StreamSource* thiz, GENIVOZ_Frame** ppFrame, uint32_t timeoutMilliseconds);
    /** One callback for the whole process: the last one attached receives
     * the frames of every attached stream source; -1 for a NULL proc. */
    int32_t (*attachGrabbing)(GENIVOZ_StreamSource* thiz, GENIVOZ_FrameProc proc);
    /** Removes the callback; -1 when proc is NULL or not the one attached, or this record has none attached. */
    int32_t (*detachGrabbing)(GENIVOZ_StreamSource* thiz, GENIVOZ_FrameProc proc);
    /** Never written; keeps the record's size. */
    void* reserved[12];
};

/** The camera and stream channel GENIVOZ_createStreamSource works on. */
typedef struct GENIVOZ_StreamSourceArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
    /** The stream channel, 0 for the first. */
    uint16_t channelId;
} GENIVOZ_StreamSourceArg;

/** Event records, valid only during the callback that receives them. */
typedef struct GENIVOZ_ConnectArg {
    /** 0 disconnected, 1 connected. */
    uint32_t eventCode; /* 0 disconnected, 1 connected */
} GENIVOZ_ConnectArg;

/** The most feature names a GENIVOZ_ParamUpdateArg holds. */
#define GENIVOZ_PARAM_NAME_MAX 1000
/** The room for one name, its terminating zero included. */
#define GENIVOZ_PARAM_NAME_SIZE 256
/** At most 1000 names, each cut to 255 characters and zero-terminated. */
typedef struct GENIVOZ_ParamUpdateArg {
    /** 1 when found by polling, 0 when the camera reported it. */
    uint32_t isPoll;
    /** Unused. */
    uint8_t reserved[40];
    /** The names of the features. */
    char paramNames[GENIVOZ_PARAM_NAME_MAX][GENIVOZ_PARAM_NAME_SIZE];
    /** How many names paramNames holds. */
    uint32_t nParamCnt;
} GENIVOZ_ParamUpdateArg;

/** An event of a camera's stream. */
typedef struct GENIVOZ_StreamArg {
    /** The stream channel. */
    uint32_t channel;
    /** Unused. */
    uint32_t unused;
    /** The frame's block id. */
    uint64_t blockId;
    /** The frame's time stamp. */
    uint64_t timeStamp;
    /** What happened: 2 frame dropped, 3 packets lost, 4 image error. */
    uint32_t eStreamEventStatus;
    /** Unused. */
    uint8_t reserved[44];
} GENIVOZ_StreamArg;

/** A connection callback. */
typedef void (*GENIVOZ_ConnectArgProc)(const GENIVOZ_ConnectArg* pConnectArg);
/** A parameter-update callback. */
typedef void (*GENIVOZ_ParamUpdateProc)(const GENIVOZ_ParamUpdateArg* pParamUpdateArg);
/** A stream-event callback. */
typedef void (*GENIVOZ_StreamArgProc)(const GENIVOZ_StreamArg* pStreamArg);

/** One callback per event kind for the whole process: the last one
 * subscribed through any record receives the events of every camera. */
typedef struct GENIVOZ_EventSubscribe GENIVOZ_EventSubscribe;
struct GENIVOZ_EventSubscribe {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_EventSubscribe* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_EventSubscribe* thiz);
    /** Calls proc when a camera's connection is lost and when it is back. */
    int32_t (*subscribeConnectArgs)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ConnectArgProc proc);
    /** Stops those calls. */
    int32_t (*unsubscribeConnectArgs)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ConnectArgProc proc);
    /** Calls proc with the features that changed. */
    int32_t (*subscribeParamUpdate)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ParamUpdateProc proc);
    /** Stops those calls. */
    int32_t (*unsubscribeParamUpdate)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ParamUpdateProc proc);
    /** Calls proc with the stream events. */
    int32_t (*subscribeStreamArg)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_StreamArgProc proc);
    /** Stops those calls. */
    int32_t (*unsubscribeStreamArg)(GENIVOZ_EventSubscribe* thiz, GENIVOZ_StreamArgProc proc);
    /** Never written; keeps the record's size. */
    void* reserved[12];
};

/** GigE texts live in one 256-byte buffer per getter, shared by all records
 * of the kind, until the same getter is called again. */
typedef struct GENIVOZ_GigECamera GENIVOZ_GigECamera;
struct GENIVOZ_GigECamera {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_GigECamera* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_GigECamera* thiz);
    /** The IP address. */
    const char* (*getIpAddress)(GENIVOZ_GigECamera* thiz);
    /** The subnet mask. */
    const char* (*getSubnetMask)(GENIVOZ_GigECamera* thiz);
    /** The default gateway. */
    const char* (*getGateway)(GENIVOZ_GigECamera* thiz);
    /** The MAC address. */
    const char* (*getMacAddress)(GENIVOZ_GigECamera* thiz);
    /** Gives the camera a new address, mask and gateway; -1 with last error 3 when the texts are refused before
     * anything is sent, or with the camera's answer. */
    int32_t (*forceIpAddress)(GENIVOZ_GigECamera* thiz, const char* ipAddress, const char* subnetMask,
                              const char* gateway);
    /** Never written; keeps the record's size. */
    void* reserved[12];
};

/** The network card a GigE camera was found through. */
typedef struct GENIVOZ_GigEInterface GENIVOZ_GigEInterface;
struct GENIVOZ_GigEInterface {
    /** Private to the SDK. */
    void* priv;
    /** Adds a reference to the record; returns the new count. */
    int32_t (*addRef)(GENIVOZ_GigEInterface* thiz);
    /** Gives back a reference; the record is freed with the last one. */
    int32_t (*release)(GENIVOZ_GigEInterface* thiz);
    /** The card's description. */
    const char* (*getDescription)(GENIVOZ_GigEInterface* thiz);
    /** The IP address. */
    const char* (*getIpAddress)(GENIVOZ_GigEInterface* thiz);
    /** The subnet mask. */
    const char* (*getSubnetMask)(GENIVOZ_GigEInterface* thiz);
    /** The default gateway. */
    const char* (*getGateway)(GENIVOZ_GigEInterface* thiz);
    /** The MAC address. */
    const char* (*getMacAddress)(GENIVOZ_GigEInterface* thiz);
    /** Never written; keeps the record's size. */
    void* reserved[12];
};

/** The camera a GENIVOZ_createEventSubscribe call works on. */
typedef struct GENIVOZ_EventSubscribeArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
} GENIVOZ_EventSubscribeArg;
/** The camera a GENIVOZ_createGigECamera call works on. */
typedef struct GENIVOZ_GigECameraArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
} GENIVOZ_GigECameraArg;
/** The camera a GENIVOZ_createGigEInterface call works on. */
typedef struct GENIVOZ_GigEInterfaceArg {
    /** The camera the object works on. */
    GENIVOZ_Camera* pCamera;
} GENIVOZ_GigEInterfaceArg;

/** Puts the process's system record in *ppSystem; the first call builds the SDK. -1 when ppSystem is NULL. */
GENIVOZ_API int32_t GENIVOZ_getSystemInstance(GENIVOZ_System** ppSystem);
/** The calling thread's last error: the code the last failing call left, and
 * when pText is not null its text, cut to maxCount - 1 characters and
 * zero-terminated. Read it on the thread of the failing call, right after. */
GENIVOZ_API uint32_t GENIVOZ_getLastError(char* pText, uint32_t maxCount);
/** Puts a new record of the acquisition features of the camera pArg names in *ppAcquisitionControl, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone. */
GENIVOZ_API int32_t GENIVOZ_createAcquisitionControl(const GENIVOZ_AcquisitionControlArg* pArg,
                                                     GENIVOZ_AcquisitionControl** ppAcquisitionControl);
/** Puts a new record of the analog features of the camera pArg names in *ppAnalogControl, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone. */
GENIVOZ_API int32_t GENIVOZ_createAnalogControl(const GENIVOZ_AnalogControlArg* pArg,
                                                GENIVOZ_AnalogControl** ppAnalogControl);
/** Puts a new record of the device features of the camera pArg names in *ppDeviceControl, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone. */
GENIVOZ_API int32_t GENIVOZ_createDeviceControl(const GENIVOZ_DeviceControlArg* pArg,
                                                GENIVOZ_DeviceControl** ppDeviceControl);
/** Puts a new record of the image-format features of the camera pArg names in *ppImageFormatControl, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone. */
GENIVOZ_API int32_t GENIVOZ_createImageFormatControl(const GENIVOZ_ImageFormatControlArg* pArg,
                                                     GENIVOZ_ImageFormatControl** ppImageFormatControl);
/** Puts a new record of the image-processing features of the camera pArg names in *ppISPControl, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone. */
GENIVOZ_API int32_t GENIVOZ_createISPControl(const GENIVOZ_ISPControlArg* pArg, GENIVOZ_ISPControl** ppISPControl);
/** Puts a new record of the user sets of the camera pArg names in *ppUserSetControl, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone. */
GENIVOZ_API int32_t GENIVOZ_createUserSetControl(const GENIVOZ_UserSetControlArg* pArg,
                                                 GENIVOZ_UserSetControl** ppUserSetControl);
/** Puts a new record of the frames of the stream channel of the camera pArg names in *ppStreamSource, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone or has no such channel. */
GENIVOZ_API int32_t GENIVOZ_createStreamSource(const GENIVOZ_StreamSourceArg* pArg,
                                               GENIVOZ_StreamSource** ppStreamSource);
/** Puts a new record of the event callbacks of the camera pArg names in *ppEventSubscribe, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone. */
GENIVOZ_API int32_t GENIVOZ_createEventSubscribe(const GENIVOZ_EventSubscribeArg* pArg,
                                                 GENIVOZ_EventSubscribe** ppEventSubscribe);
/** Puts a new record of the network settings of the camera pArg names in *ppGigECamera, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone, not GigE. */
GENIVOZ_API int32_t GENIVOZ_createGigECamera(const GENIVOZ_GigECameraArg* pArg, GENIVOZ_GigECamera** ppGigECamera);
/** Puts a new record of the network card of the camera pArg names in *ppGigEInterface, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone, not GigE. */
GENIVOZ_API int32_t GENIVOZ_createGigEInterface(const GENIVOZ_GigEInterfaceArg* pArg,
                                                GENIVOZ_GigEInterface** ppGigEInterface);
/** Puts a new record of the transport features of the camera pArg names in *ppTransportLayerControl, to be given back
 * with its release. -1 when an argument is NULL or the camera is gone. */
GENIVOZ_API int32_t GENIVOZ_createTransportLayerControl(const GENIVOZ_TransportLayerControlArg* pArg,
                                                        GENIVOZ_TransportLayerControl** ppTransportLayerControl);

/** @name Features by name
 * Each function names the camera record and the
 * feature as the camera's description spells it ("Width", "ExposureTime",
 * "PixelFormat"), and works on the camera directly: no control record is
 * made. A feature of another type than the function's is refused with
 * 0x10000007, a value outside the feature's bounds with 0x10000004 before
 * anything reaches the camera; the last error's text names the function,
 * the feature and the cause. Texts come back zero-terminated: *pMaxCnt is
 * the buffer's size on entry and the text's length (without its zero)
 * after; a buffer too small is left as it was, with -1, 0x10000004 and
 * *pMaxCnt set to the size the text needs. The example features_c.c
 * shows them all. */
/**@{*/

/** The bits GENIVOZ_getFeatureAccess gives; 0: the feature cannot be read nor written now. */
enum GENIVOZ_EFeatureAccess { GENIVOZ_featureReadable = 1, GENIVOZ_featureWriteable = 2 };

/** Reads the integer feature pName into *pVal. */
GENIVOZ_API int32_t GENIVOZ_getIntFeature(GENIVOZ_Camera* pCamera, const char* pName, int64_t* pVal);
/** Writes the integer feature pName. */
GENIVOZ_API int32_t GENIVOZ_setIntFeature(GENIVOZ_Camera* pCamera, const char* pName, int64_t val);
/** The bounds of the integer feature pName: *pMinVal and *pMaxVal. */
GENIVOZ_API int32_t GENIVOZ_getIntFeatureBounds(GENIVOZ_Camera* pCamera, const char* pName, int64_t* pMinVal,
                                                int64_t* pMaxVal);
/** The step between the integer feature's values: a value is its minimum plus a multiple of it. */
GENIVOZ_API int32_t GENIVOZ_getIntFeatureIncrement(GENIVOZ_Camera* pCamera, const char* pName, int64_t* pIncrement);
/** Reads the floating-point feature pName into *pVal. */
GENIVOZ_API int32_t GENIVOZ_getFloatFeature(GENIVOZ_Camera* pCamera, const char* pName, double* pVal);
/** Writes the floating-point feature pName. */
GENIVOZ_API int32_t GENIVOZ_setFloatFeature(GENIVOZ_Camera* pCamera, const char* pName, double val);
/** The bounds of the floating-point feature pName: *pMinVal and *pMaxVal. */
GENIVOZ_API int32_t GENIVOZ_getFloatFeatureBounds(GENIVOZ_Camera* pCamera, const char* pName, double* pMinVal,
                                                  double* pMaxVal);
/** Reads the boolean feature pName: *pVal 1 or 0. */
GENIVOZ_API int32_t GENIVOZ_getBoolFeature(GENIVOZ_Camera* pCamera, const char* pName, uint32_t* pVal);
/** Writes the boolean feature pName: any val but 0 is true. */
GENIVOZ_API int32_t GENIVOZ_setBoolFeature(GENIVOZ_Camera* pCamera, const char* pName, uint32_t val);
/** The symbol of the enumeration feature's present entry ("Mono8"), zero-terminated in pSymbol. */
GENIVOZ_API int32_t GENIVOZ_getEnumFeature(GENIVOZ_Camera* pCamera, const char* pName, char* pSymbol,
                                           uint32_t* pMaxCnt);
/** Selects the entry of the enumeration feature pName by its symbol; -1 for a symbol no entry has. */
GENIVOZ_API int32_t GENIVOZ_setEnumFeature(GENIVOZ_Camera* pCamera, const char* pName, const char* pSymbol);
/** Reads the text feature pName, zero-terminated in pVal. */
GENIVOZ_API int32_t GENIVOZ_getStringFeature(GENIVOZ_Camera* pCamera, const char* pName, char* pVal, uint32_t* pMaxCnt);
/** Writes the zero-terminated text pVal to the text feature pName; -1 when it is longer than the feature holds. */
GENIVOZ_API int32_t GENIVOZ_setStringFeature(GENIVOZ_Camera* pCamera, const char* pName, const char* pVal);
/** Has the camera run the command feature pName. */
GENIVOZ_API int32_t GENIVOZ_executeCommandFeature(GENIVOZ_Camera* pCamera, const char* pName);
/** What can be done with the feature pName now, of any type: GENIVOZ_EFeatureAccess bits in *pAccess. */
GENIVOZ_API int32_t GENIVOZ_getFeatureAccess(GENIVOZ_Camera* pCamera, const char* pName, uint32_t* pAccess);
/**@}*/

/** @example features_c.c
 * Features by name: an integer with its bounds, increment and access, a
 * value outside the bounds refused, a floating-point feature, an
 * enumeration by symbol, a text, a boolean where the camera has one, and a
 * command. */

#ifdef __cplusplus
}
#endif

#endif
