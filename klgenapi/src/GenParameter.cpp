/*
 * Presents one feature node of a device as a CGenParameter. build ties the parameter to its node,
 * its device and a value object; until release, value calls take the device's value lock and pass
 * to that object. Where a write goes through FeatureCore, a CoreValue adapter links back to
 * notifyWritten, which queues the names of related features on the device. After detach the record
 * is gone: descriptive calls give empty or undefined answers and value calls are refused.
 */
#include "klgenapi/GenParameter.h"

#include "klgenapi/GenDevice.h"
#include "klgenapi/GenError.h"
#include "klgenapi/GenValue.h"

#include "featurecore/Parameter.h"

#include "GenApi/GenApi.h"
#include "Vedov/SystemCall.h"

#include <new>
#include <set>
#include <string>
#include <vector>

namespace KLGenApi {

using namespace Detail;
using Corvane::Vedov::CMutexGuard;

// What a parameter holds while attached. The three pointers are borrowed: release drops them and
// deletes only this record.
struct SParamInternel {
    GenApi::INode* node;
    CGenDevice* device;
    IGenValue* m_pValue;
    uint32 innerType;
};

namespace {

// Stands in for the inner type when a node has no value object, and is also what getType reports
// once the parameter is detached.
uint32 const kNoValueType = 0x90000000u;

// A call that succeeds leaves no earlier failure behind.
bool succeeded(bool result)
{
    // On failure the error code stays as the failing layer left it, so the caller can still read
    // it.
    if (result)
        Corvane::Vedov::setLastError(0);
    return result;
}

// The value object as the shared parameter layer reaches it.
class CoreValue final : public FeatureCore::ParameterValue {
public:
    // Both arguments are borrowed. KLGEN_NEED_VALUE makes this object on the stack, so it lives
    // for a single call and under that call's value lock.
    CoreValue(IGenValue* value, CGenParameter& parameter) : m_value(value), m_parameter(parameter) {}

    bool readInt(int64& v) override { return m_value->getIntValue(v); }
    bool writeInt(int64 v) override { return m_value->setIntValue(v); }
    bool readIntBounds(int64& maximum, int64& minimum) override
    {
        return succeeded(m_value->getIntMaxMin(maximum, minimum));
    }
    bool readFloat(double& v) override { return m_value->getFloatValue(v); }
    bool writeFloat(double v) override { return m_value->setFloatValue(v); }
    bool readFloatBounds(double& maximum, double& minimum) override
    {
        return succeeded(m_value->getFloatMaxMin(maximum, minimum));
    }
    bool readBool(bool& v) override { return m_value->getBoolValue(v); }
    bool readSymbol(std::string& symbol) override { return m_value->getEnumValueSymbol(symbol); }
    bool readString(std::string& text) override { return m_value->getStringValue(text); }
    bool run() override { return m_value->execute(); }
    void written() override { m_parameter.notifyWritten(); }
    void refuse(std::string const& text) override { KLGEN_FAIL(reportError, kErrValue, "%s\n", text.c_str()); }
    int lastError() override { return Corvane::Vedov::getLastError(); }
    void restoreLastError(int code) override { Corvane::Vedov::setLastError(code); }

private:
    IGenValue* m_value;
    CGenParameter& m_parameter;
};

// Texts of values as this SDK shows them.
FeatureCore::TextStyle const kTextStyle = {6, "true", "false"};

void appendNames(std::vector<std::string> const& from, CGenVector<CGenString>& names)
{
    for (std::string const& name : from)
        names.push_back(name.c_str());
}

}  // namespace

// Operations that need the value object; the device's value lock keeps
// them apart from other threads' value operations and from the relation
// scan.
#define KLGEN_NEED_VALUE()                                                                                             \
    if (!m_pParamInternel || !m_pParamInternel->m_pValue) {                                                            \
        refuseDetached(__func__);                                                                                      \
        return false;                                                                                                  \
    }                                                                                                                  \
    CGenDevice::CValueAccess valueGuard_(m_pParamInternel->device);                                                    \
    IGenValue* const value_ = m_pParamInternel->m_pValue;                                                              \
    CoreValue core_(value_, *this)

CGenParameter::CGenParameter() : m_pParamInternel(nullptr) {}

CGenParameter::CGenParameter(GenApi::INode* node, CGenDevice* device) : m_pParamInternel(nullptr)
{
    build(node, device);
}

CGenParameter::CGenParameter(const CGenParameter& other) : IGenParameter(other), m_pParamInternel(nullptr)
{
    // The copy gets a record of its own for the same node and device, so detaching one leaves the
    // other's record alone. A copy of a detached parameter starts detached.
    if (other.m_pParamInternel)
        build(other.m_pParamInternel->node, other.m_pParamInternel->device);
}

CGenParameter& CGenParameter::operator=(const CGenParameter& other)
{
    // Assigning from a detached parameter changes nothing; this one keeps its present node.
    // Self-assignment must be kept out, because release would delete the record from which build
    // takes node and device.
    if (this != &other && other.m_pParamInternel) {
        release();
        build(other.m_pParamInternel->node, other.m_pParamInternel->device);
    }
    return *this;
}

CGenParameter::~CGenParameter() { release(); }

void CGenParameter::detach() { release(); }

void CGenParameter::refuseDetached(char const* call) const
{
    // m_name outlives release, so a missing record together with a name means the parameter was
    // once attached. A parameter that never was, or one whose node has no value object, gets the
    // other message.
    if (!m_pParamInternel && !m_name.empty())
        KLGEN_FAIL(reportError, 0x1000000D,
                   "%s of feature(%s): the device was disconnected since the parameter was got: get it again\n", call,
                   m_name.c_str());
    else
        KLGEN_FAIL(reportError, 0x10000007, "%s of feature(%s): the feature has no value to read or write\n", call,
                   m_name.c_str());
}

void CGenParameter::build(GenApi::INode* node, CGenDevice* device)
{
    // With either one missing, no record is made and the parameter stays detached.
    if (!node || !device)
        return;
    m_name = node->GetName(false).c_str();
    m_pParamInternel = new SParamInternel;
    m_pParamInternel->node = node;
    m_pParamInternel->device = device;
    {
        // Creating the value object uses the device's shared protocol, so it runs under the value
        // lock; the inner block gives the lock up right afterwards.
        CGenDevice::CValueAccess access(device);
        m_pParamInternel->m_pValue = IGenValue::createGenValue(node, device->protocol());
    }
    // Kept in the record so that getType needs neither the lock nor the value object.
    m_pParamInternel->innerType =
        m_pParamInternel->m_pValue ? m_pParamInternel->m_pValue->getInnerType() : kNoValueType;
}

void CGenParameter::release()
{
    // Lets the destructor run after detach, when the record is already gone.
    if (!m_pParamInternel)
        return;
    m_pParamInternel->node = nullptr;
    m_pParamInternel->device = nullptr;
    m_pParamInternel->m_pValue = nullptr;
    m_pParamInternel->innerType = kNoValueType;
    delete m_pParamInternel;
    m_pParamInternel = nullptr;
}

bool CGenParameter::notifyWritten()
{
    // This method never frees the list; it passes to queueParamUpdate with the call below. If the
    // allocation fails, the write stands but no update is queued.
    CGenVector<CGenString>* names = new (std::nothrow) CGenVector<CGenString>;
    if (!names)
        return false;
    // Takes the value lock again on a thread that already holds it when the write came through
    // CoreValue, so CValueAccess has to stay re-entrant.
    getReferenceParameter(names);
    return m_pParamInternel->device->queueParamUpdate(names);
}

// ---------------------------------------------------------------------------
// Descriptive facts

bool CGenParameter::isValid() { return m_pParamInternel != nullptr; }

EFeatureType CGenParameter::getType()
{
    uint32 const inner = m_pParamInternel ? m_pParamInternel->innerType : kNoValueType;
    // The top four bits are the category and the rest tells kinds within it apart. An inner type
    // of, say, 0x20000003 gives 0x20000000.
    return static_cast<EFeatureType>(inner & 0xF0000000u);
}

CGenString CGenParameter::getName()
{
    return m_pParamInternel ? CGenString(m_pParamInternel->node->GetName(false).c_str()) : CGenString();
}

EFeatureNameSpace CGenParameter::getNameSpace()
{
    // GenApi's number is cast without a table, so the enumerators here must keep GenApi's
    // numbering. The same holds for visibility and caching mode below.
    return m_pParamInternel ? static_cast<EFeatureNameSpace>(m_pParamInternel->node->GetNameSpace())
                            : nameSpaceUndefined;
}

CGenString CGenParameter::getToolTip()
{
    return m_pParamInternel ? CGenString(m_pParamInternel->node->GetToolTip().c_str()) : CGenString();
}

CGenString CGenParameter::getDisplayName()
{
    return m_pParamInternel ? CGenString(m_pParamInternel->node->GetDisplayName().c_str()) : CGenString();
}

CGenString CGenParameter::getDescription()
{
    return m_pParamInternel ? CGenString(m_pParamInternel->node->GetDescription().c_str()) : CGenString();
}

EFeatureVisibility CGenParameter::getVisibility()
{
    if (!m_pParamInternel)
        return visibilityUndefined;
    // A value object that is not implemented makes the visibility undefined. A node without a
    // value object is not asked and reports its own setting.
    if (m_pParamInternel->m_pValue) {
        CGenDevice::CValueAccess access(m_pParamInternel->device);
        if (!m_pParamInternel->m_pValue->isImplemented())
            return visibilityUndefined;
    }
    return static_cast<EFeatureVisibility>(m_pParamInternel->node->GetVisibility());
}

ECacheMode CGenParameter::getCachingMode()
{
    return m_pParamInternel ? static_cast<ECacheMode>(m_pParamInternel->node->GetCachingMode()) : cacheUndefined;
}

ERepresent CGenParameter::getRepresentation()
{
    if (!m_pParamInternel || !m_pParamInternel->m_pValue)
        return representUndefined;
    CGenDevice::CValueAccess access(m_pParamInternel->device);
    return static_cast<ERepresent>(m_pParamInternel->m_pValue->getRepresentation());
}

bool CGenParameter::isStreamable()
{
    // KLGEN_NEED_VALUE returns false by itself when there is no value object. Otherwise it
    // declares the lock, value_ and core_ in the method's own scope, so it must stand ahead of the
    // work and outside any nested block.
    KLGEN_NEED_VALUE();
    (void)value_;
    return m_pParamInternel->node->IsStreamable();
}

bool CGenParameter::getSelectorsName(CGenVector<CGenString>& names)
{
    KLGEN_NEED_VALUE();
    (void)value_;
    appendNames(FeatureCore::selectingFeatures(m_pParamInternel->node), names);
    return true;
}

bool CGenParameter::getParent(CGenVector<IGenParameter*>& parents)
{
    if (!m_pParamInternel)
        return false;
    // Names for which the device has no parameter are skipped, so the result can be shorter than
    // the node's list. The caller's vector is added to, not cleared.
    for (std::string const& name : FeatureCore::parentNames(m_pParamInternel->node)) {
        if (IGenParameter* parameter = m_pParamInternel->device->getParameter(name.c_str()))
            parents.push_back(parameter);
    }
    return true;
}

bool CGenParameter::getChildren(CGenVector<IGenParameter*>& children)
{
    if (!m_pParamInternel)
        return false;
    // For anything but a category the caller's list is emptied and the call succeeds, whereas a
    // category's children are added to what the list already holds.
    if (getType() != featureCategory) {
        children.clear();
        return true;
    }
    for (std::string const& name : FeatureCore::childFeatures(m_pParamInternel->node)) {
        if (IGenParameter* parameter = m_pParamInternel->device->getParameter(name.c_str()))
            children.push_back(parameter);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Values

bool CGenParameter::isReadable()
{
    // False can mean not readable or no value object at all; only the second is reported through
    // refuseDetached.
    KLGEN_NEED_VALUE();
    return value_->isReadable();
}

bool CGenParameter::isWriteable()
{
    KLGEN_NEED_VALUE();
    return value_->isWriteable();
}

bool CGenParameter::isAvailable()
{
    KLGEN_NEED_VALUE();
    return value_->isAvailable();
}

bool CGenParameter::getBoolValue(bool& value)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getBoolValue(value));
}

bool CGenParameter::setBoolValue(bool value)
{
    KLGEN_NEED_VALUE();
    // The write is an argument and so runs first; announced then receives its outcome along with
    // core_, through which the change can be passed to notifyWritten.
    return succeeded(FeatureCore::announced(core_, value_->setBoolValue(value)));
}

bool CGenParameter::getIntValue(int64& value)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getIntValue(value));
}

bool CGenParameter::setIntValue(int64 value)
{
    KLGEN_NEED_VALUE();
    // Here the write itself is left to FeatureCore, which can read the bounds, write, and refuse
    // with a message naming the feature, all through core_. setFloatValue works the same way.
    return succeeded(FeatureCore::setInt(core_, m_name, value));
}

bool CGenParameter::getIntIncrement(int64& increment)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getIntIncrement(increment));
}

bool CGenParameter::getIntMaxMin(int64& max, int64& min)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getIntMaxMin(max, min));
}

bool CGenParameter::isUnsigned(bool& isUnsigned)
{
    KLGEN_NEED_VALUE();
    return value_->isUnsigned(isUnsigned);
}

bool CGenParameter::getFloatValue(double& value)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getFloatValue(value));
}

bool CGenParameter::setFloatValue(double value)
{
    KLGEN_NEED_VALUE();
    return succeeded(FeatureCore::setFloat(core_, m_name, value));
}

bool CGenParameter::getFloatMaxMin(double& max, double& min)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getFloatMaxMin(max, min));
}

bool CGenParameter::getUnit(CGenString& unit)
{
    KLGEN_NEED_VALUE();
    // A local text takes the result, so unit keeps its content when the call fails. getStringValue
    // does likewise.
    std::string text;
    if (!value_->getUnit(text))
        return false;
    unit = text.c_str();
    return true;
}

bool CGenParameter::getEnumValue(uint64& value)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getEnumValue(value));
}

bool CGenParameter::setEnumValue(uint64 value)
{
    KLGEN_NEED_VALUE();
    return succeeded(FeatureCore::announced(core_, value_->setEnumValue(value)));
}

bool CGenParameter::setEnumValueBySymbol(const CGenString& symbol)
{
    KLGEN_NEED_VALUE();
    return succeeded(FeatureCore::announced(core_, value_->setEnumValueBySymbol(symbol.c_str())));
}

bool CGenParameter::getEnumEntry(CGenVector<SEnumEntry>& entries)
{
    KLGEN_NEED_VALUE();
    std::vector<SEnumEntry> list;
    if (!value_->getEnumEntry(list))
        return false;
    // Cleared only after the listing has succeeded, so a failed call leaves the caller's entries
    // as they were.
    entries.clear();
    for (SEnumEntry const& entry : list)
        entries.push_back(entry);
    return true;
}

bool CGenParameter::getStringValue(CGenString& value)
{
    KLGEN_NEED_VALUE();
    std::string text;
    if (!value_->getStringValue(text))
        return false;
    value = text.c_str();
    return true;
}

bool CGenParameter::setStringValue(const CGenString& value)
{
    KLGEN_NEED_VALUE();
    return succeeded(FeatureCore::announced(core_, value_->setStringValue(value.c_str())));
}

bool CGenParameter::getMaxStringLen(uint32& length)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getMaxStringLen(length));
}

bool CGenParameter::execute()
{
    KLGEN_NEED_VALUE();
    // The result is returned as it is: the error code is left to FeatureCore, which can read and
    // restore it through core_.
    return FeatureCore::execute(core_, m_name);
}

bool CGenParameter::getRegBuffer(uint8* buffer, int64 length)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getRegBuffer(buffer, length));
}

bool CGenParameter::getRegLength(int64& length)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getRegLength(length));
}

bool CGenParameter::setRegBuffer(const uint8* buffer, int64 length)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->setRegBuffer(buffer, length));
}

bool CGenParameter::getValueAsString(CGenString& text)
{
    KLGEN_NEED_VALUE();
    // The caller's present text goes in as the starting value and is assigned back whatever the
    // outcome, so a failure that leaves value alone also preserves the text.
    std::string value = text.c_str();
    bool const done = succeeded(FeatureCore::valueText(core_, m_name, m_pParamInternel->innerType, kTextStyle, value));
    text = value.c_str();
    return done;
}

bool CGenParameter::getReferenceParameter(CGenVector<CGenString>* names)
{
    KLGEN_NEED_VALUE();
    // A set keeps a node that is reached more than once from being listed twice.
    std::set<GenApi::INode*> nodes;
    value_->getReferenceParameter(nodes);
    // names may be null; the nodes are still collected and the call returns true, as it does when
    // nothing is found.
    if (names)
        appendNames(FeatureCore::visibleFeatures(nodes), *names);
    return true;
}

}  // namespace KLGenApi
