#pragma once

// What the log reads from its surroundings: the clock, the thread id and the
// console colour. The test program replaces them to see exact lines; no
// other library includes this header.

#include "Vedov/Config.h"

namespace Corvane {
namespace Vedov {
namespace Detail {

struct LogEnvironment {
    void (*timeOfDay)(int* hour, int* minute, int* second);
    int (*threadId)();
    void (*setColor)(int attribute);
    void (*restoreColor)();
};

// A null member keeps the real service.
void setLogEnvironment(LogEnvironment const& environment);

}  // namespace Detail
}  // namespace Vedov
}  // namespace Corvane
