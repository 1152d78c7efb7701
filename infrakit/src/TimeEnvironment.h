#pragma once

// What calendar time reads from and does to the system. The test program
// replaces the clock so that setting it never moves the machine's clock; no
// other library includes this header.

#include "Vedov/Time.h"

namespace Corvane {
namespace Vedov {
namespace Detail {

struct TimeEnvironment {
    bool (*localTime)(SystemTime* now);
    bool (*setLocalTime)(SystemTime const& time);
    // UTC minus local standard time, in seconds.
    long (*timezoneOffset)();
};

// A null member keeps the real service.
void setTimeEnvironment(TimeEnvironment const& environment);

}  // namespace Detail
}  // namespace Vedov
}  // namespace Corvane
