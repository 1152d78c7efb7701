/*
 * Backs the thread-local slot calls with pthread keys, one key per slot, and turns a failed key
 * creation into kNoSlot.
 */
#include "TsMemoryPlatform.h"

#include <pthread.h>

namespace Corvane {
namespace Netkit {
namespace Detail {

unsigned long tlsAlloc()
{
    pthread_key_t key;
    // No destructor is registered, so a thread's value is not freed when the thread ends.
    if (pthread_key_create(&key, nullptr) != 0)
        return kNoSlot;
    return static_cast<unsigned long>(key);
}
void tlsFree(unsigned long slot) { pthread_key_delete(static_cast<pthread_key_t>(slot)); }
void* tlsGet(unsigned long slot) { return pthread_getspecific(static_cast<pthread_key_t>(slot)); }
void tlsSet(unsigned long slot, void* value) { pthread_setspecific(static_cast<pthread_key_t>(slot), value); }

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
