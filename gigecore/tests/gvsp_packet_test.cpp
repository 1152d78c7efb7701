/*
 * Builds GVSP packets byte by byte and checks which ones the parsing functions accept. The helpers
 * stack up: put16 and put32 append numbers, header makes the common 8 bytes, and leader adds an
 * image description to them. The first two tests feed such packets to the parsers, and belongs
 * chains two of those calls as a receiver would. The last test needs no packet: it passes sizes
 * straight to gvspImageFits.
 */
#include "gigecore/GvspPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace GigeCore;

namespace {

// High byte first, the network's order. The casts drop whatever lies above 16 bits, so 0x11223344
// passed here would append 33 44.
void put16(std::vector<unsigned char>& p, std::uint32_t v)
{
    p.push_back(static_cast<unsigned char>(v >> 8));
    p.push_back(static_cast<unsigned char>(v));
}
void put32(std::vector<unsigned char>& p, std::uint32_t v)
{
    put16(p, v >> 16);
    put16(p, v & 0xFFFF);
}

std::vector<unsigned char> header(int format, std::uint32_t id, std::uint16_t block = 7)
{
    std::vector<unsigned char> p;
    put16(p, 0);
    put16(p, block);
    // The packet id takes 24 bits after the format byte: its top 8 here, its low 16 next. Id
    // 0x012345 goes out as 01 23 45.
    p.push_back(static_cast<unsigned char>(format));
    p.push_back(static_cast<unsigned char>(id >> 16));
    put16(p, id & 0xFFFF);
    return p;
}

std::vector<unsigned char> leader(std::uint32_t width, std::uint32_t height, std::uint32_t id = 0)
{
    std::vector<unsigned char> p = header(gvspLeader, id);
    put16(p, 0);
    put16(p, 1);
    put32(p, 0x11223344);
    put32(p, 0x55667788);
    put32(p, 0x01080001);  // 8 bits a pixel
    // With the 8 header bytes, 4 bytes of zero and one, 8 of time stamp and 4 of format before it,
    // the width ends at byte 28 and the height at byte 32. The tests cut at 8 + 20, which loses
    // the whole height, and at 8 + 23, which loses only its last byte.
    put32(p, width);
    put32(p, height);
    put32(p, 0);
    put32(p, 0);
    put32(p, 0);
    return p;
}

bool belongs(std::vector<unsigned char> const& p, unsigned int packetSize = 1416, std::uint32_t maxId = 10)
{
    // The header must parse first, since h is what the second check judges by. A false does not
    // tell which of the two refused.
    GvspHeader h;
    return parseGvspHeader(p.data(), static_cast<unsigned int>(p.size()), h) &&
           gvspPacketCanBelong(p.data(), static_cast<unsigned int>(p.size()), h, packetSize, maxId);
}

}  // namespace

TEST(GvspPacket, LeaderFieldsAndShortLeaders)
{
    std::vector<unsigned char> p = leader(640, 480);
    GvspHeader h;
    ASSERT_TRUE(parseGvspHeader(p.data(), static_cast<unsigned int>(p.size()), h));
    GvspLeader l;
    ASSERT_TRUE(parseGvspLeader(p.data(), static_cast<unsigned int>(p.size()), h, l));
    EXPECT_EQ(0x1122334455667788u, l.timeStamp);
    EXPECT_EQ(640u, l.width);
    EXPECT_EQ(480u, l.height);
    EXPECT_EQ(0x01080001u, l.pixelFormat);
    // An image leader cut before its height is no leader.
    EXPECT_FALSE(parseGvspLeader(p.data(), 8 + 23, h, l));
}

TEST(GvspPacket, WhichPacketsCanBelongToAFrame)
{
    std::vector<unsigned char> payload = header(gvspPayload, 3);
    payload.resize(payload.size() + 100, 0xAB);
    std::vector<unsigned char> trailer = header(gvspTrailer, 9);
    put16(trailer, 0);
    put16(trailer, 1);
    put32(trailer, 480);
    std::vector<unsigned char> unknown = header(7, 2);
    // Filled up to 32 bytes after the header, so that the packet is not refused for being empty.
    unknown.resize(40);
    std::vector<unsigned char> emptyPayload = header(gvspPayload, 2);
    std::vector<unsigned char> block0 = header(gvspPayload, 2, 0);
    block0.resize(40);
    std::vector<unsigned char> longPayload = header(gvspPayload, 2);
    // One byte over belongs' default packet size of 1416, header included.
    longPayload.resize(1417);
    std::vector<unsigned char> cutLeader = leader(64, 48);
    cutLeader.resize(8 + 20);
    struct Case {
        char const* what;
        std::vector<unsigned char> packet;
        // Hides the function of the same name only inside Case; the loop below still calls the
        // function.
        bool belongs;
    } const cases[] = {
        {"leader", leader(64, 48), true},
        {"payload", payload, true},
        {"trailer", trailer, true},
        {"leader with a packet id", leader(64, 48, 4), false},
        {"leader cut short", cutLeader, false},
        {"unknown format", unknown, false},
        {"payload without data", emptyPayload, false},
        {"block id 0", block0, false},
        {"longer than the channel's packets", longPayload, false},
        {"payload id beyond the frame", header(gvspPayload, 10), false},
        {"trailer id beyond the frame", header(gvspTrailer, 11), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.belongs, belongs(c.packet)) << c.what;
}

TEST(GvspPacket, ImageMustLieInsideTheBytesReceived)
{
    // The second byte of the three known formats is their bits a pixel: 0x08 is 8, 0x10 is 16 and
    // 0x0C is 12, so 640x480 needs 307200, 614400 and 460800 bytes.
    std::uint32_t const mono8 = 0x01080001, mono16 = 0x01100007, mono12p = 0x010C0047, unknown = 0x12;
    struct Case {
        std::uint32_t width, height, format;
        // In 32 bits the two forged sizes would wrap to 256 and to 0 pixels and seem to fit in
        // 68200 bytes. The unknown format passes with 384 bytes for 64x48, which is one bit for
        // each of its 3072 pixels.
        std::uint64_t received, payload;
        bool fits;
        // With chunk data after the image, more may come than the image.
        bool withChunks = false;
    } const cases[] = {
        {640, 480, mono8, 640 * 480, 640 * 480, true},
        {640, 480, mono8, 640 * 480 - 1, 640 * 480, false},
        {640, 480, mono16, 640 * 480, 640 * 480 * 2, false},
        {640, 480, mono12p, 640 * 480 * 3 / 2, 640 * 480 * 3 / 2, true},
        {64, 48, unknown, 384, 5000, true},
        {64, 48, unknown, 4000, 5000, true},
        // A forged leader: the product must not wrap to something small.
        {4294967280u, 4294967280u, mono8, 68200, 68200, false},
        {65536, 65536, 0x01200000, 68200, 68200, false},
        // More received than negotiated.
        {10, 10, mono8, 200, 100, false},
        // No image at all, or a smaller one than came.
        {0, 0, mono8, 0, 100, false},
        {0, 4294967295u, mono8, 0, 100, false},
        {0, 2147483647u, mono8, 3072, 3072, false},
        {1, 1, mono8, 3072, 3072, false},
        {1, 1, mono8, 3072, 3072, true, true},
        {32, 48, mono8, 32 * 48 + 64, 3072, true, true},
        {64, 48, mono8, 32 * 48, 3072, false, true},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.fits, gvspImageFits(c.width, c.height, c.format, c.received, c.payload, !c.withChunks))
            << c.width << "x" << c.height << " over " << c.received << (c.withChunks ? " with chunks" : "");
}
