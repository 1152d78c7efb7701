#pragma once

#include "Vedov/Config.h"

namespace Corvane {
namespace Vedov {

class VEDOV_API CThread {
public:
    // Operating-system id of the calling thread.
    static int getCurrentThreadID();
    // Suspends the caller for the given number of milliseconds.
    static void sleep(int milliseconds);
};

} // namespace Vedov
} // namespace Corvane
