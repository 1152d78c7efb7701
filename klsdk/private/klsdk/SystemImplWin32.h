#pragma once

// The host listings of the registry: network cards, USB host controllers
// and Camera Link ports, each turned into the record that names the
// interface to the transport layer. CSystemImplWin32 asks the host: the
// cards as the GigE core lists them, the USB controllers and the Camera
// Link ports through their own enumerations.

#include "klsdk/SystemImpl.h"

#include "gigecore/CardNetwork.h"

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
using SHostNetworkCard = GigeCore::HostCard;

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
// The host's cards as records; 0, logged, when it has none.
int appendHostCardRecords(std::vector<VQGenTL::CTLInfo>& infos);
VQGenTL::CTLInfo cameraLinkPortRecord(std::string const& portId);
// The Camera Link ports of the CLProtocol module; error 8 when it throws.
int appendCameraLinkRecords(std::vector<VQGenTL::CTLInfo>& infos);
}  // namespace Detail

class CSystemImplWin32 : public CInternalSystem::Impl {
public:
    int getGigEInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) override;
    int getUsbInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) override;
    int getCLInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) override;
};
typedef CSystemImplWin32 CHostSystemImpl;

}  // namespace GenIVoz
}  // namespace Corvane
