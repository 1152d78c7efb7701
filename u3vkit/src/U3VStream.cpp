/*
 * Carries frames from the USB3 Vision driver to the caller. A stream gets its device and register
 * base from setDevice, agrees sizes with the camera in acquisitionStart, and then getNextBuffer
 * pairs a filled driver buffer with a frame object waiting in m_queued and parses leader, trailer
 * and chunks into it. The frame points into the driver buffer, so its data holds until queueBuffer
 * hands that buffer back to the driver. m_lock guards m_queued and m_bound, while m_errorLock
 * guards the error text that the driver callback leaves for a later getNextBuffer to report.
 */
#include "u3vkit/U3VStream.h"

#include "GenTL/TLLog.h"
#include "u3vkit/U3VDevice.h"
#include "u3vkit/U3VInterface.h"
#include "Vedov/ProcessServices.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

namespace {

// Byte offsets from the register base m_sirm; writeSirm and readSirm add them to it.
enum : std::uint32_t {
    siInfo = 0x00,
    siControl = 0x04,
    siRequiredPayload = 0x08,
    siMaxLeader = 0x18,
    siTransferSize = 0x1C,
    siTransferCount = 0x20,
    siFinal1 = 0x24,
    siFinal2 = 0x28,
    siMaxTrailer = 0x2C
};

// payloadChunkOnly is a payload type and also the bit that marks extended chunk types: 0x4001 is
// 0x4000 with payloadImage in the low bits.
enum : std::uint32_t {
    payloadImage = 1,
    payloadChunkData = 4,
    payloadChunkOnly = 0x4000,
    payloadImageExtendedChunk = 0x4001,
    chunkImageId = 0x617D18DB
};

// Copies instead of casting the pointer, because fields sit at offsets such as 18 or 20 where a
// wider type may be misaligned. The bytes are taken in host order.
template <class T>
T readAt(std::uint8_t const* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// True for 4 and for types with the 0x4000 bit, so 0x4001 counts as chunked and a plain image (1)
// does not.
bool chunkType(std::uint32_t type) { return type == payloadChunkData || (type & payloadChunkOnly) != 0; }

// Chunks a frame may carry; a walk that finds more is no chunk layout.
std::size_t const kMaxChunks = 1024;

}  // namespace

// Needs 40 bytes because the height, the last field read, occupies bytes 36 to 39. A short or null
// leader leaves info untouched. Width and height are written for the two image types alone, and
// payloadSize starts as the stream's size until the trailer lowers it.
bool u3vParseLeader(std::uint8_t const* leader, std::uint32_t size, std::uint32_t streamPayloadSize,
                    SU3VFrameInfo& info)
{
    if (!leader || size < 40)
        return false;
    info.blockId = readAt<std::uint64_t>(leader + 8);
    info.payloadType = readAt<std::uint16_t>(leader + 18);
    info.timestamp = readAt<std::uint64_t>(leader + 20);
    if (info.payloadType == payloadImage || info.payloadType == payloadImageExtendedChunk) {
        info.width = readAt<std::uint32_t>(leader + 32);
        info.height = readAt<std::uint32_t>(leader + 36);
    }
    info.payloadSize = streamPayloadSize;
    return true;
}

// Must run after u3vParseLeader, since it decides by info.payloadType. The valid byte count can
// lower payloadSize for types 0x4000 and 0x4001 but never raise it above the stream's size, which
// also means the cast to 32 bits loses nothing.
bool u3vParseTrailer(std::uint8_t const* trailer, std::uint32_t size, std::uint32_t streamPayloadSize,
                     SU3VFrameInfo& info)
{
    if (!trailer || size < 28)
        return false;
    info.status = readAt<std::uint16_t>(trailer + 16);
    std::uint64_t valid = readAt<std::uint64_t>(trailer + 20);
    if ((info.payloadType == payloadChunkOnly || info.payloadType == payloadImageExtendedChunk) &&
        valid < streamPayloadSize)
        info.payloadSize = static_cast<std::uint32_t>(valid);
    return true;
}

// Walks from the end of the payload to its start, because a chunk's id and length follow its data.
// With 100 bytes and a length of 20 at offset 96, the id is at 92, the data starts at 72, and the
// next chunk ends at 72. The list therefore holds the last chunk of the payload first.
void u3vParseChunks(std::uint8_t* payload, std::uint32_t payloadSize, std::uint32_t payloadType,
                    std::vector<SChunkDataInfo>& chunks)
{
    chunks.clear();
    if (!payload || !chunkType(payloadType))
        return;
    // Offsets, not pointers: a length from the camera may point anywhere.
    std::uint64_t position = payloadSize;
    std::uint64_t remaining = payloadSize;
    while (remaining >= 8 && position >= 8) {
        std::uint32_t length = readAt<std::uint32_t>(payload + position - 4);
        std::uint32_t id = readAt<std::uint32_t>(payload + position - 8);
        if (length > payloadSize) {
            length = payloadSize;
            id = 1;
        }
        // Tested before the subtraction, which would wrap around in unsigned arithmetic. 8ull
        // makes the sum 64 bits wide, so a huge length cannot wrap it either. Chunks found so far
        // are kept.
        if (position < 8ull + length)
            break;
        std::uint64_t start = position - 8 - length;
        remaining = remaining >= 8ull + length ? remaining - 8 - length : 0;
        SChunkDataInfo chunk;
        std::memset(&chunk, 0, sizeof chunk);
        chunk.kind = 4;
        if (payloadType == payloadChunkData) {
            // For type 4 the image is recognised by its chunk id; the rest stay at kind 4.
            if (id == chunkImageId)
                chunk.kind = 1;
        } else if (remaining < 8) {
            // In the extended types the chunk at the front of the payload, after which no further
            // trailer fits, takes its kind from the low bits of the type: 0x4001 gives 1, an
            // image, and 0x4000 gives 0.
            chunk.kind = payloadType & ~static_cast<std::uint32_t>(payloadChunkOnly);
        }
        chunk.chunkId = id;
        chunk.length = length;
        chunk.data = payload + start;
        // Tested before the push, so 1024 chunks are accepted and one more empties the list.
        // Chunks of length zero take just 8 bytes, and without the limit a large payload of them
        // would grow the list very long.
        if (chunks.size() == kMaxChunks) {
            // So many pieces are no chunk layout: nothing of it is kept.
            chunks.clear();
            return;
        }
        chunks.push_back(chunk);
        position = start;
    }
}

// plan.transferSize is an input and must not be zero. The parts add up to the payload: with a
// transfer size of 65536, 200000 bytes and exponent 10, count is 3, the remainder 3392 splits into
// final1 = 3072, a multiple of 1024, and final2 = 320. An exponent of 32 or more is refused with
// the plan unchanged.
bool u3vPlanTransfers(std::uint32_t payloadSize, std::uint32_t exponent, SU3VTransferPlan& plan)
{
    if (exponent >= 32)
        return false;
    plan.count = payloadSize / plan.transferSize;
    std::uint32_t remainder = payloadSize % plan.transferSize;
    plan.final2 = static_cast<std::uint32_t>(remainder % (1ull << exponent));
    plan.final1 = remainder - plan.final2;
    return true;
}

// ---- frame buffer ------------------------------------------------------------------

CU3VFrameBuffer::CFactory::CFactory() { registerFactory(ITLFrameBuffer::interfaceId()); }
CU3VFrameBuffer::CFactory::~CFactory() { unregisterFactory(ITLFrameBuffer::interfaceId()); }
char const* CU3VFrameBuffer::CFactory::getClassID() { return u3vkitClassId(); }
// Returns null instead of throwing when memory runs out; the interface argument plays no part.
ITLFrameBuffer* CU3VFrameBuffer::CFactory::create(Component::TComPtr<ITLInterface> const&)
{
    return new (std::nothrow) CU3VFrameBuffer();
}

Vedov::CVersion CU3VFrameBuffer::getVersion() { return u3vkitVersion("U3vkitStream"); }

// Needs data as well as a chunk type, so a frame that has not been given a buffer reports no
// chunks.
bool CU3VFrameBuffer::chunked() const { return m_data && chunkType(m_info.payloadType); }

// Searches from the back of m_chunks, which is the front of the payload, so among several image
// chunks the one nearest the payload's start wins. The pointer lasts until parseChunks refills the
// list.
SChunkDataInfo const* CU3VFrameBuffer::imageChunk() const
{
    for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it)
        if (it->kind == 1)
            return &*it;
    return nullptr;
}

// Reads m_info and m_data, so setInfo and setData must come first.
void CU3VFrameBuffer::parseChunks() { u3vParseChunks(m_data, m_info.payloadSize, m_info.payloadType, m_chunks); }

// A plain image starts at the payload itself; types 4 and 0x4001 need an image chunk. Type 0x4000
// fails here, and data is left alone on failure.
bool CU3VFrameBuffer::getImage(unsigned char*& data)
{
    if (m_info.payloadType == payloadImage) {
        data = m_data;
        return true;
    }
    if (m_info.payloadType == payloadChunkData || m_info.payloadType == payloadImageExtendedChunk) {
        SChunkDataInfo const* chunk = imageChunk();
        if (chunk) {
            data = chunk->data;
            return true;
        }
    }
    return false;
}

// Follows the same cases as getImage, so both succeed or fail together. For a plain image the
// result is the payload size of the stream, not width times height.
bool CU3VFrameBuffer::getImageSize(unsigned int& bytes) const
{
    if (m_info.payloadType == payloadImage) {
        bytes = m_info.payloadSize;
        return true;
    }
    if (m_info.payloadType == payloadChunkData || m_info.payloadType == payloadImageExtendedChunk) {
        SChunkDataInfo const* chunk = imageChunk();
        if (chunk) {
            bytes = chunk->length;
            return true;
        }
    }
    return false;
}

bool CU3VFrameBuffer::getFrameStatus(unsigned int* status)
{
    if (status)
        *status = m_info.status;
    return true;
}

bool CU3VFrameBuffer::getImageTimeStamp(uint64* timestamp)
{
    if (timestamp)
        *timestamp = m_info.timestamp;
    return true;
}

bool CU3VFrameBuffer::getBlockId(uint64* blockId)
{
    if (blockId)
        *blockId = m_info.blockId;
    return true;
}

// Folds the extended types into 4, so a caller sees 4 for both 4 and 0x4001, while 1 stays 1.
bool CU3VFrameBuffer::getPayLoadType(int* payloadType)
{
    if (payloadType)
        *payloadType = (m_info.payloadType & payloadChunkOnly) ? 4 : static_cast<int>(m_info.payloadType);
    return true;
}

// False means the frame is not chunked; a chunk type whose walk found nothing gives true and a
// count of zero.
bool CU3VFrameBuffer::getChunDataCount(unsigned int& count) const
{
    if (!chunked())
        return false;
    count = static_cast<unsigned int>(m_chunks.size());
    return true;
}

// Index 0 is the chunk at the end of the payload. The entry is copied, but its data pointer still
// leads into the frame's buffer.
bool CU3VFrameBuffer::getChunkDataByIndex(unsigned int index, SChunkDataInfo& chunk) const
{
    if (!chunked() || index >= m_chunks.size())
        return false;
    chunk = m_chunks[index];
    return true;
}

// Zero stands for a width that was not given, as the leader parser fills it for image types alone.
bool CU3VFrameBuffer::getImageWidth(unsigned int& width) const
{
    if (m_info.width == 0)
        return false;
    width = m_info.width;
    return true;
}

bool CU3VFrameBuffer::getImageHeight(unsigned int& height) const
{
    if (m_info.height == 0)
        return false;
    height = m_info.height;
    return true;
}

// ---- stream ------------------------------------------------------------------------------

CU3VStream::CFactory::CFactory() { registerFactory(ITLStream::interfaceId()); }
CU3VStream::CFactory::~CFactory() { unregisterFactory(ITLStream::interfaceId()); }
char const* CU3VStream::CFactory::getClassID() { return u3vkitClassId(); }
ITLStream* CU3VStream::CFactory::create(unsigned short channel) { return new (std::nothrow) CU3VStream(channel); }

CU3VStream::CU3VStream(unsigned short channel)
    : m_errorCode(0), m_errorPending(false), m_channel(channel), m_device(nullptr), m_sirm(0), m_payloadSize(0),
      m_handle(nullptr), m_running(false)
{}

CU3VStream::~CU3VStream()
{
    // The driver must not call a stream that is gone; another channel's
    // stream may hold the device's callback by now, and keeps it.
    if (m_handle)
        u3vForgetStreamEventContext(m_handle, this);
}

Vedov::CVersion CU3VStream::getVersion() { return u3vkitVersion("U3vkitStream"); }

// The device is held as a plain pointer and is not owned. While it is null, starting fails and no
// events are posted.
void CU3VStream::setDevice(CU3VDevice* device, uint64 sirmAddress)
{
    m_device = device;
    m_sirm = sirmAddress;
}

// Just a lower bound: acquisitionStart raises it to what the camera requires.
bool CU3VStream::setPayloadSize(unsigned int bytes)
{
    m_payloadSize = bytes;
    return true;
}

// Does not test m_device, so callers must do that first. The length is a local variable because
// setRegister takes it by reference and may change it.
bool CU3VStream::writeSirm(std::uint32_t offset, std::uint32_t value)
{
    unsigned int length = 4;
    return m_device->setRegister(m_sirm + offset, value, length, true);
}

bool CU3VStream::readSirm(std::uint32_t offset, std::uint32_t& value)
{
    uint64 raw = 0;
    unsigned int length = 4;
    bool ok = m_device->getRegister(m_sirm + offset, &raw, length, true);
    value = static_cast<std::uint32_t>(raw);
    return ok;
}

// The callback is set before streaming begins so that early events find the stream. The sizes are
// written before siControl is set to 1, and the driver starts last with the same plan as the
// camera. The grab strategy is ignored.
bool CU3VStream::acquisitionStart(EGrabStrategy)
{
    U3V_setStreamEventCallback(m_handle, &CU3VStream::onDriverStreamEvent, this);
    if (!m_device) {
        GENTL_LOG(2, "CU3VStream::acquisitionStart", "Device lost!\n");
        return false;
    }
    std::uint32_t required = 0;
    readSirm(siRequiredPayload, required);
    // The raised size stays in m_payloadSize, where getNextBuffer later uses it to parse leaders
    // and trailers.
    if (m_payloadSize < required)
        m_payloadSize = required;
    std::uint32_t info = 0;
    readSirm(siInfo, info);
    SU3VTransferPlan plan;
    // The top byte of siInfo is the alignment exponent: 0x0A000000 gives 10, an alignment of 1024
    // bytes.
    if (!u3vPlanTransfers(m_payloadSize, info >> 24, plan)) {
        GENTL_FAIL(2, 1, "CU3VStream::acquisitionStart", "alignment exponent %u out of range\n", info >> 24);
        return false;
    }
    writeSirm(siMaxLeader, 512);
    writeSirm(siTransferSize, plan.transferSize);
    writeSirm(siTransferCount, plan.count);
    writeSirm(siFinal1, plan.final1);
    writeSirm(siFinal2, plan.final2);
    writeSirm(siMaxTrailer, 512);
    writeSirm(siControl, 1);
    unsigned int buffers = 0;
    getQueuedBufferMax(&buffers);
    SU3VStreamParam param = {buffers, plan.transferSize, plan.count, plan.final1, plan.final2};
    U3V_startStream(m_handle, &param);
    // m_running keeps streamStarted and streamStopped paired when start is called twice in a row.
    if (!m_running) {
        m_running = true;
        m_device->streamStarted();
    }
    return true;
}

// The driver is stopped and the bindings are dropped even when the device is lost. Frames waiting
// in m_queued stay there for the next start.
bool CU3VStream::acquisitionStop()
{
    U3V_stopStream(m_handle);
    {
        Vedov::CMutexGuard guard(m_lock);
        m_bound.clear();
    }
    if (!m_device) {
        GENTL_LOG(2, "CU3VStream::acquisitionStop", "Device lost!\n");
        return false;
    }
    writeSirm(siControl, 0);
    if (m_running) {
        m_running = false;
        m_device->streamStopped(m_channel);
    }
    return true;
}

// Leaves count alone when the driver query fails and still returns true, so the caller must preset
// it, as acquisitionStart does with zero.
bool CU3VStream::getQueuedBufferMax(unsigned int* count)
{
    std::uint32_t value = 0;
    if (count && U3V_getMaxBufferCount(m_handle, &value) == 0)
        *count = value;
    return true;
}

bool CU3VStream::getLostFrameCount(unsigned int* count)
{
    std::uint32_t value = 0;
    if (U3V_getLostFrameCount(m_handle, &value) != 0)
        return false;
    if (count)
        *count = value;
    return true;
}

// Does two things under one lock: it returns the driver buffer bound to this frame, if there is
// one, and puts the frame in line for reuse. After that the caller must not touch the frame's
// data. A null buffer is accepted and does nothing.
bool CU3VStream::queueBuffer(Component::TComPtr<ITLFrameBuffer> const& buffer)
{
    Vedov::CMutexGuard guard(m_lock);
    ITLFrameBuffer* raw = buffer.get();
    for (auto it = m_bound.begin(); it != m_bound.end(); ++it) {
        if (it->first == raw) {
            U3V_queueBuffer(m_handle, it->second);
            m_bound.erase(it);
            break;
        }
    }
    if (!raw)
        return true;
    // A frame already waiting is not added again, or two getNextBuffer calls would hand out the
    // same object and the second would overwrite the first.
    for (auto const& queued : m_queued)
        if (queued.get() == raw)
            return true;
    m_queued.push_back(buffer);
    return true;
}

bool CU3VStream::getNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds)
{
    void* driverBuffer = nullptr;
    // Waits without holding m_lock, so another thread can queue buffers in the meantime.
    if (U3V_getBuffer(m_handle, &driverBuffer, timeoutMilliseconds) != 0)
        return false;
    if (!driverBuffer) {
        GENTL_LOG(3, "CU3VStream::getNextBuffer", "u3vBuffer lost!\n");
        return false;
    }
    CU3VFrameBuffer* frame = nullptr;
    {
        Vedov::CMutexGuard guard(m_lock);
        if (!m_queued.empty()) {
            buffer = m_queued.front();
            m_queued.pop_front();
            // The cast yields null for a frame of another class, which lacks the setters used
            // below; that case is handled like an empty queue.
            frame = dynamic_cast<CU3VFrameBuffer*>(buffer.get());
        }
        if (!frame) {
            // Nobody can take this frame: the driver gets its buffer back now.
            U3V_queueBuffer(m_handle, driverBuffer);
            GENTL_LOG(3, "CU3VStream::getNextBuffer", "frmBuffer lost!\n");
            return false;
        }
        // Remembers which driver buffer the frame now uses; queueBuffer looks it up by the frame's
        // address.
        m_bound.push_back(std::make_pair(buffer.get(), driverBuffer));
    }
    // The driver buffer begins with a header whose offsets, counted from the buffer's start,
    // locate leader, payload and trailer.
    auto* base = static_cast<std::uint8_t*>(driverBuffer);
    SU3VBufferHeader header;
    std::memcpy(&header, base, sizeof header);
    SU3VFrameInfo info;
    u3vParseLeader(base + header.leaderOffset, header.leaderSize, m_payloadSize, info);
    u3vParseTrailer(base + header.trailerOffset, header.trailerSize, m_payloadSize, info);
    frame->setInfo(info);
    frame->setData(base + header.payloadOffset);
    frame->parseChunks();
    if (m_device) {
        structStreamEventInfo event = {stackEventStreamFrame, streamStatusFrameReady, m_channel, info.blockId,
                                       info.timestamp};
        m_device->streamEventQueue().putMessage(event, 0);
    }
    // The exchange lets one caller report a pending error once. The frame is still delivered with
    // true, and of several errors since the last report the latest text is shown.
    if (m_errorPending.exchange(false)) {
        Vedov::CMutexGuard guard(m_errorLock);
        GENTL_LOG(2, "CU3VStream::getNextBuffer", "%s", m_errorText.c_str());
        Vedov::setErrMsg(static_cast<int>(m_errorCode.load()), m_errorText.c_str());
        Vedov::setLastError(static_cast<int>(m_errorCode.load()));
    }
    return true;
}

// Called by the driver with the stream that acquisitionStart passed as context. It posts the event
// to the device's queue and stores the error for getNextBuffer instead of reporting it here.
void CU3VStream::onDriverStreamEvent(U3VHandle, SU3VStreamEvent const* event, void* context)
{
    auto* stream = static_cast<CU3VStream*>(context);
    if (!stream || !event)
        return;
    if (stream->m_device) {
        structStreamEventInfo info = {stackEventStreamError, event->status, event->channel, event->value1,
                                      event->value2};
        stream->m_device->streamEventQueue().putMessage(info, 0);
    }
    Vedov::CMutexGuard guard(stream->m_errorLock);
    switch (event->status) {
    case 2:
        stream->m_errorCode = 0x30000001;
        stream->m_errorText = "ERROR_FRAME_DROP\n";
        break;
    case 3:
        stream->m_errorCode = 0x30000002;
        stream->m_errorText = "ERROR_PACKET_LOST\n";
        break;
    case 4:
        stream->m_errorCode = 0x30000003;
        stream->m_errorText = "ERROR_IMAGE_ERROR\n";
        break;
    default: break;
    }
    // Set after code and text while the lock is held, so whoever sees the flag and then takes the
    // lock reads a matching pair.
    stream->m_errorPending = true;
}

}  // namespace VQGenTL
}  // namespace Corvane
