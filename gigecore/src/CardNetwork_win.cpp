/*
 * Lists the host's network cards and finds a card's MTU on Windows, through the IP Helper library.
 * Both functions offer a first buffer, and when the system finds it too small they allocate again
 * with the size it wrote back. The results are copied out before the buffer is freed.
 */
#include "gigecore/CardNetwork.h"

#include <winsock2.h>
#include <iphlpapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace GigeCore {

bool listHostCards(std::vector<HostCard>& cards)
{
    ULONG size = sizeof(IP_ADAPTER_INFO);
    IP_ADAPTER_INFO* buffer = static_cast<IP_ADAPTER_INFO*>(std::calloc(1, size));
    if (!buffer)
        return false;
    DWORD result = GetAdaptersInfo(buffer, &size);
    // size now holds the bytes needed for all adapters, where the first buffer had room for one.
    if (result == ERROR_BUFFER_OVERFLOW) {
        std::free(buffer);
        buffer = static_cast<IP_ADAPTER_INFO*>(std::calloc(1, size));
        if (!buffer)
            return false;
        result = GetAdaptersInfo(buffer, &size);
    }
    if (result != NO_ERROR) {
        std::free(buffer);
        // A host without adapters counts as success with nothing added.
        return result == ERROR_NO_DATA;
    }
    for (IP_ADAPTER_INFO* adapter = buffer; adapter; adapter = adapter->Next) {
        HostCard card = HostCard();
        card.description = adapter->Description;
        std::memcpy(card.mac, adapter->Address, sizeof card.mac);
        // Only the first address, mask and gateway of an adapter's lists are kept.
        card.ip = adapter->IpAddressList.IpAddress.String;
        card.mask = adapter->IpAddressList.IpMask.String;
        card.gateway = adapter->GatewayList.IpAddress.String;
        cards.push_back(card);
    }
    std::free(buffer);
    return true;
}

// mac must be lower-case hexadecimal with colons, as it is compared as text; mtu is written only
// when a row matches.
bool cardMtu(std::string const& mac, unsigned int& mtu, long& interfaces)
{
    interfaces = 0;
    ULONG size = 864;
    MIB_IFTABLE* table = static_cast<MIB_IFTABLE*>(std::malloc(size));
    if (!table)
        return false;
    if (GetIfTable(table, &size, FALSE) == ERROR_INSUFFICIENT_BUFFER) {
        std::free(table);
        table = static_cast<MIB_IFTABLE*>(std::malloc(size));
        if (!table)
            return false;
    }
    bool found = false;
    // The table is fetched again whether or not the first call already filled it, so one path
    // serves both cases.
    if (GetIfTable(table, &size, FALSE) == NO_ERROR) {
        interfaces = static_cast<long>(table->dwNumEntries);
        for (DWORD i = 0; i < table->dwNumEntries && !found; ++i) {
            MIB_IFROW const& row = table->table[i];
            char text[32];
            std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", row.bPhysAddr[0], row.bPhysAddr[1],
                          row.bPhysAddr[2], row.bPhysAddr[3], row.bPhysAddr[4], row.bPhysAddr[5]);
            if (mac == text) {
                mtu = row.dwMtu;
                found = true;
            }
        }
    }
    std::free(table);
    return found;
}

}  // namespace GigeCore
