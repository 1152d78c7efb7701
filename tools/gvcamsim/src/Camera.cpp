/*
 * Simulates a GigE Vision camera as one register map driven by datagrams, timer ticks and text
 * commands. onGvcp decodes a request and reads or writes registers, and some writes start
 * acquisition, fire a test packet or begin a firmware fetch. tick releases delayed packets, ends a
 * lapsed control claim, repeats unanswered events, sends the next frame and returns the time it
 * next has work. Protocol packets pass through emit, which may lose or delay them, while
 * deliberate noise goes straight to the transport. command and faultCommand change the same state
 * without locks, so calls must come from one thread.
 */
#include "gvcamsim/Camera.h"

#include "gvcamsim/Wire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace gvcamsim {

namespace {

// GVCP commands and acknowledges.
constexpr uint16_t kDiscoveryCmd = 0x0002;
constexpr uint16_t kForceIpCmd = 0x0004;
constexpr uint16_t kResendCmd = 0x0040;
// An acknowledge carries its command's code plus one, so a read answered here goes out as 0x0081.
// onGvcp uses the same rule to answer commands it does not know.
constexpr uint16_t kReadRegCmd = 0x0080;
constexpr uint16_t kWriteRegCmd = 0x0082;
constexpr uint16_t kReadMemCmd = 0x0084;
constexpr uint16_t kWriteMemCmd = 0x0086;
constexpr uint16_t kPendingAck = 0x0089;
constexpr uint16_t kEventCmd = 0x00C0;
constexpr uint16_t kEventDataCmd = 0x00C2;

// GVCP statuses.
constexpr uint16_t kNotImplemented = 0x8001;
constexpr uint16_t kInvalidParameter = 0x8002;
constexpr uint16_t kInvalidAddress = 0x8003;
constexpr uint16_t kWriteProtect = 0x8004;
constexpr uint16_t kBadAlignment = 0x8005;
constexpr uint16_t kAccessDenied = 0x8006;
constexpr uint16_t kBusy = 0x8007;
// Used in the status field of a stream header rather than in a GVCP answer: resend sends it for
// packets it can no longer supply.
constexpr uint16_t kPacketUnavailable = 0x800C;

// Also bounds register lists and event messages: 536 bytes hold 134 addresses to read or 67
// address and value pairs to write.
constexpr size_t kMaxPayload = 536;               // GVCP payload of a memory access
constexpr uint32_t kGvcpCapability = 0xC000003F;  // name, serial; concatenation, writemem, resend,
                                                  // event, eventdata, pending ack

constexpr uint32_t kCcp = 0x0A00;
constexpr uint32_t kHeartbeatTimeout = 0x0938;
constexpr uint32_t kGvcpConfig = 0x0954;
constexpr uint32_t kTimestampControl = 0x0944;
constexpr uint32_t kTimestampHigh = 0x0948;
constexpr uint32_t kTimestampLow = 0x094C;
constexpr uint32_t kMcp = 0x0B00;
constexpr uint32_t kMcda = 0x0B10;
// The stream addresses from here on are channel 0's. Channel n has its own copy 0x40 * n higher,
// so channel 1's kScps lies at 0x0D44.
constexpr uint32_t kScp = 0x0D00;
constexpr uint32_t kScps = 0x0D04;
constexpr uint32_t kScda = 0x0D18;
constexpr uint32_t kScsp = 0x0D1C;
constexpr uint32_t kScc = 0x0D20;

// Registers hold plain 32-bit words, so a float is kept as its bit pattern: 1.0f becomes
// 0x3F800000. memcpy does this without breaking the aliasing rule, which a pointer cast would.
uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// The bits may come from a client and form a NaN or an infinity, so a caller has to bound the
// result, as tick does with the frame rate.
float bitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Steps the state by a constant and returns a scrambled copy of it, so equal seeds replay equal
// draws. Frame faults, link faults and spray keep separate states; a draw for one group therefore
// does not shift the sequence of another.
uint64_t splitmix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Splits at white space and drops empty pieces. There is no quoting, so an argument of a control
// command cannot contain a space.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Base 0 lets the text choose its notation: "16", "0x10" and "020" all give 16. Trailing
// characters make it fail, and on failure *out keeps its old value, which callers use to keep a
// default.
bool parseNumber(const std::string& text, uint64_t* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0')
        return false;
    *out = v;
    return true;
}

std::string hex(uint64_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%" PRIX64, v);
    return buf;
}

// Bits 16 to 23 of a format code give the bits per pixel: 0x10 there means 16 bits, hence 2 bytes.
// The lower bound of 1 keeps line lengths from becoming zero for codes below 8 bits.
unsigned bytesPerPixel(uint32_t pixelFormat) { return std::max(1u, ((pixelFormat >> 16) & 0xFF) / 8); }

// The formats a client may select by a register write; writeRegister answers others with
// kInvalidParameter and leaves the old format in place.
bool knownPixelFormat(uint32_t pf)
{
    return pf == pixel::Mono8 || pf == pixel::Mono16 || pf == pixel::BayerRG8 || pf == pixel::RGB8 ||
           pf == pixel::YUV422_8_UYVY;
}

// Registers whose values user sets store and restore.
const uint32_t kUserSetRegisters[] = {reg::Width,
                                      reg::Height,
                                      reg::OffsetX,
                                      reg::OffsetY,
                                      reg::PixelFormat,
                                      reg::Reverse,
                                      reg::AcquisitionMode,
                                      reg::AcquisitionFrameCount,
                                      reg::AcquisitionFrameRate,
                                      0x20030,
                                      0x20034,
                                      reg::ExposureTimeRaw,
                                      0x2003C,
                                      0x20040,
                                      0x20044,
                                      0x20048,
                                      0x2004C,
                                      0x20050,
                                      0x20054,
                                      0x20058,
                                      0x2005C,
                                      0x20064,
                                      0x20070,
                                      0x20074,
                                      0x20078,
                                      0x2007C,
                                      0x20080,
                                      0x20084,
                                      0x20088,
                                      reg::GammaReg,
                                      0x20090,
                                      0x20094,
                                      0x200A0,
                                      0x200A4,
                                      0x200A8,
                                      0x200B0,
                                      0x200B4,
                                      0x200B8,
                                      0x200BC,
                                      0x200C0,
                                      0x200C4,
                                      0x200C8,
                                      0x200CC,
                                      reg::ChunkModeActive};

}  // namespace

// Expects host order, with the first octet in the top byte, as parseIp returns it. The longest
// result is 15 characters and a zero, which fits the buffer.
std::string ipText(uint32_t ip)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return buf;
}

std::string endpointText(const Endpoint& e) { return ipText(e.ip) + ":" + std::to_string(e.port); }

// Gives the address in host order, the form the registers and Endpoint use. inet_pton wants the
// full dotted form, and on failure *ip is left untouched.
bool parseIp(const std::string& text, uint32_t* ip)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    *ip = ntohl(a.s_addr);
    return true;
}

// Depends on nothing but its arguments, so a receiver can recompute a byte from its place and
// compare. sendBlock passes a byte column as x, not a pixel column, and just the low 32 bits of
// the block number count.
uint8_t patternByte(uint64_t block, uint32_t x, uint32_t y)
{
    // Mixes all three so that a byte landing at the wrong offset, in the
    // wrong line or in the wrong frame reads differently.
    uint32_t v = static_cast<uint32_t>(block) * 0x9E3779B1u + x * 0x85EBCA77u + y * 0xC2B2AE3Du;
    // The shifts carry high bits down into the byte returned. Without them its value would depend
    // only on the low 8 bits of the block, x and y, and would repeat every 256 columns.
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return static_cast<uint8_t>(v);
}

// Folds the 16 bytes into one word by rotating left and then mixing in the next byte. With start 0
// and rotate 8, the bytes 0x41 and 0x42 give 0x41 and then 0x4100 ^ 0x42 = 0x4142.
uint32_t upgradePassword(const uint8_t id[16], uint32_t start, unsigned rotate)
{
    uint32_t acc = start;
    rotate &= 31;
    for (int i = 0; i < 16; ++i) {
        // A rotation of 0 is skipped because the right shift would then be by 32, which is
        // undefined for a 32-bit value.
        if (rotate)
            acc = (acc << rotate) | (acc >> (32 - rotate));
        acc ^= id[i];
    }
    return acc;
}

// Builds a whole zip archive in memory with one deflated entry: local header, name, data, central
// directory and end record. Sizes and the checksum are worked out first, since the local header
// stands before the data it describes.
std::string makeZip(const std::string& name, const std::string& data)
{
    // Room for the worst case, so that the single deflate call with Z_FINISH can complete; the
    // string is cut to the real length afterwards.
    std::string packed(compressBound(static_cast<uLong>(data.size())) + 64, '\0');
    z_stream z{};
    // Negative window bits make zlib write a raw deflate stream. A zip entry holds just that, and
    // a zlib header and trailer around it would make the entry unreadable.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&packed[0]);
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    // Zip wants the checksum of the original bytes, not of the packed ones.
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));

    std::string out;
    // Both helpers append to out in little-endian order, so the order of the calls below is the
    // layout of the archive.
    auto le16 = [&](uint32_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto le32 = [&](uint32_t v) {
        le16(v & 0xFFFF);
        le16(v >> 16);
    };
    const uint32_t psize = static_cast<uint32_t>(packed.size());
    const uint32_t usize = static_cast<uint32_t>(data.size());
    le32(0x04034B50);
    le16(20);
    le16(0);
    // Method 8 means deflate and has to agree with the stream packed above; the central record
    // repeats it.
    le16(8);
    le16(0);
    le16(0x21);
    le32(crc);
    le32(psize);
    le32(usize);
    le16(static_cast<uint32_t>(name.size()));
    le16(0);
    out += name;
    out += packed;
    // Taken before the central record is appended, because the end record has to point at its
    // first byte.
    const uint32_t cdOffset = static_cast<uint32_t>(out.size());
    le32(0x02014B50);
    le16(20);
    le16(20);
    le16(0);
    le16(8);
    le16(0);
    le16(0x21);
    le32(crc);
    le32(psize);
    le32(usize);
    le16(static_cast<uint32_t>(name.size()));
    le16(0);
    le16(0);
    le16(0);
    le16(0);
    le32(0);
    // Offset of the local header: the entry is the first thing in the archive, hence 0.
    le32(0);
    out += name;
    // Measured before the end record is added, so it covers the central directory alone.
    const uint32_t cdSize = static_cast<uint32_t>(out.size()) - cdOffset;
    le32(0x06054B50);
    le16(0);
    le16(0);
    // Entry count on this disk and in total; both must match the single central record.
    le16(1);
    le16(1);
    le32(cdSize);
    le32(cdOffset);
    le16(0);
    return out;
}

// ---------------------------------------------------------------------------
// Registers

Camera::Camera(const Options& options, Transport& transport)
    : opt_(options), net_(transport), ip_(options.ip), mask_(options.mask), gateway_(options.gateway)
{
    // At least one channel must exist: the stream registers are laid out per channel, and
    // sendBlock multiplies the history limit by the count, so 0 would keep no packets for resends.
    if (opt_.streamChannels < 1)
        opt_.streamChannels = 1;
    flatOut_ = opt_.flatOut;
    // The unpacked text and the entry name are kept beside the served image, so that the serve
    // command can later switch between plain and zipped.
    plainImage_ = opt_.description;
    zipEntry_ = opt_.descriptionName;
    if (opt_.zipped) {
        std::string entry = opt_.descriptionName;
        memoryImage_ = makeZip(entry, opt_.description);
        size_t dot = entry.rfind('.');
        // The URL must name a zip while the entry inside keeps its own name: "cam.xml" is
        // announced as "cam.zip". Just the last extension is replaced, and a name without a dot
        // gets one added.
        opt_.descriptionName = (dot == std::string::npos ? entry : entry.substr(0, dot)) + ".zip";
    } else {
        memoryImage_ = opt_.description;
    }
    // Has to follow the choice of image and name, because putUrl writes both into the URL
    // register.
    resetRegisters();
    // The user sets start out equal to the power-up values, so loading one that was not saved yet
    // gives a working configuration.
    for (auto& set : sets_) {
        for (uint32_t a : kUserSetRegisters)
            set.values[a] = regs_[a];
    }
}

// Cuts the text to width - 1 bytes and pads with zeros, so the register text ends in a zero: a
// 20-character serial in a 16-byte field keeps 15. width must be a multiple of 4, as whole words
// are read back from the buffer.
void Camera::putString(uint32_t address, const std::string& text, size_t width)
{
    std::vector<uint8_t> bytes(width, 0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), width - 1));
    for (size_t i = 0; i < width; i += 4)
        regs_[address + static_cast<uint32_t>(i)] = get32(&bytes[i]);
}

// Address and size are hexadecimal without a prefix, so an image of 4096 bytes is announced as
// 1000. With the huge-url fault the size is a fixed huge value that has nothing to do with the
// image.
std::string Camera::firstUrl() const
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "Local:%s;%X;%X", opt_.descriptionName.c_str(), descriptionBase_,
                  hugeUrl_ ? 0x7FFFFFF0u : static_cast<unsigned>(memoryImage_.size()));
    return buf;
}

// Must be called after a change to the image, its address, its name or hugeUrl_, since the
// register text does not follow by itself. A text chosen with the url command takes precedence
// over the generated one.
void Camera::putUrl()
{
    if (urlText_.empty()) {
        putString(0x0200, firstUrl(), 512);
        return;
    }
    // A chosen text of 512 bytes or more fills the register without a zero.
    std::vector<uint8_t> bytes(512, 0);
    std::memcpy(bytes.data(), urlText_.data(), std::min<size_t>(urlText_.size(), 512));
    for (uint32_t i = 0; i < 512; i += 4)
        regs_[0x0200 + i] = get32(&bytes[i]);
}

void Camera::resetRegisters()
{
    // A key in regs_ is what makes an address known, so the loops first enter zeros to define the
    // map and the lines after them fill in values. An address left out here is answered with
    // kInvalidAddress.
    regs_.clear();
    for (uint32_t a = 0; a < 0x0A20; a += 4)
        regs_[a] = 0;
    for (uint32_t a = 0x0B00; a < 0x0B20; a += 4)
        regs_[a] = 0;
    for (unsigned ch = 0; ch < opt_.streamChannels; ++ch)
        for (uint32_t a = 0; a < 0x40; a += 4)
            regs_[kScp + 0x40 * ch + a] = 0;
    for (uint32_t a = 0x20000; a < reg::FeatureEnd; a += 4)
        regs_[a] = 0;

    regs_[0x0000] = 0x00020000;  // version 2.0
    regs_[0x0004] = 0x80000001;  // big-endian registers, UTF-8 texts
    // The hardware address is split over two registers: its first two bytes sit in the low half of
    // this one, the other four fill the next.
    regs_[0x0008] = static_cast<uint32_t>(opt_.mac[0]) << 8 | opt_.mac[1];
    regs_[0x000C] = get32(&opt_.mac[2]);
    regs_[0x0010] = 0x00000007;
    regs_[0x0014] = 0x00000006;
    // Taken from the current members rather than from the options, so an address given by forceIp
    // survives a device reset.
    regs_[0x0024] = ip_;
    regs_[0x0034] = mask_;
    regs_[0x0044] = gateway_;
    putString(0x0048, opt_.vendor, 32);
    putString(0x0068, opt_.model, 32);
    putString(0x0088, opt_.version, 32);
    putString(0x00A8, opt_.manufacturerInfo, 48);
    putString(0x00D8, opt_.serial, 16);
    putString(0x00E8, opt_.userName, 16);
    putUrl();
    regs_[0x0600] = 1;
    regs_[0x0900] = 1;
    regs_[0x0904] = opt_.streamChannels;
    regs_[0x0934] = kGvcpCapability;
    regs_[kHeartbeatTimeout] = 3000;
    regs_[0x0940] = 1000000000;  // time stamps count nanoseconds
    regs_[0x0958] = 2000;        // longest pending time
    regs_[0x0B14] = 300;
    regs_[0x0B18] = 2;
    for (unsigned ch = 0; ch < opt_.streamChannels; ++ch) {
        regs_[kScps + 0x40 * ch] = 1500;
        // The port is known to the transport alone, so it is asked for again at each reset instead
        // of being kept here.
        regs_[kScsp + 0x40 * ch] = net_.streamSourcePort(ch);
        regs_[kScc + 0x40 * ch] = 0x80000000;
    }
    regs_[reg::Width] = opt_.width;
    regs_[reg::Height] = opt_.height;
    regs_[reg::PixelFormat] = opt_.pixelFormat;
    regs_[reg::AcquisitionFrameCount] = 1;
    regs_[reg::AcquisitionFrameRate] = floatBits(10.0f);
    regs_[0x20034] = 1;  // ExposureMode Timed
    regs_[reg::ExposureTimeRaw] = 100000;
    regs_[reg::GammaReg] = floatBits(1.0f);
    regs_[0x200A0] = regs_[0x200A4] = regs_[0x200A8] = 64;
    regs_[0x200B0] = 50;
    regs_[0x200C0] = 50;
    regs_[0x200C8] = 100;
    regs_[reg::DeviceTemperature] = 40;
    regs_[reg::SensorWidth] = opt_.sensorWidth;
    regs_[reg::SensorHeight] = opt_.sensorHeight;
    // Chunk mode starts out on for payload types other than 1, the same test by which payloadSize
    // and sendBlock decide whether chunks are added.
    regs_[reg::ChunkModeActive] = opt_.payloadType == 1 ? 0 : 1;
    regs_[reg::UpgradePassword] = 0;
    regs_[reg::UpgradeProgress] = 0;
    regs_[reg::UpgradeCommand] = 0;
    regs_[reg::UpgradeAck] = 0;
    for (uint32_t a = 0; a < 16; a += 4)
        regs_[reg::UpgradeServer + a] = 0;
    // Comes last because it derives its values from the width, height and format set above.
    updatePayloadSize();
}

// Has to equal the length sendBlock builds, or receivers would size their buffers wrongly. 640 x
// 480 at one byte per pixel is 307200, and 307224 with the 24 bytes of chunk data.
uint32_t Camera::payloadSize() const
{
    uint32_t image = regValue(reg::Width) * regValue(reg::Height) * bytesPerPixel(regValue(reg::PixelFormat));
    if (opt_.payloadType != 1)
        image += 8 + 8 + 8;  // image chunk tag, frame id and its tag
    return image;
}

// Refreshes the two derived registers. DeviceStatus has bit 0 set while acquiring and bit 1 while
// TLParamsLocked is non-zero, so code that changes one of these inputs calls this afterwards.
void Camera::updatePayloadSize()
{
    regs_[reg::PayloadSize] = payloadSize();
    regs_[reg::DeviceStatus] = (acquiring_ ? 1u : 0u) | (regValue(reg::TLParamsLocked) ? 2u : 0u);
}

// Uses find rather than the index operator: that one would insert a zero and so turn an unknown
// address into a known one.
uint32_t Camera::regValue(uint32_t address) const
{
    auto it = regs_.find(address);
    return it == regs_.end() ? 0 : it->second;
}

// offset is the full address of channel 0's register, such as kScps, not a distance from kScp.
uint32_t Camera::channelReg(unsigned channel, uint32_t offset) const { return regValue(offset + 0x40 * channel); }

bool Camera::knownAddress(uint32_t address) const { return regs_.count(address) != 0; }

// Judges the address alone. Who is writing and whether the value fits is up to writeRegister, and
// writeMemory calls this in advance for a whole range.
bool Camera::writable(uint32_t address) const
{
    switch (address) {
    case 0x0014:
    case 0x064C:
    case 0x065C:
    case 0x066C:
    case kHeartbeatTimeout:
    case kTimestampControl:
    case 0x0950:
    case kGvcpConfig:
    case 0x095C:
    case kCcp:
    case 0x0A04:
    case 0x0A14:
    case kMcp:
    case 0x0B04:
    case 0x0B08:
    case 0x0B0C:
    case kMcda:
    case 0x0B14:
    case 0x0B18:
    case reg::UpgradeAck:
    case reg::UpgradePassword:
    case reg::UpgradeCommand: return true;
    default: break;
    }
    if (address >= 0x00E8 && address < 0x00F8)
        return true;  // user-defined name
    if (address >= reg::UpgradeServer && address < reg::UpgradeServer + 16)
        return true;
    if (address >= kScp && address < kScp + 0x40 * opt_.streamChannels) {
        // Reduces the address to its place within a channel: 0x0D5C gives 0x5C % 0x40 = 0x1C, the
        // source port of channel 1. That register and the capability register are read-only, being
        // set by the camera itself.
        uint32_t off = (address - kScp) % 0x40;
        return off != (kScsp - kScp) && off != (kScc - kScp);
    }
    if (address >= 0x20000 && address < reg::FeatureEnd) {
        // Features are writable except those the camera computes or reports; a client's value
        // there would contradict the real state.
        return address != reg::PayloadSize && address != reg::DeviceStatus && address != reg::DeviceTemperature &&
               address != reg::SensorWidth && address != reg::SensorHeight;
    }
    return false;
}

// A holder with ip 0 stands for nobody, and then writes are open to everyone. Claiming control is
// thus optional for a client that writes registers.
bool Camera::deniedWrite(const Endpoint& from) const { return holder_.ip != 0 && holder_ != from; }

// *value is set only when the status is 0, so callers must not use it after an error.
uint16_t Camera::readRegister(uint32_t address, const Endpoint& from, uint32_t* value)
{
    if (address & 3)
        return kBadAlignment;
    if (!knownAddress(address))
        return kInvalidAddress;
    // Bit 0 of the control value claims exclusive access and shuts out even readers. With another
    // value, such as 2, others may still read and just their writes are refused.
    if ((ccp_ & 1) && holder_.ip != 0 && holder_ != from)
        return kAccessDenied;
    if (address == kCcp) {
        *value = ccp_;
        // Counts the holder's polling for the tests. The time-out itself is restarted in onGvcp,
        // by whatever command the holder sends.
        if (holder_ == from)
            bump("heartbeat");
        return 0;
    }
    if (address == reg::DeviceTemperature) {
        // A polled feature whose value moves, so that polling shows.
        regs_[address] = 40 + static_cast<uint32_t>(count("temperature-reads") % 3);
        bump("temperature-reads");
    }
    *value = regValue(address);
    return 0;
}

// Checks alignment, existence and writability before control, so a bad address gives the same
// status whoever asks. Returning early skips the store at the end, which is how command registers
// and refused values leave the map unchanged.
uint16_t Camera::writeRegister(uint32_t address, uint32_t value, const Endpoint& from, uint64_t nowMs)
{
    if (address & 3)
        return kBadAlignment;
    if (!knownAddress(address))
        return kInvalidAddress;
    if (!writable(address))
        return kWriteProtect;
    if (address == kCcp) {
        // A claim fails while someone else holds control, but the holder itself may write again to
        // change its mode or to release.
        if (deniedWrite(from)) {
            bump("ccp-denied");
            return kAccessDenied;
        }
        // Either of the two low bits claims control; a value with both clear gives it up.
        if (value & 3) {
            holder_ = from;
            ccp_ = value;
            lastHolderMs_ = nowMs;
            bump("ccp-grant");
        } else {
            // A release leaves a running acquisition alone, unlike a lapse found by tick, which
            // stops it.
            holder_ = Endpoint{};
            ccp_ = 0;
            bump("ccp-release");
        }
        return 0;
    }
    if (deniedWrite(from))
        return kAccessDenied;

    const bool formatReg = address == reg::Width || address == reg::Height || address == reg::OffsetX ||
                           address == reg::OffsetY || address == reg::PixelFormat || address == reg::ChunkModeActive;
    // sendBlock reads these registers anew for each frame, so a change during acquisition would
    // alter frames under a receiver that has already sized its buffers.
    if (formatReg && (acquiring_ || regValue(reg::TLParamsLocked)))
        return kBusy;

    for (unsigned ch = 0; ch < opt_.streamChannels; ++ch) {
        if (address == kScps + 0x40 * ch) {
            // Noted before the refusals below, so that the scps-writes command also lists attempts
            // that were turned down.
            scpsWrites_.push_back(value);
            if (refuseScps_)
                return refuseScpsStatus_;
            // Refuses just the writes that ask for a test packet; plain size changes still pass
            // under this fault.
            if (refuseScpsTest_ && (value & 0x80000000))
                return refuseScpsStatus_;
            const uint32_t size = value & 0xFFFF;
            if (size < 64 || size > 16384)
                return kInvalidParameter;
            // Bit 31 is a one-time request to fire and is not stored, while bit 30 stays to mark
            // stream packets as not to be fragmented. Writing 0xC00005DC stores 0x400005DC and
            // fires a test packet of size 1500.
            regs_[address] = value & 0x7FFFFFFF;
            // The written value is handed on, as the register no longer has the fire bit. The
            // register is stored even when the packet is then withheld.
            if (value & 0x80000000)
                sendTestPacket(ch, value);
            return 0;
        }
    }

    switch (address) {
    case reg::Width:
        // Width and offset are checked against each other in both cases, so the image stays on the
        // sensor: with a 1920 pixel sensor and an offset of 320, the width can be at most 1600.
        if (value < 8 || value % 4 || value + regValue(reg::OffsetX) > regValue(reg::SensorWidth))
            return kInvalidParameter;
        break;
    case reg::Height:
        if (value < 1 || value + regValue(reg::OffsetY) > regValue(reg::SensorHeight))
            return kInvalidParameter;
        break;
    case reg::OffsetX:
        if (value % 4 || value + regValue(reg::Width) > regValue(reg::SensorWidth))
            return kInvalidParameter;
        break;
    case reg::OffsetY:
        if (value + regValue(reg::Height) > regValue(reg::SensorHeight))
            return kInvalidParameter;
        break;
    case reg::PixelFormat:
        if (!knownPixelFormat(value))
            return kInvalidParameter;
        break;
    // Command registers return before the store at the end, so the written value does not stay in
    // them.
    case reg::AcquisitionStart: startAcquisition(nowMs); return 0;
    case reg::AcquisitionStop: stopAcquisition(); return 0;
    case reg::TriggerSoftware: bump("trigger"); return 0;
    case reg::DeviceReset: {
        bump("reset");
        // Stopped first, so that the status register rebuilt below shows an idle camera and the
        // stop is counted.
        stopAcquisition();
        holder_ = Endpoint{};
        ccp_ = 0;
        // The power-up choice and the saved sets outlive a reset.
        const uint32_t def = regValue(reg::UserSetDefault);
        resetRegisters();
        regs_[reg::UserSetDefault] = def;
        // The setreg command can put values above 2 here, which would index past the sets; they
        // fall back to set 0.
        for (auto& kv : sets_[def < 3 ? def : 0].values)
            regs_[kv.first] = kv.second;
        // Needed again because the loaded set may have changed width, height or format after
        // resetRegisters did its sums.
        updatePayloadSize();
        return 0;
    }
    case reg::UserSetSelector:
    case reg::UserSetDefault:
        if (value > 2)
            return kInvalidParameter;
        break;
    case reg::UserSetLoad: {
        // A set contains the format registers, which must not change while frames are being sent.
        if (acquiring_)
            return kBusy;
        uint32_t sel = regValue(reg::UserSetSelector);
        for (auto& kv : sets_[sel].values)
            regs_[kv.first] = kv.second;
        bump("userset-load");
        updatePayloadSize();
        return 0;
    }
    case reg::UserSetSave: {
        uint32_t sel = regValue(reg::UserSetSelector);
        if (sel == 0)
            return kWriteProtect;  // the factory set stays as made
        // Copies the live values, so changes made after the save stay out of the set until it is
        // saved again.
        for (uint32_t a : kUserSetRegisters)
            sets_[sel].values[a] = regValue(a);
        bump("userset-save");
        return 0;
    }
    case reg::UpgradePassword:
        // upgradeCommand compares this copy, not the register.
        password_ = value;
        regs_[address] = value;
        return 0;
    // The value is stored even if the start is refused. Just 1 starts a fetch, and the status of
    // that attempt becomes the answer to the write.
    case reg::UpgradeCommand: regs_[address] = value; return value == 1 ? upgradeCommand(nowMs) : 0;
    case reg::UpgradeAck:
        bump("upgrade-ack");
        regs_[address] = value;
        return 0;
    case kTimestampControl:
        // Bit 1 copies the time into the two registers, so a client can read both halves of one
        // instant. At 5000 ms that is 5000000000 ns: 1 in the high word and 705032704 in the low
        // one.
        if (value & 2) {
            uint64_t ns = nowMs * 1000000ull;
            regs_[kTimestampHigh] = static_cast<uint32_t>(ns >> 32);
            regs_[kTimestampLow] = static_cast<uint32_t>(ns);
        }
        return 0;
    default: break;
    }
    // Plain registers end here. The derived values are refreshed after each such store, which is
    // cheaper to keep right than a list of the addresses that matter.
    regs_[address] = value;
    updatePayloadSize();
    return 0;
}

// Serves either the description image or a run of registers. After an error, out may hold the
// words read before it, which is why onGvcp cuts its answer back to the address.
uint16_t Camera::readMemory(uint32_t address, uint32_t length, std::vector<uint8_t>* out, const Endpoint& from)
{
    if (address & 3)
        return kBadAlignment;
    if (length == 0 || length % 4 || length > kMaxPayload)
        return kInvalidParameter;
    // Computed in 64 bits, so that a read near the top of the address space does not wrap and look
    // small.
    const uint64_t end = static_cast<uint64_t>(address) + length;
    // The description's window reaches to the next 4 KiB past its end.
    const uint64_t windowEnd = descriptionBase_ + ((memoryImage_.size() + 4095) / 4096 + 1) * 4096;
    // An image of 5000 bytes gives (5000 + 4095) / 4096 + 1 = 3 pages, so reads up to 12288 bytes
    // past the base succeed, with zeros after the image. Control is not checked here: the
    // description stays readable under an exclusive claim.
    if (address >= descriptionBase_ && end <= windowEnd) {
        for (uint32_t i = 0; i < length; ++i) {
            uint64_t at = address - descriptionBase_ + i;
            out->push_back(at < memoryImage_.size() ? static_cast<uint8_t>(memoryImage_[at]) : 0);
        }
        return 0;
    }
    // Goes through readRegister word by word, so access rights and the moving temperature behave
    // as in a register read.
    for (uint32_t a = address; a < end; a += 4) {
        uint32_t v = 0;
        uint16_t st = readRegister(a, from, &v);
        if (st)
            return st;
        put32(*out, v);
    }
    return 0;
}

uint16_t Camera::writeMemory(uint32_t address, const uint8_t* data, uint32_t length, const Endpoint& from,
                             uint64_t nowMs)
{
    if (address & 3)
        return kBadAlignment;
    if (length == 0 || length % 4 || length > kMaxPayload)
        return kInvalidParameter;
    // The whole range is checked before the first store, so a bad address in the middle changes
    // nothing. A value refused later by writeRegister can still end the second loop with earlier
    // words already written.
    for (uint32_t i = 0; i < length; i += 4) {
        if (!knownAddress(address + i))
            return kInvalidAddress;
        if (!writable(address + i))
            return kWriteProtect;
    }
    if (deniedWrite(from))
        return kAccessDenied;
    for (uint32_t i = 0; i < length; i += 4) {
        uint16_t st = writeRegister(address + i, get32(data + i), from, nowMs);
        if (st)
            return st;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// GVCP

bool Camera::onOurSubnet(uint32_t ip) const { return (ip & mask_) == (ip_ & mask_); }

// Looks for a fault on this kind first, then on "any". An entry with an address applies to that
// address alone: if "writereg" is set for 0x0D04, a write to 0x0D00 falls through to "any". A
// result of 0 means no fault.
uint16_t Camera::injectedStatus(const std::string& kind, uint32_t address) const
{
    for (const std::string& k : {kind, std::string("any")}) {
        auto it = statusFault_.find(k);
        if (it == statusFault_.end())
            continue;
        if (it->second.second >= 0 && static_cast<uint32_t>(it->second.second) != address)
            continue;
        return it->second.first;
    }
    return 0;
}

// Builds the 8-byte acknowledge header and payload, then sends it now, sends a stray in its place,
// or announces a delay. The request has been carried out by this time, so the faults here concern
// the answer and not its effect.
void Camera::answer(const Endpoint& to, uint16_t status, uint16_t ackCode, uint16_t reqId,
                    const std::vector<uint8_t>& payload, bool mayBroadcast, uint64_t nowMs, const std::string& kind)
{
    Packet p;
    p.via = Via::Control;
    p.to = to;
    // A host outside the camera's subnet may be out of reach by unicast, so discovery and address
    // answers go to the broadcast address if the request allowed it. The port stays the sender's.
    if (mayBroadcast && (opt_.outsideSubnet || !onOurSubnet(to.ip))) {
        p.broadcast = true;
        p.to.ip = 0xFFFFFFFF;
    }
    put16(p.data, status);
    put16(p.data, ackCode);
    put16(p.data, static_cast<uint16_t>(payload.size()));
    put16(p.data, reqId);
    p.data.insert(p.data.end(), payload.begin(), payload.end());

    // Just the four register and memory kinds can be pending or stray, so discovery keeps working
    // while these faults are on.
    const bool pendable = kind == "readreg" || kind == "writereg" || kind == "readmem" || kind == "writemem";
    if (pendable && strayAcks_ > 0) {
        // A late answer to an earlier request stands in for this one's.
        --strayAcks_;
        Packet stray = p;
        // Bytes 6 and 7 hold the request id, put back by one here. The right answer is not sent at
        // all, so the client has to ignore this one and repeat its request.
        stray.data[6] = static_cast<uint8_t>((reqId - 1) >> 8);
        stray.data[7] = static_cast<uint8_t>(reqId - 1);
        emit(stray);
        bump("stray-ack-sent");
        return;
    }
    // Tells the client to wait pendingMs_ and queues the real answer for pendingDelayMs_ from now.
    // With "fault pending 1000" the client hears 1000 at once and gets its answer after the
    // default 500.
    if (pendable && pendingMs_ > 0) {
        Packet pending = p;
        pending.data.clear();
        put16(pending.data, 0);
        put16(pending.data, kPendingAck);
        put16(pending.data, 4);
        put16(pending.data, reqId);
        put16(pending.data, 0);
        put16(pending.data, static_cast<uint16_t>(pendingMs_));
        emit(pending);
        bump("pending");
        // Marked as not yet past the link, so the answer can still be lost or delayed when tick
        // hands it to emit.
        delay(Delayed{nowMs + pendingDelayMs_, p, false});
        return;
    }
    emit(p);
}

// Entry point for control datagrams. Damaged or ignored ones are dropped first, then the sender is
// noted, then the command runs and is answered if its acknowledge flag is set.
void Camera::onGvcp(const uint8_t* d, size_t n, const Endpoint& from, uint64_t nowMs, uint64_t arrivedMs)
{
    now_ = nowMs;
    // Resend timing is measured from the arrival, which can be earlier than now when the loop was
    // busy. An arrival of 0 means unknown.
    requestArrivedMs_ = arrivedMs != 0 ? arrivedMs : nowMs;
    if (n < 8 || d[0] != 0x42) {
        bump("malformed");
        return;
    }
    if (silent_) {
        bump("ignored");
        return;
    }
    const uint8_t flags = d[1];
    const uint16_t cmd = get16(d + 2);
    const uint16_t len = get16(d + 4);
    const uint16_t req = get16(d + 6);
    const bool ack = (flags & 1) != 0;
    const uint8_t* pl = d + 8;
    const size_t avail = n - 8;
    // Dropped before the holder's time is renewed and without an answer, as if the datagram had
    // been lost on its way in.
    if (cmd == kWriteRegCmd && loseWrites_ > 0) {
        --loseWrites_;
        bump("write-lost");
        return;
    }
    // Whatever the holder sends counts as a sign of life, even a command that is then refused.
    if (holder_ == from)
        lastHolderMs_ = nowMs;
    lastCommander_ = from;
    // The header promises more than came. Past this check the handlers may rely on len bytes being
    // present after the header.
    if (len > avail) {
        bump("malformed");
        if (ack)
            answer(from, kInvalidParameter, static_cast<uint16_t>(cmd + 1), req, {}, false, nowMs, "");
        return;
    }

    {
        char entry[64];
        // The first payload word is the address for the four access commands; a payload too short
        // for one is listed as 0.
        const uint32_t first = len >= 4 ? get32(pl) : 0;
        std::snprintf(entry, sizeof entry, "%04X@%s", cmd, endpointText(from).c_str());
        std::string e = entry;
        if (cmd == kReadRegCmd || cmd == kWriteRegCmd || cmd == kReadMemCmd || cmd == kWriteMemCmd) {
            std::snprintf(entry, sizeof entry, ":%X", first);
            e += entry;
        }
        seen_.push_back(e);
        // Keeps the newest 256 entries, so a long run does not grow the list without end.
        while (seen_.size() > 256)
            seen_.pop_front();
    }
    switch (cmd) {
    case kDiscoveryCmd: discovery(d, n, from, nowMs); return;
    case kForceIpCmd: forceIp(d, n, from, nowMs); return;
    case kResendCmd:
        bump("resend");
        resend(d, n);
        return;
    case kReadRegCmd: {
        bump("readreg");
        std::vector<uint8_t> out;
        uint16_t st = (len == 0 || len % 4 || len > kMaxPayload) ? kInvalidParameter : 0;
        // An injected status is matched against the first address of the list, and when it applies
        // no register is read.
        if (!st)
            st = injectedStatus("readreg", get32(pl));
        // Stops at the first address that fails. The words read before it still go out with the
        // error status.
        for (size_t i = 0; !st && i < len; i += 4) {
            uint32_t v = 0;
            st = readRegister(get32(pl + i), from, &v);
            if (!st)
                put32(out, v);
        }
        if (ack)
            answer(from, st, kReadRegCmd + 1, req, out, false, nowMs, "readreg");
        return;
    }
    case kWriteRegCmd: {
        bump("writereg");
        uint16_t st = (len == 0 || len % 8 || len > kMaxPayload) ? kInvalidParameter : 0;
        if (!st)
            st = injectedStatus("writereg", get32(pl));
        uint16_t index = 0;
        // Pairs are carried out in order and stay done if a later one fails; index tells the
        // client how far it got. With the second of three pairs refused, the answer carries 1.
        for (size_t i = 0; !st && i < len; i += 8) {
            st = writeRegister(get32(pl + i), get32(pl + i + 4), from, nowMs);
            if (!st)
                ++index;
        }
        std::vector<uint8_t> out;
        put16(out, 0);
        put16(out, index);
        if (ack)
            answer(from, st, kWriteRegCmd + 1, req, out, false, nowMs, "writereg");
        return;
    }
    case kReadMemCmd: {
        bump("readmem");
        std::vector<uint8_t> out;
        // The request is an address, two unused bytes and a 16-bit length at offset 6, so at least
        // 8 bytes are needed.
        uint16_t st = len < 8 ? kInvalidParameter : 0;
        uint32_t address = len >= 8 ? get32(pl) : 0;
        put32(out, address);
        if (!st)
            st = injectedStatus("readmem", address);
        if (!st)
            st = readMemory(address, get16(pl + 6), &out, from);
        // Back to the 4 address bytes, dropping words read before the failure.
        if (st)
            out.resize(4);
        if (ack) {
            // Sends the packet itself rather than through answer, which would write the true
            // length. With a delta of 4 and 8 bytes read, the header claims 16 while 12 follow.
            if (readmemLie_ != 0 && !st) {
                // The length field claims more (or less) than the datagram holds.
                Packet p;
                p.to = from;
                put16(p.data, 0);
                put16(p.data, kReadMemCmd + 1);
                put16(p.data, static_cast<uint16_t>(static_cast<int>(out.size()) + readmemLie_));
                put16(p.data, req);
                p.data.insert(p.data.end(), out.begin(), out.end());
                emit(p);
                return;
            }
            answer(from, st, kReadMemCmd + 1, req, out, false, nowMs, "readmem");
        }
        return;
    }
    case kWriteMemCmd: {
        bump("writemem");
        // An address and at least one word.
        uint16_t st = len < 8 ? kInvalidParameter : 0;
        uint32_t address = len >= 4 ? get32(pl) : 0;
        uint32_t count = len >= 4 ? len - 4u : 0u;
        if (!st)
            st = injectedStatus("writemem", address);
        if (!st)
            st = writeMemory(address, pl + 4, count, from, nowMs);
        std::vector<uint8_t> out;
        put16(out, 0);
        // Reports 0 bytes on an error, even if writeMemory had stored some words before it
        // stopped.
        put16(out, static_cast<uint16_t>(st ? 0 : count));
        if (ack)
            answer(from, st, kWriteMemCmd + 1, req, out, false, nowMs, "writemem");
        return;
    }
    // An unknown command is answered under its own code plus one, so the client can match the
    // refusal to its request.
    default:
        bump("unknown");
        if (ack)
            answer(from, kNotImplemented, static_cast<uint16_t>(cmd + 1), req, {}, false, nowMs, "");
        return;
    }
}

// Answers in the layout of the first 248 bytes of the register map, without needing control. An
// injected status goes out with the full payload.
void Camera::discovery(const uint8_t* d, size_t, const Endpoint& from, uint64_t nowMs)
{
    bump("discovery");
    const uint16_t req = get16(d + 6);
    uint16_t st = injectedStatus("discovery", 0);
    std::vector<uint8_t> pl;
    put16(pl, 2);  // version 2.0
    put16(pl, 0);
    put32(pl, regValue(0x0004));
    put16(pl, 0);
    for (int i = 0; i < 6; ++i)
        pl.push_back(opt_.mac[i]);
    put32(pl, regValue(0x0010));
    put32(pl, regValue(0x0014));
    // resize fills with zeros up to the next field. The offsets equal the register addresses: 36
    // is 0x24 for the address, 52 is 0x34 for the mask, 68 is 0x44 for the gateway, and the texts
    // follow at 72, which is 0x48.
    pl.resize(36, 0);
    put32(pl, ip_);
    pl.resize(52, 0);
    put32(pl, mask_);
    pl.resize(68, 0);
    put32(pl, gateway_);
    // Texts straight from the registers, so a changed user name shows.
    for (uint32_t a = 0x0048; a < 0x00F8; a += 4)
        put32(pl, regValue(a));
    pl.resize(248, 0);
    // The header still announces 248 bytes while the datagram is cut to the length asked for, so a
    // receiver has to trust what came and not the field.
    if (shortDiscovery_ > 0) {
        Packet p;
        p.to = from;
        if ((d[1] & 0x10) && (opt_.outsideSubnet || !onOurSubnet(from.ip))) {
            p.broadcast = true;
            p.to.ip = 0xFFFFFFFF;
        }
        put16(p.data, st);
        put16(p.data, kDiscoveryCmd + 1);
        put16(p.data, 248);
        put16(p.data, req);
        p.data.insert(p.data.end(), pl.begin(), pl.end());
        // Bounded by the full 256 bytes, since a larger value would make resize add zeros.
        p.data.resize(std::min(shortDiscovery_, p.data.size()));
        emit(p);
        return;
    }
    answer(from, st, kDiscoveryCmd + 1, req, pl, (d[1] & 0x10) != 0, nowMs, "discovery");
}

// Works without control and overrides a holder, because a client may need it before it can reach
// the camera in another way.
void Camera::forceIp(const uint8_t* d, size_t n, const Endpoint& from, uint64_t nowMs)
{
    bump("forceip");
    if (n < 64)
        return;
    // These requests can reach several cameras at once, so the hardware address decides and the
    // others stay silent.
    if (std::memcmp(d + 10, opt_.mac, 6) != 0)
        return;  // meant for another camera
    const uint16_t req = get16(d + 6);
    uint16_t st = injectedStatus("forceip", 0);
    const uint32_t ip = get32(d + 28), mask = get32(d + 44), gw = get32(d + 60);
    if (!st && ip != 0) {
        // The transport must accept the address before state changes; if it fails, the camera
        // keeps its old address, holder and acquisition. An address of 0 is acknowledged without
        // changing anything.
        if (!net_.addAddress(ip, mask)) {
            st = 0x8FFF;
        } else {
            ip_ = ip;
            mask_ = mask;
            gateway_ = gw;
            regs_[0x0024] = ip;
            regs_[0x0034] = mask;
            regs_[0x0044] = gw;
            // Control and streaming belonged to the old address, so clients have to claim the
            // camera again.
            stopAcquisition();
            holder_ = Endpoint{};
            ccp_ = 0;
        }
    }
    // Sent after the change, so the subnet test in answer already uses the new address and mask.
    if (d[1] & 1)
        answer(from, st, kForceIpCmd + 1, req, {}, (d[1] & 0x10) != 0, nowMs, "forceip");
}

// Sends asked packets again from the history or reports them unavailable. There is no acknowledge:
// the packets on the stream channel are the answer.
void Camera::resend(const uint8_t* d, size_t n)
{
    const uint16_t len = get16(d + 4);
    if (len < 12 || n < 8u + len)
        return;
    const uint8_t* pl = d + 8;
    const unsigned channel = get16(pl);
    // The longer request has a 64-bit block number after the packet range, and then the 16-bit
    // field near its start is not used.
    const bool extended = len >= 20;
    const uint64_t block = extended ? get64(pl + 12) : get16(pl + 2);
    uint32_t first = get32(pl + 4), last = get32(pl + 8);
    if (!extended) {
        // Packet ids have 24 bits in the short form, so the top byte is masked off.
        first &= 0xFFFFFF;
        last &= 0xFFFFFF;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "%u/%" PRIu64 "/%u-%u", channel, block, first, last);
    // Noted before the channel is checked, so the resends command also shows requests for channels
    // the camera does not have.
    resends_.push_back(buf);
    if (channel >= opt_.streamChannels)
        return;
    {
        const uint64_t clock = net_.clockMs();
        // A clock of 0 means the transport has none, and the loop's time stands in. The larger of
        // the two times is taken because the differences below are unsigned and must not go under
        // zero.
        const uint64_t handled = std::max(clock != 0 ? clock : now_, requestArrivedMs_);
        const uint64_t since = requestArrivedMs_ > acquisitionMs_ ? requestArrivedMs_ - acquisitionMs_ : 0;
        std::snprintf(buf, sizeof buf, " %u-%u@%" PRIu64 "+%" PRIu64, first, last, since, handled - requestArrivedMs_);
        blockLog_[block] += buf;
    }
    for (const Block& b : history_) {
        if (b.id != block || b.channel != channel)
            continue;
        const uint32_t top = static_cast<uint32_t>(b.packets.size()) - 1;
        // Beyond the trailer there is nothing to send, so the request ends up in the unavailable
        // answers below.
        if (first > top)
            break;
        // Cleared for each new request, so the flag describes the latest answer. answering_ lets
        // sentCopy tell which block its packet is an answer for.
        lastAnswerLate_[block] = false;
        answering_ = block;
        // The end is clipped to the trailer: for a block of 10 packets, a request for 8 up to
        // 0xFFFFFF sends 8 and 9. If first is above last, nothing is sent.
        for (uint32_t id = first; id <= std::min(last, top); ++id) {
            // An earlier copy was due before this request came but left
            // late: the camera's lateness asked, once for each late copy.
            auto late = lateCopies_.find(std::make_tuple(channel, block, id));
            if (late != lateCopies_.end() && late->second <= requestArrivedMs_) {
                lateCopies_.erase(late);
                lateBlocks_.insert(block);
                bump("resent-late");
            }
            // Non-zero just around this call. emit takes it as the sign of a resent packet, bases
            // a link delay on it and has sentCopy record how late the packet left.
            copyDueMs_ = requestArrivedMs_;
            streamSend(channel, b.packets[id]);
            copyDueMs_ = 0;
            bump("resent");
        }
        answering_ = 0;
        return;
    }
    // Gone from the history: say so for each asked packet, up to a few.
    for (uint32_t id = first, k = 0; id <= last && k < 16; ++id, ++k) {
        streamSend(channel, gvspHeader(kPacketUnavailable, block, 3, id));
        bump("unavailable");
    }
}

// ---------------------------------------------------------------------------
// Streaming

std::vector<uint8_t> Camera::gvspHeader(uint16_t status, uint64_t block, uint8_t format, uint32_t packetId) const
{
    std::vector<uint8_t> h;
    put16(h, status);
    // The long header has 20 bytes, with a 64-bit block and a 32-bit packet id, and is marked by
    // 0x80 in byte 4. The short one has 8 bytes with 16 and 24 bits. sentCopy and the noise makers
    // parse this same layout, so they have to change together.
    if (opt_.extendedIds) {
        put16(h, 0);
        h.push_back(static_cast<uint8_t>(0x80 | format));
        h.push_back(0);
        h.push_back(0);
        h.push_back(0);
        put64(h, block);
        put32(h, packetId);
    } else {
        put16(h, static_cast<uint16_t>(block));
        h.push_back(format);
        h.push_back(static_cast<uint8_t>(packetId >> 16));
        h.push_back(static_cast<uint8_t>(packetId >> 8));
        h.push_back(static_cast<uint8_t>(packetId));
    }
    return h;
}

// Reads port and destination for each packet, so closing the channel takes effect in the middle of
// a frame, and a resend goes to the present destination. A zero in either means closed, and the
// packet is dropped quietly.
void Camera::streamSend(unsigned channel, const std::vector<uint8_t>& packet)
{
    const uint32_t port = channelReg(channel, kScp) & 0xFFFF;
    const uint32_t dest = channelReg(channel, kScda);
    if (port == 0 || dest == 0)
        return;
    Packet p;
    p.via = Via::Stream;
    p.channel = channel;
    p.to = Endpoint{dest, static_cast<uint16_t>(port)};
    p.data = packet;
    p.dontFragment = (channelReg(channel, kScps) & 0x40000000) != 0;
    emit(p);
}

void Camera::sendTestPacket(unsigned channel, uint32_t scps)
{
    bump("testpacket-request");
    if (noTestPackets_)
        return;
    // Acts like a path that cannot carry large packets: the register write succeeds but no packet
    // comes, so a client searching for the largest size has to notice the silence.
    if (testPacketMax_ && (scps & 0xFFFF) > testPacketMax_) {
        bump("testpacket-withheld");
        return;
    }
    // The size counts the IP and UDP headers, 20 and 8 bytes, so 1500 gives 1472 bytes of data.
    const uint32_t size = scps & 0xFFFF;
    if (size <= 28)
        return;
    const uint32_t port = channelReg(channel, kScp) & 0xFFFF;
    const uint32_t dest = channelReg(channel, kScda);
    if (port == 0 || dest == 0)
        return;
    Packet p;
    p.via = Via::Stream;
    p.channel = channel;
    p.to = Endpoint{dest, static_cast<uint16_t>(port)};
    p.dontFragment = (scps & 0x40000000) != 0;
    // A GVSP header with the test-packet format, then a counting fill.
    p.data.resize(size - 28, 0);
    // writeRegister refuses sizes under 64, so at least 36 bytes are there and the header fits.
    p.data[4] = 0x04;
    for (size_t i = 8; i < p.data.size(); ++i)
        p.data[i] = static_cast<uint8_t>(i);
    emit(p);
    bump("testpacket");
}

// A packet named in ids is hit without a draw, and a share of 0 draws nothing either, so unused
// faults leave the random sequence alone.
bool Camera::picked(const PacketPick& pick, uint64_t block, uint32_t packet)
{
    if (pick.ids.count({block, packet}))
        return true;
    if (pick.percent <= 0)
        return false;
    // The share is compared in steps of a ten-thousandth of a percent: 2.5 percent hits when the
    // draw from 0 to 999999 is below 25000, and 100 percent always hits.
    return static_cast<double>(splitmix(rng_) % 1000000) < pick.percent * 10000.0;
}

void Camera::startAcquisition(uint64_t nowMs)
{
    // A second start is ignored, so it does not restart the block numbers or the records of a
    // running acquisition.
    if (acquiring_)
        return;
    acquiring_ = true;
    // Seeded anew, so that runs with the same settings drop, double and swap the same packets.
    rng_ = opt_.seed;
    nextBlock_ = 1;
    framesSent_ = 0;
    // Block numbers begin again at 1, so packets and records of the former run would be taken for
    // those of the new one.
    history_.clear();
    dropped_.clear();
    lateCopies_.clear();
    lastAnswerLate_.clear();
    blockLog_.clear();
    acquisitionMs_ = nowMs;
    const uint32_t mode = regValue(reg::AcquisitionMode);
    // Mode 1 sends one frame and mode 2 the configured count, at least one. The -1 means no limit,
    // as tick counts down positive values only.
    framesLeft_ = mode == 1   ? 1
                  : mode == 2 ? static_cast<int64_t>(std::max(1u, regValue(reg::AcquisitionFrameCount)))
                              : -1;
    // The first frame is due at the next tick, without waiting for a frame interval.
    nextFrameMs_ = nowMs;
    bump("acquisition-start");
    updatePayloadSize();
}

// The history stays until the next start, so resend requests for the last frames are still served
// after a stop.
void Camera::stopAcquisition()
{
    if (!acquiring_)
        return;
    acquiring_ = false;
    bump("acquisition-stop");
    updatePayloadSize();
}

void Camera::sendFrame(uint64_t nowMs)
{
    const uint64_t block = nextBlock_++;
    // After block 65535 the counter reaches 65536, whose low 16 bits are zero, and goes back to 1.
    if (!opt_.extendedIds && (nextBlock_ & 0xFFFF) == 0)
        nextBlock_ = 1;  // 16-bit ids skip 0
    // Every open channel carries the frame, cut to its own packet size.
    for (unsigned ch = 0; ch < opt_.streamChannels; ++ch) {
        // Channel 0 is handled even when closed, because its records, such as the log and the
        // dropped list, are made in sendBlock. streamSend then sends nothing.
        if ((channelReg(ch, kScp) & 0xFFFF) != 0 || ch == 0)
            sendBlock(ch, block, nowMs);
    }
    ++framesSent_;
    bump("frames");
}

// Makes the packets of one block, sends them in an order altered by the frame faults and keeps
// them for resends. Its payload must stay as long as payloadSize says.
void Camera::sendBlock(unsigned channel, uint64_t block, uint64_t nowMs)
{
    const uint32_t w = regValue(reg::Width), h = regValue(reg::Height);
    const uint32_t pf = regValue(reg::PixelFormat);
    const uint32_t line = w * bytesPerPixel(pf);
    const uint64_t ts = nowMs * 1000000ull;
    const uint16_t ptype = static_cast<uint16_t>(opt_.payloadType);

    // The whole payload: the image, then for chunk payloads the image
    // chunk's tag and a frame-id chunk.
    std::vector<uint8_t> payload(static_cast<size_t>(line) * h);
    // x runs over bytes, not pixels, so each byte of a wide pixel has its own pattern value.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < line; ++x)
            payload[static_cast<size_t>(y) * line + x] = patternByte(block, x, y);
    uint32_t chunkLength = 0;
    if (ptype != 1) {
        const uint32_t imageBytes = static_cast<uint32_t>(payload.size());
        // A chunk's tag follows its data, so a reader starts at the end and works backwards. The
        // image is the first chunk and the 8-byte block number the second.
        put32(payload, kImageChunkId);
        put32(payload, imageBytes);
        put64(payload, block);
        put32(payload, kFrameIdChunkId);
        put32(payload, 8);
        // Covers the image as well: 307200 bytes of image give 307224.
        chunkLength = static_cast<uint32_t>(payload.size());
    }

    const uint32_t scps = channelReg(channel, kScps) & 0xFFFF;
    const uint32_t headerLength = opt_.extendedIds ? 20 : 8;
    // What is left of the packet size after the IP, UDP and stream headers: 1500 - 28 - 8 = 1464,
    // or 1452 with the long header. The floor of 4 keeps the loop below moving forward when the
    // size is tiny.
    const uint32_t perPacket = scps > 28 + headerLength + 4 ? scps - 28 - headerLength : 4;

    Block b;
    b.id = block;
    b.channel = channel;
    uint16_t leaderStatus = 0;
    // A negative block number applies the status to each leader, otherwise just the named block's
    // leader gets it.
    if (leaderStatus_ && (leaderStatusBlock_ < 0 || static_cast<uint64_t>(leaderStatusBlock_) == block))
        leaderStatus = leaderStatus_;
    std::vector<uint8_t> leader = gvspHeader(leaderStatus, block, 1, 0);
    put16(leader, 0);
    put16(leader, ptype);
    put64(leader, ts);
    // Payload type 4 is sent without image geometry, so its leader ends with the time stamp.
    if (ptype != 4) {
        put32(leader, pf);
        put32(leader, w);
        put32(leader, h);
        put32(leader, regValue(reg::OffsetX));
        put32(leader, regValue(reg::OffsetY));
        put16(leader, 0);
        put16(leader, 0);
    }
    // The leader is packet 0 and the rest follow in order, so an index into packets is also the
    // packet id. resend depends on this.
    b.packets.push_back(leader);
    uint32_t id = 1;
    // 307224 bytes at 1464 each make 210 data packets, the last with 1248 bytes. They get the ids
    // 1 to 210 and the trailer gets 211.
    for (size_t off = 0; off < payload.size(); off += perPacket, ++id) {
        std::vector<uint8_t> p = gvspHeader(0, block, 3, id);
        size_t take = std::min<size_t>(perPacket, payload.size() - off);
        p.insert(p.end(), payload.begin() + static_cast<std::ptrdiff_t>(off),
                 payload.begin() + static_cast<std::ptrdiff_t>(off + take));
        b.packets.push_back(std::move(p));
    }
    std::vector<uint8_t> trailer = gvspHeader(0, block, 2, id);
    put16(trailer, 0);
    put16(trailer, ptype);
    if (ptype == 4) {
        put32(trailer, chunkLength);
    } else {
        put32(trailer, h);
        if (ptype & 0x4000) {
            put32(trailer, chunkLength);
            put32(trailer, 0);  // chunk layout id
        }
    }
    b.packets.push_back(trailer);

    // The send order with the faults asked for; the history keeps the packets as made.
    const bool dropAll = dropAfter_ >= 0 && framesSent_ >= static_cast<uint64_t>(dropAfter_);
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < b.packets.size(); ++i) {
        if (dropAll || picked(dropPick_, block, i)) {
            // Noted for channel 0 alone, so a frame sent on several channels is not listed more
            // than once.
            if (channel == 0)
                dropped_.push_back({block, i});
            continue;
        }
        order.push_back(i);
        if (picked(dupPick_, block, i)) {
            // The copy goes right behind the original.
            order.push_back(i);
            bump("duplicated");
        }
    }
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        // A picked packet changes places with its follower: 0 1 2 with 1 picked becomes 0 2 1.
        // Equal neighbours are the two copies of a doubled packet, and swapping them would show
        // nothing.
        if (order[k] != order[k + 1] && picked(reorderPick_, block, order[k])) {
            std::swap(order[k], order[k + 1]);
            // Skips the packet just moved back, which could otherwise be picked again and drift
            // further.
            ++k;
            bump("reordered");
        }
    }
    for (uint32_t i : order)
        streamSend(channel, b.packets[i]);
    if (channel == 0)
        blockLog_[block] += "sent@" + std::to_string(nowMs - acquisitionMs_);
    history_.push_back(std::move(b));
    // The limit is per channel, as a frame adds one entry for each channel it is sent on.
    while (history_.size() > opt_.historyBlocks * opt_.streamChannels) {
        // Its copies cannot be asked for again.
        for (auto it = lateCopies_.begin(); it != lateCopies_.end();)
            it = std::get<1>(it->first) == history_.front().id ? lateCopies_.erase(it) : std::next(it);
        history_.pop_front();
    }
}

// ---------------------------------------------------------------------------
// Message channel

std::string Camera::sendEvent(uint16_t eventId, unsigned count, bool extended, const std::vector<uint8_t>* data,
                              uint64_t nowMs)
{
    // With the channel closed the caller gets an error, and no request id is used up.
    const uint32_t port = regValue(kMcp) & 0xFFFF;
    const uint32_t dest = regValue(kMcda);
    if (port == 0 || dest == 0)
        return "err message channel is closed";
    Packet p;
    p.via = Via::Message;
    p.to = Endpoint{dest, static_cast<uint16_t>(port)};
    const uint16_t req = nextEventReq_;
    // Runs from 1 to 65535 and then starts again at 1, leaving out 0.
    nextEventReq_ = static_cast<uint16_t>(nextEventReq_ == 0xFFFF ? 1 : nextEventReq_ + 1);
    std::vector<uint8_t> pl;
    const uint64_t ts = nowMs * 1000000ull;
    // The block sent last, or 0 before the first one of a run.
    const uint64_t block = nextBlock_ > 1 ? nextBlock_ - 1 : 0;
    // Plain events are repeated count times within one message, while an event with data goes
    // alone. An entry takes 16 bytes, or 24 with long block ids, so at most 33 or 22 fit the
    // payload limit.
    for (unsigned i = 0; i < (data ? 1u : count); ++i) {
        put16(pl, 0);
        put16(pl, eventId);
        put16(pl, 0xFFFF);
        if (extended) {
            put16(pl, 0);
            put64(pl, block);
        } else {
            put16(pl, static_cast<uint16_t>(block));
        }
        put64(pl, ts);
        if (data)
            pl.insert(pl.end(), data->begin(), data->end());
    }
    if (pl.size() > kMaxPayload)
        return "err event too long";
    p.data.push_back(0x42);
    // Bit 0 asks for an acknowledge, which onMessageChannel waits for; 0x10 marks entries with
    // 64-bit block ids.
    p.data.push_back(static_cast<uint8_t>(0x01 | (extended ? 0x10 : 0)));
    put16(p.data, data ? kEventDataCmd : kEventCmd);
    put16(p.data, static_cast<uint16_t>(pl.size()));
    put16(p.data, req);
    p.data.insert(p.data.end(), pl.begin(), pl.end());
    emit(p);
    // Unacknowledged events go again after the channel's time-out, as often as its retry count says.
    eventsAwaitingAck_[req] = AwaitedEvent{p, nowMs + std::max<uint32_t>(regValue(0x0B14), 1), regValue(0x0B18)};
    bump(data ? "eventdata" : "events");
    return "ok " + std::to_string(req);
}

void Camera::onMessageChannel(const uint8_t* d, size_t n, const Endpoint&, uint64_t)
{
    if (n < 8)
        return;
    const uint16_t code = get16(d + 2);
    const uint16_t id = get16(d + 6);
    // The id alone decides whether the event is settled. A second acknowledge, or one after tick
    // has given up, finds no entry and counts as stray.
    if (!eventsAwaitingAck_.erase(id)) {
        bump("stray-ack");
        return;
    }
    if (code == kEventCmd + 1)
        bump("eventack");
    else if (code == kEventDataCmd + 1)
        bump("eventdataack");
    else
        bump("stray-ack");
}

// ---------------------------------------------------------------------------
// Firmware upgrade

uint16_t Camera::upgradeCommand(uint64_t)
{
    // The serial number is read from its registers, so the expected value follows what a client
    // can read there.
    uint8_t id[16];
    for (uint32_t i = 0; i < 16; i += 4)
        set32(id + i, regValue(0x00D8 + i));
    if (password_ != upgradePassword(id, opt_.foldStart, opt_.foldRotate)) {
        bump("password-refused");
        regs_[reg::UpgradeProgress] = 0x0002;
        return kAccessDenied;
    }
    // One byte more than the register block, so the text has a final zero even when all 16
    // characters are in use.
    char text[17] = {0};
    for (uint32_t i = 0; i < 16; i += 4)
        set32(reinterpret_cast<uint8_t*>(text) + i, regValue(reg::UpgradeServer + i));
    uint32_t server = 0;
    if (!parseIp(text, &server)) {
        regs_[reg::UpgradeProgress] = 0x0003;
        return kInvalidParameter;
    }
    // Port 69 takes the request, but a TFTP server sends its data from a port of its own choice.
    // The lock stays open until the first reply shows that port.
    tftpServer_ = Endpoint{server, 69};
    tftpLocked_ = false;
    // TFTP numbers its data blocks from 1.
    tftpExpect_ = 1;
    tftpBlocks_.clear();
    tftpData_.clear();
    tftpRepeatedOnce_ = false;
    tftpState_ = "running";
    regs_[reg::UpgradeProgress] = 0x0004;

    std::vector<uint8_t> rrq;
    put16(rrq, 1);
    // The dotdot fault asks for a name outside the served directory, so a server's refusal can be
    // tested.
    std::string name = (tftpFault_ == "dotdot" ? "../" : "") + opt_.firmwareName;
    rrq.insert(rrq.end(), name.begin(), name.end());
    // A read request is the opcode, the name and the mode, both ended by a zero. The unterminated
    // fault stops after the name, without its zero.
    if (tftpFault_ != "unterminated") {
        rrq.push_back(0);
        const char mode[] = "octet";
        // Six bytes, so the zero at the end of the array goes along.
        rrq.insert(rrq.end(), mode, mode + 6);
    }
    tftpSend(rrq);
    bump("tftp-request");
    return 0;
}

void Camera::tftpSend(const std::vector<uint8_t>& bytes)
{
    Packet p;
    p.via = Via::Tftp;
    p.to = tftpServer_;
    p.data = bytes;
    emit(p);
}

void Camera::tftpAck(uint16_t block)
{
    std::vector<uint8_t> a;
    put16(a, 4);
    put16(a, block);
    tftpSend(a);
}

// Leaving "running" is what makes onTftp ignore later packets. The file is written at the end of a
// complete transfer and only if a path is set, so a failed one leaves no partial file.
void Camera::tftpFinish(const std::string& state, uint8_t code)
{
    tftpState_ = state;
    regs_[reg::UpgradeProgress] = code == 0 ? 0x6400u : code;
    if (state == "done" && !opt_.firmwareOut.empty()) {
        std::ofstream out(opt_.firmwareOut, std::ios::binary | std::ios::trunc);
        out.write(tftpData_.data(), static_cast<std::streamsize>(tftpData_.size()));
    }
}

void Camera::onTftp(const uint8_t* d, size_t n, const Endpoint& from, uint64_t)
{
    if (tftpState_ != "running" || n < 4)
        return;
    // The first reply must come from the address asked, on whatever port. From then on the full
    // endpoint has to match, so packets from elsewhere cannot mix into the file.
    if (!tftpLocked_) {
        if (from.ip != tftpServer_.ip)
            return;
        tftpServer_ = from;  // the server's transfer port
        tftpLocked_ = true;
    } else if (from != tftpServer_) {
        bump("tftp-stray");
        return;
    }
    const uint16_t op = get16(d);
    // Opcode 5 is a TFTP error and ends the fetch; opcode 3 is data, and others are ignored.
    if (op == 5) {
        bump("tftp-error");
        tftpFinish("failed", 3);
        return;
    }
    if (op != 3)
        return;
    const uint16_t block = get16(d + 2);
    // Repeats are listed as well, so a test can see what the server sent again.
    tftpBlocks_.push_back(block);
    if (block != tftpExpect_) {
        // A repeat of the block before means the server missed the acknowledge, so it is sent once
        // more without storing the data again. Other numbers are ignored.
        if (block == static_cast<uint16_t>(tftpExpect_ - 1)) {
            bump("tftp-dup");
            tftpAck(block);
        }
        return;
    }
    // Acknowledges block 1 a second time and does not take block 2. tftpExpect_ stays at 2, so the
    // block is accepted as usual when the server sends it again.
    if (tftpFault_ == "repeat-ack" && block == 2 && !tftpRepeatedOnce_) {
        tftpRepeatedOnce_ = true;
        tftpAck(1);
        return;
    }
    if (tftpFault_ == "error" && block == 1) {
        std::vector<uint8_t> e;
        put16(e, 5);
        put16(e, 0);
        const char msg[] = "simulated failure";
        e.insert(e.end(), msg, msg + sizeof msg);
        tftpSend(e);
        tftpFinish("failed", 3);
        return;
    }
    tftpData_.append(reinterpret_cast<const char*>(d + 4), n - 4);
    // The block is stored but not acknowledged, so the server is left waiting for a camera that
    // has gone quiet.
    if (tftpFault_ == "stop-half" && block == tftpStopAfter_) {
        tftpState_ = "stopped";
        return;
    }
    tftpAck(block);
    ++tftpExpect_;
    // A block shorter than 512 bytes is the last one. A file of exactly 1024 bytes therefore ends
    // with an empty third block. The acknowledge above goes out before the transfer is closed.
    if (n - 4 < 512)
        tftpFinish("done", 0);
}

// ---------------------------------------------------------------------------
// The link: every datagram the camera sends passes the loss and reordering
// asked for with "fault link", drawn from its own seeded generator.

void Camera::emit(const Packet& packet)
{
    // Noise on the wire beside the stream: not subject to the link's loss.
    if (linkMalformed_ > 0 && packet.via == Via::Stream &&
        static_cast<double>(splitmix(linkRng_) % 1000000) < linkMalformed_ * 10000.0)
        sendMalformed(packet);
    // Kept before the loss is drawn, so a leader that gets lost can still serve as the model for a
    // forged one.
    if (packet.via == Via::Stream && packet.data.size() >= 8 && (packet.data[4] & 0x0F) == 1)
        lastLeader_ = packet;
    if (linkForged_ > 0 && packet.via == Via::Stream && !lastLeader_.data.empty() &&
        static_cast<double>(splitmix(linkRng_) % 1000000) < linkForged_ * 10000.0)
        sendForgedLeader();
    // Loss comes first, so the reorder share applies to the packets that survive it. Each fault
    // makes its draw only while switched on.
    if (linkLoss_ > 0 && static_cast<double>(splitmix(linkRng_) % 1000000) < linkLoss_ * 10000.0) {
        bump("link-lost");
        return;
    }
    if (linkReorder_ > 0 && static_cast<double>(splitmix(linkRng_) % 1000000) < linkReorder_ * 10000.0) {
        bump("link-delayed");
        // Held back past the packets that follow it. The mark true says that it has passed the
        // link, so tick sends it without drawing loss or delay again. For a resent packet the
        // delay counts from the arrival of the request.
        delay(Delayed{(copyDueMs_ != 0 ? copyDueMs_ : now_) + linkDelayMs_, packet, true});
        return;
    }
    net_.send(packet);
    // Zero except while resend is at work, so first-time stream packets are not timed.
    if (copyDueMs_ != 0)
        sentCopy(packet, copyDueMs_);
}

// Records when a resent packet left later than it was due, so that a repeated request can be
// blamed on the simulator instead of the receiver. resend looks these entries up when the next
// request comes.
void Camera::sentCopy(const Packet& packet, uint64_t dueMs)
{
    const std::vector<uint8_t>& d = packet.data;
    if (packet.via != Via::Stream || d.size() < 8)
        return;
    uint64_t block = 0;
    uint32_t id = 0;
    // Byte 4 tells which of the two headers this is, and so where block and packet id stand.
    if (d[4] & 0x80) {
        if (d.size() < 20)
            return;
        block = get64(d.data() + 8);
        id = get32(d.data() + 16);
    } else {
        block = get16(d.data() + 2);
        id = (uint32_t{d[5]} << 16) | (uint32_t{d[6]} << 8) | d[7];
    }
    const uint64_t clock = net_.clockMs();
    const uint64_t left = clock != 0 ? clock : now_;
    const auto key = std::make_tuple(packet.channel, block, id);
    // A millisecond is the clock's own grain.
    if (left < dueMs + 2) {
        lateCopies_.erase(key);
        return;
    }
    lateCopies_[key] = dueMs;
    bump("late-copies");
    // A receiver waits 10 ms for an answer at the least.
    if (left >= dueMs + 10 && answering_ == block)
        lastAnswerLate_[block] = true;
    // Keeps the largest lateness among the counters, where count and counts can show it. left is
    // above dueMs here, so the difference cannot wrap.
    counts_["late-max-ms"] = std::max(counts_["late-max-ms"], left - dueMs);
}

// A stream packet from the camera's stream port that cannot belong to any
// frame, made from the one it goes beside: cut short of a header, of a
// format GVSP does not have, of block 0, with a packet id past any frame,
// or a leader whose packet id is not 0.
void Camera::sendMalformed(const Packet& like)
{
    Packet p = like;
    const uint64_t r = splitmix(linkRng_);
    // The edits below reach byte 7, so a shorter packet is first filled up.
    if (p.data.size() < 8)
        p.data.resize(8, 0);
    const bool extended = (p.data[4] & 0x80) != 0;
    switch (r % 5) {
    // Between 1 and 7 bytes, always short of the 8-byte header. Higher bits of r are used, so the
    // length does not depend on the case chosen.
    case 0: p.data.resize(1 + (r >> 8) % 7); break;
    // Keeps the 0x80 mark, so the header length still fits and just the format is wrong.
    case 1: p.data[4] = static_cast<uint8_t>((p.data[4] & 0x80) | 0x0F); break;
    case 2:
        if (extended && p.data.size() >= 16)
            std::fill(p.data.begin() + 8, p.data.begin() + 16, uint8_t{0});
        else
            p.data[2] = p.data[3] = 0;
        break;
    case 3:
        p.data[4] = static_cast<uint8_t>((p.data[4] & 0x80) | 0x03);
        if (extended && p.data.size() >= 20)
            std::fill(p.data.begin() + 16, p.data.begin() + 20, uint8_t{0xFF});
        else
            p.data[5] = p.data[6] = p.data[7] = 0xFF;
        break;
    default:
        p.data[4] = static_cast<uint8_t>((p.data[4] & 0x80) | 0x01);
        // Setting the lowest bit is enough to make the id non-zero, whatever it was.
        if (extended && p.data.size() >= 20)
            p.data[19] = static_cast<uint8_t>(p.data[19] | 1);
        else
            p.data[7] = static_cast<uint8_t>(p.data[7] | 1);
        break;
    }
    // Sent directly: going through emit could make noise from the noise and lose some of it.
    net_.send(p);
    bump("link-malformed");
}

// A leader from the camera's stream port, the last real one's but for a
// block far ahead of any this run sends: it starts no frame that comes.
void Camera::sendForgedLeader()
{
    Packet p = lastLeader_;
    // From 1000 to 30999 blocks ahead.
    const uint64_t ahead = 1000 + splitmix(linkRng_) % 30000;
    const bool extended = (p.data[4] & 0x80) != 0;
    if (extended && p.data.size() >= 16) {
        uint64_t block = 0;
        for (int i = 0; i < 8; ++i)
            block = (block << 8) | p.data[8 + i];
        block += ahead;
        for (int i = 7; i >= 0; --i, block >>= 8)
            p.data[8 + i] = static_cast<uint8_t>(block);
    } else {
        // Wraps within 1 to 65535 and so avoids block 0. From block 65000 and 1000 ahead: (65000 +
        // 65534 + 1000) % 65535 = 464, and plus 1 that is 465.
        const uint32_t block = ((get16(p.data.data() + 2) + 65534u + static_cast<uint32_t>(ahead)) % 65535u) + 1;
        p.data[2] = static_cast<uint8_t>(block >> 8);
        p.data[3] = static_cast<uint8_t>(block);
    }
    net_.send(p);
    bump("link-forged");
}

// Keeps the queue sorted by due time, with equal times in order of arrival. tick looks at the
// front alone and would hold back due packets if the order were broken.
void Camera::delay(const Delayed& d)
{
    auto at = std::upper_bound(delayed_.begin(), delayed_.end(), d.due,
                               [](uint64_t due, const Delayed& x) { return due < x.due; });
    delayed_.insert(at, d);
}

// ---------------------------------------------------------------------------
// Time

uint64_t Camera::tick(uint64_t nowMs)
{
    // Stays at the largest value when nothing is planned, which tells the caller there is no
    // deadline.
    uint64_t next = UINT64_MAX;
    now_ = nowMs;
    while (!delayed_.empty() && delayed_.front().due <= nowMs) {
        Delayed d = delayed_.front();
        // Taken off the queue before it is sent, because emit may put the packet back in with a
        // new delay.
        delayed_.pop_front();
        if (d.pastLink) {
            net_.send(d.packet);
            sentCopy(d.packet, d.due);
        } else
            emit(d.packet);
    }
    if (!delayed_.empty())
        next = std::min(next, delayed_.front().due);

    // The time-out applies while someone holds control and bit 0 of kGvcpConfig is clear. Values
    // below 100 ms are raised to 100.
    if (holder_.ip != 0 && !(regValue(kGvcpConfig) & 1)) {
        const uint64_t timeout = std::max<uint32_t>(regValue(kHeartbeatTimeout), 100);
        // The time must be exceeded, hence the + 1 in the wake-up below. If the holder last spoke
        // at 1000 with a time-out of 3000, it still has control at 4000 and loses it at 4001.
        if (nowMs - lastHolderMs_ > timeout) {
            holder_ = Endpoint{};
            ccp_ = 0;
            bump("lapsed");
            stopAcquisition();
        } else {
            next = std::min(next, lastHolderMs_ + timeout + 1);
        }
    }

    for (auto it = eventsAwaitingAck_.begin(); it != eventsAwaitingAck_.end();) {
        AwaitedEvent& e = it->second;
        if (nowMs >= e.due) {
            // With the reset values of 300 ms and 2 retries, an event goes out at 0, 300 and 600
            // and is given up at 900.
            if (e.retriesLeft == 0) {
                bump("event-unacknowledged");
                it = eventsAwaitingAck_.erase(it);
                continue;
            }
            --e.retriesLeft;
            // At least 1 ms, so a zero time-out cannot leave the event due at every call.
            e.due = nowMs + std::max<uint32_t>(regValue(0x0B14), 1);
            emit(e.packet);
            bump("event-retry");
        }
        next = std::min(next, e.due);
        ++it;
    }

    if (sprayRate_ > 0 && lastCommander_.ip != 0) {
        // The rate is at most 1000, so the gap is 1 ms or more: 300 per second gives 3 ms. It is
        // rounded down, so the real rate can be somewhat higher.
        const uint64_t gap = std::max<uint64_t>(1000 / sprayRate_, 1);
        if (nextSprayMs_ == 0)
            nextSprayMs_ = nowMs;
        // Sends what fell due since the last call, so a slow loop does not lower the rate.
        while (nextSprayMs_ <= nowMs) {
            spray();
            nextSprayMs_ += gap;
        }
        next = std::min(next, nextSprayMs_);
    }

    if (acquiring_ && nowMs >= nextFrameMs_) {
        sendFrame(nowMs);
        // An endless run has -1 and skips the countdown; a limited one stops itself right after
        // its last frame.
        if (framesLeft_ > 0 && --framesLeft_ == 0) {
            stopAcquisition();
        } else {
            float rate = bitsFloat(regValue(reg::AcquisitionFrameRate));
            // Written as a negation so that a NaN, for which comparisons are false, is caught too.
            // The limits keep the interval between 1 ms and 10 seconds.
            if (!(rate >= 0.1f))
                rate = 0.1f;
            if (rate > 1000.0f)
                rate = 1000.0f;
            // Flat out, the next frame follows once the requests that came meanwhile are served.
            nextFrameMs_ = flatOut_ ? nowMs : nowMs + static_cast<uint64_t>(1000.0f / rate);
        }
    }
    if (acquiring_)
        next = std::min(next, nextFrameMs_);
    return next;
}

// A datagram from the control port that answers nothing: random bytes, or
// (every other one) an acknowledge of a random kind, status and id, whose
// length may or may not agree with what follows. It bypasses the link's
// loss: it stands for noise on the wire, not for the camera's answers.
void Camera::spray()
{
    static const uint16_t kAcks[] = {0x0003, 0x0081, 0x0083, 0x0085, 0x0087, 0x0089, 0x00C1, 0x00C3};
    Packet p;
    p.via = Via::Control;
    p.to = lastCommander_;
    // One draw is shared out by bits: bit 0 picks the type, bits 8, 32 and 40 upwards pick the
    // status, the kind and the length.
    const uint64_t r = splitmix(sprayRng_);
    const size_t size = static_cast<size_t>(splitmix(sprayRng_) % 64);
    if (r & 1) {
        put16(p.data, (r >> 8) & 1 ? 0 : static_cast<uint16_t>(r >> 16));
        put16(p.data, kAcks[(r >> 32) % (sizeof kAcks / sizeof kAcks[0])]);
        // Half the time a plausible length rounded down to whole words, otherwise 16 random bits.
        put16(p.data, (r >> 40) & 1 ? static_cast<uint16_t>(size & ~size_t{3}) : static_cast<uint16_t>(r >> 48));
        put16(p.data, static_cast<uint16_t>(splitmix(sprayRng_)));
    }
    // An acknowledge gets its 8 header bytes on top of size. The other type can come out empty, as
    // size may be 0.
    while (p.data.size() < size + (r & 1 ? 8 : 0))
        p.data.push_back(static_cast<uint8_t>(splitmix(sprayRng_)));
    net_.send(p);
    bump("spray-sent");
}

// ---------------------------------------------------------------------------
// Control protocol

uint64_t Camera::count(const std::string& name) const
{
    // A name that was not counted yet reads as 0 and is not added to the list.
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

static bool parsePick(const std::vector<std::string>& w, size_t at, PacketPick* pick)
{
    // "ids B:P,B:P" or "share PERCENT" or "off"
    if (w.size() <= at)
        return false;
    // The other two forms add to what is set: ids join the earlier ones and a share can stand
    // beside them. "off" is the way to start afresh.
    if (w[at] == "off") {
        *pick = PacketPick{};
        return true;
    }
    if (w.size() <= at + 1)
        return false;
    if (w[at] == "share") {
        char* end = nullptr;
        double v = std::strtod(w[at + 1].c_str(), &end);
        if (*end || v < 0 || v > 100)
            return false;
        pick->percent = v;
        return true;
    }
    if (w[at] == "ids") {
        std::stringstream in(w[at + 1]);
        std::string item;
        while (std::getline(in, item, ',')) {
            size_t colon = item.find(':');
            uint64_t b = 0, p = 0;
            // An item such as 3:0 is the leader of block 3. A bad item ends the command with an
            // error, but the items before it have been added.
            if (colon == std::string::npos || !parseNumber(item.substr(0, colon), &b) ||
                !parseNumber(item.substr(colon + 1), &p))
                return false;
            pick->ids.insert({b, static_cast<uint32_t>(p)});
        }
        return true;
    }
    return false;
}

std::string Camera::faultCommand(const std::vector<std::string>& w, uint64_t nowMs)
{
    // w[0] is the word "fault" and w[1] the name, so the arguments start at index 2.
    if (w.size() < 2)
        return "err fault what";
    const std::string& f = w[1];
    // Changes the flag only if the word is valid, so a mistyped command leaves the fault as it
    // was.
    auto onOff = [&](bool* flag) -> std::string {
        if (w.size() < 3 || (w[2] != "on" && w[2] != "off"))
            return "err on or off";
        *flag = w[2] == "on";
        return "ok";
    };
    // fault NAME COUNT | off: the next COUNT of something (off: none).
    auto countOrOff = [&](unsigned* count) -> std::string {
        uint64_t n = 0;
        if (w.size() > 2 && w[2] == "off")
            *count = 0;
        else if (w.size() > 2 && parseNumber(w[2], &n))
            *count = static_cast<unsigned>(n);
        else
            return "err " + w[1] + " COUNT | off";
        return "ok";
    };
    uint64_t v = 0;
    if (f == "clear") {
        dropPick_ = dupPick_ = reorderPick_ = PacketPick{};
        linkLoss_ = linkReorder_ = linkMalformed_ = linkForged_ = 0;
        silent_ = refuseScps_ = noTestPackets_ = hugeUrl_ = false;
        refuseScpsTest_ = false;
        statusFault_.clear();
        pendingMs_ = pendingDelayMs_ = 0;
        shortDiscovery_ = 0;
        readmemLie_ = 0;
        dropAfter_ = -1;
        leaderStatus_ = 0;
        leaderStatusBlock_ = -1;
        tftpFault_.clear();
        testPacketMax_ = 0;
        strayAcks_ = 0;
        loseWrites_ = 0;
        sprayRate_ = 0;
        // The huge-url fault is baked into the register text, so clearing the flag alone would
        // leave the false size there. A text set with the url command remains.
        putUrl();
        return "ok";
    }
    if (f == "test-packet-max") {
        // fault test-packet-max SIZE | off: test packets above SIZE (as SCPS counts) are not fired
        if (w.size() > 2 && w[2] == "off")
            testPacketMax_ = 0;
        else if (w.size() > 2 && parseNumber(w[2], &v) && v > 0)
            testPacketMax_ = static_cast<uint32_t>(v);
        else
            return "err test-packet-max SIZE | off";
        return "ok";
    }
    if (f == "stray-ack")
        return countOrOff(&strayAcks_);  // the next COUNT answers go out with the previous request id
    if (f == "lose-writes")
        return countOrOff(&loseWrites_);  // the next COUNT register writes are lost on their way in
    if (f == "spray") {
        // fault spray PER_SECOND [seed N] | off: stray datagrams from the control port to the last commander
        if (w.size() == 3 && w[2] == "off") {
            sprayRate_ = 0;
            return "ok";
        }
        uint64_t seed = opt_.seed;
        if (w.size() < 3 || !parseNumber(w[2], &v) || v == 0 || v > 1000 ||
            (w.size() > 3 && (w.size() != 5 || w[3] != "seed" || !parseNumber(w[4], &seed))))
            return "err spray PER_SECOND [seed N] | off";
        sprayRate_ = static_cast<uint32_t>(v);
        // The link fault mixes in another constant, so the two do not draw the same numbers from
        // the same seed.
        uint64_t mix = seed ^ 0x9E6C63D0676A9A99ull;
        sprayRng_ = splitmix(mix);
        // Zero tells tick to begin at its next call, instead of catching up on time passed since
        // an earlier spray.
        nextSprayMs_ = 0;
        return "ok";
    }
    if (f == "held-elsewhere") {
        // fault held-elsewhere on | off: another host holds the control privilege
        bool held = false;
        std::string r = onOff(&held);
        if (r != "ok")
            return r;
        // The value 2 has bit 0 clear, so clients can still read while their writes are refused.
        holder_ = held ? Endpoint{0x0A0A0A0A, 3956} : Endpoint{};
        ccp_ = held ? 2 : 0;
        // The invented holder sends nothing, so its claim lapses like a real one unless the
        // time-out is switched off. "off" frees the camera whoever holds it.
        lastHolderMs_ = nowMs;
        return "ok";
    }
    if (f == "drop")
        return parsePick(w, 2, &dropPick_) ? "ok" : "err drop ids B:P,... | share PERCENT | off";
    if (f == "dup")
        return parsePick(w, 2, &dupPick_) ? "ok" : "err dup ids B:P,... | share PERCENT | off";
    if (f == "reorder")
        return parsePick(w, 2, &reorderPick_) ? "ok" : "err reorder ids B:P,... | share PERCENT | off";
    if (f == "link") {
        // fault link loss PERCENT [reorder PERCENT DELAY_MS] [malformed PERCENT] [forge PERCENT] [seed N]
        // | fault link off
        if (w.size() == 3 && w[2] == "off") {
            linkLoss_ = linkReorder_ = linkMalformed_ = linkForged_ = 0;
            return "ok";
        }
        // Parsed into locals and stored once the whole line is accepted, so an error keeps the
        // former settings. What the line leaves out goes back to 0: "fault link loss 5" also ends
        // reordering.
        double loss = 0, reorder = 0, malformed = 0, forged = 0;
        uint64_t delayMs = 0, seed = opt_.seed;
        for (size_t i = 2; i < w.size(); ++i) {
            char* end = nullptr;
            if (w[i] == "loss" && i + 1 < w.size()) {
                loss = std::strtod(w[++i].c_str(), &end);
                if (*end || loss < 0 || loss > 100)
                    return "err loss PERCENT";
            } else if (w[i] == "reorder" && i + 2 < w.size()) {
                reorder = std::strtod(w[++i].c_str(), &end);
                if (*end || reorder < 0 || reorder > 100 || !parseNumber(w[++i], &delayMs))
                    return "err reorder PERCENT DELAY_MS";
            } else if (w[i] == "malformed" && i + 1 < w.size()) {
                malformed = std::strtod(w[++i].c_str(), &end);
                if (*end || malformed < 0 || malformed > 100)
                    return "err malformed PERCENT";
            } else if (w[i] == "forge" && i + 1 < w.size()) {
                forged = std::strtod(w[++i].c_str(), &end);
                if (*end || forged < 0 || forged > 100)
                    return "err forge PERCENT";
            } else if (w[i] == "seed" && i + 1 < w.size()) {
                if (!parseNumber(w[++i], &seed))
                    return "err seed N";
            } else {
                return "err link loss PERCENT [reorder PERCENT DELAY_MS] [malformed PERCENT] [forge PERCENT] "
                       "[seed N] | off";
            }
        }
        linkLoss_ = loss;
        linkReorder_ = reorder;
        linkMalformed_ = malformed;
        linkForged_ = forged;
        linkDelayMs_ = delayMs;
        // Neighbouring seeds give unrelated draws.
        uint64_t mix = seed ^ 0xD1B54A32D192ED03ull;
        linkRng_ = splitmix(mix);
        return "ok";
    }
    if (f == "silent")
        return onOff(&silent_);
    if (f == "no-test-packets")
        return onOff(&noTestPackets_);
    if (f == "huge-url") {
        std::string r = onOff(&hugeUrl_);
        putUrl();
        return r;
    }
    if (f == "refuse-scps-test")
        return onOff(&refuseScpsTest_);  // only writes that fire a test packet
    if (f == "refuse-scps") {
        std::string r = onOff(&refuseScps_);
        // The status is optional and stays in force for later commands; refuse-scps-test answers
        // with it as well.
        if (w.size() > 3 && parseNumber(w[3], &v))
            refuseScpsStatus_ = static_cast<uint16_t>(v);
        return r;
    }
    if (f == "status") {
        // fault status KIND STATUS [ADDRESS] | fault status off
        if (w.size() == 3 && w[2] == "off") {
            statusFault_.clear();
            return "ok";
        }
        uint64_t a = 0;
        if (w.size() < 4 || !parseNumber(w[3], &v))
            return "err status KIND STATUS [ADDRESS]";
        // Without an address, or with one that does not parse, -1 makes the fault apply to all
        // addresses.
        int64_t address = w.size() > 4 && parseNumber(w[4], &a) ? static_cast<int64_t>(a) : -1;
        statusFault_[w[2]] = {static_cast<uint16_t>(v), address};
        return "ok";
    }
    if (f == "pending") {
        // fault pending MS [DELAY_MS] | off
        if (w.size() == 3 && w[2] == "off") {
            pendingMs_ = pendingDelayMs_ = 0;
            return "ok";
        }
        uint64_t delay = 0;
        // The announced time travels in a 16-bit field, hence the upper limit.
        if (w.size() < 3 || !parseNumber(w[2], &v) || v == 0 || v > 0xFFFF)
            return "err pending MS [DELAY_MS]";
        pendingMs_ = static_cast<uint32_t>(v);
        // By default the answer comes at half the announced time, which a patient client waits
        // out. A longer delay tests what it does when the promise is broken.
        pendingDelayMs_ = w.size() > 3 && parseNumber(w[3], &delay) ? static_cast<uint32_t>(delay) : pendingMs_ / 2;
        return "ok";
    }
    if (f == "short-discovery") {
        if (w.size() > 2 && w[2] == "off")
            shortDiscovery_ = 0;
        else if (w.size() > 2 && parseNumber(w[2], &v) && v > 0)
            shortDiscovery_ = v;
        else
            return "err short-discovery BYTES | off";
        return "ok";
    }
    if (f == "readmem-lie") {
        if (w.size() > 2 && w[2] == "off")
            readmemLie_ = 0;
        else if (w.size() > 2)
            readmemLie_ = std::atoi(w[2].c_str());
        else
            return "err readmem-lie DELTA | off";
        return "ok";
    }
    if (f == "lose-control") {
        // Unlike a real lapse this leaves the acquisition running, though it is counted under the
        // same name.
        holder_ = Endpoint{};
        ccp_ = 0;
        bump("lapsed");
        return "ok";
    }
    if (f == "drop-after") {
        if (w.size() > 2 && w[2] == "off")
            dropAfter_ = -1;
        else if (w.size() > 2 && parseNumber(w[2], &v))
            dropAfter_ = static_cast<int64_t>(v);
        else
            return "err drop-after FRAMES | off";
        return "ok";
    }
    if (f == "leader-status") {
        if (w.size() > 2 && w[2] == "off") {
            leaderStatus_ = 0;
            return "ok";
        }
        if (w.size() < 3 || !parseNumber(w[2], &v))
            return "err leader-status STATUS [BLOCK]";
        leaderStatus_ = static_cast<uint16_t>(v);
        uint64_t b = 0;
        leaderStatusBlock_ = w.size() > 3 && parseNumber(w[3], &b) ? static_cast<int64_t>(b) : -1;
        return "ok";
    }
    if (f == "tftp") {
        if (w.size() < 3)
            return "err tftp repeat-ack|error|dotdot|unterminated|stop-half [BLOCK]|off";
        const std::string& k = w[2];
        if (k == "off") {
            tftpFault_.clear();
            return "ok";
        }
        if (k != "repeat-ack" && k != "error" && k != "dotdot" && k != "unterminated" && k != "stop-half")
            return "err unknown tftp fault";
        tftpFault_ = k;
        // The block after which the transfer goes quiet; a missing or zero value means 2.
        if (k == "stop-half")
            tftpStopAfter_ = w.size() > 3 && parseNumber(w[3], &v) && v ? static_cast<unsigned>(v) : 2;
        return "ok";
    }
    (void)nowMs;
    return "err unknown fault " + f;
}

// Takes one line and returns one reply, which begins with "ok" or "err". The commands act on the
// camera directly and need no control privilege.
std::string Camera::command(const std::string& line, uint64_t nowMs)
{
    now_ = nowMs;
    const std::vector<std::string> w = words(line);
    if (w.empty())
        return "err empty";
    const std::string& c = w[0];
    uint64_t v = 0, a = 0;
    if (c == "ping")
        return "ok pong";
    if (c == "pace") {
        // pace max | rate: frames back to back as fast as the link takes them, or at the frame rate
        if (w.size() != 2 || (w[1] != "max" && w[1] != "rate"))
            return "err pace max | rate";
        flatOut_ = w[1] == "max";
        // Makes the next frame due at once, so a new pace does not wait for the end of an old,
        // perhaps long, interval.
        if (acquiring_)
            nextFrameMs_ = nowMs;
        return "ok";
    }
    if (c == "quit") {
        quit_ = true;
        return "ok";
    }
    if (c == "fault")
        return faultCommand(w, nowMs);
    if (c == "count") {
        if (w.size() < 2)
            return "err count NAME";
        return "ok " + std::to_string(count(w[1]));
    }
    if (c == "counts") {
        std::string out = "ok";
        for (auto& kv : counts_)
            out += " " + kv.first + "=" + std::to_string(kv.second);
        return out;
    }
    // Empties the counters and the request lists. Faults, the block log and the dropped list stay.
    if (c == "clear") {
        counts_.clear();
        resends_.clear();
        seen_.clear();
        return "ok";
    }
    if (c == "ccp") {
        return "ok value=" + hex(ccp_) + " holder=" + (holder_.ip ? endpointText(holder_) : std::string("none"));
    }
    if (c == "ip")
        return "ok " + ipText(ip_);
    if (c == "seen") {
        // The last commands: code@host:port, with the first address of register and memory commands.
        size_t n = w.size() > 1 && parseNumber(w[1], &v) ? static_cast<size_t>(v) : seen_.size();
        std::string out = "ok";
        for (size_t i = seen_.size() > n ? seen_.size() - n : 0; i < seen_.size(); ++i)
            out += " " + seen_[i];
        return out;
    }
    if (c == "resends") {
        std::string out = "ok";
        for (auto& r : resends_)
            out += " " + r;
        return out;
    }
    if (c == "log") {
        // log BLOCK: when the block was sent and each resend request for it
        // (FIRST-LAST@ARRIVED+ANSWERED-LATE, milliseconds from the start).
        if (w.size() < 2 || !parseNumber(w[1], &v))
            return "err log BLOCK";
        auto it = blockLog_.find(v);
        return "ok " + (it == blockLog_.end() ? std::string("none") : it->second);
    }
    if (c == "late") {
        // late [clear]: the blocks that were asked for again only for the
        // camera's own lateness (see lateCopies_), or forget them.
        if (w.size() > 1 && w[1] == "clear") {
            lateBlocks_.clear();
            lastAnswerLate_.clear();
            return "ok";
        }
        // Two kinds are joined: blocks asked for again after a late copy, and blocks whose latest
        // answer left late.
        std::set<uint64_t> blocks = lateBlocks_;
        for (const auto& b : lastAnswerLate_)
            if (b.second)
                blocks.insert(b.first);
        std::string out = "ok";
        for (uint64_t block : blocks)
            out += " " + std::to_string(block);
        return out;
    }
    if (c == "dropped") {
        std::string out = "ok";
        for (auto& d : dropped_)
            out += " " + std::to_string(d.first) + ":" + std::to_string(d.second);
        return out;
    }
    if (c == "reg") {
        if (w.size() < 2 || !parseNumber(w[1], &a))
            return "err reg ADDRESS";
        // Asked first because regValue would answer 0 for an address that does not exist.
        if (!knownAddress(static_cast<uint32_t>(a)))
            return "err unknown address";
        return "ok " + hex(regValue(static_cast<uint32_t>(a)));
    }
    if (c == "setreg") {
        if (w.size() < 3 || !parseNumber(w[1], &a) || !parseNumber(w[2], &v))
            return "err setreg ADDRESS VALUE";
        // Stores straight into the map, past the write checks, limits and side effects of
        // writeRegister. It also makes a new address known, and the derived registers are not
        // refreshed.
        regs_[static_cast<uint32_t>(a)] = static_cast<uint32_t>(v);
        return "ok";
    }
    if (c == "acquisition") {
        if (w.size() < 2)
            return acquiring_ ? "ok running" : "ok stopped";
        if (w[1] == "start") {
            if (w.size() > 2 && parseNumber(w[2], &v)) {
                startAcquisition(nowMs);
                // Set after the start, which would overwrite it from the acquisition mode. On a
                // running camera this just changes the frames left, and 0 means no limit.
                framesLeft_ = static_cast<int64_t>(v);
            } else {
                startAcquisition(nowMs);
            }
            return "ok";
        }
        if (w[1] == "stop") {
            stopAcquisition();
            return "ok";
        }
        return "err acquisition [start [FRAMES]|stop]";
    }
    if (c == "frames")
        return "ok " + std::to_string(framesSent_);
    if (c == "scps-writes") {
        // The values written to SCPS registers, in order; "scps-writes clear" forgets them.
        if (w.size() > 1 && w[1] == "clear") {
            scpsWrites_.clear();
            return "ok";
        }
        std::string out = "ok";
        for (uint32_t value : scpsWrites_)
            out += " " + hex(value);
        return out;
    }
    if (c == "event" || c == "eventdata") {
        // event ID [COUNT] [ext] | eventdata ID HEXBYTES [ext]
        if (w.size() < 2 || !parseNumber(w[1], &v))
            return "err event ID [COUNT] [ext]";
        // Recognised as the last word, so the count may be left out: "event 5 ext" sends one event
        // with long ids.
        bool ext = w.back() == "ext";
        if (c == "event") {
            uint64_t n = 1;
            if (w.size() > 2 && w[2] != "ext" && (!parseNumber(w[2], &n) || n == 0))
                return "err count";
            return sendEvent(static_cast<uint16_t>(v), static_cast<unsigned>(n), ext, nullptr, nowMs);
        }
        if (w.size() < 3)
            return "err eventdata ID HEXBYTES [ext]";
        std::vector<uint8_t> data;
        const std::string& hx = w[2];
        if (hx.size() % 2)
            return "err odd hex";
        // Two digits make one byte, so "0aff" gives 10 and 255.
        for (size_t i = 0; i < hx.size(); i += 2)
            data.push_back(static_cast<uint8_t>(std::strtoul(hx.substr(i, 2).c_str(), nullptr, 16)));
        return sendEvent(static_cast<uint16_t>(v), 1, ext, &data, nowMs);
    }
    if (c == "tftp") {
        return "ok state=" + tftpState_ + " blocks=" + std::to_string(tftpBlocks_.size()) +
               " bytes=" + std::to_string(tftpData_.size()) + " progress=" + hex(regValue(reg::UpgradeProgress));
    }
    if (c == "tftp-blocks") {
        std::string out = "ok";
        for (uint16_t b : tftpBlocks_)
            out += " " + std::to_string(b);
        return out;
    }
    if (c == "url") {
        // url TEXT | default: the first URL as the camera reports it.
        if (w.size() < 2)
            return "err url TEXT | default";
        urlText_ = w[1] == "default" ? std::string() : w[1];
        putUrl();
        return "ok";
    }
    if (c == "description-at") {
        // description-at ADDRESS: where the served description lies in memory.
        if (w.size() < 2 || !parseNumber(w[1], &v) || v > 0xFFFFFFFFull || (v & 3))
            return "err description-at ADDRESS";
        descriptionBase_ = static_cast<uint32_t>(v);
        putUrl();
        return "ok";
    }
    if (c == "serve") {
        // serve plain | zip: the description as it is, or zipped; answers its size.
        if (w.size() < 2 || (w[1] != "plain" && w[1] != "zip"))
            return "err serve plain | zip";
        // Rebuilt from the kept original, so switching back and forth loses nothing. The name in
        // the URL stays the same; its size changes.
        memoryImage_ = w[1] == "zip" ? makeZip(zipEntry_, plainImage_) : plainImage_;
        putUrl();
        return "ok " + std::to_string(memoryImage_.size());
    }
    if (c == "save-description") {
        // Writes the description as served (zipped or plain) for outside checks.
        if (w.size() < 2)
            return "err save-description PATH";
        std::ofstream out(w[1], std::ios::binary | std::ios::trunc);
        out.write(memoryImage_.data(), static_cast<std::streamsize>(memoryImage_.size()));
        // Checked after the write, so a path that cannot be opened and a failed write both give
        // the error.
        return out ? "ok " + std::to_string(memoryImage_.size()) : "err cannot write " + w[1];
    }
    if (c == "firmware") {
        // firmware NAME [OUT]: the file the next upgrade fetches, and where it goes.
        if (w.size() < 2)
            return "err firmware NAME [OUT]";
        opt_.firmwareName = w[1];
        opt_.firmwareOut = w.size() > 2 ? w[2] : std::string();
        return "ok";
    }
    if (c == "password") {
        // The same sum as in upgradeCommand, so a test can write the value the camera will accept.
        uint8_t id[16];
        for (uint32_t i = 0; i < 16; i += 4)
            set32(id + i, regValue(0x00D8 + i));
        return "ok " + hex(upgradePassword(id, opt_.foldStart, opt_.foldRotate));
    }
    return "err unknown command " + c;
}

}  // namespace gvcamsim
