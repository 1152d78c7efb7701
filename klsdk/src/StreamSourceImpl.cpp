/*
 * Grabs images from one stream channel of a camera and hands them out as frames, to callers
 * waiting in getFrame or to callbacks on a frame thread. A thin facade forwards to a shared
 * engine, which opens the channel, fills a buffer pool, starts stream and camera, and undoes this
 * on stop. A frame borrows its buffer and keeps the engine alive; dropping it queues the buffer
 * again or, if its channel has gone, frees it. Where locks nest, the order is delivery, state,
 * channel, pool, stream pointer.
 */
#include "klsdk/StreamSourceImpl.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/FrameDesc.h"

#include "klsdk/EventFactory.h"
#include "klsdk/GenProtocol.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/ParameterNode.h"
#include "klsdk/SdkLog.h"
#include "klsdk/SdkUtils.h"

#include "Component/ComponentHelper.h"
#include "Vedov/SystemCall.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;
using Detail::logLevelInfo;
using Detail::logLevelWarn;

namespace {

// The transports' code for a camera that no longer answers its controller.
int const kErrCameraLost = Vedov::kErrLinkLost;

// Frame threads whose engine ended on the thread itself: a thread object
// cannot wait for its own body, so it is kept here and freed once the body
// has returned. It lives as long as the process: a frame thread may bury
// itself while the program ends, after the exit handlers that would destroy
// a static object have run.
class CThreadGraveyard {
public:
    // The initialiser of a local static runs once even if several threads arrive together. The
    // static is a plain pointer, so nothing destroys the object it points to at exit.
    static CThreadGraveyard& instance()
    {
        static CThreadGraveyard* const graveyard = [] {
            CThreadGraveyard* made = new CThreadGraveyard;
            // The threads buried by then are waited for as the program ends;
            // the graveyard itself stays for any that bury themselves later.
            std::atexit([] { instance().reap(); });
            return made;
        }();
        return *graveyard;
    }
    // Takes ownership of the thread object. The caller runs on that very thread, so it cannot be
    // over yet; a later burial or reap frees it. Finished threads are collected under the lock but
    // deleted after it, so that no other burial has to wait for a delete.
    void bury(Vedov::CThreadLite* thread)
    {
        std::vector<Vedov::CThreadLite*> over;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // The index moves on only when nothing was erased: with A over and B running, erasing
            // A moves B to index 0, which is looked at next.
            for (std::size_t i = 0; i < m_threads.size();) {
                if (m_threads[i]->isThreadOver()) {
                    over.push_back(m_threads[i]);
                    m_threads.erase(m_threads.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    ++i;
                }
            }
            m_threads.push_back(thread);
        }
        for (std::size_t i = 0; i < over.size(); ++i)
            delete over[i];
    }

private:
    // Runs at program exit. The list is swapped out so that the mutex is free during the deletes,
    // which may wait for a thread to end; a thread burying itself meanwhile would otherwise be
    // held up on the mutex.
    void reap()
    {
        std::vector<Vedov::CThreadLite*> buried;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            buried.swap(m_threads);
        }
        for (std::size_t i = 0; i < buried.size(); ++i)
            delete buried[i];
    }

    std::mutex m_mutex;
    std::vector<Vedov::CThreadLite*> m_threads;
};

// Declares a strong reference under the given name, which holds the camera until the enclosing
// scope ends, or logs the text and makes the calling function return result. It expands to several
// statements, so it needs a braced scope, and text must be a string literal because the newline is
// joined to it.
#define STREAM_NEED_CAMERA(camera, text, result)                                                                       \
    Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();                                                      \
    if (!camera) {                                                                                                     \
        KLSDK_LOG(logLevelError, text "\n");                                                                           \
        return result;                                                                                                 \
    }

// The same pattern for the stream wrapper, read through currentStream because another thread may
// replace m_tlStream meanwhile. The reference keeps the wrapper alive, but does not keep the
// channel from being released.
#define STREAM_NEED_STREAM(stream, text, result)                                                                       \
    Memory::TSharedPtr<CTLStreamWrap> stream = currentStream();                                                        \
    if (!stream) {                                                                                                     \
        KLSDK_LOG(logLevelError, text "\n");                                                                           \
        return result;                                                                                                 \
    }

}  // namespace

// ---- facade ----------------------------------------------------------------

CInternalStreamSource::CInternalStreamSource(Memory::TSharedPtr<CInternalCamera> const& camera, unsigned short channel)
    : m_impl(Impl::create(camera, channel))
{}

// Gives up the facade's share of the engine. Frames the caller still holds own a share too, so the
// engine and its thread end with the last of them.
CInternalStreamSource::~CInternalStreamSource() {}

#define FACADE_NEED_IMPL(result)                                                                                       \
    if (!m_impl) {                                                                                                     \
        KLSDK_LOG(logLevelError, "m_impl is NULL\n");                                                                  \
        return result;                                                                                                 \
    }

// A maximum of 0 means no limit. With any other value the engine stops the grab itself on the
// frame that reaches it.
bool CInternalStreamSource::startGrabbing(Vedov::UInt64 maxImagesGrabbed, EGrabStrategy strategy)
{
    FACADE_NEED_IMPL(false)
    return m_impl->startGrabbingImpl(maxImagesGrabbed, strategy);
}

bool CInternalStreamSource::stopGrabbing()
{
    FACADE_NEED_IMPL(false)
    return m_impl->stopGrabbingImpl();
}

bool CInternalStreamSource::attachGrabbing(FrameProc proc)
{
    FACADE_NEED_IMPL(false)
    return m_impl->attachGrabbing(proc);
}

bool CInternalStreamSource::detachGrabbing(FrameProc proc)
{
    FACADE_NEED_IMPL(false)
    return m_impl->detachGrabbing(proc);
}

bool CInternalStreamSource::isGrabbing()
{
    FACADE_NEED_IMPL(false)
    return m_impl->isGrabbing();
}

// The frame is assigned only on success, so after a false result it still holds what it held
// before.
bool CInternalStreamSource::getFrame(CFrame& frame, unsigned int timeoutMilliseconds) const
{
    FACADE_NEED_IMPL(false)
    return m_impl->getFrame(frame, timeoutMilliseconds);
}

unsigned int CInternalStreamSource::getLostFrameCount() const
{
    // The engine's count starts out as an unsigned int, so narrowing it back loses nothing.
    FACADE_NEED_IMPL(0)
    return static_cast<unsigned int>(m_impl->getLostFrameCountImpl());
}

// ---- engine ----------------------------------------------------------------

Memory::TSharedPtr<CInternalStreamSource::Impl>
CInternalStreamSource::Impl::create(Memory::TSharedPtr<CInternalCamera> const& camera, unsigned short channel)
{
    // The engine needs a pointer to itself for its frames and its thread, and m_self can be set
    // only once a shared pointer owns the object, so this cannot happen in the constructor.
    // Without a camera the engine is returned with neither m_self nor a thread, and a start on it
    // fails at the camera check.
    Memory::TSharedPtr<Impl> engine(new Impl(camera, channel));
    if (!camera) {
        KLSDK_LOG(logLevelError, "cameraPtr is NULL\n");
        return engine;
    }
    engine->m_self = engine;
    // The thread gets a bare engine pointer, which adds no share. A counted one held by the thread
    // would keep the engine from ever ending.
    engine->m_frameThread.reset(
        new Vedov::CThreadLite(Vedov::TFunction1<void, Vedov::CThreadLite&>(&Impl::frameThreadProc, engine.get()),
                               "sendAsynFrameQueueThread", 64, 0, 0));
    engine->m_frameThread->createThread();
    return engine;
}

// Sets plain state only: no stream is opened and no camera feature is read before the first start.
// The camera is kept as a weak reference, so the engine does not prolong its life.
CInternalStreamSource::Impl::Impl(Memory::TSharedPtr<CInternalCamera> const& camera, unsigned short channel)
    : m_channel(channel), m_defaultBufferSize(4147200), m_maxBufferCount(16), m_useMinBufferSize(true), m_width(0),
      m_height(0), m_pixelFormat(0), m_payloadSize(0), m_maxFrames(0), m_frameCount(0), m_channelOpen(false),
      m_grabbing(false), m_linkLost(false), m_frameSignal(4), m_threadRunning(false), m_hasProcs(false), m_wakeup(0),
      m_stopAsked(false)
{
    if (camera) {
        m_tlDevice = implOf(camera)->getTLDevice();
        m_camera = camera;
    }
}

// The channel is released last, when the frame thread has either ended or is the one running this
// destructor, because its loop uses the stream, the pool and the mutexes. No buffer is lent at
// this point, since each frame holds a share of the engine, so the whole pool can be freed.
CInternalStreamSource::Impl::~Impl()
{
    if (m_frameThread) {
        if (Vedov::CThread::getCurrentThreadID() == m_frameThread->getThreadID()) {
            // The last frame or the last owner went on the frame thread
            // itself: its loop ends on its own, without anyone joining it.
            m_frameThread->cancelThread();
            CThreadGraveyard::instance().bury(m_frameThread.release());
        } else {
            // Told to end before it is woken: an idle loop ends at once
            // rather than at the end of its next wait.
            m_ending = true;
            m_wakeup.post();
            if (!m_frameThread->isThreadOver())
                m_frameThread->destroyThread();
            m_frameThread.reset();
        }
    }
    releaseStreamChannel();
}

// Closes a grab whose device is gone or no longer connected. An expired camera counts as lost too.
// True is returned only by the call that closes the grab; later calls find m_grabbing cleared and
// return false. The caller must hold m_stateMutex, because several state fields change together
// here.
bool CInternalStreamSource::Impl::endLostGrab()
{
    if (!m_grabbing)
        return false;
    Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();
    Memory::TSharedPtr<CTLDeviceWrap> device =
        camera ? implOf(camera)->getTLDevice().lock() : Memory::TSharedPtr<CTLDeviceWrap>();
    if (device && device->isConnected())
        return false;
    // Nothing is asked of a camera that cannot be reached: only this side
    // of the grab is closed, so that a camera that comes back can be
    // grabbed from again.
    KLSDK_LOG(logLevelWarn, "the camera's link is lost, grabbing ended\n");
    // Lowered first, so that the frame thread begins no further wait on a channel that is about to
    // be released.
    m_threadRunning = false;
    if (Memory::TSharedPtr<CTLStreamWrap> stream = currentStream())
        stream->acquisitionStop();
    releaseStreamChannel();
    m_grabbing = false;
    m_linkLost = true;
    return true;
}

// Opens the channel if needed, starts the transfer, locks the camera's transport parameters and
// then lets the frame thread run. m_stateMutex is held throughout, so a stop or a state query from
// another thread waits for the outcome. m_grabbing is set only after all the steps have succeeded.
bool CInternalStreamSource::Impl::startGrabbingImpl(Vedov::UInt64 maxFrames, EGrabStrategy strategy)
{
    std::lock_guard<std::recursive_mutex> state(m_stateMutex);
    endLostGrab();
    if (m_grabbing) {
        KLSDK_FAIL(logLevelError, Detail::kErrWrongState, "startGrabbing: the stream is already grabbing\n");
        return false;
    }
    // The channel an earlier stop handed off is closed first: its receiver
    // and the new one never share the port.
    retirement().finish();
    {
        // While this flag is up, getFrameFromProtocolStack sends buffers back instead of making
        // frames, so the value left by the last stop has to be cleared before new images arrive.
        std::lock_guard<std::mutex> pool(m_poolMutex);
        m_stopAsked = false;
    }
    {
        Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock();
        if (!camera) {
            KLSDK_FAIL(logLevelError, Detail::kErrCameraGone, "startGrabbing: the camera could not be found\n");
            return false;
        }
        if (!camera->isConnected()) {
            KLSDK_FAIL(logLevelError, Detail::kErrWrongState, "startGrabbing: the camera is not connected\n");
            return false;
        }
    }
    m_maxFrames = maxFrames;
    // Each start with a maximum counts its own frames.
    m_frameCount = 0;
    {
        std::lock_guard<std::recursive_mutex> channel(m_channelMutex);
        // A channel left by a start that failed before its pool was made
        // is of no use: it is released and opened afresh.
        if (!currentStream() || !m_channelOpen) {
            if (m_channelOpen || currentStream())
                releaseStreamChannel();
            m_channelOpen = false;
            if (!createStreamChannel())
                return false;
            // Set only after createStreamChannel has succeeded, pool included. A normal stop
            // clears both the flag and the stream, so the next start opens a new channel and reads
            // size and format again.
            m_channelOpen = true;
        }
    }
    if (!excuteStart(strategy)) {
        KLSDK_LOG(logLevelError, "excute start failed\n");
        return false;
    }
    if (!streamParamLocked()) {
        KLSDK_LOG(logLevelError, "lock paramter failed\n");
        // Acquisition runs by now; a start that reports failure must not
        // leave it running.
        executeCommand("AcquisitionStop");
        // Stopping the camera and the stream is not enough here: the release that follows also
        // empties the pool, so that the next start begins without this channel.
        if (Memory::TSharedPtr<CTLStreamWrap> stream = currentStream())
            stream->acquisitionStop();
        releaseStreamChannel();
        return false;
    }
    m_grabbing = true;
    // The new grab reports its own link loss and its own callback errors, so both records are
    // emptied. The post wakes a frame thread that is idling; without it the first callback could
    // be held up until that wait runs out.
    m_linkLost = false;
    m_thrownTold = 0;
    m_threadRunning = true;
    m_wakeup.post();
    return true;
}

// Obtains the stream from the manager, reads the payload size and geometry from the camera and
// fills the pool. On failure an opened stream may stay set while m_channelOpen is false; the next
// start recognises that combination and releases it first. The geometry is read here only, and
// copied from the members into each frame.
bool CInternalStreamSource::Impl::createStreamChannel()
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is not exist", false)
    Memory::TSharedPtr<CTLStreamWrap> opened;
    // Cleared so that, after a failure, an error set by the manager can be told from one left by
    // an earlier call.
    Vedov::setLastError(0);
    if (!CStreamSourceManager::getInstance().getTLStream(camera, opened, m_channel)) {
        KLSDK_LOG(logLevelError, "TL stream has been created.\n");
        // The manager says why where it can; a failure it left untold is
        // told here.
        if (Vedov::getLastError() == 0)
            KLSDK_FAIL(logLevelError, Detail::kErrWrongState, "startGrabbing: stream channel(%u) could not be opened\n",
                       static_cast<unsigned int>(m_channel));
        return false;
    }
    setStream(opened);
    // The engine keeps just the weak reference given to setStream, so the wrapper's life rests
    // with its other owners.
    opened.reset();
    m_payloadSize = static_cast<unsigned int>(getPayLoadSize());
    if (m_payloadSize == 0) {
        KLSDK_LOG(logLevelError, "invalid pay load size\n");
        return false;
    }
    // With m_useMinBufferSize set, a small payload is raised to m_defaultBufferSize: 1000000 bytes
    // become 4147200, while 6000000 stay as they are. The buffer count is the smaller of the
    // stream's limit and m_maxBufferCount, 16 as constructed: a limit of 8 gives 8 buffers, one of
    // 64 gives 16.
    Vedov::UInt64 size = m_payloadSize;
    unsigned int const streamMax = getMaxDefaultBufferCnt();
    unsigned int const count = streamMax < m_maxBufferCount ? streamMax : m_maxBufferCount;
    if (m_useMinBufferSize && size < m_defaultBufferSize)
        size = m_defaultBufferSize;
    if (size == 0 || count == 0) {
        KLSDK_LOG(logLevelError, "realSize: %d, realCount: %d.\n", static_cast<int>(size), static_cast<int>(count));
        return false;
    }
    m_width = static_cast<unsigned int>(getImageWidth());
    m_height = static_cast<unsigned int>(getImageHight());
    if (m_width == 0 || m_height == 0) {
        KLSDK_LOG(logLevelError, "invalid arguement,imageHight=%lld,imageWith==%lld\n",
                  static_cast<long long>(m_height), static_cast<long long>(m_width));
        return false;
    }
    m_pixelFormat = getPixelFormat();
    STREAM_NEED_STREAM(stream, "TL Stream is no longer exists", false)
    if (!createBufferPool(count, size)) {
        KLSDK_LOG(logLevelError, "create buffer pool failed\n");
        return false;
    }
    // The stream is told the true payload size, not the raised buffer size.
    stream->setPayloadSize(m_payloadSize);
    return true;
}

// Turns the weak reference into a strong one under m_tlStreamMutex, so that a setStream on another
// thread cannot change it halfway. The result is empty when no channel is set or the wrapper has
// died, so callers have to test it.
Memory::TSharedPtr<CTLStreamWrap> CInternalStreamSource::Impl::currentStream() const
{
    std::lock_guard<std::mutex> guard(m_tlStreamMutex);
    return m_tlStream.lock();
}

void CInternalStreamSource::Impl::setStream(Memory::TWeakPtr<CTLStreamWrap> const& stream)
{
    std::lock_guard<std::mutex> guard(m_tlStreamMutex);
    m_tlStream = stream;
}

GigeCore::Retirement& CInternalStreamSource::Impl::retirement()
{
    return CStreamSourceManager::getInstance().retirement();
}

// The quick end of a channel after a successful stop: the engine's own state is detached here,
// while closing the stream and freeing the memory are handed to the retirement. Inside that work
// the stream is released before the buffers are freed, since it was the one filling them.
void CInternalStreamSource::Impl::retireStreamChannel()
{
    std::lock_guard<std::recursive_mutex> channel(m_channelMutex);
    Memory::TSharedPtr<CTLStreamWrap> stream = currentStream();
    std::vector<BufferPtr> unused;
    {
        std::lock_guard<std::mutex> pool(m_poolMutex);
        unused = emptyPoolLocked(stream);
    }
    setStream(Memory::TWeakPtr<CTLStreamWrap>());
    m_channelOpen = false;
    // The work owns what it touches: the stream and the unused buffers; no
    // part of the engine.
    CStreamSourceManager* const manager = &CStreamSourceManager::getInstance();
    manager->retirement().retire([manager, stream, unused]() mutable {
        if (stream)
            manager->releaseTLStream(stream);
        stream.reset();
        for (std::size_t i = 0; i < unused.size(); ++i)
            unused[i]->freeDataMem();
        unused.clear();
    });
}

// Ends the channel on the calling thread, for a lost link, a failed start, leftovers found by the
// next start, and the destructor. With nothing open it finds an empty pool and no stream, and
// merely resets the fields.
void CInternalStreamSource::Impl::releaseStreamChannel()
{
    std::lock_guard<std::recursive_mutex> channel(m_channelMutex);
    releaseBufferPool();
    Memory::TSharedPtr<CTLStreamWrap> stream = currentStream();
    if (stream)
        CStreamSourceManager::getInstance().releaseTLStream(stream);
    // Frames still out may keep the wrapper alive; it is no channel of ours.
    setStream(Memory::TWeakPtr<CTLStreamWrap>());
    m_channelOpen = false;
}

// Returns 0 when the camera is gone, the feature is not an integer or the read fails.
// createStreamChannel refuses a size of 0, so the value doubles as the error sign; height and
// width follow the same rule.
Vedov::UInt64 CInternalStreamSource::Impl::getPayLoadSize()
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", 0)
    CInternalParameterNode node(camera, Vedov::CString("PayloadSize"));
    CInternalParameterNode::int64 value = 0;
    if (node.getType() != CInternalParameterNode::featureInteger || !node.getIntValue(value))
        return 0;
    return static_cast<Vedov::UInt64>(value);
}

// The count stays 0 if the stream does not fill it in, and createStreamChannel then refuses to
// build a pool.
unsigned int CInternalStreamSource::Impl::getMaxDefaultBufferCnt()
{
    STREAM_NEED_STREAM(stream, "TL Stream is no longer exists", 0)
    unsigned int count = 0;
    stream->getQueuedBufferMax(&count);
    return count;
}

Vedov::UInt64 CInternalStreamSource::Impl::getImageHight()
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", 0)
    CInternalParameterNode::int64 value = 0;
    if (!CInternalParameterNode(camera, Vedov::CString("Height")).getIntValue(value))
        return 0;
    return static_cast<Vedov::UInt64>(value);
}

Vedov::UInt64 CInternalStreamSource::Impl::getImageWidth()
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", 0)
    CInternalParameterNode::int64 value = 0;
    if (!CInternalParameterNode(camera, Vedov::CString("Width")).getIntValue(value))
        return 0;
    return static_cast<Vedov::UInt64>(value);
}

// The format is an enumeration feature, read here as its numeric value and cast to EPixelType when
// a frame is described.
Vedov::UInt64 CInternalStreamSource::Impl::getPixelFormat()
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", 0)
    CInternalParameterNode::uint64 value = 0;
    if (!CInternalParameterNode(camera, Vedov::CString("PixelFormat")).getEnumValue(value))
        return 0;
    return value;
}

// Builds the buffers one at a time: each is allocated, listed in the pool and then queued to the
// stream. An early return lets Rollback empty the pool again, so the caller is left with either
// all the buffers or none.
bool CInternalStreamSource::Impl::createBufferPool(unsigned int count, Vedov::UInt64 size)
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", false)
    struct Rollback {
        Impl* engine;
        bool armed;
        ~Rollback()
        {
            if (armed)
                engine->releaseBufferPool();
        }
    } rollback = {this, true};
    // The class id selects the buffer factory that fits the camera's transport, for example Gevkit
    // for interface type 0.
    std::string const classId = getClassIdByType(static_cast<int>(implOf(camera)->getInterfaceType()));
    for (unsigned int i = 0; i < count; ++i) {
        Component::IClient* client = nullptr;
        VQGenTL::ITLFrameBuffer::IFactory* factory =
            dynamic_cast<VQGenTL::ITLFrameBuffer::IFactory*>(Component::Detail::CComponentHelper::getComponentFactory(
                VQGenTL::ITLFrameBuffer::interfaceId(), Component::ClassID(classId.c_str()), Vedov::CString(""),
                client));
        BufferPtr buffer;
        // A missing factory, or a component that is not a frame buffer factory, leaves the pointer
        // empty and is caught by the check that follows.
        if (factory)
            buffer = BufferPtr(factory->create(implOf(camera)->getTLInterface()), nullptr);
        if (!buffer) {
            KLSDK_LOG(logLevelError, "m_frameBufferPtr is NULL\n");
            return false;
        }
        if (!buffer->allocDataMem(static_cast<unsigned int>(size))) {
            KLSDK_LOG(logLevelError, "alloc data memory failed\n");
            return false;
        }
        Memory::TSharedPtr<CTLStreamWrap> stream = currentStream();
        if (!stream) {
            // This buffer is not listed yet, so the rollback would not find it; it has to be freed
            // by hand.
            buffer->freeDataMem();
            KLSDK_LOG(logLevelError, "TL Stream is no longer exists\n");
            return false;
        }
        {
            // Listed before it is queued: a frame may come back in it at once.
            std::lock_guard<std::mutex> pool(m_poolMutex);
            m_bufferPool.push_back(buffer);
        }
        // A buffer refused here is already listed, so the rollback frees it together with the
        // earlier ones.
        if (!stream->queueBuffer(buffer)) {
            KLSDK_LOG(logLevelError, "queue TL buffer failed\n");
            return false;
        }
    }
    rollback.armed = false;
    return true;
}

// Frees the buffers that no frame holds. This happens under m_poolMutex, the mutex under which
// getFrameFromProtocolStack looks a buffer up before lending it, so a buffer cannot be lent while
// it is being freed.
void CInternalStreamSource::Impl::releaseBufferPool()
{
    Memory::TSharedPtr<CTLStreamWrap> const stream = currentStream();
    std::lock_guard<std::mutex> pool(m_poolMutex);
    std::vector<BufferPtr> const unused = emptyPoolLocked(stream);
    for (BufferPtr const& buffer : unused)
        buffer->freeDataMem();
}

// The caller must hold m_poolMutex. With 16 buffers in the pool and 2 of them lent, 14 are
// returned for the caller to free, and 2 move to m_retired along with the stream, which they keep
// alive. As m_lent is cleared, queueBuffer later finds those 2 in m_retired and does not queue
// them to a new channel.
std::vector<CInternalStreamSource::Impl::BufferPtr>
CInternalStreamSource::Impl::emptyPoolLocked(Memory::TSharedPtr<CTLStreamWrap> const& stream)
{
    std::vector<BufferPtr> unused;
    for (std::size_t i = 0; i < m_bufferPool.size(); ++i) {
        BufferPtr const& buffer = m_bufferPool[i];
        if (std::find(m_lent.begin(), m_lent.end(), buffer.get()) != m_lent.end()) {
            SRetired retired = {buffer, stream};
            m_retired.push_back(retired);
        } else {
            unused.push_back(buffer);
        }
    }
    m_bufferPool.clear();
    m_lent.clear();
    return unused;
}

bool CInternalStreamSource::Impl::executeCommand(char const* name)
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", false)
    return CInternalParameterNode(camera, Vedov::CString(name)).execute();
}

// Readies the receiving side before the camera is told to send, so that the first images find the
// stream running. A stop goes the other way round and silences the camera first.
bool CInternalStreamSource::Impl::excuteStart(EGrabStrategy strategy)
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", false)
    STREAM_NEED_STREAM(stream, "TL Stream is no longer exists", false)
    // Some transports answer false here although they started.
    stream->acquisitionStart(static_cast<VQGenTL::ITLStream::EGrabStrategy>(strategy));
    if (!executeCommand("AcquisitionStart")) {
        KLSDK_LOG(logLevelError, "start excute failed\n");
        return false;
    }
    return true;
}

// Called when acquisition is already running, which is why startGrabbingImpl has to undo the start
// if this returns false.
bool CInternalStreamSource::Impl::streamParamLocked()
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", false)
    CInternalParameterNode node(camera, Vedov::CString("TLParamsLocked"));
    // A camera without the feature has nothing to lock.
    if (!node.isValid())
        return true;
    return node.setIntValue(1);
}

// A missing feature counts as success here too; otherwise a camera without it could be started but
// not stopped.
bool CInternalStreamSource::Impl::streamParamUnlocked()
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", false)
    CInternalParameterNode node(camera, Vedov::CString("TLParamsLocked"));
    if (!node.isValid())
        return true;
    return node.setIntValue(0);
}

// Works in three stages: flags turn new frames away, a callback under way is waited for, and then
// camera, stream and parameter lock are wound down under m_stateMutex. It also returns true if it
// finds the link lost or, with the camera still there, nothing grabbing. If a step fails,
// m_grabbing stays set, so the stop can be tried again.
bool CInternalStreamSource::Impl::stopGrabbingImpl()
{
    m_threadRunning = false;
    {
        std::lock_guard<std::mutex> pool(m_poolMutex);
        m_stopAsked = true;
    }
    // A callback under way ends before the stop returns (unless the stop
    // came from the frame thread, from a callback or the frame maximum).
    if (!m_frameThread || Vedov::CThread::getCurrentThreadID() != m_frameThread->getThreadID()) {
        // Taken and released only to wait. This has to come before m_stateMutex is locked: a
        // callback may call isGrabbing, which needs that mutex, and waiting with it held would
        // block both threads for good.
        m_deliveryMutex.lock();
        m_deliveryMutex.unlock();
    }
    std::lock_guard<std::recursive_mutex> state(m_stateMutex);
    // A stop that fails leaves the grab as it was: frames are taken again.
    struct Failed {
        Impl* engine;
        bool armed;
        ~Failed()
        {
            if (!armed)
                return;
            // m_stateMutex is still held here, because the guard was declared after it, so no
            // start can come between the failed stop and this reset.
            std::lock_guard<std::mutex> pool(engine->m_poolMutex);
            engine->m_stopAsked = false;
        }
    } failed = {this, true};

    if (endLostGrab())
        return true;
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", false)
    if (!m_grabbing) {
        KLSDK_LOG(logLevelError, "the stream is already stopped grabing\n");
        return true;
    }
    STREAM_NEED_STREAM(stream, "TL Stream is no longer exists", false)
    // The stop's writes change nothing when they reach the camera twice: on
    // a silent link they go again after milliseconds, not after the answer
    // time-out.
    struct RepeatableWrites {
        Memory::TSharedPtr<CTLDeviceWrap> device;
        ~RepeatableWrites()
        {
            if (device)
                device->setRepeatableWrites(false);
        }
    } repeatable = {implOf(camera)->getTLDevice().lock()};
    // The guard switches this mode off again on each way out from here, failures included.
    if (repeatable.device)
        repeatable.device->setRepeatableWrites(true);
    if (!executeCommand("AcquisitionStop")) {
        KLSDK_LOG(logLevelError, "stop acquisition failed\n");
        return false;
    }
    if (!stream->acquisitionStop()) {
        KLSDK_LOG(logLevelError, "TL stop acquistion failed\n");
        return false;
    }
    if (!streamParamUnlocked()) {
        KLSDK_LOG(logLevelError, "unLock parameter failed\n");
        return false;
    }
    failed.armed = false;
    stream.reset();
    // The caller does not wait for the receive thread to end or for the
    // buffers to be freed: no frame reaches it from here on.
    retireStreamChannel();
    m_grabbing = false;
    return true;
}

// More than a plain read: a lost link is noticed here and ends the grab, so a caller that polls
// this learns that the camera has gone.
bool CInternalStreamSource::Impl::isGrabbing()
{
    std::lock_guard<std::recursive_mutex> state(m_stateMutex);
    endLostGrab();
    return m_grabbing;
}

bool CInternalStreamSource::Impl::getFrame(CFrame& frame, unsigned int timeoutMilliseconds)
{
    if (getFrameFromProtocolStack(frame, timeoutMilliseconds))
        return true;
    // A caller waiting for frames learns that none will come because the
    // camera went, not only that its wait ran out.
    std::lock_guard<std::recursive_mutex> state(m_stateMutex);
    // endLostGrab answers true just once per lost grab; m_linkLost keeps the same error coming on
    // later failed calls until a start succeeds.
    if (endLostGrab() || m_linkLost)
        KLSDK_FAIL(logLevelError, kErrCameraLost, "%s", Vedov::kLinkLostText);
    return false;
}

// Takes the next filled buffer, marks it as lent and wraps its memory in a frame that gives the
// buffer back when dropped. Callers of getFrame and the frame thread both come through here, so
// they share out the frames between them and the frame maximum counts both. reachedLimit may be
// null, and is written only when a frame was made.
bool CInternalStreamSource::Impl::getFrameFromProtocolStack(CFrame& frame, unsigned int timeoutMilliseconds,
                                                            bool* reachedLimit)
{
    STREAM_NEED_CAMERA(camera, "cameralSptr is NULL", false)
    if (!camera->isConnected()) {
        KLSDK_FAIL(logLevelError, Detail::kErrWrongState, "getFrame: the camera is not connected\n");
        return false;
    }
    {
        // The lock is let go before the wait for a buffer. If it were held through the wait, a
        // stop on another thread would have to sit out the whole time-out.
        std::lock_guard<std::recursive_mutex> state(m_stateMutex);
        if (!m_grabbing) {
            KLSDK_FAIL(logLevelError, Detail::kErrWrongState, "getFrame: the stream is not grabbing\n");
            return false;
        }
    }
    STREAM_NEED_STREAM(stream, "tlStreamSptr is NULL", false)
    BufferPtr buffer;
    if (!stream->getNextBuffer(buffer, timeoutMilliseconds) || !buffer) {
        KLSDK_FAIL(logLevelError, Detail::kErrTimeout, "getFrame: no frame within %u ms\n", timeoutMilliseconds);
        return false;
    }
    {
        // The pool may have been released while this thread waited; its
        // free buffers were freed then, this one included. Lent, it is no
        // longer freed under the frame.
        std::lock_guard<std::mutex> pool(m_poolMutex);
        bool pooled = false;
        for (std::size_t i = 0; i < m_bufferPool.size() && !pooled; ++i)
            pooled = m_bufferPool[i].get() == buffer.get();
        if (!pooled) {
            KLSDK_LOG(logLevelError, "TL get Buffer failed\n");
            return false;
        }
        if (m_stopAsked) {
            // Taken while the stream stops: it goes back, no frame is made.
            stream->queueBuffer(buffer);
            KLSDK_FAIL(logLevelError, Detail::kErrWrongState, "getFrame: the stream is stopping\n");
            return false;
        }
        // From here on the buffer has to come back through queueBuffer, directly or by dropping
        // its frame; otherwise it would stay listed as lent and be missing from the stream.
        m_lent.push_back(buffer.get());
    }
    unsigned char* data = nullptr;
    buffer->getImage(data);
    if (!data) {
        KLSDK_LOG(logLevelError, "dataPtr is NULL\n");
        stream.reset();
        queueBuffer(buffer);
        return false;
    }
    unsigned int size = 0;
    buffer->getImageSize(size);
    // Carries the buffer and a share of the engine for the block's deleter, so both outlast the
    // frame that uses the memory. Dropping the last frame can therefore end the engine, even on
    // the frame thread.
    std::shared_ptr<CBufferReturn> giveBack(new CBufferReturn);
    giveBack->engine = Memory::TSharedPtr<Impl>(m_self);
    giveBack->buffer = buffer;
    Memory::CBlock block(data, size, sizeof(SFrameDesc),
                         Memory::CBlock::Deleter(&CBufferReturn::returnBuffer, giveBack),
                         Memory::CBlock::Deleter(&SFrameDesc::destroy));
    giveBack.reset();
    if (!block.extraData()) {
        KLSDK_LOG(logLevelError, "desc is NULL\n");
        return false;
    }
    // Built in place in the extra bytes reserved with the block, so it is not freed by an ordinary
    // delete; SFrameDesc::destroy, handed to the block above, is its counterpart.
    SFrameDesc* desc = new (block.extraData()) SFrameDesc;
    desc->frameBuffer = buffer;
    desc->camera = m_camera;
    {
        // A restart on another thread sets the geometry afresh under this lock.
        std::lock_guard<std::recursive_mutex> state(m_stateMutex);
        desc->pixelFormat = static_cast<EPixelType>(m_pixelFormat);
        desc->width = m_width;
        desc->height = m_height;
        desc->imageSize = m_payloadSize;
    }
    fillChunkFeatures(buffer, desc->chunkFeatures);
    frame = CFrame(block);
    {
        bool reached = false;
        {
            std::lock_guard<std::recursive_mutex> state(m_stateMutex);
            // A maximum of 0 skips the counting. With a maximum of 3, the first two frames count 1
            // and 2 and the grab goes on; the third counts 3 and ends it. The lock keeps two
            // threads from counting the same number.
            reached = m_maxFrames != 0 && ++m_frameCount >= m_maxFrames;
        }
        if (reachedLimit)
            *reachedLimit = reached;
        if (reached) {
            KLSDK_LOG(logLevelInfo, "max frames have been grabbed and acqusition will stop\n");
            stream.reset();
            // Called without m_stateMutex, because the stop may wait for a callback that needs it.
            // The stop moves this frame's buffer to m_retired, so the frame just made stays usable
            // after the channel has gone.
            stopGrabbingImpl();
        }
    }
    return true;
}

// Rebuilds the map from the chunks that came with the buffer, keyed by chunk id. Chunks of a kind
// other than 4, and those that cannot be read, are passed over without failing the frame.
void CInternalStreamSource::Impl::fillChunkFeatures(BufferPtr const& buffer,
                                                    std::map<unsigned int, Vedov::TVector<Vedov::CString>>& chunks)
{
    chunks.clear();
    if (!buffer)
        return;
    unsigned int count = 0;
    buffer->getChunDataCount(count);
    for (unsigned int i = 0; i < count; ++i) {
        VQGenTL::SChunkDataInfo chunk;
        // Zeroed so that a read which fills only some of the fields leaves no stray values in the
        // others.
        std::memset(&chunk, 0, sizeof chunk);
        if (!buffer->getChunkDataByIndex(i, chunk) || chunk.kind != 4)
            continue;
        Memory::TWeakPtr<CGenProtocol> table;
        // If the camera has gone, the table stays empty and is passed on that way.
        if (Memory::TSharedPtr<CInternalCamera> camera = m_camera.lock())
            table = implOf(camera)->getNodeTable();
        // The index operator creates the entry before anything is decoded into it, so an id in the
        // map does not prove that it has values.
        CEventFactory::instance().postParamUpdate(m_tlDevice, table, chunk.length, chunk.chunkId, chunk.data,
                                                  chunks[chunk.chunkId]);
    }
}

void CInternalStreamSource::Impl::CBufferReturn::returnBuffer(unsigned char* data)
{
    if (data && engine)
        engine->queueBuffer(buffer);
}

// Ends a loan. A buffer listed in m_lent belongs to the current channel and goes back to the
// stream to be filled again. Otherwise it is looked for in m_retired, whose buffers have no
// channel to return to. One found in neither list is logged and left alone.
void CInternalStreamSource::Impl::queueBuffer(BufferPtr const& buffer)
{
    std::lock_guard<std::mutex> pool(m_poolMutex);
    std::vector<VQGenTL::ITLFrameBuffer*>::iterator lent = std::find(m_lent.begin(), m_lent.end(), buffer.get());
    if (lent != m_lent.end()) {
        m_lent.erase(lent);
        Memory::TSharedPtr<CTLStreamWrap> stream = currentStream();
        if (!stream) {
            KLSDK_LOG(logLevelError, "TL Stream is no longer exists\n");
            return;
        }
        stream->queueBuffer(buffer);
        return;
    }
    for (std::size_t i = 0; i < m_retired.size(); ++i) {
        if (m_retired[i].buffer.get() == buffer.get()) {
            // Its channel is gone: the buffer's last frame frees it.
            m_retired[i].buffer->freeDataMem();
            // Removing the entry also drops its hold on the old stream wrapper.
            m_retired.erase(m_retired.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
    KLSDK_LOG(logLevelError, "queue buffer failed\n");
}

// A successful stop empties the stream reference, after which this logs an error and returns 0.
// The count of a grab therefore has to be read before it is stopped.
Vedov::UInt64 CInternalStreamSource::Impl::getLostFrameCountImpl()
{
    STREAM_NEED_STREAM(stream, "TL Stream is no longer exists", 0)
    unsigned int count = 0;
    stream->getLostFrameCount(&count);
    return count;
}

// Refuses a callback that is attached already, so that one detach is enough to remove it.
bool CInternalStreamSource::Impl::attachGrabbing(FrameProc proc)
{
    if (m_frameSignal.isAttached(proc)) {
        KLSDK_FAIL(logLevelError, Detail::kErrWrongState, "attachGrabbing: the callback is attached already\n");
        return false;
    }
    if (m_frameSignal.attach(proc, 0) < 0) {
        KLSDK_LOG(logLevelError, "proc register fail! \n");
        return false;
    }
    // Raised only once the callback is in the signal, so that the frame thread takes no frames
    // nobody would receive. Nothing is posted to m_wakeup here, so an idle thread notices the
    // change when its current wait ends.
    m_hasProcs = true;
    return true;
}

bool CInternalStreamSource::Impl::detachGrabbing(FrameProc proc)
{
    if (!m_frameSignal.isAttached(proc)) {
        KLSDK_FAIL(logLevelError, Detail::kErrWrongState, "detachGrabbing: the callback is not attached\n");
        return false;
    }
    int const left = m_frameSignal.detach(proc, true);
    if (left < 0) {
        KLSDK_LOG(logLevelError, "detach proc fail!\n");
        return false;
    }
    // With no callback left the frame thread goes idle, and the frames remain for callers of
    // getFrame.
    if (left == 0)
        m_hasProcs = false;
    return true;
}

std::size_t CInternalStreamSource::Impl::poolSize()
{
    std::lock_guard<std::mutex> pool(m_poolMutex);
    return m_bufferPool.size();
}

// Counts the buffers whose channel was given up while a frame still held them. The number falls as
// those frames are dropped.
std::size_t CInternalStreamSource::Impl::retiredCount()
{
    std::lock_guard<std::mutex> pool(m_poolMutex);
    return m_retired.size();
}

// Each slot has its own bit in m_thrownTold, for example 4 for slot 2. fetch_or sets the bit and
// returns the old mask in one step, so of two reports arriving together only one is told. The slot
// must lie between 0 and 31 for the shift to be defined.
void CInternalStreamSource::Impl::callbackThrew(int slot, char const* what)
{
    // Told once per callback and grab: one that throws on every frame
    // would otherwise fill the log.
    unsigned int const bit = 1u << slot;
    if (m_thrownTold.fetch_or(bit) & bit)
        return;
    KLSDK_FAIL(logLevelError, kErrCallbackThrew,
               "frame callback: a callback attachGrabbing took threw \"%s\" on the frame thread; the frames go on, to "
               "the other callbacks too\n",
               what);
}

void CInternalStreamSource::Impl::frameThreadProc(Vedov::CThreadLite& thread)
{
    // The loop holds its engine only while it delivers a frame; idle, it
    // relies on the engine's end waiting for it. An engine whose last owner
    // goes on this thread ends here, and nothing of it is touched after.
    Memory::TWeakPtr<Impl> const weak = m_self;
    while (thread.looping() && !m_ending) {
        if (!m_threadRunning || !m_hasProcs) {
            m_wakeup.pend(1000);
            continue;
        }
        {
            // Declared before the frame and so destroyed after it: giving the frame's buffer back
            // cannot end the engine in the middle of this block. If this is the last share by
            // then, the engine's destructor runs on this thread as the block closes.
            Memory::TSharedPtr<Impl> self = weak.lock();
            if (!self)
                break;
            CFrame frame;
            bool reachedLimit = false;
            // The limited wait brings the loop back to its flags even when no images arrive.
            if (getFrameFromProtocolStack(frame, 500, &reachedLimit)) {
                // Not after a stop asked meanwhile; the frame that reached
                // the maximum (and stopped the grab itself) still goes out.
                std::lock_guard<std::mutex> delivery(m_deliveryMutex);
                if (frame.valid() && (m_threadRunning || reachedLimit))
                    m_frameSignal.emit(frame, [this](int slot, char const* what) { callbackThrew(slot, what); });
            } else {
                // A failed take can return at once, for example when the stream is not grabbing,
                // and the pause keeps the loop from spinning.
                Vedov::CThread::sleep(1);
            }
        }
        // Asks the local weak pointer and no member, because the engine may have been destroyed as
        // the block above closed.
        if (weak.expired())
            break;
    }
}

}  // namespace GenIVoz
}  // namespace Corvane
