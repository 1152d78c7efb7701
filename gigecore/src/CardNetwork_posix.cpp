/*
 * Lists the host's network cards and finds a card's MTU on Linux. Both jobs walk the getifaddrs
 * list, where one interface appears once for each of its addresses, so listHostCards merges the
 * entries by name before it adds the gateways from the routing table. cardMtu instead picks an
 * interface by its hardware address and asks the kernel about it by name. Each function frees the
 * list on every path once it has one.
 */
#include "gigecore/CardNetwork.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace GigeCore {

namespace {

// Anything but an IPv4 address, a missing netmask included, reads as all zeros.
std::string dotted(sockaddr const* address)
{
    if (!address || address->sa_family != AF_INET)
        return "0.0.0.0";
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in const*>(address)->sin_addr, text, sizeof text);
    return text;
}

// The first default route's gateway of each interface, from the kernel's
// routing table (addresses in the kernel's byte order, in hexadecimal).
std::map<std::string, std::string> defaultGateways()
{
    std::map<std::string, std::string> gateways;
    std::ifstream routes("/proc/net/route");
    std::string line;
    // The table's first line holds column titles, not a route.
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name;
        unsigned int destination = 0, gateway = 0;
        fields >> name >> std::hex >> destination >> gateway;
        // A default route has destination 0. One without a gateway is passed over, and a name
        // already stored keeps its first gateway.
        if (!fields || destination != 0 || gateway == 0 || gateways.count(name))
            continue;
        in_addr address;
        // The number goes in without a byte swap: on a little-endian host 0101A8C0 is stored as
        // the bytes C0 A8 01 01, which is 192.168.1.1.
        address.s_addr = gateway;
        char text[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &address, text, sizeof text);
        gateways[name] = text;
    }
    return gateways;
}

}  // namespace

// Appends to cards without clearing it, and leaves it untouched when the system gives no list.
bool listHostCards(std::vector<HostCard>& cards)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    // Each name in the order the host lists it, with its hardware address
    // and its first IPv4 address.
    std::vector<std::string> order;
    std::map<std::string, HostCard> byName;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        std::string const name = entry->ifa_name;
        if (!byName.count(name)) {
            HostCard card = HostCard();
            card.description = name;
            byName[name] = card;
            order.push_back(name);
        }
        HostCard& card = byName[name];
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            sockaddr_ll const* link = reinterpret_cast<sockaddr_ll const*>(entry->ifa_addr);
            // A longer hardware address is cut to its first six bytes here, whereas cardMtu passes
            // over any that is not exactly six.
            if (link->sll_halen >= 6)
                std::memcpy(card.mac, link->sll_addr, 6);
        } else if (entry->ifa_addr->sa_family == AF_INET && card.ip.empty()) {
            card.ip = dotted(entry->ifa_addr);
            card.mask = dotted(entry->ifa_netmask);
        }
    }
    freeifaddrs(list);
    std::map<std::string, std::string> const gateways = defaultGateways();
    for (std::string const& name : order) {
        HostCard card = byName[name];
        auto const gateway = gateways.find(name);
        card.gateway = gateway == gateways.end() ? std::string("0.0.0.0") : gateway->second;
        // A card without an IPv4 address is still listed, with zeros for address and mask.
        if (card.ip.empty())
            card.ip = card.mask = "0.0.0.0";
        cards.push_back(card);
    }
    return true;
}

// mac is compared as text, so it must be lower-case hexadecimal with colons, such as
// 00:1a:2b:3c:4d:5e. interfaces counts the link-level entries even when none matches; mtu is
// written only on success.
bool cardMtu(std::string const& mac, unsigned int& mtu, long& interfaces)
{
    interfaces = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_PACKET)
            ++interfaces;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET)
            continue;
        sockaddr_ll const* link = reinterpret_cast<sockaddr_ll const*>(a->ifa_addr);
        if (link->sll_halen != 6)
            continue;
        char text[32];
        unsigned char const* b = link->sll_addr;
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
        if (mac != text)
            continue;
        // Asked of the kernel rather than read from /sys, which shows the
        // interfaces of the namespace that mounted it.
        int const fd = socket(AF_INET, SOCK_DGRAM, 0);
        // Leaves the loop rather than the function, so that the list is still freed.
        if (fd < 0)
            break;
        ifreq request;
        std::memset(&request, 0, sizeof request);
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", a->ifa_name);
        if (ioctl(fd, SIOCGIFMTU, &request) == 0) {
            mtu = static_cast<unsigned int>(request.ifr_mtu);
            found = true;
        }
        close(fd);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace GigeCore
