#pragma once

// The working part of a stream source: it opens the camera's stream
// channel, keeps a pool of transport frame buffers queued on it, starts and
// stops acquisition, and hands completed buffers out as frames, to a
// caller of getFrame or through its frame thread to attached callbacks.
//
// Frames keep the engine alive. A buffer under a frame that a program still
// holds is never freed: releasing the channel frees only the buffers that
// are back in the stream's hands, and keeps the others (with their stream)
// until their last frame goes.

#include "klsdk/InternalCameraImpl.h"
#include "klsdk/InternalStreamSource.h"
#include "klsdk/ProcSignal.h"

#include "Memory/EnableSharedFromThis.h"
#include "Vedov/Semaphore.h"
#include "Vedov/Thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Corvane {
namespace GenIVoz {

class CInternalStreamSource::Impl : public Memory::EnableSharedFromThis<CInternalStreamSource::Impl> {
public:
    typedef Component::TComPtr<VQGenTL::ITLFrameBuffer> BufferPtr;

    // Builds the engine and starts its frame thread, which needs the
    // engine's owner to exist first.
    static Memory::TSharedPtr<Impl> create(Memory::TSharedPtr<CInternalCamera> const& camera, unsigned short channel);
    ~Impl();
    Impl(Impl const&) = delete;
    Impl& operator=(Impl const&) = delete;

    bool startGrabbingImpl(Vedov::UInt64 maxFrames, EGrabStrategy strategy);
    bool stopGrabbingImpl();
    bool isGrabbing();
    bool getFrame(CFrame& frame, unsigned int timeoutMilliseconds);
    bool attachGrabbing(FrameProc proc);
    bool detachGrabbing(FrameProc proc);
    Vedov::UInt64 getLostFrameCountImpl();

    // For tests: the buffers of the open pool, and those kept for frames
    // after their channel was released.
    std::size_t poolSize();
    std::size_t retiredCount();
    // What stops hand off (the channel closed, its receive thread joined,
    // its buffers freed): the stream-source manager's, one for all engines,
    // so that a start of any of them (which may open the same camera's
    // channel again) waits for it.
    static GigeCore::Retirement& retirement();

private:
    // What a frame's data deleter needs to hand its buffer back.
    struct CBufferReturn {
        Memory::TSharedPtr<Impl> engine;
        BufferPtr buffer;
        void returnBuffer(unsigned char* data);
    };
    // A buffer held by frames when its channel was released.
    struct SRetired {
        BufferPtr buffer;
        Memory::TSharedPtr<CTLStreamWrap> stream;
    };

    Impl(Memory::TSharedPtr<CInternalCamera> const& camera, unsigned short channel);

    bool createStreamChannel();
    void releaseStreamChannel();
    // As releaseStreamChannel, but the channel's close (its receive thread
    // joined) and the freeing of its buffers run off the caller's thread.
    void retireStreamChannel();
    // Ends a grab whose camera's link (or the camera) went; the caller holds
    // the state lock. True when it did.
    bool endLostGrab();
    Vedov::UInt64 getPayLoadSize();
    unsigned int getMaxDefaultBufferCnt();
    Vedov::UInt64 getImageHight();
    Vedov::UInt64 getImageWidth();
    Vedov::UInt64 getPixelFormat();
    bool createBufferPool(unsigned int count, Vedov::UInt64 size);
    void releaseBufferPool();
    // Empties the pool (the caller holds the pool lock): a buffer a program
    // still reads through a frame stays, with the stream, until that frame
    // goes; the others are returned, for the caller to free.
    std::vector<BufferPtr> emptyPoolLocked(Memory::TSharedPtr<CTLStreamWrap> const& stream);
    bool excuteStart(EGrabStrategy strategy);
    bool streamParamLocked();
    bool streamParamUnlocked();
    bool executeCommand(char const* name);
    // reachedLimit (when given) tells whether this frame reached the maximum
    // and stopped the grab: it is still handed out.
    bool getFrameFromProtocolStack(CFrame& frame, unsigned int timeoutMilliseconds, bool* reachedLimit = nullptr);
    void fillChunkFeatures(BufferPtr const& buffer, std::map<unsigned int, Vedov::TVector<Vedov::CString>>& chunks);
    void queueBuffer(BufferPtr const& buffer);
    void frameThreadProc(Vedov::CThreadLite& thread);
    // A callback threw on the frame thread: logged and left as the frame
    // thread's last error, the first time in a grab for each callback.
    void callbackThrew(int slot, char const* what);

    Memory::TWeakPtr<CInternalCamera> m_camera;
    Memory::TWeakPtr<CTLDeviceWrap> m_tlDevice;
    Memory::TWeakPtr<CTLStreamWrap> m_tlStream;
    // Guards m_tlStream alone: takers, buffer returns and stops read it on
    // their own threads. Nothing else is locked while it is held.
    mutable std::mutex m_tlStreamMutex;
    Memory::TSharedPtr<CTLStreamWrap> currentStream() const;
    void setStream(Memory::TWeakPtr<CTLStreamWrap> const& stream);
    unsigned short m_channel;
    Vedov::UInt64 m_defaultBufferSize;
    unsigned int m_maxBufferCount;
    bool m_useMinBufferSize;
    std::vector<BufferPtr> m_bufferPool;
    // Pool buffers now under a frame, by the buffer.
    std::vector<VQGenTL::ITLFrameBuffer*> m_lent;
    std::vector<SRetired> m_retired;
    std::mutex m_poolMutex;
    unsigned int m_width;
    unsigned int m_height;
    Vedov::UInt64 m_pixelFormat;
    unsigned int m_payloadSize;
    Vedov::UInt64 m_maxFrames;
    Vedov::UInt64 m_frameCount;
    bool m_channelOpen;
    std::recursive_mutex m_channelMutex;
    bool m_grabbing;
    // The last grab ended because the camera's link went; cleared by a start.
    bool m_linkLost;
    std::recursive_mutex m_stateMutex;
    TProcSignal1<CFrame const&> m_frameSignal;
    std::unique_ptr<Vedov::CThreadLite> m_frameThread;
    std::atomic<bool> m_threadRunning;
    std::atomic<bool> m_hasProcs;
    // The callback slots whose throw this grab told already, one bit each.
    std::atomic<unsigned int> m_thrownTold{0};
    Vedov::CSemaphore m_wakeup;
    // Set by the engine's end: the frame thread leaves its loop when woken.
    std::atomic<bool> m_ending{false};
    Memory::TWeakPtr<Impl> m_self;
    // Set under m_poolMutex once a stop is asked: no buffer is lent to a
    // frame after it. Cleared by a start and by a stop that failed.
    bool m_stopAsked;
    // Held by the frame thread while it hands a frame to the callbacks; a
    // stop passes through it, so no callback starts after the stop returns.
    std::mutex m_deliveryMutex;
};

}  // namespace GenIVoz
}  // namespace Corvane
