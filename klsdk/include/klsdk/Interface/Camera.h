#pragma once

/// @file
/// A discovered camera as a program sees it.

#include "klsdk/KLSDKConfig.h"

#include "Vedov/Config.h"

namespace Corvane {
namespace GenIVoz {

/// The enumerations of a camera; programs name them through ICamera
/// (ICamera::accessControl).
struct CameraEnums {
    /// A camera's bus.
    enum ECameraType {
        cameraGigE = 0,  ///< GigE Vision
        cameraUsb3 = 1,  ///< USB3 Vision
        cameraLink = 2   ///< Camera Link
    };
    /// How a connection holds the camera.
    enum ECameraAccessPermission {
        accessExclusive = 0,  ///< control, and no other host may even read it
        accessControl = 1,    ///< control; other hosts may read it
        accessMonitor = 2     ///< read only, beside another host's control
    };
};

/// A camera that CSystem::discovery found. The object never keeps the camera
/// alive: once the SDK has dropped the camera (a later discovery no longer
/// found it), every call fails with the last error 0x1000000B. Texts point
/// into a cache of the object, valid until the same call is made again on
/// it. Programs reach the operations by their position in the table, so
/// their order is fixed.
class KLSDK_API ICamera : public CameraEnums {
protected:
    /// Only the SDK destroys cameras, when the last shared pointer goes.
    virtual ~ICamera();

public:
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    ICamera() {}
    ICamera(ICamera const&) {}
    ICamera& operator=(ICamera const&) { return *this; }
    ///@}

    /// The camera's bus (GigE, USB3 or Camera Link).
    virtual ECameraType getType() = 0;
    /// The camera's user-defined name, often empty; empty when the camera is gone.
    virtual char const* getName() = 0;
    /// The camera's key, "Vendor:Serial" from its description (the vendor
    /// name and serial number); unique among the cameras found.
    virtual char const* getKey() = 0;
    /// Opens the camera for control (accessControl), alone (accessExclusive)
    /// or for reading only (accessMonitor) and reads its description. False
    /// when the camera is gone, in use by another host, does not answer, or
    /// the permission is none of the enumeration.
    virtual bool connect(ECameraAccessPermission permission) = 0;
    /// Ends the connection (stops a grab that runs). False when the camera
    /// is gone or not connected.
    virtual bool disConnect() = 0;
    /// True while the connection stands.
    virtual bool isConnected() = 0;
    /// The network card or port the camera was found through.
    virtual char const* getInterfaceName() = 0;
    /// The bus of that interface, as CSystem::EInterfaceType.
    virtual int getInterfaceType() = 0;
    /// Writes the camera's description (as read at connect) to fileName.
    /// False when not connected or the file cannot be written.
    virtual bool downLoadGenIVozXML(char const* fileName) = 0;
    /// Reads up to length bytes of the camera's user data area into buffer;
    /// the count read, 0 on failure (not connected, no such area).
    virtual Vedov::UInt64 readUserPrivateData(void* buffer, Vedov::UInt64 length) = 0;
    /// Writes length bytes of buffer to the camera's user data area; the
    /// count written, 0 on failure.
    virtual Vedov::UInt64 writeUserPrivateData(void const* buffer, Vedov::UInt64 length) = 0;
};

}  // namespace GenIVoz
}  // namespace Corvane
