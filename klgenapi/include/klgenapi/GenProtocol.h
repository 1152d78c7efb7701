#pragma once

// One device's road to its camera for the value engine, and what the engine
// knows about the device's description: the register cache, the values that
// live on the host, the node relations, the polling and port tables and the
// value objects of the nodes.

#include "klgenapi/TLInterfaces.h"
#include "Vedov/Mutex.h"

#include <cstdint>
#include <map>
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

class CGenProtocol {
public:
    typedef GenApi::INode* NodePtr;

    enum ERegisterState { regNotUsable = 0, regStale = 1, regBatch = 2, regValid = 3 };
    enum EIdKind { idEvent = 0, idChunk = 1 };

    explicit CGenProtocol(Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice> const& device);
    ~CGenProtocol();
    CGenProtocol(CGenProtocol const&) = delete;
    CGenProtocol& operator=(CGenProtocol const&) = delete;

    // Forgets everything keyed by the nodes of a node map, with the value
    // objects and the register cache: to be called before the node map
    // they came from is deleted.
    void reset();

    bool findValue(NodePtr node, IGenValue*& value) const;
    bool addValue(NodePtr node, IGenValue* value);

    bool addInvalidator(NodePtr invalidator, NodePtr node);
    bool addVariable(NodePtr variable, NodePtr formula);
    bool getInvalidated(NodePtr node, std::vector<NodePtr>& nodes) const;
    bool getFormulaUsers(NodePtr node, std::vector<NodePtr>& nodes) const;
    bool setPollingTime(NodePtr node, std::uint32_t milliseconds);
    void getPollingList(std::vector<SPollingEntry>& list) const;
    bool addIdNode(int kind, std::uint32_t id, NodePtr node);
    NodePtr findIdNode(int kind, std::uint32_t id) const;

    // The host-side values: each node has one 8-byte slot, read in the form
    // it was written in; a getter leaves its destination alone for a node
    // never written.
    bool setHostInt64(NodePtr node, std::int64_t value);
    bool getHostInt64(NodePtr node, std::int64_t& value) const;
    bool setHostDouble(NodePtr node, double value);
    bool getHostDouble(NodePtr node, double& value) const;
    bool setHostBool(NodePtr node, bool value);
    bool getHostBool(NodePtr node, bool& value) const;
    bool setHostString(NodePtr node, std::string const& value);
    bool getHostString(NodePtr node, std::string& value) const;

    bool readRegister(std::uint32_t address, std::uint32_t& value);
    bool writeRegister(std::uint32_t address, std::uint32_t value, int cachingMode);
    void invalidateRegister(std::uint32_t address);
    void beginReadBatch();
    void endReadBatch();

    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice> getDevice() const;

private:
    struct SSlot {
        unsigned char bytes[8];
    };
    struct SCacheEntry {
        std::uint32_t value;
        int state;
    };

    bool setSlot(NodePtr node, void const* value, std::size_t size);
    bool getSlot(NodePtr node, void* value, std::size_t size) const;

    std::map<NodePtr, SSlot> m_hostValues;
    std::map<NodePtr, std::string> m_hostStrings;
    std::multimap<NodePtr, NodePtr> m_invalidators;
    std::multimap<NodePtr, NodePtr> m_variables;
    std::map<NodePtr, std::uint32_t> m_pollingTimes;
    std::map<NodePtr, IGenValue*> m_values;
    bool m_inReadBatch;
    Corvane::Vedov::CMutex m_batchLock;
    std::map<std::uint32_t, SCacheEntry> m_registerCache;
    std::map<std::uint32_t, NodePtr> m_chunkPorts;
    std::map<std::uint32_t, NodePtr> m_eventPorts;
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice> m_device;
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
