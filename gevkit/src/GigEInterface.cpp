/*
 * Supplies the transport's system object and its network card objects through factories registered
 * under the kit's class id. The system is one static object whose init and uninit bracket the use
 * of sockets and the driver client. An interface keeps the card's metadata, a NetworkCard built
 * from it and its own CGigEProtocol. Discovery hands a Finder to the card, whose search drives the
 * protocol through it and fills m_devices, and getDeviceList and findDeviceInfo then serve from
 * that list, which is empty until a discovery has run.
 */
#include "gevkit/GigEInterface.h"

#include "gevkit/GigEDriverClient.h"
#include "GenTL/TLLog.h"

#include "gigecore/NetworkCard.h"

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
    // Each call should pair with one initSystem, because Windows counts WSAStartup and WSACleanup
    // calls against each other.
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

namespace {

// The lookup's result is dropped here, so code that must tell a missing key from an empty value
// calls getMetaValue itself.
std::string metaOrEmpty(CTLInfo const& info, char const* key)
{
    std::string value;
    info.getMetaValue(key, value);
    return value;
}

// The card's findings in the transport's log.
class CardLogLines : public GigeCore::CardLog {
public:
    // Passing the text through %s keeps a percent sign in it from being read as a format.
    void note(Level level, char const* where, char const* text) override { GENTL_LOG(level, where, "%s", text); }
    void refuse(Level level, int code, char const* where, char const* text) override
    {
        GENTL_FAIL(level, code, where, "%s", text);
    }
};

// File-wide, since networkCard hands it to cards that live on after the call.
CardLogLines cardLog;

// Discovery through the card's control client.
class Finder : public GigeCore::CameraFinder {
public:
    // Keeps references only, so a Finder must not outlive the protocol or the list.
    Finder(CGigEProtocol& protocol, std::vector<CTLInfo>& devices) : m_protocol(protocol), m_devices(devices) {}
    bool bindTo(char const* localIp) override { return m_protocol.setLocalAddr(localIp, 0) == 0; }
    bool aimAtEveryone() override { return m_protocol.setRemoteAddr("255.255.255.255", gvcpPort) == 0; }
    bool broadcast(unsigned long long answerWaitUs) override
    {
        // Each broadcast starts from an empty list, because discovery only appends.
        m_devices.clear();
        m_protocol.setTimeout(answerWaitUs);
        return m_protocol.discovery(500000, m_devices);
    }

private:
    CGigEProtocol& m_protocol;
    std::vector<CTLInfo>& m_devices;
};

}  // namespace

GigeCore::NetworkCard Detail::networkCard(CTLInfo const& card)
{
    return GigeCore::NetworkCard(metaOrEmpty(card, "IP Address"), metaOrEmpty(card, "Subnet Mask"),
                                 metaOrEmpty(card, "MAC"), cardLog);
}

CGigeInterface::CGigeInterface(CTLInfo const& key)
    : m_version("GevkitInterface", 0, 0, 1, "", __DATE__), m_protocol(new CGigEProtocol()), m_info(key),
      m_card(Detail::networkCard(key))
{
    std::string mac, ip;
    bool const hasMac = m_info.getMetaValue("MAC", mac);
    bool const hasIp = m_info.getMetaValue("IP Address", ip);
    // A missing key is passed as null, which keeps it distinct from an empty value.
    m_name = GigeCore::NetworkCard::interfaceName(hasMac ? &mac : nullptr, hasIp ? &ip : nullptr);
}

CGigeInterface::~CGigeInterface() { delete m_protocol; }
// The object must come from new, as create makes it, and nothing may touch it after this call.
void CGigeInterface::destroy() { delete this; }
Vedov::CVersion CGigeInterface::getVersion() { return m_version; }
void CGigeInterface::getInformation(CTLInfo& info) { info = m_info; }
void CGigeInterface::getDeviceList(std::vector<CTLInfo>& devices) { devices = m_devices; }
std::string CGigeInterface::getName() { return m_name; }
CTLInfo CGigeInterface::getKey() const { return m_info; }

bool CGigeInterface::discoveryDeviceList()
{
    Finder finder(*m_protocol, m_devices);
    if (!m_card.findCameras(finder, "CGigeInterface::discoveryDeviceList"))
        return false;
    // A camera's answer describes the camera alone, so the entries that depend on this card are
    // added here.
    for (auto& device : m_devices) {
        device.addMeta("IP Configuration",
                       m_card.configuration(metaOrEmpty(device, "IP Address"), metaOrEmpty(device, "Subnet Mask"),
                                            "CGigeInterface::checkDeviceIPAddr"));
        device.addMeta("Interface Name", m_name);
    }
    return true;
}

bool CGigeInterface::checkDeviceIPAddr(CTLInfo const& device)
{
    return m_card.reaches(metaOrEmpty(device, "IP Address"), metaOrEmpty(device, "Subnet Mask"),
                          "CGigeInterface::checkDeviceIPAddr");
}

// The pointer leads into m_devices and goes stale with the next discovery, which clears and
// refills the vector.
CTLInfo* CGigeInterface::findDeviceInfo(CTLInfo const& device)
{
    for (auto& known : m_devices)
        if (known == device)
            return &known;
    return nullptr;
}

bool CGigeInterface::isGigEDriverInstalled()
{
    std::string mac;
    if (!m_info.getMetaValue("MAC", mac))
        return false;
    // Bytes that driverAddress does not write stay zero when isDriverInstalled reads them.
    unsigned char adapter[16] = {};
    m_card.driverAddress(adapter, "CGigeInterface::isGigEDriverInstalled");
    return isDriverInstalled(adapter);
}

bool CGigeInterface::getMTUValue(unsigned int& mtu)
{
    std::string mac;
    // Without a MAC entry the card is not asked and mtu stays untouched.
    if (!m_info.getMetaValue("MAC", mac))
        return false;
    return m_card.mtu(mtu, "getMTUValue");
}

}  // namespace VQGenTL
}  // namespace Corvane
