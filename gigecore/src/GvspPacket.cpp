/*
 * Decodes GVSP packets, whose fields are big-endian, and judges whether they and the frames they
 * build are plausible. parseGvspHeader has to run first: the headerLength it sets is where the
 * leader and trailer parsers find the body. gvspPacketCanBelong then checks a parsed header
 * against what is known of the stream, using those parsers for leaders and trailers. gvspImageFits
 * and walkChunks work later, on the byte count or the bytes of a whole payload. Nothing is kept
 * between calls.
 */
#include "gigecore/GvspPacket.h"

namespace GigeCore {

namespace {

std::uint16_t be16(unsigned char const* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t be32(unsigned char const* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint64_t be64(unsigned char const* p) { return (std::uint64_t(be32(p)) << 32) | be32(p + 4); }

unsigned int bodyLength(unsigned int length, GvspHeader const& header)
{
    // A packet shorter than its header counts as an empty body; a plain subtraction would wrap to
    // a huge length and pass the size checks.
    return length > header.headerLength ? length - header.headerLength : 0;
}

// Leader bytes after the header: payload type and time stamp for every
// payload; pixel format, width and height as well for an image.
unsigned int leaderNeeds(std::uint16_t payloadType) { return (payloadType & gvspPayloadImage) ? 24u : 12u; }

}  // namespace

bool parseGvspHeader(unsigned char const* data, unsigned int length, GvspHeader& header)
{
    if (!data || length < 8)
        return false;
    header.status = be16(data);
    // The top bit of byte 4 selects the layout and the low four bits the format: 0x83 means
    // extended ids and format 3. Extended ids take a 20-byte header, the others fit in 8.
    header.extendedIds = (data[4] & 0x80) != 0;
    header.format = data[4] & 0x0F;
    if (header.extendedIds) {
        // The status and format are already written at this point, so after false the header must
        // not be used.
        if (length < 20)
            return false;
        header.blockId = be64(data + 8);
        header.packetId = be32(data + 16);
        header.headerLength = 20;
    } else {
        header.blockId = be16(data + 2);
        header.packetId = (std::uint32_t(data[5]) << 16) | (std::uint32_t(data[6]) << 8) | data[7];
        header.headerLength = 8;
    }
    return true;
}

bool parseGvspLeader(unsigned char const* data, unsigned int length, GvspHeader const& header, GvspLeader& leader)
{
    unsigned int const n = bodyLength(length, header);
    // Cleared first, so that a refused packet leaves no values of an earlier leader behind.
    leader = GvspLeader();
    if (!data || n < 4)
        return false;
    unsigned char const* p = data + header.headerLength;
    leader.payloadType = be16(p + 2);
    if (n < leaderNeeds(leader.payloadType))
        return false;
    leader.timeStamp = be64(p + 4);
    if (leader.payloadType & gvspPayloadImage) {
        leader.pixelFormat = be32(p + 12);
        leader.width = be32(p + 16);
        leader.height = be32(p + 20);
    }
    return true;
}

bool parseGvspTrailer(unsigned char const* data, unsigned int length, GvspHeader const& header, GvspTrailer& trailer)
{
    unsigned int const n = bodyLength(length, header);
    trailer = GvspTrailer();
    if (!data || n < 4)
        return false;
    trailer.payloadType = be16(data + header.headerLength + 2);
    // The chunk length is counted back from the packet's end: 8 bytes for an extended chunk, 4 for
    // a plain one. With the shortest bodies allowed, 12 and 8 bytes, both land at body offset 4.
    if (trailer.payloadType & gvspPayloadExtendedChunk) {
        if (n < 12)
            return false;
        trailer.hasChunkLength = true;
        trailer.chunkLength = be32(data + length - 8);
    } else if (trailer.payloadType == gvspPayloadChunk) {
        if (n < 8)
            return false;
        trailer.hasChunkLength = true;
        trailer.chunkLength = be32(data + length - 4);
    }
    return true;
}

bool gvspPacketCanBelong(unsigned char const* data, unsigned int length, GvspHeader const& header,
                         unsigned int packetSize, std::uint32_t maxPacketId)
{
    // A packetSize of 0 turns the size check off.
    if (header.blockId == 0 || (packetSize != 0 && length > packetSize))
        return false;
    switch (header.format) {
    case gvspLeader: {
        GvspLeader leader;
        return header.packetId == 0 && parseGvspLeader(data, length, header, leader);
    }
    case gvspTrailer: {
        GvspTrailer trailer;
        return header.packetId >= 1 && header.packetId <= maxPacketId &&
               parseGvspTrailer(data, length, header, trailer);
    }
    // The last id is left to the trailer: with maxPacketId 100, payload packets run from 1 to 99,
    // while a trailer may have 1 to 100.
    case gvspPayload: return header.packetId >= 1 && header.packetId < maxPacketId && length > header.headerLength;
    default: return false;
    }
}

bool gvspImageFits(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFormat, std::uint64_t bytesReceived,
                   std::uint64_t payloadSize, bool imageAlone)
{
    if (width == 0 || height == 0 || (payloadSize != 0 && bytesReceived > payloadSize))
        return false;
    // The pixel format gives a pixel's bits in its bits 16 to 23; a format
    // that does not is taken at one bit a pixel, the least any image holds.
    std::uint64_t bits = (pixelFormat >> 16) & 0xFF;
    bool const bitsKnown = bits != 0;
    if (!bitsKnown)
        bits = 1;
    // Products checked against the limit before they are taken: a forged
    // leader's 2^32 x 2^32 must not wrap to something small.
    std::uint64_t const limitBits = bytesReceived * 8u;
    std::uint64_t const pixels = std::uint64_t(width) * height;
    if (pixels / width != height || bits > limitBits / pixels)
        return false;
    // Rounded up to whole bytes: 3 pixels of 12 bits are 36 bits and need 5 bytes.
    std::uint64_t const imageBytes = (pixels * bits + 7) / 8;
    return imageAlone && bitsKnown ? imageBytes == bytesReceived : imageBytes <= bytesReceived;
}

bool gvspPacketGone(std::uint16_t status) { return status == 0x800C || status == 0x8011 || status == 0x8012; }

// Each chunk is followed by its id and length, so the walk goes from the end to the front and the
// pieces come out last first. With 30 bytes and a last length of 4, that piece starts at 18; a
// length of 10 before it then starts at 0. No data at all is whole, with no pieces.
ChunkLayout walkChunks(unsigned char const* data, std::uint32_t size, std::uint32_t payloadType,
                       std::vector<ChunkPiece>& pieces)
{
    pieces.clear();
    std::uint32_t remaining = data ? size : 0;
    while (remaining > 0) {
        if (remaining < 8)
            return ChunkLayout::broken;
        std::uint32_t const length = be32(data + remaining - 4);
        std::uint32_t const id = be32(data + remaining - 8);
        // Compared without adding 8 to length, which could overflow; remaining is at least 8 here.
        if (length > remaining - 8)
            return ChunkLayout::broken;
        remaining -= 8 + length;
        if (pieces.size() == chunkMaxPieces) {
            pieces.clear();
            return ChunkLayout::tooMany;
        }
        ChunkPiece piece = {gvspPayloadChunk, id, length, remaining};
        // A plain chunk payload marks its image by id. In an extended one the frontmost chunk,
        // with no room for another before it, takes the payload type without the extended bit.
        if (payloadType == gvspPayloadChunk && id == chunkImageId)
            piece.kind = gvspPayloadImage;
        else if ((payloadType & gvspPayloadExtendedChunk) && remaining < 8)
            piece.kind = payloadType & ~std::uint32_t(gvspPayloadExtendedChunk);
        pieces.push_back(piece);
    }
    return ChunkLayout::whole;
}

}  // namespace GigeCore
