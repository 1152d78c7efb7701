/*
 * Lists the host's network adapters on Windows by way of GetAdaptersInfo and turns each into a
 * metadata record. Only the first address, mask and gateway of an adapter enter its record.
 */
#include "klgenapi/GigEInterface.h"

#include "klgenapi/GenError.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

namespace {

std::string macText(BYTE const* address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2], address[3],
                  address[4], address[5]);
    return text;
}

}  // namespace

bool listNetworkCards(std::vector<CTLInfo>& cards)
{
    // The first try has room for one adapter. With more, the call reports an overflow and writes
    // the size it needs into size, which the second try uses.
    ULONG size = sizeof(IP_ADAPTER_INFO);
    IP_ADAPTER_INFO* info = static_cast<IP_ADAPTER_INFO*>(std::malloc(size));
    if (!info)
        return false;
    DWORD rc = GetAdaptersInfo(info, &size);
    if (rc == ERROR_BUFFER_OVERFLOW) {
        // Nothing in the small buffer is worth keeping, so it is freed and a new one taken instead
        // of growing it.
        std::free(info);
        info = static_cast<IP_ADAPTER_INFO*>(std::malloc(size));
        if (!info)
            return false;
        rc = GetAdaptersInfo(info, &size);
    }
    // No card at all is a list of none.
    if (rc == ERROR_NO_DATA) {
        std::free(info);
        return true;
    }
    if (rc != NO_ERROR) {
        std::free(info);
        return false;
    }
    for (IP_ADAPTER_INFO* adapter = info; adapter; adapter = adapter->Next) {
        CTLInfo card;
        card.addMeta("Description", adapter->Description);
        card.addMeta("MAC", macText(adapter->Address));
        card.addMeta("IP Address", adapter->IpAddressList.IpAddress.String);
        card.addMeta("Subnet Mask", adapter->IpAddressList.IpMask.String);
        card.addMeta("Default Gateway", adapter->GatewayList.IpAddress.String);
        cards.push_back(card);
    }
    // The records were filled in before this point; adapter pointers lead into this block and end
    // with it.
    std::free(info);
    return true;
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
