#pragma once

// The SDK's process-wide front door: its first use starts the transport
// stack and the SDK's log file; afterwards every call is serialised on the
// system implementation's mutex and forwarded to it.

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

class KLSDK_API CInternalSystem {
public:
    enum EInterfaceType { typeGigE = 0, typeUsb3 = 1, typeCameraLink = 2, typeAll = 3 };
    class KLSDK_LOCAL Impl;

    typedef Vedov::TVector<Memory::TSharedPtr<CInternalCamera>> CameraList;

    static CInternalSystem* getInstance();

    bool discovery(CameraList& cameras, int type);
    Memory::TSharedPtr<CInternalCamera> getCameraPtr(Vedov::CString const& key);
    bool getCameraListByInterface(Memory::TSharedPtr<CInternalGigEInterfaceInfo> const& info, CameraList& cameras);
    bool getCameraListByInterface(Memory::TSharedPtr<CInternalUsbInterfaceInfo> const& info, CameraList& cameras);
    Memory::TSharedPtr<CInternalGigEInterfaceInfo>
    getGigEInterfaceInfoByCamera(Memory::TSharedPtr<CInternalCamera> const& camera);
    Memory::TSharedPtr<CInternalUsbInterfaceInfo>
    getUsbInterfaceInfoByCamera(Memory::TSharedPtr<CInternalCamera> const& camera);
    Memory::TSharedPtr<CInternalCLInterfaceInfo>
    getCLInterfaceInfoByCamera(Memory::TSharedPtr<CInternalCamera> const& camera);
    bool getGigEInterfaceInfoList(Vedov::TVector<Memory::TSharedPtr<CInternalGigEInterfaceInfo>>& list);
    bool getUsbInterfaceInfoList(Vedov::TVector<Memory::TSharedPtr<CInternalUsbInterfaceInfo>>& list);
    bool getCLInterfaceInfoList(Vedov::TVector<Memory::TSharedPtr<CInternalCLInterfaceInfo>>& list);
    Vedov::CString getVersion();

    // A facade over a given implementation, which it owns; the process-wide
    // instance uses the host's own. Starts no transport stack.
    explicit CInternalSystem(Impl* impl);
    ~CInternalSystem();
    CInternalSystem(CInternalSystem const&) = delete;
    CInternalSystem& operator=(CInternalSystem const&) = delete;

    Impl* getImpl() const { return m_impl.get(); }

private:
    CInternalSystem();
    Memory::TScopedPtr<Impl> m_impl;
    bool m_ownsStack;
};

}  // namespace GenIVoz
}  // namespace Corvane
