#include "klgenapi/GenValue.h"

#include <cinttypes>
#include <cstdint>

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
    CValueSite site(*this);
    uint64 wide = 0;
    if (!FeatureCore::registerAddress(site, wide))
        return false;
    // The library's transport reaches 32-bit addresses only.
    if (wide > UINT32_MAX) {
        KLGEN_FAIL(reportError, kErrValue, "address(0x%" PRIX64 ") of parameter(%s) lies beyond 32 bits.\n", wide,
                   nodeName().c_str());
        return false;
    }
    address = static_cast<uint32>(wide);
    return true;
}

}  // namespace KLGenApi
