#pragma once

#include "Vedov/Config.h"

namespace Corvane {
namespace Vedov {

class VEDOV_API CTime {
public:
    // Monotonic clocks counted from the moment the library was loaded.
    // The millisecond clock never returns less than it returned before.
    static UInt64 getCurrentMilliSecond();
    static UInt64 getCurrentMicroSecond();
};

} // namespace Vedov
} // namespace Corvane
