/*
 * Reads, writes and describes integer parameters by handing the work to FeatureCore through a
 * CValueSite built on the value object. The mask queries go to the node directly instead and
 * answer only for masked integer registers.
 */
#include "klsdk/GenValue.h"
#include "klsdk/SdkLog.h"

#include "featurecore/NodeKinds.h"

#include <cstdint>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;
using Detail::logLevelWarn;

CGenIntValue::~CGenIntValue() {}

bool CGenIntValue::getIntValue(int64* value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!m_pNode || getType() != familyInt)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    int64 local = 0;
    CValueSite site(*this);
    // Null is accepted: the read then fills local, and the caller still learns from the result
    // whether it worked.
    return FeatureCore::readInt(site, value ? *value : local);
}

bool CGenIntValue::setIntValue(int64 const& value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!m_pNode || getType() != familyInt)
        KLSDK_REFUSE_KIND(logLevelError, __func__);
    CValueSite site(*this);
    return FeatureCore::writeInt(site, value);
}

bool CGenIntValue::getIntIncrement(int64* increment)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!m_pNode || getType() != familyInt)
        KLSDK_REFUSE_KIND(logLevelWarn, __func__);
    // A wrong kind is logged as a warning here and in getIntMaxMin, but as an error when reading
    // or writing the value.
    int64 local = 0;
    CValueSite site(*this);
    return FeatureCore::intIncrement(site, increment ? *increment : local);
}

bool CGenIntValue::getIntMaxMin(int64* max, int64* min)
{
    KLSDK_FOLLOW_REFERENCES(false);
    if (!m_pNode || getType() != familyInt) {
        KLSDK_FAIL(logLevelWarn, kErrValue, "only Integer FETURE_INT/FLOAT parameter has max & min limit..\n");
        return false;
    }
    int64 localMax = 0, localMin = 0;
    CValueSite site(*this);
    // The maximum comes before the minimum in both argument lists. Either pointer may be null if
    // only the other limit is wanted.
    return FeatureCore::intBounds(site, max ? *max : localMax, min ? *min : localMin);
}

bool CGenIntValue::isUnsigned(bool* answer)
{
    KLSDK_FOLLOW_REFERENCES(false);
    bool local = true;
    // There is no test of node or family here or in getRegisterAddr; the site goes to FeatureCore
    // as it is.
    CValueSite site(*this);
    return FeatureCore::intIsUnsigned(site, answer ? *answer : local);
}

bool CGenIntValue::getRegisterAddr(uint64* address)
{
    KLSDK_FOLLOW_REFERENCES(false);
    uint64 local = 0;
    CValueSite site(*this);
    return FeatureCore::registerAddress(site, address ? *address : local);
}

namespace {

bool maskOf(GenApi::INode* node, std::int32_t innerType, unsigned length, FeatureCore::BitField& field)
{
    // The type is tested first, so the node is examined only for a masked register. The length is
    // in bytes: getMask32 passes 4 and getMask64 passes 8.
    return innerType == innerMaskedIntReg && FeatureCore::bitField(node, length, field) == FeatureCore::fieldFound;
}

}  // namespace

bool CGenIntValue::getMask32(std::uint32_t* mask, std::uint32_t* shift)
{
    FeatureCore::BitField field{};
    // Unlike the getters above, this needs both pointers. On any failure it returns before
    // writing, so the caller's mask and shift keep their old values.
    if (!mask || !shift || !maskOf(m_pNode, m_innerType, 4, field))
        return false;
    *mask = static_cast<std::uint32_t>(field.mask);
    *shift = field.shift;
    return true;
}

bool CGenIntValue::getMask64(uint64* mask, std::uint32_t* shift)
{
    // Same rules as getMask32, but the mask is handed over in full width without a cast.
    FeatureCore::BitField field{};
    if (!mask || !shift || !maskOf(m_pNode, m_innerType, 8, field))
        return false;
    *mask = field.mask;
    *shift = field.shift;
    return true;
}

}  // namespace GenIVoz
}  // namespace Corvane
