/*
 * Moves a block between a MemoryPort and a host buffer in pieces of at most kMemoryPiece bytes,
 * each passed through a scratch buffer and widened to whole 4-byte words. Both directions stop at
 * the first piece that fails or moves nothing, so earlier pieces stay transferred; a length of 0
 * succeeds at once.
 */
#include "featurecore/Blocks.h"

#include <cstring>

namespace FeatureCore {

namespace {

unsigned int pieceOf(std::uint64_t remaining)
{
    return remaining < kMemoryPiece ? static_cast<unsigned int>(remaining) : kMemoryPiece;
}

unsigned int widenToWords(unsigned int length) { return (length + 3u) & ~3u; }

}  // namespace

bool readBlock(MemoryPort& port, std::uint64_t address, std::uint8_t* buffer, std::uint64_t length)
{
    for (std::uint64_t done = 0; done < length;) {
        unsigned int const piece = pieceOf(length - done);
        std::uint8_t scratch[kMemoryPiece] = {};
        unsigned int moved = widenToWords(piece);
        if (!port.readMemoryPiece(address + done, scratch, moved) || moved == 0)
            return false;
        std::memcpy(buffer + done, scratch, piece);
        done += piece;
    }
    return true;
}

bool writeBlock(MemoryPort& port, std::uint64_t address, std::uint8_t const* buffer, std::uint64_t length)
{
    for (std::uint64_t done = 0; done < length;) {
        unsigned int const piece = pieceOf(length - done);
        unsigned int const widened = widenToWords(piece);
        std::uint64_t const at = address + done;
        std::uint8_t scratch[kMemoryPiece] = {};
        // The widened write reaches up to 3 bytes past the caller's data, so their word is read
        // first: for 6 bytes, widened is 8, the word at offset 4 is fetched, and bytes 6 and 7 go
        // back unchanged.
        if (widened != piece) {
            unsigned int word = 4;
            if (!port.readMemoryPiece(at + widened - 4, scratch + widened - 4, word) || word == 0)
                return false;
        }
        std::memcpy(scratch, buffer + done, piece);
        unsigned int moved = widened;
        if (!port.writeMemoryPiece(at, scratch, moved) || moved == 0)
            return false;
        done += piece;
    }
    return true;
}

}  // namespace FeatureCore
