#pragma once

namespace Corvane {
namespace Vedov {
namespace Testing {

// False where the system cannot show a thread's priority level.
bool threadPriorityVisible();
// The calling thread's priority on Windows' scale (-15 idle to 15).
int currentThreadPriorityLevel();

}  // namespace Testing
}  // namespace Vedov
}  // namespace Corvane
