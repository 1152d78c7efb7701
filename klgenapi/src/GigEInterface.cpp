/*
 * Puts the host's network cards before the caller as interfaces on which GigE cameras can be
 * searched for. A CGigeInterface is built from one card's metadata record and holds a control
 * client and a NetworkCard made from that same record. discoveryDeviceList gives the card a
 * Finder, through which the card's search drives the client's socket and fills m_devices.
 * getDeviceList and findDevice only read that list, so they have nothing to give until a discovery
 * has run. Address checks and a listing of the host's cards complete the code.
 */
#include "klgenapi/GigEInterface.h"

#include "klgenapi/GigEDriverClient.h"

#include "klgenapi/GenError.h"
#include "klgenapi/GigEProtocol.h"
#include "Netkit/SockPlatform.h"

#include "Component/SingletonFactory.h"

#include "gigecore/CardNetwork.h"
#include "gigecore/NetworkCard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

using KLGenApi::Detail::reportError;
using KLGenApi::Detail::reportInfo;

namespace {

char const kClassId[] = "Gevkit";
char const kBuildDate[] = "Dec 28 2015";

// Whether the key was found is not passed on. Code that must tell a missing key from an empty
// value calls getMetaValue itself, as the CGigeInterface constructor does.
std::string metaOrEmpty(CTLInfo const& info, char const* key)
{
    std::string value;
    info.getMetaValue(key, value);
    return value;
}

// The card's findings in the library's log; lines end as its own do.
class CardLogLines : public GigeCore::CardLog {
public:
    void note(Level level, char const* where, char const* text) override
    {
        // The function name is built from the caller's where, so a log line names the interface
        // method that asked and not this adapter; file and line are still the adapter's.
        std::string const function = std::string("Corvane::VQGenTL::") + where + "()";
        ::Corvane::Vedov::sdkReport(level, __FILE__, function.c_str(), __LINE__, "%s\n", text);
    }
    // Unlike note, this hands on an error code and adds no newline to the text.
    void refuse(Level level, int code, char const* where, char const* text) override
    {
        std::string const function = std::string("Corvane::VQGenTL::") + where + "()";
        ::Corvane::Vedov::sdkFail(level, code, __FILE__, function.c_str(), __LINE__, "%s", text);
    }
};

CardLogLines cardLog;

// Discovery through the card's control client.
class Finder : public GigeCore::CameraFinder {
public:
    // Both arguments are kept as references, so a Finder must not outlive the client or the list;
    // discoveryDeviceList makes one on its stack for a single search.
    Finder(CGigEProtocol& protocol, std::vector<CTLInfo>& devices) : m_protocol(protocol), m_devices(devices) {}
    // Port 0 leaves the choice of a free local port to the system. Binding closes the client's
    // socket and opens a new one.
    bool bindTo(char const* localIp) override { return m_protocol.setLocalAddr(localIp, 0) == 0; }
    // The limited broadcast address also reaches cameras whose own IP address does not fit the
    // card's subnet.
    bool aimAtEveryone() override { return m_protocol.setRemoteAddr("255.255.255.255", kGvcpPort) == 0; }
    bool broadcast(unsigned long long answerWaitUs) override
    {
        // Each broadcast starts from an empty list, so a repeated one replaces the earlier
        // findings. It also ends the life of pointers that findDevice gave out.
        m_devices.clear();
        // The wait stays in the client after the search and applies to its later commands until it
        // is set again.
        m_protocol.setTimeout(answerWaitUs);
        return m_protocol.discovery(m_devices);
    }

private:
    CGigEProtocol& m_protocol;
    std::vector<CTLInfo>& m_devices;
};

}  // namespace

// The keys must match those that listNetworkCards writes; a card record from there can be passed
// in as it is.
GigeCore::NetworkCard Detail::networkCard(CTLInfo const& card)
{
    return GigeCore::NetworkCard(metaOrEmpty(card, "IP Address"), metaOrEmpty(card, "Subnet Mask"),
                                 metaOrEmpty(card, "MAC"), cardLog);
}

CGigeSystem::CGigeSystem() : m_started(false) {}

void CGigeSystem::destroy()
{
    // Lives until the library unloads.
}

Vedov::CVersion CGigeSystem::getVersion() { return Vedov::CVersion("GevkitSystem", 0, 0, 1, "", kBuildDate); }

bool CGigeSystem::initSystem()
{
    Netkit::Detail::sockLibraryStart();
    m_started = true;
    return true;
}

bool CGigeSystem::unInitSystem()
{
    // The flag makes a second call, or a call without initSystem before it, leave the socket
    // library alone and still return true.
    if (m_started) {
        m_started = false;
        Netkit::Detail::sockLibraryStop();
    }
    return true;
}

char const* CGigeSystem::CFactory::getClassID() { return kClassId; }

CGigeInterface::CGigeInterface(CTLInfo const& info)
    : m_protocol(new CGigEProtocol), m_info(info), m_card(Detail::networkCard(info))
{
    std::string mac, ip;
    bool const hasMac = m_info.getMetaValue("MAC", mac);
    bool const hasIp = m_info.getMetaValue("IP Address", ip);
    // A key the record lacks goes in as a null pointer, which keeps it distinct from a key with an
    // empty value.
    m_name = GigeCore::NetworkCard::interfaceName(hasMac ? &mac : nullptr, hasIp ? &ip : nullptr);
}

CGigeInterface::~CGigeInterface() { delete m_protocol; }

// The object must come from new, as create makes it, and must not be touched after this call.
void CGigeInterface::destroy() { delete this; }

Vedov::CVersion CGigeInterface::getVersion() { return Vedov::CVersion("GevkitInterface", 0, 0, 1, "", kBuildDate); }

CTLInfo CGigeInterface::getKey() const { return m_info; }

bool CGigeInterface::discoveryDeviceList()
{
    Finder finder(*m_protocol, m_devices);
    if (!m_card.findCameras(finder, "CGigeInterface::discoveryDeviceList"))
        return false;
    for (CTLInfo& device : m_devices) {
        // These two entries are added once the search is over, because a record built from a
        // camera's answer knows nothing of the card it was found through.
        device.addMeta("IP Configuration",
                       m_card.configuration(metaOrEmpty(device, "IP Address"), metaOrEmpty(device, "Subnet Mask"),
                                            "CGigeInterface::checkDeviceIPAddr"));
        device.addMeta("Interface Name", m_name);
    }
    return true;
}

void CGigeInterface::getInformation(CTLInfo& info) { info = m_info; }

void CGigeInterface::getDeviceList(std::vector<CTLInfo>& list) { list = m_devices; }

std::string CGigeInterface::getName() { return m_name; }

// The pointer leads into m_devices, so it holds only until the next discovery refills that list.
// Null means no entry equals the record.
CTLInfo* CGigeInterface::findDevice(CTLInfo const& device)
{
    for (CTLInfo& entry : m_devices) {
        if (entry == device)
            return &entry;
    }
    return nullptr;
}

bool CGigeInterface::checkDeviceIPAddr(CTLInfo const& device)
{
    return m_card.reaches(metaOrEmpty(device, "IP Address"), metaOrEmpty(device, "Subnet Mask"),
                          "CGigeInterface::checkDeviceIPAddr");
}

bool CGigeInterface::getMTUValue(unsigned int& mtu) { return m_card.mtu(mtu, "CGigeInterface::getMTUValue"); }

bool CGigeInterface::isGigEDriverInstalled()
{
    std::string text;
    // The text only shows whether the card has a MAC at all; the six bytes for the driver query
    // come from m_card.
    if (!m_info.getMetaValue("MAC", text))
        return false;
    unsigned char mac[6] = {};
    m_card.driverAddress(mac, "CGigeInterface::isGigEDriverInstalled");
    return ::isDriverInstalled(mac);
}

// Null is returned when there is no memory for the object itself; an exception thrown in the
// constructor still reaches the caller.
CGigeInterface* CGigeInterface::create(CTLInfo const& info) { return new (std::nothrow) CGigeInterface(info); }

char const* CGigeInterface::CFactory::getClassID() { return kClassId; }

ITLInterface* CGigeInterface::CFactory::create(CTLInfo const& info)
{
    return Component::TSingletonFactory<CGigeInterfaceAdaptorTag, CGigeInterface, CTLInfo>::create(info);
}

bool isValidIpAddress(char const* text)
{
    if (!text)
        return false;
    std::vector<std::string> parts;
    std::string part;
    for (char const* p = text;; ++p) {
        // The closing zero ends a part just as a dot does, so the last part is stored before the
        // loop is left. "10.0.0" gives three parts and is refused below.
        if (*p == '.' || *p == 0) {
            parts.push_back(part);
            part.clear();
            if (*p == 0)
                break;
        } else {
            part += *p;
        }
    }
    if (parts.size() != 4)
        return false;
    int first = 0;
    if (std::sscanf(parts[0].c_str(), "%d", &first) != 1)
        return false;
    return first >= 1 && first <= 255;
}

bool isUnicastIpAddress(std::string const& text)
{
    std::size_t const dot = text.find('.');
    if (dot == std::string::npos)
        return false;
    int first = 0;
    if (std::sscanf(text.substr(0, dot).c_str(), "%d", &first) != 1)
        return false;
    return first < 224;
}

// The mask comes in network byte order and is turned to host order for the core's check.
bool isValidSubnetMask(unsigned int mask) { return GigeCore::isValidSubnetMask(Netkit::Detail::netToHost32(mask)); }

bool parseDottedAddress(char const* text, unsigned int& address)
{
    std::uint32_t value = 0;
    if (!GigeCore::parseDotted(text, value, true))
        return false;
    // Written only after a successful parse, so the caller's value survives a text that is
    // refused.
    address = value;
    return true;
}

namespace Detail {

// Records are appended to what cards already holds, and a failed listing leaves it as it was.
bool listNetworkCards(std::vector<CTLInfo>& cards)
{
    std::vector<GigeCore::HostCard> host;
    if (!GigeCore::listHostCards(host))
        return false;
    for (GigeCore::HostCard const& card : host) {
        CTLInfo record;
        record.addMeta("Description", card.description);
        record.addMeta("MAC", GigeCore::macText(card.mac));
        record.addMeta("IP Address", card.ip);
        record.addMeta("Subnet Mask", card.mask);
        record.addMeta("Default Gateway", card.gateway);
        cards.push_back(record);
    }
    return true;
}

}  // namespace Detail

}  // namespace VQGenTL
}  // namespace Corvane
