#pragma once

// One open stream channel of a device. The stream owns its pool of frame
// buffers: a start makes and queues the pool, the caller takes filled
// buffers and gives them back, and a stop frees the pool.

#include "klgenapi/GenInterfaces.h"
#include "GenTL/TLInterfaces.h"

#include "gigecore/Retirement.h"

#include "Vedov/Mutex.h"

#include <list>
#include <set>

namespace KLGenApi {

class CGenStream : public IGenStream {
public:
    CGenStream(unsigned short channel, IGenDevice* device,
               Corvane::Component::TComPtr<Corvane::VQGenTL::ITLStream> const& stream);
    ~CGenStream() override;

    bool acquisitionStart() override;
    bool acquisitionStop() override;
    bool lockTLParams() override;
    bool unlockTLParams() override;
    bool queueBuffer(IGenBuffer* buffer) override;
    bool getNextBuffer(IGenBuffer** buffer, unsigned int timeout) override;
    uint32 getLostFrameCount() override;
    void setBufferCfg(unsigned int count, unsigned int size, bool flag) override;

    uint32 getPayloadSize();
    uint32 getQueuedBufferMax();
    // A counted copy, with which the device closes the channel.
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLStream> transportStream() const;

    // What the pool holds now: the buffers queued or not yet handed out.
    unsigned int pooledBuffers();
    // For tests: what stops hand off (the pool's memory freed).
    GigeCore::Retirement& retirement() { return m_retirement; }

private:
    CGenStream(CGenStream const&) = delete;
    CGenStream& operator=(CGenStream const&) = delete;

    // Retires the buffers of the pool; their memory is freed off the
    // caller's thread when inBackground.
    void freePool(bool inBackground);
    bool setTLParamsLocked(int64 value);

    IGenDevice* m_device;
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLStream> m_stream;
    Corvane::Vedov::CMutex m_lock;
    std::list<IGenBuffer*> m_buffers;
    // Every buffer of the pool not yet freed, queued or lent to the caller:
    // a buffer queued twice, or one freed already, is refused by address.
    std::set<IGenBuffer const*> m_owned;
    // Buffers the caller held when a stop freed them: every call on them is
    // refused, but giving one back (queueBuffer) is taken, once.
    std::set<IGenBuffer const*> m_heldAtStop;
    uint32 m_bufferCount;
    uint32 m_bufferSize;
    bool m_flag;
    // Set (under m_lock) once a stop is asked: no buffer reaches the caller
    // after it. Cleared by a start.
    bool m_stopping;
    // Frees the memory of the buffers a stop retired; a start waits for it.
    GigeCore::Retirement m_retirement;
};

}  // namespace KLGenApi
