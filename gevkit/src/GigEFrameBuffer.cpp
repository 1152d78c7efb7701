/*
 * Describes one stream buffer and manages its memory, with m_frame holding the block, its size and
 * the facts the getters read out. The constructor asks the owning interface whether the driver is
 * installed, and that answer decides whether allocDataMem takes heap memory or just records a
 * size. Getters that fill in a value through a pointer skip a null one and still return true.
 */
#include "gevkit/GigEFrameBuffer.h"

#include "gevkit/GigEInterface.h"
#include "GenTL/TLLog.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

CGigeFrameBuffer::CGigeFrameBuffer(Component::TComPtr<ITLInterface> const& owner) : m_owner(owner)
{
    // With an owner of another kind the constructor returns early and driverMemory keeps its
    // initial value.
    CGigeInterface* card = dynamic_cast<CGigeInterface*>(m_owner.get());
    if (!card) {
        GENTL_LOG(2, "CGigeFrameBuffer::CGigeFrameBuffer", "dynamic cast a interface to CGigeInterface error\n");
        return;
    }
    m_frame.driverMemory = card->isGigEDriverInstalled();
}

bool CGigeFrameBuffer::getImage(unsigned char*& data) { return m_frame.image(data); }

bool CGigeFrameBuffer::getFrameStatus(unsigned int* status)
{
    if (status)
        *status = m_frame.facts.status;
    return true;
}

bool CGigeFrameBuffer::getImageTimeStamp(uint64* timestamp)
{
    if (timestamp)
        *timestamp = m_frame.facts.timeStamp;
    return true;
}

bool CGigeFrameBuffer::getBlockId(uint64* blockId)
{
    if (blockId)
        *blockId = m_frame.facts.blockId;
    return true;
}

bool CGigeFrameBuffer::getPayLoadType(int* payloadType)
{
    if (payloadType)
        *payloadType = m_frame.payloadType();
    return true;
}

bool CGigeFrameBuffer::allocDataMem(unsigned int bytes)
{
    if (m_frame.driverMemory) {
        // No block is taken here, so data stays as it was and room alone changes.
        m_frame.room = bytes;
        return true;
    }
    // An earlier block stays the caller's: the stream copies from it when
    // it grows a buffer, then frees it.
    unsigned char* memory = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    // A failed allocation leaves data null and room 0.
    m_frame.data = memory;
    m_frame.room = memory ? bytes : 0;
    return memory != nullptr;
}

bool CGigeFrameBuffer::freeDataMem()
{
    // Driver memory was not allocated here and must not reach free. Nulling data means a second
    // call frees nothing.
    if (!m_frame.driverMemory && m_frame.data) {
        std::free(m_frame.data);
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

}  // namespace VQGenTL
}  // namespace Corvane
