#pragma once

// Reading GVSP packets as a camera sends them, and deciding what a packet
// and a finished frame may be trusted with. Nothing here keeps state.

#include <cstdint>
#include <cstring>
#include <vector>

namespace GigeCore {

enum : std::uint8_t { gvspLeader = 1, gvspTrailer = 2, gvspPayload = 3 };

enum : std::uint16_t { gvspPayloadImage = 1, gvspPayloadChunk = 4, gvspPayloadExtendedChunk = 0x4000 };

struct GvspHeader {
    std::uint16_t status;
    bool extendedIds;
    std::uint8_t format;
    std::uint64_t blockId;
    std::uint32_t packetId;
    unsigned int headerLength;
};

// False when the packet is shorter than its header.
bool parseGvspHeader(unsigned char const* data, unsigned int length, GvspHeader& header);

struct GvspLeader {
    std::uint16_t payloadType;
    std::uint64_t timeStamp;
    // Image payloads (payload type bit 0) only; 0 otherwise.
    std::uint32_t pixelFormat;
    std::uint32_t width;
    std::uint32_t height;
};

// False when the leader is too short for the fields its payload type carries.
bool parseGvspLeader(unsigned char const* data, unsigned int length, GvspHeader const& header, GvspLeader& leader);

struct GvspTrailer {
    std::uint16_t payloadType;
    // Chunk payloads: the chunk data length the trailer gives.
    bool hasChunkLength;
    std::uint32_t chunkLength;
};

// False when the trailer is too short for the fields its payload type carries.
bool parseGvspTrailer(unsigned char const* data, unsigned int length, GvspHeader const& header, GvspTrailer& trailer);

// Whether a packet can be part of a frame on a channel of packetSize bytes
// (GVSP header included, 0 when not known) whose frames have at most
// maxPacketId as their last packet id: a known format with the packet id
// its format allows, and long enough for what it carries. A packet that
// fails this is dropped before it can open, close or disturb any frame.
bool gvspPacketCanBelong(unsigned char const* data, unsigned int length, GvspHeader const& header,
                         unsigned int packetSize, std::uint32_t maxPacketId);

// Whether a finished image frame's leader agrees with what arrived: an
// image of some width and some height, its size as its pixel size claims
// it lying inside the bytes received (equal to them when the payload is
// the image alone and the pixel size is known), and those inside the
// negotiated payload size. A frame that disagrees is damaged, never good.
bool gvspImageFits(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFormat, std::uint64_t bytesReceived,
                   std::uint64_t payloadSize, bool imageAlone);

// The status values of a resend answer for a packet the camera no longer has.
bool gvspPacketGone(std::uint16_t status);

// The chunk data of a frame: pieces laid end to end, each followed by its
// id and its length, so that a frame is read from its end. Lengths come
// from the camera: the walk never leaves the bytes it is given.
enum : std::uint32_t { chunkImageId = 0x617D18DB };

// Pieces a frame may carry; a walk that finds more is no chunk layout.
enum : unsigned int { chunkMaxPieces = 1024 };

// One piece: its kind (1 the image, 4 other chunk data; for an extended
// chunk payload the first piece has the payload's own kind), id, length
// and where its bytes start.
struct ChunkPiece {
    std::uint32_t kind;
    std::uint32_t chunkId;
    std::uint32_t length;
    std::uint32_t offset;
};

enum class ChunkLayout {
    whole,
    // A length claims more than lies before its trailer, or fewer bytes
    // than a trailer are left: the pieces read before it stay.
    broken,
    // More than chunkMaxPieces pieces: none is kept.
    tooMany
};

// The pieces of size bytes at data of a frame of payloadType (a chunk
// payload: 4, or the extended-chunk bit 0x4000 with the payload's own kind),
// from the last to the first.
ChunkLayout walkChunks(unsigned char const* data, std::uint32_t size, std::uint32_t payloadType,
                       std::vector<ChunkPiece>& pieces);

// The same walk into a transport's own chunk records (with chunkId, length
// and data; setKind(record, kind) gives the kind): of size bytes at data,
// no more than held of them.
template <class Record, class SetKind>
ChunkLayout walkChunksInto(unsigned char* data, std::uint32_t size, std::uint32_t held, std::uint32_t payloadType,
                           std::vector<Record>& records, SetKind setKind)
{
    std::vector<ChunkPiece> pieces;
    ChunkLayout const layout = walkChunks(data, size < held ? size : held, payloadType, pieces);
    records.clear();
    for (ChunkPiece const& piece : pieces) {
        Record record;
        std::memset(&record, 0, sizeof record);
        setKind(record, piece.kind);
        record.chunkId = piece.chunkId;
        record.length = piece.length;
        record.data = data + piece.offset;
        records.push_back(record);
    }
    return layout;
}

}  // namespace GigeCore
