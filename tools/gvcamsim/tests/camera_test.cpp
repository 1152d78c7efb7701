// The simulator's camera logic, driven datagram by datagram through a
// transport that only records what the camera sends.
#include "gvcamsim/Camera.h"
#include "gvcamsim/Description.h"
#include "gvcamsim/Wire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace gvcamsim {
namespace {

const Endpoint kHost{0xC0A84D01, 50000};   // 192.168.77.1
const Endpoint kOther{0xC0A84D05, 50001};  // a second host on the card's subnet

// Stands in for the network: outgoing packets pile up in sent, and addresses the camera asks for
// go to added. Source ports are 40000 plus the channel, so a test can tell from a port register
// which channel it belongs to.
class FakeTransport : public Transport {
public:
    std::vector<Packet> sent;
    std::vector<std::pair<uint32_t, uint32_t>> added;
    bool refuseAddress = false;
    void send(const Packet& p) override { sent.push_back(p); }
    uint16_t streamSourcePort(unsigned channel) override { return static_cast<uint16_t>(40000 + channel); }
    bool addAddress(uint32_t ip, uint32_t mask) override
    {
        added.push_back({ip, mask});
        return !refuseAddress;
    }
    // The swap empties sent, so each call returns just the packets since the last one.
    std::vector<Packet> take()
    {
        std::vector<Packet> out;
        out.swap(sent);
        return out;
    }
};

// Builds a command datagram: an 8-byte header of 0x42, flags, code, payload length and request id,
// then the payload. Reading register 0x0900 gives 42 01 00 80 00 04 10 01 00 00 09 00. The length
// leaves out the header.
std::vector<uint8_t> cmd(uint16_t code, const std::vector<uint8_t>& payload, uint16_t req = 0x1001,
                         uint8_t flags = 0x01)
{
    std::vector<uint8_t> d = {0x42, flags};
    put16(d, code);
    put16(d, static_cast<uint16_t>(payload.size()));
    put16(d, req);
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// The status starts at 0xFFFF, so a missing or cut answer cannot pass for success, which is 0. The
// length from the header is kept apart from the payload, because some faults make the two
// disagree.
struct Ack {
    uint16_t status = 0xFFFF, code = 0, length = 0, id = 0;
    std::vector<uint8_t> payload;
};

Ack parseAck(const Packet& p)
{
    Ack a;
    if (p.data.size() < 8)
        return a;
    a.status = get16(&p.data[0]);
    a.code = get16(&p.data[2]);
    a.length = get16(&p.data[4]);
    a.id = get16(&p.data[6]);
    a.payload.assign(p.data.begin() + 8, p.data.end());
    return a;
}

// Holds one camera on a fake transport and a clock that moves when a test moves it. Each test
// starts with a default camera; make swaps in another one. The helpers build on each other: read
// and write go through readRegs and writeRegs, and these through exchange.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { make(Options()); }

    // Fills in the built-in description when none is given and drops packets of the camera before.
    // The clock is not reset, so time runs on from one camera to the next within a test.
    void make(Options o)
    {
        if (o.description.empty())
            o.description = builtInDescription();
        net.sent.clear();
        cam.reset(new Camera(o, net));
    }

    // Expects exactly one datagram in reply, so the queue must be empty beforehand. Commands that
    // get no answer, or that also set off stream packets, have to call onGvcp directly, as several
    // tests do.
    Ack exchange(const std::vector<uint8_t>& d, const Endpoint& from = kHost)
    {
        cam->onGvcp(d.data(), d.size(), from, now);
        auto out = net.take();
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? Ack() : parseAck(out.back());
    }

    Ack readRegs(const std::vector<uint32_t>& addresses, const Endpoint& from = kHost)
    {
        std::vector<uint8_t> pl;
        for (uint32_t a : addresses)
            put32(pl, a);
        return exchange(cmd(0x0080, pl), from);
    }
    // Records a failure when the status is not 0. A short payload gives 0 back, so nothing is read
    // past its end.
    uint32_t read(uint32_t address)
    {
        Ack a = readRegs({address});
        EXPECT_EQ(a.status, 0) << std::hex << address;
        return a.payload.size() >= 4 ? get32(a.payload.data()) : 0;
    }
    Ack writeRegs(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, const Endpoint& from = kHost)
    {
        std::vector<uint8_t> pl;
        for (auto& p : pairs) {
            put32(pl, p.first);
            put32(pl, p.second);
        }
        return exchange(cmd(0x0082, pl), from);
    }
    // Hands the status back unchecked, because many tests expect a refusal.
    uint16_t write(uint32_t address, uint32_t value, const Endpoint& from = kHost)
    {
        return writeRegs({{address, value}}, from).status;
    }
    Ack readMem(uint32_t address, uint16_t length)
    {
        std::vector<uint8_t> pl;
        put32(pl, address);
        put16(pl, 0);
        put16(pl, length);
        return exchange(cmd(0x0084, pl));
    }
    // Reads in pieces of up to 512 bytes, each rounded up to a multiple of 4 because other lengths
    // are refused. For 1030 bytes the pieces are 512, 512 and (6 + 3) / 4 * 4 = 8; the final
    // resize cuts the 2 extra bytes off.
    std::string readBlob(uint32_t address, size_t length)
    {
        std::string out;
        for (size_t off = 0; off < length; off += 512) {
            uint16_t piece = static_cast<uint16_t>(std::min<size_t>(512, (length - off + 3) / 4 * 4));
            Ack a = readMem(static_cast<uint32_t>(address + off), piece);
            EXPECT_EQ(a.status, 0);
            if (a.payload.size() < 4)
                break;
            // The first 4 bytes of the payload are not data and are skipped.
            out.append(a.payload.begin() + 4, a.payload.end());
        }
        out.resize(length);
        return out;
    }
    // Takes control, then gives channel 0 its destination address and port. A failing ASSERT here
    // leaves just this helper, not the test that called it.
    void openStream()
    {
        ASSERT_EQ(write(0x0A00, 2), 0);
        ASSERT_EQ(write(0x0D18, kHost.ip), 0);
        ASSERT_EQ(write(0x0D00, 60000), 0);
    }
    // Runs one acquisition of `frames` frames and returns the stream packets.
    std::vector<Packet> grab(unsigned frames)
    {
        EXPECT_EQ(write(reg::AcquisitionMode, 2), 0);
        EXPECT_EQ(write(reg::AcquisitionFrameCount, frames), 0);
        EXPECT_EQ(write(reg::AcquisitionStart, 1), 0);
        for (unsigned i = 0; i < frames && cam->acquiring(); ++i) {
            cam->tick(now);
            now += 200;
        }
        EXPECT_FALSE(cam->acquiring());
        return net.take();
    }
    std::string ask(const std::string& line) { return cam->command(line, now); }

    // Declared before cam, so it is destroyed after it: the camera holds a reference to this
    // transport.
    FakeTransport net;
    std::unique_ptr<Camera> cam;
    // Milliseconds. Nothing in the camera's timing moves unless a test adds to this or passes a
    // later time.
    uint64_t now = 1000;
};

// ---------------------------------------------------------------------------
// Register map

TEST_F(CameraTest, BootstrapRegistersCarryTheIdentityAndTheFirstUrl)
{
    EXPECT_EQ(read(0x0000), 0x00020000u);
    EXPECT_EQ(read(0x0024), 0xC0A84D02u);
    EXPECT_EQ(read(0x0034), 0xFFFFFF00u);
    // The MAC address is split over two registers: the upper two bytes 02:00 here and the lower
    // four 4C:4D:00:01 in the next one.
    EXPECT_EQ(read(0x0008), 0x0200u);
    EXPECT_EQ(read(0x000C), 0x4C4D0001u);
    EXPECT_EQ(read(0x0900), 1u);
    EXPECT_EQ(read(0x0904), 1u);
    EXPECT_TRUE(read(0x0934) & 4) << "resend capability";
    EXPECT_EQ(read(0x0D1C), 40000u) << "source port of channel 0";

    // The text fields are padded with zeros to 32 and 16 bytes. Comparing them as C strings stops
    // at the first zero, so the padding does not count.
    std::string vendor = readBlob(0x48, 32), serial = readBlob(0xD8, 16);
    EXPECT_STREQ(vendor.c_str(), "Lensmark");
    EXPECT_STREQ(serial.c_str(), "SIM0001");

    std::string url = readBlob(0x0200, 512);
    char name[64];
    unsigned address = 0, size = 0;
    // The URL reads name, address and size, with both numbers in hex and no prefix. The 63 leaves
    // room in name for the closing zero. The address and size found here are then used for the
    // read, so the URL is tested against the memory it points to.
    ASSERT_EQ(std::sscanf(url.c_str(), "Local:%63[^;];%x;%x", name, &address, &size), 3) << url;
    EXPECT_STREQ(name, "gvcamsim.xml");
    EXPECT_EQ(readBlob(address, size), builtInDescription());
}

TEST_F(CameraTest, ZippedDescriptionInflatesToTheFile)
{
    Options o;
    o.zipped = true;
    make(o);
    std::string url = readBlob(0x0200, 512);
    char name[64];
    unsigned address = 0, size = 0;
    ASSERT_EQ(std::sscanf(url.c_str(), "Local:%63[^;];%x;%x", name, &address, &size), 3);
    EXPECT_STREQ(name, "gvcamsim.zip");
    std::string zip = readBlob(address, size);
    ASSERT_GT(zip.size(), 30u);
    const uint8_t* z = reinterpret_cast<const uint8_t*>(zip.data());
    ASSERT_EQ(z[0], 'P');
    ASSERT_EQ(z[1], 'K');
    // Offsets are those of a zip local file header, whose fields are little-endian: method at 8,
    // packed size at 18, name length at 26. The fixed part is 30 bytes long, then come the name
    // and the packed data. Method 8 is deflate.
    const unsigned method = z[8] | z[9] << 8;
    const unsigned packed = z[18] | z[19] << 8 | z[20] << 16 | static_cast<unsigned>(z[21]) << 24;
    const unsigned nameLength = z[26] | z[27] << 8;
    EXPECT_EQ(method, 8u);
    EXPECT_EQ(zip.substr(30, nameLength), "gvcamsim.xml");
    std::string plain(builtInDescription().size(), '\0');
    z_stream s{};
    // Negative window bits tell zlib to expect raw deflate data, which is how a zip stores it;
    // with 15 it would look for a zlib header and fail.
    inflateInit2(&s, -15);
    s.next_in = const_cast<Bytef*>(z + 30 + nameLength);
    s.avail_in = packed;
    s.next_out = reinterpret_cast<Bytef*>(&plain[0]);
    s.avail_out = static_cast<uInt>(plain.size());
    // The output buffer has exactly the size of the description, so Z_STREAM_END shows that the
    // data ends without needing more room.
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    inflateEnd(&s);
    EXPECT_EQ(plain, builtInDescription());
}

TEST_F(CameraTest, ChosenUrlAddressAndForm)
{
    const std::string size = ask("serve zip");
    ASSERT_EQ(size.compare(0, 3, "ok "), 0) << size;
    EXPECT_EQ(ask("description-at 0x10000"), "ok");
    std::string url = readBlob(0x0200, 512);
    // The answer to "serve zip" gives the size in decimal while the URL carries it in hex: an
    // answer of "ok 5000" would mean 1388 in the URL.
    EXPECT_STREQ(url.c_str(), ("Local:gvcamsim.xml;10000;" +
                               [&] {
                                   char hexSize[16];
                                   std::snprintf(hexSize, sizeof hexSize, "%X", std::stoi(size.substr(3)));
                                   return std::string(hexSize);
                               }())
                                  .c_str());
    // The bytes are those of a zip although the URL still names an .xml file: the served form and
    // the name are separate settings, so a host can be given a name that does not match the
    // content.
    EXPECT_EQ(readBlob(0x10000, 4), "PK\x03\x04");

    // Replaces the text of the URL register as it stands. Neither the address nor the size in it
    // has to match what is served.
    EXPECT_EQ(ask("url Local:Dev.zip;10000;2000"), "ok");
    url = readBlob(0x0200, 512);
    EXPECT_STREQ(url.c_str(), "Local:Dev.zip;10000;2000");
    // A text of 512 bytes or more fills the register with no zero in it.
    EXPECT_EQ(ask("url " + std::string(600, 'L')), "ok");
    EXPECT_EQ(readBlob(0x0200, 512), std::string(512, 'L'));
    EXPECT_EQ(ask("url default"), "ok");
    EXPECT_EQ(ask("serve plain"), "ok " + std::to_string(builtInDescription().size()));
    EXPECT_EQ(readBlob(0x10000, static_cast<uint16_t>(64)), builtInDescription().substr(0, 64));
    EXPECT_EQ(ask("description-at 3").compare(0, 3, "err"), 0);
}

TEST_F(CameraTest, BuiltInDescriptionIsTheDataFile)
{
    // GVCAMSIM_XML is a path set by the build. The comparison is byte for byte, so an edit to the
    // data file that has not reached the built-in copy fails here; so does a file that cannot be
    // opened, since the text is then empty.
    std::ifstream in(GVCAMSIM_XML, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), builtInDescription());
}

TEST_F(CameraTest, RegisterAccessStatuses)
{
    struct Case {
        const char* what;
        bool isWrite;
        uint32_t address;
        uint16_t status;
    } cases[] = {
        {"unaligned read", false, 0x0902, 0x8005},     {"unmapped read", false, 0x00500000, 0x8003},
        {"unaligned write", true, 0x20001, 0x8005},    {"unmapped write", true, 0x00500000, 0x8003},
        {"read-only bootstrap", true, 0x0904, 0x8004}, {"read-only payload size", true, reg::PayloadSize, 0x8004},
    };
    for (const Case& c : cases) {
        // Nobody holds control in this test. Writes are accepted from a host while there is no
        // holder, so each refusal here comes from the address and not from missing privilege.
        uint16_t st = c.isWrite ? write(c.address, 1) : readRegs({c.address}).status;
        EXPECT_EQ(st, c.status) << c.what;
    }
}

TEST_F(CameraTest, SeveralRegistersPerCommandAndTheFailingIndex)
{
    // The same address twice in one command gives two different values, and the counter goes up by
    // 2: it counts registers read, not commands.
    Ack t = readRegs({reg::DeviceTemperature, reg::DeviceTemperature});
    ASSERT_EQ(t.payload.size(), 8u);
    EXPECT_NE(get32(&t.payload[0]), get32(&t.payload[4])) << "the polled temperature moves";
    EXPECT_EQ(ask("count temperature-reads"), "ok 2");

    Ack r = readRegs({0x0900, 0x0904, 0x0934});
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.payload.size(), 12u);
    EXPECT_EQ(get32(&r.payload[8]), 0xC000003Fu);

    // Writes are done in order until one fails. The third pair aims at a read-only register, so
    // the answer holds index 2, counted from 0. The first two values stay written and the fourth
    // is not tried.
    Ack w = writeRegs({{0x0D08, 7}, {0x200B0, 60}, {0x0904, 1}, {0x200C0, 9}});
    EXPECT_EQ(w.status, 0x8004);
    ASSERT_EQ(w.payload.size(), 4u);
    EXPECT_EQ(get16(&w.payload[2]), 2) << "two writes went through";
    EXPECT_EQ(cam->regValue(0x0D08), 7u);
    EXPECT_EQ(cam->regValue(0x200C0), 50u) << "nothing after the failing write";
}

TEST_F(CameraTest, MemoryAccessLimits)
{
    // 536 bytes is accepted, the next multiple of 4 is too long, and 6 is refused because it is no
    // multiple of 4.
    EXPECT_EQ(readMem(0x48, 536).status, 0);
    EXPECT_EQ(readMem(0x48, 540).status, 0x8002);
    EXPECT_EQ(readMem(0x48, 6).status, 0x8002);
    std::vector<uint8_t> pl;
    put32(pl, 0xE8);
    // The array is filled up with zeros, so the write covers the whole 16-byte field and leaves
    // nothing of an older, longer name.
    const char name[16] = "bench-left";
    pl.insert(pl.end(), name, name + 16);
    Ack a = exchange(cmd(0x0086, pl));
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(get16(&a.payload[2]), 16);
    EXPECT_STREQ(readBlob(0xE8, 16).c_str(), "bench-left");
    // The user name shows in the next discovery answer.
    Ack d = exchange(cmd(0x0002, {}, 0x1002, 0x11));
    EXPECT_STREQ(reinterpret_cast<const char*>(&d.payload[232]), "bench-left");
}

// ---------------------------------------------------------------------------
// Discovery and force IP

TEST_F(CameraTest, DiscoveryAnswerLayout)
{
    Ack a = exchange(cmd(0x0002, {}, 0x2222, 0x11));
    EXPECT_EQ(a.code, 0x0003);
    EXPECT_EQ(a.id, 0x2222);
    EXPECT_EQ(a.length, 248);
    ASSERT_EQ(a.payload.size(), 248u);
    // For example, p + 44 is byte 36 of the payload.
    const uint8_t* p = a.payload.data() - 8;  // offsets as in the datagram
    EXPECT_EQ(get16(p + 8), 2);
    EXPECT_EQ(get32(p + 44), 0xC0A84D02u);
    EXPECT_EQ(get32(p + 60), 0xFFFFFF00u);
    // Compared with memcmp because the MAC has zero bytes in it, where a string comparison would
    // stop.
    EXPECT_EQ(std::memcmp(p + 18, "\x02\x00\x4C\x4D\x00\x01", 6), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 80), "Lensmark");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 112), "GVSIM-1");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 224), "SIM0001");
}

TEST_F(CameraTest, DiscoveryBroadcastOnlyWhenAllowedAndOffTheSubnet)
{
    const Endpoint offSubnet{0x0A000001, 50000};
    struct Case {
        Endpoint from;
        uint8_t flags;
        bool broadcast;
    } cases[] = {{kHost, 0x11, false}, {offSubnet, 0x11, true}, {offSubnet, 0x01, false}};
    for (const Case& c : cases) {
        auto d = cmd(0x0002, {}, 0x1003, c.flags);
        cam->onGvcp(d.data(), d.size(), c.from, now);
        auto out = net.take();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].broadcast, c.broadcast);
        EXPECT_EQ(out[0].to.ip, c.broadcast ? 0xFFFFFFFFu : c.from.ip);
        EXPECT_EQ(out[0].to.port, c.from.port);
    }
}

TEST_F(CameraTest, ForceIpMovesTheCameraWhenTheMacMatches)
{
    // Builds a force IP command: MAC at byte 2 of the payload, the new address at 20, the mask at
    // 36 and the gateway at 52. The other bytes stay zero.
    auto force = [&](const uint8_t* mac) {
        std::vector<uint8_t> pl(56, 0);
        std::memcpy(&pl[2], mac, 6);
        set32(&pl[20], 0xC0A84E09);
        set32(&pl[36], 0xFFFFFF00);
        set32(&pl[52], 0xC0A84E01);
        return cmd(0x0004, pl, 0x1004, 0x11);
    };
    const uint8_t other[6] = {2, 0, 0, 0, 0, 9};
    auto d = force(other);
    cam->onGvcp(d.data(), d.size(), kHost, now);
    EXPECT_TRUE(net.take().empty()) << "another camera's MAC gets no answer";

    const uint8_t ours[6] = {0x02, 0x00, 0x4C, 0x4D, 0x00, 0x01};
    Ack a = exchange(force(ours));
    EXPECT_EQ(a.code, 0x0005);
    EXPECT_EQ(a.status, 0);
    // One entry means that the command for the other MAC did not reach the transport either. The
    // registers must then show the new address and gateway, not just the answer's status.
    ASSERT_EQ(net.added.size(), 1u);
    EXPECT_EQ(net.added[0].first, 0xC0A84E09u);
    EXPECT_EQ(cam->ip(), 0xC0A84E09u);
    EXPECT_EQ(read(0x0024), 0xC0A84E09u);
    EXPECT_EQ(read(0x0044), 0xC0A84E01u);
}

// ---------------------------------------------------------------------------
// Control channel

TEST_F(CameraTest, ControlPrivilegeDeniesOtherHosts)
{
    EXPECT_EQ(write(0x0A00, 2), 0);
    EXPECT_EQ(cam->controller(), kHost);
    // The second host is refused both when it claims control and when it writes a feature. Reading
    // stays open to it, because the holder wrote 2.
    EXPECT_EQ(write(0x0A00, 2, kOther), 0x8006);
    EXPECT_EQ(write(reg::Width, 320, kOther), 0x8006);
    EXPECT_EQ(readRegs({0x0A00}, kOther).status, 0) << "others may still read";
    EXPECT_EQ(write(reg::Width, 320), 0);
    EXPECT_EQ(write(0x0A00, 0), 0);
    EXPECT_EQ(write(0x0A00, 2, kOther), 0) << "released control goes to the next asker";
    EXPECT_EQ(ask("ccp"), "ok value=0x2 holder=192.168.77.5:50001");
    // Two requests got 0x8006, but the count is 1: it goes up for a refused claim on the control
    // register and not for the refused Width write.
    EXPECT_EQ(cam->count("ccp-denied"), 1u);
}

TEST_F(CameraTest, ExclusiveAccessDeniesOthersReads)
{
    // Writing 1 in place of 2 shuts out reads by other hosts as well.
    EXPECT_EQ(write(0x0A00, 1), 0);
    EXPECT_EQ(readRegs({0x0900}, kOther).status, 0x8006);
}

TEST_F(CameraTest, ControlLapsesWhenTheHolderFallsSilent)
{
    ASSERT_EQ(write(0x0938, 1000), 0);
    ASSERT_EQ(write(0x0A00, 2), 0);
    // Five steps of 800 ms make 4000 ms, four times the 1000 ms time-out. Control survives because
    // each read by the holder starts the time anew.
    for (int i = 0; i < 5; ++i) {  // heartbeat reads keep control
        now += 800;
        EXPECT_EQ(read(0x0A00), 2u);
        cam->tick(now);
    }
    EXPECT_EQ(cam->count("heartbeat"), 5u);
    // tick returns the time at which it next has something to do. The holder was last heard at now
    // and the time-out is 1000, so control lapses once more than 1000 ms have gone by: at now +
    // 1001.
    EXPECT_EQ(cam->tick(now), now + 1001);
    now += 1001;
    cam->tick(now);
    EXPECT_EQ(cam->controller().ip, 0u);
    EXPECT_EQ(read(0x0A00), 0u);
    EXPECT_EQ(cam->count("lapsed"), 1u);
    EXPECT_EQ(write(0x0A00, 2, kOther), 0);
}

TEST_F(CameraTest, HeartbeatDisableKeepsControl)
{
    ASSERT_EQ(write(0x0938, 500), 0);
    ASSERT_EQ(write(0x0A00, 2), 0);
    // This write switches the time-out off, so 10000 ms of silence do not end control although the
    // limit is 500.
    ASSERT_EQ(write(0x0954, 1), 0);
    now += 10000;
    cam->tick(now);
    EXPECT_EQ(cam->controller(), kHost);
}

TEST_F(CameraTest, PendingAcknowledgeThenTheAnswer)
{
    // The first number is the time the camera announces in its pending acknowledge, the second the
    // delay after which the real answer leaves: 3000 ms promised, 500 ms taken.
    ASSERT_EQ(ask("fault pending 3000 500"), "ok");
    auto d = cmd(0x0080, {0, 0, 0x09, 0x04}, 0x1234);
    cam->onGvcp(d.data(), d.size(), kHost, now);
    auto out = net.take();
    ASSERT_EQ(out.size(), 1u);
    Ack p = parseAck(out[0]);
    EXPECT_EQ(p.code, 0x0089);
    EXPECT_EQ(p.id, 0x1234);
    EXPECT_EQ(get16(&p.payload[2]), 3000);
    // A tick before the answer is due sends nothing and reports when to come back. Both datagrams
    // carry the id of the request, which is how a host links them to it.
    EXPECT_EQ(cam->tick(now + 100), now + 500);
    EXPECT_TRUE(net.take().empty());
    cam->tick(now + 500);
    out = net.take();
    ASSERT_EQ(out.size(), 1u);
    Ack a = parseAck(out[0]);
    EXPECT_EQ(a.code, 0x0081);
    EXPECT_EQ(a.id, 0x1234);
    EXPECT_EQ(get32(a.payload.data()), 1u);
}

// ---------------------------------------------------------------------------
// Features

TEST_F(CameraTest, PayloadSizeFollowsTheImageFormat)
{
    EXPECT_EQ(read(reg::PayloadSize), 640u * 480u);
    // The cases build on one another: each starts from the format the one before left, so their
    // order matters. A refused write must leave the payload size as it was. With Width 320, an
    // OffsetX of 1000 would end at 1320, beyond the 1280 of the sensor.
    struct Case {
        uint32_t address, value;
        uint16_t status;
        uint32_t payload;
    } cases[] = {
        {reg::Width, 320, 0, 320 * 480},
        {reg::Height, 200, 0, 320 * 200},
        {reg::PixelFormat, pixel::Mono16, 0, 320 * 200 * 2},
        {reg::PixelFormat, pixel::YUV422_8_UYVY, 0, 320 * 200 * 2},
        {reg::PixelFormat, pixel::RGB8, 0, 320 * 200 * 3},
        {reg::PixelFormat, 0x12345678, 0x8002, 320 * 200 * 3},
        {reg::Width, 322, 0x8002, 320 * 200 * 3},
        {reg::Width, 1284, 0x8002, 320 * 200 * 3},
        {reg::OffsetX, 1000, 0x8002, 320 * 200 * 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write(c.address, c.value), c.status) << std::hex << c.address << " " << c.value;
        EXPECT_EQ(read(reg::PayloadSize), c.payload);
    }
    ASSERT_EQ(write(reg::TLParamsLocked, 1), 0);
    EXPECT_EQ(write(reg::Width, 64), 0x8007) << "the image format is locked";
    EXPECT_EQ(read(reg::DeviceStatus) & 2, 2u);
}

// Stores width 320 in set 1 and 800 in set 2, and uses set 0 as the factory state with 640. The
// three widths differ, so each load shows which set it came from. Loading must also work out the
// payload size again.
TEST_F(CameraTest, UserSetsStoreAndRestore)
{
    ASSERT_EQ(write(reg::Width, 320), 0);
    ASSERT_EQ(write(reg::UserSetSelector, 1), 0);
    ASSERT_EQ(write(reg::UserSetSave, 1), 0);
    ASSERT_EQ(write(reg::Width, 800), 0);
    ASSERT_EQ(write(reg::UserSetSelector, 2), 0);
    ASSERT_EQ(write(reg::UserSetSave, 1), 0);
    ASSERT_EQ(write(reg::UserSetSelector, 0), 0);
    EXPECT_EQ(write(reg::UserSetSave, 1), 0x8004) << "the factory set stays";
    ASSERT_EQ(write(reg::UserSetLoad, 1), 0);
    EXPECT_EQ(read(reg::Width), 640u);
    EXPECT_EQ(read(reg::PayloadSize), 640u * 480u);
    ASSERT_EQ(write(reg::UserSetSelector, 1), 0);
    ASSERT_EQ(write(reg::UserSetLoad, 1), 0);
    EXPECT_EQ(read(reg::Width), 320u);
    EXPECT_EQ(read(reg::PayloadSize), 320u * 480u);
    EXPECT_EQ(write(reg::UserSetDefault, 3), 0x8002);
    // Set 2 becomes the power-up set while the width is 320, so the 800 read after the reset can
    // only come from that set. The choice of set itself survives the reset.
    ASSERT_EQ(write(reg::UserSetDefault, 2), 0);
    ASSERT_EQ(write(reg::DeviceReset, 1), 0);
    EXPECT_EQ(read(reg::Width), 800u) << "a reset loads the power-up set";
    EXPECT_EQ(read(reg::UserSetDefault), 2u);
}

// ---------------------------------------------------------------------------
// Streams

struct Frame {
    uint64_t block = 0;
    std::vector<uint8_t> leader, trailer;
    std::map<uint32_t, std::vector<uint8_t>> payloads;
};

// Sorts stream packets into frames by block id and skips other packets. The short header has 8
// bytes, with a 16-bit block id at 2 and a 24-bit packet id at 5; the extended one has 20 bytes,
// with 64 bits at 8 and 32 bits at 16. Bit 0x80 of byte 4 tells them apart.
std::map<uint64_t, Frame> frames(const std::vector<Packet>& packets, bool extended)
{
    std::map<uint64_t, Frame> out;
    const size_t hl = extended ? 20 : 8;
    for (const Packet& p : packets) {
        if (p.via != Via::Stream || p.data.size() < hl)
            continue;
        const uint8_t* d = p.data.data();
        EXPECT_EQ((d[4] & 0x80) != 0, extended);
        const uint64_t block = extended ? get64(d + 8) : get16(d + 2);
        const uint32_t id = extended ? get32(d + 16) : (static_cast<uint32_t>(d[5]) << 16 | d[6] << 8 | d[7]);
        // Creates the frame on its first packet of whatever kind, so the size of the result counts
        // the blocks of which at least one packet was sent.
        Frame& f = out[block];
        f.block = block;
        std::vector<uint8_t> body(p.data.begin() + static_cast<std::ptrdiff_t>(hl), p.data.end());
        switch (d[4] & 0x0F) {
        case 1: f.leader = body; break;
        case 2: f.trailer = body; break;
        case 3: f.payloads[id] = body; break;
        default: ADD_FAILURE() << "format " << (d[4] & 0x0F);
        }
    }
    return out;
}

// Puts the image together and checks that the payload ids run from 1 without a gap; 0 belongs to
// the leader. After a gap each later packet is reported too, because the expected id goes up by
// one each time.
std::vector<uint8_t> joined(const Frame& f)
{
    std::vector<uint8_t> all;
    uint32_t expect = 1;
    for (auto& kv : f.payloads) {
        EXPECT_EQ(kv.first, expect++);
        all.insert(all.end(), kv.second.begin(), kv.second.end());
    }
    return all;
}

// Counts the bytes that differ from the pattern. line is the row length in bytes, not pixels: 200
// pixels of Mono16 make 400. The image must hold at least line * height bytes, since nothing is
// checked here.
size_t patternErrors(const std::vector<uint8_t>& image, uint64_t block, uint32_t line, uint32_t height)
{
    size_t bad = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < line; ++x)
            if (image[static_cast<size_t>(y) * line + x] != patternByte(block, x, y))
                ++bad;
    return bad;
}

TEST_F(CameraTest, ImageStreamCarriesThePatternAndTheFormat)
{
    ASSERT_EQ(write(reg::Width, 200), 0);
    ASSERT_EQ(write(reg::Height, 30), 0);
    ASSERT_EQ(write(reg::PixelFormat, pixel::Mono16), 0);
    openStream();
    // The packet size includes 28 bytes of IP and UDP headers and 8 of the stream header, so 540
    // bytes are left for image data. The 12000 bytes of this image then need 23 packets.
    ASSERT_EQ(write(0x0D04, 576), 0);
    auto fs = frames(grab(2), false);
    ASSERT_EQ(fs.size(), 2u);
    for (auto& kv : fs) {
        const Frame& f = kv.second;
        ASSERT_EQ(f.leader.size(), 36u);
        EXPECT_EQ(get16(&f.leader[2]), 1);
        EXPECT_EQ(get32(&f.leader[12]), pixel::Mono16);
        EXPECT_EQ(get32(&f.leader[16]), 200u);
        EXPECT_EQ(get32(&f.leader[20]), 30u);
        for (auto& p : f.payloads)
            EXPECT_LE(p.second.size(), 576u - 28 - 8);
        std::vector<uint8_t> image = joined(f);
        ASSERT_EQ(image.size(), 200u * 30 * 2);
        EXPECT_EQ(patternErrors(image, f.block, 400, 30), 0u);
        ASSERT_EQ(f.trailer.size(), 8u);
        EXPECT_EQ(get32(&f.trailer[4]), 30u);
    }
    // The pattern has to change with the block, the column and the row. If it did not, a packet
    // put in the wrong place or taken from another frame could go unnoticed by patternErrors.
    EXPECT_NE(patternByte(1, 5, 5), patternByte(2, 5, 5));
    EXPECT_NE(patternByte(1, 5, 5), patternByte(1, 6, 5));
    EXPECT_NE(patternByte(1, 5, 5), patternByte(1, 5, 6));
}

TEST_F(CameraTest, ChunkPayloadsAndExtendedIds)
{
    struct Case {
        uint32_t type;
        bool extended;
        size_t leader, trailer;
    } cases[] = {{4, false, 12, 8}, {0x4001, false, 36, 16}, {1, true, 36, 8}, {0x4001, true, 36, 16}};
    // Each case needs a camera of its own because the payload type and the id form are set through
    // Options. Every new camera numbers its frames from 1 again.
    for (const Case& c : cases) {
        Options o;
        o.payloadType = c.type;
        o.extendedIds = c.extended;
        o.width = 64;
        o.height = 8;
        make(o);
        openStream();
        auto fs = frames(grab(1), c.extended);
        ASSERT_EQ(fs.size(), 1u);
        const Frame& f = fs.begin()->second;
        EXPECT_EQ(f.block, 1u);
        EXPECT_EQ(f.leader.size(), c.leader);
        EXPECT_EQ(f.trailer.size(), c.trailer);
        EXPECT_EQ(get16(&f.trailer[2]), c.type);
        std::vector<uint8_t> all = joined(f);
        EXPECT_EQ(all.size(), cam->payloadSize());
        EXPECT_EQ(patternErrors(all, 1, 64, 8), 0u);
        if (c.type != 1) {
            // A chunk's id and length come after its data. The image fills bytes 0 to 511, with
            // its id at 512 and length at 516; the 8-byte frame number is at 520, with its id at
            // 528 and length at 532. That makes 536 bytes, 24 more than the image.
            ASSERT_EQ(all.size(), 64u * 8 + 24);
            EXPECT_EQ(get32(&all[512]), kImageChunkId);
            EXPECT_EQ(get32(&all[516]), 512u);
            EXPECT_EQ(get64(&all[520]), 1u);
            EXPECT_EQ(get32(&all[528]), kFrameIdChunkId);
            EXPECT_EQ(get32(&all[532]), 8u);
            // The payload length sits in the last 4 bytes of the 8-byte trailer of type 4, and at
            // byte 8 of the 16-byte trailer of type 0x4001.
            EXPECT_EQ(get32(&f.trailer[f.trailer.size() - (c.type == 4 ? 4 : 8)]), all.size());
        }
    }
}

TEST_F(CameraTest, ResendSendsPacketsAsFirstSent)
{
    openStream();
    auto first = grab(1);
    ASSERT_GT(first.size(), 5u);
    // A resend request names the channel, the block, and the first and last packet id, both
    // included. Here it asks for packets 2 and 3 of block 1. With no fault set, packet id and
    // position in first are the same number.
    std::vector<uint8_t> pl;
    put16(pl, 0);
    put16(pl, 1);
    put32(pl, 2);
    put32(pl, 3);
    // The flags are 0, so no acknowledge is asked for and the stream packets are the whole reply.
    auto d = cmd(0x0040, pl, 0x1010, 0);
    cam->onGvcp(d.data(), d.size(), kHost, now);
    auto again = net.take();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].data, first[2].data);
    EXPECT_EQ(again[1].data, first[3].data);
    EXPECT_EQ(ask("resends"), "ok 0/1/2-3");

    // Block 77 was not sent. The camera answers with a single packet whose status says so, and
    // does not stay silent.
    pl.clear();
    put16(pl, 0);
    put16(pl, 77);
    put32(pl, 4);
    put32(pl, 4);
    d = cmd(0x0040, pl, 0x1011, 0);
    cam->onGvcp(d.data(), d.size(), kHost, now);
    again = net.take();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(get16(again[0].data.data()), 0x800C) << "a block gone from the history";
}

// A re-sent or link-delayed packet that left later than it was due (the
// simulator held back by a busy machine) makes a request for it that came
// after it was due the camera's doing: counted once for each late copy, its
// block listed; so is a block whose latest request was answered later than
// a receiver waits at the least. Copies that left in time make none.
TEST_F(CameraTest, RequestsMadeNeededByTheCamerasOwnLatenessAreTold)
{
    // onGvcp takes both times: the one at which the request is handled and the one at which it
    // arrived. The gap between them plays the part of a busy machine.
    struct Request {
        uint64_t arrived, handled;  // after the frame was sent
    };
    struct Case {
        const char* name;
        const char* link;
        uint64_t tickAt;  // when the delayed packets go (0: none are)
        std::vector<Request> requests;
        const char* resentLate;
        const char* blocks;
    };
    // In "an answer left late", the request of time 10 is answered at 60. The one of time 30 came
    // after that copy was due and before it left, so it counts once. An answer 5 ms late lists no
    // block, while one 15 ms late does.
    const Case cases[] = {
        {"answered in time", "fault link off", 0, {{10, 10}, {40, 40}}, "ok 0", "ok"},
        {"answered a little late, not asked again", "fault link off", 0, {{10, 15}}, "ok 0", "ok"},
        {"the latest request answered late", "fault link off", 0, {{10, 10}, {40, 55}}, "ok 0", "ok 1"},
        {"an answer left late", "fault link off", 0, {{10, 60}, {30, 60}}, "ok 1", "ok 1"},
        {"once for each late copy", "fault link off", 0, {{10, 60}, {30, 60}, {40, 60}}, "ok 2", "ok 1"},
        {"delayed packet asked for before it was due", "fault link loss 0 reorder 100 5", 40, {{2, 40}}, "ok 0", "ok"},
        {"delayed packet left late", "fault link loss 0 reorder 100 5", 40, {{10, 40}}, "ok 1", "ok 1"},
        {"delayed packet left in time", "fault link loss 0 reorder 100 5", 5, {{10, 40}}, "ok 0", "ok"},
    };
    for (const Case& c : cases) {
        make(Options());
        openStream();
        ASSERT_EQ(write(reg::AcquisitionMode, 1), 0);
        ASSERT_EQ(write(reg::AcquisitionStart, 1), 0);
        // The fault is set after the register writes. With every packet delayed, their
        // acknowledges would not come back at once, and exchange expects one datagram for each
        // write.
        ASSERT_EQ(ask(c.link), "ok") << c.name;
        const uint64_t t0 = now;
        cam->tick(t0);
        ASSERT_FALSE(cam->acquiring()) << c.name;
        // Sends the delayed packets at a chosen time. They are due after 5 ms, so a tick at 40
        // lets them go late and a tick at 5 in time.
        if (c.tickAt)
            cam->tick(t0 + c.tickAt);
        for (const Request& r : c.requests) {
            std::vector<uint8_t> pl;
            put16(pl, 0);
            put16(pl, 1);
            put32(pl, 2);
            put32(pl, 2);
            auto d = cmd(0x0040, pl, 0x1010, 0);
            // Handled first, arrived last. now itself stays where it was, so the times of each
            // case count from the same t0 as its frame.
            cam->onGvcp(d.data(), d.size(), kHost, t0 + r.handled, t0 + r.arrived);
        }
        EXPECT_EQ(ask("count resent-late"), c.resentLate) << c.name;
        EXPECT_EQ(ask("late"), c.blocks) << c.name;
        EXPECT_EQ(ask("late clear"), "ok");
        EXPECT_EQ(ask("late"), "ok") << c.name;
    }
}

TEST_F(CameraTest, ExtendedResendNamesTheBlockIn64Bits)
{
    Options o;
    o.extendedIds = true;
    make(o);
    openStream();
    auto first = grab(1);
    std::vector<uint8_t> pl;
    // With flag 0x08 the block id follows the packet range as 64 bits. The 16-bit field in its
    // usual place is sent as 0.
    put16(pl, 0);
    put16(pl, 0);
    put32(pl, 1);
    put32(pl, 1);
    put64(pl, 1);
    auto d = cmd(0x0040, pl, 0x1012, 0x08);
    cam->onGvcp(d.data(), d.size(), kHost, now);
    auto again = net.take();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].data, first[1].data);
}

TEST_F(CameraTest, EachOpenChannelCarriesTheFrameInItsOwnPacketSize)
{
    Options o;
    o.streamChannels = 2;
    o.width = 64;
    o.height = 32;
    make(o);
    openStream();
    ASSERT_EQ(write(0x0D04, 576), 0);
    // The registers of channel 1 lie 0x40 above those of channel 0: 0x0D18 becomes 0x0D58 and
    // 0x0D04 becomes 0x0D44.
    ASSERT_EQ(write(0x0D58, kHost.ip), 0);
    ASSERT_EQ(write(0x0D40, 60001), 0);
    ASSERT_EQ(write(0x0D44, 1000), 0);
    EXPECT_EQ(read(0x0D5C), 40001u);
    auto out = grab(1);
    std::vector<Packet> ch[2];
    for (auto& p : out)
        ch[p.channel].push_back(p);
    // The 2 are leader and trailer. Packet sizes 576 and 1000 lose 36 bytes to headers, which
    // leaves 540 and 964, and 2048 bytes then take 4 and 3 packets.
    EXPECT_EQ(ch[0].size(), 2u + 4) << "2048 bytes in pieces of 540";
    EXPECT_EQ(ch[1].size(), 2u + 3) << "2048 bytes in pieces of 964";
    for (auto& p : ch[1])
        EXPECT_EQ(p.to.port, 60001);
    EXPECT_EQ(patternErrors(joined(frames(ch[1], false)[1]), 1, 64, 32), 0u);

    std::vector<uint8_t> pl;
    put16(pl, 1);
    put16(pl, 1);
    put32(pl, 3);
    put32(pl, 3);
    auto d = cmd(0x0040, pl, 0x1013, 0);
    cam->onGvcp(d.data(), d.size(), kHost, now);
    auto again = net.take();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].channel, 1u);
    // The same packet id means different bytes on each channel: packet 3 starts at byte 1080 on
    // channel 0 and at byte 1928 on channel 1. A resend must therefore follow the packet size of
    // the channel it names.
    EXPECT_EQ(again[0].data, ch[1][3].data);
}

TEST_F(CameraTest, ControlSocketListsTheCommandsSeen)
{
    read(0x0A00);
    write(reg::Width, 320);
    // Each entry is the command code, the sender and the first address, with code and address in
    // hex. The argument limits the list to the last two commands.
    EXPECT_EQ(ask("seen 2"), "ok 0080@192.168.77.1:50000:A00 0082@192.168.77.1:50000:20000");
    EXPECT_EQ(ask("count readreg"), "ok 1");
    EXPECT_EQ(ask("clear"), "ok");
    EXPECT_EQ(ask("seen"), "ok");
}

TEST_F(CameraTest, TestPacketOfTheRequestedSize)
{
    openStream();
    // Goes around exchange because a single write brings both an acknowledge and a test packet.
    // Acknowledges are checked here, and the stream packets are returned.
    auto fire = [&](uint32_t value) {
        std::vector<uint8_t> pl;
        put32(pl, 0x0D04);
        put32(pl, value);
        auto d = cmd(0x0082, pl);
        cam->onGvcp(d.data(), d.size(), kHost, now);
        std::vector<Packet> stream;
        for (auto& p : net.take()) {
            if (p.via == Via::Stream)
                stream.push_back(p);
            else
                EXPECT_EQ(parseAck(p).status, 0);
        }
        return stream;
    };
    // The top bit fires the test packet and the bit below it forbids fragmenting. The size
    // includes 28 bytes of IP and UDP headers, so 1500 gives a datagram of 1472 bytes.
    auto out = fire(0xC0000000 | 1500);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].via, Via::Stream);
    EXPECT_EQ(out[0].data.size(), 1472u);
    EXPECT_TRUE(out[0].dontFragment);
    EXPECT_EQ(out[0].to, (Endpoint{kHost.ip, 60000}));
    EXPECT_EQ(read(0x0D04), 0x40000000u | 1500) << "the fire bit is not kept";

    out = fire(0x80000000 | 1000);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data.size(), 972u);
    EXPECT_FALSE(out[0].dontFragment);
}

// ---------------------------------------------------------------------------
// Faults

TEST_F(CameraTest, SeededLossRepeatsAndListedLossIsExact)
{
    openStream();
    ASSERT_EQ(ask("fault drop share 10"), "ok");
    grab(3);
    // The list of dropped packets covers one acquisition. A second grab gives the same list, so
    // the choice depends on the seed and the packet and not on how many were picked before.
    std::string first = ask("dropped");
    grab(3);
    EXPECT_EQ(ask("dropped"), first);
    // Makes sure that something was dropped; two empty lists would be equal as well.
    EXPECT_GT(first.size(), 10u) << first;

    Options o;
    o.seed = 99;
    make(o);
    openStream();
    ASSERT_EQ(ask("fault drop share 10"), "ok");
    grab(3);
    EXPECT_NE(ask("dropped"), first) << "another seed drops others";

    // Entries are block:packet, so 1:0 is the leader of block 1. Setting the share to 0 next
    // leaves the listed packets as the only ones lost.
    ASSERT_EQ(ask("fault drop ids 1:0,2:3"), "ok");
    ASSERT_EQ(ask("fault drop share 0"), "ok");
    auto fs = frames(grab(2), false);
    EXPECT_EQ(ask("dropped"), "ok 1:0 2:3");
    EXPECT_TRUE(fs[1].leader.empty());
    EXPECT_EQ(fs[2].payloads.count(3), 0u);
    EXPECT_FALSE(fs[2].trailer.empty());
}

// The link loses and delays what the camera sends, acknowledges and resent
// packets too, the same way again for the same seed.
TEST_F(CameraTest, LinkLossAndDelayCoverEveryDatagram)
{
    openStream();
    // Sends the same traffic to a fresh camera under the given fault and returns four counts:
    // acknowledges, stream packets, resent packets and packets that left late. Equal texts mean
    // equal counts from two runs.
    auto run = [&](const std::string& fault) {
        EXPECT_EQ(ask("fault link off"), "ok");
        make(Options());
        openStream();
        // Set after openStream, whose writes each need their acknowledge and would fail on a lossy
        // link.
        EXPECT_EQ(ask(fault), "ok");
        std::string seen;
        unsigned acks = 0;
        for (int i = 0; i < 200; ++i) {
            std::vector<uint8_t> pl;
            put32(pl, 0x0934);
            auto d = cmd(0x0080, pl, static_cast<uint16_t>(0x100 + i));
            cam->onGvcp(d.data(), d.size(), kHost, now);
            acks += static_cast<unsigned>(net.take().size());
        }
        // Started by a control line and not by a register write, since the acknowledge of a write
        // might be lost on this link.
        EXPECT_EQ(ask("acquisition start 2"), "ok");
        for (int i = 0; i < 4 && cam->acquiring(); ++i) {
            cam->tick(now);
            now += 200;
        }
        EXPECT_FALSE(cam->acquiring());
        auto stream = net.take();
        // Channel 0, block 1, packets 1 to 40, so a clean link gives exactly 40 packets back.
        std::vector<uint8_t> resend = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 40};
        auto d = cmd(0x0040, resend, 0x2000, 0);
        cam->onGvcp(d.data(), d.size(), kHost, now);
        auto resent = net.take();
        // Far enough ahead for every delayed datagram to be due, so what was held back is
        // collected here.
        cam->tick(now + 1000);
        auto late = net.take();
        return std::to_string(acks) + "/" + std::to_string(stream.size()) + "/" + std::to_string(resent.size()) + "/" +
               std::to_string(late.size());
    };
    std::string clean = run("fault link loss 0");
    std::string lossy = run("fault link loss 10 seed 5");
    EXPECT_EQ(lossy, run("fault link loss 10 seed 5"));
    EXPECT_NE(lossy, run("fault link loss 10 seed 6"));
    unsigned a[4], b[4];
    ASSERT_EQ(std::sscanf(clean.c_str(), "%u/%u/%u/%u", &a[0], &a[1], &a[2], &a[3]), 4);
    ASSERT_EQ(std::sscanf(lossy.c_str(), "%u/%u/%u/%u", &b[0], &b[1], &b[2], &b[3]), 4);
    EXPECT_EQ(a[0], 200u);
    EXPECT_EQ(a[2], 40u);
    // About a tenth of the acknowledges, the stream and the resent packets is gone.
    EXPECT_GT(b[0], 160u);
    EXPECT_LT(b[0], 195u);
    // The bounds stand for a loss between 5 and 20 percent, around the 10 that was asked for.
    EXPECT_LT(b[1], a[1] - a[1] / 20);
    EXPECT_GT(b[1], a[1] - a[1] / 5);
    EXPECT_LT(b[2], 40u);
    // Delayed datagrams leave later, in the order they were due.
    std::string delayed = run("fault link loss 0 reorder 10 5 seed 5");
    unsigned c[4];
    ASSERT_EQ(std::sscanf(delayed.c_str(), "%u/%u/%u/%u", &c[0], &c[1], &c[2], &c[3]), 4);
    // With a loss of 0 the delay may move packets from one count to another, but the total must be
    // that of the clean link.
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], a[0] + a[1] + a[2]);
    EXPECT_GT(c[3] + (a[0] - c[0]) + (a[1] - c[1]), 0u);
    EXPECT_EQ(ask("fault link loss 150"), "err loss PERCENT");
}

// Malformed stream packets go beside the real ones, from the same port: each
// one fits no frame, and the real stream is the same as on a clean link.
TEST_F(CameraTest, LinkMalformedPacketsGoBesideTheStream)
{
    auto run = [&](const std::string& fault, std::vector<Packet>* bad) {
        make(Options());
        openStream();
        EXPECT_EQ(ask(fault), "ok");
        std::vector<Packet> good;
        for (Packet& p : grab(4)) {
            const uint8_t* d = p.data.data();
            const unsigned format = p.data.size() >= 8 ? d[4] & 0x0F : 0;
            const uint32_t id = p.data.size() >= 8 ? static_cast<uint32_t>(d[5]) << 16 | d[6] << 8 | d[7] : 0;
            // A packet fits when it has a full header, a format from 1 to 3 and a block id other
            // than 0. In addition, a payload may not have id 0xFFFFFF, and a leader must have id
            // 0. Stream packets that break one of these go to bad.
            const bool fits = p.via == Via::Stream && p.data.size() >= 8 && format >= 1 && format <= 3 &&
                              get16(d + 2) != 0 && !(format == 3 && id == 0xFFFFFF) && !(format == 1 && id != 0);
            if (p.via == Via::Stream)
                (fits ? good : *bad).push_back(p);
        }
        return good;
    };
    std::vector<Packet> none, bad, again;
    std::vector<Packet> const clean = run("fault link loss 0", &none);
    std::vector<Packet> const noisy = run("fault link loss 0 malformed 20 seed 7", &bad);
    // Only the malformed packets of this third run are used. Their sizes must repeat for the same
    // seed.
    run("fault link loss 0 malformed 20 seed 7", &again);
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(clean.size(), noisy.size());
    // (A leader's time stamp is the clock's.)
    for (size_t i = 0; i < clean.size(); ++i)
        if ((clean[i].data[4] & 0x0F) != 1)
            EXPECT_EQ(clean[i].data, noisy[i].data) << "packet " << i;
        else
            EXPECT_EQ(clean[i].data.size(), noisy[i].data.size()) << "leader " << i;
    // substr(3) cuts off "ok " and leaves the number. The camera's own count must agree with what
    // the rules above sorted out.
    EXPECT_EQ(std::to_string(bad.size()), ask("count link-malformed").substr(3));
    EXPECT_GT(bad.size(), clean.size() / 10);
    // One malformed packet for every five real ones is asked for; anything from 10 to 30 percent
    // of the real packets passes.
    EXPECT_LT(bad.size(), clean.size() * 3 / 10);
    ASSERT_EQ(bad.size(), again.size());
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(bad[i].data.size(), again[i].data.size()) << "malformed " << i;
        EXPECT_EQ(bad[i].to.port, clean[0].to.port);
    }
    EXPECT_EQ(ask("fault link loss 0 malformed 101"), "err malformed PERCENT");
}

TEST_F(CameraTest, DuplicateAndReorderGivenPackets)
{
    openStream();
    ASSERT_EQ(ask("fault dup ids 1:2"), "ok");
    ASSERT_EQ(ask("fault reorder ids 1:4"), "ok");
    auto out = grab(1);
    std::vector<uint32_t> ids;
    for (auto& p : out)
        ids.push_back(static_cast<uint32_t>(p.data[5]) << 16 | p.data[6] << 8 | p.data[7]);
    ASSERT_GE(ids.size(), 7u);
    // Packet 2 goes out twice in a row, and packet 4 changes places with the one after it.
    EXPECT_EQ((std::vector<uint32_t>(ids.begin(), ids.begin() + 7)), (std::vector<uint32_t>{0, 1, 2, 2, 3, 5, 4}));
}

TEST_F(CameraTest, StreamFaults)
{
    openStream();
    // The last number is the block whose leader gets the status, so leader 1 stays at 0. The
    // second fault lets two frames out and holds back the rest.
    ASSERT_EQ(ask("fault leader-status 0x8001 2"), "ok");
    ASSERT_EQ(ask("fault drop-after 2"), "ok");
    auto out = grab(3);
    auto fs = frames(out, false);
    EXPECT_EQ(get16(&out[0].data[0]), 0) << "block 1 leader";
    ASSERT_EQ(fs.size(), 2u) << "nothing of the third frame";
    size_t leaders = 0;
    for (auto& p : out)
        if ((p.data[4] & 0x0F) == 1) {
            ++leaders;
            EXPECT_EQ(get16(p.data.data()), get16(&p.data[2]) == 2 ? 0x8001 : 0);
        }
    EXPECT_EQ(leaders, 2u);
    // The camera still counts the third frame, although none of its packets were sent.
    EXPECT_EQ(ask("frames"), "ok 3");
}

TEST_F(CameraTest, ControlFaults)
{
    ASSERT_EQ(ask("fault silent on"), "ok");
    auto d = cmd(0x0080, {0, 0, 9, 0});
    cam->onGvcp(d.data(), d.size(), kHost, now);
    EXPECT_TRUE(net.take().empty());
    ASSERT_EQ(ask("fault silent off"), "ok");

    // A lost write neither acts nor is answered; reads pass, and the write
    // after the lost ones acts.
    uint32_t const width = read(reg::Width);
    ASSERT_EQ(ask("fault lose-writes 1"), "ok");
    // This read must not use up the one write that is to be lost; the write after it still is.
    read(reg::Height);
    std::vector<uint8_t> pl;
    put32(pl, reg::Width);
    put32(pl, 320);
    auto lost = cmd(0x0082, pl);
    cam->onGvcp(lost.data(), lost.size(), kHost, now);
    EXPECT_TRUE(net.take().empty());
    EXPECT_EQ(read(reg::Width), width);
    EXPECT_EQ(write(reg::Width, 320), 0);
    EXPECT_EQ(read(reg::Width), 320u);
    EXPECT_EQ(ask("count write-lost"), "ok 1");

    // With an address the fault covers that register alone, here Width; without one, as in the
    // readreg line below, it covers the whole command.
    ASSERT_EQ(ask("fault status writereg 0x8006 0x20000"), "ok");
    EXPECT_EQ(write(reg::Width, 320), 0x8006);
    EXPECT_EQ(write(reg::Height, 240), 0) << "only the named address";
    ASSERT_EQ(ask("fault status readreg 0x8FFF"), "ok");
    EXPECT_EQ(readRegs({0x0900}).status, 0x8FFF);
    // Has to be cleared first, or the register writes in openStream could meet the forced status.
    ASSERT_EQ(ask("fault status off"), "ok");

    openStream();
    ASSERT_EQ(ask("fault refuse-scps on"), "ok");
    EXPECT_EQ(write(0x0D04, 0xC0000000 | 1500), 0x8004);
    EXPECT_TRUE(net.take().empty());
    ASSERT_EQ(ask("fault refuse-scps off"), "ok");
    // Unlike refuse-scps, the write is accepted with status 0 but no test packet follows, so a
    // host has to notice the silence.
    ASSERT_EQ(ask("fault no-test-packets on"), "ok");
    EXPECT_EQ(write(0x0D04, 0xC0000000 | 1500), 0);
    EXPECT_TRUE(net.take().empty());

    ASSERT_EQ(ask("fault short-discovery 40"), "ok");
    d = cmd(0x0002, {}, 0x1005, 0x11);
    cam->onGvcp(d.data(), d.size(), kHost, now);
    auto out = net.take();
    ASSERT_EQ(out.size(), 1u);
    // The datagram is cut to 40 bytes while its header still claims a payload of 248, so a
    // receiver that trusts the header would read past the end.
    EXPECT_EQ(out[0].data.size(), 40u);
    EXPECT_EQ(get16(&out[0].data[4]), 248);

    ASSERT_EQ(ask("fault readmem-lie 100"), "ok");
    Ack m = readMem(0x48, 32);
    // The real payload has 36 bytes, 4 of address and 32 of data. The header claims 100 more.
    EXPECT_EQ(m.length, 136);
    EXPECT_EQ(m.payload.size(), 36u);
    ASSERT_EQ(ask("fault readmem-lie off"), "ok");

    ASSERT_EQ(ask("fault huge-url on"), "ok");
    EXPECT_NE(readBlob(0x0200, 512).find(";7FFFFFF0"), std::string::npos);
    ASSERT_EQ(ask("fault clear"), "ok");
    EXPECT_EQ(readBlob(0x0200, 512).find(";7FFFFFF0"), std::string::npos);

    ASSERT_EQ(ask("fault lose-control"), "ok");
    EXPECT_EQ(read(0x0A00), 0u);
    EXPECT_EQ(ask("fault bogus"), "err unknown fault bogus");
}

// ---------------------------------------------------------------------------
// Message channel

// The faults the older SDK's transport tests ask for: test packets capped
// below the link, a stale acknowledge in place of an answer, control held
// by another host, and the record of SCPS writes.
TEST_F(CameraTest, TransportFaultsForTheOlderSdk)
{
    openStream();
    auto fire = [&](uint32_t value) {
        std::vector<uint8_t> pl;
        put32(pl, 0x0D04);
        put32(pl, value);
        auto d = cmd(0x0082, pl);
        cam->onGvcp(d.data(), d.size(), kHost, now);
        size_t stream = 0;
        for (auto& p : net.take())
            stream += p.via == Via::Stream ? 1 : 0;
        return stream;
    };
    EXPECT_EQ(ask("scps-writes clear"), "ok");
    EXPECT_EQ(ask("fault test-packet-max 4512"), "ok");
    // A packet of exactly the cap still goes out; one 4 bytes larger does not.
    EXPECT_EQ(fire(0xC0000000 | 4512), 1u);
    EXPECT_EQ(fire(0xC0000000 | 4516), 0u);
    // The values are kept as written, with the upper two bits. The write that brought no test
    // packet is listed too.
    EXPECT_EQ(ask("scps-writes"), "ok 0xC00011A0 0xC00011A4");
    EXPECT_EQ(ask("fault test-packet-max off"), "ok");
    EXPECT_EQ(fire(0xC0000000 | 4516), 1u);

    EXPECT_EQ(ask("fault stray-ack 1"), "ok");
    Ack stale = readRegs({0x0A00});
    // The stale acknowledge has the id before the request's, 0x1000 for 0x1001, and comes in place
    // of the answer. The fault was set for one, so the next read is answered normally.
    EXPECT_EQ(stale.id, 0x1000);
    Ack fresh = readRegs({0x0A00});
    EXPECT_EQ(fresh.id, 0x1001);
    EXPECT_EQ(ask("count stray-ack-sent"), "ok 1");

    // The spray goes to whoever sent the last command, at its rate, the
    // same datagrams for the same seed.
    auto sprayed = [&](const std::string& seed) {
        EXPECT_EQ(ask("fault spray 100 seed " + seed), "ok");
        // Makes kHost the sender of the last command, and so the target of the spray.
        read(0x0A00);
        std::vector<std::vector<uint8_t>> out;
        // The loop steps its own time and leaves now alone, so all three runs cover the same
        // second. With both ends included, 100 a second gives 100 or 101 datagrams.
        for (uint64_t t = now; t <= now + 1000; t += 5) {
            cam->tick(t);
            for (auto& p : net.take()) {
                EXPECT_EQ(p.via, Via::Control);
                EXPECT_EQ(p.to, kHost);
                out.push_back(p.data);
            }
        }
        EXPECT_EQ(ask("fault spray off"), "ok");
        return out;
    };
    const auto first = sprayed("5"), again = sprayed("5"), other = sprayed("6");
    EXPECT_GE(first.size(), 100u);
    EXPECT_LE(first.size(), 101u);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    size_t acks = 0;
    for (auto& d : first)
        acks += d.size() >= 8 && (get16(&d[2]) & 1) == 1;
    EXPECT_GT(acks, 20u) << "some look like acknowledges";
    EXPECT_EQ(ask("fault spray 0"), "err spray PER_SECOND [seed N] | off");

    EXPECT_EQ(ask("fault held-elsewhere on"), "ok");
    // Refused even though kHost took control in openStream. Reading the register shows it as held.
    EXPECT_EQ(write(0x0A00, 2), 0x8006);
    EXPECT_EQ(read(0x0A00), 2u);
    EXPECT_EQ(ask("fault held-elsewhere off"), "ok");
    EXPECT_EQ(write(0x0A00, 2), 0);
}

TEST_F(CameraTest, EventsGoToTheMessageChannelAndAcksAreCounted)
{
    EXPECT_EQ(ask("event 0x9001"), "err message channel is closed");
    ASSERT_EQ(write(0x0B10, kHost.ip), 0);
    ASSERT_EQ(write(0x0B00, 51000), 0);
    // The answer gives the id of the datagram, which the acknowledges below refer to.
    ASSERT_EQ(ask("event 0x9001 3"), "ok 1");
    ASSERT_EQ(ask("event 0x9002 2 ext"), "ok 2");
    ASSERT_EQ(ask("eventdata 0x9003 00000007"), "ok 3");
    auto out = net.take();
    ASSERT_EQ(out.size(), 3u);
    for (auto& p : out) {
        EXPECT_EQ(p.via, Via::Message);
        EXPECT_EQ(p.to, (Endpoint{kHost.ip, 51000}));
    }
    EXPECT_EQ(out[0].data[1], 0x01);
    EXPECT_EQ(get16(&out[0].data[2]), 0x00C0);
    // Three events of 16 bytes each. The extended datagram has the same length from two events of
    // 24 bytes.
    EXPECT_EQ(get16(&out[0].data[4]), 48);
    // Past the 8-byte header and the first event, this is the id of the second event, which shows
    // that the event is really repeated.
    EXPECT_EQ(get16(&out[0].data[8 + 16 + 2]), 0x9001);
    EXPECT_EQ(out[1].data[1], 0x11);
    EXPECT_EQ(get16(&out[1].data[4]), 48);
    EXPECT_EQ(get16(&out[2].data[2]), 0x00C2);
    // An event of 16 bytes followed by the 4 data bytes given on the line.
    EXPECT_EQ(get16(&out[2].data[4]), 20);
    EXPECT_EQ(get32(&out[2].data[8 + 16]), 7u);

    // Acknowledges 1 and 3 as they should be, then 3 again and an unknown 9. Event 2 is left out
    // so that its retries can be watched below.
    for (uint16_t id : {1, 3, 3, 9}) {
        std::vector<uint8_t> ack;
        put16(ack, 0);
        put16(ack, id == 3 ? 0x00C3 : 0x00C1);
        put16(ack, 0);
        put16(ack, id);
        cam->onMessageChannel(ack.data(), ack.size(), kHost, now);
    }
    EXPECT_EQ(cam->count("eventack"), 1u);
    EXPECT_EQ(cam->count("eventdataack"), 1u);
    EXPECT_EQ(cam->count("stray-ack"), 2u) << "a repeated and an unknown acknowledge";

    // Event 2 was never acknowledged: it goes again after the time-out
    // (300 ms), as often as the retry count (2) says, then is given up.
    for (int i = 0; i < 4; ++i) {
        now += 300;
        cam->tick(now);
    }
    out = net.take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(get16(&out[0].data[6]), 2);
    EXPECT_EQ(cam->count("event-retry"), 2u);
    EXPECT_EQ(cam->count("event-unacknowledged"), 1u);
}

// ---------------------------------------------------------------------------
// Firmware upgrade

class UpgradeTest : public CameraTest {
protected:
    const Endpoint kServer{kHost.ip, 69};
    // A TFTP server answers from a new port and not from 69, so the two endpoints differ in their
    // port.
    const Endpoint kTransfer{kHost.ip, 41234};

    // The identifier is the serial number padded with zeros to 16 bytes. It matches a camera with
    // the default serial and fold values, which is what every test here uses.
    uint32_t password()
    {
        uint8_t id[16] = {0};
        std::memcpy(id, "SIM0001", 7);
        return upgradePassword(id, Options().foldStart, Options().foldRotate);
    }
    // Writes the password, then the server address, then the command. The last write goes around
    // exchange because it may bring a read request as well as its acknowledge. Returns the
    // acknowledge's status, or 0xFFFF if there was none; rrq stays as it was when no request was
    // sent.
    uint16_t command(uint32_t pw)
    {
        EXPECT_EQ(write(reg::UpgradePassword, pw), 0);
        std::vector<uint8_t> pl;
        put32(pl, reg::UpgradeServer);
        const char server[16] = "192.168.77.1";
        pl.insert(pl.end(), server, server + 16);
        EXPECT_EQ(exchange(cmd(0x0086, pl)).status, 0);
        std::vector<uint8_t> w;
        put32(w, reg::UpgradeCommand);
        put32(w, 1);
        auto d = cmd(0x0082, w);
        cam->onGvcp(d.data(), d.size(), kHost, now);
        auto out = net.take();
        for (auto& p : out)
            if (p.via == Via::Tftp)
                rrq = p;
        for (auto& p : out)
            if (p.via == Via::Control)
                return parseAck(p).status;
        return 0xFFFF;
    }
    // Sends one data packet, opcode 3, and returns what the camera sent in reply. The bytes depend
    // on the block number, so different blocks have different content.
    std::vector<Packet> data(uint16_t block, size_t bytes, const Endpoint& from)
    {
        std::vector<uint8_t> d;
        put16(d, 3);
        put16(d, block);
        for (size_t i = 0; i < bytes; ++i)
            d.push_back(static_cast<uint8_t>(block * 7 + i));
        cam->onTftp(d.data(), d.size(), from, now);
        return net.take();
    }
    Packet rrq;
};

TEST_F(UpgradeTest, PasswordFoldOfTheIdentifier)
{
    uint8_t zero[16] = {0};
    // Sixteen turns of one bit are a turn by 16: bit 31 of 0x80000001 moves to bit 15 and bit 0 to
    // bit 16, which gives 0x00018000.
    EXPECT_EQ(upgradePassword(zero, 0x80000001, 1), 0x00018000u) << "sixteen turns by one bit";
    uint8_t ones[16];
    std::memset(ones, 1, 16);
    EXPECT_EQ(upgradePassword(ones, 0, 0), 0u) << "an even count of equal bytes cancels";
    uint8_t last[16] = {0};
    last[15] = 0xAB;
    // Each byte goes in after the turn of its step, so the last one is not shifted. If the turn
    // came afterwards, the result would be 0xAB0.
    EXPECT_EQ(upgradePassword(last, 0, 4), 0xABu);
    EXPECT_EQ(
        ask("password"), "ok 0x" + [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%X", password());
            return std::string(b);
        }());
}

TEST_F(UpgradeTest, WrongPasswordIsRefused)
{
    EXPECT_EQ(command(password() ^ 1), 0x8006);
    EXPECT_EQ(read(reg::UpgradeProgress), 2u);
    EXPECT_TRUE(rrq.data.empty());
}

TEST_F(UpgradeTest, FetchesTheFileBlockByBlock)
{
    ASSERT_EQ(command(password()), 0);
    EXPECT_EQ(rrq.to, kServer);
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // the f of firmware is one. sizeof counts the closing zero, which the request needs after
    // "octet".
    const uint8_t expect[] = "\x00\x01"
                             "firmware.bin\0octet";
    EXPECT_EQ(rrq.data, std::vector<uint8_t>(expect, expect + sizeof expect));
    EXPECT_EQ(read(reg::UpgradeProgress) & 0xFF, 4u);

    // The first block tells the camera the server's transfer port. Data from another port on the
    // same host is then ignored without an answer.
    auto out = data(1, 512, kTransfer);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].to, kTransfer) << "acknowledged to the server's transfer port";
    EXPECT_EQ(out[0].data, (std::vector<uint8_t>{0, 4, 0, 1}));
    EXPECT_TRUE(data(2, 100, Endpoint{kHost.ip, 9999}).empty()) << "a stranger's data";
    out = data(1, 512, kTransfer);
    ASSERT_EQ(out.size(), 1u) << "a repeated block is acknowledged again";
    // A block of fewer than 512 bytes ends the transfer. A file whose length is a multiple of 512
    // therefore needs an empty last block.
    out = data(2, 0, kTransfer);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(cam->tftpState(), "done");
    // Still 512: the repeated block 1 was acknowledged but not added a second time.
    EXPECT_EQ(cam->tftpData().size(), 512u);
    // The byte above the state holds the percentage: 0x64 is 100. The state in the low byte is
    // back to 0.
    EXPECT_EQ(read(reg::UpgradeProgress), 0x6400u);
    // Lists the blocks taken from the server, including the repeat, but not the stranger's block
    // 2.
    EXPECT_EQ(ask("tftp-blocks"), "ok 1 1 2");
}

TEST_F(UpgradeTest, TftpFaults)
{
    ASSERT_EQ(ask("fault tftp repeat-ack"), "ok");
    ASSERT_EQ(command(password()), 0);
    data(1, 512, kTransfer);
    auto out = data(2, 512, kTransfer);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, (std::vector<uint8_t>{0, 4, 0, 1})) << "block 1 acknowledged again";
    out = data(2, 512, kTransfer);
    EXPECT_EQ(out[0].data, (std::vector<uint8_t>{0, 4, 0, 2}));
    data(3, 10, kTransfer);
    // 512 + 512 + 10. Block 2 arrived twice because of the false acknowledge, yet it is stored
    // once.
    EXPECT_EQ(cam->tftpData().size(), 1034u);

    struct Case {
        const char* fault;
        std::string state;
    } cases[] = {{"error", "failed"}, {"stop-half", "stopped"}};
    for (const Case& c : cases) {
        make(Options());
        ASSERT_EQ(ask(std::string("fault tftp ") + c.fault), "ok");
        ASSERT_EQ(command(password()), 0);
        data(1, 512, kTransfer);
        out = data(2, 512, kTransfer);
        EXPECT_EQ(cam->tftpState(), c.state) << c.fault;
    }

    make(Options());
    ASSERT_EQ(ask("fault tftp dotdot"), "ok");
    ASSERT_EQ(command(password()), 0);
    // Skips the 2 opcode bytes and takes the 15 characters of the name.
    EXPECT_EQ(std::string(rrq.data.begin() + 2, rrq.data.begin() + 17), "../firmware.bin");
    make(Options());
    ASSERT_EQ(ask("fault tftp unterminated"), "ok");
    ASSERT_EQ(command(password()), 0);
    // 2 opcode bytes and the 12 characters of firmware.bin, with neither a closing zero nor a
    // mode.
    EXPECT_EQ(rrq.data.size(), 14u);
    EXPECT_NE(rrq.data.back(), 0);
}

TEST_F(CameraTest, PaceMaxSendsFramesBackToBack)
{
    ASSERT_EQ(write(reg::Width, 64), 0);
    ASSERT_EQ(write(reg::Height, 8), 0);
    openStream();
    EXPECT_EQ(ask("pace fast"), "err pace max | rate");
    // At the frame rate the next frame is due a period later; flat out at
    // once, and every frame of the count goes without time passing.
    ASSERT_EQ(write(reg::AcquisitionMode, 0), 0);
    ASSERT_EQ(write(reg::AcquisitionStart, 1), 0);
    cam->tick(now);
    // The first tick sent a frame, so a second one at the same time must name a later time for the
    // next.
    EXPECT_GT(cam->tick(now), now);
    net.take();
    // Stops the running acquisition before the pace and the mode change; the packets sent so far
    // were already thrown away.
    ASSERT_EQ(write(reg::AcquisitionStop, 1), 0);
    ASSERT_EQ(ask("pace max"), "ok");
    ASSERT_EQ(write(reg::AcquisitionMode, 2), 0);
    ASSERT_EQ(write(reg::AcquisitionFrameCount, 5), 0);
    ASSERT_EQ(write(reg::AcquisitionStart, 1), 0);
    for (int i = 0; i < 5 && cam->acquiring(); ++i) {
        const uint64_t next = cam->tick(now);
        // The last tick ends the acquisition, and the time it returns no longer refers to a frame,
        // so it is not checked.
        if (cam->acquiring()) {
            EXPECT_LE(next, now);
        }
    }
    EXPECT_FALSE(cam->acquiring());
    EXPECT_EQ(frames(net.take(), false).size(), 5u);
    ASSERT_EQ(ask("pace rate"), "ok");
}

}  // namespace
}  // namespace gvcamsim
