#pragma once

/// @file
/// Calendar time and the clock.

#include "Vedov/CString.h"
#include "Vedov/Config.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace Vedov {

/// Broken-down local date and time. wday (0 Sunday to 6 Saturday) is always
/// computed, never taken from input; reserved is only copied.
struct SystemTime {
    int year;
    int month;
    int day;
    int wday;
    int hour;
    int minute;
    int second;
    int reserved;
};

/// Calendar time between 1970 and 2038, in local wall-clock fields.
class VEDOV_API CTime : public SystemTime {
public:
    enum DateFormat { ymd = 0, mdy = 1, dmy = 2 };

    /// Bounds for setting the system clock.
    static const CTime minTime;
    static const CTime maxTime;

    /// Leaves the fields unset.
    CTime();
    CTime(UInt64 seconds);
    /// Out-of-range fields are clamped (see makeTime's calendar rules).
    CTime(int year, int month, int day, int hour, int minute, int second);

    /// Seconds since 1970-01-01 00:00:00 UTC, with the time-zone correction.
    UInt64 makeTime() const;
    void breakTime(UInt64 seconds);

    /// Arithmetic in local wall-clock seconds, without the time-zone correction.
    CTime operator+(Int64 seconds) const;
    CTime operator-(Int64 seconds) const;
    CTime& operator+=(Int64 seconds);
    CTime& operator-=(Int64 seconds);
    Int64 operator-(const CTime& other) const;

    bool operator==(const CTime& other) const;
    bool operator!=(const CTime& other) const;
    bool operator<(const CTime& other) const;
    bool operator<=(const CTime& other) const;
    bool operator>(const CTime& other) const;
    bool operator>=(const CTime& other) const;

    /// flags: 1 keeps the format's own separators, 2 takes the date order
    /// from the format, 4 takes the 12-hour display from the format ('h').
    /// buf must be large enough for the text.
    void format(char* buf, const char* format, int flags) const;
    /// Reads six numbers (date in the format's order, then hour, minute,
    /// second); false, with the six fields zeroed, when they are not there.
    bool parse(const char* text, const char* format, int flags);

    static CTime getCurrentTime();
    static CTime getCurTimeForPrint();
    static void setCurrentTime(const CTime& time, int toleranceSeconds);
    /// False when setting the clock or the clock-change hook failed.
    static bool setCurrentTimeEx(const CTime& time, int toleranceSeconds);
    static UInt64 getCurrentUTCtime();
    /// Turns the time-zone correction off for the rest of the process.
    static int disableTimezone();

    static void setFormatString(const char* format);
    static void setFormat(const CString& format);
    static const CString getFormat();
    static DateFormat getDateFormat();
    static bool get12Hour();
    static char getSeparator();
    /// The one hook called after the system clock was set; an empty
    /// delegate removes it. Returns whether the stored hook can be called.
    static bool attachModifyProc(TFunction1<bool, SystemTime> proc);

    /// Monotonic clocks counted from the moment the library was loaded.
    /// The millisecond clock never returns less than it returned before.
    static UInt64 getCurrentMilliSecond();
    static UInt64 getCurrentMicroSecond();
};

}  // namespace Vedov
}  // namespace Corvane
