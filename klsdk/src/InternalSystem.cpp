/*
 * Finds cameras on three transports, numbered 0 to 2, and answers questions about them and their
 * interfaces. The first getInstance call builds the one shared object and starts the stack, which
 * also creates the implementation that the other calls depend on. Discovery and the lookups then
 * delegate to that implementation under its mutex, so a lookup cannot see the camera lists halfway
 * through a discovery.
 */
#include "klsdk/InternalSystem.h"
#include "klsdk/InternalCameraImpl.h"

#include "klsdk/InterfaceInfo.h"
#include "klsdk/InternalCamera.h"
#include "klsdk/SdkLog.h"
#include "klsdk/SdkUtils.h"
#include "klsdk/SystemImplWin32.h"

#include "Component/ComponentHelper.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"

#include <mutex>

extern "C" void initGevkitComponentLibrary();
extern "C" void initU3vkitComponentLibrary();
extern "C" void initClkitComponentLibrary();

namespace Corvane {
namespace GenIVoz {

namespace {

// Gives null both when no factory is found for the type and when the one found is of another kind,
// since dynamic_cast turns either into null. Callers test for it and skip that transport.
VQGenTL::ITLSystem* transportSystem(int type)
{
    Component::IClient* client = nullptr;
    VQGenTL::ITLSystem::IFactory* factory =
        dynamic_cast<VQGenTL::ITLSystem::IFactory*>(Component::Detail::CComponentHelper::getComponentFactory(
            VQGenTL::ITLSystem::interfaceId(), Component::ClassID(getClassIdByType(type).c_str()), Vedov::CString(""),
            client));
    return factory ? factory->create() : nullptr;
}

}  // namespace

CInternalSystem* CInternalSystem::getInstance()
{
    // Never ended: at exit the transports' own process-wide tables go in
    // an order of their own, and ending the stack after them would release
    // interfaces into tables already gone. The system takes back the rest.
    static CInternalSystem* instance = [] {
        CInternalSystem* system = new CInternalSystem;
        system->startStack();
        return system;
    }();
    return instance;
}

// With the flag false, destroying a system whose stack was never started leaves the transports
// alone.
CInternalSystem::CInternalSystem() : m_ownsStack(false) {}

// The order matters: the log is opened before the component libraries start, and the factories are
// asked for only once all three libraries are initialised.
void CInternalSystem::startStack()
{
    m_impl.reset(new CHostSystemImpl);
    m_ownsStack = true;
    Vedov::setPrintLogLevel(4);
    Vedov::openSdkLog(getLogDirectory(), Detail::kSdkLogPolicy);
    initGevkitComponentLibrary();
    initU3vkitComponentLibrary();
    initClkitComponentLibrary();
    for (int type = 0; type < 3; ++type) {
        if (VQGenTL::ITLSystem* system = transportSystem(type))
            system->initSystem();
    }
}

CInternalSystem::~CInternalSystem()
{
    if (m_ownsStack) {
        for (int type = 0; type < 3; ++type) {
            if (VQGenTL::ITLSystem* system = transportSystem(type))
                system->unInitSystem();
        }
    }
}

// Types 0 to 2 search one transport and 3 searches them all; any other number is logged and
// returns false.
bool CInternalSystem::discovery(CameraList& cameras, int type)
{
    std::lock_guard<std::mutex> guard(m_impl->getMutex());
    bool result = false;
    if (type >= 0 && type <= 2) {
        result = m_impl->discovery(type, cameras);
    } else if (type == 3) {
        for (int bus = 0; bus < 3; ++bus) {
            // The call stands left of ||, so an earlier success never skips a bus. If only bus 1
            // answers, result goes false, true, true, and the whole search counts as a success.
            result = m_impl->discovery(bus, cameras) || result;
            if (!result)
                Vedov::logWarn("Discovery all type interface failed, TYPE\xA1\xA3\n");
        }
    } else {
        Vedov::logError("Invalid interface type!\n");
    }
    // A failed discovery changes nothing.
    if (!result)
        m_impl->uncoverAll();
    // Runs after success and failure alike, still under the mutex, so getCameraPtr cannot look in
    // between uncoverAll and the swap.
    m_impl->swapLists();
    return result;
}

// The answer of getCamera is not looked at: the pointer starts empty and stays so unless getCamera
// fills it, so callers must test the result.
Memory::TSharedPtr<CInternalCamera> CInternalSystem::getCameraPtr(Vedov::CString const& key)
{
    std::lock_guard<std::mutex> guard(m_impl->getMutex());
    Memory::TSharedPtr<CInternalCamera> camera;
    m_impl->getCamera(key.c_str(), camera);
    return camera;
}

bool CInternalSystem::getCameraListByInterface(Memory::TSharedPtr<CInternalGigEInterfaceInfo> const& info,
                                               CameraList& cameras)
{
    std::lock_guard<std::mutex> guard(m_impl->getMutex());
    return m_impl->getCameraListByInterface(info, cameras);
}

bool CInternalSystem::getCameraListByInterface(Memory::TSharedPtr<CInternalUsbInterfaceInfo> const& info,
                                               CameraList& cameras)
{
    std::lock_guard<std::mutex> guard(m_impl->getMutex());
    return m_impl->getCameraListByInterface(info, cameras);
}

// The mutex is a plain std::mutex and not recursive, so this and the other locking calls must not
// be made by code that already holds it.
Memory::TSharedPtr<CInternalGigEInterfaceInfo>
CInternalSystem::getGigEInterfaceInfoByCamera(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    std::lock_guard<std::mutex> guard(m_impl->getMutex());
    return m_impl->getGigEInterfaceInfoByCamera(camera);
}

Memory::TSharedPtr<CInternalUsbInterfaceInfo>
CInternalSystem::getUsbInterfaceInfoByCamera(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    std::lock_guard<std::mutex> guard(m_impl->getMutex());
    return m_impl->getUsbInterfaceInfoByCamera(camera);
}

Memory::TSharedPtr<CInternalCLInterfaceInfo>
CInternalSystem::getCLInterfaceInfoByCamera(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    std::lock_guard<std::mutex> guard(m_impl->getMutex());
    return m_impl->getCLInterfaceInfoByCamera(camera);
}

bool CInternalSystem::getGigEInterfaceInfoList(Vedov::TVector<Memory::TSharedPtr<CInternalGigEInterfaceInfo>>& list)
{
    std::lock_guard<std::mutex> guard(m_impl->getMutex());
    return m_impl->getGigEInterfaceInfoList(list);
}

bool CInternalSystem::getUsbInterfaceInfoList(Vedov::TVector<Memory::TSharedPtr<CInternalUsbInterfaceInfo>>& list)
{
    std::lock_guard<std::mutex> guard(m_impl->getMutex());
    return m_impl->getUsbInterfaceInfoList(list);
}

bool CInternalSystem::getCLInterfaceInfoList(Vedov::TVector<Memory::TSharedPtr<CInternalCLInterfaceInfo>>& list)
{
    std::lock_guard<std::mutex> guard(m_impl->getMutex());
    return m_impl->getCLInterfaceInfoList(list);
}

Vedov::CString CInternalSystem::getVersion() { return Vedov::CString("V1.0.0"); }

}  // namespace GenIVoz
}  // namespace Corvane
