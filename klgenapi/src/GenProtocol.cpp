#include "klgenapi/GenProtocol.h"

#include "klgenapi/GenUtils.h"
#include "klgenapi/GenValue.h"
#include "Vedov/Time.h"

#include "GenApi/Interfaces.h"

namespace KLGenApi {

using Corvane::Component::TComPtr;
using Corvane::VQGenTL::ITLDevice;

CGenProtocol::CGenProtocol(TComPtr<ITLDevice> const& device) : m_device(device), m_table(*this) {}

CGenProtocol::~CGenProtocol() { reset(); }

void CGenProtocol::reset() { m_table.clear(); }

bool CGenProtocol::findValue(NodePtr node, IGenValue*& value) const
{
    FeatureCore::ValueObject* const found = m_table.findValue(node);
    if (!found)
        return false;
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

void CGenProtocol::getPollingList(std::vector<SPollingEntry>& list) const
{
    for (auto const& entry : m_table.pollingTimes()) {
        SPollingEntry e;
        e.name = entry.first->GetName(false).str();
        e.pollingTime = entry.second;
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

bool CGenProtocol::readRegister(std::uint32_t address, std::uint32_t& value)
{
    std::uint64_t raw = 0;
    unsigned int length = 4;
    if (!m_table.readRegister(address, raw, length))
        return false;
    value = static_cast<std::uint32_t>(raw);
    return true;
}

bool CGenProtocol::writeRegister(std::uint32_t address, std::uint32_t value, int cachingMode)
{
    unsigned int length = 4;
    return m_table.writeRegister(address, value, cachingMode, length);
}

void CGenProtocol::invalidateRegister(std::uint32_t address) { m_table.invalidateRegister(address); }

void CGenProtocol::beginReadBatch() { m_table.beginBatch(); }

void CGenProtocol::endReadBatch() { m_table.endBatch(); }

TComPtr<ITLDevice> CGenProtocol::getDevice() const { return m_device; }

// The cache holds 4-byte registers in the host's order; the transport
// moves them in the camera's.
bool CGenProtocol::readPort(std::uint64_t address, std::uint64_t& value, unsigned int&)
{
    std::uint64_t wire = 0;
    unsigned int length = 4;
    if (!m_device.get() || !m_device->getRegister(static_cast<std::uint32_t>(address), &wire, length, true))
        return false;
    value = registerFromWire(wire);
    return true;
}

bool CGenProtocol::writePort(std::uint64_t address, std::uint64_t value, unsigned int&)
{
    unsigned int length = 4;
    return m_device.get() && m_device->setRegister(static_cast<std::uint32_t>(address),
                                                   registerToWire(static_cast<std::uint32_t>(value)), length, true);
}

}  // namespace KLGenApi
