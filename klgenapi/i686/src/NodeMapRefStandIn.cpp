// The node-map reference for the 32-bit check build, which has no XML or
// ZIP reader: every load fails as a missing file would, so the device code
// links and takes its failure path.
#include "GenApi/NodeMapRef.h"

#include "GCBase/GCException.h"

namespace GenApi {

CNodeMapRef::CNodeMapRef(const gcstring& DeviceName) : m_deviceName(DeviceName), m_pMap(nullptr) {}

CNodeMapRef::~CNodeMapRef() {}

void CNodeMapRef::_LoadXMLFromFile(const gcstring&)
{
    throw GenIVoz::RuntimeException("no description reader in this build", __FILE__, __LINE__);
}

void CNodeMapRef::_LoadXMLFromZIPFile(const gcstring&)
{
    throw GenIVoz::RuntimeException("no description reader in this build", __FILE__, __LINE__);
}

void CNodeMapRef::_LoadXMLFromString(const gcstring&)
{
    throw GenIVoz::RuntimeException("no description reader in this build", __FILE__, __LINE__);
}

void CNodeMapRef::_LoadXMLFromZIPData(const void*, size_t)
{
    throw GenIVoz::RuntimeException("no description reader in this build", __FILE__, __LINE__);
}

void CNodeMapRef::_GetNodes(node_vector&) const
{
    throw GenIVoz::AccessException("Feature not present (reference not valid)", __FILE__, __LINE__);
}

INode* CNodeMapRef::_GetNode(const gcstring&) const
{
    throw GenIVoz::AccessException("Feature not present (reference not valid)", __FILE__, __LINE__);
}

gcstring CNodeMapRef::_GetDeviceName() const { return m_deviceName; }

CNodeMapRef::operator INodeMap*() const { return nullptr; }

}  // namespace GenApi
