// Nodes bind a camera's feature once, at construction, through the SDK's
// camera of the same key; copies share that binding through its count, and
// each node owns only its small record.

#include "klsdk/Interface/Node.h"

#include "klsdk/InternalSystem.h"
#include "klsdk/ParameterNode.h"
#include "klsdk/SdkLog.h"

#include <string>

namespace Corvane {
namespace GenIVoz {

// Gives typed access to one camera feature by name. A node keeps a shared binding to the feature
// and the name used in messages; bind makes the binding from the camera's key at construction, and
// copies share it. Operations first ask usableFor, which logs a missing binding itself and leaves
// the rest of the check to the binding, then pass the outcome through Detail::succeeded. Questions
// go through isValid instead and simply answer false.
struct CNodeBase::Impl {
    Memory::TSharedPtr<CInternalParameterNode> node;
    std::string name;

    // A node that cannot serve call records why, naming call and feature.
    bool usableFor(char const* call) const
    {
        // The binding is empty when the constructor got no camera, no name or a camera without a
        // key. The check must come before the call below, which goes through the pointer.
        if (!node) {
            KLSDK_FAIL(Detail::logLevelError, Detail::kErrCameraGone, "%s of feature(%s): the node has no camera\n",
                       call, name.c_str());
            return false;
        }
        return node->usableFor(call);
    }
};

namespace {

// Goes from the caller's camera object to its key and from the key to the SDK's own camera, which
// is what the binding is built on. It logs nothing itself; a missing binding is reported at the
// first operation, by usableFor.
Memory::TSharedPtr<CInternalParameterNode> bind(Memory::TSharedPtr<ICamera> const& camera, char const* name)
{
    if (!camera || !name)
        return Memory::TSharedPtr<CInternalParameterNode>();
    char const* key = camera->getKey();
    if (!key)
        return Memory::TSharedPtr<CInternalParameterNode>();
    // The result is not tested here: a binding is made even when no camera has this key, and
    // whether it can serve is then for its own usableFor and isValid to answer.
    Memory::TSharedPtr<CInternalCamera> internal = CInternalSystem::getInstance()->getCameraPtr(Vedov::CString(key));
    return Memory::TSharedPtr<CInternalParameterNode>(new CInternalParameterNode(internal, Vedov::CString(name)));
}

}  // namespace

CNodeBase::CNodeBase(Memory::TSharedPtr<ICamera> const& camera, char const* name) : m_impl(new Impl)
{
    m_impl->node = bind(camera, name);
    // Kept even when bind returned nothing, so a later failure can still name the feature. A null
    // name becomes an empty string, since std::string must not be built from null.
    m_impl->name = name ? name : "";
}

// Copies the record, not the feature: the new node gets its own name string and one more reference
// to the same binding.
CNodeBase::CNodeBase(CNodeBase const& other) : m_impl(new Impl(*other.m_impl)) {}

CNodeBase& CNodeBase::operator=(CNodeBase const& other)
{
    if (this != &other) {
        // The new record is made before the old one is deleted, so if the allocation throws, this
        // node keeps its old binding intact.
        Impl* record = new Impl(*other.m_impl);
        delete m_impl;
        m_impl = record;
    }
    return *this;
}

// The record belongs to this node alone, so deleting it only drops one reference to a binding that
// copies may still use.
CNodeBase::~CNodeBase() { delete m_impl; }

bool CNodeBase::isValid() const
{
    Memory::TSharedPtr<CInternalParameterNode> node = m_impl->node;
    // Both halves are needed: a binding may be missing, or be there and not valid. The order keeps
    // the second test off an empty pointer.
    return node && node->isValid();
}

// Every operation asks the binding first; a node that cannot serve leaves
// the caller's output as it was and says why. Questions (isAvailable and
// the like) answer false for it.
#define KLSDK_NODE_CALL(name, failure, call)                                                                           \
    if (!m_impl->usableFor(name))                                                                                      \
        return failure;                                                                                                \
    Memory::TSharedPtr<CInternalParameterNode> node = m_impl->node;                                                    \
    return Detail::succeeded(node->call);

// Uses isValid where operations use usableFor, so asking a node without a binding adds no log
// entry here. The macro holds its own return and must be the last thing in a function body.
#define KLSDK_NODE_QUESTION(call)                                                                                      \
    if (!isValid())                                                                                                    \
        return false;                                                                                                  \
    Memory::TSharedPtr<CInternalParameterNode> node = m_impl->node;                                                    \
    return node->call;

bool CNodeBase::isAvailable() const { KLSDK_NODE_QUESTION(isAvailable()) }
bool CNodeBase::isReadable() const { KLSDK_NODE_QUESTION(isReadable()) }
bool CNodeBase::isWriteable() const { KLSDK_NODE_QUESTION(isWriteable()) }
bool CNodeBase::isStreamable() const {KLSDK_NODE_QUESTION(isStreamable())}

// Copying and assignment are passed to CNodeBase and do nothing else. A field added to one of
// these classes would therefore not be copied until this macro copies it as well.
#define KLSDK_NODE_CLASS(Class)                                                                                        \
    Class::Class(Memory::TSharedPtr<ICamera> const& camera, char const* name) : CNodeBase(camera, name) {}             \
    Class::Class(Class const& other) : CNodeBase(other) {}                                                             \
    Class& Class::operator=(Class const& other)                                                                        \
    {                                                                                                                  \
        CNodeBase::operator=(other);                                                                                   \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Class::~Class() {}

KLSDK_NODE_CLASS(CIntNode) KLSDK_NODE_CLASS(CDoubleNode) KLSDK_NODE_CLASS(CEnumNode) KLSDK_NODE_CLASS(CBoolNode)
    KLSDK_NODE_CLASS(CCmdNode) KLSDK_NODE_CLASS(CStringNode)

        bool CIntNode::getValue(int64& value) const
{
    KLSDK_NODE_CALL("getValue", false, getIntValue(value))
}
bool CIntNode::setValue(int64 value) { KLSDK_NODE_CALL("setValue", false, setIntValue(value)) }

bool CIntNode::getMinVal(int64& minimum) const
{
    // The binding gives both limits in one call, maximum first. This local only receives the one
    // not asked for; swapping the two arguments would still compile and return the wrong limit.
    int64 maximum = 0;
    KLSDK_NODE_CALL("getMinVal", false, getIntMaxMin(maximum, minimum))
}

bool CIntNode::getMaxVal(int64& maximum) const
{
    // Receives the unwanted minimum, in second place as the call expects.
    int64 minimum = 0;
    KLSDK_NODE_CALL("getMaxVal", false, getIntMaxMin(maximum, minimum))
}

bool CDoubleNode::getValue(double& value) const { KLSDK_NODE_CALL("getValue", false, getFloatValue(value)) }
bool CDoubleNode::setValue(double value) { KLSDK_NODE_CALL("setValue", false, setFloatValue(value)) }

bool CDoubleNode::getMinVal(double& minimum) const
{
    // Same pattern as the integer limits: maximum first, and the unwanted one dropped.
    double maximum = 0;
    KLSDK_NODE_CALL("getMinVal", false, getFloatMaxMin(maximum, minimum))
}

bool CDoubleNode::getMaxVal(double& maximum) const
{
    double minimum = 0;
    KLSDK_NODE_CALL("getMaxVal", false, getFloatMaxMin(maximum, minimum))
}

// Reads the current number and then finds the entry that carries it. With entries Off = 0 and On =
// 1 and a value of 1, the loop passes Off and writes On to symbol. The output is written only on a
// match, so every false return leaves the caller's string as it was.
bool CEnumNode::getValueSymbol(Vedov::CString& symbol) const
{
    if (!m_impl->usableFor("getValueSymbol"))
        return false;
    Memory::TSharedPtr<CInternalParameterNode> node = m_impl->node;
    CInternalParameterNode::uint64 value = 0;
    if (!node->getEnumValue(value))
        return false;
    Vedov::TVector<CInternalParameterNode::SEnumEntry> entries;
    if (!node->getEnumEntry(entries))
        return false;
    // The first entry with the value wins if two share it. Both sides are compared as unsigned
    // 64-bit numbers.
    for (CInternalParameterNode::SEnumEntry const* e = entries.begin(); e != entries.end(); ++e) {
        if (static_cast<CInternalParameterNode::uint64>(e->value) == value) {
            symbol = e->symbol;
            return Detail::succeeded(true);
        }
    }
    // Reached when the value was read but matches no entry, which also covers an empty entry list;
    // the number goes to the log because the caller gets only false.
    KLSDK_FAIL(Detail::logLevelError, Detail::kErrArgument,
               "getValueSymbol of feature(%s): the value %llu is none of its entries\n", m_impl->name.c_str(),
               static_cast<unsigned long long>(value));
    return false;
}

bool CEnumNode::setValueBySymbol(Vedov::CString const& symbol){
    KLSDK_NODE_CALL("setValueBySymbol", false, setEnumValueBySymbol(symbol))}

// An empty list can mean that the node cannot serve, that the entries could not be read or that
// there are none; the return value does not separate these cases.
Vedov::TVector<Vedov::CString> CEnumNode::getEnumSymbolList()
{
    Vedov::TVector<Vedov::CString> symbols;
    if (!m_impl->usableFor("getEnumSymbolList"))
        return symbols;
    Memory::TSharedPtr<CInternalParameterNode> node = m_impl->node;
    Vedov::TVector<CInternalParameterNode::SEnumEntry> entries;
    if (!node->getEnumEntry(entries))
        return symbols;
    for (CInternalParameterNode::SEnumEntry const* e = entries.begin(); e != entries.end(); ++e)
        symbols.push_back(Vedov::CString(e->symbol));
    // The returned bool is dropped because this method returns a list; the call is made so that
    // success is passed on as in the other operations.
    Detail::succeeded(true);
    return symbols;
}

bool CBoolNode::getValue(bool& value) const { KLSDK_NODE_CALL("getValue", false, getBoolValue(value)) }
bool CBoolNode::setValue(bool value) { KLSDK_NODE_CALL("setValue", false, setBoolValue(value)) }

bool CCmdNode::execute() { KLSDK_NODE_CALL("execute", false, execute()) }

bool CStringNode::getValue(Vedov::CString& value) { KLSDK_NODE_CALL("getValue", false, getStringValue(value)) }
bool CStringNode::setValue(Vedov::CString const& value) { KLSDK_NODE_CALL("setValue", false, setStringValue(value)) }

}  // namespace GenIVoz
}  // namespace Corvane
