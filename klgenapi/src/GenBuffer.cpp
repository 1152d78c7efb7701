/*
 * Wraps a transport-layer frame buffer and answers questions about its image, payload and chunks.
 * The constructor obtains the frame through the component factory of the device's transport class;
 * without a frame, most getters fall back to the constructor's values, zero or null.
 * parseChunkData sorts the frame's chunks into a map of parameter names by chunk id, which
 * getChunkCount and getChunkDataByIndex read afterwards. retire takes the frame out and marks the
 * buffer, and from then on the guarded getters report an error.
 */
#include "klgenapi/GenBuffer.h"

#include "klgenapi/GenDevice.h"
#include "klgenapi/GenError.h"
#include "klgenapi/GenHost.h"
#include "klgenapi/GenInterface.h"
#include "klgenapi/GenSystem.h"

#include <map>

namespace KLGenApi {

using Corvane::Component::ClassID;
using Corvane::Component::IClient;
using Corvane::Component::IFactoryUnknown;
using Corvane::Component::TComPtr;
using Corvane::Component::Detail::CComponentHelper;
using Corvane::VQGenTL::ITLFrameBuffer;
using Corvane::VQGenTL::SChunkDataInfo;

struct CGenBuffer::Private {
    TComPtr<ITLFrameBuffer> frame;
    // Not owned. It must stay valid while chunks are parsed or read, because both call through it.
    IGenDevice* device;
    // Ordered by chunk id, so an index into it follows rising ids and not the order of chunks in
    // the frame.
    std::map<uint32, CGenVector<CGenString>> chunks;
    // Kept apart from an empty frame: a buffer that never got a frame still answers with defaults,
    // while a retired one is refused.
    bool retired = false;
};

namespace {

int const kErrBufferFreed = 0x1000000C;

}  // namespace

// A buffer a stop freed is refused with its reason, whichever call reaches
// it; the value given back is the call's failure value.
#define KLGEN_BUFFER_LIVE(call, failure)                                                                               \
    if (m_private->retired) {                                                                                          \
        KLGEN_FAIL(Detail::reportError, kErrBufferFreed,                                                               \
                   call ": the buffer was freed by acquisitionStop (or its stream's destruction)\n");                  \
        return failure;                                                                                                \
    }

CGenBuffer::CGenBuffer(IGenDevice* device, unsigned int width, unsigned int height, unsigned int size,
                       unsigned int pixelFormat)
    : m_private(new Private), m_width(width), m_height(height), m_size(size), m_pixelFormat(pixelFormat)
{
    m_private->device = device;
    CGenDevice* const inner = dynamic_cast<CGenDevice*>(device);
    // On this failure the object is still constructed, only without a frame, and the error report
    // is the one sign of it.
    if (!inner || !inner->hasInterface()) {
        KLGEN_FAIL(Detail::reportError, 0x10000008, "dynamic cast a interface to CGenInterface error.");
        return;
    }
    IClient* client = nullptr;
    IFactoryUnknown* const factory = CComponentHelper::getComponentFactory(
        "VQGenTL::FrameBuffer", ClassID(transportClassId(inner->interfaceType())), Corvane::Vedov::CString(), client);
    ITLFrameBuffer::IFactory* const frameFactory = dynamic_cast<ITLFrameBuffer::IFactory*>(factory);
    ITLFrameBuffer* const created = frameFactory ? frameFactory->create(inner->interfaceTransport()) : nullptr;
    // The smart pointer takes the client along with the frame. If no frame was made, the client
    // from the lookup has no holder and is given back here; release accepts null.
    if (created)
        m_private->frame = TComPtr<ITLFrameBuffer>(created, client);
    else
        CComponentHelper::release(client);
}

CGenBuffer::~CGenBuffer()
{
    m_private->chunks.clear();
    delete m_private;
}

TComPtr<ITLFrameBuffer> const& CGenBuffer::frameBuffer() const { return m_private->frame; }

void const* CGenBuffer::getImage()
{
    // The macro returns from this function for a retired buffer, so what follows runs only for a
    // live one.
    KLGEN_BUFFER_LIVE("getImage", nullptr)
    unsigned char* data = nullptr;
    if (m_private->frame.get())
        m_private->frame->getImage(data);
    return data;
}

unsigned int CGenBuffer::getFrameStatus()
{
    KLGEN_BUFFER_LIVE("getFrameStatus", 0)
    unsigned int status = 0;
    if (m_private->frame.get())
        m_private->frame->getFrameStatus(&status);
    return status;
}

unsigned int CGenBuffer::getImageWidth()
{
    KLGEN_BUFFER_LIVE("getImageWidth", 0)
    unsigned int width = m_width;
    // The result of the frame call is not checked, so the constructor's width also stands if the
    // frame leaves the variable untouched. Height and size work the same way.
    if (m_private->frame.get())
        m_private->frame->getImageWidth(width);
    return width;
}

unsigned int CGenBuffer::getImageHeight()
{
    KLGEN_BUFFER_LIVE("getImageHeight", 0)
    unsigned int height = m_height;
    if (m_private->frame.get())
        m_private->frame->getImageHeight(height);
    return height;
}

unsigned int CGenBuffer::getImageSize()
{
    KLGEN_BUFFER_LIVE("getImageSize", 0)
    unsigned int size = m_size;
    if (m_private->frame.get())
        m_private->frame->getImageSize(size);
    return size;
}

unsigned int CGenBuffer::getImagePixelFormat()
{
    // The frame is not asked here: this is the format given to the constructor, whatever the image
    // holds.
    KLGEN_BUFFER_LIVE("getImagePixelFormat", 0)
    return m_pixelFormat;
}

uint64 CGenBuffer::getImageTimeStamp()
{
    KLGEN_BUFFER_LIVE("getImageTimeStamp", 0)
    Corvane::Vedov::UInt64 stamp = 0;
    if (m_private->frame.get())
        m_private->frame->getImageTimeStamp(&stamp);
    return stamp;
}

uint64 CGenBuffer::getBlockId()
{
    KLGEN_BUFFER_LIVE("getBlockId", 0)
    Corvane::Vedov::UInt64 id = 0;
    if (m_private->frame.get())
        m_private->frame->getBlockId(&id);
    return id;
}

bool CGenBuffer::getPayLoadTypes(CGenVector<EPayloadType>& types)
{
    KLGEN_BUFFER_LIVE("getPayLoadTypes", false)
    ITLFrameBuffer* const frame = m_private->frame.get();
    // Here a missing frame is an error, unlike in the plain getters, because there is no stored
    // value to fall back on.
    if (!frame) {
        KLGEN_FAIL(Detail::reportError, kErrBufferFreed, "getPayLoadTypes: the buffer has no transport buffer\n");
        return false;
    }
    int type = payloadUnset;
    m_private->frame->getPayLoadType(&type);
    // A payload other than chunk data is reported as its single type. Chunk data is opened up
    // instead, and the kinds of its chunks are listed.
    if (type != payloadChunkData) {
        types.push_back(static_cast<EPayloadType>(type));
        return true;
    }
    unsigned int count = 0;
    frame->getChunDataCount(count);
    for (unsigned int i = 0; i < count; ++i) {
        SChunkDataInfo chunk = SChunkDataInfo();
        // An unreadable chunk is passed over and the call still succeeds, so true can come back
        // with nothing added.
        if (!frame->getChunkDataByIndex(i, chunk))
            continue;
        // The caller's list is not cleared, so kinds it already held count as seen too. With an
        // empty list, chunks of kinds 1, 4, 1 add 1 and 4.
        bool seen = false;
        for (unsigned int k = 0; k < types.size() && !seen; ++k)
            seen = types[k] == chunk.kind;
        if (!seen)
            types.push_back(static_cast<EPayloadType>(chunk.kind));
    }
    return true;
}

// Counts the distinct ids of the last parse: two chunks with the same id count once.
unsigned int CGenBuffer::getChunkCount()
{
    KLGEN_BUFFER_LIVE("getChunkCount", 0)
    return static_cast<unsigned int>(m_private->chunks.size());
}

bool CGenBuffer::getChunkDataByIndex(unsigned int index, unsigned int* id, CGenVector<CGenString>& texts)
{
    KLGEN_BUFFER_LIVE("getChunkDataByIndex", false)
    if (index >= m_private->chunks.size()) {
        KLGEN_FAIL(Detail::reportError, 0x10000004, "getChunkDataByIndex: index %u is not below the %u chunk(s)\n",
                   index, static_cast<unsigned int>(m_private->chunks.size()));
        return false;
    }
    // A map has no access by position, so the iterator is stepped: with ids 2, 5 and 9, index 1
    // reaches 5.
    auto entry = m_private->chunks.begin();
    for (unsigned int i = 0; i < index; ++i)
        ++entry;
    // A caller that wants only the texts may pass null.
    if (id)
        *id = entry->first;
    CGenVector<CGenString>& names = entry->second;
    for (unsigned int i = 0; i < names.size(); ++i) {
        // Parsing kept only the names. The value is asked from the device now, so it reflects the
        // device at the time of this call. Parameters that are missing or unreadable are left out
        // of the texts.
        IGenParameter* const parameter =
            m_private->device ? m_private->device->getParameter(names[i].c_str()) : nullptr;
        CGenString value;
        if (!parameter || !parameter->getValueAsString(value))
            continue;
        // A parameter "Gain" with value 5 becomes "Gain Value:5", appended to whatever texts
        // already holds.
        CGenString text(names[i]);
        text.append(" Value:");
        text.append(value);
        texts.push_back(text);
    }
    return true;
}

bool CGenBuffer::allocDataMem(unsigned int size)
{
    // False covers both a missing frame and a failed allocation.
    return m_private->frame.get() && m_private->frame->allocDataMem(size);
}

void CGenBuffer::freeDataMem()
{
    if (m_private->frame.get())
        m_private->frame->freeDataMem();
}

TComPtr<ITLFrameBuffer> CGenBuffer::retire()
{
    // Copied out before the member is emptied, so the frame survives this call and the caller
    // decides when to let it go.
    TComPtr<ITLFrameBuffer> frame = m_private->frame;
    m_private->frame = TComPtr<ITLFrameBuffer>();
    m_private->chunks.clear();
    m_private->retired = true;
    return frame;
}

void CGenBuffer::parseChunkData()
{
    // Cleared before the frame is tested, so names from an earlier image do not linger when there
    // is no frame.
    m_private->chunks.clear();
    ITLFrameBuffer* const frame = m_private->frame.get();
    if (!frame)
        return;
    // If the cast fails, the chunk ids are still recorded below with empty name lists, and
    // getChunkCount includes them.
    CGenDevice* const device = dynamic_cast<CGenDevice*>(m_private->device);
    unsigned int count = 0;
    frame->getChunDataCount(count);
    for (unsigned int i = 0; i < count; ++i) {
        SChunkDataInfo chunk = SChunkDataInfo();
        if (!frame->getChunkDataByIndex(i, chunk) || chunk.kind != payloadChunkData)
            continue;
        // A repeated id gets the same list again, so onChunkData may be handed one that already
        // has names in it.
        CGenVector<CGenString>& names = m_private->chunks[chunk.chunkId];
        if (device)
            device->onChunkData(chunk.length, chunk.chunkId, chunk.data, names);
    }
}

}  // namespace KLGenApi
