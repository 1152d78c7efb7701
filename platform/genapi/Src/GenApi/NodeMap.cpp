#include "NodeMap.h"

#include "GCBase/GCException.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace GenApi {

using Detail::Element;
using Detail::NodeRecord;

namespace {

[[noreturn]] void LogicalError(const std::string& text)
{
    throw GenIVoz::LogicalErrorException(text.c_str(), __FILE__, __LINE__);
}

EAccessMode AccessFromText(const std::string& text)
{
    if (text == "RO")
        return RO;
    if (text == "WO")
        return WO;
    if (text == "RW")
        return RW;
    if (text == "NA")
        return NA;
    if (text == "NI")
        return NI;
    return _UndefinedAccesMode;
}

// The narrower of two modes: readable when both are, writeable when both are.
EAccessMode Narrower(EAccessMode a, EAccessMode b)
{
    if (a == _UndefinedAccesMode)
        return b;
    if (b == _UndefinedAccesMode)
        return a;
    if (a == NI || b == NI)
        return NI;
    bool readable = (a == RO || a == RW) && (b == RO || b == RW);
    bool writeable = (a == WO || a == RW) && (b == WO || b == RW);
    if (readable && writeable)
        return RW;
    if (readable)
        return RO;
    if (writeable)
        return WO;
    return NA;
}

// Decimal, possibly negative; a text beyond int64 is taken as the unsigned
// 64-bit pattern, which is how registers of that width are written.
bool ParseInt64(const std::string& text, std::int64_t& out)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    if (text[0] == '-') {
        long long v = std::strtoll(begin, &end, 10);
        if (errno != 0 || *end != 0)
            return false;
        out = v;
        return true;
    }
    if (text[0] < '0' || text[0] > '9')
        return false;
    unsigned long long v = std::strtoull(begin, &end, 10);
    if (errno != 0 || *end != 0)
        return false;
    out = static_cast<std::int64_t>(v);
    return true;
}

bool IsIntegerKind(const std::string& type)
{
    return type == "Integer" || type == "IntReg" || type == "MaskedIntReg" || type == "IntSwissKnife" ||
           type == "IntConverter" || type == "StructReg";
}

std::unique_ptr<CNode> MakeNode(CNodeMap& map, NodeRecord record)
{
    if (IsIntegerKind(record.type))
        return std::unique_ptr<CNode>(new CIntegerNode(map, std::move(record)));
    if (record.type == "Enumeration")
        return std::unique_ptr<CNode>(new CEnumerationNode(map, std::move(record)));
    if (record.type == "EnumEntry")
        return std::unique_ptr<CNode>(new CEnumEntryNode(map, std::move(record)));
    return std::unique_ptr<CNode>(new CNode(map, std::move(record)));
}

void AddOnce(std::vector<CNode*>& list, CNode* node)
{
    for (CNode* n : list)
        if (n == node)
            return;
    list.push_back(node);
}

} // namespace

// ---------------------------------------------------------------- CNode

CNode::CNode(CNodeMap& map, NodeRecord record) : m_map(map), m_record(std::move(record)) {}
CNode::~CNode() = default;

const Element* CNode::Find(const char* name) const
{
    for (const Element& e : m_record.elements)
        if (e.name == name)
            return &e;
    return nullptr;
}

EAccessMode CNode::OwnAccessMode() const
{
    EAccessMode mode = _UndefinedAccesMode;
    if (const Element* e = Find("AccessMode"))
        mode = Narrower(mode, AccessFromText(e->value));
    if (const Element* e = Find("ImposedAccessMode"))
        mode = Narrower(mode, AccessFromText(e->value));
    return mode;
}

EAccessMode CNode::GetAccessMode() const
{
    const CNode* node = this;
    // A pValue chain can loop; it cannot be longer than the map.
    for (std::size_t steps = 0; steps <= m_map.Size(); ++steps) {
        EAccessMode own = node->OwnAccessMode();
        if (own != _UndefinedAccesMode)
            return own;
        if (node->m_pValue) {
            node = node->m_pValue;
            continue;
        }
        if (node->Find("Value"))
            return RW;
        if (node->Find("Formula") || node->m_record.type == "Category" || node->Find("pPort"))
            return RO;
        return RW;
    }
    return NA;
}

gcstring CNode::GetName(bool) const { return gcstring(m_record.name); }

ENameSpace CNode::GetNameSpace() const
{
    const std::string& ns = m_record.nameSpace;
    if (ns.empty() || ns == "Custom")
        return Custom;
    if (ns == "Standard")
        return Standard;
    return _UndefinedNameSpace;
}

EVisibility CNode::GetVisibility() const
{
    const Element* e = Find("Visibility");
    if (!e || e->value == "Beginner")
        return Beginner;
    if (e->value == "Expert")
        return Expert;
    if (e->value == "Guru")
        return Guru;
    if (e->value == "Invisible")
        return Invisible;
    return _UndefinedVisibility;
}

ECachingMode CNode::GetCachingMode() const
{
    const CNode* node = this;
    for (std::size_t steps = 0; steps <= m_map.Size(); ++steps) {
        if (const Element* e = node->Find("Cachable")) {
            if (e->value == "NoCache")
                return NoCache;
            if (e->value == "WriteThrough")
                return WriteThrough;
            if (e->value == "WriteAround")
                return WriteAround;
            return _UndefinedCachingMode;
        }
        if (!node->m_pValue)
            return WriteThrough;
        node = node->m_pValue;
    }
    return _UndefinedCachingMode;
}

gcstring CNode::GetToolTip() const
{
    const Element* e = Find("ToolTip");
    return e ? gcstring(e->value) : gcstring();
}

gcstring CNode::GetDescription() const
{
    const Element* e = Find("Description");
    return e ? gcstring(e->value) : gcstring();
}

gcstring CNode::GetDisplayName() const
{
    const Element* e = Find("DisplayName");
    return gcstring(e ? e->value : m_record.name);
}

bool CNode::IsStreamable() const
{
    const Element* e = Find("Streamable");
    return e && e->value == "Yes";
}

bool CNode::IsFeature() const { return m_feature; }

void CNode::GetChildren(node_vector& Children, ELinkType) const
{
    Children.assign(m_children.begin(), m_children.end());
}

void CNode::GetParents(node_vector& Parents) const { Parents.assign(m_parents.begin(), m_parents.end()); }

void CNode::GetPropertyNames(gcstring_vector& PropertyNames) const
{
    PropertyNames.clear();
    PropertyNames.push_back(gcstring("NodeType"));
    for (std::size_t i = 0; i < m_record.elements.size(); ++i) {
        const std::string& name = m_record.elements[i].name;
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j)
            seen = m_record.elements[j].name == name;
        if (!seen)
            PropertyNames.push_back(gcstring(name));
    }
}

bool CNode::GetProperty(const gcstring& PropertyName, gcstring& ValueStr, gcstring& AttributeStr) const
{
    if (PropertyName == "NodeType") {
        ValueStr = gcstring(m_record.type);
        AttributeStr = gcstring();
        return true;
    }
    std::string value;
    std::string attribute;
    bool found = false;
    for (const Element& e : m_record.elements) {
        if (e.name != PropertyName.str())
            continue;
        if (found) {
            value += '\t';
            attribute += '\t';
        }
        value += e.value;
        attribute += e.attribute;
        found = true;
    }
    if (!found)
        return false;
    ValueStr = gcstring(value);
    AttributeStr = gcstring(attribute);
    return true;
}

INodeMap* CNode::GetNodeMap() const { return &m_map; }

INode* CNode::GetNode() { return this; }

bool CNode::IsSelector() const { return !m_selected.empty(); }

void CNode::GetSelectedFeatures(value_vector& Features) const
{
    Features.clear();
    for (CNode* n : m_selected)
        Features.push_back(n);
}

void CNode::GetSelectingFeatures(value_vector& Features) const
{
    Features.clear();
    for (CNode* n : m_selecting)
        Features.push_back(n);
}

std::int64_t CNode::DescribedValue() const
{
    const CNode* node = this;
    // Only a plain Integer takes its value from the node its pValue names:
    // registers, formulas and converters compute theirs.
    for (std::size_t steps = 0; steps <= m_map.Size(); ++steps) {
        if (const Element* e = node->Find("Value")) {
            std::int64_t value;
            if (!ParseInt64(e->value, value))
                LogicalError("The value '" + e->value + "' of node '" + node->Name() + "' is not an integer");
            return value;
        }
        if (node->m_record.type != "Integer" || !node->m_pValue)
            throw GenIVoz::AccessException(("Node '" + m_record.name +
                                            "' cannot be read: its value is not in the description and no port "
                                            "is connected")
                                               .c_str(),
                                           __FILE__, __LINE__);
        node = node->m_pValue;
    }
    LogicalError("The pValue chain of node '" + m_record.name + "' loops");
}

std::int64_t CIntegerNode::GetValue(bool, bool) { return DescribedValue(); }

void CEnumerationNode::GetEntries(node_vector& Entries)
{
    Entries.clear();
    for (const Element& e : Record().elements)
        if (e.name == "pEnumEntry")
            Entries.push_back(static_cast<CNodeMap*>(GetNodeMap())->Find(e.value));
}

std::int64_t CEnumEntryNode::GetValue() { return DescribedValue(); }

// ---------------------------------------------------------------- CNodeMap

CNodeMap::CNodeMap(const gcstring& deviceName, std::vector<NodeRecord> records) : m_deviceName(deviceName)
{
    m_nodes.reserve(records.size());
    m_byName.reserve(records.size());
    for (NodeRecord& r : records) {
        m_nodes.push_back(MakeNode(*this, std::move(r)));
        CNode* node = m_nodes.back().get();
        node->m_index = m_nodes.size() - 1;
        if (!m_byName.emplace(std::string_view(node->Name()), node).second)
            LogicalError("Two nodes are named '" + node->Name() + "'");
    }
    Link();
    MarkFeatures();
}

CNodeMap::~CNodeMap() = default;

void CNodeMap::Link()
{
    // A node's children are listed once each: a child remembers the last
    // node that listed it, which keeps a category of thousands linear.
    std::vector<const CNode*> listedBy(m_nodes.size(), nullptr);
    for (const std::unique_ptr<CNode>& owner : m_nodes) {
        CNode* node = owner.get();
        for (const Element& e : node->m_record.elements) {
            if (!Detail::IsPointerElement(e.name))
                continue;
            CNode* target = Find(e.value);
            if (!target)
                LogicalError("The element " + e.name + " of node '" + node->Name() + "' names the node '" + e.value +
                             "', which does not exist");
            const CNode*& listed = listedBy[target->m_index];
            if (listed != node) {
                listed = node;
                node->m_children.push_back(target);
            }
            // Nodes are linked in list order, so a repeated parent is always the last one.
            if (target->m_parents.empty() || target->m_parents.back() != node)
                target->m_parents.push_back(node);
            if (e.name == "pValue" && !node->m_pValue)
                node->m_pValue = target;
            if (e.name == "pSelected") {
                AddOnce(node->m_selected, target);
                if (target->m_selecting.empty() || target->m_selecting.back() != node)
                    target->m_selecting.push_back(node);
            }
        }
    }
}

void CNodeMap::MarkFeatures()
{
    CNode* root = Find("Root");
    if (!root)
        return;
    std::vector<CNode*> pending{root};
    root->m_feature = true;
    while (!pending.empty()) {
        CNode* node = pending.back();
        pending.pop_back();
        for (const Element& e : node->m_record.elements) {
            if (e.name != "pFeature")
                continue;
            CNode* feature = Find(e.value);
            if (!feature->m_feature) {
                feature->m_feature = true;
                pending.push_back(feature);
            }
        }
    }
}

void CNodeMap::GetNodes(node_vector& Nodes) const
{
    Nodes.clear();
    Nodes.reserve(m_nodes.size());
    for (const std::unique_ptr<CNode>& n : m_nodes)
        Nodes.push_back(n.get());
}

INode* CNodeMap::GetNode(const gcstring& Name) const { return Find(std::string_view(Name.str())); }

gcstring CNodeMap::GetDeviceName() const { return m_deviceName; }

CNode* CNodeMap::Find(std::string_view name) const
{
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

} // namespace GenApi
