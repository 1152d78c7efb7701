/* A caller in plain C: the header compiles as C, the library links by the
   flat names, and the records have the layouts that callers build against. */
#include "klgenapi/CAPIAdapter/KLAPI.h"

#include <stdio.h>
#include <string.h>

#if defined(_WIN32) && !defined(_WIN64)
/* The caller allocates these records in its own code, so a size that differs from the library's
   would let one side write past the other's. */
_Static_assert(sizeof(SContainer) == 16, "SContainer");
/* With 4-byte pointers adapter ends at 124 + 4 = 128. */
_Static_assert(offsetof(SEventSink, check) == 120 && offsetof(SEventSink, adapter) == 124, "SEventSink");
#else
_Static_assert(sizeof(SContainer) == 24, "SContainer");
/* With 8-byte pointers it ends at 120 + 8 = 128, so the total size below holds for both builds. */
_Static_assert(offsetof(SEventSink, check) == 112 && offsetof(SEventSink, adapter) == 120, "SEventSink");
#endif
_Static_assert(sizeof(SEventSink) == 128 && offsetof(SEventSink, eventMask) == 4, "SEventSink");
_Static_assert(sizeof(SEnumEntry) == 328 && offsetof(SEnumEntry, description) == 72, "SEnumEntry");

static int failures = 0;

/* Counts a failure and carries on, so one run reports all failed checks. */
static void check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "c_client: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    SContainer* container;
    SContainer own;
    unsigned int count;
    unsigned int i;
    char name[64];

    KLAPI_initialize();
    check(KLAPI_getLastError(NULL, 10) == 0x10000007u, "getLastError without a buffer");

    container = KLAPI_allocContainer();
    check(container != NULL && container->type == 99 && container->count == 0, "allocContainer");
    /* Zeroed so that the record passed to createDevice has defined contents but did not come from
       allocContainer. */
    memset(&own, 0, sizeof own);
    check(!KLAPI_getInterfaceInfo(NULL, container), "interface info without a handle");
    check(KLAPI_createDevice(&own) == NULL, "a caller's record makes no device");

    KLAPI_discovery();
    count = KLAPI_getInterfaceCount();
    for (i = 0; i < count; ++i) {
        void* iface = KLAPI_getInterfaceHandle(i);
        check(iface != NULL, "interface handle");
        check(KLAPI_getInterfaceName(iface, name, sizeof name), "interface name");
        /* The one container is filled anew for each interface, and its type goes from 99 to 0. */
        check(KLAPI_getInterfaceInfo(iface, container) && container->type == 0, "interface info");
    }

    KLAPI_freeContainer(&container);
    check(container == NULL, "freeContainer nulls the pointer");
    /* The pointer is null by now, so this second call must do nothing. */
    KLAPI_freeContainer(&container);
    KLAPI_deinitialize();
    if (!failures)
        printf("c_client: %u interfaces, all checks passed\n", count);
    return failures ? 1 : 0;
}
