#ifndef GENIVOZ_FLAT_H
#define GENIVOZ_FLAT_H

/* The SDK's function interface for programs that cannot use its classes.
 * Every object is a record of pointer-sized slots: slot 0 is private to the
 * SDK, slots 1 and 2 hold addRef and release, further slots the object's
 * operations, which all take the record itself first. The sizes are fixed
 * for callers built with any compiler; the reserved tail is never written.
 * Results are 0 on success and -1 on failure unless an operation says
 * otherwise. Plain C only. */

#include <stdint.h>

#if defined(_WIN32)
#  if defined(KLSDK_EXPORTS)
#    define GENIVOZ_API __declspec(dllexport)
#  else
#    define GENIVOZ_API __declspec(dllimport)
#  endif
#else
#  define GENIVOZ_API __attribute__((visibility("default")))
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

GENIVOZ_API int32_t GENIVOZ_getSystemInstance(GENIVOZ_System** ppSystem);

#ifdef __cplusplus
}
#endif

#endif
