/*
 * Keeps the shared state of a set of nodes: their value objects, values set by the host, links
 * between nodes, ids, polling times and a cache of register contents. m_lock guards the maps and
 * is held for short steps, and is released before the port is called or a value object is deleted.
 * Register reads try the cache first and go to the port on a miss; writes go to the port first and
 * then update the cache by caching mode. A batch, from beginBatch to endBatch, also lets reads
 * fill the cache for its duration.
 */
#include "featurecore/NodeTable.h"

#include "featurecore/Formula.h"

namespace FeatureCore {

typedef std::lock_guard<std::mutex> Guard;

namespace {

// Appends to nodes without clearing it, so a caller can gather the relations of several nodes in
// one vector. The callers hold m_lock, since the range must not change while it is walked.
bool appendRelated(std::multimap<GenApi::INode*, GenApi::INode*> const& relation, GenApi::INode* node,
                   std::vector<GenApi::INode*>& nodes)
{
    auto const range = relation.equal_range(node);
    bool found = false;
    for (auto it = range.first; it != range.second; ++it) {
        nodes.push_back(it->second);
        found = true;
    }
    return found;
}

}  // namespace

NodeTable::NodeTable(RegisterPort& port) : m_port(port), m_batch(false) {}

NodeTable::~NodeTable() { clear(); }

// The value objects are swapped into a local map and deleted after the lock is released, so a
// destructor that came back to this table would not block on a mutex its own thread holds.
// Pointers given out by findValue and addValueOnce are dead afterwards.
void NodeTable::clear()
{
    std::map<NodePtr, ValueObject*> objects;
    {
        Guard guard(m_lock);
        m_batch = false;
        objects.swap(m_valueObjects);
        m_slots.clear();
        m_strings.clear();
        m_invalidators.clear();
        m_variableUsers.clear();
        m_pollingTimes.clear();
        m_registers.clear();
        m_chunkIds.clear();
        m_eventIds.clear();
    }
    for (auto const& entry : objects)
        delete entry.second;
}

ValueObject* NodeTable::findValue(NodePtr node) const
{
    Guard guard(m_lock);
    auto const it = m_valueObjects.find(node);
    return it == m_valueObjects.end() ? nullptr : it->second;
}

// Takes ownership of value. When two threads build an object for the same node, the first insert
// stays and the later object is deleted, so the caller must go on with the returned pointer and
// not with its own.
ValueObject* NodeTable::addValueOnce(NodePtr node, ValueObject* value)
{
    if (!value)
        return nullptr;
    ValueObject* loser = nullptr;
    ValueObject* kept = value;
    {
        Guard guard(m_lock);
        auto const inserted = m_valueObjects.insert(std::make_pair(node, value));
        if (!inserted.second) {
            loser = value;
            kept = inserted.first->second;
        }
    }
    delete loser;
    return kept;
}

void NodeTable::setHostInt64(NodePtr node, std::int64_t value)
{
    Guard guard(m_lock);
    // A node has one slot, so a later set of another kind replaces the value as well as its kind.
    m_slots[node] = SSlot{slotInt64, value, 0.0};
}

void NodeTable::setHostDouble(NodePtr node, double value)
{
    Guard guard(m_lock);
    m_slots[node] = SSlot{slotDouble, 0, value};
}

void NodeTable::setHostBool(NodePtr node, bool value)
{
    Guard guard(m_lock);
    m_slots[node] = SSlot{slotBool, value ? 1 : 0, 0.0};
}

// Converts in the caller's copy and leaves the stored slot as written. A double is compared with
// zero when asked for as a bool, not truncated first: 0.5 reads as true, while as an integer it
// reads as 0.
bool NodeTable::getSlot(NodePtr node, ESlotKind kind, SSlot& slot) const
{
    Guard guard(m_lock);
    auto const it = m_slots.find(node);
    if (it == m_slots.end())
        return false;
    slot = it->second;
    // Read in another form than written: converted, never reinterpreted.
    if (slot.kind == slotDouble && kind != slotDouble)
        slot.integer = kind == slotBool ? slot.real != 0.0 : truncateToInt64(slot.real);
    else if (slot.kind != slotDouble && kind == slotDouble)
        slot.real = static_cast<double>(slot.integer);
    return true;
}

bool NodeTable::getHostInt64(NodePtr node, std::int64_t& value) const
{
    SSlot slot{};
    if (!getSlot(node, slotInt64, slot))
        return false;
    value = slot.integer;
    return true;
}

bool NodeTable::getHostDouble(NodePtr node, double& value) const
{
    SSlot slot{};
    if (!getSlot(node, slotDouble, slot))
        return false;
    value = slot.real;
    return true;
}

bool NodeTable::getHostBool(NodePtr node, bool& value) const
{
    SSlot slot{};
    if (!getSlot(node, slotBool, slot))
        return false;
    value = slot.integer != 0;
    return true;
}

void NodeTable::setHostString(NodePtr node, std::string const& value)
{
    Guard guard(m_lock);
    m_strings[node] = value;
}

bool NodeTable::getHostString(NodePtr node, std::string& value) const
{
    Guard guard(m_lock);
    auto const it = m_strings.find(node);
    if (it == m_strings.end())
        return false;
    value = it->second;
    return true;
}

bool NodeTable::addInvalidator(NodePtr invalidating, NodePtr invalidated)
{
    // A node is not linked to itself, so it does not turn up among the nodes it invalidates. The
    // same pair added twice is listed twice, because the relation is a multimap.
    if (invalidating == invalidated)
        return false;
    Guard guard(m_lock);
    m_invalidators.insert(std::make_pair(invalidating, invalidated));
    return true;
}

bool NodeTable::getInvalidated(NodePtr node, std::vector<NodePtr>& nodes) const
{
    Guard guard(m_lock);
    return appendRelated(m_invalidators, node, nodes);
}

void NodeTable::addVariable(NodePtr variable, NodePtr user)
{
    Guard guard(m_lock);
    m_variableUsers.insert(std::make_pair(variable, user));
}

bool NodeTable::getVariableUsers(NodePtr node, std::vector<NodePtr>& nodes) const
{
    Guard guard(m_lock);
    return appendRelated(m_variableUsers, node, nodes);
}

bool NodeTable::addIdNode(int kind, std::uint32_t id, NodePtr node)
{
    if (!node || (kind != idEvent && kind != idChunk))
        return false;
    // Chunk and event ids live in separate maps, so the same number can name a node in both.
    // Registering an id again replaces its node.
    Guard guard(m_lock);
    (kind == idChunk ? m_chunkIds : m_eventIds)[id] = node;
    return true;
}

NodeTable::NodePtr NodeTable::findIdNode(int kind, std::uint32_t id) const
{
    if (kind != idEvent && kind != idChunk)
        return nullptr;
    Guard guard(m_lock);
    std::map<std::uint32_t, NodePtr> const& ids = kind == idChunk ? m_chunkIds : m_eventIds;
    auto const it = ids.find(id);
    return it == ids.end() ? nullptr : it->second;
}

void NodeTable::setPollingTime(NodePtr node, std::uint32_t milliseconds)
{
    Guard guard(m_lock);
    m_pollingTimes[node] = milliseconds;
}

// Returns a copy, so the caller can walk it without the lock while other threads set new times.
std::map<NodeTable::NodePtr, std::uint32_t> NodeTable::pollingTimes() const
{
    Guard guard(m_lock);
    return m_pollingTimes;
}

// On entry length is the size asked for; the port receives it by reference and may change it. A
// cached entry answers only when its length equals that size and its state is regValid or
// regBatch, and then the port is not touched.
bool NodeTable::readRegister(std::uint64_t address, std::uint64_t& value, unsigned int& length)
{
    {
        Guard guard(m_lock);
        auto const it = m_registers.find(address);
        if (it != m_registers.end() && it->second.length == length &&
            (it->second.state == regValid || it->second.state == regBatch)) {
            value = it->second.raw;
            return true;
        }
    }
    std::uint64_t raw = 0;
    unsigned int const asked = length;
    if (!m_port.readPort(address, raw, length))
        return false;
    value = raw;
    // The lock was free during the port call, so the entry is looked up again. A stale entry of
    // the asked size becomes valid once more; otherwise the value is stored only within a batch.
    // Outside one, a register that was not written through this table is thus read from the port
    // each time.
    Guard guard(m_lock);
    auto const it = m_registers.find(address);
    if (it != m_registers.end() && it->second.state == regStale && it->second.length == asked)
        it->second = SRegisterEntry{raw, regValid, asked};
    else if (m_batch)
        m_registers[address] = SRegisterEntry{raw, regBatch, asked};
    return true;
}

bool NodeTable::writeRegister(std::uint64_t address, std::uint64_t value, int cachingMode, unsigned int& length)
{
    unsigned int const asked = length;
    if (!m_port.writePort(address, value, length))
        return false;
    // With writeThrough the written value itself is cached. With writeAround the register is read
    // back and the answer is cached, which matters where a device rounds or limits what it was
    // given. A failed read back does not fail the write.
    if (cachingMode == writeThrough) {
        Guard guard(m_lock);
        m_registers[address] = SRegisterEntry{value, regValid, asked};
    } else if (cachingMode == writeAround) {
        std::uint64_t raw = 0;
        // The write may have changed length, so the read back starts again from the size first
        // asked for.
        length = asked;
        bool const readBack = m_port.readPort(address, raw, length);
        Guard guard(m_lock);
        // A value not read back is not known: no entry keeps an older one.
        if (readBack)
            m_registers[address] = SRegisterEntry{raw, regValid, asked};
        else
            m_registers.erase(address);
    }
    return true;
}

// Only a regValid entry turns stale, so values held for a running batch stay in use until it ends.
// The entry remains in the map, which lets the next read of the same size make it valid again.
void NodeTable::invalidateRegister(std::uint64_t address)
{
    Guard guard(m_lock);
    auto const it = m_registers.find(address);
    if (it != m_registers.end() && it->second.state == regValid)
        it->second.state = regStale;
}

// Leaves m_batchLock held until endBatch, so the two calls must be paired on one thread, also on
// error paths. A second thread that begins a batch waits here.
void NodeTable::beginBatch()
{
    m_batchLock.lock();
    m_batch = true;
}

void NodeTable::endBatch()
{
    {
        Guard guard(m_lock);
        m_batch = false;
        // Values gathered during the batch are marked regInvalid and no longer answer reads, while
        // regValid entries from writes outlive it. This happens before m_batchLock is released, so
        // the next batch does not start with old values.
        for (auto& entry : m_registers) {
            if (entry.second.state == regBatch)
                entry.second.state = regInvalid;
        }
    }
    m_batchLock.unlock();
}

// Gives -1 for an address without an entry, which differs from an entry that is held but marked
// regInvalid.
int NodeTable::registerState(std::uint64_t address) const
{
    Guard guard(m_lock);
    auto const it = m_registers.find(address);
    return it == m_registers.end() ? -1 : it->second.state;
}

}  // namespace FeatureCore
