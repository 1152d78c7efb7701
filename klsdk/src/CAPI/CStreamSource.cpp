/*
 * Puts frames and stream sources behind C records of function pointers. A frame reaches the caller
 * in two ways: getFrame asks the source with a timeout, or the source calls frameAdapter, which
 * passes the frame to the attached proc. Both wrap it through newFrameRecord and leave the
 * receiver with one reference to release. Frame records count their references here under
 * liveMutex(), while source records leave that to shared helpers. The proc is one for the process,
 * not one per source, so frames of different sources arrive at the same function.
 */
#include "klsdk/CAPI/FrameRecords.h"
#include "klsdk/CAPI/RecordScheme.h"

#include <algorithm>
#include <cstring>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

namespace {

// The count starts at 0 and newFrameRecord raises it to 1 through addRef, so a new record carries
// exactly one reference.
struct FrameBody {
    CFrame frame;
    std::atomic<std::int32_t> refCount{0};
};

// Gives a plain pointer and takes no reference, so the caller must keep its own reference to the
// record until the call is over.
FrameBody* frameBodyOf(GENIVOZ_Frame* thiz, char const* function, int line)
{
    if (!liveRecord(thiz, function, __FILE__, line))
        return nullptr;
    FrameBody* body = static_cast<FrameBody*>(thiz->priv);
    if (!body)
        refuseCall(kErrDeadObject, __FILE__, function, line, "pFrameBody is null.");
    return body;
}

#define FRAME_BODY(thiz) frameBodyOf((thiz), __func__, __LINE__)

std::int32_t frameAddRef(GENIVOZ_Frame* thiz)
{
    // One lock covers both the live check and the increment. Without it, a last release on another
    // thread could retire the record between the two.
    std::lock_guard<std::mutex> guard(liveMutex());
    if (!thiz || !isLiveLocked(thiz)) {
        refuseCall(kErrDeadObject, __FILE__, "addRef", __LINE__, "%s",
                   thiz ? "the frame was released already" : "thiz  is null.");
        return -1;
    }
    FrameBody* body = static_cast<FrameBody*>(thiz->priv);
    if (!body) {
        refuseCall(kErrDeadObject, __FILE__, "addRef", __LINE__, "input param is invalid. thiz has no body.");
        return -1;
    }
    body->refCount.fetch_add(1);
    Vedov::setLastError(0);
    return 0;
}

std::int32_t frameRelease(GENIVOZ_Frame* thiz)
{
    FrameBody* body = nullptr;
    {
        std::lock_guard<std::mutex> guard(liveMutex());
        if (!thiz || !isLiveLocked(thiz)) {
            refuseCall(kErrDeadObject, __FILE__, "release", __LINE__, "%s",
                       thiz ? "the frame was released already" : "thiz  is null.");
            return -1;
        }
        body = static_cast<FrameBody*>(thiz->priv);
        if (!body) {
            refuseCall(kErrDeadObject, __FILE__, "release", __LINE__, "input param is invalid. thiz has no body.");
            return -1;
        }
        // fetch_sub returns the old count, hence the extra - 1. From 2 the result is 1 and the
        // record stays; from 1 it is 0 and the record is retired below.
        if (body->refCount.fetch_sub(1) - 1 != 0) {
            Vedov::setLastError(0);
            return 0;
        }
        // Still under the lock, so no other thread can find the record live once its body is about
        // to go.
        thiz->priv = nullptr;
        retireLocked(thiz);
    }
    // Deleted after the lock is dropped, so that the frame's destructor does not hold up other
    // threads waiting for liveMutex().
    delete body;
    Vedov::setLastError(0);
    return 0;
}

GENIVOZ_Frame* frameClone(GENIVOZ_Frame* thiz)
{
    FrameBody* body = FRAME_BODY(thiz);
    if (!body)
        return nullptr;
    // The clone replaces the frame inside the same record. The pointer returned is thiz itself
    // with its count unchanged, so it does not call for a second release.
    body->frame = body->frame.clone();
    return succeed(thiz);
}

void frameReset(GENIVOZ_Frame* thiz)
{
    if (FrameBody* body = FRAME_BODY(thiz)) {
        body->frame.reset();
        succeed();
    }
}

// A status and not a truth value: 0 means valid, while -1 stands for both an invalid frame and a
// refused record.
std::int32_t frameValid(GENIVOZ_Frame* thiz)
{
    FrameBody* body = FRAME_BODY(thiz);
    return body && body->frame.valid() ? 0 : -1;
}

// Passes on the frame's own pointer with no copy made here, so it should not be used beyond the
// frame that the record holds; clone, reset and the last release all end or replace that frame.
std::uint8_t const* getImage(GENIVOZ_Frame* thiz)
{
    FrameBody* body = FRAME_BODY(thiz);
    return body ? body->frame.getImage() : nullptr;
}

// The frame's own getters leave the last error, cleared or set.
#define FRAME_NUMBER(name, type, failure)                                                                              \
    type name(GENIVOZ_Frame* thiz)                                                                                     \
    {                                                                                                                  \
        FrameBody* body = FRAME_BODY(thiz);                                                                            \
        return body ? static_cast<type>(body->frame.name()) : (failure);                                               \
    }

// Each name is both the function defined here and the CFrame method it calls, so the spelling must
// match the class. The last column is the answer for a refused record; where it is 0, only the
// last error tells a refusal from a real 0.
FRAME_NUMBER(getFrameStatus, std::uint32_t, 0)
FRAME_NUMBER(getImageWidth, std::uint32_t, 0)
FRAME_NUMBER(getImageHeight, std::uint32_t, 0)
FRAME_NUMBER(getImageSize, std::uint32_t, 0)
FRAME_NUMBER(getImagePixelFormat, std::uint32_t, 0xFFFFFFFFu)
FRAME_NUMBER(getImageTimeStamp, std::uint64_t, 0)
FRAME_NUMBER(getBlockId, std::uint64_t, 0)
FRAME_NUMBER(getChunkCount, std::uint32_t, 0)

std::int32_t getPayLoadTypes(GENIVOZ_Frame* thiz, std::uint32_t* pPayloadTypes, std::uint32_t* pCnt)
{
    if (!thiz) {
        GENIVOZ_MISUSE(kErrDeadObject, "thiz is null.");
        return -1;
    }
    if (!pPayloadTypes || !pCnt) {
        GENIVOZ_MISUSE(kErrArgument, "pPayloadTypes or pCnt is null. %s is NULL.",
                       !pPayloadTypes ? "pPayloadTypes" : "pCnt");
        return -1;
    }
    FrameBody* body = FRAME_BODY(thiz);
    if (!body)
        return -1;
    Vedov::TVector<CFrame::EPayloadType> types;
    if (!body->frame.getPayLoadTypes(types)) {
        GENIVOZ_FAIL("getPayLoadTypes fail.");
        return -1;
    }
    std::uint32_t written = 0;
    // *pCnt is the array's room on entry and the number written on return. With 5 types and room
    // for 3, the first 3 are written, *pCnt stays 3 and the call succeeds, so a full array may
    // mean that there were more.
    for (std::size_t i = 0; i < types.size() && written < *pCnt; ++i)
        pPayloadTypes[written++] = static_cast<std::uint32_t>(types[i]);
    *pCnt = written;
    return succeed();
}

std::int32_t getChunkDataByIndex(GENIVOZ_Frame* thiz, std::uint32_t index, std::uint32_t* pChunkID,
                                 char (*pValues)[256], std::uint32_t* pCnt)
{
    if (!thiz) {
        GENIVOZ_MISUSE(kErrDeadObject, "thiz is null.");
        return -1;
    }
    if (!pChunkID || !pValues || !pCnt) {
        GENIVOZ_MISUSE(kErrArgument, "input param is null. %s is NULL.",
                       !pChunkID  ? "pChunkID"
                       : !pValues ? "pValues"
                                  : "pCnt");
        return -1;
    }
    FrameBody* body = FRAME_BODY(thiz);
    if (!body)
        return -1;
    Vedov::TVector<Vedov::CString> values;
    unsigned int chunkId = 0;
    if (!body->frame.getChunkDataByIndex(index, chunkId, values)) {
        GENIVOZ_FAIL("getChunkDataByIndex fail.");
        return -1;
    }
    *pChunkID = chunkId;
    // Each text fits its slot with its terminating zero; longer ones are cut.
    std::uint32_t written = 0;
    // *pCnt counts slots of 256 bytes, not bytes, and values beyond the last slot are dropped
    // without an error.
    for (std::size_t i = 0; i < values.size() && written < *pCnt; ++i, ++written) {
        // A text of 300 characters keeps its first 255, and the zero goes to index 255, the last
        // byte of the slot.
        std::size_t const length = std::min<std::size_t>(std::strlen(values[i].c_str()), 255);
        std::memcpy(pValues[written], values[i].c_str(), length);
        pValues[written][length] = '\0';
    }
    *pCnt = written;
    return succeed();
}

// The process's frame callback: the last one attached.
Vedov::CMutex frameProcMutex;
// Atomic because frameAdapter reads it without frameProcMutex. The mutex serves attach and detach,
// so a frame being delivered does not wait for either of them.
std::atomic<GENIVOZ_FrameProc> frameProc{nullptr};

void frameAdapter(CFrame const& frame)
{
    GENIVOZ_Frame* record = newFrameRecord(frame);
    if (!record)
        return;
    // The record and its one reference pass to proc, which must release it. With no proc attached
    // nobody else knows the record, so the adapter releases it itself.
    GENIVOZ_FrameProc proc = frameProc.load();
    if (proc)
        proc(record);
    else
        record->release(record);
}

IStreamSource::FrameProc adapterProc() { return IStreamSource::FrameProc(&frameAdapter); }

// The stream object behind a record, held for one call.
Memory::TSharedPtr<IStreamSource> sourceOf(GENIVOZ_StreamSource* thiz, char const* function, int line)
{
    if (!liveRecord(thiz, function, __FILE__, line, "thiz is invalid."))
        return Memory::TSharedPtr<IStreamSource>();
    RecordBody<IStreamSource>* body = static_cast<RecordBody<IStreamSource>*>(thiz->priv);
    if (!body || !body->object) {
        refuseCall(kErrDeadObject, __FILE__, function, line, "pStreamSourceBody is null.");
        return Memory::TSharedPtr<IStreamSource>();
    }
    // The copy of the shared pointer keeps the stream object alive through the call, even if the
    // record is released meanwhile.
    return body->object;
}

#define SOURCE_OF(thiz) sourceOf((thiz), __func__, __LINE__)

std::int32_t sourceAddRef(GENIVOZ_StreamSource* thiz)
{
    return addRefRecordWith<IStreamSource>(thiz, "thiz  is null.");
}

std::int32_t sourceRelease(GENIVOZ_StreamSource* thiz)
{
    return releaseRecordWith<IStreamSource>(thiz, "thiz  is null.");
}

std::int32_t startGrabbing(GENIVOZ_StreamSource* thiz, std::uint64_t maxImagesGrabbed, std::uint32_t strategy)
{
    // Refused before the source is asked: it would grab by a strategy it
    // has no name for.
    if (!GENIVOZ_LIVE(thiz))
        return -1;
    // The strategy is unsigned, so one upper comparison is enough: 2 passes and 3 is refused. The
    // cast to EGrabStrategy below relies on it.
    if (strategy > CInternalStreamSource::grabLatestImages) {
        GENIVOZ_REFUSE("grab strategy %u is none of 0 (one by one), 1 (latest only), 2 (latest images).", strategy);
        return -1;
    }
    Memory::TSharedPtr<IStreamSource> source = SOURCE_OF(thiz);
    if (!source)
        return -1;
    return outcome(
        source->startGrabbing(maxImagesGrabbed, static_cast<CInternalStreamSource::EGrabStrategy>(strategy)));
}

std::int32_t stopGrabbing(GENIVOZ_StreamSource* thiz)
{
    Memory::TSharedPtr<IStreamSource> source = SOURCE_OF(thiz);
    return outcome(source && source->stopGrabbing());
}

std::int32_t isGrabbing(GENIVOZ_StreamSource* thiz)
{
    Memory::TSharedPtr<IStreamSource> source = SOURCE_OF(thiz);
    // Here 0 means yes. An idle source and a refused record both give -1.
    return source && source->isGrabbing() ? 0 : -1;
}

std::int32_t getFrame(GENIVOZ_StreamSource* thiz, GENIVOZ_Frame** ppFrame, std::uint32_t timeoutMilliseconds)
{
    if (!ppFrame) {
        GENIVOZ_MISUSE(kErrArgument, "input param is invalid. ppFrame is NULL.");
        return -1;
    }
    Memory::TSharedPtr<IStreamSource> source = SOURCE_OF(thiz);
    CFrame frame;
    // On a failure *ppFrame is left as it was, so the caller should look at the result before
    // using the pointer.
    if (!source || !source->getFrame(frame, timeoutMilliseconds))
        return -1;
    GENIVOZ_Frame* record = newFrameRecord(frame);
    if (!record)
        return -1;
    *ppFrame = record;
    return succeed();
}

std::int32_t attachGrabbing(GENIVOZ_StreamSource* thiz, GENIVOZ_FrameProc proc)
{
    if (!liveRecord(thiz, __func__, __FILE__, __LINE__, "thiz is invalid."))
        return -1;
    if (!proc) {
        GENIVOZ_MISUSE(kErrArgument, "input param is invalid. proc is NULL.");
        return -1;
    }
    Memory::TSharedPtr<IStreamSource> source = SOURCE_OF(thiz);
    if (!source)
        return -1;
    // The proc is stored only after the source has accepted the adapter, so a failed attach leaves
    // the earlier proc in place. A frame that arrives between the two steps goes to the earlier
    // proc, or is released if there was none.
    if (!source->attachGrabbing(adapterProc()))
        return -1;
    CMutexGuard guard(frameProcMutex);
    frameProc.store(proc);
    return succeed();
}

std::int32_t detachGrabbing(GENIVOZ_StreamSource* thiz, GENIVOZ_FrameProc proc)
{
    if (!liveRecord(thiz, __func__, __FILE__, __LINE__, "thiz is invalid."))
        return -1;
    if (!proc) {
        GENIVOZ_MISUSE(kErrArgument, "input param is invalid. proc is NULL.");
        return -1;
    }
    Memory::TSharedPtr<IStreamSource> source = SOURCE_OF(thiz);
    if (!source)
        return -1;
    CMutexGuard guard(frameProcMutex);
    // Only the proc attached last can be detached: after attaching A and then B, detaching A is
    // refused. The mutex is held from this comparison to the end, so no attach can change the proc
    // in between.
    if (proc != frameProc.load()) {
        GENIVOZ_MISUSE(kErrWrongState, "proc is not attached.");
        return -1;
    }
    if (!source->detachGrabbing(adapterProc())) {
        GENIVOZ_FAIL("detachGrabbing fail.");
        return -1;
    }
    return succeed();
}

// Sets the operations only and leaves priv alone; sourceOf expects to find a
// RecordBody<IStreamSource> there.
void fillSource(GENIVOZ_StreamSource* record)
{
    record->addRef = &sourceAddRef;
    record->release = &sourceRelease;
    record->startGrabbing = &startGrabbing;
    record->stopGrabbing = &stopGrabbing;
    record->isGrabbing = &isGrabbing;
    record->getFrame = &getFrame;
    record->attachGrabbing = &attachGrabbing;
    record->detachGrabbing = &detachGrabbing;
}

}  // namespace

GENIVOZ_Frame* newFrameRecord(CFrame const& frame)
{
    GENIVOZ_Frame* record = static_cast<GENIVOZ_Frame*>(std::calloc(1, sizeof(GENIVOZ_Frame)));
    if (!record) {
        GENIVOZ_FAIL("alloc memory fail.");
        return nullptr;
    }
    FrameBody* body = new (std::nothrow) FrameBody;
    if (!body) {
        GENIVOZ_FAIL("alloc memory fail.");
        std::free(record);
        return nullptr;
    }
    body->frame = frame;
    record->addRef = &frameAddRef;
    record->release = &frameRelease;
    record->clone = &frameClone;
    record->reset = &frameReset;
    record->valid = &frameValid;
    record->getImage = &getImage;
    record->getFrameStatus = &getFrameStatus;
    record->getImageWidth = &getImageWidth;
    record->getImageHeight = &getImageHeight;
    record->getImageSize = &getImageSize;
    record->getImagePixelFormat = &getImagePixelFormat;
    record->getImageTimeStamp = &getImageTimeStamp;
    record->getBlockId = &getBlockId;
    record->getPayLoadTypes = &getPayLoadTypes;
    record->getChunkCount = &getChunkCount;
    record->getChunkDataByIndex = &getChunkDataByIndex;
    record->priv = body;
    // The order matters: frameAddRef refuses a record that is not yet live or has no body, so priv
    // is set and the record entered before the first reference is taken.
    enterLive(record);
    record->addRef(record);
    return record;
}

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane

using namespace Corvane::GenIVoz;

extern "C" GENIVOZ_API std::int32_t GENIVOZ_createStreamSource(GENIVOZ_StreamSourceArg const* pArg,
                                                               GENIVOZ_StreamSource** ppStreamSource)
{
    static Flat::CreatorMessages const messages = {"input param is invalid.", "input param is invalid.",
                                                   "alloc memory fail."};
    // Read before createRecord sees pArg, so a null pArg has to be tolerated here; the 0 only
    // keeps this line from dereferencing it.
    unsigned short const channel = pArg ? pArg->channelId : 0;
    return Flat::createRecord<IStreamSource>(
        pArg, ppStreamSource, messages, &Flat::fillSource,
        [channel](CSystem& system, Corvane::Memory::TSharedPtr<ICamera> const& camera) {
            return system.createStreamSource(camera, channel);
        },
        __FILE__, __func__, __LINE__);
}
