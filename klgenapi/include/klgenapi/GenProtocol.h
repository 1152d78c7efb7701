#pragma once

// One device's road to its camera for the value engine, and what the engine
// knows about the device's description, over the shared feature core's
// table (featurecore/NodeTable.h): the register cache, the values that live
// on the host, the node relations, the polling and port tables and the value
// objects of the nodes.

#include "GenTL/TLInterfaces.h"
#include "featurecore/Blocks.h"
#include "featurecore/NodeTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GenApi {
struct INode;
}

namespace KLGenApi {

class IGenValue;

struct SPollingEntry {
    std::string name;
    std::uint32_t pollingTime;   // milliseconds
    std::uint64_t lastPollTime;  // milliseconds of the infrastructure clock
};

class CGenProtocol : private FeatureCore::RegisterPort, public FeatureCore::MemoryPort {
public:
    typedef GenApi::INode* NodePtr;

    enum ERegisterState { regNotUsable = 0, regStale = 1, regBatch = 2, regValid = 3 };
    enum EIdKind { idEvent = 0, idChunk = 1 };

    explicit CGenProtocol(Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice> const& device);
    ~CGenProtocol() override;
    CGenProtocol(CGenProtocol const&) = delete;
    CGenProtocol& operator=(CGenProtocol const&) = delete;

    // Forgets everything keyed by the nodes of a node map, with the value
    // objects and the register cache: to be called before the node map
    // they came from is deleted.
    void reset();

    bool findValue(NodePtr node, IGenValue*& value) const;
    // Records value unless the node has one already; gives the recorded one.
    IGenValue* addValueOnce(NodePtr node, IGenValue* value);

    bool addInvalidator(NodePtr invalidator, NodePtr node);
    bool addVariable(NodePtr variable, NodePtr formula);
    bool getInvalidated(NodePtr node, std::vector<NodePtr>& nodes) const;
    bool getFormulaUsers(NodePtr node, std::vector<NodePtr>& nodes) const;
    bool setPollingTime(NodePtr node, std::uint32_t milliseconds);
    void getPollingList(std::vector<SPollingEntry>& list) const;
    bool addIdNode(int kind, std::uint32_t id, NodePtr node);
    NodePtr findIdNode(int kind, std::uint32_t id) const;

    // The host-side values: each node has one slot, read in the form it was
    // written in; a getter leaves its destination alone for a node never
    // written.
    bool setHostInt64(NodePtr node, std::int64_t value);
    bool getHostInt64(NodePtr node, std::int64_t& value) const;
    bool setHostDouble(NodePtr node, double value);
    bool getHostDouble(NodePtr node, double& value) const;
    bool setHostBool(NodePtr node, bool value);
    bool getHostBool(NodePtr node, bool& value) const;
    bool setHostString(NodePtr node, std::string const& value);
    bool getHostString(NodePtr node, std::string& value) const;

    // A register of 4 or 8 bytes through the register cache, its bytes in
    // the camera's order taken as a number, the first byte the most
    // significant.
    bool readRegister(std::uint64_t address, unsigned int length, std::uint64_t& value);
    bool writeRegister(std::uint64_t address, unsigned int length, std::uint64_t value, int cachingMode);
    void invalidateRegister(std::uint32_t address);
    void beginReadBatch();
    void endReadBatch();

    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice> getDevice() const;

private:
    bool readMemoryPiece(std::uint64_t address, std::uint8_t* buffer, unsigned int& length) override;
    bool writeMemoryPiece(std::uint64_t address, std::uint8_t* buffer, unsigned int& length) override;
    bool readPort(std::uint64_t address, std::uint64_t& value, unsigned int& length) override;
    bool writePort(std::uint64_t address, std::uint64_t value, unsigned int& length) override;

    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice> m_device;
    FeatureCore::NodeTable m_table;
};

// Holds a read batch for its lifetime, so that an exception ends it too.
class CReadBatch {
public:
    explicit CReadBatch(CGenProtocol* protocol) : m_protocol(protocol) { m_protocol->beginReadBatch(); }
    ~CReadBatch() { m_protocol->endReadBatch(); }
    CReadBatch(CReadBatch const&) = delete;
    CReadBatch& operator=(CReadBatch const&) = delete;

private:
    CGenProtocol* m_protocol;
};

}  // namespace KLGenApi
