/*
 * Reads and sets the Windows clock, copying between SYSTEMTIME and the six SystemTime fields. The
 * two readers have no failure to report, so only setLocalTime can return false.
 */
#include "TimePlatform.h"

#include <windows.h>

#include <time.h>

namespace Corvane {
namespace Vedov {
namespace Platform {

namespace {

void fieldsFrom(SYSTEMTIME const& broken, SystemTime* fields)
{
    fields->year = broken.wYear;
    fields->month = broken.wMonth;
    fields->day = broken.wDay;
    fields->hour = broken.wHour;
    fields->minute = broken.wMinute;
    fields->second = broken.wSecond;
}

}  // namespace

bool localTime(SystemTime* now)
{
    SYSTEMTIME broken;
    GetLocalTime(&broken);
    fieldsFrom(broken, now);
    return true;
}

bool utcTime(SystemTime* now)
{
    SYSTEMTIME broken;
    GetSystemTime(&broken);
    fieldsFrom(broken, now);
    return true;
}

bool setLocalTime(SystemTime const& time)
{
    // The zeros also cover wDayOfWeek, which SetLocalTime ignores.
    SYSTEMTIME broken{};
    broken.wYear = static_cast<WORD>(time.year);
    broken.wMonth = static_cast<WORD>(time.month);
    broken.wDay = static_cast<WORD>(time.day);
    broken.wHour = static_cast<WORD>(time.hour);
    broken.wMinute = static_cast<WORD>(time.minute);
    broken.wSecond = static_cast<WORD>(time.second);
    broken.wMilliseconds = 0;
    // Fails on field values out of range, or when the process lacks the privilege to change the
    // system time.
    return SetLocalTime(&broken) != 0;
}

long timezoneOffset()
{
    // Sets _timezone from the environment before it is read.
    _tzset();
    return _timezone;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
