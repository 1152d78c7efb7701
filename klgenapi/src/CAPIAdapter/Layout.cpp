// The flat records' layouts, as callers' code was compiled against them.

#include "klgenapi/CAPIAdapter/KLAPI.h"

#include <cstddef>
#include <cstdint>

// The parts add up without padding: 8 bytes before symbol, 64 from 8 to 72, then 256 for
// description make 328. KLAPI_getParamEnumEntry steps through items by this size.
static_assert(sizeof(SEnumEntry) == 328, "SEnumEntry");
static_assert(offsetof(SEnumEntry, symbol) == 8 && offsetof(SEnumEntry, description) == 72, "SEnumEntry fields");
static_assert(sizeof(SEventSink) == 128, "SEventSink");
static_assert(offsetof(SEventSink, eventMask) == 4 && offsetof(SEventSink, onConnected) == 8, "SEventSink head");
static_assert(KLAPI_NAME_VALUE_SIZE == 256 && KLAPI_TEXT_SIZE == 128, "text item sizes");
// A caller's compiler could choose another width for an enumeration, and KLAPI_getInterfaceType
// writes a whole EInterfaceType through the caller's pointer.
static_assert(sizeof(EContainerType) == 4 && sizeof(EInterfaceType) == 4, "enumerations are 32-bit");

// By the pointer's width: the 32-bit layouts are the Windows callers'.
#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(SContainer) == 16, "SContainer");
static_assert(offsetof(SContainer, count) == 4 && offsetof(SContainer, type) == 8 && offsetof(SContainer, items) == 12,
              "SContainer fields");
// Four pointer-sized slots lie between onConnected and onMessageEvent: 8 + 4 * 4 = 24 here, 8 + 4
// * 8 = 40 with 64-bit pointers.
static_assert(offsetof(SEventSink, onMessageEvent) == 24, "SEventSink callbacks");
static_assert(offsetof(SEventSink, check) == 120 && offsetof(SEventSink, adapter) == 124, "SEventSink library fields");
static_assert(sizeof(void*) == 4, "parameter-handle items");
#else
static_assert(sizeof(SContainer) == 24, "SContainer");
static_assert(offsetof(SContainer, count) == 8 && offsetof(SContainer, type) == 12 && offsetof(SContainer, items) == 16,
              "SContainer fields");
static_assert(offsetof(SEventSink, onMessageEvent) == 40, "SEventSink callbacks");
// The two library fields end the record at either width: 120 + 8 = 128 here, 124 + 4 = 128 above.
static_assert(offsetof(SEventSink, check) == 112 && offsetof(SEventSink, adapter) == 120, "SEventSink library fields");
#endif
