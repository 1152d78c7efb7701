#pragma once

// The per-camera table behind the node-value engine, over the shared feature
// core's table (featurecore/NodeTable.h: the value objects, the register
// cache, the values kept on the host, the relations, ids and polled nodes),
// in front of the camera's device wrapper.

#include "klsdk/KLSDKConfig.h"
#include "klsdk/TLDeviceWrap.h"

#include "featurecore/Blocks.h"
#include "featurecore/NodeTable.h"

#include "Memory/SharedPtr.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GenApi {
struct INode;
}

namespace Corvane {
namespace GenIVoz {

class IGenValue;

struct SPolledNode {
    std::string name;
    std::uint32_t pollingTime;  // milliseconds
    std::uint64_t timeStamp;    // milliseconds of the monotonic clock
};

class CGenProtocol : private FeatureCore::RegisterPort, public FeatureCore::MemoryPort {
public:
    typedef GenApi::INode* NodePtr;

    enum ERegisterState { regInvalid = 0, regStale = 1, regBatch = 2, regValid = 3 };
    enum EIdKind { idEvent = 0, idChunk = 1 };

    explicit CGenProtocol(Memory::TWeakPtr<CTLDeviceWrap> const& device);
    ~CGenProtocol() override;
    CGenProtocol(CGenProtocol const&) = delete;
    CGenProtocol& operator=(CGenProtocol const&) = delete;

    void clear();
    Memory::TSharedPtr<CTLDeviceWrap> getDevice() const;

    bool findValue(NodePtr node, IGenValue** value) const;
    // Records value unless the node has one already; gives the recorded one.
    // Two threads building the object of one node at once keep one object.
    IGenValue* addValueOnce(NodePtr node, IGenValue* value);

    // The values kept on the host, each read in the form it was written in.
    bool setInt64Cache(NodePtr node, std::int64_t value);
    bool getInt64Cache(NodePtr node, std::int64_t* value) const;
    bool setDoubleCache(NodePtr node, double value);
    bool getDoubleCache(NodePtr node, double* value) const;
    bool setBoolCache(NodePtr node, bool value);
    bool getBoolCache(NodePtr node, bool* value) const;
    bool setStringCache(NodePtr node, std::string const& value);
    bool getStringCache(NodePtr node, std::string* value) const;

    bool addInvalidator(NodePtr invalidating, NodePtr invalidated);
    bool getInvalidatedNodes(NodePtr node, std::vector<NodePtr>& nodes) const;
    bool addVariable(NodePtr variable, NodePtr user);
    bool getVariableUsers(NodePtr node, std::vector<NodePtr>& nodes) const;

    bool addIdNode(int kind, std::uint32_t id, NodePtr node);
    NodePtr findIdNode(int kind, std::uint32_t id) const;

    bool setPollingTime(NodePtr node, std::uint32_t milliseconds);
    bool pollParameters(std::vector<SPolledNode>& nodes) const;
    void setPollingSwitch(bool on);
    bool getPollingSwitch() const;

    bool readRegister(std::uint64_t address, std::uint64_t* value, unsigned int& length);
    bool writeRegister(std::uint64_t address, std::uint64_t value, int cachingMode, unsigned int& length);
    void invalidateRegister(std::uint64_t address);
    void lock();
    void unlock();
    bool readMemory(unsigned char* buffer, std::uint64_t address, unsigned int& length);
    bool writeMemory(unsigned char* buffer, std::uint64_t address, unsigned int& length);

    // The state of the cache entry of an address, -1 when there is none.
    int registerState(std::uint64_t address) const;

private:
    bool readMemoryPiece(std::uint64_t address, std::uint8_t* buffer, unsigned int& length) override;
    bool writeMemoryPiece(std::uint64_t address, std::uint8_t* buffer, unsigned int& length) override;
    bool readPort(std::uint64_t address, std::uint64_t& value, unsigned int& length) override;
    bool writePort(std::uint64_t address, std::uint64_t value, unsigned int& length) override;

    Memory::TWeakPtr<CTLDeviceWrap> m_device;
    std::atomic<bool> m_pollingSwitch;
    FeatureCore::NodeTable m_table;
};

}  // namespace GenIVoz
}  // namespace Corvane
