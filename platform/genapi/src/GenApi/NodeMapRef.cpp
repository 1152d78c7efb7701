/*
 * Holds at most one node map for a device and fills it from a plain file, a zip file, a string or
 * zipped data in memory. Each loader refuses a second load, gets the text, parses it and stores
 * the finished map last. A failed load therefore leaves the reference empty, and another can be
 * tried. Node queries pass through Map, which throws while nothing is loaded.
 */
#include "GenApi/NodeMapRef.h"

#include "Description.h"
#include "GCBase/GCException.h"
#include "NodeMap.h"

namespace GenApi {

CNodeMapRef::CNodeMapRef(const gcstring& DeviceName) : m_deviceName(DeviceName), m_pMap(nullptr) {}

// Nodes and map pointers handed out earlier belong to this map and end with it.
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

void CNodeMapRef::_LoadXMLFromString(const gcstring& XMLData)
{
    if (m_pMap)
        throw GenIVoz::LogicalErrorException("Node map already loaded", __FILE__, __LINE__);
    // The size is checked before the text is copied, so an oversized one costs no second buffer.
    if (XMLData.size() > Detail::kMaxDescriptionBytes)
        throw GenIVoz::RuntimeException("description in memory is too large", __FILE__, __LINE__);
    std::string text = XMLData.str();
    m_pMap = new CNodeMap(m_deviceName, Detail::ParseDescription(text, "description in memory"));
}

void CNodeMapRef::_LoadXMLFromZIPData(const void* zipData, size_t zipSize)
{
    if (m_pMap)
        throw GenIVoz::LogicalErrorException("Node map already loaded", __FILE__, __LINE__);
    // The limit here applies to the zipped bytes, before extraction.
    if (zipData == nullptr || zipSize > Detail::kMaxDescriptionBytes)
        throw GenIVoz::RuntimeException("zipped description in memory is missing or too large", __FILE__, __LINE__);
    std::string text =
        Detail::ExtractDescriptionFromZip(static_cast<const char*>(zipData), zipSize, "zipped description in memory");
    m_pMap = new CNodeMap(m_deviceName, Detail::ParseDescription(text, "zipped description in memory"));
}

const INodeMap& CNodeMapRef::Map() const
{
    if (!m_pMap)
        throw GenIVoz::AccessException("Feature not present (reference not valid)", __FILE__, __LINE__);
    return *m_pMap;
}

void CNodeMapRef::_GetNodes(node_vector& Nodes) const { Map().GetNodes(Nodes); }

INode* CNodeMapRef::_GetNode(const gcstring& Name) const { return Map().GetNode(Name); }

// Answers from the stored name, so it works before any load.
gcstring CNodeMapRef::_GetDeviceName() const { return m_deviceName; }

// Unlike Map, this gives null while nothing is loaded, which lets a caller test for a map without
// catching an exception.
CNodeMapRef::operator INodeMap*() const { return m_pMap; }

}  // namespace GenApi
