#pragma once

/// @file
/// The SDK's process-wide front door: its first use starts the transport
/// stack and the SDK's log file; afterwards every call is serialised on the
/// system implementation's mutex and forwarded to it.

#include "klsdk/KLSDKConfig.h"

#include "Memory/ScopedPtr.h"
#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"
#include "Vedov/Vector.h"

#include <string>

namespace Corvane {
namespace GenIVoz {

class CInternalCamera;
class CInternalGigEInterfaceInfo;
class CInternalUsbInterfaceInfo;
class CInternalCLInterfaceInfo;

/// The SDK's own system object, behind CSystem: discovery, the registry
/// of cameras by key and the interfaces cameras hang on. Programs use
/// CSystem. A failing call returns false or an empty pointer and leaves the
/// last error.
class KLSDK_API CInternalSystem {
public:
    /// The buses, as CSystem::EInterfaceType.
    enum EInterfaceType {
        typeGigE = 0,        ///< GigE Vision
        typeUsb3 = 1,        ///< USB3 Vision
        typeCameraLink = 2,  ///< Camera Link
        typeAll = 3          ///< all three
    };
    /// The implementation, inside the library.
    class KLSDK_LOCAL Impl;

    /// A list of cameras.
    typedef Vedov::TVector<Memory::TSharedPtr<CInternalCamera>> CameraList;

    /// The system object of the process; the first call builds it.
    static CInternalSystem* getInstance();

    /// Searches the buses of type and fills cameras (as CSystem::discovery).
    bool discovery(CameraList& cameras, int type);
    /// The camera of key from the last discovery; an empty pointer when none.
    Memory::TSharedPtr<CInternalCamera> getCameraPtr(Vedov::CString const& key);
    /// The cameras found through a network card.
    bool getCameraListByInterface(Memory::TSharedPtr<CInternalGigEInterfaceInfo> const& info, CameraList& cameras);
    /// The cameras found through a USB host controller.
    bool getCameraListByInterface(Memory::TSharedPtr<CInternalUsbInterfaceInfo> const& info, CameraList& cameras);
    /// The network card a GigE camera was found through.
    Memory::TSharedPtr<CInternalGigEInterfaceInfo>
    getGigEInterfaceInfoByCamera(Memory::TSharedPtr<CInternalCamera> const& camera);
    /// The USB host controller a USB3 camera was found through.
    Memory::TSharedPtr<CInternalUsbInterfaceInfo>
    getUsbInterfaceInfoByCamera(Memory::TSharedPtr<CInternalCamera> const& camera);
    /// The serial port a Camera Link camera was found on.
    Memory::TSharedPtr<CInternalCLInterfaceInfo>
    getCLInterfaceInfoByCamera(Memory::TSharedPtr<CInternalCamera> const& camera);
    /// The host's network cards.
    bool getGigEInterfaceInfoList(Vedov::TVector<Memory::TSharedPtr<CInternalGigEInterfaceInfo>>& list);
    /// The host's USB host controllers.
    bool getUsbInterfaceInfoList(Vedov::TVector<Memory::TSharedPtr<CInternalUsbInterfaceInfo>>& list);
    /// The host's Camera Link serial ports.
    bool getCLInterfaceInfoList(Vedov::TVector<Memory::TSharedPtr<CInternalCLInterfaceInfo>>& list);
    /// The SDK's version text.
    Vedov::CString getVersion();

    /// Ends the system (the process-wide one at unload).
    ~CInternalSystem();
    CInternalSystem(CInternalSystem const&) = delete;
    CInternalSystem& operator=(CInternalSystem const&) = delete;

private:
    friend struct ImplAccess;
    CInternalSystem();
    void startStack();
    Memory::TScopedPtr<Impl> m_impl;
    bool m_ownsStack;
};

}  // namespace GenIVoz
}  // namespace Corvane
