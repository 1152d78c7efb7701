/*
 * Puts one USB host controller and the surrounding system behind the ITLSystem and ITLInterface
 * types, whose factories register on construction and unregister on destruction. The system is a
 * single static object, while interface objects come from TSingletonFactory by their CTLInfo key.
 * discoveryDeviceList passes the controller's ids to m_topology, getDeviceList then takes the
 * topology's records into m_records and turns them into device infos, and deviceRecords returns
 * the list as the last getDeviceList left it.
 */
#include "u3vkit/U3VInterface.h"

#include "Component/SingletonFactory.h"

#include <cstdlib>
#include <new>

namespace Corvane {
namespace VQGenTL {

// ---- system --------------------------------------------------------------

CU3VSystem::CFactory::CFactory() { registerFactory(ITLSystem::interfaceId()); }
CU3VSystem::CFactory::~CFactory() { unregisterFactory(ITLSystem::interfaceId()); }
char const* CU3VSystem::CFactory::getClassID() { return u3vkitClassId(); }

ITLSystem* CU3VSystem::CFactory::create()
{
    static CU3VSystem system;
    return &system;
}

CU3VSystem::CU3VSystem() : m_version(u3vkitVersion("U3vkitSystem")) {}
CU3VSystem::~CU3VSystem() {}
// Empty because the object is the static inside the factory's create and must not be deleted.
void CU3VSystem::destroy() {}
Vedov::CVersion CU3VSystem::getVersion() { return m_version; }
bool CU3VSystem::initSystem() { return true; }

bool CU3VSystem::unInitSystem()
{
    // The driver client's thread ends here, where waiting for it is safe.
    u3vDriverClientShutdown();
    return true;
}

// ---- interface -------------------------------------------------------------

CU3VInterface::CFactory::CFactory() { registerFactory(ITLInterface::interfaceId()); }
CU3VInterface::CFactory::~CFactory() { unregisterFactory(ITLInterface::interfaceId()); }
char const* CU3VInterface::CFactory::getClassID() { return u3vkitClassId(); }

ITLInterface* CU3VInterface::CFactory::create(CTLInfo const& key)
{
    return Component::TSingletonFactory<CU3VInterfaceAdaptorTag, CU3VInterface, CTLInfo>::create(key);
}

// Returns null when memory runs out, as the nothrow form does not throw.
CU3VInterface* CU3VInterface::create(CTLInfo const& key) { return new (std::nothrow) CU3VInterface(key); }

CU3VInterface::CU3VInterface(CTLInfo const& key)
    : m_version(u3vkitVersion("U3vkitInterface")), m_info(key), m_name("USB HCI Interface")
{
    std::string description;
    if (m_info.getMetaValue("Description", description))
        m_name = description;
}

CU3VInterface::~CU3VInterface() {}
// Requires an object made with new, as create does; the pointer is dead afterwards.
void CU3VInterface::destroy() { delete this; }
Vedov::CVersion CU3VInterface::getVersion() { return m_version; }
void CU3VInterface::getInformation(CTLInfo& info) { info = m_info; }
std::string CU3VInterface::getName() { return m_name; }
CTLInfo CU3VInterface::getKey() const { return m_info; }

bool CU3VInterface::discoveryDeviceList()
{
    std::string vendor, device;
    if (!m_info.getMetaValue("Vendor ID", vendor) || !m_info.getMetaValue("Device ID", device))
        return false;
    // The ids are hexadecimal text: "8086" becomes 0x8086, and text without hex digits becomes 0.
    return m_topology.discover(static_cast<unsigned int>(std::strtoul(vendor.c_str(), nullptr, 16)),
                               static_cast<unsigned int>(std::strtoul(device.c_str(), nullptr, 16)));
}

std::vector<SU3VDeviceRecord> CU3VInterface::deviceRecords()
{
    Vedov::CMutexGuard guard(m_recordsLock);
    return m_records;
}

void CU3VInterface::getDeviceList(std::vector<CTLInfo>& devices)
{
    Vedov::CMutexGuard guard(m_recordsLock);
    m_topology.getDeviceRecords(m_records);
    for (auto const& record : m_records) {
        // Records without model and serial number stay in m_records but are not reported, so
        // deviceRecords can return more entries. The caller's vector is appended to, not cleared.
        if (record.model.empty() && record.u3vSerialNumber.empty())
            continue;
        devices.push_back(u3vDeviceInfo(record, m_name));
    }
}

}  // namespace VQGenTL
}  // namespace Corvane
