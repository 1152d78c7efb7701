/*
 * Turns the parsed records of a device description into a graph of nodes and answers queries on
 * it. The map's constructor does the checking and resolving in a fixed order: it makes the nodes
 * and indexes them by name, turns references into pointers, refuses cycles, then settles features,
 * access and caching modes and value sources. Resolving follows the pointers set while linking,
 * and the value sources also rely on cycles having been refused. The map owns the nodes, while
 * nodes point at each other without owning. Access, caching and feature queries therefore only
 * return results stored at build time.
 */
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

// The exception records this helper's own position, not that of the failed check, so the text has
// to name the node or element concerned.
[[noreturn]] void LogicalError(const std::string& text)
{
    throw GenIVoz::LogicalErrorException(text.c_str(), __FILE__, __LINE__);
}

// A text that is none of the five modes gives the undefined mode, which Narrower treats as no
// restriction at all.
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
    // The undefined mode is neutral: the other one passes through unchanged. OwnAccessMode can
    // therefore start from it and fold in whichever elements exist.
    if (a == _UndefinedAccesMode)
        return b;
    if (b == _UndefinedAccesMode)
        return a;
    // NI outranks NA and every readable or writeable mode, so it has to be tested before the two
    // rights are worked out.
    if (a == NI || b == NI)
        return NI;
    // Reading and writing are judged apart: RW with RO gives RO, while RO with WO leaves neither
    // right and ends as NA.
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
    // The conversion functions set errno on overflow but never clear it on success, so an old
    // value would make a good number look bad.
    errno = 0;
    if (text[0] == '-') {
        long long v = std::strtoll(begin, &end, 10);
        if (errno != 0 || *end != 0)
            return false;
        out = v;
        return true;
    }
    // strtoull would itself accept leading blanks and a plus sign; asking for a digit first
    // refuses both.
    if (text[0] < '0' || text[0] > '9')
        return false;
    unsigned long long v = std::strtoull(begin, &end, 10);
    if (errno != 0 || *end != 0)
        return false;
    // The text 18446744073709551615 comes out as -1 and 9223372036854775808 as the lowest int64.
    // Only the unsigned branch wraps like this; a negative text below the int64 range has already
    // failed.
    out = static_cast<std::int64_t>(v);
    return true;
}

bool IsIntegerKind(const std::string& type)
{
    return type == "Integer" || type == "IntReg" || type == "MaskedIntReg" || type == "IntSwissKnife" ||
           type == "IntConverter" || type == "StructReg";
}

// A register whose Length no device can serve is refused with the
// description: the engines size their buffers by it.
void CheckRegisterLength(const NodeRecord& record)
{
    for (const Element& e : record.elements) {
        if (e.name != "Length")
            continue;
        std::int64_t length = 0;
        bool number = ParseInt64(e.value, length);
        // A text that is no number at all is refused by the engines when
        // they read it; one too large for 64 bits is refused here.
        if (!number && (e.value.empty() || (e.value[0] != '-' && (e.value[0] < '0' || e.value[0] > '9'))))
            continue;
        // A length in the upper half of the unsigned range arrives here negative,
        // 18446744073709551615 as -1 for instance, so the sign test catches it. The cast is then
        // only reached with a value that is zero or more.
        if (!number || length < 0 || static_cast<std::uint64_t>(length) > Detail::kMaxRegisterLength)
            LogicalError("The Length " + e.value + " of node '" + record.name + "' is more than a register can hold");
    }
}

// The record's type decides which interfaces a node offers. A type not listed here, such as
// Category, becomes a plain CNode, which has no integer, enumeration or entry interface.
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

// Keeps the order of first appearance. The whole list is searched because one node may name the
// same target twice with others in between.
void AddOnce(std::vector<CNode*>& list, CNode* node)
{
    for (CNode* n : list)
        if (n == node)
            return;
    list.push_back(node);
}

}  // namespace

// ---------------------------------------------------------------- CNode

CNode::CNode(CNodeMap& map, NodeRecord record) : m_map(map), m_record(std::move(record)) {}
CNode::~CNode() = default;

// The first element of that name wins, and null means there is none. The pointer leads into this
// node's own record, so it is good for as long as the node lives.
const Element* CNode::Find(const char* name) const
{
    for (const Element& e : m_record.elements)
        if (e.name == name)
            return &e;
    return nullptr;
}

// Both elements count together: AccessMode RW with ImposedAccessMode RO gives RO. With neither
// present the result stays undefined, and OwnAccess then decides what to do.
EAccessMode CNode::OwnAccessMode() const
{
    EAccessMode mode = _UndefinedAccesMode;
    if (const Element* e = Find("AccessMode"))
        mode = Narrower(mode, AccessFromText(e->value));
    if (const Element* e = Find("ImposedAccessMode"))
        mode = Narrower(mode, AccessFromText(e->value));
    return mode;
}

bool CNode::OwnAccess(EAccessMode& mode) const
{
    mode = OwnAccessMode();
    if (mode != _UndefinedAccesMode)
        return true;
    // False is returned only when m_pValue is set, so the chain walk can step to the next node
    // without testing for null.
    if (m_pValue)
        return false;
    // Defaults for a node with no stated mode and nothing to follow. Value is asked first, so a
    // node holding both a Value and a Formula is RW.
    if (Find("Value"))
        mode = RW;
    else if (Find("Formula") || m_record.type == "Category" || Find("pPort"))
        mode = RO;
    else
        mode = RW;
    return true;
}

EAccessMode CNode::GetAccessMode() const { return m_access; }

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

// An unknown Cachable text still settles the node, as undefined, and ends the chain there. Only a
// node without the element follows its pValue, and one without either gets WriteThrough.
bool CNode::OwnCaching(ECachingMode& mode) const
{
    if (const Element* e = Find("Cachable")) {
        if (e->value == "NoCache")
            mode = NoCache;
        else if (e->value == "WriteThrough")
            mode = WriteThrough;
        else if (e->value == "WriteAround")
            mode = WriteAround;
        else
            mode = _UndefinedCachingMode;
        return true;
    }
    if (m_pValue)
        return false;
    mode = WriteThrough;
    return true;
}

ECachingMode CNode::GetCachingMode() const { return m_caching; }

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

// NodeType heads the list although it is no element of the record; GetProperty answers it from the
// record's type. Element names follow in order of first appearance, each compared with those
// before it.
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

// Repeated elements are joined by tabs: two pFeature elements naming Width and Height give both
// names with one tab between them. Attributes are joined in step, empty ones included, so the n-th
// attribute belongs to the n-th value. When nothing matches, both output strings are left as they
// were.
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

// One read costs one step however long the chain is, because m_valueFrom already points at its
// end. If A is an Integer whose pValue names B, and B holds Value 5, reading A looks straight into
// B. A Value that is not a decimal integer throws a logical error naming the source node; a source
// without a Value throws an access error naming the node that was asked.
std::int64_t CNode::DescribedValue() const
{
    ++m_map.m_readSteps;
    if (const Element* e = m_valueFrom->Find("Value")) {
        std::int64_t value;
        if (!ParseInt64(e->value, value))
            LogicalError("The value '" + e->value + "' of node '" + m_valueFrom->Name() + "' is not an integer");
        return value;
    }
    throw GenIVoz::AccessException(
        ("Node '" + m_record.name + "' cannot be read: its value is not in the description and no port is connected")
            .c_str(),
        __FILE__, __LINE__);
}

std::int64_t CIntegerNode::GetValue(bool, bool) { return DescribedValue(); }

// Entries come in the order of the pEnumEntry elements and are looked up by name on each call. The
// downcast holds because a CNode is constructed with a CNodeMap and hands out that same object.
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
        // This has to come before the move on the next line, which empties the record.
        CheckRegisterLength(r);
        m_nodes.push_back(MakeNode(*this, std::move(r)));
        CNode* node = m_nodes.back().get();
        node->m_index = m_nodes.size() - 1;
        // The key is a view, so it must be taken from the name inside the node and not from the
        // moved record. Nodes live on the heap, so the views stay good when m_nodes changes. For a
        // repeated name emplace keeps the first entry and reports false.
        if (!m_byName.emplace(std::string_view(node->Name()), node).second)
            LogicalError("Two nodes are named '" + node->Name() + "'");
    }
    Link();
    RefuseCycles();
    MarkFeatures();
    ResolveChains();
    ResolveValueSources();
}

namespace {

// References that descriptions close into cycles on purpose: features that
// invalidate each other, selectors, and enumeration entries whose
// conditions read their own enumeration. None of them is followed to
// compute a value.
bool MayCloseACycle(const std::string& element)
{
    return element == "pInvalidator" || element == "pSelected" || element == "pEnumEntry";
}

}  // namespace

// A node is open until first met, on the path while its references are being followed, and done
// afterwards. Meeting a node that is still on the path means a cycle; its references back to it
// are then the steps from there to the end of the path.
void CNodeMap::RefuseCycles() const
{
    // Depth first with a list of its own: a chain can be longer than the
    // stack is deep. Each node and each reference is looked at once.
    enum : unsigned char { kOpen, kOnPath, kDone };
    struct Step {
        const CNode* node;
        std::size_t next;  // the element to follow next
    };
    std::vector<unsigned char> state(m_nodes.size(), kOpen);
    std::vector<Step> path;
    for (const std::unique_ptr<CNode>& owner : m_nodes) {
        if (state[owner->m_index] != kOpen)
            continue;
        state[owner->m_index] = kOnPath;
        path.push_back({owner.get(), 0});
        while (!path.empty()) {
            Step& top = path.back();
            const std::vector<Element>& elements = top.node->m_record.elements;
            if (top.next == elements.size()) {
                state[top.node->m_index] = kDone;
                path.pop_back();
                continue;
            }
            // The position moves on before the reference is followed, so the walk resumes with the
            // next element on return. A push onto the path may move its steps in memory, so top
            // must not be used after one.
            const Element& e = elements[top.next++];
            if (!Detail::IsPointerElement(e.name) || MayCloseACycle(e.name))
                continue;
            // Not tested for null, because Link has already refused pointer elements that name no
            // node.
            const CNode* target = Find(e.value);
            unsigned char& s = state[target->m_index];
            // Everything below a done node has been explored without finding a cycle. Two ways to
            // one node are therefore fine: A to B to D and A to C to D pass.
            if (s == kDone)
                continue;
            if (s == kOpen) {
                s = kOnPath;
                path.push_back({target, 0});
                continue;
            }
            // The target is known to be on the path, so the search backwards ends. With the path
            // A, B, C and C naming B, first goes from 2 to 1 and the length is 2; A only leads
            // into the cycle and is not reported.
            std::size_t first = path.size() - 1;
            while (path[first].node != target)
                --first;
            std::size_t const length = path.size() - first;
            // A long cycle is told by its start and its length.
            std::size_t const shown = length > 16 ? 8 : length;
            std::string text = "The nodes of the description refer to each other in a cycle: '" + target->Name() + "'";
            for (std::size_t i = first; i < first + shown; ++i) {
                const Step& step = path[i];
                // The last step has no successor on the path: its reference is the one that closes
                // the cycle, back to the target.
                const CNode* to = i + 1 < path.size() ? path[i + 1].node : target;
                text += " " + step.node->m_record.elements[step.next - 1].name + " '" + to->Name() + "'";
            }
            if (shown < length)
                text += " ... (" + std::to_string(length) + " nodes)";
            LogicalError(text);
        }
    }
}

void CNodeMap::ResolveValueSources()
{
    // Each node is looked at once: the nodes met on the way to a node that
    // answers take that node, as does every later chain that joins them.
    std::vector<bool> done(m_nodes.size(), false);
    std::vector<CNode*> path;
    for (const std::unique_ptr<CNode>& owner : m_nodes) {
        path.clear();
        CNode* node = owner.get();
        const CNode* source = node;
        // The loop needs no guard against coming round again, since RefuseCycles has already
        // thrown for any cycle through pValue.
        for (;;) {
            if (done[node->m_index]) {
                source = node->m_valueFrom;
                break;
            }
            ++m_readSteps;
            // Only a plain Integer takes its value from the node its pValue
            // names: registers, formulas and converters compute theirs.
            if (node->Find("Value") || node->m_record.type != "Integer" || !node->m_pValue) {
                // A node ends the chain even when it has no Value itself; reading through it then
                // fails in DescribedValue, not here.
                source = node;
                node->m_valueFrom = node;
                done[node->m_index] = true;
                break;
            }
            path.push_back(node);
            node = node->m_pValue;
        }
        for (CNode* n : path) {
            n->m_valueFrom = source;
            done[n->m_index] = true;
        }
    }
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
            // For a node listing Width, Height and Width again, the third reference finds the node
            // already noted against Width and adds no second child.
            if (listed != node) {
                listed = node;
                node->m_children.push_back(target);
            }
            // Nodes are linked in list order, so a repeated parent is always the last one.
            if (target->m_parents.empty() || target->m_parents.back() != node)
                target->m_parents.push_back(node);
            // The first pValue is the one followed; a further one adds only a child and a parent.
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

namespace {

// Settles a value for every node that is either its own or that of the
// node its pValue names, each node looked at once: the nodes met on the way
// take the value found at the end, and a chain that comes round again gives
// every node on it `looped`.
template <class Mode, class Own, class Slot>
void ResolveAlongChains(const std::vector<std::unique_ptr<CNode>>& nodes, Mode looped, Own own, Slot slot,
                        CNode* CNode::*next, std::size_t& steps)
{
    // The path holds nodes still waiting for an answer. With A to B to C and C stating RO, A and B
    // wait, C settles itself, and both then take RO; a later chain that reaches B stops there.
    enum : unsigned char { kOpen, kOnPath, kDone };
    std::vector<unsigned char> state(nodes.size(), kOpen);
    std::vector<CNode*> path;
    for (const std::unique_ptr<CNode>& owner : nodes) {
        path.clear();
        CNode* node = owner.get();
        Mode mode = looped;
        for (;;) {
            unsigned char& s = state[slot.index(node)];
            if (s == kDone) {
                mode = slot.get(node);
                break;
            }
            if (s == kOnPath) {
                mode = looped;
                break;
            }
            // Only open nodes are counted, so one pass adds at most one step per node.
            ++steps;
            if (own(node, mode)) {
                slot.set(node, mode);
                s = kDone;
                break;
            }
            s = kOnPath;
            path.push_back(node);
            node = node->*next;
        }
        for (CNode* n : path) {
            slot.set(n, mode);
            state[slot.index(n)] = kDone;
        }
    }
}

}  // namespace

void CNodeMap::ResolveChains()
{
    // The shared walk is a free function without access to a node's private fields. These local
    // types, the lambdas and the member pointer are formed inside a friend of CNode and lend it
    // that access.
    struct AccessSlot {
        static std::size_t index(CNode* n) { return n->m_index; }
        static EAccessMode get(CNode* n) { return n->m_access; }
        static void set(CNode* n, EAccessMode m) { n->m_access = m; }
    };
    struct CachingSlot {
        static std::size_t index(CNode* n) { return n->m_index; }
        static ECachingMode get(CNode* n) { return n->m_caching; }
        static void set(CNode* n, ECachingMode m) { n->m_caching = m; }
    };
    // Access and caching take separate passes because a node may settle one and follow its pValue
    // for the other, for example with an AccessMode but no Cachable element.
    ResolveAlongChains(
        m_nodes, NA, [](CNode* n, EAccessMode& m) { return n->OwnAccess(m); }, AccessSlot(), &CNode::m_pValue,
        m_chainSteps);
    ResolveAlongChains(
        m_nodes, _UndefinedCachingMode, [](CNode* n, ECachingMode& m) { return n->OwnCaching(m); }, CachingSlot(),
        &CNode::m_pValue, m_chainSteps);
}

// Features are the nodes reachable from Root through pFeature, Root included. Without a node of
// that name no node is marked.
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
            // Marking a node when it is queued, not when it is taken out, queues it only once even
            // if several categories list it.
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

// An unknown name gives null, not an exception.
INode* CNodeMap::GetNode(const gcstring& Name) const { return Find(std::string_view(Name.str())); }

gcstring CNodeMap::GetDeviceName() const { return m_deviceName; }

CNode* CNodeMap::Find(std::string_view name) const
{
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

}  // namespace GenApi
