#include "LockPlatform.h"

#include <windows.h>

namespace Corvane {
namespace Vedov {
namespace Platform {

// The handle itself stands for the object: an unnamed manual-reset event.
struct Event;

Event* createEvent() { return reinterpret_cast<Event*>(CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

void destroyEvent(Event* event)
{
    if (event)
        CloseHandle(reinterpret_cast<HANDLE>(event));
}

void setEvent(Event* event) { SetEvent(reinterpret_cast<HANDLE>(event)); }

void resetEvent(Event* event) { ResetEvent(reinterpret_cast<HANDLE>(event)); }

void waitEvent(Event* event) { WaitForSingleObject(reinterpret_cast<HANDLE>(event), INFINITE); }

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
