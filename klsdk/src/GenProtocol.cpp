/*
 * Joins the value objects to one device: what the feature nodes share is kept in m_table, and
 * memory and port transfers are passed on to the device. Value objects, host-held values,
 * invalidation links, variable users and polling times are looked up by node in that table,
 * whereas registers go by address. The device is held through a weak pointer, so a transfer has to
 * lock it first and answers false once it is gone. lock() and unlock() bracket a batch on the same
 * table and must be called in pairs.
 */
#include "klsdk/GenProtocol.h"

#include "klsdk/GenValue.h"

#include "Vedov/Time.h"

namespace Corvane {
namespace GenIVoz {

CGenProtocol::CGenProtocol(Memory::TWeakPtr<CTLDeviceWrap> const& device)
    : m_device(device), m_pollingSwitch(false), m_table(*this)
{}

CGenProtocol::~CGenProtocol() { clear(); }

void CGenProtocol::clear() { m_table.clear(); }

Memory::TSharedPtr<CTLDeviceWrap> CGenProtocol::getDevice() const { return m_device.lock(); }

// A null value pointer also gives false, and *value is left alone whenever the answer is false.
// The downcast holds because addValueOnce() accepts nothing but IGenValue objects.
bool CGenProtocol::findValue(NodePtr node, IGenValue** value) const
{
    FeatureCore::ValueObject* found = m_table.findValue(node);
    if (!value || !found)
        return false;
    *value = static_cast<IGenValue*>(found);
    return true;
}

// The caller has to go on with the returned pointer instead of the one it passed in, as
// createGenValue() does.
IGenValue* CGenProtocol::addValueOnce(NodePtr node, IGenValue* value)
{
    return static_cast<IGenValue*>(m_table.addValueOnce(node, value));
}

// The result is a fixed true, so it says no more than that the call was made; the double, bool and
// string setters follow the same pattern.
bool CGenProtocol::setInt64Cache(NodePtr node, std::int64_t value)
{
    m_table.setHostInt64(node, value);
    return true;
}

// The null test has to come first, because the table call dereferences value.
bool CGenProtocol::getInt64Cache(NodePtr node, std::int64_t* value) const
{
    return value && m_table.getHostInt64(node, *value);
}

bool CGenProtocol::setDoubleCache(NodePtr node, double value)
{
    m_table.setHostDouble(node, value);
    return true;
}

bool CGenProtocol::getDoubleCache(NodePtr node, double* value) const
{
    return value && m_table.getHostDouble(node, *value);
}

bool CGenProtocol::setBoolCache(NodePtr node, bool value)
{
    m_table.setHostBool(node, value);
    return true;
}

bool CGenProtocol::getBoolCache(NodePtr node, bool* value) const { return value && m_table.getHostBool(node, *value); }

bool CGenProtocol::setStringCache(NodePtr node, std::string const& value)
{
    m_table.setHostString(node, value);
    return true;
}

bool CGenProtocol::getStringCache(NodePtr node, std::string* value) const
{
    return value && m_table.getHostString(node, *value);
}

bool CGenProtocol::addInvalidator(NodePtr invalidating, NodePtr invalidated)
{
    return m_table.addInvalidator(invalidating, invalidated);
}

bool CGenProtocol::getInvalidatedNodes(NodePtr node, std::vector<NodePtr>& nodes) const
{
    return m_table.getInvalidated(node, nodes);
}

bool CGenProtocol::addVariable(NodePtr variable, NodePtr user)
{
    m_table.addVariable(variable, user);
    return true;
}

bool CGenProtocol::getVariableUsers(NodePtr node, std::vector<NodePtr>& nodes) const
{
    return m_table.getVariableUsers(node, nodes);
}

bool CGenProtocol::addIdNode(int kind, std::uint32_t id, NodePtr node) { return m_table.addIdNode(kind, id, node); }

CGenProtocol::NodePtr CGenProtocol::findIdNode(int kind, std::uint32_t id) const
{
    return m_table.findIdNode(kind, id);
}

bool CGenProtocol::setPollingTime(NodePtr node, std::uint32_t milliseconds)
{
    m_table.setPollingTime(node, milliseconds);
    return true;
}

bool CGenProtocol::pollParameters(std::vector<SPolledNode>& nodes) const
{
    // Nodes are appended to whatever the caller's vector already holds. timeStamp is the moment of
    // this listing, not of a node's last poll.
    for (auto const& entry : m_table.pollingTimes()) {
        SPolledNode polled;
        polled.name = entry.first ? entry.first->GetName(false).str() : std::string();
        polled.pollingTime = entry.second;
        polled.timeStamp = Vedov::CTime::getCurrentMilliSecond();
        nodes.push_back(polled);
    }
    return true;
}

// Goes through store() and load() of the flag itself, without opening a batch on the table.
void CGenProtocol::setPollingSwitch(bool on) { m_pollingSwitch.store(on); }

bool CGenProtocol::getPollingSwitch() const { return m_pollingSwitch.load(); }

// Takes the path through the table, in contrast to readPort(), which asks the device directly.
// length is passed by reference, so a caller that still needs its requested size must keep a copy.
bool CGenProtocol::readRegister(std::uint64_t address, std::uint64_t* value, unsigned int& length)
{
    return value && m_table.readRegister(address, *value, length);
}

bool CGenProtocol::writeRegister(std::uint64_t address, std::uint64_t value, int cachingMode, unsigned int& length)
{
    return m_table.writeRegister(address, value, cachingMode, length);
}

void CGenProtocol::invalidateRegister(std::uint64_t address) { m_table.invalidateRegister(address); }

// No guard object closes the batch here, so code between the two calls must catch what is thrown
// and still reach unlock(), as walkEntries() does.
void CGenProtocol::lock() { m_table.beginBatch(); }

void CGenProtocol::unlock() { m_table.endBatch(); }

bool CGenProtocol::readMemory(unsigned char* buffer, std::uint64_t address, unsigned int& length)
{
    // The local shared pointer keeps the device alive until the transfer has returned, even if the
    // last other owner lets go meanwhile.
    Memory::TSharedPtr<CTLDeviceWrap> device = getDevice();
    return device && device->readMemory(buffer, address, length);
}

bool CGenProtocol::writeMemory(unsigned char* buffer, std::uint64_t address, unsigned int& length)
{
    Memory::TSharedPtr<CTLDeviceWrap> device = getDevice();
    return device && device->writeMemory(buffer, address, length);
}

// The same transfer as readMemory(), but with the address first; the two arguments trade places in
// the call.
bool CGenProtocol::readMemoryPiece(std::uint64_t address, std::uint8_t* buffer, unsigned int& length)
{
    return readMemory(buffer, address, length);
}

bool CGenProtocol::writeMemoryPiece(std::uint64_t address, std::uint8_t* buffer, unsigned int& length)
{
    return writeMemory(buffer, address, length);
}

int CGenProtocol::registerState(std::uint64_t address) const { return m_table.registerState(address); }

// Goes to the device without consulting the table, so the answer does not come from a register
// value kept there.
bool CGenProtocol::readPort(std::uint64_t address, std::uint64_t& value, unsigned int& length)
{
    Memory::TSharedPtr<CTLDeviceWrap> device = getDevice();
    return device && device->getRegister(address, &value, length, true);
}

bool CGenProtocol::writePort(std::uint64_t address, std::uint64_t value, unsigned int& length)
{
    Memory::TSharedPtr<CTLDeviceWrap> device = getDevice();
    return device && device->setRegister(address, value, length, true);
}

}  // namespace GenIVoz
}  // namespace Corvane
