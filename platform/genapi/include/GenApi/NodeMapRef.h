#pragma once

// A reference to the node map of one device, filled from its description.

#include "GenApi/GenApiDll.h"
#include "GenApi/Interfaces.h"

namespace GenApi {

class CNodeMap;

class GENAPI_API CNodeMapRef {
public:
    explicit CNodeMapRef(const gcstring& DeviceName = "Device");
    ~CNodeMapRef();
    CNodeMapRef(const CNodeMapRef&) = delete;
    CNodeMapRef& operator=(const CNodeMapRef&) = delete;

    // Both throw on any failure and then leave the reference without a map.
    // A reference that already holds a map throws LogicalErrorException,
    // since callers may still hold nodes of the map it holds.
    void _LoadXMLFromFile(const gcstring& FileName);
    // The first entry whose name ends in ".xml" (any case) is the description.
    void _LoadXMLFromZIPFile(const gcstring& ZipFileName);
    // The same from bytes in memory: a description's text, a zip archive.
    void _LoadXMLFromString(const gcstring& XMLData);
    void _LoadXMLFromZIPData(const void* zipData, size_t zipSize);

    // Without a map these throw AccessException
    // "Feature not present (reference not valid)".
    void _GetNodes(node_vector& Nodes) const;
    INode* _GetNode(const gcstring& Name) const;

    gcstring _GetDeviceName() const;
    // The map, or null before a successful load.
    operator INodeMap*() const;

private:
    const INodeMap& Map() const;

    gcstring m_deviceName;
    CNodeMap* m_pMap;
};

}  // namespace GenApi
