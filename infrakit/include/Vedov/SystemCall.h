#pragma once

/// @file
/// The calling thread's last error code and the assertions of the stack.

#include "Vedov/Config.h"

namespace Corvane {
namespace Vedov {

/// The calling thread's last error code; 0 when the thread never set one.
VEDOV_API void setLastError(int code);
/// The calling thread's last error code; 0 when the thread never set one.
VEDOV_API int getLastError();

/// Id of the calling process.
VEDOV_API UInt64 getCurrectProcessID();

namespace Detail {
/// Report a broken invariant on standard error and end the process.
[[noreturn]] VEDOV_API void assertionFailed(char const* expression, char const* function, char const* file, long line);
[[noreturn]] VEDOV_API void assertionFailedMsg(char const* expression, char const* message, char const* function,
                                               char const* file, long line);
}  // namespace Detail

}  // namespace Vedov
}  // namespace Corvane

#if defined(__GNUC__)
#define VEDOV_FUNCTION_SIGNATURE __PRETTY_FUNCTION__
#else
/// The compiler's text of the current function.
#define VEDOV_FUNCTION_SIGNATURE __FUNCSIG__
#endif

/// A caller's broken contract ends the process with its report.
#define VEDOV_ASSERT(expr)                                                                                             \
    ((expr) ? (void)0 : ::Corvane::Vedov::Detail::assertionFailed(#expr, VEDOV_FUNCTION_SIGNATURE, __FILE__, __LINE__))
/// As VEDOV_ASSERT, with a message.
#define VEDOV_ASSERT_MSG(expr, msg)                                                                                    \
    ((expr)                                                                                                            \
         ? (void)0                                                                                                     \
         : ::Corvane::Vedov::Detail::assertionFailedMsg(#expr, (msg), VEDOV_FUNCTION_SIGNATURE, __FILE__, __LINE__))
