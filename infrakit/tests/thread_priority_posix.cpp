#include "thread_priority.h"

namespace Corvane {
namespace Vedov {
namespace Testing {

// Linux keeps ordinary threads at one level; only Windows shows the mapping.
bool threadPriorityVisible() { return false; }
int currentThreadPriorityLevel() { return 0; }

}  // namespace Testing
}  // namespace Vedov
}  // namespace Corvane
