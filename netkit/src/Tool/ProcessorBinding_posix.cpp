#include "ProcessorBinding.h"

#include <pthread.h>
#include <sched.h>

namespace Corvane {
namespace Netkit {
namespace Detail {

struct ProcessorBinding {
    cpu_set_t set;
};

ProcessorBinding* bindToProcessor(unsigned int index)
{
    ProcessorBinding* previous = new ProcessorBinding;
    if (pthread_getaffinity_np(pthread_self(), sizeof previous->set, &previous->set) != 0) {
        delete previous;
        return nullptr;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(index % CPU_SETSIZE, &one);
    // A processor outside the process's set is refused; the thread then
    // keeps the processors it has.
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) {
        delete previous;
        return nullptr;
    }
    return previous;
}

void restoreProcessors(ProcessorBinding* previous)
{
    if (previous == nullptr)
        return;
    pthread_setaffinity_np(pthread_self(), sizeof previous->set, &previous->set);
    delete previous;
}

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
