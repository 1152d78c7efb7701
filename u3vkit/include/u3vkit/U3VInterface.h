#pragma once

// The USB3 Vision system, one interface per USB host controller, and the
// scan of the USB tree below a host controller that finds the cameras.

#include "GenTL/TLInterfaces.h"
#include "u3vkit/U3VDriver.h"

#include "Vedov/Mutex.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Corvane {
namespace VQGenTL {

inline char const* u3vkitClassId() { return "U3vkit"; }
inline Vedov::CVersion u3vkitVersion(char const* name) { return Vedov::CVersion(name, 0, 0, 1, "", "Mar 30 2016"); }

struct SU3VDeviceRecord {
    std::string vendor;
    std::string model;
    std::string version;
    std::string manufacturerInfo;
    std::string serialNumber;
    std::string u3vSerialNumber;
    std::string userDefinedName;
    std::string configurationValid = "False";
    std::string genCPVersion;
    std::string u3vVersion;
    std::string deviceGuid;
    std::string familyName;
    std::string deviceInstanceId;
    std::uint8_t maxPower = 0;
    std::uint8_t speedSupport = 0;
    std::uint8_t speed = 0;
    std::uint8_t driverInstalled = 0;
};

// "%d.%d%d" or "%d%d.%d%d" of the four version bytes, lowest address first.
std::string u3vVersionText(std::uint8_t const bytes[4]);
// The record's keys, in their order.
CTLInfo u3vDeviceInfo(SU3VDeviceRecord const& record, std::string const& interfaceName);
// PCI ids out of a host controller's interface path.
bool u3vHostControllerIds(std::string const& path, unsigned int& vendor, unsigned int& device);

// Walks a configuration descriptor; the strings of the device-info
// descriptor come through fetch (null: the indexes are only collected).
class CU3VDescriptorWalk {
public:
    struct SResult {
        bool haveConfiguration = false;
        std::uint8_t maxPower = 0;
        bool haveDeviceInfo = false;
        std::uint8_t genCP[4] = {};
        std::uint8_t u3v[4] = {};
        // guid, vendor, model, family, version, manufacturer, serial, user name
        std::uint8_t stringIndex[8] = {};
        std::uint8_t speedSupport = 0;
    };
    static SResult walk(std::uint8_t const* data, std::size_t length);
};

// A string descriptor's text, or false when the answer is not one.
bool u3vStringDescriptor(std::vector<std::uint8_t> const& answer, std::string& text);

class CU3VTopology {
public:
    bool discover(unsigned int vendorId, unsigned int deviceId);
    std::size_t getDeviceRecords(std::vector<SU3VDeviceRecord>& records) const;

private:
    void walkHub(std::string const& name, std::vector<SU3VDriverDevice> const& drivers);
    void readCamera(U3VHandle hub, unsigned int port, SUsbConnection const& connection,
                    std::vector<std::uint8_t> const& configuration, SU3VDeviceRecord& record);

    std::vector<SU3VDeviceRecord> m_records;
};

class CU3VSystem : public ITLSystem {
public:
    class CFactory : public ITLSystem::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLSystem* create() override;
    };

    CU3VSystem();
    void destroy() override;
    Vedov::CVersion getVersion() override;
    bool initSystem() override;
    bool unInitSystem() override;

protected:
    ~CU3VSystem() override;

private:
    Vedov::CVersion m_version;
};

class CU3VInterface : public ITLInterface {
public:
    class CFactory : public ITLInterface::IFactory {
    public:
        struct CU3VInterfaceAdaptorTag {};
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLInterface* create(CTLInfo const& key) override;
    };

    static CU3VInterface* create(CTLInfo const& key);

    void destroy() override;
    Vedov::CVersion getVersion() override;
    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override;
    void getDeviceList(std::vector<CTLInfo>& devices) override;
    std::string getName() override;
    CTLInfo getKey() const;

    // The records of the last getDeviceList, as a device reads them.
    std::vector<SU3VDeviceRecord> deviceRecords();

protected:
    explicit CU3VInterface(CTLInfo const& key);
    ~CU3VInterface() override;

private:
    Vedov::CVersion m_version;
    CTLInfo m_info;
    // Devices read the list on their own threads while discovery renews it.
    Vedov::CMutex m_recordsLock;
    std::vector<SU3VDeviceRecord> m_records;
    std::string m_name;
    CU3VTopology m_topology;
};

}  // namespace VQGenTL
}  // namespace Corvane
