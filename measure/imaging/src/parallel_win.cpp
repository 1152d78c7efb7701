#include <windows.h>

#include "Quadrel/Parallel.h"
#include "parallel_limits.h"

namespace Quadrel {

namespace {

// A thread's working memory hangs in a fiber-local slot, not in a
// thread_local vector: the GNU runtime on Windows gives a thread's
// thread_local storage back to the heap before it ends the objects in it,
// so the vector's end would read freed memory. The slot's callback ends it
// with the thread instead.
void WINAPI FreeScratch(void* scratch) { delete static_cast<std::vector<float>*>(scratch); }

}  // namespace

std::vector<float>& ThreadScratch(std::size_t count)
{
    static const DWORD slot = FlsAlloc(FreeScratch);
    std::vector<float>* scratch = nullptr;
    if (slot != FLS_OUT_OF_INDEXES) {
        scratch = static_cast<std::vector<float>*>(FlsGetValue(slot));
        if (scratch == nullptr) {
            scratch = new std::vector<float>;
            FlsSetValue(slot, scratch);
        }
    } else {
        // No slot to be had: the thread keeps its memory until the process ends.
        thread_local std::vector<float>* kept = nullptr;
        if (kept == nullptr)
            kept = new std::vector<float>;
        scratch = kept;
    }
    if (scratch->size() < count)
        scratch->resize(count);
    return *scratch;
}

namespace detail {

int ProcessorsAllowed()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    int count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}

// Windows has no control groups; job objects' CPU rates are not read.
int CgroupCpuLimit(const std::string&, const std::string&) { return 0; }

}  // namespace detail
}  // namespace Quadrel
