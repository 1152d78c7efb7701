/*
 * Presents Camera Link ports as transport-layer systems and interfaces. The two nested factories
 * register by interface id; the system is one static object, while interfaces come from a
 * singleton factory keyed by their CTLInfo. An interface keeps its key, and discoveryDeviceList
 * turns the CLProtocol device id templates into module paths, tries each module on the key's port
 * through a short-lived CCLProtocolAdapter, and stores what answers in m_devices. getDeviceList
 * copies that stored list, so discovery has to run first.
 */
#include "clkit/CLInterface.h"

#include "clkit/CLProtocolAdapter.h"
#include "GenTL/TLLog.h"

#include "CLProtocol/CLPort.h"
#include "Component/SingletonFactory.h"
#include "GCBase/GCException.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

namespace Corvane {
namespace VQGenTL {

// ---- system --------------------------------------------------------------

CCLSystem::CFactory::CFactory() { registerFactory(ITLSystem::interfaceId()); }
CCLSystem::CFactory::~CFactory() { unregisterFactory(ITLSystem::interfaceId()); }
char const* CCLSystem::CFactory::getClassID() { return clkitClassId(); }

ITLSystem* CCLSystem::CFactory::create()
{
    // One system for the process, destroyed when the library is unloaded.
    static CCLSystem system;
    return &system;
}

CCLSystem::CCLSystem() : m_version("ClkitSystem", 0, 0, 1, "", "Mar 14 2016") {}
CCLSystem::~CCLSystem() {}
// The system is a static inside create(), so there is nothing to delete here.
void CCLSystem::destroy() {}
Vedov::CVersion CCLSystem::getVersion() { return m_version; }
// The ports are the CLProtocol module's; there is nothing to start.
bool CCLSystem::initSystem() { return true; }
bool CCLSystem::unInitSystem() { return true; }

// ---- interface -------------------------------------------------------------

CCLInterface::CFactory::CFactory() { registerFactory(ITLInterface::interfaceId()); }
CCLInterface::CFactory::~CFactory() { unregisterFactory(ITLInterface::interfaceId()); }
char const* CCLInterface::CFactory::getClassID() { return clkitClassId(); }

ITLInterface* CCLInterface::CFactory::create(CTLInfo const& key)
{
    return Component::TSingletonFactory<CCLInterfaceAdaptorTag, CCLInterface, CTLInfo>::create(key);
}

CCLInterface* CCLInterface::create(CTLInfo const& key) { return new (std::nothrow) CCLInterface(key); }

CCLInterface::CCLInterface(CTLInfo const& key)
    : m_version("ClkitInterface", 0, 0, 1, "", "Mar 15 2016"), m_key(key), m_name("CameraLink ")
{
    std::string portId;
    if (m_key.getMetaValue("Port ID", portId))
        m_name += " " + portId;
}

CCLInterface::~CCLInterface() {}
// Matches the plain new in create(): the object must live on the heap and must not be touched
// after this call.
void CCLInterface::destroy() { delete this; }
Vedov::CVersion CCLInterface::getVersion() { return m_version; }
void CCLInterface::getInformation(CTLInfo& info) { info = m_key; }
void CCLInterface::getDeviceList(std::vector<CTLInfo>& devices) { devices = m_devices; }
std::string CCLInterface::getName() { return m_name; }
CTLInfo CCLInterface::getKey() const { return m_key; }

bool CCLInterface::discoveryDeviceList()
{
    char const* const fn = "CCLInterface::discoveryDeviceList";
    std::string portId;
    if (!m_key.getMetaValue("Port ID", portId))
        portId.clear();
    GenIVoz::gcstring_vector templates;
    try {
        CLProtocol::CCLPort::GetDeviceIDTemplates(templates);
    } catch (std::exception const& e) {
        GENTL_LOG(2, fn, "exception:%s\n", e.what());
        templates.clear();
    }
    if (templates.empty()) {
        GENTL_LOG(2, fn, "Not Find DeviceIDTemplates");
        return true;
    }
    m_devices.clear();
    std::vector<std::string> modules;
    for (auto const& entry : templates) {
        std::string const& text = entry.str();
        // An entry is split at its first two '#' marks: "/opt/cl#dev.so#FIXTURE" gives folder
        // "/opt/cl" and file "dev.so", so the module is "/opt/cl/dev.so". With a single '#', the
        // file runs to the end of the text.
        std::size_t first = text.find('#');
        std::size_t second = first == std::string::npos ? std::string::npos : text.find('#', first + 1);
        std::string folder = text.substr(0, first);
        std::string file = first == std::string::npos ? std::string() : text.substr(first + 1, second - first - 1);
        std::string module = folder + "/" + file;
        // Templates that differ only after the second '#' name the same module, which is probed
        // once.
        if (std::find(modules.begin(), modules.end(), module) == modules.end())
            modules.push_back(module);
    }
    for (auto const& module : modules) {
        GENTL_LOG(4, fn, "dll name %s\n", module.c_str());
        // Each adapter lives for one pass, so its module is freed and its port reference released
        // before the next module tries the same line.
        std::unique_ptr<CCLProtocolAdapter> adapter(new CCLProtocolAdapter());
        if (!adapter->initCLProtocol(portId, module))
            continue;
        CTLInfo device;
        if (adapter->discoveryDevice(device)) {
            // Port and module path are the two arguments initCLProtocol takes, so the entry says
            // how to reach the device again.
            device.addMeta("Port ID", portId);
            device.addMeta("Device DLL Name", module);
            m_devices.push_back(device);
        }
    }
    return true;
}

}  // namespace VQGenTL
}  // namespace Corvane
