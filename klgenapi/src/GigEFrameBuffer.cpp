#include "klgenapi/GigEFrameBuffer.h"

#include "klgenapi/GenError.h"
#include "klgenapi/GigEInterface.h"

#include "gigecore/GvspPacket.h"

#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

CGigeFrameBuffer::CGigeFrameBuffer(Component::TComPtr<ITLInterface> const& card)
    : m_card(card), m_data(nullptr), m_description(), m_driverMode(false), m_allocatedSize(0), m_held(0),
      m_usable(false)
{
    CGigeInterface* const gige = dynamic_cast<CGigeInterface*>(m_card.get());
    if (!gige) {
        KLGEN_LOG(KLGenApi::Detail::reportError, "dynamic cast a interface to CGigeInterface error\n");
        return;
    }
    m_usable = true;
    m_driverMode = gige->isGigEDriverInstalled();
}

CGigeFrameBuffer::~CGigeFrameBuffer() { m_chunks.clear(); }

void CGigeFrameBuffer::destroy() { delete this; }

Vedov::CVersion CGigeFrameBuffer::getVersion() { return Vedov::CVersion("GevkitStream", 0, 0, 1, "", "Dec 28 2015"); }

bool CGigeFrameBuffer::hasChunks() const
{
    return m_description.payloadType == 4 || (m_description.payloadType & 0x4000) != 0;
}

SChunkDataInfo const* CGigeFrameBuffer::lastImageChunk() const
{
    for (std::size_t i = m_chunks.size(); i-- > 0;)
        if (m_chunks[i].kind == 1)
            return &m_chunks[i];
    return nullptr;
}

bool CGigeFrameBuffer::getImage(unsigned char*& data)
{
    unsigned int const type = m_description.payloadType;
    if (type == 1) {
        data = m_data;
        return true;
    }
    if (type == 4 || type == 0x4001) {
        SChunkDataInfo const* const image = lastImageChunk();
        if (!image)
            return false;
        data = image->data;
        return true;
    }
    return false;
}

bool CGigeFrameBuffer::getFrameStatus(unsigned int* status)
{
    *status = m_description.status;
    return true;
}

bool CGigeFrameBuffer::getImageTimeStamp(Vedov::UInt64* timestamp)
{
    *timestamp = m_description.timestamp;
    return true;
}

bool CGigeFrameBuffer::getBlockId(Vedov::UInt64* blockId)
{
    *blockId = m_description.blockId;
    return true;
}

bool CGigeFrameBuffer::getPayLoadType(int* type)
{
    *type = (m_description.payloadType & 0x4000) ? 4 : static_cast<int>(m_description.payloadType);
    return true;
}

bool CGigeFrameBuffer::allocDataMem(unsigned int bytes)
{
    if (!m_driverMode) {
        delete[] m_data;  // a second allocation without a free would leak the first
        m_data = new (std::nothrow) unsigned char[bytes];
        if (!m_data) {
            m_allocatedSize = 0;
            return false;
        }
    }
    m_allocatedSize = bytes;
    return true;
}

bool CGigeFrameBuffer::freeDataMem()
{
    if (!m_driverMode && m_data) {
        delete[] m_data;
        m_data = nullptr;
    }
    m_allocatedSize = 0;
    return true;
}

bool CGigeFrameBuffer::getImageSize(unsigned int& bytes) const
{
    unsigned int const type = m_description.payloadType;
    if (type == 1) {
        bytes = m_description.dataSize;
        return true;
    }
    if (type == 4 || type == 0x4001) {
        SChunkDataInfo const* const image = lastImageChunk();
        if (!image)
            return false;
        bytes = image->length;
        return true;
    }
    return false;
}

bool CGigeFrameBuffer::getChunDataCount(unsigned int& count) const
{
    if (!m_data || !hasChunks())
        return false;
    count = static_cast<unsigned int>(m_chunks.size());
    return true;
}

bool CGigeFrameBuffer::getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const
{
    if (!m_data || !hasChunks() || m_chunks.empty() || index >= m_chunks.size())
        return false;
    chunk = m_chunks[index];
    return true;
}

bool CGigeFrameBuffer::getImageWidth(unsigned int& width) const
{
    width = m_description.width;
    return width != 0;
}

bool CGigeFrameBuffer::getImageHeight(unsigned int& height) const
{
    height = m_description.height;
    return height != 0;
}

bool CGigeFrameBuffer::growDataMem(unsigned int bytes)
{
    if (m_driverMode)
        return false;
    unsigned char* const grown = new (std::nothrow) unsigned char[bytes];
    if (!grown)
        return false;
    if (m_data)
        std::memcpy(grown, m_data, m_allocatedSize < bytes ? m_allocatedSize : bytes);
    delete[] m_data;
    m_data = grown;
    m_allocatedSize = bytes;
    return true;
}

void CGigeFrameBuffer::setDataPointer(unsigned char* data, unsigned int held)
{
    if (m_driverMode) {
        m_data = data;
        m_held = held;
    }
}

bool CGigeFrameBuffer::parseChunkData()
{
    if (!m_data || !hasChunks())
        return false;
    // The walk never reads past what the buffer holds, whatever the
    // frame's trailer claims: its own memory, or what the driver's holds.
    auto const kind = [](SChunkDataInfo& chunk, unsigned int value) { chunk.kind = value; };
    return GigeCore::walkChunksInto(m_data, m_description.dataSize, m_driverMode ? m_held : m_allocatedSize,
                                    m_description.payloadType, m_chunks, kind) == GigeCore::ChunkLayout::whole;
}

char const* CGigeFrameBuffer::CFactory::getClassID() { return "Gevkit"; }

ITLFrameBuffer* CGigeFrameBuffer::CFactory::create(Component::TComPtr<ITLInterface> const& card)
{
    CGigeFrameBuffer* const buffer = new CGigeFrameBuffer(card);
    if (!buffer->usable()) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

}  // namespace VQGenTL
}  // namespace Corvane
