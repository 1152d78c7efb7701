/*
 * Gives integer nodes their value, increment, bounds, signedness and register address. The first
 * four check the category, wrap this object in a CValueSite and let FeatureCore find the answer.
 * Signedness goes to FeatureCore without a category check.
 */
#include "klgenapi/GenValue.h"

namespace KLGenApi {

using Detail::reportError;
using Detail::reportWarn;

bool CGenIntValue::getIntValue(int64& value)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryInt);
    CValueSite site(*this);
    return FeatureCore::readInt(site, value);
}

bool CGenIntValue::setIntValue(int64 const& value)
{
    KLGEN_VALUE_ENTER();
    KLGEN_REQUIRE_KIND(getCategory() == categoryInt);
    CValueSite site(*this);
    return FeatureCore::writeInt(site, value);
}

bool CGenIntValue::getIntIncrement(int64& increment)
{
    KLGEN_VALUE_ENTER();
    // Without a node the call just returns false; a wrong category is reported, and then as a
    // warning.
    if (!m_pNode)
        return false;
    if (getCategory() != categoryInt)
        KLGEN_REFUSE_KIND(reportWarn, __func__);
    CValueSite site(*this);
    return FeatureCore::intIncrement(site, increment);
}

bool CGenIntValue::getIntMaxMin(int64& max, int64& min)
{
    KLGEN_VALUE_ENTER();
    // Here a missing node and a wrong category are refused alike, with one message.
    if (!m_pNode || getCategory() != categoryInt) {
        KLGEN_FAIL(reportWarn, kErrValue, "only Integer FETURE_INT/FLOAT parameter has max & min limit..\n");
        return false;
    }
    CValueSite site(*this);
    return FeatureCore::intBounds(site, max, min);
}

bool CGenIntValue::isUnsigned(bool& isUnsigned)
{
    KLGEN_VALUE_ENTER();
    CValueSite site(*this);
    return FeatureCore::intIsUnsigned(site, isUnsigned);
}

bool CGenIntValue::getRegisterAddr(uint32& address)
{
    KLGEN_VALUE_ENTER();
    return registerAddress(address);
}

}  // namespace KLGenApi
