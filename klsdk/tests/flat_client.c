/* A program of the SDK's users written in plain C, built apart from the
 * library and linked to it alone. Its record layouts are written here from
 * the published tables, not taken from the SDK's header, and every call
 * goes through a record's slots. Beside gvcamsim (tools/gvcamsim-netns);
 * exit 0 when all held. */

#include "CAPI/GenIVozFlat.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The published layout: slots of 8 bytes. */
#define SLOT 8
#define CAMERA_RECORD_SIZE 176

typedef void* Slot;
typedef int32_t (*IntFn)(Slot*);
typedef const char* (*TextFn)(Slot*);
typedef int32_t (*ConnectFn)(Slot*, uint32_t);
typedef int32_t (*DiscoveryFn)(Slot*, Slot**, uint32_t*, uint32_t);
typedef Slot* (*GetCameraFn)(Slot*, const char*);
typedef int32_t (*GetSystemFn)(Slot**);

/* The SDK's own header agrees with the table. */
typedef char camera_size_agrees[sizeof(GENIVOZ_Camera) == CAMERA_RECORD_SIZE ? 1 : -1];
typedef char camera_key_slot[offsetof(GENIVOZ_Camera, getKey) == 5 * SLOT ? 1 : -1];
typedef char camera_xml_slot[offsetof(GENIVOZ_Camera, downLoadGenIVozXML) == 11 * SLOT ? 1 : -1];
typedef char system_version_slot[offsetof(GENIVOZ_System, getVersion) == 5 * SLOT ? 1 : -1];

static int failures = 0;

static void check(int ok, const char* what)
{
    if (!ok) {
        printf("flat_client: FAILED %s\n", what);
        ++failures;
    }
}

/* Slot n of a record, as the function type the caller names. */
#define SLOT_FN(type, record, n) ((type)(record)[n])

static Slot* recordAt(Slot* array, uint32_t i)
{
    return (Slot*)((char*)array + (size_t)i * CAMERA_RECORD_SIZE);
}

int main(void)
{
    GetSystemFn getSystem = (GetSystemFn)GENIVOZ_getSystemInstance;
    Slot* system = NULL;
    Slot* again = NULL;
    check(getSystem(&system) == 0 && getSystem(&again) == 0 && system == again, "one system record");
    if (!system)
        return 1;
    check(strcmp(SLOT_FN(TextFn, system, 5)(system), "V1.0.0") == 0, "version");

    Slot* cameras = NULL;
    uint32_t count = 0;
    check(SLOT_FN(DiscoveryFn, system, 3)(system, &cameras, &count, GENIVOZ_typeGigE) == 0, "discovery");
    Slot* camera = NULL;
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Slot* record = recordAt(cameras, i);
        if (SLOT_FN(IntFn, record, 3)(record) == 0 && !camera) {
            camera = record;
            at = i;
        }
    }
    if (!camera) {
        printf("flat_client: no GigE camera among %u\n", count);
        return 1;
    }
    char key[256];
    const char* own = SLOT_FN(TextFn, camera, 5)(camera);
    check(own && strlen(own) < sizeof key, "key");
    snprintf(key, sizeof key, "%s", own ? own : "");
    const char* name = SLOT_FN(TextFn, camera, 4)(camera);
    check(name != NULL, "name");
    check(SLOT_FN(IntFn, camera, 10)(camera) == 0, "interface type");
    check(SLOT_FN(IntFn, camera, 1)(camera) == 0 && SLOT_FN(IntFn, camera, 2)(camera) == 0, "counts do nothing");

    check(SLOT_FN(GetCameraFn, system, 4)(system, key) == camera, "camera by key");
    check(SLOT_FN(GetCameraFn, system, 4)(system, "no such camera") == NULL, "unknown key");

    check(SLOT_FN(IntFn, camera, 8)(camera) == -1, "not yet connected");
    check(SLOT_FN(ConnectFn, camera, 6)(camera, GENIVOZ_accessControl) == 0, "connect");
    check(SLOT_FN(IntFn, camera, 8)(camera) == 0, "connected");

    /* The same cameras again: the same array, the same record, still
     * connected through it. */
    Slot* second = NULL;
    uint32_t secondCount = 0;
    check(SLOT_FN(DiscoveryFn, system, 3)(system, &second, &secondCount, GENIVOZ_typeGigE) == 0, "rediscovery");
    check(second == cameras && secondCount == count, "same array");
    check(strcmp(SLOT_FN(TextFn, recordAt(second, at), 5)(recordAt(second, at)), key) == 0, "same position");
    check(SLOT_FN(IntFn, camera, 8)(camera) == 0, "still connected");
    check(SLOT_FN(IntFn, camera, 7)(camera) == 0, "disconnect");

    if (failures == 0)
        printf("flat_client: all held\n");
    return failures == 0 ? 0 : 1;
}
