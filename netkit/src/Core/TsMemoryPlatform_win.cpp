/*
 * Backs the thread-local slot calls with Win32 TLS indexes, casting between unsigned long and
 * DWORD.
 */
#include "TsMemoryPlatform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace Corvane {
namespace Netkit {
namespace Detail {

unsigned long tlsAlloc()
{
    DWORD slot = TlsAlloc();
    // Windows has its own failure value; mapping it lets callers test for kNoSlot on both
    // platforms.
    return slot == TLS_OUT_OF_INDEXES ? kNoSlot : slot;
}
void tlsFree(unsigned long slot) { TlsFree(static_cast<DWORD>(slot)); }
void* tlsGet(unsigned long slot) { return TlsGetValue(static_cast<DWORD>(slot)); }
void tlsSet(unsigned long slot, void* value) { TlsSetValue(static_cast<DWORD>(slot), value); }

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
