#include "klsdk/GenFormula.h"
#include "klsdk/GenValue.h"
#include "klsdk/SdkLog.h"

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

CGenFloatValue::~CGenFloatValue() {}

namespace {
bool scanDouble(std::string const& text, double* value)
{
    double v = 0;
    if (std::sscanf(text.c_str(), "%lf", &v) != 1)
        return false;
    *value = v;
    return true;
}
}  // namespace

#define KLSDK_FLOAT_NODE_CHECK()                                                                                       \
    do {                                                                                                               \
        if (!m_pNode || getType() != familyFloat)                                                                      \
            KLSDK_REFUSE_KIND(logLevelError, __func__);                                                                \
    } while (0)

bool CGenFloatValue::getFloatValue(double* value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    KLSDK_FLOAT_NODE_CHECK();
    double local = 0;
    if (!value)
        value = &local;
    switch (m_innerType) {
    case innerFloat: {
        std::string target;
        if (hasProperty("Value")) {
            if (m_pProtocol->getDoubleCache(m_pNode, value))
                return true;
            return getPropertyAsDouble("Value", value);
        }
        if (getPropertyAsString("pValue", &target))
            return getReferenceNodeValue(target, value);
        if (!getPropertyAsString("pIndex", &target)) {
            KLSDK_FAIL(logLevelWarn, kErrValue, "may be unknow label found for this node(%s).\n", nodeName().c_str());
            return false;
        }
        if (!getReferenceNodeValue(target, value)) {
            KLSDK_FAIL(logLevelWarn, kErrValue, "fail to get pIndex value for this node(%s).\n", nodeName().c_str());
            return false;
        }
        char key[32];
        std::snprintf(key, sizeof key, "%" PRId64, formulaTruncate(*value));
        std::map<std::string, std::string> entries;
        bool useDefault = false;
        if (getPropertyAttrs("ValueIndexed", entries)) {
            auto const it = entries.find(key);
            if (it != entries.end())
                return scanDouble(it->second, value);
            useDefault = true;
        } else if (getPropertyAttrs("pValueIndexed", entries)) {
            auto const it = entries.find(key);
            if (it != entries.end())
                return getReferenceNodeValue(it->second, value);
            useDefault = true;
        }
        if (!useDefault)
            return false;
        if (getPropertyAsDouble("ValueDefault", value))
            return true;
        if (getPropertyAsString("pValueDefault", &target))
            return getReferenceNodeValue(target, value);
        return false;
    }
    case innerSwissKnife: return evaluateFormula("Formula", value, 0.0);
    case innerConverter: {
        std::string target;
        double t = 0;
        if (getPropertyAsString("pValue", &target) && getReferenceNodeValue(target, &t))
            return evaluateFormula("FormulaFrom", value, t);
        return false;
    }
    case innerFloatReg: {
        uint64 address = 0;
        if (!getRegisterAddr(&address))
            return false;
        int64 raw = 0;
        if (!getRegisterValue(address, &raw))
            return false;
        std::uint32_t const bits = static_cast<std::uint32_t>(raw);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        *value = f;
        return true;
    }
    default: return false;
    }
}

bool CGenFloatValue::setFloatValue(double value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    KLSDK_FLOAT_NODE_CHECK();
    switch (m_innerType) {
    case innerFloat: {
        std::string target;
        if (getPropertyAsString("pValue", &target))
            return setReferenceNodeValue(target, &value);
        if (hasProperty("Value"))
            return m_pProtocol->setDoubleCache(m_pNode, value);
        std::string indexNode;
        if (!getPropertyAsString("pIndex", &indexNode)) {
            KLSDK_FAIL(logLevelWarn, kErrValue, "may be unknow label found for this node(%s).\n", nodeName().c_str());
            return false;
        }
        char text[512];
        std::snprintf(text, sizeof text, "%lf", value);
        std::map<std::string, std::string> entries;
        std::string match;
        bool found = false;
        if (getPropertyAttrs("ValueIndexed", entries)) {
            for (auto const& e : entries) {
                if (e.second == text) {
                    match = e.first;
                    found = true;
                    break;
                }
            }
        } else if (getPropertyAttrs("pValueIndexed", entries)) {
            for (auto const& e : entries) {
                double v = 0;
                if (!getReferenceNodeValue(e.second, &v))
                    v = 0.0;
                if (v == value) {
                    match = e.first;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            KLSDK_FAIL(logLevelError, kErrValue, "no matched index found for this value(%lf), node=%s.\n", value,
                       nodeName().c_str());
            return false;
        }
        double index = 0;
        scanDouble(match, &index);
        return setReferenceNodeValue(indexNode, &index);
    }
    case innerSwissKnife: {
        std::string formula;
        getPropertyAsString("Formula", &formula);
        KLSDK_FAIL(logLevelError, kErrNotWritable, "can not set value for floatSwissKnife parameter. formula=%s\n",
                   formula.c_str());
        return false;
    }
    case innerConverter: {
        std::string target;
        if (!getPropertyAsString("pValue", &target))
            return false;
        double t = 0;
        if (!evaluateFormula("FormulaTo", &t, value))
            return false;
        return setReferenceNodeValue(target, &t);
    }
    case innerFloatReg: {
        uint64 address = 0;
        if (!getRegisterAddr(&address))
            return false;
        float const f = static_cast<float>(value);
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return setRegisterValue(address, static_cast<int64>(static_cast<uint64>(bits)));
    }
    default: KLSDK_LOG(logLevelError, "found invalid innerType(%d) in object.\n", m_innerType); return false;
    }
}

bool CGenFloatValue::getFloatMaxMin(double* max, double* min)
{
    KLSDK_FOLLOW_REFERENCES(false);
    KLSDK_FLOAT_NODE_CHECK();
    double localMax = 0;
    double localMin = 0;
    if (!max)
        max = &localMax;
    if (!min)
        min = &localMin;
    std::string text;
    bool haveMax = false;
    bool haveMin = false;
    if (getPropertyAsString("Max", &text)) {
        scanDouble(text, max);
        haveMax = true;
    } else if (getPropertyAsString("pMax", &text)) {
        haveMax = getReferenceNodeValue(text, max);
    }
    if (getPropertyAsString("Min", &text)) {
        scanDouble(text, min);
        haveMin = true;
    } else if (getPropertyAsString("pMin", &text)) {
        haveMin = getReferenceNodeValue(text, min);
    }
    if (!haveMax && !haveMin && getPropertyAsString("pValue", &text)) {
        if (getReferenceNodeFloatMaxMinValue(text, max, min))
            haveMax = haveMin = true;
    }
    if (haveMax && haveMin && m_innerType == innerConverter) {
        bool const a = evaluateFormula("FormulaFrom", max, *max);
        bool const b = evaluateFormula("FormulaFrom", min, *min);
        return a && b;
    }
    return haveMax && haveMin;
}

bool CGenFloatValue::getUnit(std::string* unit)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (m_innerType == innerFloat)
        return getPropertyAsString("Unit", unit);
    std::string target;
    IGenValue* child = nullptr;
    if (getPropertyAsString("pValue", &target))
        child = createChildIfExist(target);
    if (!child && getPropertyAsString("pAddress", &target))
        child = createChildIfExist(target);
    if (!child)
        return false;
    return child->getUnit(unit);
}

bool CGenFloatValue::getRegisterAddr(uint64* address)
{
    KLSDK_FOLLOW_REFERENCES(false);
    uint64 local = 0;
    if (!address)
        address = &local;
    bool result = false;
    if (getPropertyAsUInt64("Address", address))
        result = true;
    std::string target;
    double d = 0;
    if (getPropertyAsString("pAddress", &target) && getReferenceNodeValue(target, &d)) {
        result = true;
        // Addresses of 2^63 and above are unsigned values too.
        uint64 offset = 0;
        if (d >= 9223372036854775808.0)
            offset = d >= 18446744073709551616.0 ? ~uint64(0)
                                                 : static_cast<uint64>(d - 9223372036854775808.0) + (uint64(1) << 63);
        else
            offset = static_cast<uint64>(formulaTruncate(d));
        *address += offset;
    }
    std::map<std::string, std::string> indexes;
    if (hasProperty("pIndex") && getPropertyAttrs("pIndex", indexes)) {
        for (auto const& entry : indexes) {
            if (entry.first.find("IndexOffset") == std::string::npos)
                continue;
            double index = 0;
            if (!getReferenceNodeValue(entry.second, &index)) {
                KLSDK_LOG(logLevelError, "getReferenceNodeValue %s error\n", entry.second.c_str());
                continue;
            }
            GenApi::INodeMap* map = m_pNode->GetNodeMap();
            GenApi::CIntegerPtr integer(map ? map->GetNode(entry.first.c_str()) : nullptr);
            if (!integer.IsValid())
                continue;
            try {
                std::int32_t const i = static_cast<std::int32_t>(formulaTruncate(index));
                *address +=
                    static_cast<uint64>(integer->GetValue(false, false)) * static_cast<uint64>(static_cast<int64>(i));
            } catch (std::exception const& e) {
                KLSDK_LOG(logLevelError, "%s\n", e.what());
            }
        }
    }
    return result;
}

bool CGenFloatValue::getReferenceNodeValue(std::string const& name, double* value)
{
    IGenValue* target = valueOfNodeNamed(name);
    if (!target) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
        return false;
    }
    if (target->getType() == familyFloat)
        return target->getFloatValue(value);
    int64 v = 0;
    bool const ok = target->getIntValue(&v);
    if (value)
        *value = static_cast<double>(v);
    return ok;
}

bool CGenFloatValue::setReferenceNodeValue(std::string const& name, double const* value)
{
    IGenValue* child = createChildIfExist(name);
    if (!child) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createChildIfExist(%s) fail.\n", name.c_str());
        return false;
    }
    if (child->getType() == familyFloat)
        return child->setFloatValue(*value);
    int64 const rounded = formulaTruncate(*value + 0.5);
    return child->setIntValue(rounded);
}

bool CGenFloatValue::getReferenceNodeFloatMaxMinValue(std::string const& name, double* max, double* min)
{
    IGenValue* target = valueOfNodeNamed(name);
    if (!target) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
        return false;
    }
    if (target->getType() == familyInt) {
        int64 a = 0;
        int64 b = 0;
        if (!target->getIntMaxMin(&a, &b))
            return false;
        *max = static_cast<double>(a);
        *min = static_cast<double>(b);
        return true;
    }
    if (target->getType() == familyFloat)
        return target->getFloatMaxMin(max, min);
    return false;
}

bool CGenFloatValue::evaluateFormula(char const* property, double* value, double from)
{
    std::string text;
    bool const found = getPropertyAsString(property, &text);
    decodeEntities(text);
    FormulaHandle formula = formulaCreate(text.c_str());
    std::map<std::string, std::string> variables;
    if (getPropertyAttrs("pVariable", variables)) {
        for (auto const& v : variables) {
            double x = 0.0;
            if (!getReferenceNodeValue(v.second, &x))
                x = 0.0;
            formulaSetDouble(formula, v.first.c_str(), x);
        }
    }
    formulaSetDouble(formula, "FROM", from);
    formulaSetDouble(formula, "TO", from);
    double const result = formulaEvalDouble(formula);
    bool const computed = formulaSucceeded(formula);
    formulaDestroy(formula);
    if (value)
        *value = result;
    return found && computed;
}

}  // namespace GenIVoz
}  // namespace Corvane
