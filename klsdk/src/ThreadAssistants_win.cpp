#include "klsdk/ThreadAssistants.h"

#include <windows.h>

namespace Corvane {
namespace GenIVoz {
namespace Detail {

namespace {

// Not a thread_local object: the GNU runtime on Windows gives a thread's
// thread_local storage back to the heap before it runs the destructors of
// the objects in it, which would then end what is no longer there. A
// fiber-local slot ends them with the thread instead.
void WINAPI endThreadAssistants(void* assistants) { delete static_cast<ThreadAssistants*>(assistants); }

}  // namespace

ThreadAssistants& threadAssistants()
{
    struct Slot {
        DWORD index = FlsAlloc(endThreadAssistants);
        // Leaving the library ends every thread's assistants.
        ~Slot()
        {
            if (index != FLS_OUT_OF_INDEXES)
                FlsFree(index);
        }
    };
    static Slot slot;
    if (slot.index == FLS_OUT_OF_INDEXES) {
        // Without a slot the thread's assistants stay until the process ends.
        static thread_local ThreadAssistants* kept = nullptr;
        if (!kept)
            kept = new ThreadAssistants;
        return *kept;
    }
    ThreadAssistants* assistants = static_cast<ThreadAssistants*>(FlsGetValue(slot.index));
    if (!assistants) {
        assistants = new ThreadAssistants;
        FlsSetValue(slot.index, assistants);
    }
    return *assistants;
}

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane
