#pragma once

// The thread-local slot that holds each thread's cache.

namespace Corvane {
namespace Netkit {
namespace Detail {

unsigned long const kNoSlot = 0xFFFFFFFFul;

// A new slot index, or kNoSlot.
unsigned long tlsAlloc();
void tlsFree(unsigned long slot);
void* tlsGet(unsigned long slot);
void tlsSet(unsigned long slot, void* value);

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
