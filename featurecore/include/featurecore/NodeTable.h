#pragma once

// What the engine keeps for one camera's description, keyed by its nodes:
// the value object of each node (owned here), the values that live on the
// host (written "Value" nodes and event payloads), the relations between
// nodes, the event and chunk ids, the polled nodes, and the register cache in
// front of the camera.
//
// The register cache: a read keeps its value while a read batch runs, and
// where a stale entry waited for it; a write keeps the written value
// (write-through) or reads it back (write-around); an invalidated entry goes
// stale; the end of a batch makes its entries unusable. The tables are
// shared by the application's threads, the event and polling threads, so
// every access holds the tables' own lock; the batch lock serialises batches.

#include "GenApi/Interfaces.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace FeatureCore {

// The base of an SDK's value objects, which the table owns.
class ValueObject {
public:
    virtual ~ValueObject() = default;
};

// The camera's registers as the cache reaches them.
class RegisterPort {
public:
    virtual ~RegisterPort() = default;
    // One register of length bytes; false when the camera did not answer.
    virtual bool readPort(std::uint64_t address, std::uint64_t& value, unsigned int& length) = 0;
    virtual bool writePort(std::uint64_t address, std::uint64_t value, unsigned int& length) = 0;
};

class NodeTable {
public:
    typedef GenApi::INode* NodePtr;

    enum ERegisterState { regInvalid = 0, regStale = 1, regBatch = 2, regValid = 3 };
    enum EIdKind { idEvent = 0, idChunk = 1 };
    // The caching modes of a register node.
    enum ECachingMode { noCache = 0, writeThrough = 1, writeAround = 2 };

    explicit NodeTable(RegisterPort& port);
    ~NodeTable();
    NodeTable(NodeTable const&) = delete;
    NodeTable& operator=(NodeTable const&) = delete;

    // Forgets everything, the value objects (deleted) and the register
    // cache with it: to be called before the node map the nodes came from
    // goes.
    void clear();

    ValueObject* findValue(NodePtr node) const;
    // Records value unless the node has one already; gives the recorded one
    // (value is then deleted). Two threads building the object of one node
    // at once keep one object.
    ValueObject* addValueOnce(NodePtr node, ValueObject* value);

    // The host values: one slot a node, read in the form it was written in;
    // a getter leaves its destination alone for a node never written.
    void setHostInt64(NodePtr node, std::int64_t value);
    bool getHostInt64(NodePtr node, std::int64_t& value) const;
    void setHostDouble(NodePtr node, double value);
    bool getHostDouble(NodePtr node, double& value) const;
    void setHostBool(NodePtr node, bool value);
    bool getHostBool(NodePtr node, bool& value) const;
    void setHostString(NodePtr node, std::string const& value);
    bool getHostString(NodePtr node, std::string& value) const;

    // False for a node that would invalidate itself.
    bool addInvalidator(NodePtr invalidating, NodePtr invalidated);
    // Appends the nodes node invalidates; false for none.
    bool getInvalidated(NodePtr node, std::vector<NodePtr>& nodes) const;
    void addVariable(NodePtr variable, NodePtr user);
    // Appends the formulas that use node as a variable; false for none.
    bool getVariableUsers(NodePtr node, std::vector<NodePtr>& nodes) const;

    // False for a kind that is neither idEvent nor idChunk, or no node.
    bool addIdNode(int kind, std::uint32_t id, NodePtr node);
    NodePtr findIdNode(int kind, std::uint32_t id) const;

    void setPollingTime(NodePtr node, std::uint32_t milliseconds);
    std::map<NodePtr, std::uint32_t> pollingTimes() const;

    bool readRegister(std::uint64_t address, std::uint64_t& value, unsigned int& length);
    bool writeRegister(std::uint64_t address, std::uint64_t value, int cachingMode, unsigned int& length);
    void invalidateRegister(std::uint64_t address);
    void beginBatch();
    void endBatch();
    // The state of the cache entry of an address, -1 when there is none.
    int registerState(std::uint64_t address) const;

private:
    enum ESlotKind { slotInt64, slotDouble, slotBool };
    struct SSlot {
        ESlotKind kind;
        std::int64_t integer;
        double real;
    };
    // An entry answers reads of its own length only.
    struct SRegisterEntry {
        std::uint64_t raw;
        int state;
        unsigned int length;
    };

    bool getSlot(NodePtr node, ESlotKind kind, SSlot& slot) const;

    RegisterPort& m_port;
    mutable std::mutex m_lock;
    std::recursive_mutex m_batchLock;
    std::atomic<bool> m_batch;
    std::map<NodePtr, ValueObject*> m_valueObjects;
    std::map<NodePtr, SSlot> m_slots;
    std::map<NodePtr, std::string> m_strings;
    std::multimap<NodePtr, NodePtr> m_invalidators;
    std::multimap<NodePtr, NodePtr> m_variableUsers;
    std::map<NodePtr, std::uint32_t> m_pollingTimes;
    std::map<std::uint32_t, NodePtr> m_chunkIds;
    std::map<std::uint32_t, NodePtr> m_eventIds;
    std::map<std::uint64_t, SRegisterEntry> m_registers;
};

}  // namespace FeatureCore
