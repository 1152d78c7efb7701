#include "klsdk/GenProtocol.h"

#include "klsdk/GenValue.h"

#include "GenApi/Interfaces.h"
#include "Vedov/Time.h"

#include <cstring>

namespace Corvane {
namespace GenIVoz {

typedef std::lock_guard<std::mutex> MapsGuard;

CGenProtocol::CGenProtocol(Memory::TWeakPtr<CTLDeviceWrap> const& device)
    : m_batch(false), m_device(device), m_pollingSwitch(false)
{}

CGenProtocol::~CGenProtocol() { clear(); }

void CGenProtocol::clear()
{
    std::map<NodePtr, IGenValue*> objects;
    {
        MapsGuard guard(m_mapsLock);
        m_batch = false;
        objects.swap(m_valueObjects);
        m_values.clear();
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

Memory::TSharedPtr<CTLDeviceWrap> CGenProtocol::getDevice() const { return m_device.lock(); }

bool CGenProtocol::addValue(NodePtr node, IGenValue* value)
{
    if (!value)
        return false;
    MapsGuard guard(m_mapsLock);
    m_valueObjects[node] = value;
    return true;
}

bool CGenProtocol::findValue(NodePtr node, IGenValue** value) const
{
    if (!value)
        return false;
    MapsGuard guard(m_mapsLock);
    auto const it = m_valueObjects.find(node);
    if (it == m_valueObjects.end())
        return false;
    *value = it->second;
    return true;
}

IGenValue* CGenProtocol::addValueOnce(NodePtr node, IGenValue* value)
{
    if (!value)
        return nullptr;
    IGenValue* loser = nullptr;
    IGenValue* kept = value;
    {
        MapsGuard guard(m_mapsLock);
        auto const inserted = m_valueObjects.insert(std::make_pair(node, value));
        if (!inserted.second) {
            loser = value;
            kept = inserted.first->second;
        }
    }
    delete loser;
    return kept;
}

bool CGenProtocol::setSlot(NodePtr node, void const* value, std::size_t size)
{
    MapsGuard guard(m_mapsLock);
    auto it = m_values.find(node);
    if (it == m_values.end()) {
        SSlot slot;
        std::memset(slot.bytes, 0, sizeof slot.bytes);
        it = m_values.insert(std::make_pair(node, slot)).first;
    }
    std::memcpy(it->second.bytes, value, size);
    return true;
}

bool CGenProtocol::getSlot(NodePtr node, void* value, std::size_t size) const
{
    MapsGuard guard(m_mapsLock);
    auto const it = m_values.find(node);
    if (it == m_values.end())
        return false;
    std::memcpy(value, it->second.bytes, size);
    return true;
}

bool CGenProtocol::setInt64Cache(NodePtr node, std::int64_t value) { return setSlot(node, &value, sizeof value); }
bool CGenProtocol::getInt64Cache(NodePtr node, std::int64_t* value) const
{
    return value && getSlot(node, value, sizeof *value);
}
bool CGenProtocol::setIntCache(NodePtr node, std::int32_t value) { return setSlot(node, &value, sizeof value); }
bool CGenProtocol::getIntCache(NodePtr node, std::int32_t* value) const
{
    return value && getSlot(node, value, sizeof *value);
}
bool CGenProtocol::setFloatCache(NodePtr node, float value) { return setSlot(node, &value, sizeof value); }
bool CGenProtocol::getFloatCache(NodePtr node, float* value) const
{
    return value && getSlot(node, value, sizeof *value);
}
bool CGenProtocol::setBoolCache(NodePtr node, bool value)
{
    unsigned char const b = value ? 1 : 0;
    return setSlot(node, &b, 1);
}
bool CGenProtocol::getBoolCache(NodePtr node, bool* value) const
{
    unsigned char b = 0;
    if (!value || !getSlot(node, &b, 1))
        return false;
    *value = b != 0;
    return true;
}

bool CGenProtocol::setStringCache(NodePtr node, std::string const& value)
{
    MapsGuard guard(m_mapsLock);
    m_strings[node] = value;
    return true;
}

bool CGenProtocol::getStringCache(NodePtr node, std::string* value) const
{
    MapsGuard guard(m_mapsLock);
    auto const it = m_strings.find(node);
    if (!value || it == m_strings.end())
        return false;
    *value = it->second;
    return true;
}

bool CGenProtocol::addInvalidator(NodePtr invalidating, NodePtr invalidated)
{
    if (invalidating == invalidated)
        return false;
    MapsGuard guard(m_mapsLock);
    m_invalidators.insert(std::make_pair(invalidating, invalidated));
    return true;
}

bool CGenProtocol::getInvalidatedNodes(NodePtr node, std::vector<NodePtr>& nodes) const
{
    MapsGuard guard(m_mapsLock);
    auto const range = m_invalidators.equal_range(node);
    bool found = false;
    for (auto it = range.first; it != range.second; ++it) {
        nodes.push_back(it->second);
        found = true;
    }
    return found;
}

bool CGenProtocol::addVariable(NodePtr variable, NodePtr user)
{
    MapsGuard guard(m_mapsLock);
    m_variableUsers.insert(std::make_pair(variable, user));
    return true;
}

bool CGenProtocol::getVariableUsers(NodePtr node, std::vector<NodePtr>& nodes) const
{
    MapsGuard guard(m_mapsLock);
    auto const range = m_variableUsers.equal_range(node);
    bool found = false;
    for (auto it = range.first; it != range.second; ++it) {
        nodes.push_back(it->second);
        found = true;
    }
    return found;
}

bool CGenProtocol::addIdNode(int kind, std::uint32_t id, NodePtr node)
{
    if (!node || (kind != idEvent && kind != idChunk))
        return false;
    MapsGuard guard(m_mapsLock);
    (kind == idChunk ? m_chunkIds : m_eventIds)[id] = node;
    return true;
}

CGenProtocol::NodePtr CGenProtocol::findIdNode(int kind, std::uint32_t id) const
{
    if (kind != idEvent && kind != idChunk)
        return nullptr;
    MapsGuard guard(m_mapsLock);
    std::map<std::uint32_t, NodePtr> const& ids = kind == idChunk ? m_chunkIds : m_eventIds;
    auto const it = ids.find(id);
    return it == ids.end() ? nullptr : it->second;
}

bool CGenProtocol::setPollingTime(NodePtr node, std::uint32_t milliseconds)
{
    MapsGuard guard(m_mapsLock);
    m_pollingTimes[node] = milliseconds;
    return true;
}

bool CGenProtocol::pollParameters(std::vector<SPolledNode>& nodes) const
{
    std::map<NodePtr, std::uint32_t> times;
    {
        MapsGuard guard(m_mapsLock);
        times = m_pollingTimes;
    }
    for (auto const& entry : times) {
        SPolledNode polled;
        polled.name = entry.first ? entry.first->GetName(false).str() : std::string();
        polled.pollingTime = entry.second;
        polled.timeStamp = Vedov::CTime::getCurrentMilliSecond();
        nodes.push_back(polled);
    }
    return true;
}

void CGenProtocol::setPollingSwitch(bool on) { m_pollingSwitch.store(on); }

bool CGenProtocol::getPollingSwitch() const { return m_pollingSwitch.load(); }

bool CGenProtocol::readRegister(std::uint64_t address, std::uint64_t* value, unsigned int& length)
{
    if (!value)
        return false;
    {
        MapsGuard guard(m_mapsLock);
        auto const it = m_registers.find(address);
        if (it != m_registers.end()) {
            if (it->second.state == regValid || it->second.state == regBatch) {
                *value = it->second.raw;
                return true;
            }
        }
    }
    Memory::TSharedPtr<CTLDeviceWrap> device = getDevice();
    if (!device)
        return false;
    std::uint64_t raw = 0;
    if (!device->getRegister(address, &raw, length, true))
        return false;
    *value = raw;
    MapsGuard guard(m_mapsLock);
    auto const it = m_registers.find(address);
    bool const stale = it != m_registers.end() && it->second.state == regStale;
    if (stale) {
        it->second = SRegisterEntry{raw, regValid};
    } else if (m_batch) {
        m_registers[address] = SRegisterEntry{raw, regBatch};
    }
    return true;
}

bool CGenProtocol::writeRegister(std::uint64_t address, std::uint64_t value, int cachingMode, unsigned int& length)
{
    Memory::TSharedPtr<CTLDeviceWrap> device = getDevice();
    if (!device)
        return false;
    if (!device->setRegister(address, value, length, true))
        return false;
    if (cachingMode == 1) {
        MapsGuard guard(m_mapsLock);
        m_registers[address] = SRegisterEntry{value, regValid};
    } else if (cachingMode == 2) {
        std::uint64_t raw = 0;
        {
            MapsGuard guard(m_mapsLock);
            auto const it = m_registers.insert(std::make_pair(address, SRegisterEntry{0, regInvalid})).first;
            raw = it->second.raw;
        }
        bool const readBack = device->getRegister(address, &raw, length, true);
        MapsGuard guard(m_mapsLock);
        SRegisterEntry& entry = m_registers[address];
        entry.raw = raw;
        if (readBack)
            entry.state = regValid;
    }
    return true;
}

void CGenProtocol::invalidateRegister(std::uint64_t address)
{
    MapsGuard guard(m_mapsLock);
    auto const it = m_registers.find(address);
    if (it != m_registers.end() && it->second.state == regValid)
        it->second.state = regStale;
}

void CGenProtocol::lock()
{
    m_batchMutex.enter();
    m_batch = true;
}

void CGenProtocol::unlock()
{
    {
        MapsGuard guard(m_mapsLock);
        m_batch = false;
        for (auto& entry : m_registers) {
            if (entry.second.state == regBatch)
                entry.second.state = regInvalid;
        }
    }
    m_batchMutex.leave();
}

bool CGenProtocol::readMemory(unsigned char* buffer, std::uint64_t address, unsigned int& length)
{
    Memory::TSharedPtr<CTLDeviceWrap> device = getDevice();
    return device && device->readMemory(buffer, address, length);
}

bool CGenProtocol::writeMemory(unsigned char* buffer, std::uint64_t address, unsigned int& length)
{
    Memory::TSharedPtr<CTLDeviceWrap> device = getDevice();
    return device && device->writeMemory(buffer, address, length);
}

int CGenProtocol::registerState(std::uint64_t address) const
{
    MapsGuard guard(m_mapsLock);
    auto const it = m_registers.find(address);
    return it == m_registers.end() ? -1 : static_cast<int>(it->second.state);
}

}  // namespace GenIVoz
}  // namespace Corvane
