#pragma once

/// @file
/// The texts of the SDK's error codes and the component version record.

#include "Vedov/CString.h"
#include "Vedov/Config.h"

namespace Corvane {
namespace Vedov {

/// The text of code, or the empty text (never null). The pointer stays
/// valid until the same code is set again.
VEDOV_API char const* getErrMsg(int code);
/// A copy of the text of code (empty when it has none).
VEDOV_API CString getErrorMessage(int code);

/// The version record that every component returns by value; its layout is
/// shared with the libraries that were built against it.
class VEDOV_API CVersion {
public:
    /// buildDate is the compiler's build-date text ("Mar 30 2016"); the
    /// revision number is read from revisionText ("1234" or "$Rev: 1234 $").
    CVersion(char const* name, int major, int minor, int revision, char const* revisionText, char const* buildDate);
    /// Copies the whole record.
    CVersion(CVersion const& other) = default;
    /// Copies the whole record.
    CVersion& operator=(CVersion const& other);

    /// Writes the one-line banner to the log at info level.
    void print() const;

    /// Parses the application's build date; fields that cannot be read keep
    /// their earlier values.
    static void setAppDate(char const* buildDate);

    /// The component's name, zero-terminated.
    char name[32];
    /// The first version number.
    int major;
    /// The second version number.
    int minor;
    /// The third version number.
    int revision;
    /// The fourth version number, from the revision text.
    int svnRevision;
    /// The year of the build date.
    int buildYear;
    /// The month of the build date, 1 to 12, 13 when not recognised.
    int buildMonth;  // 1 to 12, 13 when the month name is not recognised
    /// The day of the build date.
    int buildDay;
    /// Not set by the constructor; copied with the record.
    unsigned char reserved[20];
};

}  // namespace Vedov
}  // namespace Corvane
