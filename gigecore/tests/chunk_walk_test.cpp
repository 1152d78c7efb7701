/*
 * Builds frames out of pieces, each being its data followed by an 8-byte trailer with id and
 * length, and checks how walkChunks takes them apart. The walk starts at the last trailer and goes
 * towards the front, so the expected pieces stand in the reverse of the order they were appended
 * in. Besides the verdict on the layout, the tests pin down which pieces remain in the output when
 * a walk fails.
 */
#include "gigecore/GvspPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace GigeCore;

namespace {

using Bytes = std::vector<unsigned char>;

void appendBig32(Bytes& p, std::uint32_t v)
{
    // The highest byte goes first: 0x101 becomes 0, 0, 1, 1.
    for (int shift = 24; shift >= 0; shift -= 8)
        p.push_back(static_cast<unsigned char>(v >> shift));
}

// A piece of length bytes followed by its trailer.
Bytes& piece(Bytes& frame, std::uint32_t id, std::uint32_t length, std::uint32_t claimed)
{
    // The data really has length bytes, while the trailer states claimed; a test makes the two
    // differ to get a false trailer.
    frame.insert(frame.end(), length, static_cast<unsigned char>(id));
    appendBig32(frame, id);
    appendBig32(frame, claimed);
    return frame;
}
Bytes& piece(Bytes& frame, std::uint32_t id, std::uint32_t length) { return piece(frame, id, length, length); }

struct Expected {
    std::uint32_t kind;
    std::uint32_t chunkId;
    std::uint32_t length;
    std::uint32_t offset;
};

}  // namespace

// What both SDKs' frame buffers read a frame's chunk data with: the kinds,
// where each piece lies, and where a layout from the camera stops being one.
TEST(ChunkWalk, PiecesFromTheEndAndWhereALayoutBreaks)
{
    Bytes imageFrame;
    // 16 bytes and a trailer fill 0 to 23, so the second piece's data lies at offset 24 and the
    // frame has 36 bytes.
    piece(piece(imageFrame, chunkImageId, 16), 0x101, 4);
    Bytes extended;
    piece(piece(extended, 0x5, 12), 0x102, 8);
    Bytes tooLong;
    // The last trailer claims 1000 bytes in a frame of 24, so the walk ends before it yields a
    // piece.
    piece(piece(tooLong, 0x1, 4), 0x2, 4, 1000);
    Bytes shortHead = {1, 2, 3};
    // The last piece is found at offset 3; the three bytes before it cannot hold a trailer, so the
    // layout is broken but that piece stays listed.
    piece(shortHead, 0x7, 4);
    Bytes empty;
    piece(empty, 0x9, 0);
    struct Case {
        char const* name;
        Bytes frame;
        std::uint32_t payloadType;
        ChunkLayout layout;
        std::vector<Expected> pieces;
    } const cases[] = {
        {"image and a chunk", imageFrame, 4, ChunkLayout::whole, {{4, 0x101, 4, 24}, {1, chunkImageId, 16, 0}}},
        {"extended image", imageFrame, 0x4001, ChunkLayout::whole, {{4, 0x101, 4, 24}, {1, chunkImageId, 16, 0}}},
        {"extended: its first piece", extended, 0x4002, ChunkLayout::whole, {{4, 0x102, 8, 20}, {2, 0x5, 12, 0}}},
        {"a length beyond the frame", tooLong, 4, ChunkLayout::broken, {}},
        {"three bytes before the first trailer", shortHead, 4, ChunkLayout::broken, {{4, 0x7, 4, 3}}},
        {"an empty piece", empty, 4, ChunkLayout::whole, {{4, 0x9, 0, 0}}},
        {"fewer bytes than a trailer", Bytes(5, 0), 4, ChunkLayout::broken, {}},
        {"nothing", Bytes(), 4, ChunkLayout::whole, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Three leftover entries, to show that the walk clears what the caller's vector held, even
        // when it finds nothing.
        std::vector<ChunkPiece> pieces(3);
        EXPECT_EQ(c.layout,
                  walkChunks(c.frame.data(), static_cast<std::uint32_t>(c.frame.size()), c.payloadType, pieces));
        // Ends the test on a mismatch, since the loop below indexes both lists by the same number.
        ASSERT_EQ(c.pieces.size(), pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(c.pieces[i].kind, pieces[i].kind) << i;
            EXPECT_EQ(c.pieces[i].chunkId, pieces[i].chunkId) << i;
            EXPECT_EQ(c.pieces[i].length, pieces[i].length) << i;
            EXPECT_EQ(c.pieces[i].offset, pieces[i].offset) << i;
        }
    }
}

TEST(ChunkWalk, SoManyPiecesAreNoLayout)
{
    std::vector<ChunkPiece> pieces;
    // The limit itself still passes; one more gives tooMany and no pieces at all.
    for (unsigned int count : {unsigned(chunkMaxPieces), unsigned(chunkMaxPieces) + 1}) {
        Bytes frame;
        for (unsigned int i = 0; i < count; ++i)
            piece(frame, i, 0);
        ChunkLayout const layout = walkChunks(frame.data(), static_cast<std::uint32_t>(frame.size()), 4, pieces);
        EXPECT_EQ(count > chunkMaxPieces ? ChunkLayout::tooMany : ChunkLayout::whole, layout) << count;
        EXPECT_EQ(count > chunkMaxPieces ? 0u : count, pieces.size()) << count;
    }
    // Null data counts as an empty frame, even with a size of 64 given.
    EXPECT_EQ(ChunkLayout::whole, walkChunks(nullptr, 64, 4, pieces));
    EXPECT_TRUE(pieces.empty());
}
