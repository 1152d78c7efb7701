#pragma once

// The GigE transport's system object and its network cards. A card finds
// the cameras on its network with the discovery broadcast and judges
// whether each one's address can be reached from the card.

#include "GenTL/TLInterfaces.h"
#include "gigecore/NetworkCard.h"

#include <string>
#include <vector>

namespace Corvane {
namespace VQGenTL {

class CGigEProtocol;

class CGigeSystem : public ITLSystem {
public:
    CGigeSystem();
    void destroy() override;
    Vedov::CVersion getVersion() override;
    bool initSystem() override;
    bool unInitSystem() override;

    class CFactory : public ITLSystem::IFactory {
    public:
        char const* getClassID() override;
        ITLSystem* create() override;
    };

private:
    bool m_started;
};

class CGigeInterface : public ITLInterface {
public:
    explicit CGigeInterface(CTLInfo const& info);
    ~CGigeInterface() override;
    // A new card object for the singleton table; null when out of memory.
    static CGigeInterface* create(CTLInfo const& info);
    void destroy() override;
    Vedov::CVersion getVersion() override;
    CTLInfo getKey() const;

    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override;
    void getDeviceList(std::vector<CTLInfo>& list) override;
    std::string getName() override;

    // The device list's first record equal to device, or null.
    CTLInfo* findDevice(CTLInfo const& device);
    // Whether each side's mask puts the other side's address in its network.
    bool checkDeviceIPAddr(CTLInfo const& device);
    // The MTU of the system's interface whose hardware address is the card's "MAC".
    bool getMTUValue(unsigned int& mtu);
    bool isGigEDriverInstalled();

    class CFactory : public ITLInterface::IFactory {
    public:
        struct CGigeInterfaceAdaptorTag {};
        char const* getClassID() override;
        ITLInterface* create(CTLInfo const& info) override;
    };

private:
    CGigEProtocol* m_protocol;
    CTLInfo m_info;
    std::vector<CTLInfo> m_devices;
    std::string m_name;
    GigeCore::NetworkCard m_card;
};

// Dotted text: four parts, the first from 1 to 255 (the others unchecked).
bool isValidIpAddress(char const* text);
// The first part below 224.
bool isUnicastIpAddress(std::string const& text);
// mask in network order: one run of set bits from the top, at least 8 of them
// before the first cleared bit.
bool isValidSubnetMask(unsigned int mask);
// Dotted text of four decimal parts, each 0 to 255, to a host-order number.
bool parseDottedAddress(char const* text, unsigned int& address);

namespace Detail {
// The card of this record ("IP Address", "Subnet Mask", "MAC"), telling the
// library's log.
GigeCore::NetworkCard networkCard(CTLInfo const& card);
// The host's network cards but the loopback, in the system's order:
// "Description", "MAC", "IP Address", "Subnet Mask" and "Default Gateway"
// of each; false when the system could not list them.
bool listNetworkCards(std::vector<CTLInfo>& cards);
}  // namespace Detail

}  // namespace VQGenTL
}  // namespace Corvane
