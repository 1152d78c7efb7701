#pragma once

// How KLGenApi reports: the stack's report core (Vedov/SdkLog.h) with the
// library's levels and its log file's policy.

#include "Vedov/SdkLog.h"

#include <cstddef>

namespace KLGenApi {
namespace Detail {

enum ReportLevel { reportError = 2, reportWarn = 3, reportInfo = 4, reportDebug = 6 };

// Room for a function's signature written out for a report.
std::size_t const kReportCapacity = 256;

// For a caller that writes out the signature itself.
constexpr auto reportLine = &Corvane::Vedov::sdkReport;

// The library's log file: "KLGenApi.log", kept across runs.
extern Corvane::Vedov::SdkLogPolicy const kLogPolicy;

}  // namespace Detail
}  // namespace KLGenApi

#define KLGEN_FAIL(level, code, ...)                                                                                   \
    ::Corvane::Vedov::sdkFail((level), (code), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define KLGEN_LOG(level, ...) ::Corvane::Vedov::sdkReport((level), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
