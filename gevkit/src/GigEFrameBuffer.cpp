#include "gevkit/GigEFrameBuffer.h"

#include "gevkit/GigEInterface.h"
#include "GenTL/TLLog.h"
#include "gigecore/GvspPacket.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

CGigeFrameBuffer::CGigeFrameBuffer(Component::TComPtr<ITLInterface> const& owner)
    : m_owner(owner), m_data(nullptr), m_info(), m_driverMemory(false), m_size(0), m_held(0)
{
    CGigeInterface* card = dynamic_cast<CGigeInterface*>(m_owner.get());
    if (!card) {
        GENTL_LOG(2, "CGigeFrameBuffer::CGigeFrameBuffer", "dynamic cast a interface to CGigeInterface error\n");
        return;
    }
    m_driverMemory = card->isGigEDriverInstalled();
}

SChunkDataInfo const* CGigeFrameBuffer::lastImagePiece() const
{
    SChunkDataInfo const* found = nullptr;
    for (auto const& piece : m_chunks)
        if (piece.kind == payloadImage)
            found = &piece;
    return found;
}

static bool isChunkImageType(std::uint32_t type) { return type == payloadChunk || type == 0x4001; }

bool CGigeFrameBuffer::getImage(unsigned char*& data)
{
    if (m_info.payloadType == payloadImage) {
        data = m_data;
        return true;
    }
    if (isChunkImageType(m_info.payloadType)) {
        SChunkDataInfo const* piece = lastImagePiece();
        if (!piece)
            return false;
        data = piece->data;
        return true;
    }
    return false;
}

bool CGigeFrameBuffer::getFrameStatus(unsigned int* status)
{
    if (status)
        *status = m_info.status;
    return true;
}

bool CGigeFrameBuffer::getImageTimeStamp(uint64* timestamp)
{
    if (timestamp)
        *timestamp = m_info.timeStamp;
    return true;
}

bool CGigeFrameBuffer::getBlockId(uint64* blockId)
{
    if (blockId)
        *blockId = m_info.blockId;
    return true;
}

bool CGigeFrameBuffer::getPayLoadType(int* payloadType)
{
    if (payloadType)
        *payloadType = (m_info.payloadType & payloadExtendedChunk) ? int(payloadChunk) : int(m_info.payloadType);
    return true;
}

bool CGigeFrameBuffer::allocDataMem(unsigned int bytes)
{
    if (m_driverMemory) {
        m_size = bytes;
        return true;
    }
    // An earlier block stays the caller's: the stream copies from it when
    // it grows a buffer, then frees it.
    unsigned char* memory = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!memory) {
        m_data = nullptr;
        m_size = 0;
        return false;
    }
    m_data = memory;
    m_size = bytes;
    return true;
}

bool CGigeFrameBuffer::freeDataMem()
{
    if (!m_driverMemory && m_data) {
        std::free(m_data);
        m_data = nullptr;
    }
    m_size = 0;
    return true;
}

bool CGigeFrameBuffer::getImageSize(unsigned int& bytes) const
{
    if (m_info.payloadType == payloadImage) {
        bytes = m_info.size;
        return true;
    }
    if (isChunkImageType(m_info.payloadType)) {
        SChunkDataInfo const* piece = lastImagePiece();
        if (!piece)
            return false;
        bytes = piece->length;
        return true;
    }
    return false;
}

bool CGigeFrameBuffer::getChunDataCount(unsigned int& count) const
{
    if (!m_data || !isChunkPayload(m_info.payloadType))
        return false;
    count = static_cast<unsigned int>(m_chunks.size());
    return true;
}

bool CGigeFrameBuffer::getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const
{
    if (!m_data || !isChunkPayload(m_info.payloadType) || index >= m_chunks.size())
        return false;
    chunk = m_chunks[index];
    return true;
}

bool CGigeFrameBuffer::getImageWidth(unsigned int& width) const
{
    if (m_info.width == 0)
        return false;
    width = m_info.width;
    return true;
}

bool CGigeFrameBuffer::getImageHeight(unsigned int& height) const
{
    if (m_info.height == 0)
        return false;
    height = m_info.height;
    return true;
}

void CGigeFrameBuffer::setDataPointer(unsigned char* data, unsigned int held)
{
    if (m_driverMemory) {
        m_data = data;
        m_held = held;
    }
}

bool CGigeFrameBuffer::parseChunks()
{
    if (!m_data || !isChunkPayload(m_info.payloadType))
        return false;
    // The walk stays inside the bytes the frame holds.
    auto const kind = [](SChunkDataInfo& piece, std::uint32_t value) { piece.kind = value; };
    return GigeCore::walkChunksInto(m_data, m_info.size, m_driverMemory ? m_held : m_size, m_info.payloadType, m_chunks,
                                    kind) == GigeCore::ChunkLayout::whole;
}

}  // namespace VQGenTL
}  // namespace Corvane
