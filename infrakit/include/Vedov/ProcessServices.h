#pragma once

// The process services the stack's own libraries use among themselves and
// programs are not given (the kit does not install this header): recording
// the text of an error code, running a command, a hexadecimal dump into the
// log. The library exports setErrMsg alone, for its sibling libraries'
// failure texts, which getErrMsg returns to programs; the rest stays inside.

#include "Vedov/Config.h"
#include "Vedov/Version.h"

namespace Corvane {
namespace Vedov {

// One text per code for the whole process; setting a code again replaces
// its text. A null text is stored as the empty text.
VEDOV_API void setErrMsg(int code, char const* text);
void setErrorMessage(int code, CString const& text);

// Runs command as a new process and waits until it ends. 0 when the process
// was started (its exit code is not examined), -1 otherwise.
int systemCall(char const* command);

// Writes length bytes from data to the log at trace level, 16 to a row.
void dumpHex(unsigned char* data, unsigned int length);

}  // namespace Vedov
}  // namespace Corvane
