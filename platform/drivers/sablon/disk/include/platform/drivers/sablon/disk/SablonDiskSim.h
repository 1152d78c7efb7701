#pragma once
// In-process stand-ins for the firmware behind Sablon disk cameras and SATA
// grabbers. Each simulated disk answers every command-sector write at once,
// as the camera would, fills its frame areas on demand and logs every
// transfer. A back end maps device paths to simulated disks.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SablonSectorDevice.h"

namespace sablon {

struct SimTransfer {
    bool write;
    uint64_t offset;
    uint32_t bytes;
};

// A sparse disk of 512-byte sectors with a transfer log. Subclasses react
// to transfers under the disk's lock.
class CSimDisk {
public:
    virtual ~CSimDisk() = default;

    uint32_t Read(uint64_t offset, uint8_t* buffer, uint32_t bytes);
    uint32_t Write(uint64_t offset, const uint8_t* buffer, uint32_t bytes);

    std::vector<SimTransfer> Log();
    void ClearLog();
    // Contents without logging or reacting.
    std::vector<uint8_t> Peek(uint64_t offset, uint32_t bytes);
    void Poke(uint64_t offset, const void* data, uint32_t bytes);
    // Fails every transfer when set.
    void SetBroken(bool broken);

protected:
    // Called before a read is served; returns the bytes to serve (short frames).
    virtual uint32_t BeforeRead(uint64_t /*offset*/, uint32_t bytes) { return bytes; }
    virtual void AfterWrite(uint64_t /*offset*/, uint32_t /*bytes*/) {}
    // Under the disk's lock: true refuses a write before it is logged.
    virtual bool RefuseWrite(uint64_t /*offset*/) { return false; }
    void Store(uint64_t offset, const uint8_t* data, uint32_t bytes);
    void Load(uint64_t offset, uint8_t* data, uint32_t bytes);
    uint8_t* Sector(uint64_t sector);

    std::mutex m_lock;

private:
    std::map<uint64_t, std::vector<uint8_t>> m_sectors;
    std::vector<SimTransfer> m_log;
    bool m_broken = false;
};

// Register and stream commands the simulators have carried out, in order.
struct SimCommand {
    int op;  // 1 write, 2 read, 0x10 start streaming, 0x11 stop streaming
    int address;
    int value;
};

// What both simulated cameras share: streaming, stalls, short frames and
// the log of commands.
class CSimFirmware : public CSimDisk {
public:
    // While stalled no frame becomes ready.
    void SetStalled(bool stalled);
    // The next `count` frame reads come back short.
    void ShortFrames(int count);
    bool Streaming();
    std::vector<SimCommand> Commands();

protected:
    // Under the disk's lock: true once for each short frame asked for.
    bool TakeShortFrame();

    std::vector<SimCommand> m_commands;
    bool m_streaming = false, m_stalled = false;
    int m_short = 0;
};

// The disk-protocol USB 3 camera: status sector 0x20000, command sector
// 0x20200, frame area 0x20400.
class CSimDiskCamera : public CSimFirmware {
public:
    enum : uint64_t { kStatus = 0x20000, kCommand = 0x20200, kFrames = 0x20400 };

    CSimDiskCamera(uint8_t idA, uint8_t idB, uint16_t cameraId, bool signature = true);

    void SetGeometry(int width, int height);
    // Values that the next register reads answer, before the register table.
    void QueueAnswers(const std::vector<uint8_t>& answers);
    uint8_t RegisterByte(int address);
    int FramesServed();
    // Word-form registers: an address phase {0x20, 0, high, low}, a value
    // phase {0x20, 1, high, low}; a read {0x21, 0, high, low} answers in
    // status bytes 258 (low) and 259 (high).
    void SetWordForm(bool word);
    int WordRegister(int address);
    void SetWordRegister(int address, int value);
    // Register writes in order (address, value), in either form.
    std::vector<std::pair<int, int>> RegisterWrites();
    // Bytes 0-3 of every command sector written, in order.
    std::vector<std::vector<uint8_t>> CommandHeads();
    // Reads of this word register answer a value one off what was written.
    void SetStuckRegister(int address);
    // The command-sector write after `skip` more good ones fails.
    void FailCommandWrite(int skip);
    // The bytes of frame area transfer n (1, 2, ...) in place of the stamped
    // frame; each transfer is one frame-ready event.
    void SetFrameSource(std::function<std::vector<uint8_t>(int)> source);
    // Cameras read without a status check: every start command lays a fresh
    // frame into the frame area.
    void SetFrameOnStart(bool on);

protected:
    uint32_t BeforeRead(uint64_t offset, uint32_t bytes) override;
    void AfterWrite(uint64_t offset, uint32_t bytes) override;
    bool RefuseWrite(uint64_t offset) override;

private:
    bool WordCommand(const uint8_t* c);

    bool m_wordForm = false;
    int m_wordAddress = 0;
    std::map<int, int> m_words;
    std::vector<std::pair<int, int>> m_writes;
    std::vector<std::vector<uint8_t>> m_heads;
    int m_stuck = -1;
    int m_failAfter = -1;
    std::function<std::vector<uint8_t>(int)> m_source;
    bool m_frameOnStart = false;
    std::map<int, uint8_t> m_registers;
    std::vector<uint8_t> m_answers;
    int m_width = 752, m_height = 480;
    bool m_ready = false;
    int m_frames = 0;
};

// The SATA grabber: command sector 5216, frame areas A 5280 and B 38048.
class CSimGrabber : public CSimFirmware {
public:
    enum : uint64_t { kCommand = 5216 * 512ull, kAreaA = 5280 * 512ull, kAreaB = 38048 * 512ull };
    // How the grabber answers register commands.
    enum Answer { kAnswers, kSilent, kIdle };

    CSimGrabber();

    void SetAnswer(Answer answer);
    // Extended registers answer with bits 0-7 in byte 40; sensor registers high byte first.
    void SetExtended(bool extended);
    // Sensor addresses of sixteen bits, the high byte in command byte 80.
    void SetWideAddresses(bool wide);
    int Register(int address);
    void SetRegisterValue(int address, int value);
    int Width();
    int Height();
    // Frame numbers and the area (0 = A, 1 = B) each was written to.
    std::vector<std::pair<int, int>> Frames();

protected:
    uint32_t BeforeRead(uint64_t offset, uint32_t bytes) override;
    void AfterWrite(uint64_t offset, uint32_t bytes) override;

private:
    void Produce(int area);

    std::map<int, int> m_registers;
    std::vector<std::pair<int, int>> m_frames;
    Answer m_answer = kAnswers;
    bool m_extended = false, m_wide = false, m_trigger = false;
    int m_next = 0, m_pending = -1, m_width = 0, m_height = 0;
};

// Maps device paths to simulated disks; paths not mapped do not open.
class CSimBackend : public CSectorBackend {
public:
    void Map(const std::wstring& path, CSimDisk* disk) { m_disks[path] = disk; }
    void SetSystemLetter(wchar_t letter) { m_system = letter; }
    CSectorDevice* Open(const wchar_t* path) override;
    wchar_t SystemVolumeLetter() override { return m_system; }
    // Handles opened and not yet closed.
    int OpenHandles() const { return m_open.load(); }
    int Opens() const { return m_opens.load(); }

private:
    friend class CSimSectorDevice;
    std::map<std::wstring, CSimDisk*> m_disks;
    wchar_t m_system = L'C';
    std::atomic<int> m_open{0};
    std::atomic<int> m_opens{0};
};

}  // namespace sablon
