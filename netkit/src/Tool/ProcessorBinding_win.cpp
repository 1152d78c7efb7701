/*
 * Ties the calling thread to one processor through its Windows affinity mask and later puts the
 * old mask back.
 */
#include "ProcessorBinding.h"

#include <windows.h>

namespace Corvane {
namespace Netkit {
namespace Detail {

struct ProcessorBinding {
    DWORD_PTR mask;
};

ProcessorBinding* bindToProcessor(unsigned int index)
{
    // The index wraps at the mask width: with 64 bits, index 70 selects bit 6.
    DWORD_PTR one = static_cast<DWORD_PTR>(1) << (index % (sizeof(DWORD_PTR) * 8));
    DWORD_PTR old = SetThreadAffinityMask(GetCurrentThread(), one);
    // The call returns the previous mask, or 0 on failure.
    if (old == 0)
        return nullptr;
    ProcessorBinding* previous = new ProcessorBinding;
    previous->mask = old;
    return previous;
}

void restoreProcessors(ProcessorBinding* previous)
{
    if (previous == nullptr)
        return;
    SetThreadAffinityMask(GetCurrentThread(), previous->mask);
    delete previous;
}

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
