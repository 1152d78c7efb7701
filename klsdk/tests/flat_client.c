/* A program of the SDK's users written in plain C, built apart from the
 * library and linked to it alone. Its record layouts are written here from
 * the published tables, not taken from the SDK's header, and every call
 * goes through a record's slots. Beside gvcamsim (tools/gvcamsim-netns);
 * exit 0 when all held. With FLAT_CLIENT_FRAMES=N set, beside any camera:
 * connect, write and read Width, take N frames of that width, disconnect. */

#include "klsdk/CAPI/GenIVozFlat.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
static void pause_ms(unsigned ms) { Sleep(ms); }
#else
#include <time.h>
static void pause_ms(unsigned ms)
{
    /* 1500 ms becomes 1 s and 500000000 ns, since the nanosecond part has to stay below one
       second. A signal may end the sleep early, which merely shortens one round of a polling loop. */
    struct timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}
#endif

/* The published layout: slots of 8 bytes. */
#define SLOT 8
/* 22 slots of 8 bytes. This is also the stride of the camera array, so a wrong value would make
   recordAt land inside a record. */
#define CAMERA_RECORD_SIZE 176

/* A record is handled as an array of pointers: slot 0 holds its body, slots 1 and 2 add and drop a
   reference, and the operations start at slot 3. The function types below must match the library's
   signatures, as the casts hide a mismatch from the compiler. */
typedef void* Slot;
typedef int32_t (*IntFn)(Slot*);
typedef const char* (*TextFn)(Slot*);
typedef int32_t (*ConnectFn)(Slot*, uint32_t);
typedef int32_t (*DiscoveryFn)(Slot*, Slot**, uint32_t*, uint32_t);
typedef Slot* (*GetCameraFn)(Slot*, const char*);
typedef int32_t (*GetSystemFn)(Slot**);

/* Node records come back by value: 160 bytes for integer, floating-point
 * and enumeration nodes, 152 for boolean, command and string nodes. */
typedef struct {
    Slot slot[20];
} WideNode;
/* These structures are returned by value, so the library writes as many bytes as its own record
   has into the caller's storage. A size that is too small here would let it write past the
   variable. */
typedef struct {
    Slot slot[19];
} NarrowNode;
typedef WideNode (*WideNodeFn)(Slot*);
typedef NarrowNode (*NarrowNodeFn)(Slot*);
typedef int32_t (*GetIntFn)(WideNode*, int64_t*);
typedef int32_t (*SetIntFn)(WideNode*, int64_t);
typedef int32_t (*GetDoubleFn)(WideNode*, double*);
typedef int32_t (*GetTextFn)(void*, char*, uint32_t*);
typedef int32_t (*SetTextFn)(WideNode*, const char*);
typedef int32_t (*CmdFn)(NarrowNode*);
typedef int32_t (*CreateFn)(const void* pArg, Slot** ppRecord);
typedef int32_t (*UserSetFn)(Slot*, uint32_t);
typedef int32_t (*StartFn)(Slot*, uint64_t, uint32_t);
typedef int32_t (*GetFrameFn)(Slot*, Slot**, uint32_t);
typedef void (*FrameProc)(Slot*);
typedef int32_t (*ProcFn)(Slot*, FrameProc);
typedef Slot* (*CloneFn)(Slot*);
typedef uint32_t (*FrameNumberFn)(Slot*);
typedef void (*EventProc)(const void*);
typedef int32_t (*SubscribeFn)(Slot*, EventProc);
typedef uint32_t (*CurrentSetFn)(Slot*);

/* The SDK's own header agrees with the table. */
typedef char camera_size_agrees[sizeof(GENIVOZ_Camera) == CAMERA_RECORD_SIZE ? 1 : -1];
/* A compile-time check in plain C: when the comparison is false the array size is -1 and the build
   stops. Here slot 5 must sit at byte 40. The typedefs take no storage. */
typedef char camera_key_slot[offsetof(GENIVOZ_Camera, getKey) == 5 * SLOT ? 1 : -1];
typedef char camera_xml_slot[offsetof(GENIVOZ_Camera, downLoadGenIVozXML) == 11 * SLOT ? 1 : -1];
typedef char wide_node[sizeof(GENIVOZ_IntNode) == sizeof(WideNode) ? 1 : -1];
typedef char narrow_node[sizeof(GENIVOZ_CmdNode) == sizeof(NarrowNode) ? 1 : -1];
typedef char image_format_size[sizeof(GENIVOZ_ImageFormatControl) == 168 ? 1 : -1];
typedef char acquisition_size[sizeof(GENIVOZ_AcquisitionControl) == 192 ? 1 : -1];
typedef char user_set_size[sizeof(GENIVOZ_UserSetControl) == 160 ? 1 : -1];
typedef char frame_size[sizeof(GENIVOZ_Frame) == 200 ? 1 : -1];
typedef char frame_chunk_slot[offsetof(GENIVOZ_Frame, getChunkDataByIndex) == 16 * SLOT ? 1 : -1];
typedef char stream_size[sizeof(GENIVOZ_StreamSource) == 168 ? 1 : -1];
typedef char stream_detach_slot[offsetof(GENIVOZ_StreamSource, detachGrabbing) == 8 * SLOT ? 1 : -1];
/* The names end here: 44 + 1000 * 256 = 256044. */
typedef char param_count_at[offsetof(GENIVOZ_ParamUpdateArg, nParamCnt) == 256044 ? 1 : -1];
typedef char gige_camera_size[sizeof(GENIVOZ_GigECamera) == 160 ? 1 : -1];
typedef char event_size[sizeof(GENIVOZ_EventSubscribe) == 168 ? 1 : -1];
typedef char system_version_slot[offsetof(GENIVOZ_System, getVersion) == 5 * SLOT ? 1 : -1];

/* Slot n of a record, as the function type the caller names. */
#define SLOT_FN(type, record, n) ((type)(record)[n])

/* The creators by the type the table gives them, through the address alone. */
static CreateFn creator(Slot function) { return (CreateFn)function; }

/* check() runs on the main thread alone, so this is a plain int. The two variables after it are
   also written on the SDK's frame thread and are therefore read and written with atomic
   operations. */
static int failures = 0;
static int delivered = 0;
static uint32_t deliveredWidth = 0;

/* Runs on the SDK's frame thread; owns one reference on the frame. */
static void onFrame(Slot* frame)
{
    /* The width is stored before the count goes up, so once main sees a count above 0 a width is
       there to compare. The frame is released last, after its final use. */
    __atomic_store_n(&deliveredWidth, SLOT_FN(FrameNumberFn, frame, 8)(frame), __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&delivered, 1, __ATOMIC_SEQ_CST);
    SLOT_FN(IntFn, frame, 2)(frame);
}

/* The parameter-update record as published: names from byte 44 in
 * 256-byte slots, their count at byte 256044. */
static int updates = 0;
static char firstName[256];
static void onParamUpdate(const void* record)
{
    const unsigned char* bytes = (const unsigned char*)record;
    uint32_t count = 0;
    /* Copied as bytes, so the record's address needs no particular alignment. */
    memcpy(&count, bytes + 256044, sizeof count);
    if (count > 0 && __atomic_load_n(&updates, __ATOMIC_SEQ_CST) == 0)
        memcpy(firstName, bytes + 44, sizeof firstName);
    /* Raised after the name is copied, because main reads firstName as soon as it sees a count
       above 0. Later updates find the count raised and leave the name alone. An update without
       names counts too and then leaves firstName empty, which main reports. */
    __atomic_add_fetch(&updates, 1, __ATOMIC_SEQ_CST);
}

/* Only the address of this function matters: it is passed to an unsubscribe call that must refuse
   it. */
static void neverSubscribed(const void* record) { (void)record; }

static void neverAttached(Slot* frame) { (void)frame; }

static void check(int ok, const char* what)
{
    /* A failure is printed and counted but does not stop the run, so the later steps still clean
       up; the count decides the exit code. */
    if (!ok) {
        printf("flat_client: FAILED %s\n", what);
        ++failures;
    }
}

/* Adding to a Slot pointer would move by 8 bytes, so the step is taken in chars: record 2 starts
   at byte 352. */
static Slot* recordAt(Slot* array, uint32_t i) { return (Slot*)((char*)array + (size_t)i * CAMERA_RECORD_SIZE); }

/* Beside a camera we did not write: the features every camera has. */
static int anyCamera(Slot* camera, int frames)
{
    check(SLOT_FN(ConnectFn, camera, 6)(camera, GENIVOZ_accessControl) == 0, "connect");
    struct {
        Slot* pCamera;
    } arg = {camera};
    Slot* format = NULL;
    int64_t width = 0;
    check(creator((Slot)GENIVOZ_createImageFormatControl)(&arg, &format) == 0 && format, "image format control");
    if (format) {
        /* The node is a local copy, and its functions take the address of that copy as their first
           argument, just as the functions of other records take the record. Slot 3 reads and slot
           4 writes. */
        WideNode node = SLOT_FN(WideNodeFn, format, 4)(format);
        check(((GetIntFn)node.slot[3])(&node, &width) == 0 && width > 0, "width read");
        check(((SetIntFn)node.slot[4])(&node, 256) == 0, "width written");
        check(((GetIntFn)node.slot[3])(&node, &width) == 0 && width == 256, "width read back");
        /* The control goes after the last use of its node, whose slot 0 points to an object that
           the control keeps. */
        SLOT_FN(IntFn, format, 2)(format);
    }
    /* The creator's argument again begins with the camera record; a stream adds a 16-bit channel
       number behind it. */
    struct {
        Slot* pCamera;
        uint16_t channel;
    } streamArg = {camera, 0};
    Slot* stream = NULL;
    int whole = 0;
    check(creator((Slot)GENIVOZ_createStreamSource)(&streamArg, &stream) == 0 && stream, "stream source");
    if (stream) {
        check(SLOT_FN(StartFn, stream, 3)(stream, 0, 0) == 0, "grabbing started");
        /* A failed or timed-out wait ends the loop, so the frames not taken are missing from the
           count and the check after the loop fails. */
        for (int i = 0; i < frames; ++i) {
            Slot* frame = NULL;
            if (SLOT_FN(GetFrameFn, stream, 6)(stream, &frame, 5000) != 0 || !frame)
                break;
            /* Adds 1 when the frame is valid (0 means yes) and 256 wide, the width written above,
               else 0. */
            whole += SLOT_FN(IntFn, frame, 5)(frame) == 0 && SLOT_FN(FrameNumberFn, frame, 8)(frame) == 256;
            SLOT_FN(IntFn, frame, 2)(frame);
        }
        check(whole == frames, "every frame whole and of the width written");
        check(SLOT_FN(IntFn, stream, 4)(stream) == 0, "grabbing stopped");
        /* The stream is stopped and released before the camera it was made over is disconnected. */
        SLOT_FN(IntFn, stream, 2)(stream);
    }
    check(SLOT_FN(IntFn, camera, 7)(camera) == 0, "disconnect");
    printf("flat_client: %d of %d frames whole%s\n", whole, frames, failures ? "" : ", all held");
    return failures == 0 ? 0 : 1;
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
    /* The loop asks for the type of each record and keeps the first that answers 0, the GigE type.
       Its index is kept as well, to look at the same position after the second discovery. */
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
    if (getenv("FLAT_CLIENT_FRAMES"))
        return anyCamera(camera, atoi(getenv("FLAT_CLIENT_FRAMES")));
    char key[256];
    /* The key is copied into a buffer of this program, because it is compared again after a later
       discovery and must not depend on the library's storage by then. */
    const char* own = SLOT_FN(TextFn, camera, 5)(camera);
    check(own && strlen(own) < sizeof key, "key");
    snprintf(key, sizeof key, "%s", own ? own : "");
    const char* name = SLOT_FN(TextFn, camera, 4)(camera);
    check(name != NULL, "name");
    check(SLOT_FN(IntFn, camera, 10)(camera) == 0, "interface type");
    /* Camera records live in the library's array, so adding and dropping a reference succeed
       without an effect; the record is still used after this release. */
    check(SLOT_FN(IntFn, camera, 1)(camera) == 0 && SLOT_FN(IntFn, camera, 2)(camera) == 0, "counts do nothing");

    check(SLOT_FN(GetCameraFn, system, 4)(system, key) == camera, "camera by key");
    check(SLOT_FN(GetCameraFn, system, 4)(system, "no such camera") == NULL, "unknown key");

    /* Questions answer 0 for yes and -1 for no, the reverse of a C truth value. */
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

    /* Controls on the camera record; a control's argument record holds the
     * camera record first. */
    struct {
        Slot* pCamera;
    } arg = {camera};
    Slot* format = NULL;
    check(creator((Slot)GENIVOZ_createImageFormatControl)(&arg, &format) == 0 && format, "image format control");
    if (format) {
        WideNode width = SLOT_FN(WideNodeFn, format, 4)(format);
        int64_t value = 0;
        check(width.slot[0] != NULL, "width node");
        check(((SetIntFn)width.slot[4])(&width, 320) == 0, "width written");
        check(((GetIntFn)width.slot[3])(&width, &value) == 0 && value == 320, "width read");
        WideNode pixel = SLOT_FN(WideNodeFn, format, 7)(format);
        char symbol[32];
        /* In: the room in the buffer, 32. Out: the length of the text, 5 for Mono8. The text comes
           without a terminator, so the check compares five bytes with memcmp. */
        uint32_t length = sizeof symbol;
        check(((SetTextFn)pixel.slot[4])(&pixel, "Mono8") == 0, "pixel format written");
        check(((GetTextFn)pixel.slot[3])(&pixel, symbol, &length) == 0 && length == 5 &&
                  memcmp(symbol, "Mono8", 5) == 0,
              "pixel format read");
        check(SLOT_FN(IntFn, format, 2)(format) == 0, "image format released");
    }
    Slot* acquisition = NULL;
    check(creator((Slot)GENIVOZ_createAcquisitionControl)(&arg, &acquisition) == 0 && acquisition,
          "acquisition control");
    if (acquisition) {
        NarrowNode stop = SLOT_FN(NarrowNodeFn, acquisition, 14)(acquisition);
        /* Slot 4 of a command node asks whether it is valid; nothing is executed here. */
        check(stop.slot[0] != NULL && ((CmdFn)stop.slot[4])(&stop) == 0, "trigger software node valid");
        check(SLOT_FN(IntFn, acquisition, 1)(acquisition) == 0, "acquisition held twice");
        /* The count goes from 1 to 2 and back down in these two releases. The && runs them in
           order, and the second one frees the record, so it must be the last use. */
        check(SLOT_FN(IntFn, acquisition, 2)(acquisition) == 0 && SLOT_FN(IntFn, acquisition, 2)(acquisition) == 0,
              "acquisition released");
    }
    Slot* analog = NULL;
    check(creator((Slot)GENIVOZ_createAnalogControl)(&arg, &analog) == 0 && analog, "analog control");
    if (analog) {
        WideNode gamma = SLOT_FN(WideNodeFn, analog, 8)(analog);
        /* Starts below the accepted range, so a getter that reports success without writing a
           value fails the check. */
        double real = -1;
        check(((GetDoubleFn)gamma.slot[3])(&gamma, &real) == 0 && real > 0, "gamma read");
        SLOT_FN(IntFn, analog, 2)(analog);
    }
    Slot* device = NULL;
    check(creator((Slot)GENIVOZ_createDeviceControl)(&arg, &device) == 0 && device, "device control");
    if (device) {
        NarrowNode user = SLOT_FN(NarrowNodeFn, device, 3)(device);
        check(user.slot[0] != NULL, "device user id node");
        SLOT_FN(IntFn, device, 2)(device);
    }
    Slot* transport = NULL;
    check(creator((Slot)GENIVOZ_createTransportLayerControl)(&arg, &transport) == 0 && transport, "transport control");
    if (transport) {
        WideNode delay = SLOT_FN(WideNodeFn, transport, 3)(transport);
        /* 0 is a valid delay, so the start value is -1 to show that something was written. */
        int64_t value = -1;
        check(((GetIntFn)delay.slot[3])(&delay, &value) == 0 && value >= 0, "packet delay read");
        SLOT_FN(IntFn, transport, 2)(transport);
    }

    Slot* sets = NULL;
    check(creator((Slot)GENIVOZ_createUserSetControl)(&arg, &sets) == 0 && sets, "user-set control");
    if (sets) {
        check(SLOT_FN(IntFn, sets, 7)(sets) == 0, "user sets available");
        check(SLOT_FN(UserSetFn, sets, 4)(sets, 5) == -1, "no user set 5");
        check(SLOT_FN(UserSetFn, sets, 4)(sets, 1) == 0, "user set 1 chosen");
        check(SLOT_FN(CurrentSetFn, sets, 6)(sets) == 1, "user set 1 current");
        check(SLOT_FN(IntFn, sets, 3)(sets) == 0, "factory settings");
        SLOT_FN(IntFn, sets, 2)(sets);
    }
    /* Frames by waiting and by the process's callback. */
    struct {
        Slot* pCamera;
        uint16_t channel;
    } streamArg = {camera, 0};
    Slot* stream = NULL;
    check(creator((Slot)GENIVOZ_createStreamSource)(&streamArg, &stream) == 0 && stream, "stream source");
    if (stream) {
        check(SLOT_FN(StartFn, stream, 3)(stream, 0, 0) == 0, "grabbing started");
        check(SLOT_FN(IntFn, stream, 5)(stream) == 0, "grabbing");
        Slot* frame = NULL;
        uint32_t width = 0;
        check(SLOT_FN(GetFrameFn, stream, 6)(stream, &frame, 20000) == 0 && frame, "frame by waiting");
        if (frame) {
            check(SLOT_FN(IntFn, frame, 5)(frame) == 0, "frame valid");
            width = SLOT_FN(FrameNumberFn, frame, 8)(frame);
            check(width > 0, "frame width");
            /* Clone returns the pointer it was given, not a second record, and one release follows
               for the two names. */
            check(SLOT_FN(CloneFn, frame, 3)(frame) == frame, "clone is the same record");
            check(SLOT_FN(FrameNumberFn, frame, 8)(frame) == width && SLOT_FN(IntFn, frame, 5)(frame) == 0,
                  "clone keeps the frame");
            check(SLOT_FN(IntFn, frame, 2)(frame) == 0, "frame released");
        }
        check(SLOT_FN(ProcFn, stream, 7)(stream, onFrame) == 0, "callback attached");
        /* At most 1200 waits of 100 ms, about two minutes, ending as soon as the frame thread has
           counted a frame. */
        for (int waited = 0; waited < 1200 && __atomic_load_n(&delivered, __ATOMIC_SEQ_CST) == 0; ++waited)
            pause_ms(100);
        check(__atomic_load_n(&delivered, __ATOMIC_SEQ_CST) > 0, "frame by callback");
        check(__atomic_load_n(&deliveredWidth, __ATOMIC_SEQ_CST) == width, "callback frame width");
        /* A function that was not attached is refused, and the attached one must still be there
           for the next call to remove. */
        check(SLOT_FN(ProcFn, stream, 8)(stream, neverAttached) == -1, "other callback not detached");
        check(SLOT_FN(ProcFn, stream, 8)(stream, onFrame) == 0, "callback detached");
        check(SLOT_FN(IntFn, stream, 4)(stream) == 0, "grabbing stopped");
        check(SLOT_FN(IntFn, stream, 2)(stream) == 0, "stream released");
    }
    /* Parameter updates as C records after a write. */
    Slot* events = NULL;
    check(creator((Slot)GENIVOZ_createEventSubscribe)(&arg, &events) == 0 && events, "event subscription");
    if (events) {
        check(SLOT_FN(SubscribeFn, events, 5)(events, onParamUpdate) == 0, "parameter updates subscribed");
        check(SLOT_FN(SubscribeFn, events, 4)(events, neverSubscribed) == -1, "other callback not unsubscribed");
        Slot* again = NULL;
        check(creator((Slot)GENIVOZ_createImageFormatControl)(&arg, &again) == 0 && again, "second image format");
        if (again) {
            WideNode width = SLOT_FN(WideNodeFn, again, 4)(again);
            /* The width was 320 since the earlier write, so this changes the value while the
               subscription is in place. */
            check(((SetIntFn)width.slot[4])(&width, 256) == 0, "width written for an update");
            for (int waited = 0; waited < 1200 && __atomic_load_n(&updates, __ATOMIC_SEQ_CST) == 0; ++waited)
                pause_ms(100);
            check(__atomic_load_n(&updates, __ATOMIC_SEQ_CST) > 0, "parameter update delivered");
            /* The 256 bytes were copied raw, so memchr proves that a terminator lies within them
               before they count as text. */
            check(firstName[0] != 0 && memchr(firstName, 0, sizeof firstName) != NULL, "update names a parameter");
            SLOT_FN(IntFn, again, 2)(again);
        }
        check(SLOT_FN(SubscribeFn, events, 6)(events, onParamUpdate) == 0, "parameter updates unsubscribed");
        check(SLOT_FN(IntFn, events, 2)(events) == 0, "event subscription released");
    }

    /* The GigE records' texts, in buffers shared by every record. */
    Slot* gige = NULL;
    Slot* gige2 = NULL;
    check(creator((Slot)GENIVOZ_createGigECamera)(&arg, &gige) == 0 && gige, "GigE camera");
    check(creator((Slot)GENIVOZ_createGigECamera)(&arg, &gige2) == 0 && gige2, "second GigE camera");
    if (gige && gige2) {
        const char* ip = SLOT_FN(TextFn, gige, 3)(gige);
        const char* expected = getenv("GVCAMSIM_IP");
        /* The text is compared before the second record is asked, since the getter writes into a
           buffer it shares between records. An unset variable fails this check rather than
           skipping it. */
        check(ip && expected && strcmp(ip, expected) == 0, "camera address");
        check(SLOT_FN(TextFn, gige2, 3)(gige2) == ip, "one buffer per getter");
        const char* mac = SLOT_FN(TextFn, gige, 6)(gige);
        check(mac && strlen(mac) > 0, "camera MAC address");
        SLOT_FN(IntFn, gige, 2)(gige);
        SLOT_FN(IntFn, gige2, 2)(gige2);
    }
    Slot* card = NULL;
    check(creator((Slot)GENIVOZ_createGigEInterface)(&arg, &card) == 0 && card, "GigE interface");
    if (card) {
        const char* ip = SLOT_FN(TextFn, card, 4)(card);
        const char* expected = getenv("GVCAMSIM_HOST_IP");
        check(ip && expected && strcmp(ip, expected) == 0, "card address");
        SLOT_FN(IntFn, card, 2)(card);
    }
    /* The camera is disconnected after the controls, the stream, the subscription and the GigE
       records made over it have been released. */
    check(SLOT_FN(IntFn, camera, 7)(camera) == 0, "disconnect");
    if (failures == 0)
        printf("flat_client: all held\n");
    return failures == 0 ? 0 : 1;
}
