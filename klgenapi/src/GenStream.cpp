#include "klgenapi/GenStream.h"

#include "klgenapi/GenBuffer.h"
#include "klgenapi/GenError.h"

#include "Vedov/Thread.h"

#include <new>

namespace KLGenApi {

using namespace Detail;
using Corvane::Component::TComPtr;
using Corvane::Vedov::CMutexGuard;
using Corvane::VQGenTL::ITLFrameBuffer;
using Corvane::VQGenTL::ITLStream;

namespace {

int const kErrParam = 0x10000007;
// A buffer freed already, or never one of this stream's.
int const kErrDeadObject = 0x1000000C;
// The call does not fit the object's state.
int const kErrWrongState = 0x1000000D;
// The transports' code for a camera that no longer answers its controller.
int const kErrCameraLost = 0x20000012;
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

}  // namespace

CGenStream::CGenStream(unsigned short, IGenDevice* device, TComPtr<ITLStream> const& stream)
    : m_device(device), m_stream(stream), m_bufferCount(kDefaultCount), m_bufferSize(kDefaultSize), m_flag(true)
{}

CGenStream::~CGenStream() { freePool(); }

TComPtr<ITLStream> CGenStream::transportStream() const { return m_stream; }

unsigned int CGenStream::pooledBuffers()
{
    CMutexGuard guard(m_lock);
    return static_cast<unsigned int>(m_buffers.size());
}

uint32 CGenStream::getPayloadSize()
{
    if (!m_device) {
        KLGEN_FAIL(reportError, kErrParam, "m_pGenDevice is NULL.\n");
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
        KLGEN_FAIL(reportError, kErrParam, "m_StreamPtr is NULL.\n");
        return 0;
    }
    unsigned int count = 0;
    m_stream->getQueuedBufferMax(&count);
    return count;
}

bool CGenStream::acquisitionStart()
{
    if (!m_device || !m_stream.get()) {
        KLGEN_FAIL(reportError, kErrParam, "NULL == m_pGenDevice || NULL == m_StreamPtr.\n");
        return false;
    }
    Corvane::Vedov::CThread::sleep(kStartDelay);

    uint32 const payloadSize = getPayloadSize();
    uint32 const bufferSize = payloadSize ? payloadSize : m_bufferSize;
    uint32 bufferCount = m_bufferCount;
    uint32 const queueMax = getQueuedBufferMax();
    if (queueMax < bufferCount)
        bufferCount = queueMax;
    if (!bufferSize || !bufferCount) {
        KLGEN_LOG(reportError, "nBufferSize: %d, nBufferCount: %d.\n", static_cast<int>(bufferSize),
                  static_cast<int>(bufferCount));
        return false;
    }

    int64 const width = intValue(m_device, "Width");
    int64 const height = intValue(m_device, "Height");
    uint64 pixelFormat = 0;
    if (IGenParameter* const format = m_device->getParameter("PixelFormat"))
        if (!format->getEnumValue(pixelFormat))
            pixelFormat = 0;
    if (!width || !height || !payloadSize) {
        KLGEN_LOG(reportError, "nWidth: %lld, nHeight: %lld, nPayloadSize: %u.\n", static_cast<long long>(width),
                  static_cast<long long>(height), payloadSize);
        return false;
    }

    for (uint32 i = 0; i < bufferCount; ++i) {
        CGenBuffer* const buffer =
            new (std::nothrow) CGenBuffer(m_device, static_cast<unsigned int>(width), static_cast<unsigned int>(height),
                                          payloadSize, static_cast<unsigned int>(pixelFormat));
        if (buffer) {
            CMutexGuard guard(m_lock);
            m_owned.insert(buffer);
        }
        if (!buffer || !buffer->allocDataMem(bufferSize)) {
            if (buffer) {
                CMutexGuard guard(m_lock);
                m_owned.erase(buffer);
            }
            delete buffer;
            KLGEN_LOG(reportError, "allocDataMem error. index: %d, nBufferSize: %d.\n", static_cast<int>(i),
                      static_cast<int>(bufferSize));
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
            KLGEN_LOG(reportError, "queueBuffer error. index: %d, nBufferSize: %d.\n", static_cast<int>(i),
                      static_cast<int>(bufferSize));
            return false;
        }
    }

    m_stream->setPayloadSize(payloadSize);
    m_stream->acquisitionStart();
    return executeCommand(m_device, "AcquisitionStart");
}

bool CGenStream::acquisitionStop()
{
    if (!m_device || !m_stream.get()) {
        KLGEN_FAIL(reportError, kErrParam, "m_pGenDevice(%p) is NULL or m_StreamPtr(%p) is NULL.\n",
                   static_cast<void*>(m_device), static_cast<void*>(m_stream.get()));
        return false;
    }
    bool result = true;
    if (IGenParameter* const stop = m_device->getParameter("AcquisitionStop"))
        result = stop->execute();
    m_stream->acquisitionStop();
    freePool();
    return result;
}

void CGenStream::freePool()
{
    CMutexGuard guard(m_lock);
    for (IGenBuffer* buffer : m_buffers) {
        static_cast<CGenBuffer*>(buffer)->freeDataMem();
        delete buffer;
    }
    m_buffers.clear();
    // Buffers out with the caller are the caller's from now on.
    m_owned.clear();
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
        KLGEN_FAIL(reportError, kErrParam, "queueBuffer: %s\n",
                   buffer ? "the stream has no transport stream" : "the buffer is null");
        return false;
    }
    CGenBuffer* inner = nullptr;
    {
        // Asked by address first: a freed buffer must not be looked into.
        CMutexGuard guard(m_lock);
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
            KLGEN_FAIL(reportError, kErrParam, "queueBuffer: the buffer is none of this library's\n");
            return false;
        }
        m_buffers.push_back(buffer);
    }
    return m_stream->queueBuffer(inner->frameBuffer());
}

bool CGenStream::getNextBuffer(IGenBuffer** buffer, unsigned int timeout)
{
    if (!buffer || !m_device)
        return false;
    // A caller waiting for buffers learns that none will come because the
    // camera went, not only that its wait ran out.
    if (!m_device->isConnected()) {
        KLGEN_FAIL(reportError, kErrCameraLost,
                   "the device is not connected: its link is lost or it was closed, no buffer\n");
        return false;
    }
    *buffer = nullptr;
    if (!m_stream.get()) {
        KLGEN_FAIL(reportError, kErrParam, "m_StreamPtr is NULL.\n");
        return false;
    }
    TComPtr<ITLFrameBuffer> filled;
    if (!m_stream->getNextBuffer(filled, timeout) || !filled.get()) {
        if (!m_device->isConnected())
            KLGEN_FAIL(reportError, kErrCameraLost,
                       "the device is not connected: its link is lost or it was closed, no buffer\n");
        return false;
    }
    CGenBuffer* found = nullptr;
    {
        CMutexGuard guard(m_lock);
        for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
            CGenBuffer* const candidate = static_cast<CGenBuffer*>(*it);
            if (candidate->frameBuffer().get() == filled.get()) {
                found = candidate;
                m_buffers.erase(it);
                break;
            }
        }
    }
    if (found) {
        found->parseChunkData();
        *buffer = found;
    }
    return found != nullptr;
}

uint32 CGenStream::getLostFrameCount()
{
    if (!m_stream.get()) {
        KLGEN_FAIL(reportError, kErrParam, "m_StreamPtr is NULL.\n");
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
