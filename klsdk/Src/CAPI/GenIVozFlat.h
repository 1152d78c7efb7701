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

GENIVOZ_API int32_t GENIVOZ_getSystemInstance(GENIVOZ_System** ppSystem);

#ifdef __cplusplus
}
#endif

#endif
