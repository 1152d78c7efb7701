/*
 * Builds the value objects that give feature nodes a typed face, and holds the parts they share:
 * property parsing, access checks, the walk that finds dependent nodes, and the bridge to
 * FeatureCore. createGenValue() picks a class from the node's type and registers the object with
 * the protocol, so later look-ups find it again. Links such as pValue are followed by turning a
 * node name into another value object, and a depth count per thread bounds the recursion along
 * them. The CValueSite functions at the end let FeatureCore reach nodes, caches and registers
 * through the same objects.
 */
#include "klsdk/GenValue.h"

#include "klsdk/SdkLog.h"
#include "klsdk/SdkUtils.h"

#include "featurecore/Enumeration.h"
#include "featurecore/Formula.h"
#include "featurecore/NodeKinds.h"

#include "GCBase/GCException.h"
#include "GenApi/Pointer.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;
using Detail::logLevelWarn;

namespace {

// The match is on the exact text, so a mode such as NA allows neither reading nor writing.
bool accessAllowsRead(std::string const& mode) { return mode == "RO" || mode == "RW"; }
bool accessAllowsWrite(std::string const& mode) { return mode == "WO" || mode == "RW"; }

}  // namespace

// The result packs two things: its top four bits are the family that createGenValue() switches on,
// and the whole number tells apart the kinds within a family.
std::int32_t innerTypeOf(std::string const& nodeType)
{
    return static_cast<std::int32_t>(FeatureCore::nodeKindOf(nodeType));
}

namespace Detail {
namespace {
// Counted per thread, so walks running at the same time in other threads do not use up each
// other's depth.
thread_local int g_referenceDepth = 0;
// Compared after the constructor has counted itself in, so 64 nested objects pass and the 65th is
// too deep.
int const kMaxReferenceDepth = 64;
}  // namespace
// The destructor does not take this count back, so the difference between two readings of
// followed() tells how many of these objects were made on this thread in between.
thread_local std::uint64_t g_referencesFollowed = 0;

// Has to be a local of the method that follows a link: leaving the scope by return or by exception
// then undoes the depth count.
CReferenceDepth::CReferenceDepth()
{
    ++g_referenceDepth;
    ++g_referencesFollowed;
}
std::uint64_t CReferenceDepth::followed() { return g_referencesFollowed; }
CReferenceDepth::~CReferenceDepth() { --g_referenceDepth; }
bool CReferenceDepth::tooDeep() const { return g_referenceDepth > kMaxReferenceDepth; }
}  // namespace Detail

// Stores the pointers as given, and the destructor frees neither, so node and protocol have to
// outlive the object.
IGenValue::IGenValue(GenApi::INode* node, CGenProtocol* protocol, std::int32_t innerType)
    : m_pNode(node), m_pProtocol(protocol), m_innerType(innerType)
{}

IGenValue::~IGenValue() {}

std::string IGenValue::nodeName() const { return m_pNode ? m_pNode->GetName(false).str() : std::string(); }

// The slots a class does not replace.
// A node of another type than the caller asked for: the caller's failure
// carries a code and names the call, the node and its kind.
#define KLSDK_DEFAULT_SLOT() KLSDK_REFUSE_KIND(logLevelWarn, __func__)

// A kind mismatch is thus an ordinary failed call, which lets helpers such as writeChild() call a
// slot on a child without testing its family first.
bool IGenValue::getBoolValue(bool*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::setBoolValue(bool) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getIntValue(int64*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::setIntValue(int64 const&) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getIntIncrement(int64*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getIntMaxMin(int64*, int64*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getFloatValue(double*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::setFloatValue(double) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getFloatMaxMin(double*, double*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::isUnsigned(bool*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getUnit(std::string*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getEnumValue(int64*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getEnumValueSymbol(std::string*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::setEnumValueBySymbol(std::string const&) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::setEnumValue(int64) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getEnumEntry(std::vector<SEnumEntry>&) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getEnumEntry(std::map<int64, std::string>&) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getStringValue(std::string*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::setStringValue(std::string const&) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getMaxStringLen(uint32*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::execute() { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getRegBuffer(unsigned char*, uint64) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getRegLength(uint64*) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::setRegBuffer(unsigned char const*, uint64) { KLSDK_DEFAULT_SLOT(); }
bool IGenValue::getRegisterAddr(uint64*) { KLSDK_DEFAULT_SLOT(); }

// Returns the value object of a node, building it on first use. Null is a regular answer, for a
// missing node, a missing protocol, a port or an unknown type, so callers have to test for it.
IGenValue* IGenValue::createGenValue(GenApi::INode* node, CGenProtocol* protocol)
{
    if (!node || !protocol) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "%s\n",
                   node ? "the camera is not connected: its features have no values"
                        : "the feature is not in the camera's description");
        return nullptr;
    }
    IGenValue* found = nullptr;
    if (protocol->findValue(node, &found))
        return found;
    ::GenIVoz::gcstring typeText;
    ::GenIVoz::gcstring attribute;
    node->GetProperty("NodeType", typeText, attribute);
    std::int32_t const inner = innerTypeOf(typeText.str());
    IGenValue* value = nullptr;
    // The mask is applied to the unsigned form, so that a kind with the highest bit set is treated
    // as plain bits; the cast back matches the signed family constants.
    switch (static_cast<std::int32_t>(static_cast<std::uint32_t>(inner) & 0xF0000000u)) {
    case familyInt: value = new CGenIntValue(node, protocol, inner); break;
    case familyFloat: value = new CGenFloatValue(node, protocol, inner); break;
    case familyEnum: value = new CGenEnumValue(node, protocol, inner); break;
    case familyBool: value = new CGenBoolValue(node, protocol, inner); break;
    case familyString: value = new CGenStringValue(node, protocol, inner); break;
    case familyCommand: value = new CGenCmdValue(node, protocol, inner); break;
    case familyGroup: value = new CGenGroupValue(node, protocol, inner); break;
    case familyRegister: value = new CGenRegValue(node, protocol, inner); break;
    default:
        // A port has no value to offer, so null comes back without an error being recorded.
        if (inner == innerPort)
            return nullptr;
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "invalid inner type(%s) found in node(%s)\n", typeText.c_str(),
                   node->GetName(false).c_str());
        return nullptr;
    }
    // Two callers can both miss in findValue() above and both build an object; the pointer
    // returned by the protocol is the one to go on with.
    return protocol->addValueOnce(node, value);
}

void IGenValue::decodeEntities(std::string& text) { text = FeatureCore::decodeEntities(text); }

bool IGenValue::hasProperty(char const* name) const
{
    // Asked for the one property: listing them all on every look-up made
    // long reference chains cost far more than their length.
    ::GenIVoz::gcstring text;
    ::GenIVoz::gcstring attribute;
    return m_pNode && name && m_pNode->GetProperty(name, text, attribute);
}

// A null value makes this a presence test. *value is left alone on failure, which lets callers try
// one property after another with the same string.
bool IGenValue::getPropertyAsString(char const* name, std::string* value) const
{
    ::GenIVoz::gcstring text;
    ::GenIVoz::gcstring attribute;
    if (!m_pNode || !name || !m_pNode->GetProperty(name, text, attribute))
        return false;
    if (value)
        *value = text.str();
    return true;
}

// Parses a decimal number at the start of the text: 128 is taken as such, while text without a
// leading number gives false and leaves *value untouched. The unsigned and double variants work
// the same way with their own formats.
bool IGenValue::getPropertyAsInt64(char const* name, int64* value) const
{
    std::string text;
    if (!getPropertyAsString(name, &text))
        return false;
    int64 v = 0;
    if (std::sscanf(text.c_str(), "%" SCNd64, &v) != 1)
        return false;
    if (value)
        *value = v;
    return true;
}

bool IGenValue::getPropertyAsUInt32(char const* name, uint32* value) const
{
    std::string text;
    if (!getPropertyAsString(name, &text))
        return false;
    unsigned v = 0;
    if (std::sscanf(text.c_str(), "%u", &v) != 1)
        return false;
    if (value)
        *value = v;
    return true;
}

bool IGenValue::getPropertyAsUInt64(char const* name, uint64* value) const
{
    std::string text;
    if (!getPropertyAsString(name, &text))
        return false;
    uint64 v = 0;
    if (std::sscanf(text.c_str(), "%" SCNu64, &v) != 1)
        return false;
    if (value)
        *value = v;
    return true;
}

bool IGenValue::getPropertyAsDouble(char const* name, double* value) const
{
    std::string text;
    if (!getPropertyAsString(name, &text))
        return false;
    double v = 0;
    if (std::sscanf(text.c_str(), "%lf", &v) != 1)
        return false;
    if (value)
        *value = v;
    return true;
}

// A property that is absent gives a quiet false, while one that is present but cannot be read or
// paired up is reported. The first test also covers a null name, which the messages below could
// not print.
bool IGenValue::getPropertyAttrs(char const* name, std::map<std::string, std::string>& attrs) const
{
    if (!hasProperty(name))
        return false;
    ::GenIVoz::gcstring text;
    ::GenIVoz::gcstring attribute;
    if (!m_pNode->GetProperty(name, text, attribute)) {
        KLSDK_FAIL(logLevelError, kErrPropertyRead, "m_pNode->getProperty(%s) error\n", name);
        return false;
    }
    unsigned count = 0;
    if (!FeatureCore::pairAttributes(text.str(), attribute.str(), attrs, count)) {
        KLSDK_FAIL(logLevelError, kErrValue,
                   "property(%s) for node(%s) may be wrong defined, because totol count=%u.\n", name,
                   nodeName().c_str(), count);
        return false;
    }
    return true;
}

// Looks the name up from this node through childNamed(), in contrast to valueOfNodeNamed(), which
// searches the whole map. A name that is not found gives null without a message, so a caller that
// needs the child has to report it itself.
IGenValue* IGenValue::createChildIfExist(std::string const& name) const
{
    GenApi::INode* const child = FeatureCore::childNamed(m_pNode, name.c_str());
    return child ? acrossPlainLinks(createGenValue(child, m_pProtocol)) : nullptr;
}

// Reaches nodes that are not linked as children, as the names used in address indexes and by
// readNamed() may be.
IGenValue* IGenValue::valueOfNodeNamed(std::string const& name) const
{
    if (!m_pNode)
        return nullptr;
    GenApi::INodeMap* map = m_pNode->GetNodeMap();
    GenApi::INode* node = map ? map->GetNode(name.c_str()) : nullptr;
    if (!node)
        return nullptr;
    return acrossPlainLinks(createGenValue(node, m_pProtocol));
}

// The first source that exists decides: AccessMode, then ImposedAccessMode, then the node behind
// pValue or else pAddress. A node marked WO is therefore unreadable even if its target could be
// read, and one with no source at all counts as readable.
bool IGenValue::isReadable()
{
    KLSDK_FOLLOW_REFERENCES(false);
    std::string mode;
    if (getPropertyAsString("AccessMode", &mode))
        return accessAllowsRead(mode);
    if (getPropertyAsString("ImposedAccessMode", &mode))
        return accessAllowsRead(mode);
    std::string target;
    IGenValue* child = nullptr;
    if (getPropertyAsString("pValue", &target))
        child = createChildIfExist(target);
    // pAddress is tried only when pValue gave no child, so a node with both is judged by its value
    // link.
    if (!child && getPropertyAsString("pAddress", &target))
        child = createChildIfExist(target);
    if (child)
        return child->isReadable();
    return true;
}

bool IGenValue::isWriteable() { return writeable(); }

// Works in three stages: the availability flags can refuse at once, the access mode or the linked
// node then gives a provisional answer, and the lock node has the last word.
bool IGenValue::writeable()
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (isInvalidate() || !isAvailable() || !isImplemented())
        return false;
    bool result = false;
    std::string mode;
    if (getPropertyAsString("AccessMode", &mode)) {
        result = accessAllowsWrite(mode);
    } else if (getPropertyAsString("ImposedAccessMode", &mode)) {
        result = accessAllowsWrite(mode);
    } else if (hasProperty("Value")) {
        result = true;
    } else {
        std::string target;
        IGenValue* child = nullptr;
        if (getPropertyAsString("pValue", &target))
            child = createChildIfExist(target);
        if (!child && getPropertyAsString("pAddress", &target))
            child = createChildIfExist(target);
        if (child) {
            result = child->isWriteable();
        } else {
            // GenApi's own view is the last resort, for a node with no mode, no Value and no
            // linked node to ask.
            GenApi::EAccessMode const access = m_pNode->GetAccessMode();
            result = access == GenApi::RW || access == GenApi::WO;
        }
    }
    std::string lockName;
    // A lock can take write access away but not grant it, so it is read only when the answer so
    // far is yes. A lock value of 0 keeps the yes, and 1 turns it into a no.
    if (result && getPropertyAsString("pIsLocked", &lockName)) {
        IGenValue* lock = createChildIfExist(lockName);
        if (lock) {
            std::int32_t const family = lock->getType();
            if (family != familyInt && family != familyBool) {
                KLSDK_LOG(logLevelWarn, "unexpected type(%d) node(%s) found for label PISLOCKED.\n", family,
                          lockName.c_str());
            } else {
                int64 locked = 0;
                if (lock->getIntValue(&locked))
                    result = locked == 0;
            }
        }
    }
    return result;
}

// whenUnknown is the answer for all undecided cases: no such property, no value object behind it,
// a family other than integer or boolean, or a failed read. A flag that can be read decides by
// itself, with any value but 0 meaning true.
bool IGenValue::testFlagNode(char const* property, char const* label, bool whenUnknown)
{
    KLSDK_FOLLOW_REFERENCES(whenUnknown);
    std::string name;
    if (!getPropertyAsString(property, &name))
        return whenUnknown;
    IGenValue* flag = createChildIfExist(name);
    if (!flag)
        return whenUnknown;
    std::int32_t const family = flag->getType();
    if (family != familyInt && family != familyBool) {
        KLSDK_LOG(logLevelWarn, "unexpected type(%d) node(%s) found for label %s.\n", family, name.c_str(), label);
        return whenUnknown;
    }
    int64 v = 0;
    if (!flag->getIntValue(&v))
        return whenUnknown;
    return v != 0;
}

// A node without this link counts as available, and likewise as implemented below, since the link
// is optional.
bool IGenValue::isAvailable() { return testFlagNode("pIsAvailable", "PISAVAILABLE", true); }

bool IGenValue::isImplemented() { return testFlagNode("pIsImplemented", "PISIMPLEMENTED", true); }

bool IGenValue::isInvalidate()
{
    // A register-backed value answers false, and so does one without
    // pValue; following pValue therefore always ends in false. Answered
    // without the walk, which made every access check along a chain walk
    // the rest of it again.
    return false;
}

// The node's own Representation wins, otherwise the linked node is asked, and 7 is the starting
// answer where neither exists. A result from a linked node passes through shownRepresentation()
// again, this time with this node's name.
int IGenValue::getRepresentation()
{
    KLSDK_FOLLOW_REFERENCES(7);
    int result = 7;
    std::string text;
    if (getPropertyAsString("Representation", &text)) {
        result = FeatureCore::representationOf(text);
    } else {
        std::string target;
        IGenValue* child = nullptr;
        if (getPropertyAsString("pValue", &target))
            child = createChildIfExist(target);
        if (!child && getPropertyAsString("pAddress", &target))
            child = createChildIfExist(target);
        if (child)
            result = child->getRepresentation();
    }
    return FeatureCore::shownRepresentation(result, nodeName());
}

// Follows pValue to the node that has no further link: for A to B to C the answer is C, and a node
// without pValue answers with itself. Null means that a link could not be resolved or that the
// chain is circular.
GenApi::INode* IGenValue::getValueTerminalNode()
{
    IGenValue* current = this;
    std::set<IGenValue*> seen;
    std::string target;
    while (current->getPropertyAsString("pValue", &target)) {
        // A chain that comes back to itself has no end.
        if (!seen.insert(current).second)
            return nullptr;
        current = current->createChildIfExist(target);
        if (!current)
            return nullptr;
    }
    return current->m_pNode;
}

// Makes the next read of a register-backed node fetch fresh data; kinds without the register bit
// have nothing to drop. If the address cannot be worked out, the cache is left as it is.
void IGenValue::invalidateRegisterCache()
{
    if (!(m_innerType & kRegisterBacked))
        return;
    uint64 address = 0;
    if (getRegisterAddr(&address))
        m_pProtocol->invalidateRegister(address);
}

// Collects the nodes that a change of this one may affect. The outer call passes a null start and
// begins at the terminal node of the pValue chain; the recursive calls pass the node reached. The
// set is result and visited mark in one, so a node already in it ends that branch.
void IGenValue::getReferenceParameter(std::set<GenApi::INode*>& nodes, GenApi::INode* start)
{
    KLSDK_FOLLOW_REFERENCES();
    if (start) {
        if (nodes.count(start))
            return;
    } else {
        start = getValueTerminalNode();
        if (!start)
            return;
        try {
            // Features selected by this node depend on its value, so they belong to the result as
            // well. A failure here is reported, but the walk below still goes on.
            GenApi::CSelectorPtr selector(m_pNode);
            if (selector.IsValid() && selector->IsSelector()) {
                GenApi::value_vector features;
                selector->GetSelectedFeatures(features);
                for (GenApi::IValue* feature : features) {
                    if (feature)
                        nodes.insert(feature->GetNode());
                }
            }
        } catch (std::exception const& e) {
            KLSDK_FAIL(logLevelError, kErrValue, "%s\n", e.what());
        }
    }
    ::GenIVoz::gcstring typeText;
    ::GenIVoz::gcstring attribute;
    start->GetProperty("NodeType", typeText, attribute);
    // Categories just group features for display, so they are neither collected nor walked
    // through.
    if (innerTypeOf(typeText.str()) == innerCategory)
        return;
    // Has to happen before the recursion below, since links between nodes can lead back here and
    // the set is what stops them.
    nodes.insert(start);

    std::vector<GenApi::INode*> users;
    m_pProtocol->getVariableUsers(start, users);
    for (GenApi::INode* user : users)
        getReferenceParameter(nodes, user);

    GenApi::node_vector parents;
    start->GetParents(parents);
    for (GenApi::INode* parent : parents) {
        IGenValue* value = createGenValue(parent, m_pProtocol);
        if (value) {
            // The cached register is dropped before the recursion, and so also for a parent that
            // is already in the set. Parents without a value object, such as ports, are passed
            // over.
            value->invalidateRegisterCache();
            getReferenceParameter(nodes, parent);
        }
    }

    // Besides the parents, the description can name nodes that a change makes stale; they get the
    // same treatment.
    std::vector<GenApi::INode*> invalidated;
    m_pProtocol->getInvalidatedNodes(start, invalidated);
    for (GenApi::INode* node : invalidated) {
        IGenValue* value = createGenValue(node, m_pProtocol);
        if (value) {
            value->invalidateRegisterCache();
            getReferenceParameter(nodes, node);
        }
    }
}

// Takes a node's value out of a block of raw data and puts it into the host cache, where
// hostValue() finds it. Address is used as an offset into data here, not as a device address.
void IGenValue::updateValueByRawData(GenApi::INode* node, CGenProtocol* protocol, unsigned char const* data,
                                     uint64 length)
{
    if (!node || !protocol || !data)
        return;
    ::GenIVoz::gcstring text;
    ::GenIVoz::gcstring attribute;
    uint64 offset = 0;
    uint64 fieldLength = 0;
    if (node->GetProperty("Address", text, attribute))
        std::sscanf(text.c_str(), "%" SCNu64, &offset);
    if (node->GetProperty("Length", text, attribute))
        std::sscanf(text.c_str(), "%" SCNu64, &fieldLength);
    // Big-endian is the default: it applies when the property is missing or holds any other text.
    bool const little = node->GetProperty("Endianess", text, attribute) && text == "LittleEndian";
    // Written as a subtraction so that a huge offset cannot wrap the sum; the first test
    // guarantees that length - offset does not go below 0. With length 16 and offset 12 there are
    // 4 bytes left, so a field of 8 is refused.
    if (offset > length || fieldLength > length - offset) {
        KLSDK_FAIL(logLevelError, kErrOutOfBound, "out of bound address.\n");
        return;
    }
    unsigned char const* field = data + offset;
    int64 value = 0;
    switch (fieldLength) {
    case 1: value = static_cast<signed char>(field[0]); break;
    // Copied with memcpy because the field may start at an odd address. The bytes 01 02 give 258
    // when read as big-endian and 513 as little-endian.
    case 2: {
        std::uint16_t v;
        std::memcpy(&v, field, 2);
        value = little ? littleToHost16(v) : bigToHost16(v);
        break;
    }
    case 4: {
        std::uint32_t v;
        std::memcpy(&v, field, 4);
        value = little ? littleToHost32(v) : bigToHost32(v);
        break;
    }
    case 8: {
        uint64 v;
        std::memcpy(&v, field, 8);
        value = static_cast<int64>(little ? littleToHost64(v) : bigToHost64(v));
        break;
    }
    // A missing or unreadable Length ends up here as well, because fieldLength is then still 0.
    default:
        KLSDK_FAIL(logLevelError, kErrOutOfBound, "invalid len found in node(%s)\n", node->GetName(false).c_str());
        return;
    }
    protocol->setInt64Cache(node, value);
}

CGenGroupValue::~CGenGroupValue() {}
// A group has no value of its own, so both answers are fixed and no link is followed.
bool CGenGroupValue::isReadable() { return true; }
bool CGenGroupValue::isWriteable() { return false; }

}  // namespace GenIVoz
}  // namespace Corvane

// The hook of this SDK's value objects into the feature core.
namespace FeatureCore {

using namespace ::Corvane::GenIVoz;
using ::Corvane::GenIVoz::Detail::logLevelError;

// From here on, the site's operations are spelled out for IGenValue, which is how FeatureCore's
// shared logic works on these objects without knowing their classes. A site refers to the value it
// was built from and is made on the stack for a single call.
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

// Unlike createChildIfExist(), this records a failure when the child is missing, so the functions
// below can simply return false on null.
template <>
Corvane::GenIVoz::IGenValue* CValueSite::child(std::string const& name)
{
    IGenValue* const found = m_value.createChildIfExist(name);
    if (!found)
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createChildIfExist(%s) fail.\n", name.c_str());
    return found;
}

// Finds the node anywhere in the map, whereas readChild() goes through the linked children.
// Integers and enumerations are accepted; another family gives false without a message.
template <>
bool CValueSite::readNamed(std::string const& name, std::int64_t& value)
{
    IGenValue* const target = m_value.valueOfNodeNamed(name);
    if (!target) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
        return false;
    }
    if (target->getType() == familyInt)
        return target->getIntValue(&value);
    if (target->getType() == familyEnum)
        return target->getEnumValue(&value);
    return false;
}

template <>
bool CValueSite::readNamed(std::string const& name, double& value)
{
    IGenValue* const target = m_value.valueOfNodeNamed(name);
    if (!target) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
        return false;
    }
    if (target->getType() == familyFloat)
        return target->getFloatValue(&value);
    // Whatever is not a float is asked for its integer, so a boolean gives 0.0 or 1.0. Beyond 2^53
    // a double cannot hold each integer: 9007199254740993 becomes 9007199254740992.
    int64 integer = 0;
    if (!target->getIntValue(&integer))
        return false;
    value = static_cast<double>(integer);
    return true;
}

// A missing child yields 0, after child() has recorded the failure.
template <>
std::uint32_t CValueSite::childKind(std::string const& name)
{
    IGenValue* const target = child(name);
    return target ? static_cast<std::uint32_t>(target->getInnerType()) : 0;
}

template <>
bool CValueSite::writeChild(std::string const& name, std::int64_t value)
{
    IGenValue* const target = child(name);
    return target && target->setIntValue(value);
}

// Separate from writeChild() because it goes through the enumeration slot of the child and not the
// integer slot.
template <>
bool CValueSite::writeChildEntry(std::string const& name, std::int64_t value)
{
    IGenValue* const target = child(name);
    return target && target->setEnumValue(value);
}

template <>
bool CValueSite::writeChild(std::string const& name, double value)
{
    IGenValue* const target = child(name);
    return target && target->setFloatValue(value);
}

// The maximum comes first in both overloads. The two arguments share one type, so the compiler
// would not notice them being swapped.
template <>
bool CValueSite::childBounds(std::string const& name, std::int64_t& maximum, std::int64_t& minimum)
{
    IGenValue* const target = child(name);
    return target && target->getIntMaxMin(&maximum, &minimum);
}

template <>
bool CValueSite::childBounds(std::string const& name, double& maximum, double& minimum)
{
    IGenValue* const target = child(name);
    return target && target->getFloatMaxMin(&maximum, &minimum);
}

template <>
bool CValueSite::childIncrement(std::string const& name, std::int64_t& increment)
{
    IGenValue* const target = child(name);
    return target && target->getIntIncrement(&increment);
}

template <>
bool CValueSite::readChild(std::string const& name, std::int64_t& value)
{
    IGenValue* const target = child(name);
    return target && target->getIntValue(&value);
}

// Uses createChildIfExist() directly, so a missing child gives a plain false and no failure is
// recorded.
template <>
bool CValueSite::childIsUnsigned(std::string const& name, bool& isUnsigned)
{
    IGenValue* const target = m_value.createChildIfExist(name);
    return target && target->isUnsigned(&isUnsigned);
}

// The type of the argument picks the int64, double or bool call of the protocol, here and in the
// overloads below. False from hostValue() tells that the protocol gave no value for this node.
template <>
bool CValueSite::hostValue(std::int64_t& value)
{
    return m_value.m_pProtocol->getInt64Cache(m_value.m_pNode, &value);
}
template <>
bool CValueSite::hostValue(double& value)
{
    return m_value.m_pProtocol->getDoubleCache(m_value.m_pNode, &value);
}
template <>
bool CValueSite::setHostValue(std::int64_t value)
{
    return m_value.m_pProtocol->setInt64Cache(m_value.m_pNode, value);
}
template <>
bool CValueSite::setHostValue(double value)
{
    return m_value.m_pProtocol->setDoubleCache(m_value.m_pNode, value);
}

template <>
bool CValueSite::hostValue(bool& value)
{
    return m_value.m_pProtocol->getBoolCache(m_value.m_pNode, &value);
}
template <>
bool CValueSite::setHostValue(bool value)
{
    return m_value.m_pProtocol->setBoolCache(m_value.m_pNode, value);
}

template <>
bool CValueSite::readRegister(std::uint64_t address, unsigned length, std::uint64_t& value)
{
    // The device wrapper gives the register's bytes in the camera's order.
    uint64 raw = 0;
    // A copy is passed because the protocol takes the length by reference, while the conversion
    // below still needs the size that was asked for.
    unsigned int transferLength = length;
    if (!m_value.m_pProtocol->readRegister(address, &raw, transferLength))
        return false;
    // Lengths other than 8 take the 32-bit path. On a little-endian host the register bytes 00 00
    // 01 00 arrive as 0x00010000 and come out as 256.
    value = length == 8 ? bigToHost64(raw) : bigToHost32(static_cast<std::uint32_t>(raw));
    return true;
}

template <>
bool CValueSite::writeRegister(std::uint64_t address, unsigned length, std::uint64_t value)
{
    // The reverse of readRegister(): the value is put into the camera's byte order first, and for
    // lengths other than 8 its low 32 bits are what gets sent.
    uint64 const raw = length == 8 ? hostToBig64(value) : hostToBig32(static_cast<std::uint32_t>(value));
    unsigned int transferLength = length;
    // The node's caching mode goes along with the write, so the protocol's table is told of it for
    // each access.
    return m_value.m_pProtocol->writeRegister(address, raw, static_cast<int>(m_value.m_pNode->GetCachingMode()),
                                              transferLength);
}

// A code other than 0 records a failure, while 0 just writes a log line. The text is passed as an
// argument to %s, so a percent sign in it is printed and not taken as a format.
template <>
void CValueSite::report(int level, int code, std::string const& text)
{
    if (code)
        KLSDK_FAIL(level, code, "%s", text.c_str());
    else
        KLSDK_LOG(level, "%s", text.c_str());
}

}  // namespace FeatureCore
