#include "klgenapi/GenStream.h"

#include "klgenapi/CAPIAdapter/Adapter.h"
#include "klgenapi/GenBuffer.h"
#include "klgenapi/GenError.h"
#include "gigecore/GvcpExchange.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

namespace KLGenApi {

using namespace Detail;
using Corvane::Component::TComPtr;
using Corvane::Vedov::CMutexGuard;
using Corvane::VQGenTL::ITLFrameBuffer;
using Corvane::VQGenTL::ITLStream;

namespace {

// A value or argument the caller passed is refused.
int const kErrArgument = 0x10000004;
// The feature is not in the camera's description or has no value.
int const kErrNoFeature = 0x10000007;
// Nothing came within the time the caller gave.
int const kErrTimeout = 0x10000009;
// A buffer freed already, or never one of this stream's.
int const kErrDeadObject = 0x1000000C;
// The call does not fit the object's state.
int const kErrWrongState = 0x1000000D;
// The transports' code for a camera that no longer answers its controller.
int const kErrCameraLost = Corvane::Vedov::kErrLinkLost;
uint32 const kDefaultCount = 16;
uint32 const kDefaultSize = 0x3F4800;  // 1920 x 1080 x 2
// The camera settles its streaming registers after the channel opens.
unsigned int const kStartDelay = 500;

int64 intValue(IGenDevice* device, char const* name)
{
    IGenParameter* const parameter = device->getParameter(name);
    int64 value = 0;
    if (!parameter || !parameter->getIntValue(value))
        return 0;
    return value;
}

bool executeCommand(IGenDevice* device, char const* name)
{
    IGenParameter* const parameter = device->getParameter(name);
    return parameter && parameter->execute();
}

// Buffers a stop freed stay as objects, their image memory and transport
// buffer gone, until the last few thousand freed after them: a caller that
// still holds one is refused with the reason instead of reading freed
// memory.
TComPtr<ITLFrameBuffer> retireBuffer(CGenBuffer* buffer)
{
    static std::mutex* lock = new std::mutex;
    static std::deque<CGenBuffer*>* kept = new std::deque<CGenBuffer*>;
    TComPtr<ITLFrameBuffer> frame = buffer->retire();
    std::lock_guard<std::mutex> guard(*lock);
    kept->push_back(buffer);
    while (kept->size() > 4096) {
        delete kept->front();
        kept->pop_front();
    }
    return frame;
}

}  // namespace

CGenStream::CGenStream(unsigned short, IGenDevice* device, TComPtr<ITLStream> const& stream)
    : m_device(device), m_stream(stream), m_bufferCount(kDefaultCount), m_bufferSize(kDefaultSize), m_flag(true),
      m_stopping(false)
{
    // However it was made, the flat calls take it, though a destroyed stream
    // had its address.
    Flat::handleMade(static_cast<IGenStream*>(this));
}

CGenStream::~CGenStream()
{
    freePool(false);
    m_retirement.finish();
}

TComPtr<ITLStream> CGenStream::transportStream() const { return m_stream; }

unsigned int CGenStream::pooledBuffers()
{
    CMutexGuard guard(m_lock);
    return static_cast<unsigned int>(m_buffers.size());
}

uint32 CGenStream::getPayloadSize()
{
    if (!m_device) {
        KLGEN_FAIL(reportError, kErrDeadObject, "getPayloadSize: the stream has no device\n");
        return 0;
    }
    IGenParameter* const parameter = m_device->getParameter("PayloadSize");
    int64 value = 0;
    if (!parameter || parameter->getType() != featureInteger || !parameter->getIntValue(value))
        return 0;
    return static_cast<uint32>(value);
}

uint32 CGenStream::getQueuedBufferMax()
{
    if (!m_stream.get()) {
        KLGEN_FAIL(reportError, kErrDeadObject, "getQueuedBufferMax: the stream channel is closed\n");
        return 0;
    }
    unsigned int count = 0;
    m_stream->getQueuedBufferMax(&count);
    return count;
}

bool CGenStream::acquisitionStart()
{
    if (!m_device || !m_stream.get()) {
        KLGEN_FAIL(reportError, kErrDeadObject, "acquisitionStart: the stream channel is closed\n");
        return false;
    }
    // What the last stop handed off is done first.
    m_retirement.finish();
    {
        CMutexGuard guard(m_lock);
        m_stopping = false;
    }
    Corvane::Vedov::CThread::sleep(kStartDelay);

    uint32 const payloadSize = getPayloadSize();
    uint32 const bufferSize = payloadSize ? payloadSize : m_bufferSize;
    uint32 bufferCount = m_bufferCount;
    uint32 const queueMax = getQueuedBufferMax();
    if (queueMax < bufferCount)
        bufferCount = queueMax;
    if (!bufferSize || !bufferCount) {
        KLGEN_FAIL(reportError, kErrArgument,
                   "acquisitionStart: no buffers to queue: %u buffer(s) of %u bytes (setBufferCfg, the camera's "
                   "PayloadSize and the stream's queue limit %u)\n",
                   bufferCount, bufferSize, queueMax);
        return false;
    }

    int64 const width = intValue(m_device, "Width");
    int64 const height = intValue(m_device, "Height");
    uint64 pixelFormat = 0;
    if (IGenParameter* const format = m_device->getParameter("PixelFormat"))
        if (!format->getEnumValue(pixelFormat))
            pixelFormat = 0;
    if (!width || !height || !payloadSize) {
        KLGEN_FAIL(reportError, kErrNoFeature,
                   "acquisitionStart: the camera's Width(%lld), Height(%lld) or PayloadSize(%u) is 0 or unreadable\n",
                   static_cast<long long>(width), static_cast<long long>(height), payloadSize);
        return false;
    }

    for (uint32 i = 0; i < bufferCount; ++i) {
        CGenBuffer* const buffer =
            new (std::nothrow) CGenBuffer(m_device, static_cast<unsigned int>(width), static_cast<unsigned int>(height),
                                          payloadSize, static_cast<unsigned int>(pixelFormat));
        if (buffer) {
            CMutexGuard guard(m_lock);
            m_owned.insert(buffer);
            m_heldAtStop.erase(buffer);
        }
        if (!buffer || !buffer->allocDataMem(bufferSize)) {
            if (buffer) {
                CMutexGuard guard(m_lock);
                m_owned.erase(buffer);
            }
            delete buffer;
            KLGEN_FAIL(reportError, kErrArgument,
                       "acquisitionStart: buffer %u of %u bytes could not be allocated (setBufferCfg or the "
                       "camera's PayloadSize)\n",
                       static_cast<unsigned int>(i), static_cast<unsigned int>(bufferSize));
            return false;
        }
        if (!queueBuffer(buffer)) {
            {
                CMutexGuard guard(m_lock);
                m_buffers.remove(buffer);
                m_owned.erase(buffer);
            }
            buffer->freeDataMem();
            delete buffer;
            KLGEN_LOG(reportError, "acquisitionStart: buffer %u of %u bytes could not be queued\n",
                      static_cast<unsigned int>(i), static_cast<unsigned int>(bufferSize));
            return false;
        }
    }

    m_stream->setPayloadSize(payloadSize);
    m_stream->acquisitionStart(Corvane::VQGenTL::ITLStream::grabOneByOne);
    return executeCommand(m_device, "AcquisitionStart");
}

bool CGenStream::acquisitionStop()
{
    if (!m_device || !m_stream.get()) {
        KLGEN_FAIL(reportError, kErrDeadObject, "acquisitionStop: the stream channel is closed\n");
        return false;
    }
    {
        CMutexGuard guard(m_lock);
        m_stopping = true;
    }
    bool result = true;
    if (IGenParameter* const stop = m_device->getParameter("AcquisitionStop")) {
        // The stop changes nothing when it reaches the camera twice: on a
        // silent link it goes again after milliseconds, not after the answer
        // time-out.
        GigeCore::RepeatableWritesScope repeatable;
        result = stop->execute();
    }
    m_stream->acquisitionStop();
    // The caller does not wait for the pool's memory to be freed.
    freePool(true);
    return result;
}

void CGenStream::freePool(bool inBackground)
{
    std::vector<TComPtr<ITLFrameBuffer>> frames;
    {
        CMutexGuard guard(m_lock);
        for (IGenBuffer* buffer : m_buffers)
            frames.push_back(retireBuffer(static_cast<CGenBuffer*>(buffer)));
        // Buffers out with the caller go too: every call on them is refused
        // from now on, none reads their memory.
        for (IGenBuffer const* owned : m_owned) {
            if (std::find(m_buffers.begin(), m_buffers.end(), owned) != m_buffers.end())
                continue;
            frames.push_back(retireBuffer(static_cast<CGenBuffer*>(const_cast<IGenBuffer*>(owned))));
            m_heldAtStop.insert(owned);
        }
        m_buffers.clear();
        m_owned.clear();
    }
    auto free = [frames]() mutable {
        for (TComPtr<ITLFrameBuffer>& frame : frames)
            if (frame.get())
                frame->freeDataMem();
        frames.clear();
    };
    if (inBackground && !frames.empty())
        m_retirement.retire(free);
    else
        free();
}

bool CGenStream::setTLParamsLocked(int64 value)
{
    IGenParameter* const parameter = m_device ? m_device->getParameter("TLParamsLocked") : nullptr;
    return parameter && parameter->setIntValue(value);
}

bool CGenStream::lockTLParams() { return setTLParamsLocked(1); }

bool CGenStream::unlockTLParams() { return setTLParamsLocked(0); }

bool CGenStream::queueBuffer(IGenBuffer* buffer)
{
    if (!m_stream.get() || !buffer) {
        if (buffer)
            KLGEN_FAIL(reportError, kErrDeadObject, "queueBuffer: the stream channel is closed\n");
        else
            KLGEN_FAIL(reportError, kErrArgument, "queueBuffer: the buffer is null\n");
        return false;
    }
    CGenBuffer* inner = nullptr;
    {
        // Asked by address first: a freed buffer must not be looked into.
        CMutexGuard guard(m_lock);
        if (!m_owned.count(buffer) && m_heldAtStop.erase(buffer)) {
            // Given back after the stop that freed it: nothing to queue.
            return true;
        }
        if (!m_owned.count(buffer)) {
            KLGEN_FAIL(reportError, kErrDeadObject,
                       "queueBuffer: the buffer is none of this stream's: freed by acquisitionStop, or of another "
                       "stream\n");
            return false;
        }
        for (IGenBuffer const* queued : m_buffers) {
            if (queued == buffer) {
                KLGEN_FAIL(reportError, kErrWrongState, "queueBuffer: the buffer is queued already\n");
                return false;
            }
        }
        inner = dynamic_cast<CGenBuffer*>(buffer);
        if (!inner) {
            KLGEN_FAIL(reportError, kErrArgument, "queueBuffer: the buffer is none of this library's\n");
            return false;
        }
        m_buffers.push_back(buffer);
    }
    return m_stream->queueBuffer(inner->frameBuffer());
}

bool CGenStream::getNextBuffer(IGenBuffer** buffer, unsigned int timeout)
{
    if (!buffer) {
        KLGEN_FAIL(reportError, kErrArgument, "getNextBuffer: the buffer argument is null\n");
        return false;
    }
    if (!m_device) {
        KLGEN_FAIL(reportError, kErrDeadObject, "getNextBuffer: the stream channel is closed\n");
        return false;
    }
    // A caller waiting for buffers learns that none will come because the
    // camera went, not only that its wait ran out.
    if (!m_device->isConnected()) {
        KLGEN_FAIL(reportError, kErrCameraLost, "%s", Corvane::Vedov::kLinkLostText);
        return false;
    }
    *buffer = nullptr;
    if (!m_stream.get()) {
        KLGEN_FAIL(reportError, kErrDeadObject, "getNextBuffer: the stream channel is closed\n");
        return false;
    }
    TComPtr<ITLFrameBuffer> filled;
    if (!m_stream->getNextBuffer(filled, timeout) || !filled.get()) {
        if (!m_device->isConnected())
            KLGEN_FAIL(reportError, kErrCameraLost, "%s", Corvane::Vedov::kLinkLostText);
        else
            KLGEN_FAIL(reportError, kErrTimeout, "getNextBuffer: no buffer within %u ms\n", timeout);
        return false;
    }
    CGenBuffer* found = nullptr;
    {
        CMutexGuard guard(m_lock);
        if (m_stopping) {
            // Taken while the stream stops: it stays in the pool the stop
            // frees, and reaches no caller.
            KLGEN_FAIL(reportError, kErrWrongState, "getNextBuffer: the stream is stopping or stopped\n");
            return false;
        }
        for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
            CGenBuffer* const candidate = static_cast<CGenBuffer*>(*it);
            if (candidate->frameBuffer().get() == filled.get()) {
                found = candidate;
                m_buffers.erase(it);
                break;
            }
        }
    }
    if (!found) {
        KLGEN_FAIL(reportError, kErrWrongState, "getNextBuffer: the transport gave back a buffer none of the pool's\n");
        return false;
    }
    found->parseChunkData();
    *buffer = found;
    Corvane::Vedov::setLastError(0);
    return true;
}

uint32 CGenStream::getLostFrameCount()
{
    if (!m_stream.get()) {
        KLGEN_FAIL(reportError, kErrDeadObject, "getLostFrameCount: the stream channel is closed\n");
        return 0;
    }
    unsigned int count = 0;
    m_stream->getLostFrameCount(&count);
    return count;
}

void CGenStream::setBufferCfg(unsigned int count, unsigned int size, bool flag)
{
    m_bufferCount = count;
    m_bufferSize = size;
    m_flag = flag;
}

}  // namespace KLGenApi
