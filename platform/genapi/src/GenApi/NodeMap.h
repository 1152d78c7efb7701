#pragma once

// The node map and its nodes, built from the records of one description.

#include "Description.h"
#include "GenApi/Interfaces.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace GenApi {

class CNodeMap;

class CNode : public INode, public virtual IValue, public virtual ISelector {
public:
    CNode(CNodeMap& map, Detail::NodeRecord record);
    ~CNode() override;

    // IBase
    EAccessMode GetAccessMode() const override;
    // INode
    gcstring GetName(bool FullQualified = false) const override;
    ENameSpace GetNameSpace() const override;
    EVisibility GetVisibility() const override;
    ECachingMode GetCachingMode() const override;
    gcstring GetToolTip() const override;
    gcstring GetDescription() const override;
    gcstring GetDisplayName() const override;
    bool IsStreamable() const override;
    bool IsFeature() const override;
    void GetChildren(node_vector& Children, ELinkType LinkType = ctAllChildren) const override;
    void GetParents(node_vector& Parents) const override;
    void GetPropertyNames(gcstring_vector& PropertyNames) const override;
    bool GetProperty(const gcstring& PropertyName, gcstring& ValueStr, gcstring& AttributeStr) const override;
    INodeMap* GetNodeMap() const override;
    // IValue
    INode* GetNode() override;
    // ISelector
    bool IsSelector() const override;
    void GetSelectedFeatures(value_vector& Features) const override;
    void GetSelectingFeatures(value_vector& Features) const override;

    const std::string& Name() const { return m_record.name; }
    const Detail::NodeRecord& Record() const { return m_record; }
    const Detail::Element* Find(const char* name) const;

protected:
    // The integer a Value element holds, following pValue; throws when
    // the chain ends without one.
    std::int64_t DescribedValue() const;

private:
    friend class CNodeMap;

    EAccessMode OwnAccessMode() const;
    // What the node itself settles, or nothing when it follows its pValue.
    bool OwnAccess(EAccessMode& mode) const;
    bool OwnCaching(ECachingMode& mode) const;

    CNodeMap& m_map;
    Detail::NodeRecord m_record;
    std::vector<CNode*> m_children;
    std::vector<CNode*> m_parents;
    std::vector<CNode*> m_selected;
    std::vector<CNode*> m_selecting;
    CNode* m_pValue = nullptr;
    // The node whose Value element answers a read of this one: itself, or
    // the end of its run of plain Integers linked by pValue.
    const CNode* m_valueFrom = this;
    // Resolved along the pValue chain once, when the map is built.
    EAccessMode m_access = NA;
    ECachingMode m_caching = _UndefinedCachingMode;
    std::size_t m_index = 0;  // place in the node list
    bool m_feature = false;
};

class CIntegerNode : public CNode, public virtual IInteger {
public:
    using CNode::CNode;
    std::int64_t GetValue(bool Verify = false, bool IgnoreCache = false) override;
};

class CEnumerationNode : public CNode, public virtual IEnumeration {
public:
    using CNode::CNode;
    void GetEntries(node_vector& Entries) override;
};

class CEnumEntryNode : public CNode, public virtual IEnumEntry {
public:
    using CNode::CNode;
    std::int64_t GetValue() override;
};

class CNodeMap : public INodeMap {
public:
    // Throws LogicalErrorException for two nodes of one name and for a
    // pointer element that names no node.
    CNodeMap(const gcstring& deviceName, std::vector<Detail::NodeRecord> records);
    ~CNodeMap() override;

    void GetNodes(node_vector& Nodes) const override;
    INode* GetNode(const gcstring& Name) const override;
    gcstring GetDeviceName() const override;

    CNode* Find(std::string_view name) const;
    std::size_t Size() const { return m_nodes.size(); }
    // The nodes looked at while the access and caching modes were resolved
    // along the pValue chains: at most twice the node count, however long
    // the chains are.
    std::size_t ChainSteps() const { return m_chainSteps; }
    // Nodes looked at to answer value reads so far, when the map was built
    // and since: tells work that grows with a chain's length from work per
    // read.
    std::size_t ReadSteps() const { return m_readSteps; }

private:
    friend class CNode;

    void Link();
    void MarkFeatures();
    void RefuseCycles() const;
    void ResolveChains();
    void ResolveValueSources();

    std::size_t m_chainSteps = 0;
    mutable std::size_t m_readSteps = 0;

    gcstring m_deviceName;
    std::vector<std::unique_ptr<CNode>> m_nodes;
    // Keys view the names the nodes own.
    std::unordered_map<std::string_view, CNode*> m_byName;
};

}  // namespace GenApi
