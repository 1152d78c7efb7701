#include "klgenapi/GenParameter.h"

#include "klgenapi/GenDevice.h"
#include "klgenapi/GenError.h"
#include "klgenapi/GenValue.h"

#include "featurecore/Refusals.h"

#include "GenApi/GenApi.h"
#include "Vedov/SystemCall.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace KLGenApi {

using namespace Detail;
using Corvane::Vedov::CMutexGuard;

struct SParamInternel {
    GenApi::INode* node;
    CGenDevice* device;
    IGenValue* m_pValue;
    uint32 innerType;
};

namespace {

uint32 const kNoValueType = 0x90000000u;

// A value beyond the bounds the description gives would reach the camera
// cut to its register; it is refused before anything is written. Without
// bounds the write goes on, and the query's own failure is no failure of
// the caller's.
template <typename T, typename Query>
bool withinBounds(T value, std::string const& name, Query query)
{
    int const earlier = Corvane::Vedov::getLastError();
    T maximum = T(), minimum = T();
    if (!query(maximum, minimum)) {
        Corvane::Vedov::setLastError(earlier);
        return true;
    }
    std::string const refusal = FeatureCore::boundsRefusal(name, value, minimum, maximum);
    if (refusal.empty())
        return true;
    KLGEN_FAIL(reportError, kErrValue, "%s\n", refusal.c_str());
    return false;
}

}  // namespace

namespace {

// A call that succeeds leaves no earlier failure behind.
bool succeeded(bool result)
{
    if (result)
        Corvane::Vedov::setLastError(0);
    return result;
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
    IGenValue* const value_ = m_pParamInternel->m_pValue

CGenParameter::CGenParameter() : m_pParamInternel(nullptr) {}

CGenParameter::CGenParameter(GenApi::INode* node, CGenDevice* device) : m_pParamInternel(nullptr)
{
    build(node, device);
}

CGenParameter::CGenParameter(const CGenParameter& other) : IGenParameter(other), m_pParamInternel(nullptr)
{
    if (other.m_pParamInternel)
        build(other.m_pParamInternel->node, other.m_pParamInternel->device);
}

CGenParameter& CGenParameter::operator=(const CGenParameter& other)
{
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
    if (!node || !device)
        return;
    m_name = node->GetName(false).c_str();
    m_pParamInternel = new SParamInternel;
    m_pParamInternel->node = node;
    m_pParamInternel->device = device;
    {
        CGenDevice::CValueAccess access(device);
        m_pParamInternel->m_pValue = IGenValue::createGenValue(node, device->protocol());
    }
    m_pParamInternel->innerType =
        m_pParamInternel->m_pValue ? m_pParamInternel->m_pValue->getInnerType() : kNoValueType;
}

void CGenParameter::release()
{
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
    CGenVector<CGenString>* names = new (std::nothrow) CGenVector<CGenString>;
    if (!names)
        return false;
    getReferenceParameter(names);
    return m_pParamInternel->device->queueParamUpdate(names);
}

// ---------------------------------------------------------------------------
// Descriptive facts

bool CGenParameter::isValid() { return m_pParamInternel != nullptr; }

EFeatureType CGenParameter::getType()
{
    uint32 const inner = m_pParamInternel ? m_pParamInternel->innerType : kNoValueType;
    return static_cast<EFeatureType>(inner & 0xF0000000u);
}

CGenString CGenParameter::getName()
{
    return m_pParamInternel ? CGenString(m_pParamInternel->node->GetName(false).c_str()) : CGenString();
}

EFeatureNameSpace CGenParameter::getNameSpace()
{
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
    KLGEN_NEED_VALUE();
    (void)value_;
    return m_pParamInternel->node->IsStreamable();
}

bool CGenParameter::getSelectorsName(CGenVector<CGenString>& names)
{
    KLGEN_NEED_VALUE();
    (void)value_;
    GenApi::CSelectorPtr selector(m_pParamInternel->node);
    if (selector.IsValid()) {
        GenApi::value_vector selecting;
        selector->GetSelectingFeatures(selecting);
        for (GenApi::IValue* feature : selecting) {
            if (feature && feature->GetNode())
                names.push_back(feature->GetNode()->GetName(false).c_str());
        }
    }
    return true;
}

bool CGenParameter::getParent(CGenVector<IGenParameter*>& parents)
{
    if (!m_pParamInternel)
        return false;
    GenApi::node_vector nodes;
    m_pParamInternel->node->GetParents(nodes);
    for (GenApi::INode* node : nodes) {
        if (IGenParameter* parameter = m_pParamInternel->device->getParameter(node->GetName(false).c_str()))
            parents.push_back(parameter);
    }
    return true;
}

bool CGenParameter::getChildren(CGenVector<IGenParameter*>& children)
{
    if (!m_pParamInternel)
        return false;
    if (getType() != featureCategory) {
        children.clear();
        return true;
    }
    GenApi::node_vector nodes;
    m_pParamInternel->node->GetChildren(nodes, GenApi::ctAllChildren);
    std::map<std::string, IGenParameter*> byName;
    for (GenApi::INode* node : nodes) {
        if (!node->IsFeature())
            continue;
        std::string const name = node->GetName(false).str();
        if (IGenParameter* parameter = m_pParamInternel->device->getParameter(name.c_str()))
            byName[name] = parameter;
    }
    for (auto const& entry : byName)
        children.push_back(entry.second);
    return true;
}

// ---------------------------------------------------------------------------
// Values

bool CGenParameter::isReadable()
{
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
    if (!value_->setBoolValue(value))
        return false;
    notifyWritten();
    return succeeded(true);
}

bool CGenParameter::getIntValue(int64& value)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getIntValue(value));
}

bool CGenParameter::setIntValue(int64 value)
{
    KLGEN_NEED_VALUE();
    auto const bounds = [value_](int64& maximum, int64& minimum) {
        return succeeded(value_->getIntMaxMin(maximum, minimum));
    };
    if (!withinBounds<int64>(value, m_pParamInternel->node->GetName(false).c_str(), bounds) ||
        !value_->setIntValue(value))
        return false;
    notifyWritten();
    return succeeded(true);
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
    auto const bounds = [value_](double& maximum, double& minimum) {
        return succeeded(value_->getFloatMaxMin(maximum, minimum));
    };
    if (!withinBounds<double>(value, m_pParamInternel->node->GetName(false).c_str(), bounds) ||
        !value_->setFloatValue(value))
        return false;
    notifyWritten();
    return succeeded(true);
}

bool CGenParameter::getFloatMaxMin(double& max, double& min)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getFloatMaxMin(max, min));
}

bool CGenParameter::getUnit(CGenString& unit)
{
    KLGEN_NEED_VALUE();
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
    if (!value_->setEnumValue(value))
        return false;
    notifyWritten();
    return succeeded(true);
}

bool CGenParameter::setEnumValueBySymbol(const CGenString& symbol)
{
    KLGEN_NEED_VALUE();
    if (!value_->setEnumValueBySymbol(symbol.c_str()))
        return false;
    notifyWritten();
    return succeeded(true);
}

bool CGenParameter::getEnumEntry(CGenVector<SEnumEntry>& entries)
{
    KLGEN_NEED_VALUE();
    std::vector<SEnumEntry> list;
    if (!value_->getEnumEntry(list))
        return false;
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
    if (!value_->setStringValue(value.c_str()))
        return false;
    notifyWritten();
    return succeeded(true);
}

bool CGenParameter::getMaxStringLen(uint32& length)
{
    KLGEN_NEED_VALUE();
    return succeeded(value_->getMaxStringLen(length));
}

bool CGenParameter::execute()
{
    KLGEN_NEED_VALUE();
    bool const done = value_->execute();
    if (done)
        notifyWritten();
    // A camera that resets may never acknowledge the command.
    if (getName() == "DeviceReset")
        return true;
    return done;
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
    char formatted[64] = {};
    switch (getType()) {
    case featureInteger: {
        int64 value = 0;
        if (!getIntValue(value))
            return false;
        std::snprintf(formatted, sizeof formatted, "%" PRId64, value);
        break;
    }
    case featureFloat: {
        double value = 0;
        if (!getFloatValue(value))
            return false;
        text = FeatureCore::fixedText(value, 6).c_str();  // whole, however long
        return true;
    }
    case featureEnumeration: {
        std::string symbol;
        if (!value_->getEnumValueSymbol(symbol))
            return false;
        text = symbol.c_str();
        return true;
    }
    case featureBoolean: {
        bool value = false;
        if (!getBoolValue(value))
            return false;
        std::snprintf(formatted, sizeof formatted, "%s", value ? "true" : "false");
        break;
    }
    case featureString: return getStringValue(text);
    default: text = ""; return false;
    }
    text = formatted;
    return true;
}

bool CGenParameter::getReferenceParameter(CGenVector<CGenString>* names)
{
    KLGEN_NEED_VALUE();
    std::set<GenApi::INode*> nodes;
    value_->getReferenceParameter(nodes);
    for (GenApi::INode* node : nodes) {
        if (names && node->IsFeature() && node->GetVisibility() != GenApi::Invisible)
            names->push_back(node->GetName(false).c_str());
    }
    return true;
}

}  // namespace KLGenApi
