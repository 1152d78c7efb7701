#pragma once

// The network settings of a GigE Vision camera and of the card it was found
// through. getInstance keeps one object per camera key until the next
// discovery; a camera of another bus gets an empty pointer. Callers outside
// the library reach the operations by their position in each table.

#include "klsdk/Interface/Camera.h"
#include "klsdk/KLSDKConfig.h"

#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"

namespace Corvane {
namespace GenIVoz {

class KLSDK_API IGigECamera {
public:
    IGigECamera() {}
    IGigECamera(IGigECamera const&) {}
    IGigECamera& operator=(IGigECamera const&) { return *this; }

    static Memory::TSharedPtr<IGigECamera> getInstance(Memory::TSharedPtr<ICamera> const& camera);

    virtual Vedov::CString getIpAddress() = 0;
    virtual Vedov::CString getSubnetMask() = 0;
    virtual Vedov::CString getGateway() = 0;
    virtual Vedov::CString getMacAddress() = 0;
    // True when the camera accepted and applied the new settings.
    virtual bool forceIpAddress(char const* ip, char const* mask, char const* gateway) = 0;

protected:
    ~IGigECamera() {}
};

class KLSDK_API IGigEInterface {
public:
    IGigEInterface() {}
    IGigEInterface(IGigEInterface const&) {}
    IGigEInterface& operator=(IGigEInterface const&) { return *this; }

    static Memory::TSharedPtr<IGigEInterface> getInstance(Memory::TSharedPtr<ICamera> const& camera);

    virtual Vedov::CString getDescription() = 0;
    virtual Vedov::CString getIpAddress() = 0;
    virtual Vedov::CString getSubnetMask() = 0;
    virtual Vedov::CString getGateway() = 0;
    virtual Vedov::CString getMacAddress() = 0;

protected:
    ~IGigEInterface() {}
};

}  // namespace GenIVoz
}  // namespace Corvane
