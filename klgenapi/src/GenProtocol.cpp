#include "klgenapi/GenProtocol.h"

#include "klgenapi/GenValue.h"
#include "Vedov/Time.h"

#include "GenApi/Interfaces.h"

#include <cstring>

namespace KLGenApi {

using Corvane::Component::TComPtr;
using Corvane::VQGenTL::ITLDevice;

CGenProtocol::CGenProtocol(TComPtr<ITLDevice> const& device) : m_inReadBatch(false), m_device(device) {}

CGenProtocol::~CGenProtocol() { reset(); }

void CGenProtocol::reset()
{
    for (auto& entry : m_values)
        delete entry.second;
    m_values.clear();
    m_hostValues.clear();
    m_hostStrings.clear();
    m_invalidators.clear();
    m_variables.clear();
    m_pollingTimes.clear();
    m_chunkPorts.clear();
    m_eventPorts.clear();
    Corvane::Vedov::CMutexGuard guard(m_batchLock);
    m_registerCache.clear();
}

bool CGenProtocol::findValue(NodePtr node, IGenValue*& value) const
{
    auto const it = m_values.find(node);
    if (it == m_values.end())
        return false;
    value = it->second;
    return true;
}

bool CGenProtocol::addValue(NodePtr node, IGenValue* value)
{
    if (!value)
        return false;
    IGenValue*& slot = m_values[node];
    if (slot != value)
        delete slot;
    slot = value;
    return true;
}

bool CGenProtocol::addInvalidator(NodePtr invalidator, NodePtr node)
{
    if (invalidator == node)
        return false;
    m_invalidators.insert(std::make_pair(invalidator, node));
    return true;
}

bool CGenProtocol::addVariable(NodePtr variable, NodePtr formula)
{
    m_variables.insert(std::make_pair(variable, formula));
    return true;
}

namespace {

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

bool CGenProtocol::getInvalidated(NodePtr node, std::vector<NodePtr>& nodes) const
{
    return appendRelated(m_invalidators, node, nodes);
}

bool CGenProtocol::getFormulaUsers(NodePtr node, std::vector<NodePtr>& nodes) const
{
    return appendRelated(m_variables, node, nodes);
}

bool CGenProtocol::setPollingTime(NodePtr node, std::uint32_t milliseconds)
{
    m_pollingTimes[node] = milliseconds;
    return true;
}

void CGenProtocol::getPollingList(std::vector<SPollingEntry>& list) const
{
    for (auto const& entry : m_pollingTimes) {
        SPollingEntry e;
        e.name = entry.first->GetName(false).str();
        e.pollingTime = entry.second;
        e.lastPollTime = Corvane::Vedov::CTime::getCurrentMilliSecond();
        list.push_back(e);
    }
}

bool CGenProtocol::addIdNode(int kind, std::uint32_t id, NodePtr node)
{
    if (!node)
        return false;
    if (kind == idChunk)
        m_chunkPorts[id] = node;
    else if (kind == idEvent)
        m_eventPorts[id] = node;
    else
        return false;
    return true;
}

CGenProtocol::NodePtr CGenProtocol::findIdNode(int kind, std::uint32_t id) const
{
    std::map<std::uint32_t, NodePtr> const* table =
        kind == idChunk ? &m_chunkPorts : (kind == idEvent ? &m_eventPorts : nullptr);
    if (!table)
        return nullptr;
    auto const it = table->find(id);
    return it == table->end() ? nullptr : it->second;
}

bool CGenProtocol::setSlot(NodePtr node, void const* value, std::size_t size)
{
    SSlot& slot = m_hostValues[node];
    std::memset(slot.bytes, 0, sizeof slot.bytes);
    std::memcpy(slot.bytes, value, size);
    return true;
}

bool CGenProtocol::getSlot(NodePtr node, void* value, std::size_t size) const
{
    auto const it = m_hostValues.find(node);
    if (it == m_hostValues.end())
        return false;
    std::memcpy(value, it->second.bytes, size);
    return true;
}

bool CGenProtocol::setHostInt64(NodePtr node, std::int64_t value) { return setSlot(node, &value, sizeof value); }
bool CGenProtocol::getHostInt64(NodePtr node, std::int64_t& value) const { return getSlot(node, &value, sizeof value); }
bool CGenProtocol::setHostDouble(NodePtr node, double value) { return setSlot(node, &value, sizeof value); }
bool CGenProtocol::getHostDouble(NodePtr node, double& value) const { return getSlot(node, &value, sizeof value); }

bool CGenProtocol::setHostBool(NodePtr node, bool value)
{
    unsigned char const byte = value ? 1 : 0;
    return setSlot(node, &byte, 1);
}

bool CGenProtocol::getHostBool(NodePtr node, bool& value) const
{
    unsigned char byte = 0;
    if (!getSlot(node, &byte, 1))
        return false;
    value = byte != 0;
    return true;
}

bool CGenProtocol::setHostString(NodePtr node, std::string const& value)
{
    m_hostStrings[node] = value;
    return true;
}

bool CGenProtocol::getHostString(NodePtr node, std::string& value) const
{
    auto const it = m_hostStrings.find(node);
    if (it == m_hostStrings.end())
        return false;
    value = it->second;
    return true;
}

bool CGenProtocol::readRegister(std::uint32_t address, std::uint32_t& value)
{
    auto it = m_registerCache.find(address);
    if (it != m_registerCache.end() && (it->second.state == regBatch || it->second.state == regValid)) {
        value = it->second.value;
        return true;
    }
    if (!m_device.get())
        return false;
    unsigned int read = 0;
    if (!m_device->getRegister(address, &read, true))
        return false;
    value = read;
    bool const stale = it != m_registerCache.end() && it->second.state == regStale;
    if (!m_inReadBatch && !stale)
        return true;
    m_registerCache[address] = SCacheEntry{read, stale ? regValid : regBatch};
    return true;
}

bool CGenProtocol::writeRegister(std::uint32_t address, std::uint32_t value, int cachingMode)
{
    if (!m_device.get() || !m_device->setRegister(address, value, true))
        return false;
    if (cachingMode == GenApi::WriteThrough) {
        m_registerCache[address] = SCacheEntry{value, regValid};
    } else if (cachingMode == GenApi::WriteAround) {
        unsigned int read = 0;
        if (m_device->getRegister(address, &read, true))
            m_registerCache[address] = SCacheEntry{read, regValid};
    }
    return true;
}

void CGenProtocol::invalidateRegister(std::uint32_t address)
{
    auto const it = m_registerCache.find(address);
    if (it != m_registerCache.end() && it->second.state == regValid)
        it->second.state = regStale;
}

void CGenProtocol::beginReadBatch()
{
    m_batchLock.enter();
    m_inReadBatch = true;
}

void CGenProtocol::endReadBatch()
{
    m_inReadBatch = false;
    for (auto& entry : m_registerCache) {
        if (entry.second.state == regBatch)
            entry.second.state = regNotUsable;
    }
    m_batchLock.leave();
}

TComPtr<ITLDevice> CGenProtocol::getDevice() const { return m_device; }

}  // namespace KLGenApi
