/*
 * Lists the network adapters on Windows through GetAdaptersInfo and appends one record for each.
 * The result is the number appended; 0 means no adapters or a failed system call.
 */
#include "klgenapi/GenError.h"
#include "klgenapi/GenHost.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstdio>

namespace KLGenApi {

using namespace Detail;
using Corvane::VQGenTL::CTLInfo;

unsigned int getNetInfo(std::vector<CTLInfo>& records)
{
    ULONG size = sizeof(IP_ADAPTER_INFO);
    std::vector<unsigned char> buffer(size);
    DWORD rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    // The first call has room for one adapter. If more is needed, Windows puts the required size
    // into size and the second call uses a buffer grown to that.
    if (rc == ERROR_BUFFER_OVERFLOW) {
        buffer.assign(size, 0);
        rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (rc == ERROR_NO_DATA) {
        KLGEN_FAIL(reportWarn, 0x10000006, "Not Find Net Interface.\n");
        return 0;
    }
    if (rc != NO_ERROR)
        return 0;
    unsigned int count = 0;
    // The adapters are linked inside buffer, so it must outlive this loop.
    for (IP_ADAPTER_INFO* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        char mac[32];
        BYTE const* a = adapter->Address;
        std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
        CTLInfo record;
        record.addMeta("Description", adapter->Description);
        record.addMeta("MAC", mac);
        // Only the first address in the list is recorded. CGenInterface::discovery looks it up
        // under this same key.
        record.addMeta("IP Address", adapter->IpAddressList.IpAddress.String);
        record.addMeta("Subnet Mask", adapter->IpAddressList.IpMask.String);
        record.addMeta("Default Gateway", adapter->GatewayList.IpAddress.String);
        records.push_back(record);
        ++count;
    }
    return count;
}

}  // namespace KLGenApi
