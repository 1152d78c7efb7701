/*
 * Answers questions about the host's network interfaces from Linux sources: getifaddrs for
 * addresses and masks, /sys/class/net for MAC and MTU, /proc/net/route for the gateway.
 * listNetworkCards turns the result into cards of text values, and interfaceMtu goes back from a
 * MAC text to the interface. Both read the MAC from the same sysfs file, so a MAC taken from a
 * card matches as it stands.
 */
#include "GigEInterface.h"

#include "GenError.h"

#include <arpa/inet.h>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>
#include <string>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

namespace {

// A missing or unreadable file gives an empty string, not an error.
std::string readLine(std::string const& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string dotted(in_addr const& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The default route's gateway of an interface, from the kernel's table.
std::string defaultGateway(std::string const& name)
{
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway;
        fields >> iface >> destination >> gateway;
        if (iface == name && destination == "00000000") {
            in_addr address;
            // The kernel prints the address word in host order, so the parsed number goes into
            // s_addr unswapped: on a little-endian machine "0100000A" becomes the bytes 0A 00 00
            // 01 in memory, which is network order.
            address.s_addr = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
            return dotted(address);
        }
    }
    return "0.0.0.0";
}

} // namespace

// Appends one card per IPv4 address, so an interface with two addresses appears twice. False means
// only that the system query failed; finding no card is still true.
bool listNetworkCards(std::vector<CTLInfo>& cards)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // ifa_addr can be null for an interface without an address, so it is tested before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        std::string const name = entry->ifa_name;
        CTLInfo card;
        card.addMeta("Description", name);
        card.addMeta("MAC", readLine("/sys/class/net/" + name + "/address"));
        card.addMeta("IP Address", dotted(reinterpret_cast<sockaddr_in const*>(entry->ifa_addr)->sin_addr));
        card.addMeta("Subnet Mask",
                     entry->ifa_netmask ? dotted(reinterpret_cast<sockaddr_in const*>(entry->ifa_netmask)->sin_addr)
                                        : std::string("0.0.0.0"));
        card.addMeta("Default Gateway", defaultGateway(name));
        cards.push_back(card);
    }
    freeifaddrs(list);
    return true;
}

// Leaves mtu untouched when it returns false. The comparison is an exact text match, so case and
// separators count.
bool interfaceMtu(std::string const& mac, unsigned int& mtu)
{
    struct if_nameindex* names = if_nameindex();
    if (!names)
        return false;
    unsigned long rows = 0;
    for (struct if_nameindex* n = names; n->if_index != 0; ++n)
        ++rows;
    KLGEN_LOG(KLGenApi::Detail::reportInfo, "Number of entries: %ld\n", static_cast<long>(rows));
    bool found = false;
    for (struct if_nameindex* n = names; n->if_index != 0 && !found; ++n) {
        std::string const folder = std::string("/sys/class/net/") + n->if_name;
        if (readLine(folder + "/address") != mac)
            continue;
        std::string const value = readLine(folder + "/mtu");
        if (value.empty())
            continue;
        mtu = static_cast<unsigned int>(std::stoul(value));
        found = true;
    }
    if_freenameindex(names);
    return found;
}

bool filterDriverServes(unsigned char const*)
{
    // The filter driver is a Windows driver.
    return false;
}

} // namespace Detail
} // namespace VQGenTL
} // namespace Corvane
