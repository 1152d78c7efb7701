#pragma once

// One block of frame memory with the description of the frame received
// into it last. On a card served by the filter driver the buffer owns no
// memory: the stream points it into the driver's frame memory.

#include "GenTL/TLInterfaces.h"
#include "gigecore/FrameRecord.h"

#include <cstdint>
#include <vector>

namespace Corvane {
namespace VQGenTL {

typedef GigeCore::FrameFacts SFrameInfo;

using GigeCore::isChunkPayload;
using GigeCore::payloadChunk;
using GigeCore::payloadExtendedChunk;
using GigeCore::payloadImage;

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
    void getDataPointer(unsigned char*& data) const { data = m_frame.data; }
    bool getBufferSize(unsigned int& size) const
    {
        size = m_frame.room;
        return true;
    }
    // Driver mode: the driver's memory for the frame and how many bytes it holds.
    void setDataPointer(unsigned char* data, unsigned int held) { m_frame.pointInto(data, held); }
    void setFrameInfo(SFrameInfo const& info) { m_frame.facts = info; }
    SFrameInfo const& frameInfo() const { return m_frame.facts; }
    bool parseChunks() { return m_frame.walkPieces(); }
    bool usesDriverMemory() const { return m_frame.driverMemory; }

protected:
    ~CGigeFrameBuffer() override {}

private:
    Component::TComPtr<ITLInterface> m_owner;
    GigeCore::FrameRecord<SChunkDataInfo> m_frame;
};

// Chunks a frame may carry; a walk that finds more is no chunk layout.
enum : unsigned int { gigeMaxChunks = GigeCore::chunkMaxPieces };

}  // namespace VQGenTL
}  // namespace Corvane
