/*
 * Keeps the process-wide error texts and the application build date, builds and prints version
 * records, runs command lines and logs hex dumps. Error texts live in one mutex-guarded table,
 * which the CString functions reach through the plain-text ones. The month and day-year parsers
 * serve both a version's own build date and the application date. Starting a process is left to
 * Platform::runProcess, which systemCall gives its own writable copy of the command.
 */
#include "Vedov/ProcessServices.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "ProcessPlatform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace Corvane {
namespace Vedov {

namespace {

struct ErrorTextTable {
    CMutex mutex;
    // Map nodes never move, so a text's pointer stays valid until its code
    // is set again.
    std::map<int, std::string> texts;
};

ErrorTextTable& errorTexts()
{
    static ErrorTextTable table;
    return table;
}

struct AppDate {
    int year;
    int month;
    int day;
};
AppDate g_appDate = {0, 0, 0};

int monthOf(char const* date)
{
    static char const* const names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (date) {
        for (int i = 0; i < 12; ++i) {
            if (std::strncmp(date, names[i], 3) == 0)
                return i + 1;
        }
    }
    // 13 marks a null or unrecognised month. The match is case-sensitive and looks at the first
    // three characters only, so "June 5" gives 6 but "jun" gives 13.
    return 13;
}

// Reads "day year" from the fourth character of a build date; a field that
// cannot be read keeps its value.
void scanDayYear(char const* date, int* day, int* year)
{
    // At least three characters are needed so that date + 3 stays within the text or at its
    // terminator. "Jan  1 2020" then leaves "  1 2020", and %d skips the blanks.
    if (!date || std::strlen(date) < 3)
        return;
    int d = *day;
    int y = *year;
    int const n = std::sscanf(date + 3, "%d %d", &d, &y);
    if (n >= 1)
        *day = d;
    if (n >= 2)
        *year = y;
}

}  // namespace

void setErrMsg(int code, char const* text)
{
    ErrorTextTable& table = errorTexts();
    table.mutex.enter();
    table.texts[code] = text ? text : "";
    table.mutex.leave();
}

char const* getErrMsg(int code)
{
    ErrorTextTable& table = errorTexts();
    char const* text = "";
    table.mutex.enter();
    auto const it = table.texts.find(code);
    if (it != table.texts.end())
        text = it->second.c_str();
    table.mutex.leave();
    return text;
}

void setErrorMessage(int code, CString const& text) { setErrMsg(code, text.c_str()); }

CString getErrorMessage(int code) { return CString(getErrMsg(code)); }

CVersion::CVersion(char const* name_, int major_, int minor_, int revision_, char const* revisionText,
                   char const* buildDate)
    : major(major_), minor(minor_), revision(revision_), svnRevision(0), buildYear(0), buildMonth(13), buildDay(0)
{
    // Zeroing first and copying at most one character less than the array holds keeps the name
    // terminated however long name_ is.
    std::memset(name, 0, sizeof name);
    if (name_)
        std::strncpy(name, name_, sizeof name - 1);

    // A leading digit means the number stands alone, as in "57". Otherwise one or more letters,
    // dollar signs or colons are skipped, so "$Rev: 57 $" also gives 57; text of neither form
    // leaves 0.
    if (revisionText && revisionText[0] >= '0' && revisionText[0] <= '9') {
        svnRevision = std::atoi(revisionText);
    } else if (revisionText) {
        int number = 0;
        if (std::sscanf(revisionText, "%*[$a-zA-Z:]%d", &number) == 1)
            svnRevision = number;
    }

    buildMonth = monthOf(buildDate);
    scanDayYear(buildDate, &buildDay, &buildYear);
}

CVersion& CVersion::operator=(CVersion const& other)
{
    // A byte copy is enough only while the class holds plain data; a member owning memory would
    // end up shared by both objects.
    if (this != &other)
        std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    return *this;
}

void CVersion::print() const
{
    logFilter(4, "Unknown", __FILE__, "Corvane::Vedov::CVersion::print", __LINE__, "Unknown",
              "[*] %s %d.%d.%d.%d Built in %d/%2d/%2d [*]\n", name, major, minor, revision, svnRevision, buildYear,
              buildMonth, buildDay);
}

void CVersion::setAppDate(char const* buildDate)
{
    g_appDate.month = monthOf(buildDate);
    scanDayYear(buildDate, &g_appDate.day, &g_appDate.year);
}

int systemCall(char const* command)
{
    static char const* const function = "Corvane::Vedov::systemCall";
    if (!command)
        command = "";
    char buffer[260];
    // The terminator needs a place too, so 259 characters is the longest command accepted.
    if (std::strlen(command) >= sizeof buffer) {
        logFilter(2, "Unknown", __FILE__, function, __LINE__, "Unknown",
                  "systemCall's input parameter is too long, command : %s, line: %d \n", command, __LINE__);
        return -1;
    }
    std::strcpy(buffer, command);
    if (!Platform::runProcess(buffer)) {
        logFilter(3, "Unknown", __FILE__, function, __LINE__, "Unknown",
                  "systemCall CreateProcessA cmd : %s failed, line :  %d\n", command, __LINE__);
        return -1;
    }
    // Zero means the process was started and waited for; its exit status is not looked at.
    return 0;
}

void dumpHex(unsigned char* data, unsigned int length)
{
    static char const* const function = "Corvane::Vedov::dumpHex";
#define VEDOV_DUMP(...) logFilter(5, "Unknown", __FILE__, function, __LINE__, "Unknown", __VA_ARGS__)
    if (!data)
        return;
    for (unsigned int i = 0; i < length; i += 16) {
        // The last row may be short: its missing positions are shown as
        // blanks and nothing beyond length is read.
        unsigned int const count = length - i < 16 ? length - i : 16;
        unsigned char const* row = data + i;
        VEDOV_DUMP("%p: ", static_cast<void const*>(row));
        for (unsigned int j = 0; j < 16; ++j) {
            if (j < count)
                VEDOV_DUMP("%02x ", row[j]);
            else
                VEDOV_DUMP("   ");
        }
        VEDOV_DUMP("  ");
        for (unsigned int j = 0; j < count; ++j)
            VEDOV_DUMP("%c", row[j] >= 0x20 && row[j] <= 0x7A ? row[j] : '.');
        VEDOV_DUMP("\n");
        // A blank line follows the rows at offsets 0, 512, 1024 and so on.
        if (i % 512 == 0)
            VEDOV_DUMP("\n");
    }
#undef VEDOV_DUMP
}

}  // namespace Vedov
}  // namespace Corvane
