#pragma once

// The platform's part of the SDK log core (SdkLog_win.cpp, SdkLog_posix.cpp).

#include <string>

namespace Corvane {
namespace Vedov {
namespace Platform {

// The running program's path; empty when it cannot be read.
std::string programPath();

}  // namespace Platform

// The program's file name without its folder and its last extension;
// fallback when there is none.
std::string programStem(std::string const& path, char const* fallback);

}  // namespace Vedov
}  // namespace Corvane
