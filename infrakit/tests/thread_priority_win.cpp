#include "thread_priority.h"

#include <windows.h>

namespace Corvane {
namespace Vedov {
namespace Testing {

bool threadPriorityVisible() { return true; }
int currentThreadPriorityLevel() { return GetThreadPriority(GetCurrentThread()); }

}  // namespace Testing
}  // namespace Vedov
}  // namespace Corvane
