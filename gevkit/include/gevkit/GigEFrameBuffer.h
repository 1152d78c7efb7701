#pragma once

// One block of frame memory with the description of the frame received
// into it last. On a card served by the filter driver the buffer owns no
// memory: the stream points it into the driver's frame memory.

#include "GenTL/TLInterfaces.h"
#include "gigecore/GvspPacket.h"

#include <cstdint>
#include <vector>

namespace Corvane {
namespace VQGenTL {

struct SFrameInfo {
    std::uint32_t status;
    std::uint64_t timeStamp;
    std::uint64_t blockId;
    std::uint32_t payloadType;
    std::uint32_t size;
    std::uint32_t width;
    std::uint32_t height;
};

enum : std::uint32_t { payloadImage = 1, payloadChunk = 4, payloadExtendedChunk = 0x4000 };

inline bool isChunkPayload(std::uint32_t type) { return type == payloadChunk || (type & payloadExtendedChunk); }

class CGigeFrameBuffer : public ITLFrameBuffer {
public:
    class CFactory : public ITLFrameBuffer::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLFrameBuffer* create(Component::TComPtr<ITLInterface> const& owner) override;
    };

    explicit CGigeFrameBuffer(Component::TComPtr<ITLInterface> const& owner);
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override;

    bool getImage(unsigned char*& data) override;
    bool getFrameStatus(unsigned int* status) override;
    bool getImageTimeStamp(uint64* timestamp) override;
    bool getBlockId(uint64* blockId) override;
    bool getPayLoadType(int* payloadType) override;
    bool allocDataMem(unsigned int bytes) override;
    bool freeDataMem() override;
    bool getImageSize(unsigned int& bytes) const override;
    bool getChunDataCount(unsigned int& count) const override;
    bool getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const override;
    bool getImageWidth(unsigned int& width) const override;
    bool getImageHeight(unsigned int& height) const override;

    // For the stream.
    void getDataPointer(unsigned char*& data) const { data = m_data; }
    bool getBufferSize(unsigned int& size) const
    {
        size = m_size;
        return true;
    }
    // Driver mode: the driver's memory for the frame and how many bytes it holds.
    void setDataPointer(unsigned char* data, unsigned int held);
    void setFrameInfo(SFrameInfo const& info) { m_info = info; }
    SFrameInfo const& frameInfo() const { return m_info; }
    bool parseChunks();
    bool usesDriverMemory() const { return m_driverMemory; }

protected:
    ~CGigeFrameBuffer() override {}

private:
    SChunkDataInfo const* lastImagePiece() const;

    Component::TComPtr<ITLInterface> m_owner;
    unsigned char* m_data;
    SFrameInfo m_info;
    bool m_driverMemory;
    std::vector<SChunkDataInfo> m_chunks;
    unsigned int m_size;
    unsigned int m_held;  // driver mode: bytes the driver's memory holds
};

// Chunks a frame may carry; a walk that finds more is no chunk layout.
enum : unsigned int { gigeMaxChunks = GigeCore::chunkMaxPieces };

}  // namespace VQGenTL
}  // namespace Corvane
