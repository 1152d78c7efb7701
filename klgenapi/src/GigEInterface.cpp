#include "klgenapi/GigEInterface.h"

#include "klgenapi/GigEDriverClient.h"

#include "klgenapi/GenError.h"
#include "klgenapi/GigEProtocol.h"
#include "Netkit/SockPlatform.h"

#include "Component/SingletonFactory.h"

#include "gigecore/CardNetwork.h"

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

std::string metaOrEmpty(CTLInfo const& info, char const* key)
{
    std::string value;
    info.getMetaValue(key, value);
    return value;
}

}  // namespace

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
    if (m_started) {
        m_started = false;
        Netkit::Detail::sockLibraryStop();
    }
    return true;
}

char const* CGigeSystem::CFactory::getClassID() { return kClassId; }

CGigeInterface::CGigeInterface(CTLInfo const& info) : m_protocol(new CGigEProtocol), m_info(info)
{
    m_name = "Network Card Interface";
    std::string value;
    if (m_info.getMetaValue("MAC", value))
        m_name += " " + value;
    if (m_info.getMetaValue("IP Address", value))
        m_name += "[" + value + "]";
}

CGigeInterface::~CGigeInterface() { delete m_protocol; }

void CGigeInterface::destroy() { delete this; }

Vedov::CVersion CGigeInterface::getVersion() { return Vedov::CVersion("GevkitInterface", 0, 0, 1, "", kBuildDate); }

CTLInfo CGigeInterface::getKey() const { return m_info; }

bool CGigeInterface::discoveryDeviceList()
{
    std::string const address = metaOrEmpty(m_info, "IP Address");
    if (m_protocol->setLocalAddr(address.c_str(), 0) != 0) {
        KLGEN_LOG(reportError, "set local address %s error\n", address.c_str());
        return false;
    }
    if (m_protocol->setRemoteAddr("255.255.255.255", kGvcpPort) != 0) {
        KLGEN_LOG(reportError, "set remote address %s error\n", "255.255.255.255");
        return false;
    }
    m_devices.clear();
    m_protocol->setTimeout(50000);
    bool const found = m_protocol->discovery(m_devices);
    for (CTLInfo& device : m_devices) {
        device.addMeta("IP Configuration", checkDeviceIPAddr(device) ? "Valid" : "Invalid On This Interface");
        device.addMeta("Interface Name", m_name);
    }
    return found;
}

void CGigeInterface::getInformation(CTLInfo& info) { info = m_info; }

void CGigeInterface::getDeviceList(std::vector<CTLInfo>& list) { list = m_devices; }

std::string CGigeInterface::getName() { return m_name; }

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
    using Netkit::Detail::inetAddr;
    unsigned int const cardIp = inetAddr(metaOrEmpty(m_info, "IP Address").c_str());
    unsigned int const cardMask = inetAddr(metaOrEmpty(m_info, "Subnet Mask").c_str());
    unsigned int const deviceIp = inetAddr(metaOrEmpty(device, "IP Address").c_str());
    unsigned int const deviceMask = inetAddr(metaOrEmpty(device, "Subnet Mask").c_str());
    using Netkit::Detail::netToHost32;
    GigeCore::CardReach const reach = GigeCore::cameraReach(netToHost32(cardIp), netToHost32(cardMask),
                                                            netToHost32(deviceIp), netToHost32(deviceMask));
    if (reach == GigeCore::CardReach::badMask)
        KLGEN_LOG(reportError, "interface NetMask Addr or device NetMask Addr is Invalid\n");
    return reach == GigeCore::CardReach::onNetwork;
}

bool CGigeInterface::getMTUValue(unsigned int& mtu)
{
    long interfaces = 0;
    bool const found = GigeCore::cardMtu(metaOrEmpty(m_info, "MAC"), mtu, interfaces);
    KLGEN_LOG(reportInfo, "Number of entries: %ld\n", interfaces);
    return found;
}

bool CGigeInterface::isGigEDriverInstalled()
{
    std::string text;
    if (!m_info.getMetaValue("MAC", text))
        return false;
    unsigned char mac[6] = {};
    int const read = std::sscanf(text.c_str(), "%02hhx:%02hhx:%02hhx:%02hhx:%02hhx:%02hhx", &mac[0], &mac[1], &mac[2],
                                 &mac[3], &mac[4], &mac[5]);
    if (read < 6)
        KLGEN_LOG(reportError, "device mac address error %s\n", text.c_str());
    return ::isDriverInstalled(mac);
}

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

bool isValidSubnetMask(unsigned int mask) { return GigeCore::isValidSubnetMask(Netkit::Detail::netToHost32(mask)); }

bool parseDottedAddress(char const* text, unsigned int& address)
{
    if (!text)
        return false;
    unsigned int value = 0;
    char const* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.')
                return false;
            ++p;
        }
        if (*p < '0' || *p > '9')
            return false;
        unsigned int octet = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            octet = octet * 10 + static_cast<unsigned int>(*p - '0');
            if (++digits > 3 || octet > 255)
                return false;
            ++p;
        }
        value = (value << 8) | octet;
    }
    if (*p != 0)
        return false;
    address = value;
    return true;
}

namespace Detail {

bool listNetworkCards(std::vector<CTLInfo>& cards)
{
    std::vector<GigeCore::HostCard> host;
    if (!GigeCore::listHostCards(host))
        return false;
    for (GigeCore::HostCard const& card : host) {
        char mac[32];
        unsigned char const* m = card.mac;
        std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
        CTLInfo record;
        record.addMeta("Description", card.description);
        record.addMeta("MAC", mac);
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
