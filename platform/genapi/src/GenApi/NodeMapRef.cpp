#include "GenApi/NodeMapRef.h"

#include "Description.h"
#include "GCBase/GCException.h"
#include "NodeMap.h"

namespace GenApi {

CNodeMapRef::CNodeMapRef(const gcstring& DeviceName) : m_deviceName(DeviceName), m_pMap(nullptr) {}

CNodeMapRef::~CNodeMapRef() { delete m_pMap; }

void CNodeMapRef::_LoadXMLFromFile(const gcstring& FileName)
{
    if (m_pMap)
        throw GenIVoz::LogicalErrorException("Node map already loaded", __FILE__, __LINE__);
    std::string text = Detail::ReadWholeFile(FileName.str(), Detail::kMaxDescriptionBytes);
    m_pMap = new CNodeMap(m_deviceName, Detail::ParseDescription(text, FileName.str()));
}

void CNodeMapRef::_LoadXMLFromZIPFile(const gcstring& ZipFileName)
{
    if (m_pMap)
        throw GenIVoz::LogicalErrorException("Node map already loaded", __FILE__, __LINE__);
    std::string text;
    {
        // The archive goes before the text is parsed.
        std::string zip = Detail::ReadWholeFile(ZipFileName.str(), Detail::kMaxDescriptionBytes);
        text = Detail::ExtractDescriptionFromZip(zip.data(), zip.size(), ZipFileName.str());
    }
    m_pMap = new CNodeMap(m_deviceName, Detail::ParseDescription(text, ZipFileName.str()));
}

const INodeMap& CNodeMapRef::Map() const
{
    if (!m_pMap)
        throw GenIVoz::AccessException("Feature not present (reference not valid)", __FILE__, __LINE__);
    return *m_pMap;
}

void CNodeMapRef::_GetNodes(node_vector& Nodes) const { Map().GetNodes(Nodes); }

INode* CNodeMapRef::_GetNode(const gcstring& Name) const { return Map().GetNode(Name); }

gcstring CNodeMapRef::_GetDeviceName() const { return m_deviceName; }

CNodeMapRef::operator INodeMap*() const { return m_pMap; }

} // namespace GenApi
