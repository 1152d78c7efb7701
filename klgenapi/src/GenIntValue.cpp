#include "klgenapi/GenValue.h"

#include "klgenapi/GenFormula.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace KLGenApi {

using Detail::reportError;
using Detail::reportWarn;

bool CGenIntValue::setReferenceNodeValue(std::string const& name, int64 const& value)
{
    KLGEN_VALUE_ENTER();
    IGenValue* child = createChildIfExist(name);
    if (!child) {
        KLGEN_FAIL(reportError, kErrNoValueObject, "createChildIfExist(%s) fail.\n", name.c_str());
        return false;
    }
    if (child->getCategory() == categoryInt)
        return child->setIntValue(value);
    if (child->getCategory() == categoryEnum)
        return child->setEnumValue(static_cast<uint64>(value));
    return false;
}

bool CGenIntValue::evaluateFormula(char const* element, int64& result, int64 const* fromTo)
{
    return evaluateFormulaAs(element, result, fromTo);
}

bool CGenIntValue::getMaskInfo(uint32& mask, uint32& shift) const
{
    if (m_innerType != innerMaskedIntReg)
        return false;
    int64 msb = 0, lsb = 0;
    if (!getPropertyAsInt64("MSB", msb) || !getPropertyAsInt64("LSB", lsb))
        return false;
    // Bits count from the register's most significant bit: 0 is 2^31.
    if (msb < 0 || lsb < 0 || msb > 31 || lsb > 31)
        return false;
    mask = 0;
    for (int64 i = msb; i <= lsb; ++i)
        mask |= 1u << (31 - i);
    shift = static_cast<uint32>(31 - lsb);
    return true;
}

bool CGenIntValue::maskExtract(uint32& value) const
{
    uint32 mask = 0, shift = 0;
    if (getMaskInfo(mask, shift))
        value = (value & mask) >> shift;
    return true;
}

bool CGenIntValue::maskResume(uint32& value)
{
    uint32 mask = 0, shift = 0;
    if (!getMaskInfo(mask, shift))
        return true;
    uint32 const maximum = mask >> shift;
    if (value > maximum)
        value = maximum;
    uint32 address = 0;
    int64 current = 0;
    if (!getRegisterAddr(address) || !getRegisterValue(address, current))
        return false;
    value = ((value << shift) & mask) | (static_cast<uint32>(current) & ~mask);
    return true;
}

namespace {

bool holdsInt(std::string const& text, int64 value)
{
    int64 entry = 0;
    return scanInt64(text, entry) == 1 && entry == value;
}

}  // namespace

bool CGenIntValue::writeIndexed(int64 value)
{
    std::string index;
    if (!findIndex(value, &holdsInt, index)) {
        KLGEN_FAIL(reportError, kErrValue, "no matched index found for this value(%" PRId64 "), node=%s.\n", value,
                   nodeName().c_str());
        return false;
    }
    int64 indexValue = 0;
    scanInt64(index, indexValue);
    std::string indexNode;
    getPropertyAsString("pIndex", indexNode);
    return setReferenceNodeValue(indexNode, indexValue);
}

bool CGenIntValue::getIntValue(int64& value)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryInt);
    std::string name;
    switch (m_innerType) {
    case innerIntSwissKnife: return evaluateFormula("Formula", value, nullptr);
    case innerIntConverter: {
        int64 referenced = 0;
        if (!getPropertyAsString("pValue", name) || !getReferenceNodeValue(name, referenced))
            return false;
        return evaluateFormula("FormulaFrom", value, &referenced);
    }
    case innerInteger:
        if (hasProperty("Value")) {
            if (m_pProtocol->getHostInt64(m_pNode, value))
                return true;
            return getPropertyAsInt64("Value", value);
        }
        if (getPropertyAsString("pValue", name))
            return getReferenceNodeValue(name, value);
        if (hasProperty("pIndex"))
            return readIndexed(value);
        KLGEN_FAIL(reportWarn, kErrValue, "may be unknow label found for this node(%s).\n", nodeName().c_str());
        return false;
    case innerIntReg:
    case innerMaskedIntReg: {
        uint32 address = 0;
        int64 raw = 0;
        if (!getRegisterAddr(address) || !getRegisterValue(address, raw))
            return false;
        if (m_innerType == innerIntReg) {
            value = raw;
            return true;
        }
        uint32 field = static_cast<uint32>(raw);
        uint32 mask = 0, shift = 0;
        if (!getMaskInfo(mask, shift)) {
            value = raw;
            return true;
        }
        maskExtract(field);
        value = field;
        // A signed field is signed within its own width.
        uint32 const top = (mask >> shift) & ~((mask >> shift) >> 1);
        if (isSignedBySign() && top && (field & top))
            value = static_cast<int64>(field) - 2 * static_cast<int64>(top);
        return true;
    }
    default: KLGEN_REFUSE_KIND(reportError, __func__);
    }
}

bool CGenIntValue::setIntValue(int64 const& value)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryInt);
    std::string name;
    switch (m_innerType) {
    case innerIntSwissKnife: {
        std::string formula;
        getPropertyAsString("Formula", formula);
        KLGEN_FAIL(reportError, kErrNotWritable, "can not set value for IntSwissKnife parameter. formula=%s\n",
                   formula.c_str());
        return false;
    }
    case innerIntConverter: {
        int64 converted = 0;
        if (!getPropertyAsString("pValue", name) || !evaluateFormula("FormulaTo", converted, &value))
            return false;
        return setReferenceNodeValue(name, converted);
    }
    case innerInteger:
        if (getPropertyAsString("pValue", name))
            return setReferenceNodeValue(name, value);
        if (hasProperty("Value"))
            return m_pProtocol->setHostInt64(m_pNode, value);
        if (hasProperty("pIndex"))
            return writeIndexed(value);
        KLGEN_FAIL(reportWarn, kErrValue, "may be unknow label found for this node(%s).\n", nodeName().c_str());
        return false;
    case innerIntReg: {
        uint32 address = 0;
        if (!getRegisterAddr(address))
            return false;
        // Two's complement: a negative value keeps all of its low 32 bits.
        return setRegisterValue(address, static_cast<uint32>(value));
    }
    case innerMaskedIntReg: {
        uint32 merged = static_cast<uint32>(value);
        if (!maskResume(merged)) {
            KLGEN_LOG(reportError, "maskResume fail for parameter(%s).\n", nodeName().c_str());
            return false;
        }
        uint32 address = 0;
        if (!getRegisterAddr(address))
            return false;
        return setRegisterValue(address, merged);
    }
    default: KLGEN_REFUSE_KIND(reportError, __func__);
    }
}

bool CGenIntValue::getIntIncrement(int64& increment)
{
    KLGEN_VALUE_ENTER();
    if (!m_pNode)
        return false;
    if (getCategory() != categoryInt)
        KLGEN_REFUSE_KIND(reportWarn, __func__);
    if (getPropertyAsInt64("Inc", increment))
        return true;
    std::string name;
    return getPropertyAsString("pInc", name) && getReferenceNodeValue(name, increment);
}

bool CGenIntValue::getIntMaxMin(int64& max, int64& min)
{
    KLGEN_VALUE_ENTER();
    if (!m_pNode || getCategory() != categoryInt) {
        KLGEN_FAIL(reportWarn, kErrValue, "only Integer FETURE_INT/FLOAT parameter has max & min limit..\n");
        return false;
    }
    std::string name;
    bool const hasMax =
        getPropertyAsInt64("Max", max) || (getPropertyAsString("pMax", name) && getReferenceNodeValue(name, max));
    bool const hasMin =
        getPropertyAsInt64("Min", min) || (getPropertyAsString("pMin", name) && getReferenceNodeValue(name, min));
    if (hasMax || hasMin)
        return hasMax && hasMin;
    // Without bounds of its own a feature has those of what it refers to,
    // converted for a converter, or what its register can hold.
    if (getPropertyAsString("pValue", name)) {
        IGenValue* child = createChildIfExist(name);
        if (!child)
            return false;
        bool found = false;
        if (child->getCategory() == categoryFloat) {
            double a = 0, b = 0;
            found = child->getFloatMaxMin(a, b);
            max = exprTruncate(a), min = exprTruncate(b);
        } else {
            found = child->getIntMaxMin(max, min);
        }
        if (!found || m_innerType != innerIntConverter)
            return found;
        int64 const fromMax = max, fromMin = min;
        return evaluateFormula("FormulaFrom", max, &fromMax) && evaluateFormula("FormulaFrom", min, &fromMin);
    }
    if (m_innerType == innerIntReg || m_innerType == innerMaskedIntReg) {
        int64 length = 4;
        getPropertyAsInt64("Length", length);
        int64 lsb = 0, msb = 0;
        int bits = static_cast<int>(length > 8 || length < 1 ? 64 : length * 8);
        if (m_innerType == innerMaskedIntReg) {
            bool const hasBit = getPropertyAsInt64("Bit", lsb);
            if (hasBit)
                msb = lsb;
            else if (!getPropertyAsInt64("LSB", lsb) || !getPropertyAsInt64("MSB", msb))
                return false;
            bits = static_cast<int>(lsb > msb ? lsb - msb : msb - lsb) + 1;
            if (bits < 1 || bits > 64)
                return false;
        }
        bool isUnsignedValue = true;
        isUnsigned(isUnsignedValue);
        if (isUnsignedValue) {
            min = 0;
            max = bits >= 63 ? INT64_MAX : (int64(1) << bits) - 1;
        } else {
            min = bits >= 64 ? INT64_MIN : -(int64(1) << (bits - 1));
            max = bits >= 64 ? INT64_MAX : (int64(1) << (bits - 1)) - 1;
        }
        return true;
    }
    return false;
}

bool CGenIntValue::isUnsigned(bool& isUnsigned)
{
    KLGEN_VALUE_ENTER();
    std::string text;
    if (getPropertyAsString("Sign", text)) {
        isUnsigned = text == "Unsigned";
        return true;
    }
    if (getPropertyAsString("pValue", text)) {
        IGenValue* child = createChildIfExist(text);
        return child && child->isUnsigned(isUnsigned);
    }
    isUnsigned = true;
    return true;
}

bool CGenIntValue::getRegisterAddr(uint32& address)
{
    KLGEN_VALUE_ENTER();
    return addressFromElements(address, true);
}

}  // namespace KLGenApi
