#pragma once

// The Camera Link system and one interface per serial port. An interface
// finds the cameras on its port by trying every installed device module.

#include "GenTL/TLInterfaces.h"

#include <string>
#include <vector>

namespace Corvane {
namespace VQGenTL {

// The class id every Camera Link factory is registered under.
inline char const* clkitClassId() { return "Clkit"; }

class CCLSystem : public ITLSystem {
public:
    class CFactory : public ITLSystem::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLSystem* create() override;
    };

    CCLSystem();
    void destroy() override;
    Vedov::CVersion getVersion() override;
    bool initSystem() override;
    bool unInitSystem() override;

protected:
    ~CCLSystem() override;

private:
    Vedov::CVersion m_version;
};

class CCLInterface : public ITLInterface {
public:
    class CFactory : public ITLInterface::IFactory {
    public:
        struct CCLInterfaceAdaptorTag {};
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLInterface* create(CTLInfo const& key) override;
    };

    static CCLInterface* create(CTLInfo const& key);

    void destroy() override;
    Vedov::CVersion getVersion() override;
    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override;
    void getDeviceList(std::vector<CTLInfo>& devices) override;
    std::string getName() override;

    CTLInfo getKey() const;

protected:
    explicit CCLInterface(CTLInfo const& key);
    ~CCLInterface() override;

private:
    Vedov::CVersion m_version;
    CTLInfo m_key;
    std::vector<CTLInfo> m_devices;
    std::string m_name;
};

}  // namespace VQGenTL
}  // namespace Corvane
