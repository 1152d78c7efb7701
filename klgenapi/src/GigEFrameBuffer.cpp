#include "klgenapi/GigEFrameBuffer.h"

#include "klgenapi/GenError.h"
#include "klgenapi/GigEInterface.h"

#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

namespace {

unsigned int bigEndian32(unsigned char const* p)
{
    return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
           (static_cast<unsigned int>(p[2]) << 8) | p[3];
}

unsigned int const kImageChunkId = 0x617D18DB;

}  // namespace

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
        if (m_chunks[i].type == 1)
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

namespace {
// Chunks a frame may carry; a walk that finds more is no chunk layout.
std::size_t const kMaxChunks = 1024;
}  // namespace

bool CGigeFrameBuffer::parseChunkData()
{
    if (!m_data || !hasChunks())
        return false;
    m_chunks.clear();
    unsigned int const type = m_description.payloadType;
    // The walk never reads past what the buffer holds, whatever the
    // frame's trailer claims: its own memory, or what the driver's holds.
    unsigned int remaining = m_description.dataSize;
    unsigned int const held = m_driverMode ? m_held : m_allocatedSize;
    if (remaining > held)
        remaining = held;
    while (remaining > 0) {
        if (remaining < 8)
            return false;
        unsigned char const* const end = m_data + remaining;
        unsigned int const length = bigEndian32(end - 4);
        unsigned int const id = bigEndian32(end - 8);
        if (length > remaining - 8)
            return false;
        remaining -= length + 8;
        SChunkDataInfo record;
        std::memset(&record, 0, sizeof record);
        if (type == 4)
            record.type = id == kImageChunkId ? 1 : 4;
        else
            record.type = remaining < 8 ? (type & ~0x4000u) : 4;
        record.chunkId = id;
        record.length = length;
        record.data = m_data + remaining;
        if (m_chunks.size() == kMaxChunks) {
            // So many pieces are no chunk layout: nothing of it is kept
            // (the table never holds more than this many).
            m_chunks.clear();
            return false;
        }
        m_chunks.push_back(record);
    }
    return true;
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
