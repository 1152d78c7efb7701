#pragma once

// How the SDK reports: the stack's report core (Vedov/SdkLog.h) with the
// SDK's codes and its log file's policy.

#include "Vedov/SdkLog.h"

#include <string>

namespace Corvane {
namespace GenIVoz {
namespace Detail {

enum ELogLevel { logLevelError = 2, logLevelWarn = 3, logLevelInfo = 4 };

// Codes of the public interfaces, one meaning each.
// A value or argument the caller passed is refused (null, out of range).
int const kErrArgument = 0x10000004;
// No network card, USB host controller or Camera Link port to search.
int const kErrNoInterface = 0x10000006;
// Nothing came within the time the caller gave.
int const kErrTimeout = 0x10000009;
// The feature is not in the camera's description (or not of the node's type).
int const kErrNoFeature = 0x10000007;
// The camera is gone: the SDK dropped it.
int const kErrCameraGone = 0x1000000B;
// The object is not a live one: released, closed, or never handed out.
int const kErrDeadObject = 0x1000000C;
// The call does not fit the object's state: not connected, already
// grabbing, not registered, and so on.
int const kErrWrongState = 0x1000000D;
// The camera's link is lost.
using Vedov::kErrLinkLost;

// A successful call of the public interfaces leaves no earlier failure
// behind: the thread's last error is 0 after it.
bool succeeded(bool result);
// The value of a getter that succeeded, the last error cleared.
template <class Value>
Value succeededWith(Value value)
{
    succeeded(true);
    return value;
}

using Vedov::qualifiedFunctionName;
using Vedov::sdkFail;
using Vedov::sourceBaseName;

// The SDK log file: "GenIVozApi.log", a new one each run.
extern Vedov::SdkLogPolicy const kSdkLogPolicy;

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane

#define KLSDK_LOG(level, ...) ::Corvane::Vedov::sdkReport((level), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define KLSDK_FAIL(level, code, ...)                                                                                   \
    ::Corvane::Vedov::sdkFail((level), (code), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
