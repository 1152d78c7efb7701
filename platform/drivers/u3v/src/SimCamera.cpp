/*
 * Simulates a USB3 Vision camera together with the driver calls that reach it, working on
 * registers, answers and frames held in memory. A command enters through ioControl, is carried out
 * by handleCommand and leaves as a queued acknowledge that a receive call picks up. Frames
 * circulate through the free, completed and handed-out collections: produceFrame fills a free
 * buffer, one control code hands it to the caller and another takes it back. They flow only once
 * the camera is open, a start record matching the transfer registers was accepted and the control
 * register holds 1.
 */
#include "platform/drivers/u3v/SimU3V.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Corvane {
namespace SimU3V {

namespace {

// Required at the start of each incoming command and stamped on each acknowledge; a command
// without it is recorded but gets no answer.
std::uint32_t const kPrefix = 0x43563355;
std::uint32_t const kLeaderPrefix = 0x4C563355;   // "U3VL"
std::uint32_t const kTrailerPrefix = 0x54563355;  // "U3VT"
std::uint32_t const kHeaderBytes = 64;
std::uint32_t const kLeaderBytes = 52;
std::uint32_t const kTrailerBytes = 32;
std::uint32_t const kImageChunkId = 0x617D18DB;
std::uint32_t const kExtraChunkId = 0x12340001;

// Copies through memcpy because several record fields are unaligned, such as the 64-bit value at
// leader + 20. Bytes keep the host's order, so the records are little-endian only on a
// little-endian host.
template <class T>
void put(std::uint8_t* p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

template <class T>
T get(std::uint8_t const* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

CSimCamera::CSimCamera()
{
    write32(0x0000, 0x00010000);  // GenCP version
    write64(0x01C4, 0x1F);        // device capability
    write32(0x01CC, 200);         // maximum device response time
    write64(0x01D0, simManifest);
    write64(0x01D8, simSbrm);
    write64(simSbrm + 0x04, 3);  // SIRM and EIRM present
    write32(simSbrm + 0x1C, 1);
    write64(simSbrm + 0x20, simSirm);
    write32(simSbrm + 0x28, simSirmLength);
    write64(simSbrm + 0x2C, simEirm);
    // The exponent sits in the top byte: 3 stands for an alignment of 2^3 = 8 bytes.
    write32(simSirm + 0x00, 3u << 24);  // alignment exponent 3
    // Matches the default image of 64 by 8 at one byte per pixel, 512 bytes; setImage leaves this
    // register alone.
    write64(simSirm + 0x08, 64 * 8);    // required payload
    setDescription(std::vector<std::uint8_t>(100, 'x'), false);
}

// Takes no lock itself: handleCommand and setDescription call it with m_lock held, and locking the
// non-recursive mutex again would be undefined behaviour.
void CSimCamera::writeBytes(std::uint64_t address, void const* data, std::size_t length)
{
    auto const* bytes = static_cast<std::uint8_t const*>(data);
    for (std::size_t i = 0; i < length; ++i)
        m_memory[address + i] = bytes[i];
}

void CSimCamera::readBytes(std::uint64_t address, void* data, std::size_t length)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        auto found = m_memory.find(address + i);
        // An address never written reads as zero, so the stream control and transfer registers
        // start at 0 until the host writes them.
        bytes[i] = found == m_memory.end() ? 0 : found->second;
    }
}

std::uint32_t CSimCamera::read32(std::uint64_t address)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::uint32_t value = 0;
    readBytes(address, &value, 4);
    return value;
}

std::uint64_t CSimCamera::read64(std::uint64_t address)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::uint64_t value = 0;
    readBytes(address, &value, 8);
    return value;
}

// The manifest holds one entry, starting 8 bytes in: format word, address, then size. A shorter
// description leaves the old tail in memory, and the size register is what marks the new end.
void CSimCamera::setDescription(std::vector<std::uint8_t> const& data, bool zipped)
{
    write64(simManifest, 1);
    write32(simManifest + 12, zipped ? 0x400u : 0u);
    write64(simManifest + 16, simDescription);
    write64(simManifest + 24, data.size());
    std::lock_guard<std::mutex> guard(m_lock);
    writeBytes(simDescription, data.data(), data.size());
}

void CSimCamera::setUnplugged(bool unplugged)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_unplugged = unplugged;
    // Answers queued before the change must not surface after replugging. m_open and m_streaming
    // stay as they were, so an open camera resumes on the same handle.
    m_answers.clear();
}

void CSimCamera::setStalled(bool stalled)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stalled = stalled;
}

void CSimCamera::answerWithStatus(std::uint16_t status, int times, std::int64_t address)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A positive count runs down with each forced answer, 0 switches forcing off, and a negative
    // count lasts until the next call.
    m_forcedStatus = status;
    m_forcedTimes = times;
    m_forcedAddress = address;
}

void CSimCamera::answerWithoutData(bool on, std::uint64_t from)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_noData = on;
    m_noDataFrom = from;
}

void CSimCamera::answerPending(int times, std::uint16_t timeoutMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pendingTimes = times;
    m_pendingTimeout = timeoutMs;
}

void CSimCamera::answerWrongCommand(int times)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_wrongTimes = times;
}

std::vector<std::vector<std::uint8_t>> CSimCamera::commands()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_commands;
}

std::size_t CSimCamera::commandCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_commands.size();
}

// Only one opener at a time: a second open fails until close, and so does opening an unplugged
// camera.
bool CSimCamera::open()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_open || m_unplugged)
        return false;
    m_open = true;
    return true;
}

void CSimCamera::close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = false;
    m_streaming = false;
    // Dropped so that the next opener does not receive acknowledges to someone else's commands.
    // Registers, recorded commands and requested failures survive a close.
    m_answers.clear();
}

bool CSimCamera::isOpen()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_open;
}

// Builds a 12-byte header followed by the payload, so a 4-byte payload gives 16 bytes. Expects
// m_lock to be held, as it appends to the queue that ioControl drains from the front.
void CSimCamera::pushAck(std::uint16_t status, std::uint16_t command, std::uint16_t requestId,
                         std::vector<std::uint8_t> const& payload)
{
    Answer answer;
    answer.bytes.resize(12 + payload.size());
    put<std::uint32_t>(&answer.bytes[0], kPrefix);
    put<std::uint16_t>(&answer.bytes[4], status);
    put<std::uint16_t>(&answer.bytes[6], command);
    put<std::uint16_t>(&answer.bytes[8], static_cast<std::uint16_t>(payload.size()));
    put<std::uint16_t>(&answer.bytes[10], requestId);
    if (!payload.empty())
        std::memcpy(&answer.bytes[12], payload.data(), payload.size());
    m_answers.push_back(answer);
}

void CSimCamera::handleCommand(std::uint8_t const* data, std::size_t length)
{
    // Recorded before any check, so malformed commands and those sent during a stall appear in
    // commands() too.
    m_commands.emplace_back(data, data + length);
    if (length < 12 || get<std::uint32_t>(data) != kPrefix || m_stalled)
        return;
    std::uint16_t command = get<std::uint16_t>(data + 6);
    std::uint16_t cmdLength = get<std::uint16_t>(data + 8);
    std::uint16_t requestId = get<std::uint16_t>(data + 10);
    if (length < 12u + cmdLength)
        return;
    // All pending acknowledges are spent on one command and queued ahead of its real answer. With
    // a count of 2 the host receives two pendings and then the final acknowledge, all under the
    // same request id.
    for (; m_pendingTimes > 0; --m_pendingTimes) {
        std::vector<std::uint8_t> pending(4, 0);
        put<std::uint16_t>(&pending[2], m_pendingTimeout);
        pushAck(0, 0x0805, requestId, pending);
    }
    if (m_wrongTimes > 0) {
        --m_wrongTimes;
        pushAck(0, 0x0999, requestId, {});
        return;
    }
    // An acknowledge carries the command's id plus one: 0x0800 is answered by 0x0801.
    std::uint16_t ackCommand = static_cast<std::uint16_t>(command + 1);
    // The target address is the first 8 payload bytes, so a shorter command is never forced, even
    // when no address was chosen.
    bool addressed = cmdLength >= 8 && (m_forcedAddress < 0 ||
                                        get<std::uint64_t>(data + 12) == static_cast<std::uint64_t>(m_forcedAddress));
    if (m_forcedTimes != 0 && addressed) {
        if (m_forcedTimes > 0)
            --m_forcedTimes;
        // Returning here skips the command itself: a write answered with a forced status leaves
        // the registers unchanged.
        pushAck(m_forcedStatus, ackCommand, requestId, {});
        return;
    }
    if (command == 0x0800 && cmdLength == 12) {
        std::uint64_t address = get<std::uint64_t>(data + 12);
        // The read payload is an 8-byte address, 2 bytes skipped here and a 2-byte count, which
        // puts the count at 12 + 10 = 22.
        std::uint16_t readLength = get<std::uint16_t>(data + 22);
        if (readLength > 1024) {
            pushAck(0x8002, ackCommand, requestId, {});
            return;
        }
        // The start address alone decides: a read beginning below m_noDataFrom returns its full
        // length even if it runs past it. The empty answer still reports status 0.
        std::vector<std::uint8_t> bytes(m_noData && address >= m_noDataFrom ? 0 : readLength);
        readBytes(address, bytes.data(), bytes.size());
        pushAck(0, ackCommand, requestId, bytes);
        return;
    }
    if (command == 0x0802 && cmdLength >= 8) {
        std::uint64_t address = get<std::uint64_t>(data + 12);
        // What follows the address is data: a payload length of 12 writes 4 bytes, and the
        // acknowledge reports that 4 in its second 16-bit field.
        std::size_t count = cmdLength - 8u;
        if (count > 1024) {
            pushAck(0x8002, ackCommand, requestId, {});
            return;
        }
        writeBytes(address, data + 20, count);
        std::vector<std::uint8_t> ack(4, 0);
        put<std::uint16_t>(&ack[2], static_cast<std::uint16_t>(count));
        pushAck(0, ackCommand, requestId, ack);
        return;
    }
    pushAck(0x8001, ackCommand, requestId, {});
}

void CSimCamera::setImage(std::uint32_t width, std::uint32_t height, std::uint32_t payloadType)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_width = width;
    m_height = height;
    m_payloadType = payloadType;
}

void CSimCamera::setMaxBufferCount(std::uint32_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_maxBuffers = count;
}

bool CSimCamera::streaming()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_streaming;
}

std::vector<std::uint8_t> CSimCamera::startRecord()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_startRecord;
}

std::uint32_t CSimCamera::lostFrames()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lost;
}

std::size_t CSimCamera::freeBuffers()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_free.size();
}

std::size_t CSimCamera::handedOutBuffers()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_handedOut.size();
}

std::uint32_t CSimCamera::badReturns()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_badReturns;
}

// Header, leader, payload and trailer, as the driver lays out a buffer.
void CSimCamera::fillFrame(Buffer& buffer)
{
    std::uint8_t* base = buffer.memory.data();
    // The header takes bytes 0 to 63, the leader's 512-byte slot starts at 64 and the payload at
    // 576. With 512 expected bytes the trailer starts at 1088. The start-stream allocation must
    // keep the same layout.
    std::uint32_t const leaderOffset = kHeaderBytes;
    std::uint32_t const payloadOffset = leaderOffset + 512;
    std::uint32_t const trailerOffset = payloadOffset + m_expected;
    // Buffers are reused, so this removes the previous frame and leaves unset fields at zero.
    std::memset(base, 0, buffer.memory.size());
    put<std::uint32_t>(base + 0, 0xD5);
    put<std::uint32_t>(base + 4, leaderOffset);
    put<std::uint32_t>(base + 8, kLeaderBytes);
    put<std::uint32_t>(base + 12, payloadOffset);
    put<std::uint32_t>(base + 16, m_expected);
    put<std::uint32_t>(base + 20, trailerOffset);
    put<std::uint32_t>(base + 24, kTrailerBytes);

    // Not reset by a new stream start, so block ids keep rising for the camera's lifetime.
    ++m_blockId;
    std::uint8_t* leader = base + leaderOffset;
    put<std::uint32_t>(leader + 0, kLeaderPrefix);
    put<std::uint16_t>(leader + 6, static_cast<std::uint16_t>(kLeaderBytes));
    put<std::uint64_t>(leader + 8, m_blockId);
    put<std::uint16_t>(leader + 18, static_cast<std::uint16_t>(m_payloadType));
    put<std::uint64_t>(leader + 20, m_blockId * 1000);
    put<std::uint32_t>(leader + 28, 0x01080001);
    put<std::uint32_t>(leader + 32, m_width);
    put<std::uint32_t>(leader + 36, m_height);

    std::uint8_t* payload = base + payloadOffset;
    std::uint32_t image = std::min<std::uint32_t>(m_width * m_height, m_expected);
    std::uint64_t valid = image;
    bool chunks = m_payloadType == 4 || (m_payloadType & 0x4000) != 0;
    if (chunks) {
        // The image chunk first, then one small chunk; each followed by
        // its id and length.
        // The chunks fill the payload, as the stream's set-up asked.
        std::uint32_t extra = 4;
        // Two 8-byte id and length pairs plus 4 extra bytes take 20. With 512 expected bytes the
        // image gets 492, its pair ends at 500, the extra data at 504 and the second pair at 512.
        image = m_expected > 8 + extra + 8 ? m_expected - (8 + extra + 8) : 0;
        std::uint32_t at = 0;
        for (std::uint32_t i = 0; i < image; ++i)
            payload[at + i] = static_cast<std::uint8_t>(m_blockId + i);
        at += image;
        put<std::uint32_t>(payload + at, kImageChunkId);
        put<std::uint32_t>(payload + at + 4, image);
        at += 8;
        put<std::uint32_t>(payload + at, static_cast<std::uint32_t>(m_blockId));
        at += extra;
        put<std::uint32_t>(payload + at, kExtraChunkId);
        put<std::uint32_t>(payload + at + 4, extra);
        at += 8;
        valid = at;
    } else {
        // The pattern starts at the block id and wraps at 256, so frame 1 begins 1, 2, 3 and frame
        // 2 begins 2, 3, 4.
        for (std::uint32_t i = 0; i < image; ++i)
            payload[i] = static_cast<std::uint8_t>(m_blockId + i);
    }
    std::uint8_t* trailer = base + trailerOffset;
    put<std::uint32_t>(trailer + 0, kTrailerPrefix);
    put<std::uint16_t>(trailer + 6, static_cast<std::uint16_t>(kTrailerBytes));
    put<std::uint64_t>(trailer + 8, m_blockId);
    put<std::uint16_t>(trailer + 16, 0);
    put<std::uint64_t>(trailer + 20, valid);
}

bool CSimCamera::produceFrame()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::uint32_t control = 0;
    readBytes(simSirm + 0x04, &control, 4);
    if (!m_streaming || control != 1 || m_unplugged)
        return false;
    if (m_free.empty()) {
        // A frame counts as lost only here; a camera that is not running returned above without
        // counting.
        ++m_lost;
        return false;
    }
    Buffer* buffer = m_free.front();
    m_free.pop_front();
    fillFrame(*buffer);
    m_completed.push_back(buffer);
    m_ready.notify_all();
    return true;
}

bool CSimCamera::ioControl(std::uint32_t code, void const* in, std::uint32_t inLength, void* out,
                           std::uint32_t outLength, std::uint32_t& returned)
{
    auto const* input = static_cast<std::uint8_t const*>(in);
    auto* output = static_cast<std::uint8_t*>(out);
    returned = 0;
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_unplugged || !m_open)
        return false;
    switch (code) {
    case 0x22000C:    // control: send, then receive
    case 0x220010: {  // control send
        if (!input || inLength < 8)
            return false;
        std::uint32_t length = get<std::uint32_t>(input);
        // The subtraction cannot wrap because inLength was checked to be at least 8.
        if (length > inLength - 8)
            return false;
        handleCommand(input + 8, length);
        // A plain send leaves its acknowledge queued for a later receive; the combined code goes
        // on to fetch the oldest answer, which may be from an earlier command.
        if (code == 0x220010)
            return true;
    }
        // fall through
    case 0x220014: {  // control receive
        if (!output || outLength < 8 || m_answers.empty())
            return false;
        Answer answer = m_answers.front();
        m_answers.pop_front();
        std::uint32_t capacity = outLength - 8;
        std::uint32_t length = static_cast<std::uint32_t>(answer.bytes.size());
        // Reports the full answer length even when fewer bytes fit. A 16-byte answer in a 20-byte
        // output copies 12 and returns 20; the rest is gone, since the answer has left the queue.
        put<std::uint32_t>(output, length);
        std::memcpy(output + 8, answer.bytes.data(), std::min(capacity, length));
        returned = 8 + std::min(capacity, length);
        return true;
    }
    case 0x220018: {  // start stream
        if (!input || inLength < 64)
            return false;
        // The driver's transfers must be the ones the camera was told.
        std::uint32_t sirm[4] = {};
        readBytes(simSirm + 0x1C, sirm, sizeof sirm);
        // The record must repeat the four registers at offset 20 and begin with their total: 1024
        // * 3 + 512 + 0 gives 3584 expected bytes.
        if (std::memcmp(sirm, input + 20, sizeof sirm) != 0 ||
            get<std::uint32_t>(input) != sirm[0] * sirm[1] + sirm[2] + sirm[3])
            return false;
        m_startRecord.assign(input, input + 64);
        m_expected = get<std::uint32_t>(input);
        std::uint32_t count = get<std::uint32_t>(input + 4);
        if (count == 0)
            count = m_maxBuffers;
        // Old buffers are kept until the camera is destroyed, so a caller still holding one reads
        // valid memory. Since m_handedOut is emptied, returning such a buffer now counts as a bad
        // return.
        for (auto& buffer : m_buffers)
            m_retired.push_back(std::move(buffer));
        m_buffers.clear();
        m_free.clear();
        m_completed.clear();
        m_handedOut.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<Buffer> buffer(new Buffer);
            buffer->memory.assign(static_cast<std::size_t>(kHeaderBytes) + 512 + m_expected + 512, 0);
            m_free.push_back(buffer.get());
            m_buffers.push_back(std::move(buffer));
        }
        m_streaming = true;
        return true;
    }
    case 0x22001C:  // stop stream
        m_streaming = false;
        // Undelivered frames are dropped, while buffers already handed out can still be returned.
        m_completed.clear();
        return true;
    case 0x220020: {  // get buffer
        if (!input || inLength < 64 || !output || outLength < 8)
            return false;
        std::uint32_t timeout = get<std::uint32_t>(input);
        // The wait releases m_lock, which lets another thread call produceFrame. An unplugged
        // camera also satisfies the condition, so it is tested again before front() could touch an
        // empty queue.
        if (!m_ready.wait_for(guard, std::chrono::milliseconds(timeout),
                              [this] { return !m_completed.empty() || m_unplugged; }) ||
            m_unplugged)
            return false;
        Buffer* buffer = m_completed.front();
        m_completed.pop_front();
        m_handedOut.insert(buffer);
        put<std::uint64_t>(output, reinterpret_cast<std::uint64_t>(buffer->memory.data()));
        returned = 8;
        return true;
    }
    case 0x220024: {  // queue buffer
        if (!input || inLength < 64)
            return false;
        std::uint64_t address = get<std::uint64_t>(input);
        for (Buffer* buffer : m_handedOut) {
            if (reinterpret_cast<std::uint64_t>(buffer->memory.data()) == address) {
                // Erasing invalidates the loop's iterator, so the function must return before the
                // loop advances.
                m_handedOut.erase(buffer);
                // After a stop the return is accepted, but the buffer does not become free again;
                // the next start allocates a new set.
                if (m_streaming)
                    m_free.push_back(buffer);
                return true;
            }
        }
        ++m_badReturns;
        return false;
    }
    case 0x220028:  // max buffer count
        if (!output || outLength < 4)
            return false;
        put<std::uint32_t>(output, m_maxBuffers);
        returned = 4;
        return true;
    case 0x22002C:  // lost frames
        if (!output || outLength < 4)
            return false;
        put<std::uint32_t>(output, m_lost);
        returned = 4;
        return true;
    default: return false;
    }
}

}  // namespace SimU3V
}  // namespace Corvane
