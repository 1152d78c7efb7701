/*
 * Implements the frame handed to the user: a memory block holding the image, with an SFrameDesc
 * placed in the block's extra area. The getters first find that descriptor, then ask the transport
 * buffer it refers to, and some fall back to values stored in the descriptor. A clone gets its own
 * image bytes, its own descriptor and a frozen copy of the buffer's answers, so it stays the same
 * when the stream moves on. Chunk values are the exception: they are read through the camera,
 * which must still be connected.
 */
#include "klsdk/Interface/Frame.h"
#include "klsdk/FrameDesc.h"

#include "klsdk/ParameterNode.h"
#include "klsdk/SdkLog.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;

namespace {

// What a transport buffer reported for one frame, kept by a clone: the
// stream reuses its buffer for later frames, and the clone must go on
// answering for the frame it was made from. Chunk records point into the
// clone's own copy of the image.
class CFrozenFrameBuffer : public VQGenTL::ITLFrameBuffer {
public:
    CFrozenFrameBuffer(VQGenTL::ITLFrameBuffer* source, unsigned char const* sourceImage, unsigned char* image,
                       unsigned int imageBytes)
        : m_image(image), m_status(), m_timeStamp(), m_blockId(), m_payloadType(), m_size(), m_width(), m_height()
    {
        // Each getter's success is stored next to its value, so the clone later repeats a refusal
        // as a refusal and does not pass off a zero as a real answer.
        m_hasStatus = source->getFrameStatus(&m_status);
        m_hasTimeStamp = source->getImageTimeStamp(&m_timeStamp);
        m_hasBlockId = source->getBlockId(&m_blockId);
        m_hasPayloadType = source->getPayLoadType(&m_payloadType);
        m_hasSize = source->getImageSize(m_size);
        m_hasWidth = source->getImageWidth(m_width);
        m_hasHeight = source->getImageHeight(m_height);
        unsigned int count = 0;
        // If the source cannot count its chunks the list stays empty, and the clone then reports a
        // count of zero with success.
        if (!source->getChunDataCount(count))
            return;
        for (unsigned int i = 0; i < count; ++i) {
            VQGenTL::SChunkDataInfo chunk;
            std::memset(&chunk, 0, sizeof chunk);
            // A chunk that cannot be read is skipped, so the clone's indexes stay without gaps but
            // may be lower than the source's for the chunks after it.
            if (!source->getChunkDataByIndex(i, chunk))
                continue;
            // A chunk lying wholly inside the source image keeps its offset in the copy: one
            // starting 1024 bytes into sourceImage is pointed 1024 bytes into image. This relies
            // on both images having the same layout and on imageBytes being the size of both.
            if (chunk.data && sourceImage && chunk.data >= sourceImage &&
                chunk.data + chunk.length <= sourceImage + imageBytes) {
                chunk.data = image + (chunk.data - sourceImage);
            } else if (chunk.data) {
                // Chunk data outside the image is not covered by the copied image, so its bytes
                // are stored here. When the outer vector grows, the inner vectors are moved and
                // keep their storage, so pointers set for earlier chunks still hold.
                m_chunkBytes.push_back(std::vector<unsigned char>(chunk.data, chunk.data + chunk.length));
                chunk.data = m_chunkBytes.back().data();
            }
            m_chunks.push_back(chunk);
        }
    }
    // The destructor is protected, so the object has to be created with new and ended through this
    // call.
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("FrameCopy", 1, 0, 0, "", __DATE__); }

    bool getImage(unsigned char*& data) override
    {
        data = m_image;
        return m_image != nullptr;
    }
    bool getFrameStatus(unsigned int* status) override { return give(m_hasStatus, m_status, status); }
    bool getImageTimeStamp(VQGenTL::uint64* stamp) override { return give(m_hasTimeStamp, m_timeStamp, stamp); }
    bool getBlockId(VQGenTL::uint64* id) override { return give(m_hasBlockId, m_blockId, id); }
    bool getPayLoadType(int* type) override { return give(m_hasPayloadType, m_payloadType, type); }
    bool getImageSize(unsigned int& bytes) const override { return give(m_hasSize, m_size, &bytes); }
    bool getImageWidth(unsigned int& width) const override { return give(m_hasWidth, m_width, &width); }
    bool getImageHeight(unsigned int& height) const override { return give(m_hasHeight, m_height, &height); }
    bool getChunDataCount(unsigned int& count) const override
    {
        count = static_cast<unsigned int>(m_chunks.size());
        return true;
    }
    bool getChunkDataByIndex(unsigned int index, VQGenTL::SChunkDataInfo& chunk) const override
    {
        if (index >= m_chunks.size())
            return false;
        chunk = m_chunks[index];
        return true;
    }

protected:
    ~CFrozenFrameBuffer() override {}

private:
    // When the source had no answer, the caller's variable is left untouched.
    // CFrame::getImageWidth and its siblings depend on this: they preset the value from the
    // descriptor and keep it if the buffer refuses.
    template <class T>
    static bool give(bool has, T const& value, T* out)
    {
        if (has && out)
            *out = value;
        return has;
    }

    // Not owned: the memory belongs to the block that CFrame::clone builds, and nothing here frees
    // it.
    unsigned char* m_image;
    unsigned int m_status;
    VQGenTL::uint64 m_timeStamp;
    VQGenTL::uint64 m_blockId;
    int m_payloadType;
    unsigned int m_size, m_width, m_height;
    bool m_hasStatus, m_hasTimeStamp, m_hasBlockId, m_hasPayloadType, m_hasSize, m_hasWidth, m_hasHeight;
    std::vector<VQGenTL::SChunkDataInfo> m_chunks;
    std::vector<std::vector<unsigned char>> m_chunkBytes;
};

// Pairs with the malloc in CFrame::clone; the copy must not be released with delete.
void freeCopy(unsigned char* data) { std::free(data); }

}  // namespace

// The descriptor was built in place inside the block's extra area, so only its destructor is run
// here. The area itself is not freed by this function.
void SFrameDesc::destroy(unsigned char* extra)
{
    if (extra)
        reinterpret_cast<SFrameDesc*>(extra)->~SFrameDesc();
}

CFrame::CFrame() {}
CFrame::CFrame(Memory::CBlock const& block) : Memory::CBlock(block) {}
CFrame::CFrame(CFrame const& other) : Memory::CBlock(other) {}
CFrame& CFrame::operator=(CFrame const& other)
{
    Memory::CBlock::operator=(other);
    return *this;
}
CFrame::~CFrame() {}

// The size test tells a block with a descriptor from one without: an extra area smaller than
// SFrameDesc yields null. A larger one is taken to start with a descriptor.
SFrameDesc* CFrame::desc() const
{
    if (extraSize() < sizeof(SFrameDesc))
        return nullptr;
    return reinterpret_cast<SFrameDesc*>(extraData());
}

// An empty frame gives an empty frame, and so does a failed allocation, so the caller should test
// valid() on the result.
CFrame CFrame::clone() const
{
    if (!Memory::CBlock::valid())
        return CFrame();
    SFrameDesc const* source = desc();
    if (!source) {
        // No descriptor to look after: the block's own copy will do.
        return CFrame(Memory::CBlock::clone());
    }
    unsigned int const bytes = size();
    // malloc(0) may return null, which would look like a lack of memory, so a frame of zero bytes
    // still asks for one.
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!copy)
        return CFrame();
    if (bytes)
        std::memcpy(copy, data(), bytes);
    // The block receives the copied image together with the two functions that clean up, one for
    // the image and one for the descriptor in the extra area.
    Memory::CBlock block(copy, bytes, sizeof(SFrameDesc), Memory::CBlock::Deleter(&freeCopy),
                         Memory::CBlock::Deleter(&SFrameDesc::destroy));
    // Copying the descriptor also copies its reference to the stream's buffer. The next step
    // replaces that reference with the frozen copy; without it the clone would start answering for
    // later frames.
    SFrameDesc* desc = new (block.extraData()) SFrameDesc(*source);
    if (source->frameBuffer) {
        desc->frameBuffer = Component::TComPtr<VQGenTL::ITLFrameBuffer>(
            new CFrozenFrameBuffer(source->frameBuffer.get(), data(), copy, bytes), nullptr);
    }
    return CFrame(block);
}

void CFrame::reset() { Memory::CBlock::reset(); }
bool CFrame::valid() const { return Memory::CBlock::valid(); }
unsigned char const* CFrame::getImage() const
{
    unsigned char const* image = Memory::CBlock::valid() ? data() : nullptr;
    if (!image) {
        KLSDK_FAIL(logLevelError, Detail::kErrDeadObject, "getImage: the frame is empty: reset, or never given one\n");
        return nullptr;
    }
    Detail::succeeded(true);
    return image;
}

// A frame without its record (empty, reset) answers the failure value and
// says so; one whose transport buffer is gone too. The value a getter
// returns otherwise leaves no earlier failure behind.
#define FRAME_NEED_DESC(call, result)                                                                                  \
    SFrameDesc* const d = desc();                                                                                      \
    if (!d) {                                                                                                          \
        KLSDK_FAIL(logLevelError, Detail::kErrDeadObject, "%s: the frame is empty: reset, or never given one\n",       \
                   call);                                                                                              \
        return result;                                                                                                 \
    }
// Uses the variable d that FRAME_NEED_DESC declares, so it has to come after it in the same
// method.
#define FRAME_NEED_BUFFER(call, result)                                                                                \
    if (!d->frameBuffer) {                                                                                             \
        KLSDK_FAIL(logLevelError, Detail::kErrDeadObject, "%s: the frame has no stream buffer\n", call);               \
        return result;                                                                                                 \
    }

// There is no stored status to fall back on, so the buffer is required. If the buffer declines to
// answer, the result is 0 and still counts as success.
unsigned int CFrame::getFrameStatus() const
{
    FRAME_NEED_DESC("getFrameStatus", 0)
    FRAME_NEED_BUFFER("getFrameStatus", 0)
    unsigned int value = 0;
    d->frameBuffer->getFrameStatus(&value);
    return Detail::succeededWith(value);
}

// The descriptor's width is the starting value and the buffer may overwrite it, so this works
// without a transport buffer too. Height and size below follow the same scheme.
unsigned int CFrame::getImageWidth() const
{
    FRAME_NEED_DESC("getImageWidth", 0)
    unsigned int value = d->width;
    if (d->frameBuffer)
        d->frameBuffer->getImageWidth(value);
    return Detail::succeededWith(value);
}

unsigned int CFrame::getImageHeight() const
{
    FRAME_NEED_DESC("getImageHeight", 0)
    unsigned int value = d->height;
    if (d->frameBuffer)
        d->frameBuffer->getImageHeight(value);
    return Detail::succeededWith(value);
}

unsigned int CFrame::getImageSize() const
{
    FRAME_NEED_DESC("getImageSize", 0)
    unsigned int value = d->imageSize;
    if (d->frameBuffer)
        d->frameBuffer->getImageSize(value);
    return Detail::succeededWith(value);
}

// The format comes from the descriptor alone; the transport buffer is not consulted.
EPixelType CFrame::getImagePixelFormat() const
{
    FRAME_NEED_DESC("getImagePixelFormat", pixelTypeUndefined)
    return Detail::succeededWith(d->pixelFormat);
}

Vedov::UInt64 CFrame::getImageTimeStamp() const
{
    FRAME_NEED_DESC("getImageTimeStamp", 0)
    FRAME_NEED_BUFFER("getImageTimeStamp", 0)
    VQGenTL::uint64 value = 0;
    d->frameBuffer->getImageTimeStamp(&value);
    return Detail::succeededWith(value);
}

Vedov::UInt64 CFrame::getBlockId() const
{
    FRAME_NEED_DESC("getBlockId", 0)
    FRAME_NEED_BUFFER("getBlockId", 0)
    VQGenTL::uint64 value = 0;
    d->frameBuffer->getBlockId(&value);
    return Detail::succeededWith(value);
}

// Results are added to types, which is not cleared first. A frame that is not of chunk type adds
// its one payload type, while a chunk frame adds the distinct kinds of its chunks: kinds A, B, A
// add A and B.
bool CFrame::getPayLoadTypes(Vedov::TVector<EPayloadType>& types) const
{
    FRAME_NEED_DESC("getPayLoadTypes", false)
    FRAME_NEED_BUFFER("getPayLoadTypes", false)
    int type = payloadUnknown;
    d->frameBuffer->getPayLoadType(&type);
    if (type != payloadChunk) {
        types.push_back(static_cast<EPayloadType>(type));
        return Detail::succeeded(true);
    }
    unsigned int count = 0;
    d->frameBuffer->getChunDataCount(count);
    for (unsigned int i = 0; i < count; ++i) {
        VQGenTL::SChunkDataInfo chunk;
        // Clearing the record first gives kind a defined value of zero when the buffer does not
        // fill it in.
        std::memset(&chunk, 0, sizeof chunk);
        d->frameBuffer->getChunkDataByIndex(i, chunk);
        EPayloadType const kind = static_cast<EPayloadType>(chunk.kind);
        bool seen = false;
        // The search covers whatever the caller already had in types, so a kind present there is
        // not added again.
        for (std::size_t k = 0; k < types.size() && !seen; ++k)
            seen = types[k] == kind;
        if (!seen)
            types.push_back(kind);
    }
    return Detail::succeeded(true);
}

// Counts the descriptor's chunkFeatures entries, not the chunks in the buffer, because
// getChunkDataByIndex checks its index against the same map.
unsigned int CFrame::getChunkCount() const
{
    FRAME_NEED_DESC("getChunkCount", 0)
    FRAME_NEED_BUFFER("getChunkCount", 0)
    return Detail::succeededWith(static_cast<unsigned int>(d->chunkFeatures.size()));
}

bool CFrame::getChunkDataByIndex(unsigned int index, unsigned int& chunkId,
                                 Vedov::TVector<Vedov::CString>& values) const
{
    FRAME_NEED_DESC("getChunkDataByIndex", false)
    FRAME_NEED_BUFFER("getChunkDataByIndex", false)
    Memory::TSharedPtr<CInternalCamera> camera = d->camera.lock();
    // The index is checked before the camera, so a bad index is reported as kErrArgument even when
    // the camera is gone.
    if (index >= d->chunkFeatures.size()) {
        KLSDK_FAIL(logLevelError, Detail::kErrArgument, "getChunkDataByIndex: index %u is not below the %u chunk(s)\n",
                   index, static_cast<unsigned int>(d->chunkFeatures.size()));
        return false;
    }
    // A camera that went away from the bus can read no chunk values.
    if (!camera || !camera->isConnected()) {
        KLSDK_FAIL(logLevelError, Detail::kErrWrongState,
                   "getChunkDataByIndex: the camera is not connected: chunk values are read from it\n");
        return false;
    }
    // The index is a position in the map, which is ordered by chunk ID: with IDs 3, 7 and 9, index
    // 1 selects chunk 7. The bound check above keeps the iterator from running past the end.
    std::map<unsigned int, Vedov::TVector<Vedov::CString>>::const_iterator entry = d->chunkFeatures.begin();
    std::advance(entry, index);
    // Each readable feature adds one text such as "Width Value:640". A feature that cannot be read
    // is left out without failing the call, so values may gain fewer entries than the chunk has
    // features.
    for (std::size_t i = 0; i < entry->second.size(); ++i) {
        CInternalParameterNode node(camera, entry->second[i]);
        Vedov::CString text;
        if (node.getValueAsString(text))
            values.push_back(
                Vedov::CString((std::string(entry->second[i].c_str()) + " Value:" + text.c_str()).c_str()));
    }
    // Set only on success; after a failed call chunkId keeps what the caller had in it.
    chunkId = entry->first;
    return Detail::succeeded(true);
}

}  // namespace GenIVoz
}  // namespace Corvane
