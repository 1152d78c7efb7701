#pragma once

// The SDK's own object for one discovered camera. Its implementation and
// the table of open transport streams are in InternalCameraImpl.h, which
// only the library includes.

#include "klsdk/InternalSystem.h"

#include "Memory/ScopedPtr.h"
#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"

#include <cstdint>

namespace Corvane {
namespace GenIVoz {

class KLSDK_API CInternalCamera {
public:
    enum ECameraType { cameraGigE = 0, cameraUsb3 = 1, cameraLink = 2 };
    enum ECameraAccessPermission { accessExclusive = 0, accessControl = 1, accessMonitor = 2 };
    class KLSDK_LOCAL Impl;

    ~CInternalCamera();
    CInternalCamera(CInternalCamera const&) = delete;
    CInternalCamera& operator=(CInternalCamera const&) = delete;

    ECameraType getType();
    bool connect(ECameraAccessPermission permission);
    bool disConnect();
    bool isConnected();
    bool setHeartbeatIntervel(unsigned short value);
    bool getHeartbeatIntervel(unsigned short& value);
    bool setAnswerTimeout(unsigned short value);
    bool getAnswerTimeout(unsigned short& value);
    bool getDefXMLFilename(Vedov::CString& name);
    Vedov::CString getName();
    Vedov::CString getKey();
    int getInterfaceType();
    Vedov::CString getInterfaceName();
    bool downLoadGenIVozXML(char const* file);
    bool forceIpAddress(char const* ip, char const* mask, char const* gateway);
    void setPollingTimeUpdateParamSwitch(bool on);
    std::uint64_t readUserPrivateData(void* buffer, std::uint64_t size);
    std::uint64_t writeUserPrivateData(void const* buffer, std::uint64_t size);

    Impl* getImpl() const { return m_impl.get(); }

private:
    friend class CInternalSystem::Impl;
    explicit CInternalCamera(Impl* impl);
    Memory::TScopedPtr<Impl> m_impl;
};

}  // namespace GenIVoz
}  // namespace Corvane
