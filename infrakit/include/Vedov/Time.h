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
    /// Four-digit year.
    int year;
    /// Month, 1 to 12.
    int month;
    /// Day of the month, 1 to 31.
    int day;
    /// Day of the week, 0 Sunday to 6 Saturday.
    int wday;
    /// Hour, 0 to 23.
    int hour;
    /// Minute, 0 to 59.
    int minute;
    /// Second, 0 to 59.
    int second;
    /// Copied with the record; no operation sets or reads it.
    int reserved;
};

/// Calendar time between 1970 and 2038, in local wall-clock fields.
class VEDOV_API CTime : public SystemTime {
public:
    /// The order of year, month and day in dates: ymd, mdy (month, day, year) or dmy (day, month, year).
    enum DateFormat { ymd = 0, mdy = 1, dmy = 2 };

    /// The earliest time setCurrentTime sets: 2000-01-01 00:00:00.
    static const CTime minTime;
    /// The latest time setCurrentTime sets: 2038-01-01 00:00:00.
    static const CTime maxTime;

    /// Leaves the fields unset.
    CTime();
    /// The local time of seconds since 1970-01-01 00:00:00 UTC (see breakTime).
    CTime(UInt64 seconds);
    /// Out-of-range fields are clamped: the year to 1970..2038, the month to
    /// 1..12, the day to the month's length, minute and second to 0..59; an
    /// hour above 23 gives 23:59:59. wday is computed.
    CTime(int year, int month, int day, int hour, int minute, int second);

    /// Seconds since 1970-01-01 00:00:00 UTC, with the time-zone correction.
    UInt64 makeTime() const;
    /// Sets every field, wday included, from seconds since 1970-01-01 00:00:00 UTC, less the time-zone correction; no
    /// clamping.
    void breakTime(UInt64 seconds);

    /// Arithmetic in local wall-clock seconds, without the time-zone correction.
    CTime operator+(Int64 seconds) const;
    /// This time moved back by seconds.
    CTime operator-(Int64 seconds) const;
    /// Moves this time on by seconds.
    CTime& operator+=(Int64 seconds);
    /// Moves this time back by seconds.
    CTime& operator-=(Int64 seconds);
    /// This time minus other, in seconds.
    Int64 operator-(const CTime& other) const;

    /// The six fields year to second are equal; wday and reserved are not compared.
    bool operator==(const CTime& other) const;
    /// Some of the six fields year to second differ.
    bool operator!=(const CTime& other) const;
    /// Earlier, comparing year, month, day, hour, minute and second in turn.
    bool operator<(const CTime& other) const;
    /// Not later.
    bool operator<=(const CTime& other) const;
    /// Later.
    bool operator>(const CTime& other) const;
    /// Not earlier.
    bool operator>=(const CTime& other) const;

    /// flags: 1 keeps the format's own separators, 2 takes the date order
    /// from the format, 4 takes the 12-hour display from the format ('h').
    /// buf must be large enough for the text.
    void format(char* buf, const char* format, int flags) const;
    /// Reads six numbers (date in the format's order, then hour, minute,
    /// second); false, with the six fields zeroed, when they are not there.
    bool parse(const char* text, const char* format, int flags);

    /// The local time now, to the second.
    static CTime getCurrentTime();
    /// The same as getCurrentTime.
    static CTime getCurTimeForPrint();
    /// Sets the system clock to time, kept between minTime and maxTime, then calls the clock-change hook. Nothing
    /// happens when toleranceSeconds is not 0 and the clock is already within that many seconds. Failures set the
    /// thread's last error.
    static void setCurrentTime(const CTime& time, int toleranceSeconds);
    /// False when setting the clock or the clock-change hook failed.
    static bool setCurrentTimeEx(const CTime& time, int toleranceSeconds);
    /// Seconds since 1970-01-01 00:00:00 UTC now.
    static UInt64 getCurrentUTCtime();
    /// Turns the time-zone correction off for the rest of the process.
    static int disableTimezone();

    /// Sets the process-wide date format (null: ""): its separator ('.', '/' or '-'), its date order from the first
    /// 'y', 'M' and 'd', and 12-hour display when it has an 'h'. A format without a separator or with another date
    /// order ends the process through the assertion handler. Meant for start-up: there is no lock.
    static void setFormatString(const char* format);
    /// The same as setFormatString.
    static void setFormat(const CString& format);
    /// The process-wide date format; "yyyy-MM-dd HH:mm:ss" until set.
    static const CString getFormat();
    /// The process-wide date order; ymd until set.
    static DateFormat getDateFormat();
    /// The process-wide 12-hour display; false until set.
    static bool get12Hour();
    /// The process-wide date separator; '-' until set.
    static char getSeparator();
    /// The one hook called after the system clock was set; an empty
    /// delegate removes it. Returns whether the stored hook can be called.
    static bool attachModifyProc(TFunction1<bool, SystemTime> proc);

    /// Monotonic clocks counted from the moment the library was loaded.
    /// The millisecond clock never returns less than it returned before.
    static UInt64 getCurrentMilliSecond();
    /// The microsecond clock, counted from the moment the library was loaded.
    static UInt64 getCurrentMicroSecond();
};

}  // namespace Vedov
}  // namespace Corvane
