/*
 * Joins the nodes of a camera's feature description to the device that carries their registers.
 * Calls keyed by node, id or register go to one table, which is given this object when it is
 * built. The port and memory calls at the end go the other way, down to the transport device, and
 * fail when there is none. Setters for which the table's result is not used report true.
 */
#include "klgenapi/GenProtocol.h"

#include "klgenapi/GenUtils.h"
#include "klgenapi/GenValue.h"
#include "Vedov/Time.h"

#include "GenApi/Interfaces.h"

namespace KLGenApi {

using Corvane::Component::TComPtr;
using Corvane::VQGenTL::ITLDevice;

// The table receives this object while it is still under construction, so the table's constructor
// may keep the reference but must not rely on a finished object behind it.
CGenProtocol::CGenProtocol(TComPtr<ITLDevice> const& device) : m_device(device), m_table(*this) {}

// The table is emptied in the destructor's body, while the members, the device pointer among them,
// still exist.
CGenProtocol::~CGenProtocol() { reset(); }

void CGenProtocol::reset() { m_table.clear(); }

// On a miss the caller's pointer is left as it was, so only the result tells whether it may be
// used.
bool CGenProtocol::findValue(NodePtr node, IGenValue*& value) const
{
    FeatureCore::ValueObject* const found = m_table.findValue(node);
    if (!found)
        return false;
    // The cast is not checked at run time: it holds because addValueOnce takes nothing but
    // IGenValue objects.
    value = static_cast<IGenValue*>(found);
    return true;
}

IGenValue* CGenProtocol::addValueOnce(NodePtr node, IGenValue* value)
{
    return static_cast<IGenValue*>(m_table.addValueOnce(node, value));
}

bool CGenProtocol::addInvalidator(NodePtr invalidator, NodePtr node)
{
    return m_table.addInvalidator(invalidator, node);
}

bool CGenProtocol::addVariable(NodePtr variable, NodePtr formula)
{
    m_table.addVariable(variable, formula);
    return true;
}

bool CGenProtocol::getInvalidated(NodePtr node, std::vector<NodePtr>& nodes) const
{
    return m_table.getInvalidated(node, nodes);
}

bool CGenProtocol::getFormulaUsers(NodePtr node, std::vector<NodePtr>& nodes) const
{
    return m_table.getVariableUsers(node, nodes);
}

bool CGenProtocol::setPollingTime(NodePtr node, std::uint32_t milliseconds)
{
    m_table.setPollingTime(node, milliseconds);
    return true;
}

// Entries are appended; what the caller's list held before stays in it.
void CGenProtocol::getPollingList(std::vector<SPollingEntry>& list) const
{
    for (auto const& entry : m_table.pollingTimes()) {
        SPollingEntry e;
        e.name = entry.first->GetName(false).str();
        e.pollingTime = entry.second;
        // This is the moment the list is made, not a recorded poll, so the caller can count its
        // intervals from here.
        e.lastPollTime = Corvane::Vedov::CTime::getCurrentMilliSecond();
        list.push_back(e);
    }
}

bool CGenProtocol::addIdNode(int kind, std::uint32_t id, NodePtr node) { return m_table.addIdNode(kind, id, node); }

CGenProtocol::NodePtr CGenProtocol::findIdNode(int kind, std::uint32_t id) const
{
    return m_table.findIdNode(kind, id);
}

bool CGenProtocol::setHostInt64(NodePtr node, std::int64_t value)
{
    m_table.setHostInt64(node, value);
    return true;
}

bool CGenProtocol::getHostInt64(NodePtr node, std::int64_t& value) const { return m_table.getHostInt64(node, value); }

bool CGenProtocol::setHostDouble(NodePtr node, double value)
{
    m_table.setHostDouble(node, value);
    return true;
}

bool CGenProtocol::getHostDouble(NodePtr node, double& value) const { return m_table.getHostDouble(node, value); }

bool CGenProtocol::setHostBool(NodePtr node, bool value)
{
    m_table.setHostBool(node, value);
    return true;
}

bool CGenProtocol::getHostBool(NodePtr node, bool& value) const { return m_table.getHostBool(node, value); }

bool CGenProtocol::setHostString(NodePtr node, std::string const& value)
{
    m_table.setHostString(node, value);
    return true;
}

bool CGenProtocol::getHostString(NodePtr node, std::string& value) const { return m_table.getHostString(node, value); }

bool CGenProtocol::readRegister(std::uint64_t address, unsigned int length, std::uint64_t& value)
{
    // The table takes the value before the length, the reverse of this method's own order.
    return m_table.readRegister(address, value, length);
}

bool CGenProtocol::writeRegister(std::uint64_t address, unsigned int length, std::uint64_t value, int cachingMode)
{
    return m_table.writeRegister(address, value, cachingMode, length);
}

void CGenProtocol::invalidateRegister(std::uint32_t address) { m_table.invalidateRegister(address); }

void CGenProtocol::beginReadBatch() { m_table.beginBatch(); }

void CGenProtocol::endReadBatch() { m_table.endBatch(); }

TComPtr<ITLDevice> CGenProtocol::getDevice() const { return m_device; }

// The length goes to the device by reference, so the caller must read it again after the call.
bool CGenProtocol::readMemoryPiece(std::uint64_t address, std::uint8_t* buffer, unsigned int& length)
{
    return address <= UINT32_MAX && m_device.get() && m_device->readMemory(buffer, address, length);
}

bool CGenProtocol::writeMemoryPiece(std::uint64_t address, std::uint8_t* buffer, unsigned int& length)
{
    return address <= UINT32_MAX && m_device.get() && m_device->writeMemory(buffer, address, length);
}

// The transport reads a 4-byte register as its number in the camera's
// order; an 8-byte one moves as a block of memory. Addresses beyond 32 bits
// are not reached.
bool CGenProtocol::readPort(std::uint64_t address, std::uint64_t& value, unsigned int& length)
{
    if (address > UINT32_MAX || !m_device.get())
        return false;
    if (length == 4) {
        std::uint64_t wire = 0;
        // A local length is passed, so the transport cannot change the caller's.
        unsigned int transfer = 4;
        if (!m_device->getRegister(static_cast<std::uint32_t>(address), &wire, transfer, true))
            return false;
        value = registerFromWire(wire);
        return true;
    }
    std::uint8_t bytes[8];
    // Only lengths 4 and 8 are served. The value is still untouched when this fails.
    if (length != sizeof bytes || !FeatureCore::readBlock(*this, address, bytes, sizeof bytes))
        return false;
    // The first byte is the highest: 00 00 00 01 00 00 00 02 becomes 0x100000002.
    value = 0;
    for (std::uint8_t byte : bytes)
        value = (value << 8) | byte;
    return true;
}

bool CGenProtocol::writePort(std::uint64_t address, std::uint64_t value, unsigned int& length)
{
    if (address > UINT32_MAX || !m_device.get())
        return false;
    if (length == 4) {
        unsigned int transfer = 4;
        // A 4-byte register takes the low 32 bits only: 0x100000005 is written as 5.
        return m_device->setRegister(static_cast<std::uint32_t>(address),
                                     registerToWire(static_cast<std::uint32_t>(value)), transfer, true);
    }
    std::uint8_t bytes[8];
    if (length != sizeof bytes)
        return false;
    // Filled from the last byte back, the mirror of readPort: 0x0102 puts 1 in bytes[6], 2 in
    // bytes[7] and 0 in the rest.
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<std::uint8_t>(value);
    return FeatureCore::writeBlock(*this, address, bytes, sizeof bytes);
}

}  // namespace KLGenApi
