#pragma once

// What every record of the function interface shares: the private body
// with its count, the create procedure over a camera record, addRef and
// release, the error log and the scoped lock.

#include "klsdk/CAPI/GenIVozFlat.h"
#include "klsdk/Interface/System.h"
#include "klsdk/ProcSignal.h"

#include "Memory/SharedPtr.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"

#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

// "file(function[line]),  message\n" at the error level: callers of the
// function interface see only -1, the log tells them why.
void logFailure(char const* file, char const* function, int line, char const* format, ...) VEDOV_PRINTF_FORMAT(4, 5);

#define GENIVOZ_FAIL(...) ::Corvane::GenIVoz::Flat::logFailure(__FILE__, __func__, __LINE__, __VA_ARGS__)

// A value the caller passed that the interface refuses: logged as above and
// left as the calling thread's last error, code 0x10000004 with the message
// as its text, for GENIVOZ_getLastError.
void refuseValue(char const* file, char const* function, int line, char const* format, ...) VEDOV_PRINTF_FORMAT(4, 5);

#define GENIVOZ_REFUSE(...) ::Corvane::GenIVoz::Flat::refuseValue(__FILE__, __func__, __LINE__, __VA_ARGS__)

// A call the interface refuses on its own (a null, released or unknown
// record, a null argument): logged as above and left as the calling
// thread's last error with the text "call: message".
void refuseCall(int code, char const* file, char const* call, int line, char const* format, ...)
    VEDOV_PRINTF_FORMAT(5, 6);

#define GENIVOZ_MISUSE(code, ...)                                                                                      \
    ::Corvane::GenIVoz::Flat::refuseCall((code), __FILE__, __func__, __LINE__, __VA_ARGS__)

int const kErrArgument = 0x10000004;
int const kErrDeadObject = 0x1000000C;
int const kErrWrongState = 0x1000000D;

// A call that succeeds leaves no earlier failure behind, neither the
// caller's nor one the SDK met and got over on its way: the thread's last
// error is 0 after it. Questions that answer yes or no do not pass here.
inline std::int32_t succeed()
{
    Vedov::setLastError(0);
    return 0;
}
template <class Value>
Value succeed(Value value)
{
    Vedov::setLastError(0);
    return value;
}
// 0 when the class call succeeded (it cleared the last error itself, and
// this clears what came after it), -1 with the class call's error.
inline std::int32_t outcome(bool done) { return done ? succeed() : -1; }

// Records and the node objects that node records point at, once freed, are
// remembered until a new one takes their address: a call on one (a double
// release, a call after the release) is refused instead of reading freed
// memory.
void enterLive(void const* object);
void leaveLive(void const* object);
bool isLive(void const* object);
std::mutex& liveMutex();
bool isLiveLocked(void const* object);
void leaveLiveLocked(void const* object);
// A record's last release: marked released, its memory freed later.
void retireLocked(void* record);

// Refuses a call on a record that is null or not live; true when it may go on.
bool liveRecord(void const* record, char const* call, char const* file, int line,
                char const* nullMessage = "thiz is null.");

#define GENIVOZ_LIVE(record) ::Corvane::GenIVoz::Flat::liveRecord((record), __func__, __FILE__, __LINE__)

// Calls a callback of the program on an SDK thread: an exception it throws
// stays here, logged with its message and left as the thread's last error.
template <class Call>
void callProgram(char const* callback, Call call)
{
    try {
        call();
    } catch (std::exception const& failure) {
        refuseCall(kErrCallbackThrew, __FILE__, callback, __LINE__, "the callback threw \"%s\"; the events go on.",
                   failure.what());
    } catch (...) {
        refuseCall(kErrCallbackThrew, __FILE__, callback, __LINE__,
                   "the callback threw an exception of no standard type; the events go on.");
    }
}

// Holds one mutex for the whole of a scope, early returns included.
class CMutexGuard {
public:
    explicit CMutexGuard(Vedov::CMutex& mutex) : m_mutex(&mutex) { m_mutex->enter(); }
    ~CMutexGuard() { m_mutex->leave(); }
    CMutexGuard(CMutexGuard const&) = delete;
    CMutexGuard& operator=(CMutexGuard const&) = delete;

private:
    Vedov::CMutex* m_mutex;
};

// A node object that a feature operation handed out, kept by the body.
struct NodeHolder {
    virtual ~NodeHolder() {}
    virtual void const* address() const = 0;
};
template <class Node>
struct NodeHolderOf : NodeHolder {
    explicit NodeHolderOf(Node const& value) : node(value) {}
    void const* address() const override { return &node; }
    Node node;
};

template <class Object>
struct RecordBody {
    Memory::TSharedPtr<Object> object;
    std::atomic<std::int32_t> refCount{0};

    // The node object of one feature, made on its first call: node records
    // point at it, so it stays at one address as long as the body lives.
    template <class Node, class Make>
    Node* nodeFor(int feature, Make make)
    {
        CMutexGuard guard(m_nodesMutex);
        std::unique_ptr<NodeHolder>& slot = m_nodes[feature];
        if (!slot) {
            slot.reset(new NodeHolderOf<Node>(make()));
            enterLive(&static_cast<NodeHolderOf<Node>*>(slot.get())->node);
        }
        return &static_cast<NodeHolderOf<Node>*>(slot.get())->node;
    }

    RecordBody() = default;
    RecordBody(RecordBody const&) = delete;
    RecordBody& operator=(RecordBody const&) = delete;
    // Node records of this body answer "released" from now on.
    ~RecordBody()
    {
        for (auto& entry : m_nodes)
            leaveLive(entry.second->address());
    }

private:
    Vedov::CMutex m_nodesMutex;
    std::map<int, std::unique_ptr<NodeHolder>> m_nodes;
};

// Every record begins with these three slots.
struct RecordHead {
    void* body;
    std::int32_t (*addRef)(void* thiz);
    std::int32_t (*release)(void* thiz);
};

template <class Record>
RecordHead* headOf(Record* record)
{
    return reinterpret_cast<RecordHead*>(record);
}

template <class Object>
std::int32_t addRefRecordWith(void* thiz, char const* nullMessage)
{
    std::lock_guard<std::mutex> guard(liveMutex());
    if (!thiz || !isLiveLocked(thiz)) {
        refuseCall(kErrDeadObject, __FILE__, "addRef", __LINE__, "%s",
                   thiz ? "the record was released already" : nullMessage);
        return -1;
    }
    RecordBody<Object>* body = static_cast<RecordBody<Object>*>(static_cast<RecordHead*>(thiz)->body);
    if (!body) {
        refuseCall(kErrDeadObject, __FILE__, "addRef", __LINE__, "input param is invalid. thiz has no body.");
        return -1;
    }
    body->refCount.fetch_add(1);
    Vedov::setLastError(0);
    return 0;
}

template <class Object>
std::int32_t addRefRecord(void* thiz)
{
    return addRefRecordWith<Object>(thiz, "input param is invalid. thiz is NULL.");
}

template <class Object>
std::int32_t releaseRecordWith(void* thiz, char const* nullMessage)
{
    RecordBody<Object>* body = nullptr;
    {
        // Only the decrement that reaches zero frees, and it takes the
        // record out of the live ones first: of two racing releases
        // exactly one frees, and a release after that is refused.
        std::lock_guard<std::mutex> guard(liveMutex());
        if (!thiz || !isLiveLocked(thiz)) {
            refuseCall(kErrDeadObject, __FILE__, "release", __LINE__, "%s",
                       thiz ? "the record was released already" : nullMessage);
            return -1;
        }
        body = static_cast<RecordBody<Object>*>(static_cast<RecordHead*>(thiz)->body);
        if (!body) {
            refuseCall(kErrDeadObject, __FILE__, "release", __LINE__, "input param is invalid. thiz has no body.");
            return -1;
        }
        if (body->refCount.fetch_sub(1) - 1 != 0) {
            Vedov::setLastError(0);
            return 0;
        }
        static_cast<RecordHead*>(thiz)->body = nullptr;
        retireLocked(thiz);
    }
    delete body;
    Vedov::setLastError(0);
    return 0;
}

template <class Object>
std::int32_t releaseRecord(void* thiz)
{
    return releaseRecordWith<Object>(thiz, "input param is invalid. thiz is NULL.");
}

// The messages a creator logs for its own failures.
struct CreatorMessages {
    char const* nullArgument;
    char const* nullResult;
    char const* recordAllocation;
};

// Builds a record of Record's fixed size on the camera that the argument's
// first member names. fillSlots writes the operation slots; make builds the
// class object from the system and the camera.
template <class Object, class Record, class Arg, class FillSlots, class Make>
std::int32_t createRecord(Arg const* pArg, Record** ppRecord, CreatorMessages const& messages, FillSlots fillSlots,
                          Make make, char const* file, char const* function, int line)
{
    if (!pArg || !ppRecord) {
        // GENIVOZ_createStreamSource's result is ppStreamSource, and so on.
        char const prefix[] = "GENIVOZ_create";
        std::string const result = std::strncmp(function, prefix, sizeof prefix - 1) == 0
                                       ? std::string("pp") + (function + sizeof prefix - 1)
                                       : std::string("the result pointer");
        refuseCall(kErrArgument, file, function, line, "%s %s is NULL.",
                   pArg ? messages.nullResult : messages.nullArgument, pArg ? result.c_str() : "pArg");
        return -1;
    }
    // Without a camera record there is nothing to build on.
    if (!pArg->pCamera) {
        refuseCall(kErrArgument, file, function, line, "camera is NULL. pArg->pCamera is NULL.");
        return -1;
    }
    Record* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    if (!record) {
        logFailure(file, function, line, "%s", messages.recordAllocation);
        return -1;
    }
    RecordHead* head = headOf(record);
    head->addRef = &addRefRecord<Object>;
    head->release = &releaseRecord<Object>;
    fillSlots(record);
    RecordBody<Object>* body = new (std::nothrow) RecordBody<Object>;
    if (!body) {
        logFailure(file, function, line, "alloc memory fail.");
        std::free(record);
        return -1;
    }
    GENIVOZ_Camera* cameraRecord = pArg->pCamera;
    char const* key = cameraRecord && cameraRecord->getKey ? cameraRecord->getKey(cameraRecord) : nullptr;
    CSystem& system = CSystem::getInstance();
    {
        // A key that names no camera gives an empty pointer; the object is
        // built on it all the same and its features answer invalid nodes.
        Memory::TSharedPtr<ICamera> camera = system.getCameraPtr(key);
        body->object = make(system, camera);
    }
    head->body = body;
    enterLive(record);
    head->addRef(record);
    *ppRecord = record;
    return 0;
}

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane
