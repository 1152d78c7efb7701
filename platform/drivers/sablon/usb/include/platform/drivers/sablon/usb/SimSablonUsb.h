#pragma once
// Simulated Sablon USB drivers and cameras, installed in place of the
// Windows driver access while alive. A USB 2 or LYR camera sits behind
// "\\.\NAME-INDEX" and answers command packets on pipes 0 and 1 and frames on
// pipe 2; an FX3 camera is listed under the controller's interface class and
// answers single-transfer requests. Both keep a log of every request, serve
// frames of a Bayer test pattern, and stall, repeat or fail on demand.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "SablonDriverAccess.h"

// One request as a simulated driver saw it.
struct SimDriverRequest {
    unsigned long code;
    uint32_t pipe;              // USB 2: the pipe index; FX3: 0
    std::vector<uint8_t> data;  // USB 2: bytes written; FX3: the request header and data
    unsigned long size;         // the output size the caller gave
};

// The test pattern both camera kinds serve: sample (x, y) of a Bayer mosaic,
// 8 bits, or 10 bits in two little-endian bytes. `shift` moves the mosaic
// that many samples to the left.
std::vector<uint8_t> SimPatternFrame(int width, int samples, bool twoBytes, int shift = 0);

// The test picture of the model cameras: a 10-bit value for every sensor
// row and column, different for neighbours in either direction. A camera
// sends it whole in two-byte samples, or its upper eight bits.
uint16_t SimTestPicture(int row, int column);
// The sensor line or column that sample `index` of a sub-sampled read
// comes from, counted from the window's first: a colour sensor skips in
// pairs, so that every two-by-two cell of the mosaic it sends is a cell of
// the sensor's and keeps its colours (step 2: 0, 1, 4, 5, 8, 9, ...).
int SimSkippedLine(int index, int step);
// What a camera delivering the part of the test picture that starts at
// sensor (`row`, `column`), sub-sampled by `step` (SimSkippedLine), gives for
// `width` x `height` samples: line by line, each sample one byte or two
// (little-endian).
std::vector<uint8_t> SimTestPictureWindow(int row, int column, int width, int height, int step, bool twoBytes);

class CSimUsbCamera;

// Where a model camera puts the test picture in one frame transfer.
struct SimFrameLayout {
    int leadIn = 0;     // samples before the first line
    int linePitch = 0;  // samples from the start of one line to the next
    int width = 0;      // picture samples a line
    int height = 0;     // lines
    int row = 0;        // sensor row and column of the first picture sample
    int column = 0;
    int step = 1;  // sensor rows and columns from one sample to the next
};

// What the camera of one model answers before any command changed it: its
// driver name, chip version, power-on sensor and FPGA registers and ROM
// bytes; and how it lays its picture out for the registers it has.
struct SimUsbModelProfile {
    int type;
    const wchar_t* driver;
    bool lyr;
    uint16_t chipVersion;  // sensor register 0
    std::vector<std::pair<uint8_t, uint16_t>> sensor;
    std::vector<std::pair<uint8_t, uint16_t>> fpga;
    std::vector<std::pair<uint8_t, uint8_t>> rom;
    SimFrameLayout (*layout)(const CSimUsbCamera& camera);  // under the camera's lock
    bool wideWordRegisters = false;                         // 16-bit addresses and values
    std::vector<std::pair<uint16_t, uint16_t>> wide = {};   // power-on values of those
};

// The profile of a camera type id; null for a model without one.
const SimUsbModelProfile* SimUsbProfile(int type);
// The power-on values of the 8-bit registers a model camera reaches with
// 16-bit addresses; empty for a camera whose registers have 8-bit addresses.
std::vector<std::pair<int, uint8_t>> SimUsbWideRegisters(int type);

// Cameras that take their settings as words of their own kind (register
// files, serial words, FPGA tables) or send their picture in fields: a
// command hook answers -1 for a packet it leaves to the plain camera, else
// whether it took it; a frame hook lays the picture into the transfer.
using SimCommandHook = int (*)(CSimUsbCamera& camera, const uint8_t* packet);
using SimFrameHook = void (*)(const CSimUsbCamera& camera, std::vector<uint8_t>& frame, bool twoBytes);
struct SimUsbModelHooks {
    int type;
    SimCommandHook command;
    SimFrameHook frame;
};
const SimUsbModelHooks* SimUsbHooks(int type);
// The profiles of those cameras; null for other type ids.
const SimUsbModelProfile* SimUsbWordModelProfile(int type);
// The LYR cameras behind a timing generator or with FPGA-held sensor
// registers: their hooks and profiles, and the generator writes (address,
// value) that a camera of `type` decodes from these command packets.
const SimUsbModelHooks* SimLyrCcdHooks(int type);
const SimUsbModelProfile* SimLyrCcdProfile(int type);
std::vector<std::pair<int, uint32_t>> SimLyrTimingWrites(int type, const std::vector<std::vector<uint8_t>>& commands);

class CSimUsbCamera {
public:
    CSimUsbCamera(const wchar_t* name, int index, int width, int height, bool lyr);

    const std::wstring& Path() const { return m_path; }
    // The command packets written to pipe 0, in order.
    std::vector<std::vector<uint8_t>> Commands();
    std::vector<SimDriverRequest> Log();
    void ClearLog();
    int Opens() { return m_opens.load(); }
    // The bytes a frame read gives in the camera's present transfer mode.
    std::vector<uint8_t> Frame();
    // Where a model camera puts its picture now; all zero for a camera
    // without a model profile, which sends a plain Bayer pattern.
    SimFrameLayout Layout();

    // Camera state, reached by tests under Lock().
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_lock); }
    uint16_t sensor[256] = {};
    bool byteRegisters = false;  // command 4 carries (address, value) pairs
    // Commands 4 and 12 carry 16-bit addresses, high byte first, of 8-bit
    // or of 16-bit registers kept here.
    bool wideByteRegisters = false;
    bool wideWordRegisters = false;
    std::map<int, uint16_t> wideRegisters;
    uint8_t rom[256] = {};
    uint8_t eeprom[0x2000] = {};
    bool eepromAddressing = false;  // commands 32 and 33 carry 16-bit addresses
    uint16_t fpga[256] = {};
    uint8_t ioLines = 0;
    uint8_t halfClock = 0;
    uint8_t transMode = 0;
    uint32_t pixelCount = 0;
    int timeoutMs = 3000;
    int controlRequests = 0;
    // What a camera with a command hook decoded: its register file by
    // address, the exposure and gain it was last given (-1 before), and the
    // look-up-table address it is pointed at.
    std::map<int, uint32_t> registerFile;
    int exposure = -1;
    int gain = -1;
    int tableAddress = 0;
    // An answer for the next two reads of pipe 1, as every answer comes.
    void Reply(const uint8_t* bytes, size_t count) { Answer(bytes, count); }

    // Faults: frame reads block until the driver time-out passes; requests
    // of this driver code fail.
    std::atomic<bool> stallFrames{false};
    std::atomic<unsigned long> failCode{0};

    // Sensor columns the picture moves to the left from one frame read to
    // the next, so that a live view can be told from a frozen one; 0 sends
    // the same picture in every frame. Frame() shows the picture the next
    // read gives. (Cameras whose frame hook lays the picture out keep theirs.)
    std::atomic<int> motion{0};

    // Frames a second the camera delivers at most, as a real camera's
    // exposure and read-out allow; 0 gives each frame as soon as it is read.
    std::atomic<int> frameRate{0};

    // Whether requests are kept for Log() and Commands(). A camera that a
    // program plays for hours keeps none: two requests a frame would grow
    // the log without end.
    std::atomic<bool> keepLog{true};

private:
    friend class CSimSablonDriver;
    bool Handle(unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                unsigned long* returned);
    bool Command(const uint8_t* packet);
    bool ReadFrameData(uint8_t* out, unsigned long size, unsigned long* returned);
    void Answer(const uint8_t* bytes, size_t count);
    uint32_t CurrentPixelCount() const;
    bool TwoByteSamples() const;
    std::vector<uint8_t> MakeFrame() const;

    std::wstring m_path;
    int m_width;
    int m_height;
    bool m_lyr;
    SimFrameLayout (*m_layout)(const CSimUsbCamera&) = nullptr;
    SimCommandHook m_commandHook = nullptr;
    SimFrameHook m_frameHook = nullptr;
    std::mutex m_lock;
    std::condition_variable m_stallRelease;
    std::atomic<int> m_opens{0};
    std::deque<std::vector<uint8_t>> m_answers;
    bool m_frameArmed = false;
    bool m_streamPrepared = false;
    uint32_t m_framesRead = 0;
    std::chrono::steady_clock::time_point m_nextFrameAt{};
    std::vector<SimDriverRequest> m_log;
};

class CSimFx3Camera;

// What the camera of one FX3 model answers at power-on: the sensor register
// space behind target 0x90 (8-bit addresses with 16-bit values, or 16-bit
// addresses with 8-bit values), its power-on values and FPGA registers; where
// the test picture lies in a frame; and how bright a scene of the camera's
// `light` looks with the exposure and gain now programmed, relative to the
// power-on settings.
struct SimFx3ModelProfile {
    int type;
    bool wideAddresses;  // 16-bit addresses, 8-bit values
    std::vector<std::pair<uint16_t, uint16_t>> sensor;
    std::vector<std::pair<uint8_t, uint8_t>> fpga;
    SimFrameLayout (*layout)(const CSimFx3Camera& camera);  // under the camera's lock
    double (*exposure)(const CSimFx3Camera& camera);        // under the camera's lock
    // 16-bit addresses and 16-bit values, behind target 0x20.
    bool wideValues = false;
    // Commands to target 0x30 in length-prefixed, check-summed frames.
    bool commandProcessor = false;
    // Sensor registers reached through FPGA registers 0x50-0x54.
    bool fpgaRelay = false;
};

// Whether a command-processor frame has the layout and checksum it must.
bool SimCommandFrameValid(const std::vector<uint8_t>& frame);

// The profile of an FX3 camera type id; null for a model without one.
const SimFx3ModelProfile* SimFx3Profile(int type);

class CSimFx3Camera {
public:
    CSimFx3Camera(int serial, int width, int height);

    const std::wstring& Path() const { return m_path; }
    std::vector<SimDriverRequest> Log();
    void ClearLog();
    // Data lengths of the bulk reads, in order.
    std::vector<uint32_t> BulkReads();
    int Opens() { return m_opens.load(); }
    std::vector<uint8_t> Payload();

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_lock); }
    uint8_t fpga[256] = {};
    int openRequests = 0;
    int frameRequests = 0;
    int resetRequests = 0;
    int aborts = 0;
    uint32_t payloadLength;      // bytes of every frame's payload
    uint32_t announceExtra = 0;  // the header claims this many bytes more
    uint8_t frameFlag = 0;
    uint32_t nextFrameNumber = 1;
    bool present = true;

    // A model camera: its sensor registers, and the frames it sends. The
    // line width and frame height of a frame are the FPGA's registers
    // 0x44/0x45 and 0x40/0x41, two bytes a sample when register 0x3C is 2.
    // With `light` of 0 or more every sample shows the scene's brightness
    // for the programmed exposure instead of the test picture.
    const SimFx3ModelProfile* model = nullptr;
    std::map<int, uint16_t> sensor;
    int light = -1;
    int sensorWritesFailing = 0;  // this many sensor writes fail from now on
    // The sensor writes (address, value), in order.
    std::vector<std::pair<int, int>> SensorWrites();
    // The command processor's frames as they came, and how many of them
    // had a wrong layout or checksum.
    std::vector<std::vector<uint8_t>> commands;
    int badCommands = 0;

    // The timing generator of the CCD models, 32-bit registers: request
    // 0xD0 carries address bit 15 in wValue and bits 14-0 in wIndex,
    // request 0x37 the whole address in wIndex. Nothing reads them back.
    std::map<int, uint32_t> timing;
    // The timing-generator writes (address, value), in order.
    std::vector<std::pair<int, uint32_t>> TimingWrites();
    // Power off and on: FPGA, sensor and timing generator lose what they
    // were told and wake up as the profile says.
    void PowerCycle();
    int fpgaReadsFailing = 0;  // this many FPGA reads fail from now on

    std::atomic<bool> repeatFrameNumber{false};   // the next frame keeps the last number
    std::atomic<bool> pendingCompletions{false};  // bulk reads complete after ERROR_IO_PENDING
    std::atomic<bool> stallBulk{false};           // bulk reads never complete until aborted
    // An aborted bulk read stays outstanding, as a late completion of a real
    // driver does, until CompleteHeldAbort finishes it (cancelled, with
    // `lateBytes` written into its buffer) or ForgetHeldAbort drops it.
    std::atomic<bool> holdAborts{false};
    bool HasHeldAbort();
    void CompleteHeldAbort(uint8_t lateBytes);
    void ForgetHeldAbort();
    std::atomic<unsigned long> failCode{0};

private:
    friend class CSimSablonDriver;
    bool Handle(unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                unsigned long* returned, _OVERLAPPED* overlapped);
    bool Vendor(uint8_t* request, unsigned long size, unsigned long* returned);
    bool Bulk(uint8_t* request, unsigned long size, unsigned long* returned, _OVERLAPPED* overlapped);

    std::wstring m_path;
    int m_width;
    int m_height;
    std::mutex m_lock;
    std::atomic<int> m_opens{0};
    uint8_t m_selected = 0;
    int m_sensorSelected = 0;
    std::vector<uint8_t> ModelFrame() const;
    enum { kIdle, kHeader, kPayload } m_phase = kIdle;
    uint32_t m_sent = 0;
    uint32_t m_lastNumber = 0;
    std::vector<uint8_t> m_payload;
    _OVERLAPPED* m_pending = nullptr;
    uint8_t* m_pendingData = nullptr;
    uint32_t m_pendingBytes = 0;
    _OVERLAPPED* m_held = nullptr;
    uint8_t* m_heldData = nullptr;
    uint32_t m_heldBytes = 0;
    std::vector<SimDriverRequest> m_log;
};

class CSimSablonDriver : public ISablonDriverAccess {
public:
    CSimSablonDriver();
    ~CSimSablonDriver() override;

    CSimUsbCamera& AddUsbCamera(const wchar_t* name, int index, int width, int height, bool lyr = false);
    // The camera of a model with a profile, in its power-on state.
    CSimUsbCamera& AddUsbModel(int type, int index);
    CSimFx3Camera& AddFx3Camera(int width, int height);
    // The camera of an FX3 model with a profile, in its power-on state.
    CSimFx3Camera& AddFx3Model(int type);

    void* Open(const wchar_t* path, bool overlapped) override;
    bool InterfacePath(const _GUID& guid, int index, wchar_t* path, size_t count) override;
    bool Request(void* handle, unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                 unsigned long* returned, _OVERLAPPED* overlapped) override;
    bool Result(void* handle, _OVERLAPPED* overlapped, unsigned long* returned, bool wait) override;
    bool Close(void* handle) override;
    int OpenHandles();

private:
    struct Target {
        CSimUsbCamera* usb;
        CSimFx3Camera* fx3;
    };
    bool Find(void* handle, Target* target);

    std::mutex m_lock;
    std::vector<std::unique_ptr<CSimUsbCamera>> m_usb;
    std::vector<std::unique_ptr<CSimFx3Camera>> m_fx3;
    std::map<uintptr_t, Target> m_handles;
    uintptr_t m_nextHandle = 0x5AB0;
};
