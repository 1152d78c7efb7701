/*
 * Backs the C records for camera event subscriptions and for GigE cameras and interfaces.
 * Subscribing registers a fixed adapter with the class layer and puts the program's callback in a
 * slot shared by the whole process, one per event kind; when an event comes, the adapter turns its
 * argument into a C record and calls whatever the slot then holds. A set per kind remembers which
 * records subscribed, and a mutex per kind guards changes to slot and set. The GigE getters copy
 * their text into static buffers, which the next call of the same getter overwrites.
 */
#include "klsdk/CAPI/EventRecords.h"
#include "klsdk/CAPI/RecordScheme.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

void fillParamUpdateArg(GENIVOZ_ParamUpdateArg* record, SParamUpdataArg const& arg)
{
    // Clearing starts at byte 4, so the fill depends on the record's layout: a field within the
    // first four bytes needs an assignment below. paramAdapter allocates the record uninitialised,
    // and the zeros written here also end the copied names.
    std::memset(reinterpret_cast<unsigned char*>(record) + 4, 0, sizeof *record - 4);
    record->isPoll = arg.isPoll ? 1u : 0u;
    // Names beyond the record's slots are left out; long ones are cut.
    std::size_t const count = std::min<std::size_t>(arg.paramNames.size(), GENIVOZ_PARAM_NAME_MAX);
    for (std::size_t i = 0; i < count; ++i) {
        char const* name = arg.paramNames[i].c_str();
        // One byte of the slot is left for the terminating zero, which memcpy does not write and
        // the clearing above supplies. A name of exactly GENIVOZ_PARAM_NAME_SIZE characters
        // therefore loses its last one.
        std::size_t const length = std::min<std::size_t>(std::strlen(name), GENIVOZ_PARAM_NAME_SIZE - 1);
        std::memcpy(record->paramNames[i], name, length);
    }
    // The number of slots filled, not of names received: with two names more than
    // GENIVOZ_PARAM_NAME_MAX it is still GENIVOZ_PARAM_NAME_MAX, so a program looping up to it
    // stays within the array.
    record->nParamCnt = static_cast<std::uint32_t>(count);
}

void fillStreamArg(GENIVOZ_StreamArg* record, SStreamArg const& arg)
{
    // Here the first eight bytes are outside the clearing, so a field placed there has to be
    // assigned below.
    std::memset(reinterpret_cast<unsigned char*>(record) + 8, 0, sizeof *record - 8);
    record->channel = arg.channel;
    record->blockId = arg.blockId;
    record->timeStamp = arg.timeStamp;
    record->eStreamEventStatus = static_cast<std::uint32_t>(arg.status);
}

namespace {

// The process's callbacks, one per event kind; the adapters read them on
// the event thread.
Vedov::CMutex connectMutex, paramMutex, streamMutex;
// Atomic because the adapters load the slots without the kind's mutex; only subscribe stores to
// them, under it. A slot is null until the kind's first subscription and then holds the latest
// callback for all records: if A subscribes f and then B subscribes g, events of both go to g, and
// A must name g to unsubscribe.
std::atomic<GENIVOZ_ConnectArgProc> connectProc{nullptr};
std::atomic<GENIVOZ_ParamUpdateProc> paramProc{nullptr};
std::atomic<GENIVOZ_StreamArgProc> streamProc{nullptr};
// The records that subscribed each kind, under the kind's mutex: another
// record of the same camera cannot unsubscribe what it never subscribed.
std::set<void const*> connectSubscribers, paramSubscribers, streamSubscribers;

void connectAdapter(SConnectArg const& arg)
{
    GENIVOZ_ConnectArg record;
    record.eventCode = static_cast<std::uint32_t>(arg.event);
    // Loaded once, so the pointer tested is the pointer called even if another thread subscribes
    // in between. Null is possible because subscribe registers the adapter before it stores the
    // callback. The record is on this stack, so the program may use it only until its callback
    // returns.
    if (GENIVOZ_ConnectArgProc proc = connectProc.load())
        callProgram("connect event", [&] { proc(&record); });
}

void paramAdapter(SParamUpdataArg const& arg)
{
    // A quarter of a megabyte: on the heap rather than the event thread's stack.
    std::unique_ptr<GENIVOZ_ParamUpdateArg> record(new (std::nothrow) GENIVOZ_ParamUpdateArg);
    // The nothrow form yields null instead of an exception on the event thread; the event is then
    // logged as failed and dropped.
    if (!record) {
        GENIVOZ_FAIL("alloc memory fail.");
        return;
    }
    fillParamUpdateArg(record.get(), arg);
    if (GENIVOZ_ParamUpdateProc proc = paramProc.load())
        callProgram("parameter update event", [&] { proc(record.get()); });
}

void streamAdapter(SStreamArg const& arg)
{
    GENIVOZ_StreamArg record;
    fillStreamArg(&record, arg);
    if (GENIVOZ_StreamArgProc proc = streamProc.load())
        callProgram("stream event", [&] { proc(&record); });
}

// Returns a counted reference, so the subscription object outlives the caller's use of it. An
// empty pointer means the refusal has been reported already and the caller just returns -1.
Memory::TSharedPtr<IEventSubscribe> subscriptionOf(GENIVOZ_EventSubscribe* thiz, char const* function, int line)
{
    if (!liveRecord(thiz, function, __FILE__, line))
        return Memory::TSharedPtr<IEventSubscribe>();
    RecordBody<IEventSubscribe>* body = static_cast<RecordBody<IEventSubscribe>*>(thiz->priv);
    if (!body || !body->object) {
        refuseCall(kErrDeadObject, __FILE__, function, line, "input param is invalid. thiz has no object.");
        return Memory::TSharedPtr<IEventSubscribe>();
    }
    return body->object;
}

// A subscription the class layer refused fails here too and leaves the
// slot as it was.
template <class Proc, class Arg>
std::int32_t subscribe(GENIVOZ_EventSubscribe* thiz, Proc proc, Vedov::CMutex& mutex, std::atomic<Proc>& slot,
                       std::set<void const*>& subscribers, void (*adapter)(Arg const&),
                       bool (IEventSubscribe::*operation)(Vedov::TFunction1<void, Arg const&> const&),
                       char const* function, int line)
{
    if (!liveRecord(thiz, function, __FILE__, line))
        return -1;
    if (!proc) {
        refuseCall(kErrArgument, __FILE__, function, line, "input param is invalid. proc is NULL.");
        return -1;
    }
    Memory::TSharedPtr<IEventSubscribe> events = subscriptionOf(thiz, function, line);
    if (!events)
        return -1;
    // Comes before the slot is touched, so a refusal here leaves the earlier callback in force. It
    // also runs outside the mutex.
    if (!((*events).*operation)(Vedov::TFunction1<void, Arg const&>(adapter)))
        return -1;
    CMutexGuard guard(mutex);
    slot.store(proc);
    // A set holds a record once, however often it subscribes, so a single successful unsubscribe
    // removes it and a second one is refused.
    subscribers.insert(thiz);
    return succeed();
}

template <class Proc, class Arg>
std::int32_t unsubscribe(GENIVOZ_EventSubscribe* thiz, Proc proc, Vedov::CMutex& mutex, std::atomic<Proc>& slot,
                         std::set<void const*>& subscribers, void (*adapter)(Arg const&),
                         bool (IEventSubscribe::*operation)(Vedov::TFunction1<void, Arg const&> const&),
                         char const* function, int line)
{
    if (!liveRecord(thiz, function, __FILE__, line))
        return -1;
    if (!proc) {
        refuseCall(kErrArgument, __FILE__, function, line, "input param is invalid. proc is NULL.");
        return -1;
    }
    Memory::TSharedPtr<IEventSubscribe> events = subscriptionOf(thiz, function, line);
    if (!events)
        return -1;
    // Held over the comparison, the class layer's call and the erase, so no other call can change
    // the slot or the set between the checks and the removal.
    CMutexGuard guard(mutex);
    if (proc != slot.load()) {
        refuseCall(kErrWrongState, __FILE__, function, line,
                   "fun has not been register. proc is not the one subscribed.");
        return -1;
    }
    // The set is asked first: for a record that is not in it, the class layer's operation is not
    // called at all. The adapter must be the one given to subscribe for this kind.
    if (!subscribers.count(thiz) || !((*events).*operation)(Vedov::TFunction1<void, Arg const&>(adapter))) {
        refuseCall(kErrWrongState, __FILE__, function, line, "proc was not subscribed through this record.");
        return -1;
    }
    // The slot keeps its callback, since other records of this kind may still deliver through it.
    subscribers.erase(thiz);
    return succeed();
}

std::int32_t subscribeConnectArgs(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ConnectArgProc proc)
{
    // Mutex, slot, set and adapter must all be of one kind. A slot of another kind, or an adapter
    // that does not fit the operation, fails to compile; a wrong mutex or set has the right type
    // and would go unnoticed.
    return subscribe(thiz, proc, connectMutex, connectProc, connectSubscribers, &connectAdapter,
                     &IEventSubscribe::subscribeConnectArgs, __func__, __LINE__);
}
std::int32_t unsubscribeConnectArgs(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ConnectArgProc proc)
{
    return unsubscribe(thiz, proc, connectMutex, connectProc, connectSubscribers, &connectAdapter,
                       &IEventSubscribe::unsubscribeConnectArgs, __func__, __LINE__);
}
std::int32_t subscribeParamUpdate(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ParamUpdateProc proc)
{
    return subscribe(thiz, proc, paramMutex, paramProc, paramSubscribers, &paramAdapter,
                     &IEventSubscribe::subscribeParamUpdate, __func__, __LINE__);
}
std::int32_t unsubscribeParamUpdate(GENIVOZ_EventSubscribe* thiz, GENIVOZ_ParamUpdateProc proc)
{
    return unsubscribe(thiz, proc, paramMutex, paramProc, paramSubscribers, &paramAdapter,
                       &IEventSubscribe::unsubscribeParamUpdate, __func__, __LINE__);
}
std::int32_t subscribeStreamArg(GENIVOZ_EventSubscribe* thiz, GENIVOZ_StreamArgProc proc)
{
    return subscribe(thiz, proc, streamMutex, streamProc, streamSubscribers, &streamAdapter,
                     &IEventSubscribe::subscribeStreamArg, __func__, __LINE__);
}
std::int32_t unsubscribeStreamArg(GENIVOZ_EventSubscribe* thiz, GENIVOZ_StreamArgProc proc)
{
    return unsubscribe(thiz, proc, streamMutex, streamProc, streamSubscribers, &streamAdapter,
                       &IEventSubscribe::unsubscribeStreamArg, __func__, __LINE__);
}

// Records of this file answer a null record with their own message.
template <class Object, class Record>
std::int32_t countedAddRef(Record* thiz)
{
    return addRefRecordWith<Object>(thiz, "thiz  is null.");
}
template <class Object, class Record>
std::int32_t countedRelease(Record* thiz)
{
    return releaseRecordWith<Object>(thiz, "thiz  is null.");
}

// A subscription record's last release forgets what it subscribed: a new
// record at its address has subscribed nothing.
std::int32_t subscriptionRelease(GENIVOZ_EventSubscribe* thiz)
{
    std::int32_t const result = countedRelease<IEventSubscribe, GENIVOZ_EventSubscribe>(thiz);
    // A release that succeeds but leaves other references keeps the entries: with two references
    // the first call changes nothing here. After the last one thiz serves purely as an address and
    // must not be dereferenced.
    if (result == 0 && !isLive(thiz)) {
        Vedov::CMutex* const mutexes[] = {&connectMutex, &paramMutex, &streamMutex};
        std::set<void const*>* const sets[] = {&connectSubscribers, &paramSubscribers, &streamSubscribers};
        // The two arrays run in the same order, so each set is changed under its own mutex, and
        // just one is held at a time. Erasing an address a set does not hold does nothing, so the
        // kinds need not be known.
        for (int i = 0; i < 3; ++i) {
            CMutexGuard guard(*mutexes[i]);
            sets[i]->erase(thiz);
        }
    }
    return result;
}

void fillSubscription(GENIVOZ_EventSubscribe* record)
{
    record->addRef = &countedAddRef<IEventSubscribe, GENIVOZ_EventSubscribe>;
    // Not the plain countedRelease the GigE records use, which would leave the record's address in
    // the subscriber sets.
    record->release = &subscriptionRelease;
    record->subscribeConnectArgs = &subscribeConnectArgs;
    record->unsubscribeConnectArgs = &unsubscribeConnectArgs;
    record->subscribeParamUpdate = &subscribeParamUpdate;
    record->unsubscribeParamUpdate = &unsubscribeParamUpdate;
    record->subscribeStreamArg = &subscribeStreamArg;
    record->unsubscribeStreamArg = &unsubscribeStreamArg;
}

// GigE getters share one buffer per getter and record kind.
template <class Object, class Record>
char const* gigeText(Record* thiz, Vedov::CString (Object::*getter)(), char (&buffer)[256], char const* function,
                     int line)
{
    if (!liveRecord(thiz, function, __FILE__, line))
        return nullptr;
    RecordBody<Object>* body = static_cast<RecordBody<Object>*>(thiz->priv);
    // A camera of another bus has no GigE object to ask.
    if (!body || !body->object) {
        refuseCall(kErrArgument, __FILE__, function, line, "input param is invalid. thiz names no GigE camera.");
        return nullptr;
    }
    Memory::TSharedPtr<Object> object = body->object;
    // The getter's string is a temporary that lives to the end of this statement, so it is copied
    // out before it goes.
    copyGigEText(buffer, ((*object).*getter)());
    return succeed(static_cast<char const*>(buffer));
}

// The buffer is static inside each generated function, so getIpAddress of a camera and of an
// interface have separate ones. A program must copy the text before it calls the same getter
// again, even for another record. The name serves as function, method and reported name alike.
#define GIGE_GETTER(Record, Object, name)                                                                              \
    char const* name(Record* thiz)                                                                                     \
    {                                                                                                                  \
        static char buffer[256];                                                                                       \
        return gigeText<Object>(thiz, &Object::name, buffer, __func__, __LINE__);                                      \
    }

namespace CameraOps {
GIGE_GETTER(GENIVOZ_GigECamera, IGigECamera, getIpAddress)
GIGE_GETTER(GENIVOZ_GigECamera, IGigECamera, getSubnetMask)
GIGE_GETTER(GENIVOZ_GigECamera, IGigECamera, getGateway)
GIGE_GETTER(GENIVOZ_GigECamera, IGigECamera, getMacAddress)

std::int32_t forceIpAddress(GENIVOZ_GigECamera* thiz, char const* ip, char const* mask, char const* gateway)
{
    if (!GENIVOZ_LIVE(thiz))
        return -1;
    if (!ip || !mask || !gateway) {
        // Names the first missing one in parameter order: with ip given but mask and gateway both
        // null, the message says subnetMask. Null is all that is checked here; the texts go on to
        // the camera object as they are.
        GENIVOZ_MISUSE(kErrArgument, "input param is invalid. %s is NULL.",
                       !ip     ? "ipAddress"
                       : !mask ? "subnetMask"
                               : "gateway");
        return -1;
    }
    RecordBody<IGigECamera>* body = static_cast<RecordBody<IGigECamera>*>(thiz->priv);
    if (!body || !body->object) {
        GENIVOZ_MISUSE(kErrArgument, "input param is invalid. thiz names no GigE camera.");
        return -1;
    }
    Memory::TSharedPtr<IGigECamera> camera = body->object;
    if (!camera->forceIpAddress(ip, mask, gateway)) {
        // Reported as a failure and not as misuse, since the arguments passed the checks and it
        // was the operation that did not succeed.
        GENIVOZ_FAIL("forceIpAddress fail.");
        return -1;
    }
    return succeed();
}

void fill(GENIVOZ_GigECamera* record)
{
    record->addRef = &countedAddRef<IGigECamera, GENIVOZ_GigECamera>;
    record->release = &countedRelease<IGigECamera, GENIVOZ_GigECamera>;
    record->getIpAddress = &getIpAddress;
    record->getSubnetMask = &getSubnetMask;
    record->getGateway = &getGateway;
    record->getMacAddress = &getMacAddress;
    record->forceIpAddress = &forceIpAddress;
}
}  // namespace CameraOps

namespace InterfaceOps {
GIGE_GETTER(GENIVOZ_GigEInterface, IGigEInterface, getDescription)
GIGE_GETTER(GENIVOZ_GigEInterface, IGigEInterface, getIpAddress)
GIGE_GETTER(GENIVOZ_GigEInterface, IGigEInterface, getSubnetMask)
GIGE_GETTER(GENIVOZ_GigEInterface, IGigEInterface, getGateway)
GIGE_GETTER(GENIVOZ_GigEInterface, IGigEInterface, getMacAddress)

void fill(GENIVOZ_GigEInterface* record)
{
    record->addRef = &countedAddRef<IGigEInterface, GENIVOZ_GigEInterface>;
    record->release = &countedRelease<IGigEInterface, GENIVOZ_GigEInterface>;
    record->getDescription = &getDescription;
    record->getIpAddress = &getIpAddress;
    record->getSubnetMask = &getSubnetMask;
    record->getGateway = &getGateway;
    record->getMacAddress = &getMacAddress;
}
}  // namespace InterfaceOps

CreatorMessages const kMessages = {"input param is invalid.", "input param is invalid.", "alloc memory fail."};

}  // namespace

void copyGigEText(char (&buffer)[256], Vedov::CString const& text)
{
    // Clearing all 256 bytes removes the rest of a longer earlier text and supplies the
    // terminating zero. A text of 300 characters is cut to 255, with the zero at index 255.
    std::memset(buffer, 0, sizeof buffer);
    std::size_t const length = std::min<std::size_t>(std::strlen(text.c_str()), sizeof buffer - 1);
    std::memcpy(buffer, text.c_str(), length);
}

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;

extern "C" GENIVOZ_API std::int32_t GENIVOZ_createEventSubscribe(GENIVOZ_EventSubscribeArg const* pArg,
                                                                 GENIVOZ_EventSubscribe** ppEventSubscribe)
{
    return Flat::createRecord<IEventSubscribe>(
        pArg, ppEventSubscribe, Flat::kMessages, &Flat::fillSubscription,
        [](CSystem& system, TSharedPtr<ICamera> const& camera) { return system.createEventSubscribe(camera); },
        __FILE__, __func__, __LINE__);
}

extern "C" GENIVOZ_API std::int32_t GENIVOZ_createGigECamera(GENIVOZ_GigECameraArg const* pArg,
                                                             GENIVOZ_GigECamera** ppGigECamera)
{
    return Flat::createRecord<IGigECamera>(
        pArg, ppGigECamera, Flat::kMessages, &Flat::CameraOps::fill,
        [](CSystem&, TSharedPtr<ICamera> const& camera) { return IGigECamera::getInstance(camera); }, __FILE__,
        __func__, __LINE__);
}

extern "C" GENIVOZ_API std::int32_t GENIVOZ_createGigEInterface(GENIVOZ_GigEInterfaceArg const* pArg,
                                                                GENIVOZ_GigEInterface** ppGigEInterface)
{
    return Flat::createRecord<IGigEInterface>(
        pArg, ppGigEInterface, Flat::kMessages, &Flat::InterfaceOps::fill,
        [](CSystem&, TSharedPtr<ICamera> const& camera) { return IGigEInterface::getInstance(camera); }, __FILE__,
        __func__, __LINE__);
}
