#pragma once

/// @file
/// The SDK's own object for one discovered camera.

#include "klsdk/Interface/Camera.h"
#include "klsdk/InternalSystem.h"

#include "Memory/ScopedPtr.h"
#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"

#include <cstdint>

namespace Corvane {
namespace GenIVoz {

/// The SDK's own object for one discovered camera, behind ICamera. Programs
/// use ICamera and its enumerations (the older names through this class,
/// CInternalCamera::accessControl, still hold). A failing call returns false
/// (or an empty text) and leaves the last error.
class KLSDK_API CInternalCamera : public CameraEnums {
public:
    /// The implementation, inside the library.
    class KLSDK_LOCAL Impl;

    /// Made and destroyed by the SDK only.
    ~CInternalCamera();
    CInternalCamera(CInternalCamera const&) = delete;
    CInternalCamera& operator=(CInternalCamera const&) = delete;

    /// The camera's bus.
    ECameraType getType();
    /// Opens the camera with permission and reads its description (as ICamera::connect).
    bool connect(ECameraAccessPermission permission);
    /// Ends the connection (as ICamera::disConnect).
    bool disConnect();
    /// True while the connection stands.
    bool isConnected();
    /// Sets the heartbeat interval, in milliseconds.
    bool setHeartbeatIntervel(unsigned short value);
    /// Reads the heartbeat interval, in milliseconds.
    bool getHeartbeatIntervel(unsigned short& value);
    /// Sets how long a control command waits for its answer, in milliseconds.
    bool setAnswerTimeout(unsigned short value);
    /// Reads that time-out, in milliseconds.
    bool getAnswerTimeout(unsigned short& value);
    /// The file name the camera gives its description.
    bool getDefXMLFilename(Vedov::CString& name);
    /// The camera's user-defined name.
    Vedov::CString getName();
    /// The camera's key, "Vendor:Serial".
    Vedov::CString getKey();
    /// The bus of the interface the camera was found through.
    int getInterfaceType();
    /// The name of that interface.
    Vedov::CString getInterfaceName();
    /// Writes the camera's description to file.
    bool downLoadGenIVozXML(char const* file);
    /// Gives a GigE camera a new address (as IGigECamera::forceIpAddress).
    bool forceIpAddress(char const* ip, char const* mask, char const* gateway);
    /// Switches the polling of the features the description marks for it.
    void setPollingTimeUpdateParamSwitch(bool on);
    /// Reads the camera's user data area (as ICamera::readUserPrivateData).
    std::uint64_t readUserPrivateData(void* buffer, std::uint64_t size);
    /// Writes the camera's user data area (as ICamera::writeUserPrivateData).
    std::uint64_t writeUserPrivateData(void const* buffer, std::uint64_t size);

private:
    friend struct ImplAccess;
    CInternalCamera();
    Memory::TScopedPtr<Impl> m_impl;
};

}  // namespace GenIVoz
}  // namespace Corvane
