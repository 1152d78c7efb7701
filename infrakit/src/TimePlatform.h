#pragma once

#include "Vedov/Time.h"

// The system's calendar clock; one implementation per platform
// (Time_win.cpp, Time_posix.cpp). Only the six date and time fields are used.
namespace Corvane {
namespace Vedov {
namespace Platform {

bool localTime(SystemTime* now);
bool utcTime(SystemTime* now);
bool setLocalTime(SystemTime const& time);
// The run-time library's offset: UTC minus local standard time, in seconds.
long timezoneOffset();

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
