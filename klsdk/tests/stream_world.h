/*
 * Two factories create streams and frame buffers that all point to one StreamState, where a test
 * sets what frames look like and reads back what the code under test did. A buffer gets memory
 * through allocDataMem, enters a stream's queue through queueBuffer, and leaves it filled through
 * getNextBuffer once acquisitionStart has run. The state's mutex covers the shared counters and
 * settings, while each stream has its own mutex for its queue and running flag. Streams and
 * buffers lock the state's mutex even in their destructors, so the state must outlive them all.
 */
#pragma once

// A transport stream and frame buffers in memory, filed under the GigE
// class id over the fake transports of sdk_world.h: the stream hands out
// its queued buffers in queue order as soon as acquisition runs, each
// filled with a pattern of its block id, so a test can tell every frame's
// bytes and see which buffer came back when.

#include "sdk_world.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace StreamWorld {

using namespace Corvane;
using namespace Corvane::VQGenTL;
typedef Component::TComPtr<ITLFrameBuffer> BufferPtr;

// The sum is cut to its low eight bits: block 1 at byte 20 gives 7 + 260 = 267, stored as 11. Two
// blocks differ at every byte unless their ids are a multiple of 256 apart, and within one block
// the pattern repeats every 256 bytes.
inline unsigned char patternByte(std::uint64_t blockId, std::size_t i)
{
    return static_cast<unsigned char>(blockId * 7 + i * 13);
}

struct StreamState {
    std::mutex mutex;
    unsigned int queuedMax = 8;
    unsigned int payloadSizeSet = 0;
    // Size a stream asks each frame to have; it does not follow payloadSizeSet, which is only
    // recorded.
    unsigned int imageBytes = 4096;
    bool running = false;
    // Atomic because the wait in getNextBuffer reads it under the stream's lock, not under this
    // state's mutex.
    std::atomic<bool> paused{false};
    int starts = 0, stops = 0;
    // Starts at 1, so a block id of 0 marks a buffer that has not been filled yet.
    std::uint64_t nextBlock = 1;
    std::vector<unsigned int> allocations;
    int buffersAlive = 0, freed = 0, streamsAlive = 0;
    // Keyed by address only; an entry stays after its buffer is destroyed.
    std::map<ITLFrameBuffer const*, int> queueCounts;
    std::vector<SChunkDataInfo> chunks;
    std::vector<unsigned char> chunkBytes;
};

class FakeBuffer : public ITLFrameBuffer {
public:
    explicit FakeBuffer(StreamState* state) : m_state(state)
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        ++state->buffersAlive;
    }
    // The destructor is protected, so outside code ends a buffer through this call, and the object
    // must have come from new.
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("FakeBuffer", 1, 0, 0, "", __DATE__); }
    // Fails with a null pointer before allocDataMem and again after freeDataMem.
    bool getImage(unsigned char*& data) override
    {
        data = m_memory.get();
        return data != nullptr;
    }
    bool getBlockId(uint64* id) override
    {
        *id = blockId;
        return true;
    }
    bool getImageTimeStamp(uint64* stamp) override
    {
        *stamp = blockId * 1000;
        return true;
    }
    bool getFrameStatus(unsigned int* status) override
    {
        *status = 0;
        return true;
    }
    bool getPayLoadType(int* type) override
    {
        *type = m_chunks.empty() ? 1 : 4;
        return true;
    }
    // Each request is logged in order, and a second call replaces the earlier block without
    // counting it in freed. The new bytes are uninitialised until fill writes them.
    bool allocDataMem(unsigned int bytes) override
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->allocations.push_back(bytes);
        m_memory.reset(new unsigned char[bytes]);
        m_capacity = bytes;
        return true;
    }
    bool freeDataMem() override
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        ++m_state->freed;
        m_memory.reset();
        m_capacity = 0;
        return true;
    }
    bool getImageSize(unsigned int& bytes) const override
    {
        bytes = m_size;
        return true;
    }
    bool getChunDataCount(unsigned int& count) const override
    {
        count = static_cast<unsigned int>(m_chunks.size());
        return true;
    }
    bool getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const override
    {
        if (index >= m_chunks.size())
            return false;
        chunk = m_chunks[index];
        return true;
    }

    // The stream's side: receives one frame.
    void fill(std::uint64_t id, unsigned int bytes, std::vector<SChunkDataInfo> const& chunks)
    {
        blockId = id;
        // Clamped to the allocation: 4096 bytes asked of a 1000-byte buffer give a 1000-byte
        // frame. Without memory the capacity is 0, so the loop below never touches the null
        // pointer.
        m_size = bytes < m_capacity ? bytes : m_capacity;
        for (std::size_t i = 0; i < m_size; ++i)
            m_memory[i] = patternByte(id, i);
        m_chunks = chunks;
    }
    std::uint64_t blockId = 0;

protected:
    ~FakeBuffer() override
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        --m_state->buffersAlive;
    }

private:
    StreamState* m_state;
    std::unique_ptr<unsigned char[]> m_memory;
    unsigned int m_capacity = 0;
    unsigned int m_size = 0;
    std::vector<SChunkDataInfo> m_chunks;
};

class FakeStream : public ITLStream {
public:
    explicit FakeStream(StreamState* state) : m_state(state)
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        ++state->streamsAlive;
    }
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("FakeStream", 1, 0, 0, "", __DATE__); }
    // Frames flow after this call although it returns false, since both running flags are already
    // set. The state's flag is there for tests to read; the stream's own flag is what
    // getNextBuffer waits on. The two locks are taken one after the other, never nested.
    bool acquisitionStart(EGrabStrategy) override
    {
        {
            std::lock_guard<std::mutex> guard(m_state->mutex);
            ++m_state->starts;
            m_state->running = true;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_running = true;
        m_changed.notify_all();
        // As the USB3 Vision stream does: the start is reported as failed.
        return false;
    }
    bool acquisitionStop() override
    {
        {
            std::lock_guard<std::mutex> guard(m_state->mutex);
            ++m_state->stops;
            m_state->running = false;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_running = false;
        return true;
    }
    bool setPayloadSize(unsigned int bytes) override
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->payloadSizeSet = bytes;
        return true;
    }
    bool getQueuedBufferMax(unsigned int* count) override
    {
        *count = m_state->queuedMax;
        return true;
    }
    bool queueBuffer(BufferPtr const& buffer) override
    {
        {
            std::lock_guard<std::mutex> guard(m_state->mutex);
            ++m_state->queueCounts[buffer.get()];
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_queued.push_back(buffer);
        // Wakes a getNextBuffer that is already waiting on an empty queue.
        m_changed.notify_all();
        return true;
    }
    bool getNextBuffer(BufferPtr& buffer, unsigned int timeout) override
    {
        std::vector<SChunkDataInfo> chunks;
        unsigned int bytes = 0;
        std::uint64_t id = 0;
        {
            std::lock_guard<std::mutex> guard(m_state->mutex);
            chunks = m_state->chunks;
            bytes = m_state->imageBytes;
        }
        {
            std::lock_guard<std::mutex> guard(m_state->mutex);
            id = m_state->nextBlock++;
        }
        // Filled under the stream's lock: once acquisitionStop has returned,
        // no buffer is written any more.
        std::unique_lock<std::mutex> guard(m_mutex);
        StreamState* s = m_state;
        // Waits up to timeout milliseconds for a running, unpaused stream with a queued buffer;
        // with 0 it just tests the condition. On failure the caller's buffer pointer is left as it
        // was and the queue is unchanged.
        if (!m_changed.wait_for(guard, std::chrono::milliseconds(timeout),
                                [this, s] { return m_running && !s->paused && !m_queued.empty(); }))
            return false;
        buffer = m_queued.front();
        m_queued.pop_front();
        // The cast is unchecked, so only FakeBuffer objects, such as those from BufferFactory, may
        // be queued here.
        static_cast<FakeBuffer*>(buffer.get())->fill(id, bytes, chunks);
        return true;
    }
    // A fixed count, independent of the frames delivered, that a test can look for in reported
    // statistics.
    bool getLostFrameCount(unsigned int* count) override
    {
        *count = 5;
        return true;
    }

protected:
    ~FakeStream() override
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        --m_state->streamsAlive;
    }

private:
    StreamState* m_state;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<BufferPtr> m_queued;
    bool m_running = false;
};

class FakeStreamFactory : public SdkWorld::ClassFactory<ITLStream::IFactory> {
public:
    FakeStreamFactory(StreamState* state) : ClassFactory("Gevkit"), m_state(state) {}
    ITLStream* create(unsigned short) override { return new FakeStream(m_state); }

private:
    StreamState* m_state;
};

class BufferFactory : public SdkWorld::ClassFactory<ITLFrameBuffer::IFactory> {
public:
    BufferFactory(StreamState* state) : ClassFactory("Gevkit"), m_state(state) {}
    // The interface passed in is ignored; every buffer reports to the state given to the factory.
    ITLFrameBuffer* create(Component::TComPtr<ITLInterface> const&) override { return new FakeBuffer(m_state); }

private:
    StreamState* m_state;
};

// Files a factory for one test and puts back what was filed before.
class Filed {
public:
    // Keeps both pointers without copying or owning, so the id string and the factory must outlive
    // this object.
    Filed(char const* interfaceId, Component::IFactoryUnknown* factory) : m_id(interfaceId), m_factory(factory)
    {
        Component::IClient* client = nullptr;
        // Looked up before registering, as afterwards the search could find the new factory
        // instead of the earlier one. A null result means there is nothing to put back.
        m_before = Component::Detail::CComponentHelper::getComponentFactory(
            interfaceId, Component::ClassID(factory->getClassID()), Vedov::CString(""), client);
        factory->registerFactory(interfaceId);
    }
    ~Filed()
    {
        // The test's factory leaves first, so the earlier one returns to a free place. Objects
        // filed for the same interface and class id must therefore end in reverse order of
        // creation.
        m_factory->unregisterFactory(m_id);
        if (m_before)
            m_before->registerFactory(m_id);
    }
    // A copy would unregister the factory and restore the earlier one a second time.
    Filed(Filed const&) = delete;
    Filed& operator=(Filed const&) = delete;

private:
    char const* m_id;
    Component::IFactoryUnknown* m_factory;
    Component::IFactoryUnknown* m_before;
};

}  // namespace StreamWorld
