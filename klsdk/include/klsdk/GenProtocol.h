#pragma once

// The per-camera table behind the node-value engine: one value object per
// node (owned here), the register cache in front of the camera's device
// wrapper, the values the SDK keeps itself (written "Value" nodes and event
// payloads), the relations between nodes, the event and chunk ids and the
// polled nodes.
//
// The maps are shared by the application's threads, the event thread, the
// polling thread and the relation builder, so every access holds the maps'
// own lock; the batch mutex only serialises batches of reads.

#include "klsdk/KLSDKConfig.h"
#include "klsdk/TLDeviceWrap.h"

#include "Memory/SharedPtr.h"
#include "Vedov/Mutex.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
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

class CGenProtocol {
public:
    typedef GenApi::INode* NodePtr;

    enum ERegisterState { regInvalid = 0, regStale = 1, regBatch = 2, regValid = 3 };
    enum EIdKind { idEvent = 0, idChunk = 1 };

    explicit CGenProtocol(Memory::TWeakPtr<CTLDeviceWrap> const& device);
    ~CGenProtocol();
    CGenProtocol(CGenProtocol const&) = delete;
    CGenProtocol& operator=(CGenProtocol const&) = delete;

    void clear();
    Memory::TSharedPtr<CTLDeviceWrap> getDevice() const;

    bool addValue(NodePtr node, IGenValue* value);
    bool findValue(NodePtr node, IGenValue** value) const;
    // Records value unless the node has one already; gives the recorded one.
    // Two threads building the object of one node at once keep one object.
    IGenValue* addValueOnce(NodePtr node, IGenValue* value);

    bool setInt64Cache(NodePtr node, std::int64_t value);
    bool getInt64Cache(NodePtr node, std::int64_t* value) const;
    bool setIntCache(NodePtr node, std::int32_t value);
    bool getIntCache(NodePtr node, std::int32_t* value) const;
    bool setFloatCache(NodePtr node, float value);
    bool getFloatCache(NodePtr node, float* value) const;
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
    struct SSlot {
        unsigned char bytes[8];
    };
    struct SRegisterEntry {
        std::uint64_t raw;
        std::uint32_t state;
    };

    bool setSlot(NodePtr node, void const* value, std::size_t size);
    bool getSlot(NodePtr node, void* value, std::size_t size) const;

    std::map<NodePtr, SSlot> m_values;
    std::map<NodePtr, std::string> m_strings;
    std::multimap<NodePtr, NodePtr> m_invalidators;
    std::multimap<NodePtr, NodePtr> m_variableUsers;
    std::map<NodePtr, std::uint32_t> m_pollingTimes;
    std::map<NodePtr, IGenValue*> m_valueObjects;
    std::atomic<bool> m_batch;
    Vedov::CMutex m_batchMutex;
    std::map<std::uint64_t, SRegisterEntry> m_registers;
    std::map<std::uint32_t, NodePtr> m_chunkIds;
    std::map<std::uint32_t, NodePtr> m_eventIds;
    Memory::TWeakPtr<CTLDeviceWrap> m_device;
    std::atomic<bool> m_pollingSwitch;
    mutable std::mutex m_mapsLock;
};

}  // namespace GenIVoz
}  // namespace Corvane
