#pragma once

// The GigE system (it only starts the platform's socket library) and one
// interface per network card: discovery by broadcast from the card, the
// subnet check of each camera found, and the card's MTU.

#include "GenTL/TLInterfaces.h"
#include "gevkit/GigEProtocol.h"
#include "gigecore/NetworkCard.h"

#include <string>
#include <vector>

namespace Corvane {
namespace VQGenTL {

// The class id every GigE factory is registered under.
inline char const* gevkitClassId() { return "Gevkit"; }

class CGigeSystem : public ITLSystem {
public:
    class CFactory : public ITLSystem::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLSystem* create() override;
    };

    CGigeSystem();
    void destroy() override;
    Vedov::CVersion getVersion() override;
    bool initSystem() override;
    bool unInitSystem() override;

protected:
    ~CGigeSystem() override;

private:
    Vedov::CVersion m_version;
};

class CGigeInterface : public ITLInterface {
public:
    class CFactory : public ITLInterface::IFactory {
    public:
        struct CGigeInterfaceAdaptorTag {};
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLInterface* create(CTLInfo const& key) override;
    };

    static CGigeInterface* create(CTLInfo const& key);

    void destroy() override;
    Vedov::CVersion getVersion() override;
    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override;
    void getDeviceList(std::vector<CTLInfo>& devices) override;
    std::string getName() override;

    CTLInfo getKey() const;
    bool checkDeviceIPAddr(CTLInfo const& device);
    CTLInfo* findDeviceInfo(CTLInfo const& device);
    // Whether the filter driver serves this card.
    bool isGigEDriverInstalled();
    bool getMTUValue(unsigned int& mtu);

protected:
    explicit CGigeInterface(CTLInfo const& key);
    ~CGigeInterface() override;

private:
    Vedov::CVersion m_version;
    CGigEProtocol* m_protocol;
    CTLInfo m_info;
    std::vector<CTLInfo> m_devices;
    std::string m_name;
    GigeCore::NetworkCard m_card;
};

namespace Detail {
// The card of this record ("IP Address", "Subnet Mask", "MAC"), telling the
// transport's log.
GigeCore::NetworkCard networkCard(CTLInfo const& card);
// The platform's socket library.
bool startSockets();
void stopSockets();
}  // namespace Detail

}  // namespace VQGenTL
}  // namespace Corvane
