#pragma once

/// @file
/// The door into the camera SDK: finds the cameras, finds a handed-out camera
/// again by its key and builds the objects a program works with on a camera.
/// Every object leaves here in a TSharedPtr whose counted block is made
/// inside the SDK; callers never delete them.

#include "klsdk/Interface/Camera.h"
#include "klsdk/Interface/Controls.h"
#include "klsdk/Interface/EventSubscribe.h"
#include "klsdk/Interface/GigE.h"
#include "klsdk/Interface/StreamSource.h"
#include "klsdk/KLSDKConfig.h"
// The enumerations' older names (CInternalCamera::accessControl,
// CInternalStreamSource::grabOneByOne), which programs may still use.
#include "klsdk/InternalStreamSource.h"

#include "Memory/SharedPtr.h"
// The last error and its text, which every failing call leaves.
#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"
#include "Vedov/Vector.h"

namespace Corvane {
namespace GenIVoz {

/// The SDK's one system object: discovery of the cameras and the factory of
/// every object a program uses on a camera. A call that fails returns false
/// or an empty pointer and leaves the last error (Vedov::getLastError, its
/// text Vedov::getErrMsg).
class KLSDK_API CSystem {
public:
    /// The buses discovery searches; typeAll discovers the three in turn.
    enum EInterfaceType {
        typeGigE = 0,        ///< GigE Vision cameras, on every network card
        typeUsb3 = 1,        ///< USB3 Vision cameras
        typeCameraLink = 2,  ///< Camera Link cameras, on every serial port
        typeAll = 3          ///< all three buses
    };

    /// The system object of the process; the first call builds the SDK
    /// (loads the transports, opens the log) and never fails.
    static CSystem& getInstance();

    /// Searches the bus(es) of type and fills cameras with new camera objects,
    /// in the order found (the vector is emptied first). False when the
    /// search could not run (no network card, no driver) or type is none of
    /// the enumeration; finding no camera is success with an empty vector.
    bool discovery(Vedov::TVector<Memory::TSharedPtr<ICamera>>& cameras, EInterfaceType type);
    /// The camera object the last discovery returned for cameraKey (the
    /// camera's getKey()); an empty pointer when there is none.
    Memory::TSharedPtr<ICamera> getCameraPtr(char const* cameraKey) const;
    /// A frame source for the camera's stream channel (0 for the first); an
    /// empty pointer when the camera is gone or has no such channel. The
    /// channel opens when grabbing starts.
    Memory::TSharedPtr<IStreamSource> createStreamSource(Memory::TSharedPtr<ICamera> const& camera,
                                                         unsigned short channel);
    /// The callbacks of the camera's connection, parameter and stream
    /// events; an empty pointer when the camera is gone.
    Memory::TSharedPtr<IEventSubscribe> createEventSubscribe(Memory::TSharedPtr<ICamera> const& camera);
    /// @name Feature controls
    /// Each hands out the camera's standard features of one group as node
    /// objects (Controls.h); an empty pointer when the camera is empty or
    /// gone. A feature the camera lacks gives a node whose isValid() is false.
    ///@{

    /// Acquisition: exposure, frame rate, trigger, start and stop.
    Memory::TSharedPtr<IAcquisitionControl> createAcquisitionControl(Memory::TSharedPtr<ICamera> const& camera);
    /// Analog: gain, black level, gamma, white balance.
    Memory::TSharedPtr<IAnalogControl> createAnalogControl(Memory::TSharedPtr<ICamera> const& camera);
    /// Image processing in the camera: sharpness, hue, saturation, brightness.
    Memory::TSharedPtr<IISPControl> createISPControl(Memory::TSharedPtr<ICamera> const& camera);
    /// Image format: width, height, offsets, pixel format, binning, reversal.
    Memory::TSharedPtr<IImageFormatControl> createImageFormatControl(Memory::TSharedPtr<ICamera> const& camera);
    /// The camera's user sets: load, save and the set used at power-up.
    Memory::TSharedPtr<IUserSetControl> createUserSetControl(Memory::TSharedPtr<ICamera> const& camera);
    /// The camera's identity texts and device-level features.
    Memory::TSharedPtr<IDeviceControl> createDeviceControl(Memory::TSharedPtr<ICamera> const& camera);
    /// The transport's features: packet size and delay, heartbeat.
    Memory::TSharedPtr<ITransportLayerControl> createTransportLayerControl(Memory::TSharedPtr<ICamera> const& camera);
    ///@}
    /// The SDK's version text ("1.0.0 …"); never null.
    char const* getVersion() const;

private:
    CSystem();
    ~CSystem();
    CSystem(CSystem const&) = delete;
    CSystem& operator=(CSystem const&) = delete;

    struct Impl;
    Impl* m_impl;
};

}  // namespace GenIVoz
}  // namespace Corvane
