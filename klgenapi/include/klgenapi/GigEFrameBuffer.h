#pragma once

// One frame of the GigE transport: its data memory and the description of
// the frame that filled it. With the filter driver bound to the card the
// memory is the driver's and the buffer only points at it.

#include "GenTL/TLInterfaces.h"
#include "gigecore/FrameRecord.h"

namespace Corvane {
namespace VQGenTL {

// What the stream learns of a frame from its leader and trailer.
typedef GigeCore::FrameFacts SFrameDescription;

class CGigeFrameBuffer : public ITLFrameBuffer {
public:
    explicit CGigeFrameBuffer(Component::TComPtr<ITLInterface> const& card);
    ~CGigeFrameBuffer() override;

    void destroy() override;
    Vedov::CVersion getVersion() override;
    bool getImage(unsigned char*& data) override;
    bool getFrameStatus(unsigned int* status) override;
    bool getImageTimeStamp(Vedov::UInt64* timestamp) override;
    bool getBlockId(Vedov::UInt64* blockId) override;
    bool getPayLoadType(int* type) override;
    bool allocDataMem(unsigned int bytes) override;
    bool freeDataMem() override;
    bool getImageSize(unsigned int& bytes) const override;
    bool getChunDataCount(unsigned int& count) const override;
    bool getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const override;
    bool getImageWidth(unsigned int& width) const override;
    bool getImageHeight(unsigned int& height) const override;

    // False when the card is not a GigE card; such a buffer is not used.
    bool usable() const { return m_usable; }
    void setFrameDescription(SFrameDescription const& description) { m_frame.facts = description; }
    SFrameDescription const& frameDescription() const { return m_frame.facts; }
    // Only in driver mode: the driver's memory for this frame and how many
    // bytes it holds.
    void setDataPointer(unsigned char* data, unsigned int held) { m_frame.pointInto(data, held); }
    unsigned char* getDataPointer() const { return m_frame.data; }
    unsigned int getAllocatedSize() const { return m_frame.room; }
    bool driverMode() const { return m_frame.driverMemory; }
    // Outside driver mode: new memory of bytes bytes keeping the old
    // contents that fit; false (the old memory kept) when none is had.
    bool growDataMem(unsigned int bytes);
    // Walks the chunk trailers back from the end of the data. False when
    // the frame carries no chunks, or a trailer claims more bytes than lie
    // before it (the walk stops there; the chunks found so far stay).
    bool parseChunkData() { return m_frame.walkPieces(); }

    class CFactory : public ITLFrameBuffer::IFactory {
    public:
        char const* getClassID() override;
        ITLFrameBuffer* create(Component::TComPtr<ITLInterface> const& card) override;
    };

private:
    Component::TComPtr<ITLInterface> m_card;
    GigeCore::FrameRecord<SChunkDataInfo> m_frame;
    bool m_usable;
};

}  // namespace VQGenTL
}  // namespace Corvane
