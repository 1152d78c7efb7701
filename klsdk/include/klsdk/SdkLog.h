#pragma once

// How the SDK reports: one log line "file(function[line]),  message" through
// the infrastructure's log under the module "Unknown", with the source file's
// name, the qualified function name and the line. A failure also records the
// message as the text of its code and leaves the code as the calling thread's
// last error.

#include "Vedov/PrintLog.h"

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
int const kErrLinkLost = 0x20000012;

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

// "Corvane::GenIVoz::CGenProtocol::readRegister" out of the compiler's
// signature of the function.
std::string qualifiedFunctionName(char const* signature);
// The file name without its folders.
char const* sourceBaseName(char const* path);

void sdkLog(int level, char const* file, char const* function, int line, char const* format, ...)
    VEDOV_PRINTF_FORMAT(5, 6);
void sdkFail(int level, int code, char const* file, char const* function, int line, char const* format, ...)
    VEDOV_PRINTF_FORMAT(6, 7);

// The SDK log file: opened (truncated) at the path, then fed every line the
// infrastructure's log prints. The file starts again empty once it has
// reached the size limit.
bool openSdkLogFile(std::string const& path);
bool writeSdkLog(char const* text);
void closeSdkLogFile();
void setSdkLogLimit(long long bytes);
void writeSdkLogBanner();

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane

#define KLSDK_LOG(level, ...)                                                                                          \
    ::Corvane::GenIVoz::Detail::sdkLog((level), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define KLSDK_FAIL(level, code, ...)                                                                                   \
    ::Corvane::GenIVoz::Detail::sdkFail((level), (code), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
