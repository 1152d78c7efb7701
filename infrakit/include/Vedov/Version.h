#pragma once

// Process services shared by every library of the stack: the process-wide
// table of error texts, the component version record and its banner, a
// blocking command runner and a hexadecimal dump into the log.

#include "Vedov/CString.h"
#include "Vedov/Config.h"

namespace Corvane {
namespace Vedov {

// One text per code for the whole process; setting a code again replaces
// its text. A null text is stored as the empty text.
VEDOV_API void setErrMsg(int code, char const* text);
// The text of code, or the empty text (never null). The pointer stays
// valid until the same code is set again.
VEDOV_API char const* getErrMsg(int code);
VEDOV_API void setErrorMessage(int code, CString const& text);
VEDOV_API CString getErrorMessage(int code);

// The version record that every component returns by value; its layout is
// shared with the libraries that were built against it.
class VEDOV_API CVersion {
public:
    // buildDate is the compiler's build-date text ("Mar 30 2016"); the
    // revision number is read from revisionText ("1234" or "$Rev: 1234 $").
    CVersion(char const* name, int major, int minor, int revision, char const* revisionText, char const* buildDate);
    CVersion(CVersion const& other) = default;
    CVersion& operator=(CVersion const& other);

    // Writes the one-line banner to the log at info level.
    void print() const;

    // Parses the application's build date; fields that cannot be read keep
    // their earlier values.
    static void setAppDate(char const* buildDate);

    char name[32];
    int major;
    int minor;
    int revision;
    int svnRevision;
    int buildYear;
    int buildMonth;  // 1 to 12, 13 when the month name is not recognised
    int buildDay;
    unsigned char reserved[20];
};

// Runs command as a new process and waits until it ends. 0 when the process
// was started (its exit code is not examined), -1 otherwise.
VEDOV_API int systemCall(char const* command);

// Writes length bytes from data to the log at trace level, 16 to a row.
VEDOV_API void dumpHex(unsigned char* data, unsigned int length);

}  // namespace Vedov
}  // namespace Corvane
