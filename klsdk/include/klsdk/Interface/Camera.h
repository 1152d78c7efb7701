#pragma once

// A discovered camera as a program sees it. The object never keeps the
// camera alive: once the SDK has dropped the camera, every call fails with
// the last error 0x1000000B. Callers outside the library reach the
// operations by their position in the table, so the order below is fixed.

#include "klsdk/InternalCamera.h"
#include "klsdk/KLSDKConfig.h"

#include "Vedov/Config.h"

namespace Corvane {
namespace GenIVoz {

class KLSDK_API ICamera {
protected:
    virtual ~ICamera();

public:
    ICamera() {}
    ICamera(ICamera const&) {}
    ICamera& operator=(ICamera const&) { return *this; }

    virtual CInternalCamera::ECameraType getType() = 0;
    // Texts point into a cache of the object, valid until the same call
    // is made again on it.
    virtual char const* getName() = 0;
    virtual char const* getKey() = 0;
    virtual bool connect(CInternalCamera::ECameraAccessPermission permission) = 0;
    virtual bool disConnect() = 0;
    virtual bool isConnected() = 0;
    virtual char const* getInterfaceName() = 0;
    virtual int getInterfaceType() = 0;
    virtual bool downLoadGenIVozXML(char const* fileName) = 0;
    virtual Vedov::UInt64 readUserPrivateData(void* buffer, Vedov::UInt64 length) = 0;
    virtual Vedov::UInt64 writeUserPrivateData(void const* buffer, Vedov::UInt64 length) = 0;
};

}  // namespace GenIVoz
}  // namespace Corvane
