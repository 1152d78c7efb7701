/*
 * Simulates sector disks whose contents change in response to transfers. A device from
 * CSimBackend::Open passes reads and writes to its CSimDisk, which locks, logs and calls the
 * subclass hooks. Writes are stored first and then interpreted as commands, with answers patched
 * into the stored sectors for the next read to find; frames are mostly made lazily, when a read
 * polls for them. One non-recursive mutex per disk guards its state, so hooks and the helpers they
 * call must not use the public locking methods.
 */
#include "platform/drivers/sablon/disk/SablonDiskSim.h"

#include <algorithm>
#include <cstring>

namespace sablon {

// Disk.

uint8_t* CSimDisk::Sector(uint64_t sector)
{
    // The first touch inserts an empty vector, which is then zero-filled. Sectors are never
    // resized or erased and map nodes do not move, so hooks may hold this pointer across further
    // Store calls.
    std::vector<uint8_t>& s = m_sectors[sector];
    if (s.empty())
        s.assign(kSectorBytes, 0);
    return s.data();
}

void CSimDisk::Store(uint64_t offset, const uint8_t* data, uint32_t bytes)
{
    while (bytes) {
        // Splits at sector boundaries: 600 bytes at offset 1000 become 24 bytes at position 488 of
        // sector 1, 512 in sector 2 and 64 in sector 3.
        const uint32_t in = static_cast<uint32_t>(offset % kSectorBytes);
        const uint32_t n = std::min<uint32_t>(bytes, kSectorBytes - in);
        std::memcpy(Sector(offset / kSectorBytes) + in, data, n);
        offset += n;
        data += n;
        bytes -= n;
    }
}

void CSimDisk::Load(uint64_t offset, uint8_t* data, uint32_t bytes)
{
    while (bytes) {
        const uint32_t in = static_cast<uint32_t>(offset % kSectorBytes);
        const uint32_t n = std::min<uint32_t>(bytes, kSectorBytes - in);
        // Uses find rather than Sector so that reading untouched areas gives zeros without
        // allocating them.
        auto it = m_sectors.find(offset / kSectorBytes);
        if (it == m_sectors.end())
            std::memset(data, 0, n);
        else
            std::memcpy(data, it->second.data() + in, n);
        offset += n;
        data += n;
        bytes -= n;
    }
}

uint32_t CSimDisk::Read(uint64_t offset, uint8_t* buffer, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_broken)
        return 0;
    // Logs the size asked for, even if the hook serves less. Transfers on a broken disk are not
    // logged.
    m_log.push_back({false, offset, bytes});
    // Must run before Load, because the hook may lay down the very frame or status byte this read
    // is to return.
    const uint32_t served = BeforeRead(offset, bytes);
    Load(offset, buffer, served);
    return served;
}

uint32_t CSimDisk::Write(uint64_t offset, const uint8_t* buffer, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_broken)
        return 0;
    if (RefuseWrite(offset))
        return 0;
    m_log.push_back({true, offset, bytes});
    Store(offset, buffer, bytes);
    // Must follow Store, since the hooks parse the command from the stored sector and not from the
    // caller's buffer.
    AfterWrite(offset, bytes);
    return bytes;
}

std::vector<SimTransfer> CSimDisk::Log()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

void CSimDisk::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_log.clear();
}

std::vector<uint8_t> CSimDisk::Peek(uint64_t offset, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<uint8_t> out(bytes);
    Load(offset, out.data(), bytes);
    return out;
}

void CSimDisk::Poke(uint64_t offset, const void* data, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Store(offset, static_cast<const uint8_t*>(data), bytes);
}

void CSimDisk::SetBroken(bool broken)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_broken = broken;
}

namespace {

// Frame n: every byte n, with n itself in the first four bytes.
std::vector<uint8_t> StampedFrame(int n, size_t bytes)
{
    // Frame 300 is filled with 44 (300 modulo 256) and begins 44, 1, 0, 0, so numbers above 255
    // can still be told apart.
    std::vector<uint8_t> frame(bytes, static_cast<uint8_t>(n));
    for (size_t i = 0; i < 4 && i < bytes; ++i)
        frame[i] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i));
    return frame;
}

}  // namespace

// Both cameras.

void CSimFirmware::SetStalled(bool stalled)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_stalled = stalled;
}

void CSimFirmware::ShortFrames(int count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_short = count;
}

bool CSimFirmware::Streaming()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_streaming;
}

std::vector<SimCommand> CSimFirmware::Commands()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_commands;
}

bool CSimFirmware::TakeShortFrame()
{
    // Takes no lock itself; BeforeRead calls it with m_lock already held.
    if (m_short <= 0)
        return false;
    --m_short;
    return true;
}

// Disk camera.

CSimDiskCamera::CSimDiskCamera(uint8_t idA, uint8_t idB, uint16_t cameraId, bool signature)
{
    uint8_t* s = Sector(kStatus / kSectorBytes);
    if (signature)
        std::memcpy(s, "SABLON", 6);
    // The second constructor argument goes to the lower byte, 26, and the first to 27.
    s[26] = idB;
    s[27] = idA;
    s[28] = static_cast<uint8_t>(cameraId);
    s[29] = static_cast<uint8_t>(cameraId >> 8);
}

void CSimDiskCamera::SetGeometry(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_width = width;
    m_height = height;
}

void CSimDiskCamera::QueueAnswers(const std::vector<uint8_t>& answers)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

uint8_t CSimDiskCamera::RegisterByte(int address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Indexing the map creates a missing register, so one never written reads as 0.
    return m_registers[address];
}

int CSimDiskCamera::FramesServed()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frames;
}

uint32_t CSimDiskCamera::BeforeRead(uint64_t offset, uint32_t bytes)
{
    uint8_t* status = Sector(kStatus / kSectorBytes);
    if (offset == kStatus) {
        // At most one frame waits at a time: further status reads do not advance the counter until
        // a read at kFrames clears m_ready.
        if (m_streaming && !m_stalled && !m_ready) {
            ++m_frames;
            const std::vector<uint8_t> frame = StampedFrame(m_frames, static_cast<size_t>(m_width) * m_height);
            if (m_source) {
                // The source runs under the disk's lock, so calling a locking method of this
                // camera from it would deadlock.
                const std::vector<uint8_t> own = m_source(m_frames);
                Store(kFrames, own.data(), static_cast<uint32_t>(own.size()));
            } else {
                Store(kFrames, frame.data(), static_cast<uint32_t>(frame.size()));
            }
            m_ready = true;
        }
        status[256] = m_ready ? 1 : 0;
    } else if (offset == kFrames) {
        // Only a read starting exactly at kFrames consumes the frame; later pieces of a split read
        // are served as plain contents.
        m_ready = false;
        status[256] = 0;
        if (TakeShortFrame())
            return bytes / 2;
    }
    return bytes;
}

void CSimDiskCamera::AfterWrite(uint64_t offset, uint32_t)
{
    if (offset != kCommand)
        return;
    const uint8_t* c = Sector(kCommand / kSectorBytes);
    // Recorded before decoding, so unknown commands show up here too.
    m_heads.emplace_back(c, c + 4);
    // Whatever WordCommand does not recognise, such as the 0x10 start, falls through to the byte
    // form below.
    if (m_wordForm && WordCommand(c))
        return;
    const int address = c[1] << 8 | c[2];
    switch (c[0]) {
    case 0x10:
        m_streaming = true;
        m_commands.push_back({0x10, 0, 0});
        // Shares m_frames with the status path but leaves m_ready alone. Without a frame source
        // nothing is laid down.
        if (m_frameOnStart && m_source) {
            const std::vector<uint8_t> own = m_source(++m_frames);
            Store(kFrames, own.data(), static_cast<uint32_t>(own.size()));
        }
        break;
    case 0x20:
        m_registers[address] = c[3];
        m_writes.emplace_back(address, c[3]);
        m_commands.push_back({1, address, c[3]});
        break;
    case 0x21: {
        uint8_t answer = m_registers[address];
        // A queued answer replaces the reply for one read and leaves the stored register
        // unchanged.
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.erase(m_answers.begin());
        }
        Sector(kStatus / kSectorBytes)[257] = answer;
        m_commands.push_back({2, address, answer});
        break;
    }
    default: break;
    }
}

void CSimDiskCamera::SetWordForm(bool word)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_wordForm = word;
}

int CSimDiskCamera::WordRegister(int address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_words[address];
}

void CSimDiskCamera::SetWordRegister(int address, int value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_words[address] = value & 0xFFFF;
}

std::vector<std::pair<int, int>> CSimDiskCamera::RegisterWrites()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_writes;
}

std::vector<std::vector<uint8_t>> CSimDiskCamera::CommandHeads()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_heads;
}

void CSimDiskCamera::SetStuckRegister(int address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_stuck = address;
}

void CSimDiskCamera::FailCommandWrite(int skip)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // 0 fails the very next command write, and a negative value disarms the failure.
    m_failAfter = skip;
}

void CSimDiskCamera::SetFrameSource(std::function<std::vector<uint8_t>(int)> source)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_source = std::move(source);
}

void CSimDiskCamera::SetFrameOnStart(bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_frameOnStart = on;
}

bool CSimDiskCamera::RefuseWrite(uint64_t offset)
{
    if (offset != kCommand || m_failAfter < 0)
        return false;
    // With 2 set, two command writes pass and the third is refused, after which -1 disarms it. A
    // refused write is neither stored nor interpreted, so the previous command stays in the
    // sector.
    if (m_failAfter > 0) {
        --m_failAfter;
        return false;
    }
    m_failAfter = -1;
    return true;
}

bool CSimDiskCamera::WordCommand(const uint8_t* c)
{
    // Example: {0x20, 0, 0x30, 0x12} latches address 0x3012, then {0x20, 1, 0x01, 0x90} stores
    // 0x0190 there. Reading it back puts 0x90 in status byte 258 and 0x01 in 259.
    const int word = c[2] << 8 | c[3];
    if (c[0] == 0x20 && c[1] == 0) {
        m_wordAddress = word;
    } else if (c[0] == 0x20 && c[1] == 1) {
        m_words[m_wordAddress] = word;
        m_writes.emplace_back(m_wordAddress, word);
        m_commands.push_back({1, m_wordAddress, word});
    } else if (c[0] == 0x21 && c[1] == 0) {
        int value = m_words[word];
        // Alters only the answer, not the stored word, and 0xFFFF wraps to 0. The default of -1
        // matches no sixteen-bit address.
        if (word == m_stuck)
            value = (value + 1) & 0xFFFF;
        uint8_t* status = Sector(kStatus / kSectorBytes);
        status[258] = static_cast<uint8_t>(value);
        status[259] = static_cast<uint8_t>(value >> 8);
        m_commands.push_back({2, word, value});
    } else {
        return false;
    }
    return true;
}

// Grabber.

CSimGrabber::CSimGrabber() { Sector(kCommand / kSectorBytes); }

void CSimGrabber::SetAnswer(Answer answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_answer = answer;
}

void CSimGrabber::SetExtended(bool extended)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_extended = extended;
}

void CSimGrabber::SetWideAddresses(bool wide)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_wide = wide;
}

int CSimGrabber::Register(int address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_registers[address];
}

void CSimGrabber::SetRegisterValue(int address, int value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_registers[address] = value;
}

int CSimGrabber::Width()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_width;
}

int CSimGrabber::Height()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_height;
}

std::vector<std::pair<int, int>> CSimGrabber::Frames()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frames;
}

void CSimGrabber::Produce(int area)
{
    // Numbers start at 1 and carry on across restarts, because m_frames is not cleared when
    // streaming starts.
    const int n = static_cast<int>(m_frames.size()) + 1;
    const std::vector<uint8_t> frame = StampedFrame(n, static_cast<size_t>(m_width) * m_height);
    Store(area ? kAreaB : kAreaA, frame.data(), static_cast<uint32_t>(frame.size()));
    m_frames.push_back({n, area});
}

uint32_t CSimGrabber::BeforeRead(uint64_t offset, uint32_t bytes)
{
    uint8_t* c = Sector(kCommand / kSectorBytes);
    if (offset == kCommand) {
        // In trigger mode, polling the command sector makes the frame and announces it in byte 44:
        // 2 for area A, 1 for B. No other is made until that area is read.
        if (m_streaming && m_trigger && !m_stalled && m_pending < 0) {
            Produce(m_next);
            m_pending = m_next;
            c[44] = m_next == 0 ? 2 : 1;
            m_next ^= 1;
        }
        return bytes;
    }
    const int area = offset == kAreaA ? 0 : offset == kAreaB ? 1 : -1;
    if (area < 0 || !m_streaming)
        return bytes;
    // Tested before the stall, so a frame already announced is still delivered while stalled.
    if (m_pending == area) {
        m_pending = -1;
        c[44] = 0;
    } else if (m_stalled) {
        return 0;
    } else if (!m_trigger) {
        // Without trigger mode the area read itself makes the frame, and the caller chooses the
        // area by its offset.
        Produce(area);
    }
    if (TakeShortFrame())
        return bytes / 2 / kSectorBytes * kSectorBytes;
    return bytes;
}

void CSimGrabber::AfterWrite(uint64_t offset, uint32_t)
{
    if (offset != kCommand)
        return;
    uint8_t* c = Sector(kCommand / kSectorBytes);
    // Start or stop is handled before the register command, and a single sector write may carry
    // both.
    if (c[46] == 1 || c[46] == 2) {
        m_streaming = c[46] == 1;
        if (m_streaming) {
            // Sizes are low byte first in every other byte: 752 is 0xF0 in byte 64 and 2 in byte
            // 66.
            m_width = c[64] | c[66] << 8;
            m_height = c[68] | c[70] << 8;
            m_trigger = c[80] != 0;
            m_pending = -1;
            m_next = 0;
        }
        m_commands.push_back({m_streaming ? 0x10 : 0x11, 0, 0});
        // Cleared so that a host writing back the sector it has read does not start or stop again.
        c[46] = 0;
    }
    const int op = c[34];
    if (op != 1 && op != 2)
        return;
    // In both unanswered modes the register is untouched, nothing is logged and the command stays
    // in byte 34; only byte 42 differs.
    if (m_answer == kIdle) {
        c[42] = 0;
        return;
    }
    if (m_answer == kSilent) {
        c[42] = 0x01;
        return;
    }
    // Extended addresses have ten bits: 0x05 in byte 36 and 0x02 in byte 37 make 0x205. Extended
    // wins when both modes are set.
    const int address = m_extended ? (c[36] | (c[37] & 3) << 8) : m_wide ? (c[36] | c[80] << 8) : c[36];
    if (op == 1) {
        // Extended values have 22 bits, the top six from byte 50.
        const int value = m_extended ? (c[38] | c[39] << 8 | (c[50] & 0x3F) << 16) : (c[38] | c[39] << 8);
        m_registers[address] = value;
        m_commands.push_back({1, address, value});
        c[42] = 0x02;
    } else {
        const int value = m_registers[address];
        if (m_extended) {
            c[40] = static_cast<uint8_t>(value);
            c[41] = static_cast<uint8_t>(value >> 8);
            c[50] = static_cast<uint8_t>(value >> 16);
        } else {
            // Sensor values are written low byte first but answered high byte first: 0x1234
            // arrives as 0x34, 0x12 and returns as 0x12, 0x34.
            c[40] = static_cast<uint8_t>(value >> 8);
            c[41] = static_cast<uint8_t>(value);
        }
        m_commands.push_back({2, address, value});
        c[42] = 0x08;
    }
    c[34] = 0;
}

// Back end.

class CSimSectorDevice : public CSectorDevice {
public:
    CSimSectorDevice(CSimBackend* backend, CSimDisk* disk) : m_backend(backend), m_disk(disk) {}
    // The back end must outlive its devices, since closing one updates its counter.
    ~CSimSectorDevice() override { --m_backend->m_open; }
    bool Seek(uint64_t offset) override
    {
        m_position = offset;
        return true;
    }
    bool Read(void* buffer, uint32_t bytes, uint32_t* done) override
    {
        *done = m_disk->Read(m_position, static_cast<uint8_t*>(buffer), bytes);
        m_position += *done;
        // A short transfer succeeds and shows only in done; moving nothing when bytes were asked
        // for is a failure.
        return *done != 0 || bytes == 0;
    }
    bool Write(const void* buffer, uint32_t bytes, uint32_t* done) override
    {
        *done = m_disk->Write(m_position, static_cast<const uint8_t*>(buffer), bytes);
        m_position += *done;
        return *done != 0 || bytes == 0;
    }

private:
    CSimBackend* m_backend;
    CSimDisk* m_disk;
    uint64_t m_position = 0;
};

CSectorDevice* CSimBackend::Open(const wchar_t* path)
{
    auto it = m_disks.find(path);
    if (it == m_disks.end())
        return nullptr;
    ++m_open;
    ++m_opens;
    // The caller owns the device but not the disk. Devices opened on one disk share its contents,
    // each with its own position.
    return new CSimSectorDevice(this, it->second);
}

}  // namespace sablon
