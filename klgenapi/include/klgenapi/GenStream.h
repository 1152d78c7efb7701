#pragma once

// One open stream channel of a device. The stream owns its pool of frame
// buffers: a start makes and queues the pool, the caller takes filled
// buffers and gives them back, and a stop frees the pool.

#include "klgenapi/GenInterfaces.h"
#include "klgenapi/TLInterfaces.h"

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

private:
    CGenStream(CGenStream const&) = delete;
    CGenStream& operator=(CGenStream const&) = delete;

    void freePool();
    bool setTLParamsLocked(int64 value);

    IGenDevice* m_device;
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLStream> m_stream;
    Corvane::Vedov::CMutex m_lock;
    std::list<IGenBuffer*> m_buffers;
    // Every buffer of the pool not yet freed, queued or lent to the caller:
    // a buffer queued twice, or one freed already, is refused by address.
    std::set<IGenBuffer const*> m_owned;
    uint32 m_bufferCount;
    uint32 m_bufferSize;
    bool m_flag;
};

}  // namespace KLGenApi
