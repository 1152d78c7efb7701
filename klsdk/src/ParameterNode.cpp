/*
 * Lets callers read, write and run a camera's features by name, and reach its registers and memory
 * directly. A facade node gets its implementation from a cache, so nodes with the same camera key
 * and name share one. Calls that use the engine first check that the camera is connected and still
 * holds the node map the implementation was built on. Writes of values and commands go through an
 * adapter to a shared feature layer, and updates are posted to the event factory. The register
 * assistant bypasses all this and talks to the device.
 */
#include "klsdk/ParameterNode.h"
#include "klsdk/InternalCameraImpl.h"

#include "klsdk/EventFactory.h"
#include "klsdk/GenProtocol.h"
#include "klsdk/GenValue.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/SdkLog.h"
#include "klsdk/ThreadAssistants.h"

#include "featurecore/Parameter.h"

#include "GenApi/GenApi.h"
#include "Vedov/SystemCall.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;
using Detail::logLevelWarn;

// ---- implementation --------------------------------------------------------

#define KLSDK_NODE_GUARD(fallback)                                                                                     \
    if (!usable(__PRETTY_FUNCTION__, __LINE__))                                                                        \
        return fallback;

namespace {

// The engine's value object as the shared parameter layer reaches it.
class CoreValue final : public FeatureCore::ParameterValue {
public:
    // Made on the stack for a single call after the guard has passed. It borrows the value and the
    // node, so it must not be kept beyond that call.
    CoreValue(IGenValue* value, CInternalParameterNode::Impl& node) : m_value(value), m_node(node) {}

    bool readInt(int64& v) override { return m_value->getIntValue(&v); }
    bool writeInt(int64 v) override { return m_value->setIntValue(v); }
    // Maximum comes before minimum here and in the engine. Both have the same type, so swapping
    // them would compile without a word.
    bool readIntBounds(int64& maximum, int64& minimum) override { return m_value->getIntMaxMin(&maximum, &minimum); }
    bool readFloat(double& v) override { return m_value->getFloatValue(&v); }
    bool writeFloat(double v) override { return m_value->setFloatValue(v); }
    bool readFloatBounds(double& maximum, double& minimum) override
    {
        return m_value->getFloatMaxMin(&maximum, &minimum);
    }
    bool readBool(bool& v) override { return m_value->getBoolValue(&v); }
    bool readSymbol(std::string& symbol) override { return m_value->getEnumValueSymbol(&symbol); }
    bool readString(std::string& text) override { return m_value->getStringValue(&text); }
    bool run() override { return m_value->execute(); }
    // The shared layer's hook for a write: it turns into a parameter-update event.
    void written() override { m_node.sendUpdateNotify(); }
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it stands.
    void refuse(std::string const& text) override { KLSDK_FAIL(logLevelError, kErrValue, "%s\n", text.c_str()); }
    // Together with restoreLastError this lets the shared layer save the error code and put it
    // back around steps that might overwrite it.
    int lastError() override { return Vedov::getLastError(); }
    void restoreLastError(int code) override { Vedov::setLastError(code); }

private:
    IGenValue* m_value;
    CInternalParameterNode::Impl& m_node;
};

// Texts of values as this SDK shows them.
FeatureCore::TextStyle const kTextStyle = {5, "True", "False"};

// Adds to the end and clears nothing, so getSelectorsName and getReferenceParameter keep what the
// caller's list already held. getChildren and getEnumEntry, by contrast, replace it.
template <class Names>
void appendNames(std::vector<std::string> const& from, Names& names)
{
    for (std::string const& name : from)
        names.push_back(Vedov::CString(name.c_str()));
}

}  // namespace

// Never fails outright: without a node map the node and value stay null and the type 0, and usable
// and isValid then refuse the object.
CInternalParameterNode::Impl::Impl(Memory::TSharedPtr<CInternalCamera> const& camera, Vedov::CString const& name)
    : m_pNode(nullptr), m_pValue(nullptr), m_type(0), m_camera(camera), m_name(name.c_str())
{
    if (camera)
        m_nodeMap = implOf(camera)->getNodeMap();
    // Tests the shared pointer and then the raw map inside the reference, as either may be empty.
    if (!m_nodeMap || !static_cast<GenApi::INodeMap*>(*m_nodeMap)) {
        KLSDK_LOG(logLevelError, "CNodeMapRefSptr is invalid");
        return;
    }
    m_pNode = m_nodeMap->_GetNode(name.c_str());
    // The camera needs no test here: a null one left m_nodeMap empty and returned above.
    m_pValue = IGenValue::createGenValue(m_pNode, implOf(camera)->getNodeTable().get());
    if (m_pValue)
        m_type = static_cast<std::uint32_t>(m_pValue->getInnerType());
}

// A disconnect frees the node map and the value objects; the node then no
// longer belongs to the camera's loaded description and is not touched.
bool CInternalParameterNode::Impl::usable(char const* function, int line, char const* call) const
{
    // The weak pointer is locked once, so the camera stays alive through the checks and the report
    // below.
    GenApi::INode* node = m_pNode;
    IGenValue* value = m_pValue;
    Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();
    // Compares addresses, not contents. This object's own reference to its map keeps that address
    // from being reused, so a map loaded by a later connection cannot be mistaken for it.
    bool const sameDescription = camera && implOf(camera)->getNodeMap().get() == m_nodeMap.get();
    bool const connected = camera && camera->isConnected();
    if (sameDescription && connected && node && value)
        return true;
    // The caller learns which of its features failed and why.
    int code = Detail::kErrNoFeature;
    char const* cause = "it is not in the camera's description";
    if (!camera) {
        code = Detail::kErrCameraGone;
        cause = "the camera could not be found";
    } else if (sameDescription && m_nodeMap && !connected) {
        code = Detail::kErrLinkLost;
        cause = "the camera is not connected: its link is lost";
    } else if (!connected) {
        code = Detail::kErrWrongState;
        cause = "the camera is not connected";
    } else if (!sameDescription) {
        code = Detail::kErrWrongState;
        cause = "the camera was connected again since the node was made: make the node again";
    }
    // The facade's usableFor supplies a name of its own; the guards supply none, and the name is
    // then cut from the function signature.
    std::string name = call ? call : function;
    if (!call) {
        // The member's own name, without its class or arguments.
        std::string const qualified = Detail::qualifiedFunctionName(function);
        // A qualified name ending in Impl::getName yields getName, as the cut starts two
        // characters after the last colon pair begins. Without any colons the whole text is used.
        std::string::size_type const colon = qualified.rfind("::");
        name = colon == std::string::npos ? qualified : qualified.substr(colon + 2);
    }
    // The limits keep the text whole: 64 for the call, 256 for the feature, 16 for the fixed
    // characters and 75 for the longest cause make 411, well under 512.
    char text[512];
    std::snprintf(text, sizeof text, "%.64s of feature(%.256s): %s\n", name.c_str(), m_name.c_str(), cause);
    // Reports the function and line handed in by the guard, so the record points at the method
    // that was called and not at this helper.
    Detail::sdkFail(logLevelError, code, __FILE__, function, line, "%s", text);
    return false;
}

// A quiet check that reports no error. It does not ask whether the camera is connected, so it can
// be true while usable refuses, as when the link has dropped but the node map is still the same.
bool CInternalParameterNode::Impl::isValid() const
{
    Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();
    return camera && m_pNode && m_pValue && implOf(camera)->getNodeMap().get() == m_nodeMap.get();
}

// The guard returns from the method itself, so the statements after it here and in the methods
// below may use m_pNode and m_pValue without testing them. GetName(false) leaves out the name
// space prefix.
Vedov::CString CInternalParameterNode::Impl::getName() const
{
    KLSDK_NODE_GUARD(Vedov::CString());
    return Vedov::CString(m_pNode->GetName(false).c_str());
}

int CInternalParameterNode::Impl::getNameSpace() const
{
    KLSDK_NODE_GUARD(2);
    return m_pNode->GetNameSpace();
}

Vedov::CString CInternalParameterNode::Impl::getToolTip() const
{
    KLSDK_NODE_GUARD(Vedov::CString());
    return Vedov::CString(m_pNode->GetToolTip().c_str());
}

Vedov::CString CInternalParameterNode::Impl::getDisplayName() const
{
    KLSDK_NODE_GUARD(Vedov::CString());
    return Vedov::CString(m_pNode->GetDisplayName().c_str());
}

Vedov::CString CInternalParameterNode::Impl::getDescription() const
{
    KLSDK_NODE_GUARD(Vedov::CString());
    return Vedov::CString(m_pNode->GetDescription().c_str());
}

// The facade casts this number straight to its own enum, so the fallback and the enum must agree.
// The same holds for the name space, caching mode and representation.
int CInternalParameterNode::Impl::getVisibility() const
{
    KLSDK_NODE_GUARD(99);
    return m_pNode->GetVisibility();
}

int CInternalParameterNode::Impl::getCachingMode() const
{
    KLSDK_NODE_GUARD(3);
    return m_pNode->GetCachingMode();
}

bool CInternalParameterNode::Impl::isStreamable() const
{
    KLSDK_NODE_GUARD(false);
    return m_pNode->IsStreamable();
}

// False can also mean that the guard refused; the error reported by usable tells the two apart.
bool CInternalParameterNode::Impl::isReadable() const
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->isReadable();
}

bool CInternalParameterNode::Impl::isWriteable() const
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->isWriteable();
}

bool CInternalParameterNode::Impl::isAvailable() const
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->isAvailable();
}

int CInternalParameterNode::Impl::getRepresentation() const
{
    KLSDK_NODE_GUARD(7);
    return m_pValue->getRepresentation();
}

bool CInternalParameterNode::Impl::getSelectorsName(Vedov::TVector<Vedov::CString>& names) const
{
    KLSDK_NODE_GUARD(false);
    appendNames(FeatureCore::selectingFeatures(m_pNode), names);
    return true;
}

bool CInternalParameterNode::Impl::getParent(Vedov::TVector<Memory::TSharedPtr<CInternalParameterNode>>& parents) const
{
    KLSDK_NODE_GUARD(false);
    // Locked again because the reference taken inside usable ended with that call, and the camera
    // may have gone since.
    Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();
    if (!camera)
        return false;
    // Parents are added behind whatever the list already holds. Each is built by the facade
    // constructor and so comes from the cache.
    for (std::string const& name : FeatureCore::parentNames(m_pNode))
        parents.push_back(Memory::TSharedPtr<CInternalParameterNode>(
            new CInternalParameterNode(camera, Vedov::CString(name.c_str()))));
    return true;
}

bool CInternalParameterNode::Impl::getChildren(
    Vedov::TVector<Memory::TSharedPtr<CInternalParameterNode>>& children) const
{
    KLSDK_NODE_GUARD(false);
    Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();
    if (!camera)
        return false;
    // Cleared only after the checks, so a false answer leaves the caller's list as it was.
    children.clear();
    // A node of any other type is no error: it answers true with an empty list.
    if (getType() != 0x70000000u)
        return true;
    for (std::string const& name : FeatureCore::childFeatures(m_pNode))
        children.push_back(Memory::TSharedPtr<CInternalParameterNode>(
            new CInternalParameterNode(camera, Vedov::CString(name.c_str()))));
    return true;
}

bool CInternalParameterNode::Impl::getReferenceParameter(Vedov::TVector<Vedov::CString>& names) const
{
    KLSDK_NODE_GUARD(false);
    // The set holds a node once, even if the engine reaches it along several paths.
    std::set<GenApi::INode*> nodes;
    m_pValue->getReferenceParameter(nodes, m_pNode);
    appendNames(FeatureCore::visibleFeatures(nodes), names);
    return true;
}

// The write itself happens while the arguments of announced are evaluated, after the guard has
// passed; announced receives its result together with the adapter. The macro declares a local and
// returns, so it must be the last thing in a method.
#define KLSDK_FORWARD_WRITE(call)                                                                                      \
    KLSDK_NODE_GUARD(false);                                                                                           \
    CoreValue core(m_pValue, *this);                                                                                   \
    return FeatureCore::announced(core, call);

bool CInternalParameterNode::Impl::getBoolValue(bool& value)
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->getBoolValue(&value);
}

bool CInternalParameterNode::Impl::setBoolValue(bool value) { KLSDK_FORWARD_WRITE(m_pValue->setBoolValue(value)); }

bool CInternalParameterNode::Impl::getIntValue(int64& value)
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->getIntValue(&value);
}

// Unlike the plain getters, this hands the work to the shared layer, which can read the bounds
// through the adapter and refuse with a text that names the feature.
bool CInternalParameterNode::Impl::setIntValue(int64 value)
{
    KLSDK_NODE_GUARD(false);
    CoreValue core(m_pValue, *this);
    return FeatureCore::setInt(core, m_name, value);
}

bool CInternalParameterNode::Impl::getIntIncrement(int64& value)
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->getIntIncrement(&value);
}

bool CInternalParameterNode::Impl::getIntMaxMin(int64& maximum, int64& minimum)
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->getIntMaxMin(&maximum, &minimum);
}

bool CInternalParameterNode::Impl::isUnsigned(bool& answer)
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->isUnsigned(&answer);
}

bool CInternalParameterNode::Impl::getFloatValue(double& value)
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->getFloatValue(&value);
}

bool CInternalParameterNode::Impl::setFloatValue(double value)
{
    KLSDK_NODE_GUARD(false);
    CoreValue core(m_pValue, *this);
    return FeatureCore::setFloat(core, m_name, value);
}

bool CInternalParameterNode::Impl::getFloatMaxMin(double& maximum, double& minimum)
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->getFloatMaxMin(&maximum, &minimum);
}

// The caller's unit changes only when the engine's read succeeds.
bool CInternalParameterNode::Impl::getUnit(Vedov::CString& unit)
{
    KLSDK_NODE_GUARD(false);
    std::string text;
    if (!m_pValue->getUnit(&text))
        return false;
    unit = text.c_str();
    return true;
}

bool CInternalParameterNode::Impl::getEnumValue(uint64& value)
{
    KLSDK_NODE_GUARD(false);
    int64 v = 0;
    if (!m_pValue->getEnumValue(&v))
        return false;
    // The engine's enum values are signed and this interface's are unsigned. A value of -1 comes
    // out as 18446744073709551615, and the cast in setEnumValue turns it back into -1.
    value = static_cast<uint64>(v);
    return true;
}

bool CInternalParameterNode::Impl::setEnumValue(uint64 value)
{
    KLSDK_FORWARD_WRITE(m_pValue->setEnumValue(static_cast<int64>(value)));
}

bool CInternalParameterNode::Impl::setEnumValueBySymbol(Vedov::CString const& symbol)
{
    KLSDK_FORWARD_WRITE(m_pValue->setEnumValueBySymbol(symbol.c_str()));
}

bool CInternalParameterNode::Impl::getEnumEntry(Vedov::TVector<SEnumEntry>& entries)
{
    KLSDK_NODE_GUARD(false);
    // Collected in a list of its own first, so a failed read does not empty the caller's.
    std::vector<SEnumEntry> list;
    if (!m_pValue->getEnumEntry(list))
        return false;
    entries.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
        entries.push_back(list[i]);
    return true;
}

bool CInternalParameterNode::Impl::getStringValue(Vedov::CString& value)
{
    KLSDK_NODE_GUARD(false);
    std::string text;
    if (!m_pValue->getStringValue(&text))
        return false;
    // A bare char pointer carries no length, so the text ends at its first zero byte.
    value = text.c_str();
    return true;
}

bool CInternalParameterNode::Impl::setStringValue(Vedov::CString const& value)
{
    KLSDK_FORWARD_WRITE(m_pValue->setStringValue(value.c_str()));
}

bool CInternalParameterNode::Impl::getMaxStringLen(std::uint32_t& length)
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->getMaxStringLen(&length);
}

// The shared layer starts the command through the adapter's run, not by a direct call from here.
bool CInternalParameterNode::Impl::execute()
{
    KLSDK_NODE_GUARD(false);
    CoreValue core(m_pValue, *this);
    return FeatureCore::execute(core, m_pNode->GetName(false).c_str());
}

bool CInternalParameterNode::Impl::getRegBuffer(unsigned char* buffer, int64 length)
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->getRegBuffer(buffer, static_cast<uint64>(length));
}

bool CInternalParameterNode::Impl::getRegLength(int64& length)
{
    KLSDK_NODE_GUARD(false);
    uint64 n = 0;
    if (!m_pValue->getRegLength(&n))
        return false;
    length = static_cast<int64>(n);
    return true;
}

// Goes straight to the engine without the adapter, so no update event is sent from here.
bool CInternalParameterNode::Impl::setRegBuffer(unsigned char const* buffer, int64 length)
{
    KLSDK_NODE_GUARD(false);
    return m_pValue->setRegBuffer(buffer, static_cast<uint64>(length));
}

// A read that fails answers false: a text made of the starting value would
// pass for the camera's.
bool CInternalParameterNode::Impl::getValueAsString(Vedov::CString& text)
{
    KLSDK_NODE_GUARD(false);
    CoreValue core(m_pValue, *this);
    // The caller's text is the starting value and is overwritten even when the read fails, so only
    // the returned flag says whether it came from the camera.
    std::string value = text.c_str();
    bool const done = FeatureCore::valueText(core, m_pNode->GetName(false).c_str(), m_type, kTextStyle, value);
    text = value.c_str();
    return done;
}

// Returns the map the camera holds now, which after a reconnect is not the one this node was built
// on.
Memory::TSharedPtr<GenApi::CNodeMapRef> CInternalParameterNode::Impl::getNodeMap() const
{
    Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();
    if (!camera) {
        KLSDK_LOG(logLevelError, "camera ptr is invalid");
        return Memory::TSharedPtr<GenApi::CNodeMapRef>();
    }
    return implOf(camera)->getNodeMap();
}

void CInternalParameterNode::Impl::sendUpdateNotify()
{
    Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();
    if (!camera) {
        KLSDK_LOG(logLevelWarn, "camera ptr is invalid");
        return;
    }
    Vedov::TVector<Vedov::CString> names;
    // The result is not checked: if the guard refuses, the event is still posted, with no names.
    // The node table goes along as a weak pointer, so the event does not keep it alive.
    getReferenceParameter(names);
    CEventFactory::instance().postParamUpdate(implOf(camera)->getTLDevice(),
                                              Memory::TWeakPtr<CGenProtocol>(implOf(camera)->getNodeTable()), 0, 0,
                                              nullptr, names);
}

// ---- facade ----------------------------------------------------------------

CInternalParameterNode::CInternalParameterNode(Memory::TSharedPtr<CInternalCamera> const& camera,
                                               Vedov::CString const& name)
    : m_impl(CParameterManager::getInstance().getNode(camera, name.c_str()))
{}

CInternalParameterNode::~CInternalParameterNode() {}

bool CInternalParameterNode::isValid() const { return m_impl && m_impl->isValid(); }

// Lets an operation built on several features check one of them beforehand and have the error
// carry that operation's name.
bool CInternalParameterNode::usableFor(char const* call) const
{
    if (!m_impl) {
        KLSDK_FAIL(logLevelError, Detail::kErrCameraGone, "%s: the camera could not be found\n", call);
        return false;
    }
    return m_impl->usable(__PRETTY_FUNCTION__, __LINE__, call);
}

// Covers only a facade with no implementation, as when it was made from a null camera. The
// connection and the node map are left to the implementation's own guard.
#define KLSDK_NEED_IMPL(fallback)                                                                                      \
    if (!m_impl) {                                                                                                     \
        KLSDK_FAIL(logLevelError, Detail::kErrCameraGone, "the feature's camera could not be found\n");                \
        return fallback;                                                                                               \
    }

CInternalParameterNode::EFeatureType CInternalParameterNode::getType() const
{
    KLSDK_NEED_IMPL(featureNone);
    return static_cast<EFeatureType>(m_impl->getType());
}

// Params and Args come in their own parentheses so that their commas do not split the macro's
// arguments. For getIntMaxMin the body ends in m_impl->getIntMaxMin (maximum, minimum). A const
// belongs to Params, after the closing parenthesis.
#define KLSDK_FACADE(Result, Name, Fallback, Params, Args)                                                             \
    Result CInternalParameterNode::Name Params                                                                         \
    {                                                                                                                  \
        KLSDK_NEED_IMPL(Fallback);                                                                                     \
        return m_impl->Name Args;                                                                                      \
    }

// Each fallback repeats what the implementation's guard returns, an empty string or false, so
// callers see the same answer whichever check fails.
KLSDK_FACADE(Vedov::CString, getName, Vedov::CString(), () const, ())
KLSDK_FACADE(Vedov::CString, getToolTip, Vedov::CString(), () const, ())
KLSDK_FACADE(Vedov::CString, getDisplayName, Vedov::CString(), () const, ())
KLSDK_FACADE(Vedov::CString, getDescription, Vedov::CString(), () const, ())
KLSDK_FACADE(bool, isReadable, false, () const, ())
KLSDK_FACADE(bool, isWriteable, false, () const, ())
KLSDK_FACADE(bool, isStreamable, false, () const, ())
KLSDK_FACADE(bool, isAvailable, false, () const, ())
KLSDK_FACADE(bool, getSelectorsName, false, (Vedov::TVector<Vedov::CString> & names) const, (names))
KLSDK_FACADE(bool, getParent, false, (Vedov::TVector<Memory::TSharedPtr<CInternalParameterNode>> & nodes) const,
             (nodes))
KLSDK_FACADE(bool, getChildren, false, (Vedov::TVector<Memory::TSharedPtr<CInternalParameterNode>> & nodes) const,
             (nodes))
KLSDK_FACADE(bool, getBoolValue, false, (bool& value), (value))
KLSDK_FACADE(bool, setBoolValue, false, (bool value), (value))
KLSDK_FACADE(bool, getIntValue, false, (int64 & value), (value))
KLSDK_FACADE(bool, setIntValue, false, (int64 value), (value))
KLSDK_FACADE(bool, getIntIncrement, false, (int64 & value), (value))
KLSDK_FACADE(bool, getIntMaxMin, false, (int64 & maximum, int64& minimum), (maximum, minimum))
KLSDK_FACADE(bool, isUnsigned, false, (bool& answer), (answer))
KLSDK_FACADE(bool, getFloatValue, false, (double& value), (value))
KLSDK_FACADE(bool, setFloatValue, false, (double value), (value))
KLSDK_FACADE(bool, getFloatMaxMin, false, (double& maximum, double& minimum), (maximum, minimum))
KLSDK_FACADE(bool, getUnit, false, (Vedov::CString & unit), (unit))
KLSDK_FACADE(bool, getEnumValue, false, (uint64 & value), (value))
KLSDK_FACADE(bool, setEnumValue, false, (uint64 value), (value))
KLSDK_FACADE(bool, setEnumValueBySymbol, false, (Vedov::CString const& symbol), (symbol))
KLSDK_FACADE(bool, getEnumEntry, false, (Vedov::TVector<SEnumEntry> & entries), (entries))
KLSDK_FACADE(bool, getStringValue, false, (Vedov::CString & value), (value))
KLSDK_FACADE(bool, setStringValue, false, (Vedov::CString const& value), (value))
KLSDK_FACADE(bool, getMaxStringLen, false, (std::uint32_t & length), (length))
KLSDK_FACADE(bool, execute, false, (), ())
KLSDK_FACADE(bool, getRegBuffer, false, (unsigned char* buffer, int64 length), (buffer, length))
KLSDK_FACADE(bool, getRegLength, false, (int64 & length), (length))
KLSDK_FACADE(bool, setRegBuffer, false, (unsigned char const* buffer, int64 length), (buffer, length))
KLSDK_FACADE(bool, getValueAsString, false, (Vedov::CString & text), (text))

CInternalParameterNode::EFeatureNameSpace CInternalParameterNode::getNameSpace() const
{
    // Written out by hand, like the three getters after it, because the implementation's int has
    // to be cast to the facade's enum.
    KLSDK_NEED_IMPL(nameSpaceUndefined);
    return static_cast<EFeatureNameSpace>(m_impl->getNameSpace());
}

CInternalParameterNode::EFeatureVisibility CInternalParameterNode::getVisibility() const
{
    KLSDK_NEED_IMPL(visibilityUndefined);
    return static_cast<EFeatureVisibility>(m_impl->getVisibility());
}

CInternalParameterNode::ECacheMode CInternalParameterNode::getCachingMode() const
{
    KLSDK_NEED_IMPL(cacheUndefined);
    return static_cast<ECacheMode>(m_impl->getCachingMode());
}

CInternalParameterNode::ERepresent CInternalParameterNode::getRepresentation() const
{
    KLSDK_NEED_IMPL(representUndefined);
    return static_cast<ERepresent>(m_impl->getRepresentation());
}

// ---- cache -----------------------------------------------------------------

CParameterManager& CParameterManager::getInstance()
{
    static CParameterManager manager;
    return manager;
}

Memory::TSharedPtr<CInternalParameterNode::Impl>
CParameterManager::getNode(Memory::TSharedPtr<CInternalCamera> const& camera, char const* name)
{
    if (!camera || !name) {
        KLSDK_LOG(logLevelError, "device is invalid or paramName(%p) is null\n", static_cast<void const*>(name));
        return Memory::TSharedPtr<CInternalParameterNode::Impl>();
    }
    // A shared copy, so removeCamera on another thread cannot destroy the cache once the lock is
    // released. Building the node outside that lock keeps one camera's slow lookup from holding up
    // the others.
    Memory::TSharedPtr<CCameraParameter> cache;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::string const key = camera->getKey().c_str();
        // Entries go by the camera's key, not by the object. The cache remembers the camera it was
        // first made for, so removeCamera has to run before another object with the same key can
        // get nodes of its own.
        Memory::TSharedPtr<CCameraParameter>& entry = m_cameras[key];
        if (!entry)
            entry = Memory::TSharedPtr<CCameraParameter>(new CCameraParameter(camera));
        cache = entry;
    }
    return cache->getNode(name);
}

// Nodes that callers still hold live on through their shared pointers; just the next lookup starts
// afresh.
void CParameterManager::removeCamera(char const* key)
{
    if (!key)
        return;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_cameras.erase(key);
}

// Stored weakly, so cached parameters do not keep a camera alive.
CParameterManager::CCameraParameter::CCameraParameter(Memory::TSharedPtr<CInternalCamera> const& camera)
    : m_camera(camera)
{}

Memory::TSharedPtr<CInternalParameterNode::Impl> CParameterManager::CCameraParameter::getNode(char const* name)
{
    if (!name) {
        KLSDK_LOG(logLevelError, "invlaid parameter name\n");
        return Memory::TSharedPtr<CInternalParameterNode::Impl>();
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    std::map<std::string, Memory::TSharedPtr<CInternalParameterNode::Impl>>::iterator it = m_nodes.find(name);
    // A cached node is returned without checking its camera or its map. Nodes made before a
    // reconnect are therefore handed out again until removeCamera drops the cache.
    if (it != m_nodes.end())
        return it->second;
    Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();
    if (!camera) {
        KLSDK_LOG(logLevelError, "device is invalid\n");
        return Memory::TSharedPtr<CInternalParameterNode::Impl>();
    }
    // Built with this cache's mutex held, so the implementation's constructor must not ask the
    // cache for another node of the same camera. The result is stored even when the feature was
    // not found.
    Memory::TSharedPtr<CInternalParameterNode::Impl> impl(
        new CInternalParameterNode::Impl(camera, Vedov::CString(name)));
    m_nodes[name] = impl;
    return impl;
}

// ---- register assistant ----------------------------------------------------

using Detail::ThreadAssistants;
using Detail::threadAssistants;

// Hands out one assistant per camera from the list that threadAssistants returns, with no lock of
// its own. A null camera gets the shared none object, as a reference cannot be null.
CInternalAssistant& CInternalAssistant::getInstance(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    ThreadAssistants& assistants = threadAssistants();
    if (!camera)
        return assistants.none;
    std::vector<ThreadAssistants::Entry>& entries = assistants.entries;
    // A camera that is gone may leave its address to a new one.
    entries.erase(
        std::remove_if(entries.begin(), entries.end(),
                       [](ThreadAssistants::Entry const& entry) { return entry.assistant->m_camera.expired(); }),
        entries.end());
    for (ThreadAssistants::Entry const& entry : entries) {
        // Comparing addresses works only because dead entries were erased above. Otherwise a new
        // camera at a freed address would get the old assistant, whose weak pointer is expired and
        // whose calls would all return false.
        if (entry.camera == camera.get())
            return *entry.assistant;
    }
    // The assistant sits behind a unique_ptr, so growth of the vector moves the pointer and not
    // the object, and references returned earlier stay valid.
    entries.push_back(
        ThreadAssistants::Entry{camera.get(), std::unique_ptr<CInternalAssistant>(new CInternalAssistant(camera))});
    return *entries.back().assistant;
}

// Looked up anew for each access and not stored, so the assistant uses the device the camera's
// node table has at that moment. The returned pointer keeps the device object alive through the
// call.
Memory::TSharedPtr<CTLDeviceWrap> CInternalAssistant::device() const
{
    Memory::TSharedPtr<CInternalCamera> const camera = m_camera.lock();
    return camera ? implOf(camera)->getNodeTable()->getDevice() : Memory::TSharedPtr<CTLDeviceWrap>();
}

// With no place for the value or no device it returns false before touching status, so status
// means something only once the device has been asked.
bool CInternalAssistant::readReg(std::uint64_t address, std::uint64_t* value, unsigned int& status)
{
    Memory::TSharedPtr<CTLDeviceWrap> wrap = device();
    if (!value || !wrap)
        return false;
    return wrap->getRegister(address, value, status, true);
}

bool CInternalAssistant::writeReg(std::uint64_t address, std::uint64_t value, unsigned int& status)
{
    Memory::TSharedPtr<CTLDeviceWrap> wrap = device();
    if (!wrap)
        return false;
    return wrap->setRegister(address, value, status, true);
}

// The length is passed by reference to the device wrapper, and a refusal here leaves it unchanged.
// The wrapper takes the buffer before the address, the reverse of this method.
bool CInternalAssistant::readMemory(std::uint64_t address, unsigned char* buffer, unsigned int& length)
{
    Memory::TSharedPtr<CTLDeviceWrap> wrap = device();
    if (!buffer || !wrap)
        return false;
    return wrap->readMemory(buffer, address, length);
}

bool CInternalAssistant::writeMemory(std::uint64_t address, unsigned char* buffer, unsigned int& length)
{
    Memory::TSharedPtr<CTLDeviceWrap> wrap = device();
    if (!buffer || !wrap)
        return false;
    return wrap->writeMemory(buffer, address, length);
}

}  // namespace GenIVoz
}  // namespace Corvane
