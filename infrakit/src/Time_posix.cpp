/*
 * Reads and sets the POSIX system clock, turning struct tm into the six SystemTime fields and
 * back. Each reading fills its own tm through the _r conversions, so calls share no static buffer.
 */
#include "TimePlatform.h"

#include <time.h>

namespace Corvane {
namespace Vedov {
namespace Platform {

namespace {

void fieldsFrom(tm const& broken, SystemTime* fields)
{
    fields->year = broken.tm_year + 1900;
    fields->month = broken.tm_mon + 1;
    fields->day = broken.tm_mday;
    fields->hour = broken.tm_hour;
    fields->minute = broken.tm_min;
    fields->second = broken.tm_sec;
}

}  // namespace

bool localTime(SystemTime* now)
{
    time_t const seconds = time(nullptr);
    tm broken;
    if (!localtime_r(&seconds, &broken))
        return false;
    fieldsFrom(broken, now);
    return true;
}

bool utcTime(SystemTime* now)
{
    time_t const seconds = time(nullptr);
    tm broken;
    if (!gmtime_r(&seconds, &broken))
        return false;
    fieldsFrom(broken, now);
    return true;
}

bool setLocalTime(SystemTime const& time)
{
    tm broken{};
    broken.tm_year = time.year - 1900;
    broken.tm_mon = time.month - 1;
    broken.tm_mday = time.day;
    broken.tm_hour = time.hour;
    broken.tm_min = time.minute;
    broken.tm_sec = time.second;
    // Minus one lets mktime work out from the date whether summer time is in force.
    broken.tm_isdst = -1;
    time_t const seconds = mktime(&broken);
    // mktime reports failure as -1, so the second just before the epoch is refused too.
    if (seconds == static_cast<time_t>(-1))
        return false;
    timespec const when{seconds, 0};
    return clock_settime(CLOCK_REALTIME, &when) == 0;
}

long timezoneOffset()
{
    // Sets the global timezone from the TZ setting before it is read.
    tzset();
    return timezone;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
