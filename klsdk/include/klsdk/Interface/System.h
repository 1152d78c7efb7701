#pragma once

// The door into the camera SDK: finds the cameras, finds a handed-out camera
// again by its key and builds the objects a program works with on a camera.
// Every object leaves here in a TSharedPtr whose counted block is made
// inside the SDK; callers never delete them.

#include "klsdk/Interface/Camera.h"
#include "klsdk/Interface/Controls.h"
#include "klsdk/Interface/EventSubscribe.h"
#include "klsdk/Interface/GigE.h"
#include "klsdk/Interface/StreamSource.h"
#include "klsdk/KLSDKConfig.h"

#include "Memory/SharedPtr.h"
// The last error and its text, which every failing call leaves.
#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"
#include "Vedov/Vector.h"

namespace Corvane {
namespace GenIVoz {

class KLSDK_API CSystem {
public:
    // typeAll discovers the three buses in turn.
    enum EInterfaceType { typeGigE = 0, typeUsb3 = 1, typeCameraLink = 2, typeAll = 3 };

    static CSystem& getInstance();

    // New camera objects on every call, in the order the SDK found them.
    bool discovery(Vedov::TVector<Memory::TSharedPtr<ICamera>>& cameras, EInterfaceType type);
    // The object the last discovery returned for the key.
    Memory::TSharedPtr<ICamera> getCameraPtr(char const* cameraKey) const;
    Memory::TSharedPtr<IStreamSource> createStreamSource(Memory::TSharedPtr<ICamera> const& camera,
                                                         unsigned short channel);
    Memory::TSharedPtr<IEventSubscribe> createEventSubscribe(Memory::TSharedPtr<ICamera> const& camera);
    Memory::TSharedPtr<IAcquisitionControl> createAcquisitionControl(Memory::TSharedPtr<ICamera> const& camera);
    Memory::TSharedPtr<IAnalogControl> createAnalogControl(Memory::TSharedPtr<ICamera> const& camera);
    Memory::TSharedPtr<IISPControl> createISPControl(Memory::TSharedPtr<ICamera> const& camera);
    Memory::TSharedPtr<IImageFormatControl> createImageFormatControl(Memory::TSharedPtr<ICamera> const& camera);
    Memory::TSharedPtr<IUserSetControl> createUserSetControl(Memory::TSharedPtr<ICamera> const& camera);
    Memory::TSharedPtr<IDeviceControl> createDeviceControl(Memory::TSharedPtr<ICamera> const& camera);
    Memory::TSharedPtr<ITransportLayerControl> createTransportLayerControl(Memory::TSharedPtr<ICamera> const& camera);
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
