/*
 * Lists the host's network cards, USB host controllers and Camera Link interfaces as CTLInfo
 * records on Linux. The network path walks getifaddrs, merges the entries of each interface into
 * one card, adds the gateway found in /proc/net/route and hands the cards to
 * Detail::appendCardRecords. The USB and Camera Link paths leave the record building to shared
 * Detail functions. No state is kept here between calls.
 */
#include "klsdk/SystemImplWin32.h"

#include "Vedov/PrintLog.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace Corvane {
namespace GenIVoz {

namespace {

// Gives an empty string for a null or non-IPv4 address; the null test matters because getifaddrs
// may leave a netmask null.
std::string dotted(sockaddr const* address)
{
    if (!address || address->sa_family != AF_INET)
        return std::string();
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
    // The first line of /proc/net/route holds column headings, not a route.
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name;
        unsigned int destination = 0, gateway = 0, flags = 0;
        // std::hex stays in force for all three numbers. On a little-endian host 0101A8C0 is read
        // as 0x0101A8C0, whose bytes in memory are C0 A8 01 01, so it prints as 192.168.1.1.
        fields >> name >> std::hex >> destination >> gateway >> flags;
        // Destination 0 marks a default route and gateway 0 a route without a next hop; the count
        // test keeps a later route from replacing the first.
        if (!fields || destination != 0 || gateway == 0 || gateways.count(name))
            continue;
        in_addr address;
        address.s_addr = gateway;
        char text[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &address, text, sizeof text);
        gateways[name] = text;
    }
    return gateways;
}

}  // namespace

int CSystemImplPosix::getGigEInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0 || !list) {
        Vedov::logError("This machine has no network card!");
        return 0;
    }
    // Each name in the order the host lists it, with its hardware address
    // and its first IPv4 address.
    std::vector<std::string> order;
    std::map<std::string, SHostNetworkCard> cards;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        std::string const name = entry->ifa_name;
        // getifaddrs returns one entry per address, so the same name can come up several times;
        // only the first creates a card and fixes its place in the order.
        if (!cards.count(name)) {
            SHostNetworkCard card;
            card.description = name;
            // An interface that brings no hardware address of at least six bytes keeps this
            // all-zero one.
            std::memset(card.mac, 0, sizeof card.mac);
            cards[name] = card;
            order.push_back(name);
        }
        SHostNetworkCard& card = cards[name];
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            sockaddr_ll const* link = reinterpret_cast<sockaddr_ll const*>(entry->ifa_addr);
            if (link->sll_halen >= 6) {
                std::memcpy(card.mac, link->sll_addr, 6);
            }
        } else if (entry->ifa_addr->sa_family == AF_INET && card.ip.empty()) {
            card.ip = dotted(entry->ifa_addr);
            card.mask = dotted(entry->ifa_netmask);
        }
    }
    // Names and addresses have been copied into strings and cards by now, so nothing points into
    // the list any more.
    freeifaddrs(list);
    if (order.empty()) {
        Vedov::logError("This machine has no network card!");
        return 0;
    }
    std::map<std::string, std::string> const gateways = defaultGateways();
    std::vector<SHostNetworkCard> listed;
    for (std::size_t i = 0; i < order.size(); ++i) {
        SHostNetworkCard card = cards[order[i]];
        std::map<std::string, std::string>::const_iterator gw = gateways.find(order[i]);
        card.gateway = gw == gateways.end() ? std::string("0.0.0.0") : gw->second;
        // An interface without an IPv4 address is still listed, with zero addresses in place of
        // empty strings.
        if (card.ip.empty()) {
            card.ip = "0.0.0.0";
            card.mask = "0.0.0.0";
        }
        listed.push_back(card);
    }
    return Detail::appendCardRecords(listed, infos);
}

int CSystemImplPosix::getUsbInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos)
{
    std::vector<SUsbHostControllerInfo> controllers;
    CUsbHostEnumerator::getInstance().enumerateHostControllers(controllers);
    return Detail::appendUsbRecords(controllers, infos);
}

int CSystemImplPosix::getCLInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos)
{
    return Detail::appendCameraLinkRecords(infos);
}

}  // namespace GenIVoz
}  // namespace Corvane
