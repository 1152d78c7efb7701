#include "gigecore/CardNetwork.h"

#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace GigeCore {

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
