/*
 * Reads, writes and describes float parameters by handing the work to FeatureCore through a
 * CValueSite built on the value object. The unit is the exception: it comes from node properties,
 * if need be those of a node this one points to.
 */
#include "klsdk/GenValue.h"
#include "klsdk/SdkLog.h"

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;

CGenFloatValue::~CGenFloatValue() {}

// As a macro it expands __func__ inside the method that uses it, so a refusal names that method.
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
    CValueSite site(*this);
    // A null pointer is allowed: the read still runs, into local, and its result is returned.
    return FeatureCore::readFloat(site, value ? *value : local);
}

bool CGenFloatValue::setFloatValue(double value)
{
    KLSDK_FOLLOW_REFERENCES(false);
    KLSDK_FLOAT_NODE_CHECK();
    CValueSite site(*this);
    return FeatureCore::writeFloat(site, value);
}

bool CGenFloatValue::getFloatMaxMin(double* max, double* min)
{
    KLSDK_FOLLOW_REFERENCES(false);
    KLSDK_FLOAT_NODE_CHECK();
    double localMax = 0, localMin = 0;
    CValueSite site(*this);
    return FeatureCore::floatBounds(site, max ? *max : localMax, min ? *min : localMin);
}

bool CGenFloatValue::getUnit(std::string* unit)
{
    KLSDK_FOLLOW_REFERENCES(false);
    // Other inner types take the unit from the node named by pValue or, if that gives no child, by
    // pAddress. The child's own getUnit then answers, and a float child may follow a further link
    // in the same way.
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
    CValueSite site(*this);
    return FeatureCore::registerAddress(site, address ? *address : local);
}

}  // namespace GenIVoz
}  // namespace Corvane
