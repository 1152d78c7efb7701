/*
 * Turns what the host reports about its network cards, USB host controllers and Camera Link ports
 * into CTLInfo records of named text values. The CSystemImplWin32 methods at the end pick the
 * source, and the Detail helpers shape the result and append it to the caller's vector. USB takes
 * the longest route: device path to instance ID, instance ID to controller fields, fields to
 * sorted records. Except when no network card is found, the returned count is the size of the
 * whole vector, so it equals the number of new records only if the vector came in empty.
 */
#include "klsdk/SystemImplWin32.h"

#include "klsdk/SdkLog.h"

#include "Vedov/PrintLog.h"

#include "CLProtocol/CLPort.h"
#include "u3vkit/U3VDriver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <map>

namespace Corvane {
namespace GenIVoz {

CUsbHostEnumerator& CUsbHostEnumerator::getInstance()
{
    static CUsbHostEnumerator instance;
    return instance;
}

// The controllers come from U3vkit's view of the USB tree, the same one its
// interfaces scan (on Windows SetupAPI with the host-controller interface
// class and the driver-key request).
void CUsbHostEnumerator::enumerateHostControllers(std::vector<SUsbHostControllerInfo>& controllers)
{
    VQGenTL::IUsbTopologyAccess& topology = VQGenTL::usbTopologyAccess();
    std::vector<VQGenTL::SUsbHostController> found;
    topology.listHostControllers(found);
    for (std::size_t i = 0; i < found.size(); ++i) {
        // The handle is only a probe: a controller whose path cannot be opened is left out, and
        // nothing is read through the handle before it is closed.
        VQGenTL::U3VHandle handle = topology.openPath(found[i].path);
        if (!handle)
            continue;
        topology.closePath(handle);
        if (found[i].driverKey.empty())
            continue;
        controllers.push_back(
            Detail::controllerFromInstanceId(Detail::instanceIdFromInterfacePath(found[i].path), found[i].description));
    }
}

namespace Detail {

namespace {
std::string hexText(unsigned int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}
}  // namespace

// The IDs are parsed as hex and printed without leading zeros, the revision in decimal:
// "PCI\VEN_1234&DEV_00AB&SUBSYS_00010002&REV_10" gives "0x1234", "0xAB", "0x10002" and "16".
// Parsing stops at the first mismatch, and the fields not reached stay zero.
SUsbHostControllerInfo controllerFromInstanceId(std::string const& instanceId, std::string const& description)
{
    unsigned int vendor = 0, device = 0, subsystem = 0, revision = 0;
    std::sscanf(instanceId.c_str(), "PCI\\VEN_%x&DEV_%x&SUBSYS_%x&REV_%x", &vendor, &device, &subsystem, &revision);
    SUsbHostControllerInfo info;
    info.vendorId = hexText(vendor);
    info.deviceId = hexText(device);
    info.subsystemId = hexText(subsystem);
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(revision));
    info.revision = text;
    info.speed = "Super";
    info.description = description;
    return info;
}

// For example "\\?\pci#ven_1234&dev_00ab#3&1#{guid}" becomes "PCI\VEN_1234&DEV_00AB\3&1". The
// upper-casing matters because controllerFromInstanceId matches its literal "PCI\VEN_" text case
// by case.
std::string instanceIdFromInterfacePath(std::string const& path)
{
    std::string id = path;
    if (id.compare(0, 4, "\\\\?\\") == 0 || id.compare(0, 4, "\\\\.\\") == 0)
        id.erase(0, 4);
    // The search runs from the end, so only the trailing interface class is cut; a path without
    // one is kept whole.
    std::string::size_type const guid = id.rfind("#{");
    if (guid != std::string::npos)
        id.erase(guid);
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (id[i] == '#')
            id[i] = '\\';
        else
            id[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
    }
    return id;
}

int appendUsbRecords(std::vector<SUsbHostControllerInfo> controllers, std::vector<VQGenTL::CTLInfo>& infos)
{
    // The IDs compare as text, not as numbers, so "0x1234" comes before "0xAB" but "0x10" also
    // comes before "0x9". The vector was passed by value, so the caller's order is untouched.
    std::sort(controllers.begin(), controllers.end(),
              [](SUsbHostControllerInfo const& a, SUsbHostControllerInfo const& b) { return a.deviceId < b.deviceId; });
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        VQGenTL::CTLInfo info;
        info.addMeta("Description", controllers[i].description);
        info.addMeta("Vendor ID", controllers[i].vendorId);
        info.addMeta("Device ID", controllers[i].deviceId);
        info.addMeta("Subsystem ID", controllers[i].subsystemId);
        info.addMeta("Revision", controllers[i].revision);
        info.addMeta("Speed", controllers[i].speed);
        infos.push_back(info);
    }
    return static_cast<int>(infos.size());
}

int appendCardRecords(std::vector<SHostNetworkCard> const& cards, std::vector<VQGenTL::CTLInfo>& infos)
{
    // Keying by the MAC text does two jobs: a MAC listed twice keeps only its first entry, with
    // that entry's IP address, and the records come out in MAC order instead of the order of the
    // cards.
    std::map<std::string, VQGenTL::CTLInfo> byMac;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        unsigned char const* m = cards[i].mac;
        char mac[32];
        std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
        if (byMac.count(mac))
            continue;
        VQGenTL::CTLInfo info;
        info.addMeta("Description", cards[i].description);
        info.addMeta("MAC", mac);
        info.addMeta("IP Address", cards[i].ip);
        info.addMeta("Subnet Mask", cards[i].mask);
        info.addMeta("Default Gateway", cards[i].gateway);
        byMac.insert(std::make_pair(std::string(mac), info));
    }
    for (std::map<std::string, VQGenTL::CTLInfo>::iterator it = byMac.begin(); it != byMac.end(); ++it)
        infos.push_back(it->second);
    return static_cast<int>(infos.size());
}

int appendHostCardRecords(std::vector<VQGenTL::CTLInfo>& infos)
{
    std::vector<SHostNetworkCard> cards;
    // A failed listing and an empty one are treated alike: the error is logged, infos stays as it
    // was and the answer is 0.
    if (!GigeCore::listHostCards(cards) || cards.empty()) {
        Vedov::logError("This machine has no network card!");
        return 0;
    }
    return appendCardRecords(cards, infos);
}

// The ID is split at its first '#': "Acme#Port#1" gives vendor "Acme" and port "Port#1". Without a
// '#' the whole ID serves as both names.
VQGenTL::CTLInfo cameraLinkPortRecord(std::string const& portId)
{
    VQGenTL::CTLInfo info;
    info.addMeta("Port ID", portId);
    std::string::size_type const hash = portId.find('#');
    info.addMeta("Vendor Name", hash == std::string::npos ? portId : portId.substr(0, hash));
    info.addMeta("Port Name", hash == std::string::npos ? portId : portId.substr(hash + 1));
    return info;
}

int appendCameraLinkRecords(std::vector<VQGenTL::CTLInfo>& infos)
{
    // An exception derived from std::exception ends the listing but does not leave this function;
    // records appended before it stay in infos and are counted.
    try {
        ::GenIVoz::gcstring_vector ports;
        CLProtocol::CCLPort::GetPortIDs(ports);
        for (std::size_t i = 0; i < ports.size(); ++i)
            infos.push_back(cameraLinkPortRecord(ports[i].c_str()));
    } catch (std::exception const& e) {
        KLSDK_FAIL(logLevelError, 8, "exception:%s\n", e.what());
    }
    return static_cast<int>(infos.size());
}

}  // namespace Detail

int CSystemImplWin32::getGigEInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos)
{
    return Detail::appendHostCardRecords(infos);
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
