#pragma once

// What every record of the function interface shares: the private body
// with its count, the create procedure over a camera record, addRef and
// release, the error log and the scoped lock.

#include "klsdk/CAPI/GenIVozFlat.h"
#include "klsdk/Interface/System.h"

#include "Memory/SharedPtr.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"

#include <atomic>
#include <map>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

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
};
template <class Node>
struct NodeHolderOf : NodeHolder {
    explicit NodeHolderOf(Node const& value) : node(value) {}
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
        if (!slot)
            slot.reset(new NodeHolderOf<Node>(make()));
        return &static_cast<NodeHolderOf<Node>*>(slot.get())->node;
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
std::int32_t addRefRecord(void* thiz)
{
    RecordBody<Object>* body = thiz ? static_cast<RecordBody<Object>*>(static_cast<RecordHead*>(thiz)->body) : nullptr;
    if (!body) {
        GENIVOZ_FAIL("input param is invalid.");
        return -1;
    }
    body->refCount.fetch_add(1);
    return 0;
}

template <class Object>
std::int32_t releaseRecord(void* thiz)
{
    RecordBody<Object>* body = thiz ? static_cast<RecordBody<Object>*>(static_cast<RecordHead*>(thiz)->body) : nullptr;
    if (!body) {
        GENIVOZ_FAIL("input param is invalid.");
        return -1;
    }
    // Only the decrement that reaches zero frees: of two racing releases
    // exactly one sees it.
    if (body->refCount.fetch_sub(1) - 1 == 0) {
        delete body;
        std::free(thiz);
    }
    return 0;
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
        logFailure(file, function, line, "%s", pArg ? messages.nullResult : messages.nullArgument);
        return -1;
    }
    // Without a camera record there is nothing to build on.
    if (!pArg->pCamera) {
        logFailure(file, function, line, "camera is NULL.");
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
    head->addRef(record);
    *ppRecord = record;
    return 0;
}

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane
