#include "klgenapi/GenFormula.h"
#include "klgenapi/GenValue.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace KLGenApi {

using Detail::reportError;
using Detail::reportWarn;

namespace {

// To the nearest integer, halves away from zero, clamped to the range.
int64 roundToInt(double value) { return exprTruncate(std::round(value)); }

}  // namespace

bool CGenFloatValue::setReferenceNodeValue(std::string const& name, double const& value)
{
    KLGEN_VALUE_ENTER();
    IGenValue* child = createChildIfExist(name);
    if (!child) {
        KLGEN_FAIL(reportError, kErrNoValueObject, "createChildIfExist(%s) fail.\n", name.c_str());
        return false;
    }
    if (child->getCategory() == categoryFloat)
        return child->setFloatValue(value);
    return child->setIntValue(roundToInt(value));
}

bool CGenFloatValue::evaluateFormula(char const* element, double& result, double value)
{
    return evaluateFormulaAs(element, result, &value);
}

namespace {

// Entries match by their text as "%lf" writes the value.
bool holdsSixDecimals(std::string const& text, double value)
{
    char written[512];
    std::snprintf(written, sizeof written, "%lf", value);
    return text == written;
}

}  // namespace

bool CGenFloatValue::writeIndexed(double value)
{
    std::string index;
    if (!findIndex(value, &holdsSixDecimals, index)) {
        KLGEN_FAIL(reportError, kErrValue, "no matched index found for this value(%lf), node=%s.\n", value,
                   nodeName().c_str());
        return false;
    }
    double indexValue = 0.0;
    scanDouble(index, indexValue);
    std::string indexNode;
    getPropertyAsString("pIndex", indexNode);
    return setReferenceNodeValue(indexNode, indexValue);
}

bool CGenFloatValue::readDoubleRegister(double& value)
{
    uint32 address = 0;
    if (!getRegisterAddr(address))
        return false;
    uint8 bytes[8];
    if (!readBlock(m_pProtocol, address, bytes, sizeof bytes))
        return false;
    bool const little = isLittleEndian();
    uint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64>(bytes[little ? 7 - i : i]) << (8 * (7 - i));
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool CGenFloatValue::writeDoubleRegister(double value)
{
    uint32 address = 0;
    if (!getRegisterAddr(address))
        return false;
    uint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bool const little = isLittleEndian();
    uint8 bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[little ? 7 - i : i] = static_cast<uint8>(bits >> (8 * (7 - i)));
    return writeBlock(m_pProtocol, address, bytes, sizeof bytes);
}

bool CGenFloatValue::getFloatValue(double& value)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryFloat);
    std::string name;
    switch (m_innerType) {
    case innerSwissKnife: return evaluateFormula("Formula", value, 0.0);
    case innerConverter: {
        double referenced = 0.0;
        if (!getPropertyAsString("pValue", name) || !getReferenceNodeValue(name, referenced))
            return false;
        return evaluateFormula("FormulaFrom", value, referenced);
    }
    case innerFloat:
        if (hasProperty("Value")) {
            if (m_pProtocol->getHostDouble(m_pNode, value))
                return true;
            return getPropertyAsDouble("Value", value);
        }
        if (getPropertyAsString("pValue", name))
            return getReferenceNodeValue(name, value);
        if (hasProperty("pIndex"))
            return readIndexed(value);
        KLGEN_FAIL(reportWarn, kErrValue, "may be unknow label found for this node(%s).\n", nodeName().c_str());
        return false;
    case innerFloatReg: {
        int64 length = 4;
        getPropertyAsInt64("Length", length);
        if (length == 8)
            return readDoubleRegister(value);
        uint32 address = 0;
        int64 raw = 0;
        if (!getRegisterAddr(address) || !getRegisterValue(address, raw))
            return false;
        uint32 const bits = static_cast<uint32>(raw);
        float single;
        std::memcpy(&single, &bits, sizeof single);
        value = single;
        return true;
    }
    default: return false;
    }
}

bool CGenFloatValue::setFloatValue(double value)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryFloat);
    std::string name;
    switch (m_innerType) {
    case innerSwissKnife: {
        std::string formula;
        getPropertyAsString("Formula", formula);
        KLGEN_FAIL(reportError, kErrNotWritable, "can not set value for floatSwissKnife parameter. formula=%s\n",
                   formula.c_str());
        return false;
    }
    case innerConverter: {
        double converted = 0.0;
        if (!getPropertyAsString("pValue", name) || !evaluateFormula("FormulaTo", converted, value))
            return false;
        return setReferenceNodeValue(name, converted);
    }
    case innerFloat:
        if (getPropertyAsString("pValue", name))
            return setReferenceNodeValue(name, value);
        if (hasProperty("Value"))
            return m_pProtocol->setHostDouble(m_pNode, value);
        if (hasProperty("pIndex"))
            return writeIndexed(value);
        KLGEN_FAIL(reportWarn, kErrValue, "may be unknow label found for this node(%s).\n", nodeName().c_str());
        return false;
    case innerFloatReg: {
        int64 length = 4;
        getPropertyAsInt64("Length", length);
        if (length == 8)
            return writeDoubleRegister(value);
        uint32 address = 0;
        if (!getRegisterAddr(address))
            return false;
        float const single = static_cast<float>(value);
        uint32 bits;
        std::memcpy(&bits, &single, sizeof bits);
        return setRegisterValue(address, bits);
    }
    default:
        KLGEN_LOG(reportError, "found invalid innerType(%d) in object.\n", static_cast<int>(m_innerType));
        return false;
    }
}

bool CGenFloatValue::getFloatMaxMin(double& max, double& min)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryFloat);
    // An element that is present counts as found, even when it holds no number.
    std::string name;
    bool hasMax = hasProperty("Max");
    if (hasMax)
        getPropertyAsDouble("Max", max);
    else
        hasMax = getPropertyAsString("pMax", name) && getReferenceNodeValue(name, max);
    bool hasMin = hasProperty("Min");
    if (hasMin)
        getPropertyAsDouble("Min", min);
    else
        hasMin = getPropertyAsString("pMin", name) && getReferenceNodeValue(name, min);
    if (hasMax || hasMin || !getPropertyAsString("pValue", name))
        return hasMax && hasMin;
    // Without bounds of its own a feature has those of what it refers to,
    // converted for a converter: a raw register's -1 is no exposure time.
    IGenValue* child = createChildIfExist(name);
    if (!child)
        return false;
    bool found = false;
    if (child->getCategory() == categoryFloat) {
        found = child->getFloatMaxMin(max, min);
    } else {
        int64 a = 0, b = 0;
        found = child->getIntMaxMin(a, b);
        max = static_cast<double>(a), min = static_cast<double>(b);
    }
    if (!found || m_innerType != innerConverter)
        return found;
    double const fromMax = max, fromMin = min;
    return evaluateFormula("FormulaFrom", max, fromMax) && evaluateFormula("FormulaFrom", min, fromMin);
}

bool CGenFloatValue::getUnit(std::string& unit)
{
    KLGEN_VALUE_ENTER();
    if (m_innerType == innerFloat)
        return getPropertyAsString("Unit", unit);
    for (char const* element : {"pValue", "pAddress"}) {
        std::string name;
        if (!getPropertyAsString(element, name))
            continue;
        if (IGenValue* child = createChildIfExist(name))
            return child->getUnit(unit);
    }
    return false;
}

bool CGenFloatValue::getRegisterAddr(uint32& address)
{
    KLGEN_VALUE_ENTER();
    uint32 base = 0;
    bool const hasAddress = getPropertyAsUInt32("Address", base);
    if (!hasAddress)
        base = 0;
    std::string name;
    double offset = 0.0;
    bool const hasOffset = getPropertyAsString("pAddress", name) && getReferenceNodeValue(name, offset);
    address = base + (hasOffset ? static_cast<uint32>(exprTruncate(offset)) : 0);
    return hasAddress || hasOffset;
}

}  // namespace KLGenApi
