#pragma once

// Operating-system services behind the process primitives; one
// implementation per platform (SystemCall_win.cpp, SystemCall_posix.cpp).
namespace Corvane {
namespace Vedov {
namespace Platform {

// The high-resolution counter divided by its ticks per microsecond.
double counterMicroseconds();

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
