#pragma once

// What a GigE frame buffer knows of the frame received into it last, and
// how its image and chunks are found, for both stacks' frame buffers. The
// memory itself is the stack's (its own blocks, or the filter driver's
// frame memory): the record only points at it.

#include "gigecore/GvspPacket.h"

#include <cstdint>
#include <vector>

namespace GigeCore {

// From the frame's leader and trailer.
struct FrameFacts {
    std::uint32_t status;
    std::uint64_t timeStamp;
    std::uint64_t blockId;
    std::uint32_t payloadType;
    std::uint32_t size;  // bytes of payload
    std::uint32_t width;
    std::uint32_t height;
};

enum : std::uint32_t {
    payloadImage = 1,
    payloadChunk = 4,
    payloadExtendedChunk = 0x4000,
    payloadExtendedImage = payloadExtendedChunk | payloadImage
};

inline bool isChunkPayload(std::uint32_t type) { return type == payloadChunk || (type & payloadExtendedChunk); }

// Piece: the stack's chunk record, with kind, chunkId, length and data.
template <class Piece>
class FrameRecord {
public:
    FrameFacts facts{};
    unsigned char* data = nullptr;
    unsigned int room = 0;      // bytes the memory has room for
    unsigned int held = 0;      // driver memory: bytes the driver's memory holds
    bool driverMemory = false;  // the memory is the filter driver's

    // The image: the whole payload of an image frame, the last image piece
    // of a chunk frame.
    bool image(unsigned char*& bytes) const
    {
        if (facts.payloadType == payloadImage) {
            bytes = data;
            return true;
        }
        Piece const* const piece = imagePiece();
        if (!piece)
            return false;
        bytes = piece->data;
        return true;
    }
    bool imageSize(unsigned int& bytes) const
    {
        if (facts.payloadType == payloadImage) {
            bytes = facts.size;
            return true;
        }
        Piece const* const piece = imagePiece();
        if (!piece)
            return false;
        bytes = piece->length;
        return true;
    }
    // An extended chunk payload tells itself as a chunk payload.
    int payloadType() const
    {
        return (facts.payloadType & payloadExtendedChunk) ? int(payloadChunk) : int(facts.payloadType);
    }
    bool pieceCount(unsigned int& count) const
    {
        if (!data || !isChunkPayload(facts.payloadType))
            return false;
        count = static_cast<unsigned int>(m_pieces.size());
        return true;
    }
    bool pieceAt(unsigned int index, Piece& piece) const
    {
        if (!data || !isChunkPayload(facts.payloadType) || index >= m_pieces.size())
            return false;
        piece = m_pieces[index];
        return true;
    }
    // Sizes the leader gave; false where it gave none.
    bool width(unsigned int& value) const { return given(facts.width, value); }
    bool height(unsigned int& value) const { return given(facts.height, value); }
    // Driver memory only: the driver's memory for the frame.
    void pointInto(unsigned char* bytes, unsigned int heldBytes)
    {
        if (driverMemory) {
            data = bytes;
            held = heldBytes;
        }
    }
    // Walks the chunk trailers back from the end of the payload, never past
    // what the memory holds, whatever the trailer claims. False when the
    // frame carries no chunks or their layout is broken (the pieces read
    // before the break stay).
    bool walkPieces()
    {
        if (!data || !isChunkPayload(facts.payloadType))
            return false;
        auto const kind = [](Piece& piece, std::uint32_t value) { piece.kind = value; };
        return walkChunksInto(data, facts.size, driverMemory ? held : room, facts.payloadType, m_pieces, kind) ==
               ChunkLayout::whole;
    }

private:
    static bool given(std::uint32_t value, unsigned int& out)
    {
        if (value == 0)
            return false;
        out = value;
        return true;
    }
    Piece const* imagePiece() const
    {
        if (facts.payloadType != payloadChunk && facts.payloadType != payloadExtendedImage)
            return nullptr;
        for (std::size_t i = m_pieces.size(); i-- > 0;)
            if (m_pieces[i].kind == payloadImage)
                return &m_pieces[i];
        return nullptr;
    }

    std::vector<Piece> m_pieces;
};

}  // namespace GigeCore
