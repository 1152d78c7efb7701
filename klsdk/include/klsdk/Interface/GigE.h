#pragma once

/// @file
/// The network settings of a GigE Vision camera and of the card it was found through.

#include "klsdk/Interface/Camera.h"
#include "klsdk/KLSDKConfig.h"

#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"

namespace Corvane {
namespace GenIVoz {

/// The network settings of a GigE Vision camera. The texts are empty when
/// the camera is gone (last error 0x1000000B). Programs reach the operations
/// by their position in the table.
class KLSDK_API IGigECamera {
public:
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    IGigECamera() {}
    IGigECamera(IGigECamera const&) {}
    IGigECamera& operator=(IGigECamera const&) { return *this; }
    ///@}

    /// The object of a GigE camera, one per camera key until the next
    /// discovery; an empty pointer for a camera of another bus or an empty one.
    static Memory::TSharedPtr<IGigECamera> getInstance(Memory::TSharedPtr<ICamera> const& camera);

    /// The camera's IP address.
    virtual Vedov::CString getIpAddress() = 0;
    /// The camera's subnet mask.
    virtual Vedov::CString getSubnetMask() = 0;
    /// The camera's default gateway.
    virtual Vedov::CString getGateway() = 0;
    /// The camera's MAC address ("aa:bb:cc:dd:ee:ff").
    virtual Vedov::CString getMacAddress() = 0;
    /// Gives the camera, found by its MAC address, a new IP address, subnet
    /// mask and default gateway (dotted texts). True when the camera accepted
    /// and applied them; false with last error 3 when the texts are refused
    /// before anything is sent (malformed, a mask that is not contiguous, an
    /// address of the subnet's own, broadcast or multicast, the card's own),
    /// or with the camera's answer.
    virtual bool forceIpAddress(char const* ip, char const* mask, char const* gateway) = 0;

protected:
    /// Only the SDK destroys these objects.
    ~IGigECamera() {}
};

/// The network card a GigE Vision camera was found through. The texts are
/// empty when the camera is gone (last error 0x1000000B).
class KLSDK_API IGigEInterface {
public:
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    IGigEInterface() {}
    IGigEInterface(IGigEInterface const&) {}
    IGigEInterface& operator=(IGigEInterface const&) { return *this; }
    ///@}

    /// The card of a GigE camera, one object per camera key until the next
    /// discovery; an empty pointer for a camera of another bus or an empty one.
    static Memory::TSharedPtr<IGigEInterface> getInstance(Memory::TSharedPtr<ICamera> const& camera);

    /// The card's description (its name).
    virtual Vedov::CString getDescription() = 0;
    /// The card's IP address.
    virtual Vedov::CString getIpAddress() = 0;
    /// The card's subnet mask.
    virtual Vedov::CString getSubnetMask() = 0;
    /// The card's default gateway.
    virtual Vedov::CString getGateway() = 0;
    /// The card's MAC address ("aa:bb:cc:dd:ee:ff").
    virtual Vedov::CString getMacAddress() = 0;

protected:
    /// Only the SDK destroys these objects.
    ~IGigEInterface() {}
};

}  // namespace GenIVoz
}  // namespace Corvane
