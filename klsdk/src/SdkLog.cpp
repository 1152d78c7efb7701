/*
 * Holds the SDK's log policy and a result filter that clears the last error only on success.
 */
#include "klsdk/SdkLog.h"

#include "Vedov/SystemCall.h"

namespace Corvane {
namespace GenIVoz {
namespace Detail {

Vedov::SdkLogPolicy const kSdkLogPolicy = {"GenIVozApi.log", "GenIVozAPI", false};

bool succeeded(bool result)
{
    if (result)
        Vedov::setLastError(0);
    return result;
}

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane
