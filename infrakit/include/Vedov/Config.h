#pragma once

/// @file
/// The infrastructure library's export marker and fixed-size integers.

/// Export and import of Infrakit's classes, functions and variables.
#if defined(VEDOV_BUILT_IN)
/// Compiled into another library as its private copy: nothing is exported.
#define VEDOV_API
#elif defined(_WIN32)
#if defined(infrakit_EXPORTS)
#define VEDOV_API __declspec(dllexport)
#else
#define VEDOV_API __declspec(dllimport)
#endif
#else
#define VEDOV_API __attribute__((visibility("default")))
#endif

#include <cstdint>

namespace Corvane {
namespace Vedov {
/// Unsigned 64 bits.
typedef std::uint64_t UInt64;
/// Signed 64 bits.
typedef std::int64_t Int64;
}  // namespace Vedov
}  // namespace Corvane
