#pragma once

// How the SDKs report: one log line "file(function[line]),  message"
// through logFilter under the module "Unknown", with the source file's name,
// the qualified function name and the line; a failure also records the
// message, whole, as the text of its code and leaves the code as the calling
// thread's last error. Each SDK's log file is this one writer with the SDK's
// policy: its file name, its banner and whether a run appends.

#include "Vedov/PrintLog.h"

#include <string>

namespace Corvane {
namespace Vedov {

// What one SDK's log file is.
struct SdkLogPolicy {
    // In the SDK's data folder.
    char const* fileName;
    // The banner's title, between two rules of 75 "#".
    char const* title;
    // True: a run keeps the lines of the runs before; false: it starts an
    // empty file.
    bool append;
};

// The code a call leaves when the camera's link is gone, and its text.
int const kErrLinkLost = 0x20000012;
extern VEDOV_API char const* const kLinkLostText;

// "Corvane::VQGenTL::CTLInfo::getMeta" out of the compiler's signature of
// the function.
VEDOV_API std::string qualifiedFunctionName(char const* signature);
// The file name without its folders.
VEDOV_API char const* sourceBaseName(char const* path);

// signature is the compiler's (__PRETTY_FUNCTION__), file the source's path.
VEDOV_API void sdkReport(int level, char const* file, char const* signature, int line, char const* format, ...)
    VEDOV_PRINTF_FORMAT(5, 6);
VEDOV_API void sdkFail(int level, int code, char const* file, char const* signature, int line, char const* format, ...)
    VEDOV_PRINTF_FORMAT(6, 7);

// The folder of an SDK's log and files, with a trailing separator, made
// when missing: on Windows the user's profile folder (else the user's
// temporary folder) and a folder named after the program; elsewhere the
// temporary folder ($TMPDIR, else /tmp) and a folder of the program's name
// and the user's id, the user's alone. Empty when no such folder can be
// had: then nothing is written.
VEDOV_API std::string sdkDataFolder();

// Opens the policy's file in folder (nothing when folder is empty), feeds it
// every line the log prints and writes the banner. False when no file is open.
VEDOV_API bool openSdkLog(std::string const& folder, SdkLogPolicy const& policy);
// The file alone, without the banner.
bool openSdkLogFile(std::string const& path, bool append);
// Writes text, starting the file again empty once it has reached the limit
// (10 MiB unless set). False when no file is open or nothing was written.
bool writeSdkLog(char const* text);
void writeSdkLogBanner(char const* title);
void setSdkLogLimit(long long bytes);
void closeSdkLogFile();

}  // namespace Vedov
}  // namespace Corvane
