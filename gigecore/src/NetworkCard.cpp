/*
 * Answers questions about one local network card, known by its address, mask and MAC as text:
 * which cameras a broadcast from it finds, whether a camera's address is within its reach, what
 * its MTU is, and whether a new address may be given to a camera. The text is parsed anew at each
 * use, with parseDotted for addresses and parseMac for the MAC. Messages go to the card's log
 * under the caller's where.
 */
#include "gigecore/NetworkCard.h"

#include "gigecore/CardNetwork.h"

#include <cstdio>
#include <utility>

namespace GigeCore {

namespace {

// The wait for each discovery answer, as the control clients' own.
unsigned long long const kAnswerWaitUs = 50000;

std::uint32_t addressOrNone(std::string const& text)
{
    std::uint32_t address = 0;
    return parseDotted(text.c_str(), address, true) ? address : 0xFFFFFFFFu;
}

}  // namespace

bool parseDotted(char const* text, std::uint32_t& address, bool zeroFirst)
{
    if (!text)
        return false;
    std::uint32_t value = 0;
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
            // Tested after each digit, so octet never passes 2559 and a long run of digits cannot
            // overflow it.
            if (++digits > 3 || octet > 255)
                return false;
            ++p;
        }
        if (part == 0 && octet == 0 && !zeroFirst)
            return false;
        value = (value << 8) | octet;
    }
    if (*p != 0)
        return false;
    address = value;
    return true;
}

bool parseMac(std::string const& text, unsigned char mac[6])
{
    // Six pairs must be read, though text after the sixth is not looked at. On failure the first
    // bytes of mac may already be overwritten.
    return std::sscanf(text.c_str(), "%02hhx:%02hhx:%02hhx:%02hhx:%02hhx:%02hhx", &mac[0], &mac[1], &mac[2], &mac[3],
                       &mac[4], &mac[5]) == 6;
}

std::string macText(unsigned char const mac[6])
{
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

NetworkCard::NetworkCard(std::string ip, std::string mask, std::string mac, CardLog& log)
    : m_ip(std::move(ip)), m_mask(std::move(mask)), m_mac(std::move(mac)), m_log(log)
{}

std::string NetworkCard::interfaceName(std::string const* mac, std::string const* ip)
{
    std::string name = "Network Card Interface";
    if (mac)
        name += " " + *mac;
    if (ip)
        name += "[" + *ip + "]";
    return name;
}

bool NetworkCard::findCameras(CameraFinder& finder, char const* where) const
{
    char text[128];
    if (!finder.bindTo(m_ip.c_str())) {
        std::snprintf(text, sizeof text, "set local address %s error", m_ip.c_str());
        m_log.note(CardLog::error, where, text);
        return false;
    }
    if (!finder.aimAtEveryone()) {
        m_log.note(CardLog::error, where, "set remote address 255.255.255.255 error");
        return false;
    }
    // Reached only with both addresses set; the result is the finder's own.
    return finder.broadcast(kAnswerWaitUs);
}

bool NetworkCard::reaches(std::string const& cameraIp, std::string const& cameraMask, char const* where) const
{
    CardReach const reach =
        cameraReach(addressOrNone(m_ip), addressOrNone(m_mask), addressOrNone(cameraIp), addressOrNone(cameraMask));
    // A bad mask is logged and still ends as not reachable, so configuration calls it invalid as
    // well.
    if (reach == CardReach::badMask)
        m_log.note(CardLog::error, where, "interface NetMask Addr or device NetMask Addr is Invalid");
    return reach == CardReach::onNetwork;
}

char const* NetworkCard::configuration(std::string const& cameraIp, std::string const& cameraMask,
                                       char const* where) const
{
    return reaches(cameraIp, cameraMask, where) ? "Valid" : "Invalid On This Interface";
}

bool NetworkCard::mtu(unsigned int& mtu, char const* where) const
{
    long interfaces = 0;
    bool const found = cardMtu(m_mac, mtu, interfaces);
    char text[64];
    std::snprintf(text, sizeof text, "Number of entries: %ld", interfaces);
    // The count is logged whether or not the card was found.
    m_log.note(CardLog::info, where, text);
    return found;
}

bool NetworkCard::driverAddress(unsigned char mac[6], char const* where) const
{
    if (parseMac(m_mac, mac))
        return true;
    std::string const text = "device mac address error " + m_mac;
    m_log.note(CardLog::error, where, text.c_str());
    return false;
}

NetworkCard::AddressCheck NetworkCard::checkNewAddress(char const* ip, char const* mask, char const* gateway,
                                                       std::string const& currentIp, std::string const& currentMask,
                                                       std::string const& currentGateway, char const* where) const
{
    // Logs one warning and gives the verdict, so the first test that fails ends the check.
    auto refuse = [&](char const* text) {
        m_log.refuse(CardLog::warning, 3, where, text);
        return addressRefused;
    };
    if (!ip || !mask || !gateway)
        return refuse("IpAddress or SubnetMask or Gateway is NULL.");
    // Every part must fit a byte: the socket library's parser would turn a
    // mask such as 255.255.255.300 into 255.255.255.255, and that is what
    // the camera would be sent. A gateway of 0.0.0.0 is a network without one.
    std::uint32_t address = 0, netmask = 0, router = 0;
    if (!parseDotted(ip, address, false) || !parseDotted(mask, netmask, false) || !parseDotted(gateway, router, true))
        return refuse("IP address, subnet mask or default gateway format error.");
    // A mask whose ones have gaps describes no subnet: the camera would take
    // it and be unreachable from then on.
    std::uint32_t const hostBits = ~netmask;
    if ((hostBits & (hostBits + 1u)) != 0)
        return refuse("The subnet mask must be contiguous: its ones first, then its zeros.");
    if ((address & netmask) == address)
        return refuse("Cannot assign the device IP Address to be the same as its subnet.");
    if ((address | hostBits) == address)
        return refuse("Cannot assign the device IP Address to be the broadcast address of its subnet.");
    if ((address >> 24) >= 224)
        return refuse("IP addresses in the 224.*.*.* to 255.*.*.* range cannot be assigned to a device.");
    if (m_ip == ip)
        return refuse("Device IP address should differ from Interface IP address.");
    std::uint32_t present = 0, presentMask = 0, presentRouter = 0;
    // Compared as numbers, so another spelling of the same address is no change. A current value
    // that does not parse makes the address count as new.
    if (parseDotted(currentIp.c_str(), present, true) && parseDotted(currentMask.c_str(), presentMask, true) &&
        parseDotted(currentGateway.c_str(), presentRouter, true) && present == address && presentMask == netmask &&
        presentRouter == router)
        return addressUnchanged;
    return addressNew;
}

}  // namespace GigeCore
