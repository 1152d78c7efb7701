#include "klgenapi/GigEInterface.h"

#include "klgenapi/GenError.h"

#include <arpa/inet.h>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <cstdio>
#include <sstream>
#include <string>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

namespace {

// Asked of the kernel rather than read from /sys, which shows the
// interfaces of the namespace that mounted it.
bool interfaceRequest(char const* name, unsigned long request, ifreq& answer)
{
    // No data passes through this socket; the ioctl just needs a descriptor to be asked on.
    int const fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    std::memset(&answer, 0, sizeof answer);
    std::snprintf(answer.ifr_name, sizeof answer.ifr_name, "%s", name);
    bool const ok = ::ioctl(fd, request, &answer) == 0;
    ::close(fd);
    return ok;
}

std::string hardwareAddress(char const* name)
{
    ifreq answer;
    if (!interfaceRequest(name, SIOCGIFHWADDR, answer))
        return "";
    unsigned char const* b = reinterpret_cast<unsigned char const*>(answer.ifr_hwaddr.sa_data);
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    return text;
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
    // The first line of the table holds the column titles.
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway;
        fields >> iface >> destination >> gateway;
        if (iface == name && destination == "00000000") {
            in_addr address;
            // The table prints the address as the hex value of the word in memory, which is
            // already in network order, so it goes into s_addr without a swap. On a little-endian
            // host 0101A8C0 becomes 192.168.1.1.
            address.s_addr = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
            return dotted(address);
        }
    }
    return "0.0.0.0";
}

}  // namespace

bool listNetworkCards(std::vector<CTLInfo>& cards)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before its
        // family is read. An interface with several IPv4 addresses yields one record for each.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        std::string const name = entry->ifa_name;
        CTLInfo card;
        card.addMeta("Description", name);
        card.addMeta("MAC", hardwareAddress(name.c_str()));
        card.addMeta("IP Address", dotted(reinterpret_cast<sockaddr_in const*>(entry->ifa_addr)->sin_addr));
        card.addMeta("Subnet Mask", entry->ifa_netmask
                                        ? dotted(reinterpret_cast<sockaddr_in const*>(entry->ifa_netmask)->sin_addr)
                                        : std::string("0.0.0.0"));
        card.addMeta("Default Gateway", defaultGateway(name));
        cards.push_back(card);
    }
    // The records hold text made from the entries, so the list can go once the loop is done.
    freeifaddrs(list);
    return true;
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
