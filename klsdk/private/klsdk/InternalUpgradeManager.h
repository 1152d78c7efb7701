#pragma once

// Firmware upgrades of cameras. The manager runs the host's TFTP server on
// UDP port 69, keeps one upgrader per camera (by camera key) until the
// server stops, and polls every upgrading camera's progress from the
// "upgradeProgressThread".

#include "klsdk/CameraUpgrader.h"
#include "klsdk/KLSDKConfig.h"

#include "Memory/ScopedPtr.h"
#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"

namespace Corvane {
namespace GenIVoz {

class CInternalCamera;
class CInternalSystem;

class KLSDK_API CInternalUpgradeManager {
public:
    class KLSDK_LOCAL Impl;

    CInternalUpgradeManager();
    // GigE Vision cameras' network cards are looked up in the given system
    // (not owned); the process-wide one when null.
    explicit CInternalUpgradeManager(CInternalSystem* system);
    ~CInternalUpgradeManager();
    CInternalUpgradeManager(CInternalUpgradeManager const&) = delete;
    CInternalUpgradeManager& operator=(CInternalUpgradeManager const&) = delete;

    // file: the upgrade file (".bin") or the folder the cameras' requested
    // files are served from.
    bool startServer(char const* file);
    void stopServer();
    bool isStart();
    bool upgradeCamera(Memory::TSharedPtr<CInternalCamera> const& camera);
    SUpgradeProgress getUpgradeProcess(Memory::TSharedPtr<CInternalCamera> const& camera);
    bool getUpgradeLog(Memory::TSharedPtr<CInternalCamera> const& camera, Vedov::CString& log);
    bool isIdle();

private:
    Memory::TScopedPtr<Impl> m_impl;
};

}  // namespace GenIVoz
}  // namespace Corvane
