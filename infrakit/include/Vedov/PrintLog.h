#pragma once

/// @file
/// The log of the SDK stack and its settings. Every library logs through
/// logFilter (or the shorthands); lines go to the debugger output (and the
/// console once a program asks for it), or to one replaceable printer, then
/// to the attached print hooks and an optional size-limited log file.
/// Nothing reaches standard output unasked. Levels: 0 none, 1 fatal,
/// 2 error, 3 warn, 4 info, 5 trace, 6 debug; a higher number is more
/// verbose. The settings are process-wide values, to be changed while no
/// other thread logs.

#include "Vedov/Config.h"
#include "Vedov/Function.h"

#if defined(__MINGW32__)
/// Lets the compiler check a format text against its arguments (Infrakit
/// formats with the C99 printf of the mingw run-time).
#define VEDOV_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
/// Lets the compiler check a format text against its arguments.
#define VEDOV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
/// Lets the compiler check a format text against its arguments.
#define VEDOV_PRINTF_FORMAT(fmt, args)
#endif

namespace Corvane {
namespace Vedov {

/// Parts of the line prefix: each flag, when set, hides one.
struct PrintOptions {
    /// Hides the time.
    bool noTime;
    /// Sends the line without the console's colours.
    bool noColor;
    /// Hides the module's name.
    bool noModule;
    /// Hides the level word.
    bool noLevel;
    /// Not used.
    int reserved[7];
};

/// Formats one text and sends it when level does not exceed the print level
/// and module is not switched off. Returns the number of characters sent,
/// 0 when the text was dropped.
VEDOV_API int logFilter(int level, char const* module, char const* file, char const* function, int line,
                        char const* version, char const* format, ...) VEDOV_PRINTF_FORMAT(7, 8);

/// logFilter at level 1 without a prefix's module, file or function.
VEDOV_API int logFatal(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
/// logFilter at level 2 without a prefix's module, file or function.
VEDOV_API int logError(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
/// logFilter at level 3 without a prefix's module, file or function.
VEDOV_API int logWarn(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
/// logFilter at level 4 without a prefix's module, file or function.
VEDOV_API int logInfo(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
/// logFilter at level 5 without a prefix's module, file or function.
VEDOV_API int logTrace(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
/// logFilter at level 6 without a prefix's module, file or function.
VEDOV_API int logDebug(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);

/// libName stands as the module; returns 0 for a level outside 1 to 6.
VEDOV_API int logLibName(int level, char const* libName, char const* format, ...) VEDOV_PRINTF_FORMAT(3, 4);

/// Texts of a higher level than this are dropped.
VEDOV_API void setPrintLogLevel(int level);
/// Replaces the print options.
VEDOV_API void setPrintOptions(PrintOptions options);

/// Replaces the printer. An empty printer sends the text to the console and
/// debugger output: the way a program asks for the log on its console.
/// Returns 0.
VEDOV_API int setLogPrinter(TFunction1<void, char const*> printer);

/// Hooks see every text sent, in attach order. Refuses a hook equal to one
/// already attached.
VEDOV_API bool attachPrint(TFunction1<bool, char const*> hook);
/// Removes the first hook equal to hook; false when none is attached.
VEDOV_API bool detachPrint(TFunction1<bool, char const*> hook);

/// Applies one "logfilter" command; argv holds its words after the command
/// word. With no words, or "-h" alone, prints the usage.
VEDOV_API void setLogFilter(int argc, char** argv);

/// Closes the log file; the next text written reopens it for appending.
VEDOV_API void logCleanup();

}  // namespace Vedov
}  // namespace Corvane

/// Corvane::Vedov::logFatal.
VEDOV_API int logFatal(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
/// Corvane::Vedov::logError.
VEDOV_API int logError(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
/// Corvane::Vedov::logWarn.
VEDOV_API int logWarn(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
/// Corvane::Vedov::logInfo.
VEDOV_API int logInfo(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
/// Corvane::Vedov::logTrace.
VEDOV_API int logTrace(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
/// Corvane::Vedov::logDebug.
VEDOV_API int logDebug(char const* format, ...) VEDOV_PRINTF_FORMAT(1, 2);
