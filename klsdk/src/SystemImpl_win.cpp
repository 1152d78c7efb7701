/*
 * Lists the host's network cards, USB host controllers and Camera Link interfaces as CTLInfo
 * records on Windows. Network cards come from GetAdaptersInfo, are turned into SHostNetworkCard
 * entries and go to Detail::appendCardRecords; the other two kinds go straight through shared
 * helpers.
 */
#include "klsdk/SystemImplWin32.h"

#include "Vedov/PrintLog.h"

#include "klsdk/SdkLog.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdlib>
#include <cstring>

namespace Corvane {
namespace GenIVoz {

int CSystemImplWin32::getGigEInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos)
{
    // Room for one adapter is only a first try: with more, the call returns ERROR_BUFFER_OVERFLOW
    // and writes the needed byte count into size, which the second allocation uses.
    ULONG size = sizeof(IP_ADAPTER_INFO);
    IP_ADAPTER_INFO* buffer = static_cast<IP_ADAPTER_INFO*>(std::calloc(1, size));
    if (!buffer)
        return 0;
    DWORD result = GetAdaptersInfo(buffer, &size);
    if (result == ERROR_NO_DATA) {
        std::free(buffer);
        Vedov::logError("This machine has no network card!");
        return 0;
    }
    if (result == ERROR_BUFFER_OVERFLOW) {
        std::free(buffer);
        buffer = static_cast<IP_ADAPTER_INFO*>(std::calloc(1, size));
        if (!buffer)
            return 0;
        result = GetAdaptersInfo(buffer, &size);
        // A buffer the second call did not fill holds no adapter: list none.
        if (result != NO_ERROR) {
            std::free(buffer);
            return static_cast<int>(infos.size());
        }
    }
    std::vector<SHostNetworkCard> cards;
    // The adapters are chained inside the one buffer, so the single free after the loop releases
    // them all.
    for (IP_ADAPTER_INFO* adapter = buffer; adapter; adapter = adapter->Next) {
        SHostNetworkCard card;
        card.description = adapter->Description;
        std::memset(card.mac, 0, sizeof card.mac);
        std::memcpy(card.mac, adapter->Address, sizeof card.mac);
        // IpAddressList and GatewayList are themselves chains; only the first address, mask and
        // gateway of an adapter are taken.
        card.ip = adapter->IpAddressList.IpAddress.String;
        card.mask = adapter->IpAddressList.IpMask.String;
        card.gateway = adapter->GatewayList.IpAddress.String;
        cards.push_back(card);
    }
    std::free(buffer);
    return Detail::appendCardRecords(cards, infos);
}

int CSystemImplWin32::getUsbInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos)
{
    std::vector<SUsbHostControllerInfo> controllers;
    CUsbHostEnumerator::getInstance().enumerateHostControllers(controllers);
    return Detail::appendUsbRecords(controllers, infos);
}

int CSystemImplWin32::getCLInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos)
{
    return Detail::appendCameraLinkRecords(infos);
}

}  // namespace GenIVoz
}  // namespace Corvane
