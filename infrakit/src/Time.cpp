/*
 * Converts between calendar fields and seconds since 1970, formats and parses date text, and reads
 * or sets the system clock. The core is a pair of inverse helpers, secondCount and
 * fieldsFromSeconds; makeTime and breakTime add the time zone correction around them, while the
 * arithmetic operators use them directly. One process-wide settings object steers formatting, the
 * correction and the system services, whereas parse takes its date order from its own argument.
 * Setting the clock passes through range limits, a tolerance check, the system call and then the
 * callback.
 */
#include "Vedov/Time.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "TimeEnvironment.h"
#include "TimePlatform.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Corvane {
namespace Vedov {

#define VEDOV_TIME_LOG(level, function, format, ...)                                                                   \
    logFilter(level, "Unknown", __FILE__, function, __LINE__, "Unknown", "[%s:%d] this:%p tid:%d, " format, __FILE__,  \
              __LINE__, static_cast<void const*>(this), CThread::getCurrentThreadID(), ##__VA_ARGS__)

namespace {

int const kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before each month, and before the next year at index 12.
int const kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
Int64 const kSecondsPerDay = 86400;
int const kSetClockFailed = 0x1000000E;
int const kModifyProcFailed = 0x1000000F;

// Process-wide settings, meant to be made once at start-up.
struct TimeSettings {
    CString format{"yyyy-MM-dd HH:mm:ss"};
    CTime::DateFormat order = CTime::ymd;
    bool twelveHour = false;
    char separator = '-';
    bool timezone = true;
    TFunction1<bool, SystemTime> modifyProc;
    Detail::TimeEnvironment environment{};
};

TimeSettings& settings()
{
    // Built on first use, so a static initializer in another file can already rely on it.
    static TimeSettings state;
    return state;
}

bool leapYear(Int64 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days since 1970-01-01 of a normalized date.
Int64 dayCount(SystemTime const& t)
{
    Int64 const year = t.year;
    // Years count 365 days each, and (year - 1968) / 4 adds the leap days, including this year's
    // own, which the next step takes back before March. 1972-03-01 gives 730 + 1 + 59 + 0 = 790.
    // Leaving out the century rule holds up to 2099, as 2000 was a leap year. The month indexes a
    // table and must be 1 to 12.
    Int64 days = (year - 1970) * 365 + (year - 1968) / 4 + kDaysBefore[t.month - 1] + t.day - 1;
    if (leapYear(year) && t.month < 3)
        days -= 1;
    return days;
}

Int64 secondCount(SystemTime const& t)
{
    return dayCount(t) * kSecondsPerDay + Int64{t.hour} * 3600 + Int64{t.minute} * 60 + t.second;
}

int weekday(Int64 year, int month, Int64 day)
{
    int const beforeMarch = leapYear(year) && month < 3 ? 1 : 0;
    // 365 % 7 is 1, so a year moves the weekday by one and a leap day by one more. The 3 makes
    // 1970-01-01 come out as 4, Thursday, with Sunday as 0. 2024-02-29 gives 54 + 14 + 31 + 29 + 3
    // - 1 = 130, and 130 % 7 = 4.
    Int64 const value = year + (year - 1968) / 4 - 1970 + kDaysBefore[month - 1] + day + 3 - beforeMarch;
    return static_cast<int>(value % 7);
}

// Clamps fields instead of carrying into the next one: minute 75 becomes 59 and the hour stays.
// The month is fixed before the day because it selects the length, and the weekday is taken from
// the clamped date.
void normalize(SystemTime& t)
{
    if (t.year < 1970)
        t.year = 1970;
    else if (t.year > 2038)
        t.year = 2038;
    if (t.month < 1)
        t.month = 1;
    else if (t.month > 12)
        t.month = 12;
    int const length = kDaysInMonth[t.month - 1];
    if (t.day <= 0)
        t.day = 1;
    else if (t.day > length && !(t.month == 2 && t.day == 29 && leapYear(t.year)))
        t.day = length;
    t.wday = weekday(t.year, t.month, t.day);
    if (t.hour < 0) {
        t.hour = 0;
    } else if (t.hour > 23) {
        // An hour past the end of the day means its last second, so 24:00:00 becomes 23:59:59, not
        // 23:00:00.
        t.hour = 23;
        t.minute = 59;
        t.second = 59;
    }
    if (t.minute < 0)
        t.minute = 0;
    else if (t.minute > 59)
        t.minute = 59;
    if (t.second < 0)
        t.second = 0;
    else if (t.second > 59)
        t.second = 59;
}

// Fields from a second count, without clamping. Counts outside the calendar
// give meaningless fields, never undefined arithmetic.
void fieldsFromSeconds(Int64 seconds, SystemTime& t)
{
    Int64 const days = seconds / kSecondsPerDay;
    Int64 const rest = seconds % kSecondsPerDay;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);

    // The first guess assumes 365-day years, so r is too large by n, the leap days before that
    // year. If r is below n, the guess is one year too far. Day 19722 gives 2024 with r = 12 and n
    // = 13; the year drops to 2023 and r becomes 12 + 365 - 13 = 364, 31 December.
    Int64 year = 1970 + days / 365;
    Int64 r = days % 365;
    Int64 const n = (year - 1969) / 4;
    if (r < n) {
        --year;
        r += leapYear(year) ? 366 : 365;
    }
    r -= n;
    bool const leap = leapYear(year);
    int month = 1;
    Int64 day = 0;
    bool leapDay = false;
    for (; month <= 11; ++month) {
        // r counts from 0, so 59 is 29 February in a leap year; later days move back by one to fit
        // the table, which describes common years.
        if (leap && month == 3) {
            if (r == 59) {
                leapDay = true;
                break;
            }
            r -= 1;
        }
        if (kDaysBefore[month] > r)
            break;
    }
    if (leapDay) {
        month = 2;
        day = 29;
    } else {
        day = r - kDaysBefore[month - 1] + 1;
    }
    t.year = static_cast<int>(year);
    t.month = month;
    t.day = static_cast<int>(day);
    t.wday = weekday(year, month, day);
}

Int64 correction()
{
    TimeSettings const& s = settings();
    if (!s.timezone)
        return 0;
    return s.environment.timezoneOffset ? s.environment.timezoneOffset() : Platform::timezoneOffset();
}

bool readLocalTime(SystemTime* now)
{
    auto const read = settings().environment.localTime;
    return read ? read(now) : Platform::localTime(now);
}

// Positions of the first 'y', 'M' and 'd'; a missing letter lies beyond the end.
int dateOrderOf(const char* format)
{
    std::size_t const length = std::strlen(format);
    auto first = [&](char letter) {
        char const* const at = std::strchr(format, letter);
        return at ? static_cast<std::size_t>(at - format) : length;
    };
    std::size_t const y = first('y');
    std::size_t const m = first('M');
    std::size_t const d = first('d');
    // A single missing letter can only rank last: "MM-dd" is mdy and "yyyy-MM" is ymd. Two missing
    // letters tie and give -1, as do orders not listed here.
    if (y < m && m < d)
        return CTime::ymd;
    if (m < d && d < y)
        return CTime::mdy;
    if (d < m && m < y)
        return CTime::dmy;
    return -1;
}

int countOf(const char* text, char letter)
{
    int count = 0;
    for (; *text; ++text)
        count += *text == letter ? 1 : 0;
    return count;
}

std::size_t runLength(const char* at, bool (*belongs)(char))
{
    std::size_t length = 0;
    while (at[length] && belongs(at[length]))
        ++length;
    return length;
}

// Appends a number with two digits when it is above 9 or its run is longer
// than one character.
char* appendNumber(char* out, int value, std::size_t run)
{
    return out + std::sprintf(out, value > 9 || run > 1 ? "%02d" : "%d", value);
}

}  // namespace

const CTime CTime::minTime(2000, 1, 1, 0, 0, 0);
const CTime CTime::maxTime(2038, 1, 1, 0, 0, 0);

CTime::CTime() : SystemTime() {}

// Unlike the constructor from fields, this one does not clamp; the result follows the count even
// past 2038.
CTime::CTime(UInt64 seconds) : SystemTime() { breakTime(seconds); }

CTime::CTime(int year_, int month_, int day_, int hour_, int minute_, int second_) : SystemTime()
{
    year = year_;
    month = month_;
    day = day_;
    hour = hour_;
    minute = minute_;
    second = second_;
    normalize(*this);
}

UInt64 CTime::makeTime() const
{
    SystemTime copy = *this;
    normalize(copy);
    return static_cast<UInt64>(secondCount(copy)) + static_cast<UInt64>(correction());
}

void CTime::breakTime(UInt64 seconds)
{
    // The correction is UTC minus local time, so it is subtracted here and added in makeTime. One
    // hour east of Greenwich it is -3600, and the unsigned subtraction wraps round to seconds +
    // 3600.
    UInt64 const local = seconds - static_cast<UInt64>(correction());
    fieldsFromSeconds(static_cast<Int64>(local), *this);
}

CTime CTime::operator+(Int64 seconds) const
{
    CTime moved(*this);
    // Works on the local fields, so neither time zone nor summer time enters: adding 86400 gives
    // the same clock time on the next day.
    fieldsFromSeconds(secondCount(*this) + seconds, moved);
    return moved;
}

CTime CTime::operator-(Int64 seconds) const { return *this + (-seconds); }

CTime& CTime::operator+=(Int64 seconds) { return *this = *this + seconds; }

CTime& CTime::operator-=(Int64 seconds) { return *this = *this - seconds; }

Int64 CTime::operator-(const CTime& other) const { return secondCount(*this) - secondCount(other); }

bool CTime::operator==(const CTime& o) const
{
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
           second == o.second;
}

bool CTime::operator!=(const CTime& other) const { return !(*this == other); }

bool CTime::operator<(const CTime& o) const
{
    int const mine[6] = {year, month, day, hour, minute, second};
    int const theirs[6] = {o.year, o.month, o.day, o.hour, o.minute, o.second};
    for (int i = 0; i < 6; ++i) {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i];
    }
    return false;
}

bool CTime::operator>(const CTime& other) const { return other < *this; }
bool CTime::operator<=(const CTime& other) const { return !(*this > other); }
bool CTime::operator>=(const CTime& other) const { return !(*this < other); }

// Date runs are filled by position, not by letter: the first run of y, M or d gets the first piece
// in the chosen order. Flag 1 keeps the separators of format, 2 takes the date order from it, and
// 4 lets its h choose twelve hours; a clear flag uses the process-wide setting. With order dmy and
// separator '/', "yyyy-MM-dd" prints 5 March 2024 as 05/03/2024. buf needs room for text longer
// than format, since a lone H can print 14.
void CTime::format(char* buf, const char* format, int flags) const
{
    VEDOV_ASSERT(buf);
    buf[0] = '\0';
    if (!format)
        format = "";
    TimeSettings const& s = settings();

    char yearText[16] = "";
    char monthText[16] = "";
    char dayText[16] = "";
    // Letters are counted over the whole format, as a piece may land in another letter's run; the
    // count sets its width.
    int const years = countOf(format, 'y');
    int const months = countOf(format, 'M');
    int const days = countOf(format, 'd');
    if (years >= 3)
        std::sprintf(yearText, "%04d", year);
    else if (years > 0)
        std::sprintf(yearText, "%02d", ((year % 100) + 100) % 100);
    if (months > 0)
        appendNumber(monthText, month, static_cast<std::size_t>(months));
    if (days > 0)
        appendNumber(dayText, day, static_cast<std::size_t>(days));

    int const order = flags & 2 ? dateOrderOf(format) : s.order;
    char const* pieces[3] = {"", "", ""};
    switch (order) {
    case ymd: pieces[0] = yearText, pieces[1] = monthText, pieces[2] = dayText; break;
    case mdy: pieces[0] = monthText, pieces[1] = dayText, pieces[2] = yearText; break;
    case dmy: pieces[0] = dayText, pieces[1] = monthText, pieces[2] = yearText; break;
    default: VEDOV_ASSERT(0);
    }
    // Closes the gap left by a part that format lacks. "MM-dd" under ymd starts as empty, month,
    // day and moves up, so the first run prints the month.
    if (!pieces[0][0]) {
        pieces[0] = pieces[1];
        pieces[1] = pieces[2];
        pieces[2] = "";
    } else if (!pieces[1][0]) {
        pieces[1] = pieces[2];
        pieces[2] = "";
    }

    bool const twelve = flags & 4 ? std::strchr(format, 'h') != nullptr : s.twelveHour;
    int shownHour = hour;
    if (twelve) {
        // 13 shows as 1 and 0 as 12; hour itself is left alone because AM or PM is chosen from it
        // below.
        if (shownHour >= 13)
            shownHour -= 12;
        else if (shownHour == 0)
            shownHour = 12;
    }

    char* out = buf;
    int nextPiece = 0;
    for (const char* at = format; *at;) {
        char const c = *at;
        std::size_t run = 1;
        if (c == '-' || c == '.' || c == '/') {
            *out++ = flags & 1 ? c : s.separator;
        } else if (c == 'H' || c == 'h') {
            run = runLength(at, [](char x) { return x == 'H' || x == 'h'; });
            out = appendNumber(out, shownHour, run);
        } else if (c == 'y' || c == 'M' || c == 'd') {
            while (at[run] == c)
                ++run;
            // More than three date runs are not meant to be; they stay empty.
            char const* const piece = nextPiece < 3 ? pieces[nextPiece] : "";
            ++nextPiece;
            out += std::sprintf(out, "%s", piece);
        } else if (c == 'm' || c == 's') {
            while (at[run] == c)
                ++run;
            out = appendNumber(out, c == 'm' ? minute : second, run);
        } else if (c == 't') {
            if (twelve) {
                while (at[run] == 't')
                    ++run;
                out += std::sprintf(out, "%s", hour >= 12 ? "PM" : "AM");
            } else {
                // The 24-hour clock shows no AM or PM, so blanks already written before the marker
                // are taken back: "HH:mm tt" ends right after the minutes.
                while (out > buf && out[-1] == ' ')
                    --out;
            }
        } else {
            *out++ = c;
        }
        *out = '\0';
        at += run;
    }
}

bool CTime::parse(const char* text, const char* format, int)
{
    if (!text)
        text = "";
    if (!format)
        format = "";
    int numbers[6] = {};
    int count = 0;
    // Takes the first six numbers and skips whatever lies between them; separators and widths in
    // format are not compared. "2024-03-05 14:07:09" gives 2024, 3, 5, 14, 7 and 9.
    for (const char* at = text; count < 6 && *at;) {
        // Digits beyond the range of int saturate instead of overflowing.
        Int64 value = 0;
        for (; *at >= '0' && *at <= '9'; ++at)
            value = value > INT_MAX ? value : value * 10 + (*at - '0');
        numbers[count++] = value > INT_MAX ? INT_MAX : static_cast<int>(value);
        while (*at && !(*at >= '0' && *at <= '9'))
            ++at;
    }
    switch (dateOrderOf(format)) {
    case ymd: year = numbers[0], month = numbers[1], day = numbers[2]; break;
    case mdy: month = numbers[0], day = numbers[1], year = numbers[2]; break;
    case dmy: day = numbers[0], month = numbers[1], year = numbers[2]; break;
    default: break;
    }
    hour = numbers[3];
    minute = numbers[4];
    second = numbers[5];

    bool ok = true;
    if (count < 6) {
        VEDOV_TIME_LOG(2, "CTime::parse", "CTime parser input information is not enough.\n");
        ok = false;
    } else if (std::strchr(format, 'h')) {
        if (hour >= 13) {
            VEDOV_TIME_LOG(2, "CTime::parse", "CTime parser input hour format is not accord with real value format.\n");
            ok = false;
        } else if (std::strstr(text, "PM")) {
            // 12 PM is noon and stays 12, 12 AM is midnight and becomes 0, and 3 PM becomes 15.
            // The marker must be in capitals but may stand anywhere in text.
            if (hour != 12)
                hour += 12;
        } else if (std::strstr(text, "AM")) {
            if (hour == 12)
                hour = 0;
        } else {
            VEDOV_TIME_LOG(2, "CTime::parse", "12 hours time point is unclear.\n");
            ok = false;
        }
    }
    if (!ok) {
        year = month = day = hour = minute = second = 0;
        return false;
    }
    // Out-of-range numbers do not fail the parse; they are clamped, so month 13 becomes 12.
    normalize(*this);
    return true;
}

CTime CTime::getCurrentTime()
{
    SystemTime now{};
    readLocalTime(&now);
    return CTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

CTime CTime::getCurTimeForPrint() { return getCurrentTime(); }

void CTime::setCurrentTime(const CTime& time, int toleranceSeconds) { setCurrentTimeEx(time, toleranceSeconds); }

bool CTime::setCurrentTimeEx(const CTime& time, int toleranceSeconds)
{
    CTime target(time.year, time.month, time.day, time.hour, time.minute, time.second);
    if (target < minTime)
        target = minTime;
    else if (target > maxTime)
        target = maxTime;
    // Zero sets the clock unconditionally. Otherwise a clock that is close enough counts as
    // success, with neither the system call nor the callback: a tolerance of 5 accepts 3 seconds
    // either way.
    if (toleranceSeconds != 0) {
        Int64 const difference = getCurrentTime() - target;
        if ((difference < 0 ? -difference : difference) <= Int64{toleranceSeconds})
            return true;
    }
    TimeSettings& s = settings();
    bool const set = s.environment.setLocalTime ? s.environment.setLocalTime(target) : Platform::setLocalTime(target);
    if (!set) {
        setLastError(kSetClockFailed);
        return false;
    }
    if (!s.modifyProc) {
        logFilter(4, "Unknown", __FILE__, "CTime::setCurrentTime", __LINE__, "Unknown",
                  "CTime::setCurrentTime() success without callback function\n");
        return true;
    }
    // The clock has already been set here, so a refusal returns false but does not move it back.
    if (s.modifyProc(target)) {
        logFilter(4, "Unknown", __FILE__, "CTime::setCurrentTime", __LINE__, "Unknown",
                  "CTime::setCurrentTime() successful\n");
        return true;
    }
    logFilter(2, "Unknown", __FILE__, "CTime::setCurrentTime", __LINE__, "Unknown",
              "CTime::setCurrentTime()  callback function failed\n");
    setLastError(kModifyProcFailed);
    return false;
}

UInt64 CTime::getCurrentUTCtime()
{
    SystemTime now{};
    // Comes straight from the platform, so a replaced local clock has no effect here. No
    // correction is added, because the fields are already UTC.
    Platform::utcTime(&now);
    CTime const utc(now.year, now.month, now.day, now.hour, now.minute, now.second);
    return static_cast<UInt64>(secondCount(utc));
}

int CTime::disableTimezone()
{
    settings().timezone = false;
    return 0;
}

void CTime::setFormatString(const char* format)
{
    TimeSettings& s = settings();
    s.format = format ? format : "";
    char const* const text = s.format.c_str();
    // One separator serves all positions; '.' wins over '/', and '/' over '-'. "dd.MM.yyyy
    // hh:mm:ss tt" yields '.', twelve hours and dmy.
    if (std::strchr(text, '.'))
        s.separator = '.';
    else if (std::strchr(text, '/'))
        s.separator = '/';
    else if (std::strchr(text, '-'))
        s.separator = '-';
    else
        VEDOV_ASSERT(0);
    s.twelveHour = std::strchr(text, 'h') != nullptr;
    int const order = dateOrderOf(text);
    if (order < 0)
        VEDOV_ASSERT(0);
    s.order = static_cast<DateFormat>(order);
}

void CTime::setFormat(const CString& format) { setFormatString(format.c_str()); }

const CString CTime::getFormat() { return settings().format; }

CTime::DateFormat CTime::getDateFormat() { return settings().order; }

bool CTime::get12Hour() { return settings().twelveHour; }

char CTime::getSeparator() { return settings().separator; }

bool CTime::attachModifyProc(TFunction1<bool, SystemTime> proc)
{
    // Holds one callback: a new one replaces the old, and an empty one removes it and makes this
    // return false.
    settings().modifyProc = proc;
    return static_cast<bool>(settings().modifyProc);
}

namespace Detail {

// Replaces all members together, so one left null goes back to the platform service even if an
// earlier call had set it.
void setTimeEnvironment(TimeEnvironment const& environment) { settings().environment = environment; }

}  // namespace Detail

}  // namespace Vedov
}  // namespace Corvane
