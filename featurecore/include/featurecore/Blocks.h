#pragma once

// Blocks of the camera's memory of any length (register blocks, string
// registers, 8-byte registers), moved in pieces that fit one memory
// command of the transport and widened to whole 4-byte words.

#include <cstdint>

namespace FeatureCore {

// The largest piece one memory command moves.
unsigned int const kMemoryPiece = 532;

// The camera's memory as an SDK's protocol object reaches it.
class MemoryPort {
public:
    virtual ~MemoryPort() = default;
    // One piece of length bytes (whole words, at most kMemoryPiece); length
    // comes back as the bytes moved.
    virtual bool readMemoryPiece(std::uint64_t address, std::uint8_t* buffer, unsigned int& length) = 0;
    virtual bool writeMemoryPiece(std::uint64_t address, std::uint8_t* buffer, unsigned int& length) = 0;
};

// False when a piece fails or moves nothing. A write whose end falls
// inside a word reads that word first and keeps its bytes after the block.
bool readBlock(MemoryPort& port, std::uint64_t address, std::uint8_t* buffer, std::uint64_t length);
bool writeBlock(MemoryPort& port, std::uint64_t address, std::uint8_t const* buffer, std::uint64_t length);

}  // namespace FeatureCore
