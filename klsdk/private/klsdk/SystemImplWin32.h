#pragma once

// The host listings of the registry: network cards, USB host controllers
// and Camera Link ports, each turned into the record that names the
// interface to the transport layer. CSystemImplWin32 asks Windows;
// CSystemImplPosix the same sources on other systems (cards from
// getifaddrs and the routing table).

#include "klsdk/SystemImpl.h"

#include <string>
#include <vector>

namespace Corvane {
namespace GenIVoz {

struct SUsbHostControllerInfo {
    std::string vendorId;
    std::string deviceId;
    std::string subsystemId;
    std::string revision;
    std::string speed;
    std::string description;
};

class CUsbHostEnumerator {
public:
    static CUsbHostEnumerator& getInstance();
    // Appends one record per host controller that could be read.
    void enumerateHostControllers(std::vector<SUsbHostControllerInfo>& controllers);
};

// One network card as the host describes it.
struct SHostNetworkCard {
    std::string description;
    unsigned char mac[6];
    std::string ip;
    std::string mask;
    std::string gateway;
};

namespace Detail {
// "PCI\VEN_…&DEV_…&SUBSYS_…&REV_…" into the controller's texts; fields the
// text does not reach read 0.
SUsbHostControllerInfo controllerFromInstanceId(std::string const& instanceId, std::string const& description);
// The instance id inside a device-interface path
// ("\\?\pci#ven_…#3&…#{guid}" gives "PCI\VEN_…\3&…").
std::string instanceIdFromInterfacePath(std::string const& path);
int appendUsbRecords(std::vector<SUsbHostControllerInfo> controllers, std::vector<VQGenTL::CTLInfo>& infos);
// Cards in MAC-text order, a repeated MAC dropped (the first one stays).
int appendCardRecords(std::vector<SHostNetworkCard> const& cards, std::vector<VQGenTL::CTLInfo>& infos);
VQGenTL::CTLInfo cameraLinkPortRecord(std::string const& portId);
// The Camera Link ports of the CLProtocol module; error 8 when it throws.
int appendCameraLinkRecords(std::vector<VQGenTL::CTLInfo>& infos);
}  // namespace Detail

#if defined(_WIN32)
class CSystemImplWin32 : public CInternalSystem::Impl {
public:
    int getGigEInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) override;
    int getUsbInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) override;
    int getCLInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) override;
};
typedef CSystemImplWin32 CHostSystemImpl;
#else
class CSystemImplPosix : public CInternalSystem::Impl {
public:
    int getGigEInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) override;
    int getUsbInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) override;
    int getCLInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) override;
};
typedef CSystemImplPosix CHostSystemImpl;
#endif

}  // namespace GenIVoz
}  // namespace Corvane
