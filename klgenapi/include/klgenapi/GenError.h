#pragma once

// How KLGenApi reports a failure: one log line "file(function[line]),  message"
// with the source file's name, the qualified function name and the line,
// the message recorded as the text of its code, and the code left as the
// calling thread's last error.

#include "Vedov/PrintLog.h"

#include <cstddef>

namespace KLGenApi {
namespace Detail {

enum ReportLevel { reportError = 2, reportWarn = 3, reportInfo = 4, reportDebug = 6 };

// The messages are formatted into 256 characters; a longer one is cut.
std::size_t const kReportCapacity = 256;

// "Corvane::VQGenTL::CTLInfo::getMeta" out of the compiler's full
// signature; written into name (at least kReportCapacity bytes).
char const* qualifiedFunctionName(char const* signature, char* name);

// The file name without its folders.
char const* sourceBaseName(char const* path);

void reportFailure(int level, int code, char const* file, char const* signature, int line, char const* format, ...)
    VEDOV_PRINTF_FORMAT(6, 7);

// A log line of the same form, without an error code.
void reportLine(int level, char const* file, char const* signature, int line, char const* format, ...)
    VEDOV_PRINTF_FORMAT(5, 6);

}  // namespace Detail
}  // namespace KLGenApi

#define KLGEN_FAIL(level, code, ...)                                                                                   \
    ::KLGenApi::Detail::reportFailure((level), (code), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define KLGEN_LOG(level, ...)                                                                                          \
    ::KLGenApi::Detail::reportLine((level), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
