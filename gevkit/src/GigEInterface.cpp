#include "gevkit/GigEInterface.h"

#include "gevkit/GigEDriverClient.h"
#include "GenTL/TLLog.h"

#include "gigecore/CardNetwork.h"

#include "Component/SingletonFactory.h"

#include <cstdio>
#include <new>

namespace Corvane {
namespace VQGenTL {

// ---- system --------------------------------------------------------------

CGigeSystem::CFactory::CFactory() { registerFactory(ITLSystem::interfaceId()); }
CGigeSystem::CFactory::~CFactory() { unregisterFactory(ITLSystem::interfaceId()); }
char const* CGigeSystem::CFactory::getClassID() { return gevkitClassId(); }

ITLSystem* CGigeSystem::CFactory::create()
{
    // One system for the process, destroyed when the library is unloaded;
    // its destroy does nothing, so references never end it.
    static CGigeSystem system;
    return &system;
}

CGigeSystem::CGigeSystem() : m_version("GevkitSystem", 0, 0, 1, "", __DATE__) {}
CGigeSystem::~CGigeSystem() {}
void CGigeSystem::destroy() {}
Vedov::CVersion CGigeSystem::getVersion() { return m_version; }

bool CGigeSystem::initSystem()
{
    Detail::startSockets();
    return true;
}

bool CGigeSystem::unInitSystem()
{
    // The driver client's thread ends here, never in the library's unload.
    shutdownGigEDriverClient();
    Detail::stopSockets();
    return true;
}

// ---- interface -------------------------------------------------------------

CGigeInterface::CFactory::CFactory() { registerFactory(ITLInterface::interfaceId()); }
CGigeInterface::CFactory::~CFactory() { unregisterFactory(ITLInterface::interfaceId()); }
char const* CGigeInterface::CFactory::getClassID() { return gevkitClassId(); }

ITLInterface* CGigeInterface::CFactory::create(CTLInfo const& key)
{
    return Component::TSingletonFactory<CGigeInterfaceAdaptorTag, CGigeInterface, CTLInfo>::create(key);
}

CGigeInterface* CGigeInterface::create(CTLInfo const& key) { return new (std::nothrow) CGigeInterface(key); }

CGigeInterface::CGigeInterface(CTLInfo const& key)
    : m_version("GevkitInterface", 0, 0, 1, "", __DATE__), m_protocol(nullptr), m_info(key),
      m_name("Network Card Interface")
{
    std::string value;
    if (m_info.getMetaValue("MAC", value))
        m_name += " " + value;
    if (m_info.getMetaValue("IP Address", value))
        m_name += "[" + value + "]";
    m_protocol = new CGigEProtocol();
}

CGigeInterface::~CGigeInterface() { delete m_protocol; }
void CGigeInterface::destroy() { delete this; }
Vedov::CVersion CGigeInterface::getVersion() { return m_version; }
void CGigeInterface::getInformation(CTLInfo& info) { info = m_info; }
void CGigeInterface::getDeviceList(std::vector<CTLInfo>& devices) { devices = m_devices; }
std::string CGigeInterface::getName() { return m_name; }
CTLInfo CGigeInterface::getKey() const { return m_info; }

bool CGigeInterface::discoveryDeviceList()
{
    std::string ip;
    m_info.getMetaValue("IP Address", ip);
    if (m_protocol->setLocalAddr(ip.c_str(), 0) != 0) {
        GENTL_LOG(2, "CGigeInterface::discoveryDeviceList", "set local address %s error", ip.c_str());
        return false;
    }
    if (m_protocol->setRemoteAddr("255.255.255.255", gvcpPort) != 0) {
        GENTL_LOG(2, "CGigeInterface::discoveryDeviceList", "set remote address %s error", "255.255.255.255");
        return false;
    }
    m_devices.clear();
    m_protocol->setTimeout(50000);
    bool ok = m_protocol->discovery(500000, m_devices);
    for (auto& device : m_devices) {
        device.addMeta("IP Configuration", checkDeviceIPAddr(device) ? "Valid" : "Invalid On This Interface");
        device.addMeta("Interface Name", m_name);
    }
    return ok;
}

bool CGigeInterface::checkDeviceIPAddr(CTLInfo const& device)
{
    std::string cardIp, cardMask, deviceIp, deviceMask;
    // Missing keys read as empty texts, as the platform's parser sees them.
    CTLInfo const& card = m_info;
    card.getMetaValue("IP Address", cardIp);
    card.getMetaValue("Subnet Mask", cardMask);
    device.getMetaValue("IP Address", deviceIp);
    device.getMetaValue("Subnet Mask", deviceMask);
    GigeCore::CardReach const reach =
        GigeCore::cameraReach(ipStringToHost(cardIp.c_str()), ipStringToHost(cardMask.c_str()),
                              ipStringToHost(deviceIp.c_str()), ipStringToHost(deviceMask.c_str()));
    if (reach == GigeCore::CardReach::badMask)
        GENTL_LOG(2, "CGigeInterface::checkDeviceIPAddr", "interface NetMask Addr or device NetMask Addr is Invalid");
    return reach == GigeCore::CardReach::onNetwork;
}

CTLInfo* CGigeInterface::findDeviceInfo(CTLInfo const& device)
{
    for (auto& known : m_devices)
        if (known == device)
            return &known;
    return nullptr;
}

bool CGigeInterface::isGigEDriverInstalled()
{
    std::string text;
    if (!m_info.getMetaValue("MAC", text))
        return false;
    unsigned char adapter[16] = {};
    int fields = std::sscanf(text.c_str(), "%02hhx:%02hhx:%02hhx:%02hhx:%02hhx:%02hhx", &adapter[0], &adapter[1],
                             &adapter[2], &adapter[3], &adapter[4], &adapter[5]);
    if (fields < 6)
        GENTL_LOG(2, "CGigeInterface::isGigEDriverInstalled", "device mac address error %s", text.c_str());
    return isDriverInstalled(adapter);
}

bool CGigeInterface::getMTUValue(unsigned int& mtu)
{
    std::string mac;
    if (!m_info.getMetaValue("MAC", mac))
        return false;
    long interfaces = 0;
    bool const found = GigeCore::cardMtu(mac, mtu, interfaces);
    GENTL_LOG(4, "getMTUValue", "Number of entries: %ld", interfaces);
    return found;
}

}  // namespace VQGenTL
}  // namespace Corvane
