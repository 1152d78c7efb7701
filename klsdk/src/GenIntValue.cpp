#include "klsdk/GenFormula.h"
#include "klsdk/GenValue.h"
#include "klsdk/SdkLog.h"

#include "GenApi/Pointer.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <exception>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;
using Detail::logLevelWarn;

namespace {
std::string decimal(int64 value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return text;
}
}  // namespace

CGenIntValue::~CGenIntValue() {}

bool CGenIntValue::getIntValue(int64* value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!m_pNode || getType() != familyInt)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    int64 local = 0;
    if (!value)
        value = &local;
    switch (m_innerType) {
    case innerInteger: {
        std::string target;
        if (hasProperty("Value")) {
            if (!m_pProtocol->getInt64Cache(m_pNode, value))
                getPropertyAsInt64("Value", value);
            return true;
        }
        if (getPropertyAsString("pValue", &target))
            return getReferenceNodeValue(target, value);
        if (getPropertyAsString("pIndex", &target)) {
            if (!getReferenceNodeValue(target, value)) {
                KLSDK_FAIL(logLevelWarn, kErrValue, "fail to get pIndex value for this node(%s).\n",
                           nodeName().c_str());
                return false;
            }
            std::string const key = decimal(*value);
            std::map<std::string, std::string> entries;
            bool found = false;
            bool haveMap = false;
            if (getPropertyAttrs("ValueIndexed", entries)) {
                haveMap = true;
                auto const it = entries.find(key);
                if (it != entries.end()) {
                    found = true;
                    int64 v = 0;
                    if (std::sscanf(it->second.c_str(), "%" SCNd64, &v) != 1)
                        return false;
                    *value = v;
                    return true;
                }
            } else if (getPropertyAttrs("pValueIndexed", entries)) {
                haveMap = true;
                auto const it = entries.find(key);
                if (it != entries.end()) {
                    found = true;
                    return getReferenceNodeValue(it->second, value);
                }
            }
            if (!haveMap)
                return false;
            if (!found) {
                if (getPropertyAsInt64("ValueDefault", value))
                    return true;
                if (getPropertyAsString("pValueDefault", &target))
                    return getReferenceNodeValue(target, value);
            }
            return false;
        }
        KLSDK_FAIL(logLevelWarn, kErrValue, "may be unknow label found for this node(%s).\n", nodeName().c_str());
        return false;
    }
    case innerIntConverter: {
        std::string target;
        if (!getPropertyAsString("pValue", &target))
            return false;
        int64 raw = 0;
        if (!getReferenceNodeValue(target, &raw))
            return false;
        return evaluateFormula("FormulaFrom", value, &raw);
    }
    case innerIntSwissKnife: return evaluateFormula("Formula", value, nullptr);
    case innerIntReg: {
        uint64 address = 0;
        if (!getRegisterAddr(&address))
            return false;
        return getRegisterValue(address, value);
    }
    case innerMaskedIntReg:
    case innerStructReg: {
        uint64 address = 0;
        if (!getRegisterAddr(&address))
            return false;
        if (!getRegisterValue(address, value))
            return false;
        int64 const length = registerLength(4);
        if (length == 4)
            applyMask32(value);
        else if (length == 8)
            applyMask64(value);
        return true;
    }
    default: KLSDK_REFUSE_KIND(logLevelError, __func__);
    }
}

bool CGenIntValue::setIntValue(int64 const& value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!m_pNode || getType() != familyInt)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    // A limit written into the description is a promise to the camera: a
    // value beyond it is refused before anything is stored or written.
    int64 limit = 0;
    if ((getPropertyAsInt64("Max", &limit) && value > limit) || (getPropertyAsInt64("Min", &limit) && value < limit)) {
        KLSDK_FAIL(logLevelError, kErrValue, "value(%" PRId64 ") is out of range for node(%s), limit=%" PRId64 ".\n",
                   value, nodeName().c_str(), limit);
        return false;
    }
    switch (m_innerType) {
    case innerInteger: {
        std::string target;
        if (getPropertyAsString("pValue", &target))
            return setReferenceNodeValue(target, value);
        if (hasProperty("Value"))
            return m_pProtocol->setInt64Cache(m_pNode, value);
        std::string indexNode;
        if (getPropertyAsString("pIndex", &indexNode)) {
            std::string const text = decimal(value);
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
                    int64 v = 0;
                    if (getReferenceNodeValue(e.second, &v) && v == value) {
                        match = e.first;
                        found = true;
                        break;
                    }
                }
                for (auto const& e : entries) {
                    if (found)
                        break;
                    if (e.second == text) {
                        match = e.first;
                        found = true;
                    }
                }
            }
            if (found) {
                int64 index = 0;
                std::sscanf(match.c_str(), "%" SCNd64, &index);
                return setReferenceNodeValue(indexNode, index);
            }
            KLSDK_FAIL(logLevelError, kErrValue, "no matched index found for this value(%" PRId64 "), node=%s.\n",
                       value, nodeName().c_str());
            return false;
        }
        KLSDK_FAIL(logLevelWarn, kErrValue, "may be unknow label found for this node(%s).\n", nodeName().c_str());
        return false;
    }
    case innerIntConverter: {
        std::string target;
        if (!getPropertyAsString("pValue", &target))
            return false;
        int64 raw = 0;
        if (!evaluateFormula("FormulaTo", &raw, &value))
            return false;
        return setReferenceNodeValue(target, raw);
    }
    case innerIntSwissKnife: {
        std::string formula;
        getPropertyAsString("Formula", &formula);
        KLSDK_FAIL(logLevelError, kErrNotWritable, "can not set value for IntSwissKnife parameter. formula=%s\n",
                   formula.c_str());
        return false;
    }
    case innerIntReg: {
        uint64 address = 0;
        if (!getRegisterAddr(&address))
            return false;
        return setRegisterValue(address, value);
    }
    case innerMaskedIntReg:
    case innerStructReg: {
        int64 const length = registerLength(0);
        int64 merged = value;
        bool ok = false;
        if (length == 4) {
            ok = maskResume32(&merged);
        } else if (length == 8) {
            ok = maskResume64(&merged);
        } else {
            KLSDK_LOG(logLevelError, "Length:[%" PRId64 "] is not Support for parameter(%s).\n", length,
                      nodeName().c_str());
            return false;
        }
        if (!ok) {
            KLSDK_LOG(logLevelError, "maskResume fail for parameter(%s).\n", nodeName().c_str());
            return false;
        }
        uint64 address = 0;
        if (!getRegisterAddr(&address))
            return false;
        return setRegisterValue(address, merged);
    }
    default: KLSDK_REFUSE_KIND(logLevelError, __func__);
    }
}

bool CGenIntValue::getIntIncrement(int64* increment)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!m_pNode || getType() != familyInt)
        KLSDK_REFUSE_KIND(logLevelWarn, __func__);
    if (getPropertyAsInt64("Inc", increment))
        return true;
    std::string target;
    if (getPropertyAsString("pInc", &target))
        return getReferenceNodeValue(target, increment);
    if (getPropertyAsString("pValue", &target))
        return getReferenceNodeIntIncrement(target, increment);
    return false;
}

bool CGenIntValue::getIntMaxMin(int64* max, int64* min)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!m_pNode || getType() != familyInt) {
        KLSDK_FAIL(logLevelWarn, kErrValue, "only Integer FETURE_INT/FLOAT parameter has max & min limit..\n");
        return false;
    }
    int64 localMax = 0;
    int64 localMin = 0;
    if (!max)
        max = &localMax;
    if (!min)
        min = &localMin;
    std::string target;
    bool haveMax = getPropertyAsInt64("Max", max);
    if (!haveMax && getPropertyAsString("pMax", &target))
        haveMax = getReferenceNodeValue(target, max);
    bool haveMin = getPropertyAsInt64("Min", min);
    if (!haveMin && getPropertyAsString("pMin", &target))
        haveMin = getReferenceNodeValue(target, min);
    if (!haveMax && !haveMin && getPropertyAsString("pValue", &target)) {
        if (getReferenceNodeIntMaxMinValue(target, max, min))
            haveMax = haveMin = true;
    }
    // A register without limits of its own holds what its length and sign
    // allow: the nodes that convert its value have bounds through it.
    if (!haveMax && !haveMin && m_innerType == innerIntReg) {
        int64 length = 0;
        std::string sign;
        bool const isSigned = getPropertyAsString("Sign", &sign) && sign == "Signed";
        if (getPropertyAsInt64("Length", &length) && length >= 1 && length <= 8) {
            int const bits = static_cast<int>(length) * 8;
            if (isSigned) {
                *max = bits == 64 ? INT64_MAX : (int64(1) << (bits - 1)) - 1;
                *min = bits == 64 ? INT64_MIN : -(int64(1) << (bits - 1));
            } else {
                *max = bits == 64 ? INT64_MAX : (int64(1) << bits) - 1;
                *min = 0;
            }
            haveMax = haveMin = true;
        }
    }
    if (haveMax && haveMin && m_innerType == innerIntConverter) {
        int64 const fromMax = *max, fromMin = *min;
        bool const a = evaluateFormula("FormulaFrom", max, &fromMax);
        bool const b = evaluateFormula("FormulaFrom", min, &fromMin);
        return a && b;
    }
    return haveMax && haveMin;
}

bool CGenIntValue::isUnsigned(bool* answer)
{
    KLSDK_FOLLOW_REFERENCES(false);
    std::string text;
    if (getPropertyAsString("Sign", &text)) {
        if (answer)
            *answer = text == "Unsigned";
        return true;
    }
    if (getPropertyAsString("pValue", &text)) {
        IGenValue* child = createChildIfExist(text);
        return child ? child->isUnsigned(answer) : false;
    }
    if (answer)
        *answer = true;
    return true;
}

bool CGenIntValue::getRegisterAddr(uint64* address)
{
    KLSDK_FOLLOW_REFERENCES(false);
    uint64 local = 0;
    if (!address)
        address = &local;
    bool result = false;
    if (getPropertyAsUInt64("Address", address))
        result = true;
    std::string target;
    if (getPropertyAsString("pAddress", &target)) {
        int64 offset = 0;
        if (getReferenceNodeValue(target, &offset)) {
            *address += static_cast<uint64>(offset);
            result = true;
        }
    }
    std::map<std::string, std::string> indexes;
    if (hasProperty("pIndex") && getPropertyAttrs("pIndex", indexes)) {
        for (auto const& entry : indexes) {
            if (entry.first.find("IndexOffset") == std::string::npos)
                continue;
            int64 index = 0;
            if (!getReferenceNodeValue(entry.second, &index)) {
                KLSDK_LOG(logLevelError, "getReferenceNodeValue %s error\n", entry.second.c_str());
                continue;
            }
            GenApi::INodeMap* map = m_pNode->GetNodeMap();
            GenApi::INode* offsetNode = map ? map->GetNode(entry.first.c_str()) : nullptr;
            GenApi::CIntegerPtr integer(offsetNode);
            if (!integer.IsValid())
                continue;
            try {
                *address += static_cast<uint64>(integer->GetValue(false, false)) * static_cast<uint64>(index);
            } catch (std::exception const& e) {
                KLSDK_LOG(logLevelError, "%s\n", e.what());
            }
        }
    }
    return result;
}

bool CGenIntValue::getReferenceNodeValue(std::string const& name, int64* value)
{
    IGenValue* target = valueOfNodeNamed(name);
    if (!target) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
        return false;
    }
    if (target->getType() == familyInt)
        return target->getIntValue(value);
    if (target->getType() == familyEnum) {
        int64 v = 0;
        if (!target->getEnumValue(&v))
            return false;
        if (value)
            *value = v;
        return true;
    }
    return false;
}

bool CGenIntValue::setReferenceNodeValue(std::string const& name, int64 const& value)
{
    IGenValue* child = createChildIfExist(name);
    if (!child) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createChildIfExist(%s) fail.\n", name.c_str());
        return false;
    }
    if (child->getType() == familyInt)
        return child->setIntValue(value);
    if (child->getType() == familyEnum)
        return child->setEnumValue(value);
    return false;
}

bool CGenIntValue::getReferenceNodeIntMaxMinValue(std::string const& name, int64* max, int64* min)
{
    IGenValue* target = valueOfNodeNamed(name);
    if (!target) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
        return false;
    }
    return target->getType() == familyInt && target->getIntMaxMin(max, min);
}

bool CGenIntValue::getReferenceNodeIntIncrement(std::string const& name, int64* increment)
{
    IGenValue* target = valueOfNodeNamed(name);
    if (!target) {
        KLSDK_FAIL(logLevelError, kErrNoValueObject, "createGenValue(%s) fail.\n", name.c_str());
        return false;
    }
    return target->getType() == familyInt && target->getIntIncrement(increment);
}

bool CGenIntValue::evaluateFormula(char const* property, int64* value, int64 const* from)
{
    std::string text;
    bool const found = getPropertyAsString(property, &text);
    decodeEntities(text);
    FormulaHandle formula = formulaCreate(text.c_str());
    std::map<std::string, std::string> variables;
    if (getPropertyAttrs("pVariable", variables)) {
        for (auto const& v : variables) {
            int64 x = 0;
            if (!getReferenceNodeValue(v.second, &x))
                x = 0;
            formulaSetInt(formula, v.first.c_str(), x);
        }
    }
    if (from) {
        formulaSetInt(formula, "FROM", *from);
        formulaSetInt(formula, "TO", *from);
    }
    int64 const result = formulaEvalInt(formula);
    bool const computed = formulaSucceeded(formula);
    formulaDestroy(formula);
    if (value)
        *value = result;
    return found && computed;
}

bool CGenIntValue::getMask32(std::uint32_t* mask, std::uint32_t* shift)
{
    if (m_innerType != innerMaskedIntReg)
        return false;
    uint32 msb = 0;
    uint32 lsb = 0;
    if (!getPropertyAsUInt32("MSB", &msb) || !getPropertyAsUInt32("LSB", &lsb))
        return false;
    int64 low = msb;
    int64 high = lsb;
    if (isLittleEndian()) {
        if (msb <= lsb) {
            low = 31 - static_cast<int64>(lsb);
            high = 31 - static_cast<int64>(msb);
        } else {
            low = 31 - static_cast<int64>(msb);
            high = 31 - static_cast<int64>(lsb);
        }
    }
    std::uint32_t m = 0;
    for (int64 i = low; i <= high; ++i) {
        if (i >= 0 && i <= 31)
            m |= 1u << (31 - i);
    }
    *mask = m;
    *shift = (high >= 0 && high <= 31) ? static_cast<std::uint32_t>(31 - high) : 0;
    return true;
}

bool CGenIntValue::getMask64(uint64* mask, std::uint32_t* shift)
{
    if (m_innerType != innerMaskedIntReg)
        return false;
    uint32 msb = 0;
    uint32 lsb = 0;
    if (!getPropertyAsUInt32("MSB", &msb) || !getPropertyAsUInt32("LSB", &lsb))
        return false;
    int64 low = msb;
    int64 high = lsb;
    if (isLittleEndian()) {
        if (msb <= lsb) {
            low = 63 - static_cast<int64>(lsb);
            high = 63 - static_cast<int64>(msb);
        } else {
            low = 63 - static_cast<int64>(msb);
            high = 63 - static_cast<int64>(lsb);
        }
    }
    uint64 m = 0;
    for (int64 i = low; i <= high; ++i) {
        if (i >= 0 && i <= 63)
            m |= uint64(1) << (63 - i);
    }
    *mask = m;
    *shift = (high >= 0 && high <= 63) ? static_cast<std::uint32_t>(63 - high) : 0;
    return true;
}

bool CGenIntValue::applyMask32(int64* value)
{
    std::uint32_t mask = 0;
    std::uint32_t shift = 0;
    if (getMask32(&mask, &shift))
        *value = static_cast<int64>((static_cast<std::uint32_t>(*value) & mask) >> shift);
    return true;
}

bool CGenIntValue::applyMask64(int64* value)
{
    uint64 mask = 0;
    std::uint32_t shift = 0;
    if (getMask64(&mask, &shift))
        *value = static_cast<int64>((static_cast<uint64>(*value) & mask) >> shift);
    return true;
}

// A negative value goes into a signed field as its two's-complement bits when
// it fits the field's signed range; any other value is clamped to the field.
bool CGenIntValue::maskResume32(int64* value)
{
    std::uint32_t mask = 0;
    std::uint32_t shift = 0;
    if (!getMask32(&mask, &shift))
        return true;
    std::uint32_t const fieldMax = mask >> shift;
    std::uint32_t field = 0;
    std::string sign;
    bool const isSigned = getPropertyAsString("Sign", &sign) && sign != "Unsigned";
    int64 const signedMin = -static_cast<int64>((static_cast<uint64>(fieldMax) + 1) / 2);
    if (isSigned && *value < 0 && *value >= signedMin) {
        field = static_cast<std::uint32_t>(*value) & fieldMax;
    } else {
        std::uint32_t const v = narrowToRegister32(*value);
        field = v > fieldMax ? fieldMax : v;
    }
    uint64 address = 0;
    if (!getRegisterAddr(&address))
        return false;
    int64 current = 0;
    if (!getRegisterValue(address, &current))
        return false;
    std::uint32_t const merged = (static_cast<std::uint32_t>(current) & ~mask) | ((field << shift) & mask);
    *value = static_cast<int64>(merged);
    return true;
}

bool CGenIntValue::maskResume64(int64* value)
{
    uint64 mask = 0;
    std::uint32_t shift = 0;
    if (!getMask64(&mask, &shift))
        return true;
    uint64 const fieldMax = mask >> shift;
    uint64 field = 0;
    std::string sign;
    bool const isSigned = getPropertyAsString("Sign", &sign) && sign != "Unsigned";
    // The field's signed range: from -(fieldMax + 1) / 2.
    uint64 const half = fieldMax / 2 + 1;
    if (isSigned && *value < 0 && static_cast<uint64>(-(*value + 1)) < half) {
        field = static_cast<uint64>(*value) & fieldMax;
    } else {
        uint64 const v = static_cast<uint64>(*value);
        field = v > fieldMax ? fieldMax : v;
    }
    uint64 address = 0;
    if (!getRegisterAddr(&address))
        return false;
    int64 current = 0;
    if (!getRegisterValue(address, &current))
        return false;
    uint64 const merged = (static_cast<uint64>(current) & ~mask) | ((field << shift) & mask);
    *value = static_cast<int64>(merged);
    return true;
}

}  // namespace GenIVoz
}  // namespace Corvane
