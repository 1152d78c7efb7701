/*
 * Gives float nodes their value, bounds, unit and register address. Reading, writing and bounds
 * require the float category, then wrap this object in a CValueSite and leave the work to
 * FeatureCore. The unit is instead looked up by following references from node to node.
 */
#include "klgenapi/GenValue.h"

namespace KLGenApi {

using Detail::reportError;

bool CGenFloatValue::getFloatValue(double& value)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryFloat);
    CValueSite site(*this);
    return FeatureCore::readFloat(site, value);
}

bool CGenFloatValue::setFloatValue(double value)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryFloat);
    CValueSite site(*this);
    return FeatureCore::writeFloat(site, value);
}

bool CGenFloatValue::getFloatMaxMin(double& max, double& min)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryFloat);
    CValueSite site(*this);
    return FeatureCore::floatBounds(site, max, min);
}

bool CGenFloatValue::getUnit(std::string& unit)
{
    KLGEN_VALUE_ENTER();
    if (m_innerType == innerFloat)
        return getPropertyAsString("Unit", unit);
    // The first of the two names that yields a child settles the answer, even if that child has no
    // unit.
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
    return registerAddress(address);
}

}  // namespace KLGenApi
