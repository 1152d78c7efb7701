#include "gigecore/CardNetwork.h"

#include <winsock2.h>
#include <iphlpapi.h>

#include <cstdio>
#include <cstdlib>

namespace GigeCore {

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
