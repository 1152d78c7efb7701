// The camera side of GigE Vision as the transport and SDK tests need it:
// GVCP control, bootstrap and feature registers, GVSP streams, message-channel
// events, the firmware-upgrade registers with their TFTP client, faults on
// request and a record of what the camera saw. The class has no sockets and
// no clock of its own, so that tests can drive it datagram by datagram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace gvcamsim {

struct Endpoint {
    uint32_t ip = 0;    // host order
    uint16_t port = 0;  // host order
    bool operator==(const Endpoint& o) const { return ip == o.ip && port == o.port; }
    bool operator!=(const Endpoint& o) const { return !(*this == o); }
};

std::string endpointText(const Endpoint& e);
std::string ipText(uint32_t ip);
bool parseIp(const std::string& text, uint32_t* ip);

// Which of the camera's sockets a datagram leaves from.
enum class Via { Control, Stream, Message, Tftp };

struct Packet {
    Via via = Via::Control;
    unsigned channel = 0;  // stream channel for Via::Stream
    Endpoint to;
    std::vector<uint8_t> data;
    bool dontFragment = false;
    bool broadcast = false;
};

class Transport {
public:
    virtual ~Transport() = default;
    virtual void send(const Packet& packet) = 0;
    // The local UDP port a stream channel's packets leave from.
    virtual uint16_t streamSourcePort(unsigned channel) = 0;
    // Puts a further address on the camera's interface (force IP).
    virtual bool addAddress(uint32_t ip, uint32_t mask) = 0;
    // The time on the camera's clock as a datagram leaves, read after send
    // (0: the transport has no clock; the time the camera was given stands).
    virtual uint64_t clockMs() { return 0; }
};

namespace pixel {
constexpr uint32_t Mono8 = 0x01080001;
constexpr uint32_t Mono16 = 0x01100007;
constexpr uint32_t BayerRG8 = 0x01080009;
constexpr uint32_t RGB8 = 0x02180014;
constexpr uint32_t YUV422_8_UYVY = 0x0210001F;
}  // namespace pixel

namespace reg {
// Feature registers of the camera's own description.
constexpr uint32_t Width = 0x20000;
constexpr uint32_t Height = 0x20004;
constexpr uint32_t OffsetX = 0x20008;
constexpr uint32_t OffsetY = 0x2000C;
constexpr uint32_t PixelFormat = 0x20010;
constexpr uint32_t PayloadSize = 0x20014;
constexpr uint32_t Reverse = 0x20018;
constexpr uint32_t AcquisitionMode = 0x2001C;
constexpr uint32_t AcquisitionStart = 0x20020;
constexpr uint32_t AcquisitionStop = 0x20024;
constexpr uint32_t AcquisitionFrameCount = 0x20028;
constexpr uint32_t AcquisitionFrameRate = 0x2002C;
constexpr uint32_t ExposureTimeRaw = 0x20038;
constexpr uint32_t TriggerSoftware = 0x20060;
constexpr uint32_t GammaReg = 0x2008C;
constexpr uint32_t TLParamsLocked = 0x200D0;
constexpr uint32_t DeviceReset = 0x200D4;
constexpr uint32_t UserSetSelector = 0x200E0;
constexpr uint32_t UserSetLoad = 0x200E4;
constexpr uint32_t UserSetSave = 0x200E8;
constexpr uint32_t UserSetDefault = 0x200EC;
constexpr uint32_t DeviceStatus = 0x200F0;
constexpr uint32_t DeviceTemperature = 0x200F8;
constexpr uint32_t SensorWidth = 0x200FC;
constexpr uint32_t SensorHeight = 0x20100;
constexpr uint32_t LutBegin = 0x20110;
constexpr uint32_t ChunkModeActive = 0x20120;
constexpr uint32_t FeatureEnd = 0x20200;
// Where the device description lies in the camera's memory.
constexpr uint32_t DescriptionBase = 0x00100000;
// Firmware upgrade.
constexpr uint32_t UpgradeAck = 0xEFFFFFC4;
constexpr uint32_t UpgradePassword = 0xEFFFFFE4;
constexpr uint32_t UpgradeProgress = 0xEFFFFFE8;
constexpr uint32_t UpgradeServer = 0xEFFFFFEC;  // 16 bytes of dotted text
constexpr uint32_t UpgradeCommand = 0xEFFFFFFC;
}  // namespace reg

constexpr uint32_t kImageChunkId = 0x617D18DB;
constexpr uint32_t kFrameIdChunkId = 0x00000101;

struct Options {
    uint32_t ip = 0xC0A84D02;  // 192.168.77.2
    uint32_t mask = 0xFFFFFF00;
    uint32_t gateway = 0;
    uint8_t mac[6] = {0x02, 0x00, 0x4C, 0x4D, 0x00, 0x01};
    std::string vendor = "Lensmark";
    std::string model = "GVSIM-1";
    std::string version = "1.0.0";
    std::string manufacturerInfo = "gvcamsim";
    std::string serial = "SIM0001";
    std::string userName;
    std::string description;  // the description file's bytes
    std::string descriptionName = "gvcamsim.xml";
    bool zipped = false;       // serve it as a zip holding the file
    uint32_t payloadType = 1;  // 1, 4 or 0x4001
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t pixelFormat = pixel::Mono8;
    uint32_t sensorWidth = 1280;
    uint32_t sensorHeight = 1024;
    bool extendedIds = false;
    uint64_t seed = 1;
    unsigned streamChannels = 1;
    bool outsideSubnet = false;       // answer by broadcast where allowed
    uint32_t foldStart = 0x5A5AA5A5;  // upgrade password fold
    unsigned foldRotate = 5;
    std::string firmwareName = "firmware.bin";
    std::string firmwareOut;  // where a fetched file is written
    unsigned historyBlocks = 32;
    bool flatOut = false;  // frames back to back, as fast as the link takes
};

// Byte (x, y) of the image of block `block`; x counts bytes within a line.
// Receivers on other platforms recompute it in 32-bit unsigned arithmetic:
//   v = block * 0x9E3779B1 + x * 0x85EBCA77 + y * 0xC2B2AE3D   (block's low 32 bits)
//   v ^= v >> 15;  v *= 0x2C1B3C6D;  v ^= v >> 12;  byte = v & 0xFF
uint8_t patternByte(uint64_t block, uint32_t x, uint32_t y);

// The upgrade password the camera expects for a 16-byte identifier.
uint32_t upgradePassword(const uint8_t id[16], uint32_t start, unsigned rotate);

// A zip archive holding one deflated file.
std::string makeZip(const std::string& name, const std::string& data);

// Faults that pick packets: listed (block, packet) pairs or a share of all.
struct PacketPick {
    std::set<std::pair<uint64_t, uint32_t>> ids;
    double percent = 0;
    bool any() const { return !ids.empty() || percent > 0; }
};

class Camera {
public:
    Camera(const Options& options, Transport& transport);

    // Datagrams arriving on the camera's sockets. arrivedMs: when the
    // datagram reached the camera's socket, where the transport knows it
    // (0: nowMs); a camera kept from running answers later than that.
    void onGvcp(const uint8_t* data, size_t size, const Endpoint& from, uint64_t nowMs, uint64_t arrivedMs = 0);
    void onMessageChannel(const uint8_t* data, size_t size, const Endpoint& from, uint64_t nowMs);
    void onTftp(const uint8_t* data, size_t size, const Endpoint& from, uint64_t nowMs);

    // Runs what is due; returns the time of the next thing due (UINT64_MAX: none).
    uint64_t tick(uint64_t nowMs);

    // One line of the control protocol; returns the one-line answer.
    std::string command(const std::string& line, uint64_t nowMs);
    bool quitRequested() const { return quit_; }

    uint32_t ip() const { return ip_; }
    uint32_t regValue(uint32_t address) const;
    uint32_t payloadSize() const;
    bool acquiring() const { return acquiring_; }
    Endpoint controller() const { return holder_; }
    uint64_t count(const std::string& name) const;
    const std::vector<std::string>& resends() const { return resends_; }
    const std::vector<std::pair<uint64_t, uint32_t>>& dropped() const { return dropped_; }
    const std::vector<uint16_t>& tftpBlocks() const { return tftpBlocks_; }
    const std::string& tftpData() const { return tftpData_; }
    const std::string& tftpState() const { return tftpState_; }

private:
    struct Block {
        uint64_t id = 0;
        unsigned channel = 0;
        std::vector<std::vector<uint8_t>> packets;
    };
    struct Delayed {
        uint64_t due;
        Packet packet;
        bool pastLink;  // already through the link's loss and reordering
    };
    struct UserSet {
        std::map<uint32_t, uint32_t> values;
    };

    // Registers and memory.
    void resetRegisters();
    void putString(uint32_t address, const std::string& text, size_t width);
    uint16_t readRegister(uint32_t address, const Endpoint& from, uint32_t* value);
    uint16_t writeRegister(uint32_t address, uint32_t value, const Endpoint& from, uint64_t nowMs);
    uint16_t readMemory(uint32_t address, uint32_t length, std::vector<uint8_t>* out, const Endpoint& from);
    uint16_t writeMemory(uint32_t address, const uint8_t* data, uint32_t length, const Endpoint& from, uint64_t nowMs);
    bool knownAddress(uint32_t address) const;
    bool writable(uint32_t address) const;
    bool deniedWrite(const Endpoint& from) const;
    void updatePayloadSize();
    std::string firstUrl() const;
    // The URL register: the text the control protocol chose, else the
    // description's own URL.
    void putUrl();

    // GVCP.
    void answer(const Endpoint& to, uint16_t status, uint16_t ackCode, uint16_t reqId,
                const std::vector<uint8_t>& payload, bool mayBroadcast, uint64_t nowMs, const std::string& kind);
    void discovery(const uint8_t* d, size_t n, const Endpoint& from, uint64_t nowMs);
    void forceIp(const uint8_t* d, size_t n, const Endpoint& from, uint64_t nowMs);
    void resend(const uint8_t* d, size_t n);
    bool onOurSubnet(uint32_t ip) const;
    uint16_t injectedStatus(const std::string& kind, uint32_t address) const;

    // Every datagram leaves through the link.
    void emit(const Packet& packet);
    void delay(const Delayed& d);
    void sendMalformed(const Packet& like);
    void sendForgedLeader();
    // A re-sent or link-delayed stream packet went out: when it was due
    // (the request's arrival, the delay's end) against when it left.
    void sentCopy(const Packet& packet, uint64_t dueMs);

    // Streaming.
    void startAcquisition(uint64_t nowMs);
    void stopAcquisition();
    void sendFrame(uint64_t nowMs);
    void spray();
    void sendBlock(unsigned channel, uint64_t block, uint64_t nowMs);
    void sendTestPacket(unsigned channel, uint32_t scps);
    void streamSend(unsigned channel, const std::vector<uint8_t>& packet);
    std::vector<uint8_t> gvspHeader(uint16_t status, uint64_t block, uint8_t format, uint32_t packetId) const;
    bool picked(const PacketPick& pick, uint64_t block, uint32_t packet);
    uint32_t channelReg(unsigned channel, uint32_t offset) const;

    // Events.
    std::string sendEvent(uint16_t eventId, unsigned count, bool extended, const std::vector<uint8_t>* data,
                          uint64_t nowMs);

    // Upgrade.
    uint16_t upgradeCommand(uint64_t nowMs);
    void tftpSend(const std::vector<uint8_t>& bytes);
    void tftpAck(uint16_t block);
    void tftpFinish(const std::string& state, uint8_t code);

    // Control protocol.
    std::string faultCommand(const std::vector<std::string>& words, uint64_t nowMs);
    std::string queryCount(const std::string& name) const;
    void bump(const std::string& name) { ++counts_[name]; }

    Options opt_;
    Transport& net_;
    std::map<uint32_t, uint32_t> regs_;
    std::string memoryImage_;  // the description as served
    std::string plainImage_;   // the description file itself
    std::string zipEntry_;     // its name inside a zip
    std::string urlText_;      // empty: the description's own URL
    uint32_t descriptionBase_ = reg::DescriptionBase;
    uint32_t ip_, mask_, gateway_;

    // Control channel.
    Endpoint holder_;
    uint32_t ccp_ = 0;
    uint64_t lastHolderMs_ = 0;
    std::map<std::string, uint64_t> counts_;
    std::deque<std::string> seen_;

    // User sets: 0 Default (factory), 1 and 2 saved sets.
    UserSet sets_[3];

    // Stream.
    bool acquiring_ = false;
    int64_t framesLeft_ = -1;  // -1: until stopped
    uint64_t nextFrameMs_ = 0;
    bool flatOut_ = false;
    uint64_t nextBlock_ = 1;
    uint64_t framesSent_ = 0;
    uint64_t rng_ = 0;
    std::deque<Block> history_;
    std::vector<std::string> resends_;
    std::vector<std::pair<uint64_t, uint32_t>> dropped_;

    std::deque<Delayed> delayed_;

    // The camera's own lateness: a re-sent or link-delayed stream packet
    // that left later than it was due, by (channel, block, packet id), with
    // when it was due. A resend request for it that came after it was due
    // was made needed by the camera, not by the link or the receiver: its
    // packets count as "resent-late" (one request for each late copy) and
    // its block goes to lateBlocks_. So does a block whose latest request
    // was answered later than a receiver waits for an answer at least
    // (lastAnswerLate_): a receiver may rightly have given the frame up.
    std::map<std::tuple<unsigned, uint64_t, uint32_t>, uint64_t> lateCopies_;
    std::set<uint64_t> lateBlocks_;
    std::map<uint64_t, bool> lastAnswerLate_;  // by block: its latest request's answer left late
    uint64_t answering_ = 0;                   // the block whose request is being answered (0: none)
    // What became of each block of the acquisition, for a test to tell
    // why a frame did not come: when it was sent, and each resend request
    // for it (range, when it came, how late it was answered), by block.
    std::map<uint64_t, std::string> blockLog_;
    uint64_t acquisitionMs_ = 0;
    uint64_t requestArrivedMs_ = 0;  // when the request being answered reached the camera
    uint64_t copyDueMs_ = 0;         // when the stream packet being emitted is due (0: not a copy)

    // Message channel.
    uint16_t nextEventReq_ = 1;
    struct AwaitedEvent {
        Packet packet;
        uint64_t due;
        uint32_t retriesLeft;
    };
    std::map<uint16_t, AwaitedEvent> eventsAwaitingAck_;  // by request id

    // Faults.
    PacketPick dropPick_, dupPick_, reorderPick_;
    double linkLoss_ = 0, linkReorder_ = 0;  // percent of every datagram sent
    double linkMalformed_ = 0;               // percent of stream packets followed by one that fits no frame
    double linkForged_ = 0;                  // percent of stream packets followed by a forged leader
    Packet lastLeader_;                      // the last real leader sent
    uint64_t linkDelayMs_ = 0;
    uint64_t linkRng_ = 0;
    uint64_t now_ = 0;
    bool silent_ = false;
    std::map<std::string, std::pair<uint16_t, int64_t>> statusFault_;  // kind -> (status, address or -1)
    uint32_t pendingMs_ = 0, pendingDelayMs_ = 0;
    bool refuseScps_ = false;
    bool refuseScpsTest_ = false;
    uint16_t refuseScpsStatus_ = 0x8004;
    bool noTestPackets_ = false;
    size_t shortDiscovery_ = 0;
    int readmemLie_ = 0;
    bool hugeUrl_ = false;
    int64_t dropAfter_ = -1;
    uint16_t leaderStatus_ = 0;
    int64_t leaderStatusBlock_ = -1;
    std::string tftpFault_;
    unsigned tftpStopAfter_ = 2;
    uint32_t testPacketMax_ = 0;  // largest SCPS size fired as a test packet (0: any)
    unsigned strayAcks_ = 0;      // answers replaced by an acknowledge with an older id
    unsigned loseWrites_ = 0;     // register writes still to be lost on their way in
    uint32_t sprayRate_ = 0;      // stray control datagrams a second (0: none)
    uint64_t sprayRng_ = 0, nextSprayMs_ = 0;
    Endpoint lastCommander_;            // where the last command came from: the spray goes there
    std::vector<uint32_t> scpsWrites_;  // every value written to an SCPS register

    // Upgrade and TFTP client.
    uint32_t password_ = 0;
    std::string tftpState_ = "idle";
    Endpoint tftpServer_;
    bool tftpLocked_ = false;
    uint16_t tftpExpect_ = 1;
    std::vector<uint16_t> tftpBlocks_;
    std::string tftpData_;
    bool tftpRepeatedOnce_ = false;

    bool quit_ = false;
};

}  // namespace gvcamsim
