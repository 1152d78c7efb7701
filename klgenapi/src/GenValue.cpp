/*
 * Implements the base class of the feature values, which reads a node's description elements,
 * follows its links to other nodes and answers access questions from them. createGenValue() picks
 * the derived class from the node's type and files the object with the protocol, so later requests
 * for the node find it again. The access checks recurse along pValue and pAddress, with a
 * per-thread depth count against descriptions that loop. getReferenceParameter() walks the
 * opposite way, from a node to those that depend on it, and invalidates their registers. The
 * FeatureCore specialisations at the end let the shared feature core reach these values and the
 * protocol.
 */
#include "klgenapi/GenValue.h"

#include "featurecore/Enumeration.h"
#include "featurecore/Formula.h"
#include "featurecore/NodeKinds.h"

#include "GCBase/GCException.h"
#include "GenApi/Pointer.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KLGenApi {

using Detail::reportError;
using Detail::reportWarn;
using GenApi::INode;

namespace {

// Bounds both the nesting of guards on one thread and the number of links that terminalValue()
// follows.
int const kMaxDepth = 64;
thread_local int t_depth = 0;
// Only ever counts up, so comparing entered() before and after a call tells how many guards that
// call created on this thread.
thread_local std::uint64_t t_entered = 0;

}  // namespace

uint32 innerTypeOf(std::string const& nodeType)
{
    // An entry of a StructReg is a bit field of the shared register, which
    // is what a MaskedIntReg is.
    uint32 const kind = FeatureCore::nodeKindOf(nodeType);
    return kind == FeatureCore::kindStructReg ? innerMaskedIntReg : kind;
}

std::string decodeEntities(std::string text) { return FeatureCore::decodeEntities(text); }

// The count is raised before the test, so 64 nested guards pass and the 65th is too deep. The
// destructor lowers it in either case, which keeps the count balanced when a caller turns back.
CDepthGuard::CDepthGuard() : m_tooDeep(++t_depth > kMaxDepth) { ++t_entered; }
std::uint64_t CDepthGuard::entered() { return t_entered; }
CDepthGuard::~CDepthGuard() { --t_depth; }

IGenValue::IGenValue(INode* node, CGenProtocol* protocol, uint32 innerType)
    : m_innerType(innerType), m_pNode(node), m_pProtocol(protocol)
{}

IGenValue::~IGenValue() {}

// A node of another type than the caller asked for: the caller's failure
// carries a code and names the call, the node and its kind.
#define KLGEN_DEFAULT_IMPL() KLGEN_REFUSE_KIND(reportWarn, __func__)

// A derived class overrides the calls its kind supports and inherits a refusal for the rest. The
// macro stands in each body, not in a shared helper, because __func__ must name the refused call.
bool IGenValue::getBoolValue(bool&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::setBoolValue(bool) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getIntValue(int64&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::setIntValue(int64 const&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getIntIncrement(int64&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getIntMaxMin(int64&, int64&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getFloatValue(double&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::setFloatValue(double) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getFloatMaxMin(double&, double&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::isUnsigned(bool&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getUnit(std::string&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getEnumValue(uint64&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getEnumValueSymbol(std::string&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::setEnumValueBySymbol(std::string const&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::setEnumValue(uint64) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getEnumEntry(std::vector<SEnumEntry>&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getEnumEntry(std::map<uint64, std::string>&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getStringValue(std::string&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::setStringValue(std::string const&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getMaxStringLen(uint32&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::execute() { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getRegBuffer(uint8*, int64) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getRegLength(int64&) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::setRegBuffer(uint8 const*, int64) { KLGEN_DEFAULT_IMPL(); }
bool IGenValue::getRegisterAddr(uint32&) { KLGEN_DEFAULT_IMPL(); }

std::string IGenValue::nodeName() const { return m_pNode ? m_pNode->GetName(false).str() : std::string(); }

bool IGenValue::hasProperty(char const* name) const
{
    // Asked for the one property: listing them all on every look-up made
    // long reference chains cost far more than their length.
    GenIVoz::gcstring value, attribute;
    return m_pNode && m_pNode->GetProperty(name, value, attribute);
}

// Leaves text untouched when the property is absent, so callers can preset a default.
bool IGenValue::getPropertyAsString(char const* name, std::string& text) const
{
    GenIVoz::gcstring value, attribute;
    if (!m_pNode || !m_pNode->GetProperty(name, value, attribute))
        return false;
    text = value.str();
    return true;
}

bool IGenValue::getPropertyAsInt64(char const* name, int64& value) const
{
    std::string text;
    return getPropertyAsString(name, text) && scanInt64(text, value) != 0;
}

// wide starts from the caller's value and value is written only on success, so a preset default
// survives. The low 32 bits are kept: -1 becomes 0xFFFFFFFF.
bool IGenValue::getPropertyAsUInt32(char const* name, uint32& value) const
{
    int64 wide = value;
    if (!getPropertyAsInt64(name, wide))
        return false;
    value = static_cast<uint32>(wide);
    return true;
}

bool IGenValue::getPropertyAsDouble(char const* name, double& value) const
{
    std::string text;
    return getPropertyAsString(name, text) && scanDouble(text, value) != 0;
}

// Fails quietly when the node lacks the property, but reports an error when its values and
// attributes cannot be paired. Callers that treat the property as optional thus cause no error
// entry.
bool IGenValue::getPropertyAttrs(std::string const& name, std::map<std::string, std::string>& attrs) const
{
    if (!hasProperty(name.c_str()))
        return false;
    GenIVoz::gcstring value, attribute;
    if (!m_pNode->GetProperty(name.c_str(), value, attribute)) {
        KLGEN_FAIL(reportError, kErrGetProperty, "m_pNode->getProperty(%s) error\n", name.c_str());
        return false;
    }
    unsigned count = 0;
    if (!FeatureCore::pairAttributes(value.str(), attribute.str(), attrs, count)) {
        KLGEN_FAIL(reportError, kErrValue, "property(%s) for node(%s) may be wrong defined, because totol count=%u.\n",
                   name.c_str(), nodeName().c_str(), count);
        return false;
    }
    return true;
}

// Finds name only among this node's own children, whereas valueOfNode() searches the whole node
// map. The result may lie further along than the named node, since acrossPlainLinks() has the last
// word. Callers here use the pointer without freeing it.
IGenValue* IGenValue::createChildIfExist(std::string const& name) const
{
    GenApi::INode* const child = FeatureCore::childNamed(m_pNode, name.c_str());
    return child ? acrossPlainLinks(createGenValue(child, m_pProtocol)) : nullptr;
}

IGenValue* IGenValue::valueOfNode(std::string const& name) const
{
    GenApi::INodeMap* map = m_pNode ? m_pNode->GetNodeMap() : nullptr;
    INode* node = map ? map->GetNode(name.c_str()) : nullptr;
    if (!node)
        return nullptr;
    return acrossPlainLinks(createGenValue(node, m_pProtocol));
}

// Reads an integer or an enumeration, the latter as its numeric value. Any other category returns
// false without a report of its own, and value is then left as it was.
bool IGenValue::getReferenceNodeValue(std::string const& name, int64& value)
{
    KLGEN_VALUE_ENTER();
    IGenValue* other = valueOfNode(name);
    if (!other) {
        KLGEN_FAIL(reportError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
        return false;
    }
    if (other->getCategory() == categoryInt)
        return other->getIntValue(value);
    if (other->getCategory() == categoryEnum) {
        uint64 v = 0;
        if (!other->getEnumValue(v))
            return false;
        value = static_cast<int64>(v);
        return true;
    }
    return false;
}

// Whatever is not a float is asked for its integer value and converted; a kind without one refuses
// through the default getIntValue(). Integers beyond 2^53 may lose their lowest digits in the
// conversion.
bool IGenValue::getReferenceNodeValue(std::string const& name, double& value)
{
    KLGEN_VALUE_ENTER();
    IGenValue* other = valueOfNode(name);
    if (!other) {
        KLGEN_FAIL(reportError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
        return false;
    }
    if (other->getCategory() == categoryFloat)
        return other->getFloatValue(value);
    int64 integer = 0;
    if (!other->getIntValue(integer))
        return false;
    value = static_cast<double>(integer);
    return true;
}

// Follows pValue until a value has none. After 64 links the value reached is returned even if it
// points further, which ends a loop. The result is null when a pValue names a child that cannot be
// found.
IGenValue* IGenValue::terminalValue()
{
    IGenValue* current = this;
    std::string name;
    // A chain that loops ends where it comes round again.
    for (int hops = 0; current && hops < kMaxDepth && current->getPropertyAsString("pValue", name); ++hops)
        current = current->createChildIfExist(name);
    return current;
}

namespace {

// The answer of the value that the node's "pValue" names, else the one
// "pAddress" names; false when there is neither.
template <class Ask>
bool askReferenced(IGenValue const& value, Ask ask, bool& answer)
{
    // pValue has precedence. pAddress is tried when pValue is absent and also when the child it
    // names cannot be obtained.
    for (char const* element : {"pValue", "pAddress"}) {
        std::string name;
        if (!value.getPropertyAsString(element, name))
            continue;
        if (IGenValue* child = value.createChildIfExist(name)) {
            answer = ask(*child);
            return true;
        }
    }
    return false;
}

// AccessMode decides when both elements are present; ImposedAccessMode is read only in its
// absence.
bool accessText(IGenValue const& value, std::string& text)
{
    return value.getPropertyAsString("AccessMode", text) || value.getPropertyAsString("ImposedAccessMode", text);
}

}  // namespace

// The node's own access text settles the question. Without it the referenced value is asked, and a
// node with neither counts as readable.
bool IGenValue::isReadable()
{
    KLGEN_VALUE_ENTER();
    std::string access;
    if (accessText(*this, access))
        return access == "RO" || access == "RW";
    bool answer = true;
    if (askReferenced(
            *this, [](IGenValue& child) { return child.isReadable(); }, answer))
        return answer;
    return true;
}

// Availability can veto first, then the access text decides, then the referenced value, then the
// mode GenApi reports. A lock is looked at last and can only take the permission away.
bool IGenValue::isWriteable()
{
    KLGEN_VALUE_ENTER();
    if (isInvalidate() || !isAvailable() || !isImplemented())
        return false;
    std::string access;
    // Needs no initial value: the access text, the referenced value or the GenApi mode sets it
    // before it is read.
    bool writable;
    if (accessText(*this, access)) {
        writable = access == "WO" || access == "RW";
    } else if (!askReferenced(
                   *this, [](IGenValue& child) { return child.isWriteable(); }, writable)) {
        GenApi::EAccessMode const mode = m_pNode->GetAccessMode();
        writable = mode == GenApi::WO || mode == GenApi::RW;
    }
    std::string locked;
    // Any non-zero value locks. If the lock cannot be read, or its node is neither integer nor
    // boolean, the answer found so far stands.
    if (writable && getPropertyAsString("pIsLocked", locked)) {
        if (IGenValue* child = createChildIfExist(locked)) {
            uint32 const category = child->getCategory();
            int64 value = 0;
            if (category == categoryInt || category == categoryBool) {
                if (child->getIntValue(value) && value != 0)
                    writable = false;
            } else {
                KLGEN_LOG(reportWarn, "unexpected type(%d) node(%s) found for label PISLOCKED.\n",
                          static_cast<int>(category), locked.c_str());
            }
        }
    }
    return writable;
}

namespace {

// Only a flag that was read as zero answers false. An absent element, an unknown child, an
// unsuitable category and a failed read all count as true, so a description that says nothing
// leaves the feature usable.
bool flagOfChild(IGenValue& value, char const* element, char const* label, char const* function, int line)
{
    std::string name;
    if (!value.getPropertyAsString(element, name))
        return true;
    IGenValue* child = value.createChildIfExist(name);
    if (!child)
        return true;
    uint32 const category = child->getCategory();
    if (category != categoryInt && category != categoryBool) {
        // The calling method's name and line are passed in, so the log entry points to the
        // question that was asked and not to this shared helper.
        char signature[Detail::kReportCapacity];
        std::snprintf(signature, sizeof signature, "bool %s()", function);
        Detail::reportLine(reportWarn, __FILE__, signature, line, "unexpected type(%d) node(%s) found for label %s.\n",
                           static_cast<int>(category), name.c_str(), label);
        return true;
    }
    int64 flag = 0;
    if (!child->getIntValue(flag))
        return true;
    return flag != 0;
}

}  // namespace

bool IGenValue::isAvailable()
{
    KLGEN_VALUE_ENTER();
    return flagOfChild(*this, "pIsAvailable", "PISAVAILABLE", "KLGenApi::IGenValue::isAvailable", __LINE__);
}

bool IGenValue::isImplemented()
{
    KLGEN_VALUE_ENTER();
    return flagOfChild(*this, "pIsImplemented", "PISIMPLEMENTED", "KLGenApi::IGenValue::isImplemented", __LINE__);
}

bool IGenValue::isInvalidate()
{
    // A register-backed value answers false, and so does one without
    // pValue; following pValue therefore always ends in false. Answered
    // without the walk, which made every access check along a chain walk
    // the rest of it again.
    return false;
}

// Uses the guard directly because too deep a nesting must yield a representation, not a bool.
int IGenValue::getRepresentation()
{
    CDepthGuard depth;
    if (depth.tooDeep())
        return GenApi::_UndefinedRepresentation;
    int representation = GenApi::_UndefinedRepresentation;
    std::string text;
    if (getPropertyAsString("Representation", text)) {
        representation = FeatureCore::representationOf(text);
    } else {
        bool unused = false;
        int referenced = representation;
        // The representation travels out through the captured variable. The bool answer exists
        // only to satisfy askReferenced(), whose return value tells whether a child was asked at
        // all.
        if (askReferenced(
                *this,
                [&referenced](IGenValue& child) {
                    referenced = child.getRepresentation();
                    return true;
                },
                unused))
            representation = referenced;
    }
    return FeatureCore::shownRepresentation(representation, nodeName());
}

// Anything but an explicit "LittleEndian" means big-endian, including an absent element. The
// spelling of the element name must stay, as it is the one the GenICam schema uses.
bool IGenValue::isLittleEndian() const
{
    std::string endianness;
    return getPropertyAsString("Endianess", endianness) && endianness == "LittleEndian";
}

// The core computes in 64 bits and the result is narrowed only after the range check: 0xFFFFFFFF
// passes, 0x100000000 is refused. address is written on success alone.
bool IGenValue::registerAddress(uint32& address)
{
    CValueSite site(*this);
    uint64 wide = 0;
    if (!FeatureCore::registerAddress(site, wide))
        return false;
    // The library's transport reaches 32-bit addresses only.
    if (wide > UINT32_MAX) {
        KLGEN_FAIL(reportError, kErrValue, "address(0x%" PRIX64 ") of parameter(%s) lies beyond 32 bits.\n", wide,
                   nodeName().c_str());
        return false;
    }
    address = static_cast<uint32>(wide);
    return true;
}

// Adds the value that pAddress names to Address: 0x1000 and 0x20 give 0x1020. A negative offset
// works through 32-bit wrap-around, so -4 gives 0xFFC. With zeroWhenMissing an absent Address
// counts as 0; otherwise the incoming address is the base. The result tells whether either part
// was found, even when address was set to 0.
bool IGenValue::addressFromElements(uint32& address, bool zeroWhenMissing)
{
    uint32 base = zeroWhenMissing ? 0 : address;
    bool const hasAddress = getPropertyAsUInt32("Address", base);
    if (!hasAddress && zeroWhenMissing)
        base = 0;
    std::string name;
    int64 offset = 0;
    bool const hasOffset = getPropertyAsString("pAddress", name) && getReferenceNodeValue(name, offset);
    if (hasAddress || hasOffset || zeroWhenMissing)
        address = base + (hasOffset ? static_cast<uint32>(offset) : 0);
    return hasAddress || hasOffset;
}

// Hands out the value the protocol already holds for the node, or creates and files one. Both a
// node and a protocol are needed, and the failure text tells which is lacking. An unknown node
// type is reported and files nothing.
IGenValue* IGenValue::createGenValue(INode* node, CGenProtocol* protocol)
{
    if (!node || !protocol) {
        KLGEN_FAIL(reportError, kErrNoValueObject, "%s\n",
                   node ? "the camera is not connected: its features have no values"
                        : "the feature is not in the camera's description");
        return nullptr;
    }
    IGenValue* value = nullptr;
    if (protocol->findValue(node, value))
        return value;
    GenIVoz::gcstring type, attribute;
    node->GetProperty("NodeType", type, attribute);
    uint32 const inner = innerTypeOf(type.str());
    // The top four bits of the inner type hold the category, which selects the class. The lower
    // bits tell kinds within it apart and are passed on whole.
    switch (inner & 0xF0000000u) {
    case categoryInt: value = new CGenIntValue(node, protocol, inner); break;
    case categoryFloat: value = new CGenFloatValue(node, protocol, inner); break;
    case categoryEnum: value = new CGenEnumValue(node, protocol, inner); break;
    case categoryBool: value = new CGenBoolValue(node, protocol, inner); break;
    case categoryString: value = new CGenStringValue(node, protocol, inner); break;
    case categoryCommand: value = new CGenCmdValue(node, protocol, inner); break;
    case categoryGroup: value = new CGenGroupValue(node, protocol, inner); break;
    case categoryRegister: value = new CGenRegValue(node, protocol, inner); break;
    default:
        KLGEN_FAIL(reportError, kErrNoValueObject, "invalid inner type(%s) found in node(%s)\n", type.c_str(),
                   node->GetName(false).c_str());
        return nullptr;
    }
    return protocol->addValueOnce(node, value);
}

// Takes the node's value out of a received block, with Address as the offset and Length as the
// size in bytes, and stores it as the host value. Nothing is stored when the range or the size is
// refused.
void IGenValue::updateValueByRawData(INode* node, CGenProtocol* protocol, uint8 const* data, uint32 length)
{
    if (!node || !protocol || !data)
        return;
    // A plain base object on the stack, used just to read elements; it is not filed with the
    // protocol.
    IGenValue reader(node, protocol, 0);
    int64 start = 0, size = 0;
    reader.getPropertyAsInt64("Address", start);
    reader.getPropertyAsInt64("Length", size);
    bool const bigEndian = !reader.isLittleEndian();
    // Offsets before the data are as far out of bounds as those past it.
    if (start < 0 || size < 0 || static_cast<uint64>(start) + static_cast<uint64>(size) > length) {
        KLGEN_FAIL(reportError, kErrOutOfBound, "out of bound address.\n");
        return;
    }
    uint8 const* p = data + start;
    int64 value = 0;
    switch (size) {
    case 1: value = static_cast<std::int8_t>(p[0]); break;
    case 2: value = bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]); break;
    case 4: {
        uint32 v = 0;
        // i = 0 supplies the top byte. Bytes 12 34 56 78 in hex give 0x12345678 as big-endian and
        // 0x78563412 as little-endian, whatever the host's own order.
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32>(p[bigEndian ? i : 3 - i]) << (8 * (3 - i));
        value = static_cast<int64>(v);
        break;
    }
    case 8: {
        uint64 v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<uint64>(p[bigEndian ? i : 7 - i]) << (8 * (7 - i));
        value = static_cast<int64>(v);
        break;
    }
    default:
        // Sizes other than 1, 2, 4 and 8 have no integer form here, which includes the 0 left by
        // an absent Length.
        KLGEN_FAIL(reportError, kErrOutOfBound, "invalid len found in node(%s)\n", reader.nodeName().c_str());
        return;
    }
    protocol->setHostInt64(node, value);
}

// Gathers into nodes everything that depends on start and invalidates the registers found on the
// way. Without start it begins at the end of this value's pValue chain, because that is where a
// write lands. nodes also serves as the visited set, so entries the caller put there are not
// expanded. The result is true on every path; an exception is reported and the nodes gathered so
// far remain.
bool IGenValue::getReferenceParameter(std::set<INode*>& nodes, INode* start, std::vector<INode*>* added)
{
    // The walk keeps its own list of nodes still to visit: a description's
    // chains can be far longer than the stack allows.
    auto insert = [&](INode* node) {
        // added receives just the nodes that were new to the set, in the order they were found, so
        // the caller can tell them from earlier ones.
        if (nodes.insert(node).second && added)
            added->push_back(node);
    };
    try {
        // Lets the terminal node be expanded even if nodes already contains it. A start given by
        // the caller gets no such exception.
        bool expandStart = false;
        if (!start) {
            IGenValue* terminal = terminalValue();
            if (!terminal)
                return true;
            start = terminal->m_pNode;
            expandStart = true;
            // Selected features are recorded but not queued. Should the walk reach one later, it
            // is skipped as already known.
            GenApi::CSelectorPtr selector(m_pNode);
            if (selector.IsValid() && selector->IsSelector()) {
                GenApi::value_vector selected;
                selector->GetSelectedFeatures(selected);
                for (GenApi::IValue* feature : selected) {
                    if (feature)
                        insert(feature->GetNode());
                }
            }
        }
        std::vector<INode*> pending{start};
        std::vector<INode*> users;
        std::vector<INode*> invalidated;
        GenApi::node_vector parents;
        // Invalidation happens on queueing, so a register is invalidated even if its node was
        // visited before. The kRegisterBacked test keeps getRegisterAddr() from being asked of
        // kinds without a register.
        auto invalidateAndQueue = [&](INode* node) {
            IGenValue* value = createGenValue(node, m_pProtocol);
            uint32 address = 0;
            if (value && (value->m_innerType & kRegisterBacked) && value->getRegisterAddr(address))
                m_pProtocol->invalidateRegister(address);
            pending.push_back(node);
        };
        while (!pending.empty()) {
            // Taken from the back, so the walk goes depth first. A node already in the set is
            // passed over, which ends cycles.
            INode* node = pending.back();
            pending.pop_back();
            if (expandStart)
                expandStart = false;
            else if (nodes.count(node))
                continue;
            GenIVoz::gcstring type, attribute;
            node->GetProperty("NodeType", type, attribute);
            // A category merely groups features. It is neither recorded nor followed to its own
            // parents.
            if (type == "Category")
                continue;
            insert(node);

            users.clear();
            // Formula users are queued without invalidation, unlike the parents and the nodes
            // listed as invalidated.
            m_pProtocol->getFormulaUsers(node, users);
            // Pushed in reverse, so that users come off the list first and
            // each list in its own order.
            parents.clear();
            node->GetParents(parents);
            invalidated.clear();
            m_pProtocol->getInvalidated(node, invalidated);
            for (auto it = invalidated.rbegin(); it != invalidated.rend(); ++it)
                invalidateAndQueue(*it);
            for (auto it = parents.rbegin(); it != parents.rend(); ++it)
                invalidateAndQueue(*it);
            for (auto it = users.rbegin(); it != users.rend(); ++it)
                pending.push_back(*it);
        }
    } catch (GenIVoz::GenericException const& e) {
        KLGEN_FAIL(reportError, kErrValue, "%s\n", e.GetDescription());
    }
    return true;
}

}  // namespace KLGenApi

// The hook of this SDK's value objects into the feature core.
namespace FeatureCore {

using namespace ::KLGenApi;
using ::KLGenApi::Detail::reportError;

// The core's site is a class template, and these explicit specialisations supply its members for
// IGenValue. They forward to m_value, so what they report or refuse follows that object's rules.
template <>
GenApi::INode* CValueSite::node() const
{
    return m_value.m_pNode;
}

template <>
std::uint32_t CValueSite::kind() const
{
    return static_cast<std::uint32_t>(m_value.m_innerType);
}

// Reports a failure when the child is not found, so the hooks built on it can simply return false.
template <>
KLGenApi::IGenValue* CValueSite::child(std::string const& name)
{
    IGenValue* const found = m_value.createChildIfExist(name);
    if (!found)
        KLGEN_FAIL(reportError, kErrNoValueObject, "createChildIfExist(%s) fail.\n", name.c_str());
    return found;
}

// Looks the name up in the whole node map and also accepts an enumeration, whereas readChild() is
// limited to children and asks for an integer.
template <>
bool CValueSite::readNamed(std::string const& name, std::int64_t& value)
{
    return m_value.getReferenceNodeValue(name, value);
}

template <>
bool CValueSite::readNamed(std::string const& name, double& value)
{
    return m_value.getReferenceNodeValue(name, value);
}

// 0 stands for a child that was not found.
template <>
std::uint32_t CValueSite::childKind(std::string const& name)
{
    IGenValue* const target = child(name);
    return target ? target->getInnerType() : 0;
}

// False covers both an absent child and a refused write; the first has already been reported by
// child().
template <>
bool CValueSite::writeChild(std::string const& name, std::int64_t value)
{
    IGenValue* const target = child(name);
    return target && target->setIntValue(value);
}

// For enumeration children, which take a number through setEnumValue() and not through
// setIntValue().
template <>
bool CValueSite::writeChildEntry(std::string const& name, std::int64_t value)
{
    IGenValue* const target = child(name);
    return target && target->setEnumValue(static_cast<uint64>(value));
}

template <>
bool CValueSite::writeChild(std::string const& name, double value)
{
    IGenValue* const target = child(name);
    return target && target->setFloatValue(value);
}

// The maximum comes before the minimum, here and in getIntMaxMin(). Both have the same type, so
// the compiler would not notice a swap.
template <>
bool CValueSite::childBounds(std::string const& name, std::int64_t& maximum, std::int64_t& minimum)
{
    IGenValue* const target = child(name);
    return target && target->getIntMaxMin(maximum, minimum);
}

template <>
bool CValueSite::childBounds(std::string const& name, double& maximum, double& minimum)
{
    IGenValue* const target = child(name);
    return target && target->getFloatMaxMin(maximum, minimum);
}

template <>
bool CValueSite::childIncrement(std::string const& name, std::int64_t& increment)
{
    IGenValue* const target = child(name);
    return target && target->getIntIncrement(increment);
}

template <>
bool CValueSite::readChild(std::string const& name, std::int64_t& value)
{
    IGenValue* const target = child(name);
    return target && target->getIntValue(value);
}

// Goes around child() so that an absent child returns false without a failure report.
template <>
bool CValueSite::childIsUnsigned(std::string const& name, bool& isUnsigned)
{
    IGenValue* const target = m_value.createChildIfExist(name);
    return target && target->isUnsigned(isUnsigned);
}

// Host values are kept by the protocol under the node, not in the value object. The overloads for
// int64, double and bool each use a store call of their own type.
template <>
bool CValueSite::hostValue(std::int64_t& value)
{
    return m_value.m_pProtocol->getHostInt64(m_value.m_pNode, value);
}
template <>
bool CValueSite::hostValue(double& value)
{
    return m_value.m_pProtocol->getHostDouble(m_value.m_pNode, value);
}
template <>
bool CValueSite::setHostValue(std::int64_t value)
{
    return m_value.m_pProtocol->setHostInt64(m_value.m_pNode, value);
}
template <>
bool CValueSite::setHostValue(double value)
{
    return m_value.m_pProtocol->setHostDouble(m_value.m_pNode, value);
}

template <>
bool CValueSite::hostValue(bool& value)
{
    return m_value.m_pProtocol->getHostBool(m_value.m_pNode, value);
}
template <>
bool CValueSite::setHostValue(bool value)
{
    return m_value.m_pProtocol->setHostBool(m_value.m_pNode, value);
}

template <>
bool CValueSite::readRegister(std::uint64_t address, unsigned length, std::uint64_t& value)
{
    return m_value.m_pProtocol->readRegister(address, length, value);
}

// Passes the node's caching mode along with the data, which readRegister() does not need to do.
template <>
bool CValueSite::writeRegister(std::uint64_t address, unsigned length, std::uint64_t value)
{
    return m_value.m_pProtocol->writeRegister(address, length, value, m_value.m_pNode->GetCachingMode());
}

// A zero code only writes a log line, while any other code is recorded as a failure. The text goes
// in as an argument to "%s", so a percent sign in it is not taken for a format.
template <>
void CValueSite::report(int level, int code, std::string const& text)
{
    if (code)
        KLGEN_FAIL(level, code, "%s", text.c_str());
    else
        KLGEN_LOG(level, "%s", text.c_str());
}

}  // namespace FeatureCore
