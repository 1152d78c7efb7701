#include "klsdk/ThreadAssistants.h"

namespace Corvane {
namespace GenIVoz {
namespace Detail {

ThreadAssistants& threadAssistants()
{
    static thread_local ThreadAssistants assistants;
    return assistants;
}

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane
