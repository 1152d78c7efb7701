/*
 * Holds one frame and answers queries about its image, status and chunk pieces from a shared frame
 * record. Whether the installed driver supplies the memory is settled at construction, and the
 * allocate, free and grow calls follow that choice. The factory hands out a buffer only when its
 * interface is a GigE one.
 */
#include "klgenapi/GigEFrameBuffer.h"

#include "klgenapi/GenError.h"
#include "klgenapi/GigEInterface.h"

#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

CGigeFrameBuffer::CGigeFrameBuffer(Component::TComPtr<ITLInterface> const& card) : m_card(card), m_usable(false)
{
    CGigeInterface* const gige = dynamic_cast<CGigeInterface*>(m_card.get());
    if (!gige) {
        KLGEN_LOG(KLGenApi::Detail::reportError, "dynamic cast a interface to CGigeInterface error\n");
        return;
    }
    // Set only after the cast succeeded; the factory deletes a buffer that lacks it.
    m_usable = true;
    m_frame.driverMemory = gige->isGigEDriverInstalled();
}

CGigeFrameBuffer::~CGigeFrameBuffer() {}

// The object must come from new, as the factory makes it, and may not be touched afterwards.
void CGigeFrameBuffer::destroy() { delete this; }

Vedov::CVersion CGigeFrameBuffer::getVersion() { return Vedov::CVersion("GevkitStream", 0, 0, 1, "", "Dec 28 2015"); }

bool CGigeFrameBuffer::getImage(unsigned char*& data) { return m_frame.image(data); }

bool CGigeFrameBuffer::getFrameStatus(unsigned int* status)
{
    // A null pointer is answered with false and nothing is written; the next three getters do the
    // same.
    if (status)
        *status = m_frame.facts.status;
    return status != nullptr;
}

bool CGigeFrameBuffer::getImageTimeStamp(Vedov::UInt64* timestamp)
{
    if (timestamp)
        *timestamp = m_frame.facts.timeStamp;
    return timestamp != nullptr;
}

bool CGigeFrameBuffer::getBlockId(Vedov::UInt64* blockId)
{
    if (blockId)
        *blockId = m_frame.facts.blockId;
    return blockId != nullptr;
}

bool CGigeFrameBuffer::getPayLoadType(int* type)
{
    if (type)
        *type = m_frame.payloadType();
    return type != nullptr;
}

bool CGigeFrameBuffer::allocDataMem(unsigned int bytes)
{
    // With driver memory only the size is noted. Otherwise a new block replaces the old one and
    // its contents are lost, unlike in growDataMem.
    if (!m_frame.driverMemory) {
        delete[] m_frame.data;  // a second allocation without a free would leak the first
        m_frame.data = new (std::nothrow) unsigned char[bytes];
        if (!m_frame.data) {
            m_frame.room = 0;
            return false;
        }
    }
    m_frame.room = bytes;
    return true;
}

bool CGigeFrameBuffer::freeDataMem()
{
    // Driver memory is not ours to delete, so its pointer is left alone. Clearing our own pointer
    // makes a repeated call harmless.
    if (!m_frame.driverMemory && m_frame.data) {
        delete[] m_frame.data;
        m_frame.data = nullptr;
    }
    m_frame.room = 0;
    return true;
}

bool CGigeFrameBuffer::getImageSize(unsigned int& bytes) const { return m_frame.imageSize(bytes); }

bool CGigeFrameBuffer::getChunDataCount(unsigned int& count) const { return m_frame.pieceCount(count); }

bool CGigeFrameBuffer::getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const
{
    return m_frame.pieceAt(index, chunk);
}

bool CGigeFrameBuffer::getImageWidth(unsigned int& width) const { return m_frame.width(width); }

bool CGigeFrameBuffer::getImageHeight(unsigned int& height) const { return m_frame.height(height); }

bool CGigeFrameBuffer::growDataMem(unsigned int bytes)
{
    if (m_frame.driverMemory)
        return false;
    // The old block stays in place until the new one exists, so a failed allocation loses nothing.
    unsigned char* const grown = new (std::nothrow) unsigned char[bytes];
    if (!grown)
        return false;
    // Copies the smaller of the two sizes: growing from 1000 to 1500 bytes copies 1000 and leaves
    // the last 500 uninitialised, while a request for 600 keeps the first 600.
    if (m_frame.data)
        std::memcpy(grown, m_frame.data, m_frame.room < bytes ? m_frame.room : bytes);
    // Pointers into the old block are invalid from here on.
    delete[] m_frame.data;
    m_frame.data = grown;
    m_frame.room = bytes;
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
