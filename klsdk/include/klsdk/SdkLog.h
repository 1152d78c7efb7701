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
