#pragma once

// The USB3 Vision stream: programs the camera's stream interface registers,
// runs the driver's stream, and hands out frame buffers that point into the
// driver's buffers (no frame data is copied).

#include "GenTL/TLInterfaces.h"
#include "u3vkit/U3VDriver.h"

#include "Vedov/Mutex.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace Corvane {
namespace VQGenTL {

class CU3VDevice;

struct SU3VFrameInfo {
    std::uint32_t status = 0;
    uint64 timestamp = 0;
    uint64 blockId = 0;
    std::uint32_t payloadType = 0;
    std::uint32_t payloadSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The leader and the trailer as the camera sends them; false when the
// area is too short to hold the fields read.
bool u3vParseLeader(std::uint8_t const* leader, std::uint32_t size, std::uint32_t streamPayloadSize,
                    SU3VFrameInfo& info);
bool u3vParseTrailer(std::uint8_t const* trailer, std::uint32_t size, std::uint32_t streamPayloadSize,
                     SU3VFrameInfo& info);
// Chunks are walked back from the end of the payload.
void u3vParseChunks(std::uint8_t* payload, std::uint32_t payloadSize, std::uint32_t payloadType,
                    std::vector<SChunkDataInfo>& chunks);

// The transfer sizes for a payload; false when the alignment exponent
// does not fit.
struct SU3VTransferPlan {
    std::uint32_t transferSize = 0x344000;
    std::uint32_t count = 0;
    std::uint32_t final1 = 0;
    std::uint32_t final2 = 0;
};
bool u3vPlanTransfers(std::uint32_t payloadSize, std::uint32_t exponent, SU3VTransferPlan& plan);

class CU3VFrameBuffer : public ITLFrameBuffer {
public:
    class CFactory : public ITLFrameBuffer::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLFrameBuffer* create(Component::TComPtr<ITLInterface> const& owner) override;
    };

    CU3VFrameBuffer() : m_data(nullptr) {}
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override;
    bool getImage(unsigned char*& data) override;
    bool getFrameStatus(unsigned int* status) override;
    bool getImageTimeStamp(uint64* timestamp) override;
    bool getBlockId(uint64* blockId) override;
    bool getPayLoadType(int* payloadType) override;
    bool allocDataMem(unsigned int) override { return true; }
    bool freeDataMem() override { return true; }
    bool getImageSize(unsigned int& bytes) const override;
    bool getChunDataCount(unsigned int& count) const override;
    bool getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const override;
    bool getImageWidth(unsigned int& width) const override;
    bool getImageHeight(unsigned int& height) const override;

    void setInfo(SU3VFrameInfo const& info) { m_info = info; }
    void setData(unsigned char* data) { m_data = data; }
    void parseChunks();

protected:
    ~CU3VFrameBuffer() override {}

private:
    bool chunked() const;
    SChunkDataInfo const* imageChunk() const;

    unsigned char* m_data;
    SU3VFrameInfo m_info;
    std::vector<SChunkDataInfo> m_chunks;
};

class CU3VStream : public ITLStream {
public:
    class CFactory : public ITLStream::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLStream* create(unsigned short channel) override;
    };

    explicit CU3VStream(unsigned short channel);
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override;
    bool acquisitionStart(EGrabStrategy strategy) override;
    bool acquisitionStop() override;
    bool setPayloadSize(unsigned int bytes) override;
    bool getQueuedBufferMax(unsigned int* count) override;
    bool queueBuffer(Component::TComPtr<ITLFrameBuffer> const& buffer) override;
    bool getNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds) override;
    bool getLostFrameCount(unsigned int* count) override;

    void setDevice(CU3VDevice* device, uint64 sirmAddress);
    void setHandle(U3VHandle handle) { m_handle = handle; }
    unsigned int payloadSize() const { return m_payloadSize; }

    static void onDriverStreamEvent(U3VHandle handle, SU3VStreamEvent const* event, void* context);

protected:
    ~CU3VStream() override;

private:
    bool writeSirm(std::uint32_t offset, std::uint32_t value);
    bool readSirm(std::uint32_t offset, std::uint32_t& value);

    std::atomic<std::uint32_t> m_errorCode;
    std::string m_errorText;
    std::atomic<bool> m_errorPending;
    Vedov::CMutex m_errorLock;
    unsigned short m_channel;
    CU3VDevice* m_device;
    uint64 m_sirm;
    unsigned int m_payloadSize;
    U3VHandle m_handle;
    bool m_running;
    Vedov::CMutex m_lock;
    // Frame buffers waiting for a frame, in the order they were queued.
    std::deque<Component::TComPtr<ITLFrameBuffer>> m_queued;
    // Frame buffers handed out, each with the driver buffer it points into.
    std::vector<std::pair<ITLFrameBuffer*, void*>> m_bound;
};

}  // namespace VQGenTL
}  // namespace Corvane
