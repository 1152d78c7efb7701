#pragma once
// Register words and set-up tables of the LYR cameras with a serially loaded
// timing generator, free of Windows headers so that the native sanitizer
// build checks them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirel {

// One register of the serially loaded timing generator: the data above a
// 10-bit address, as many bits as the register holds. Registers below 256
// hold 6 bits, 256-383 hold 16 and the rest 22; the camera shifts out
// `bits` = data bits + 10.
struct LyrSerialWord {
    int bits;
    uint32_t word;
};
LyrSerialWord EncodeLyrSerialWord(int address, int value);
// The command packet that carries the word: command 4, the bit count, the
// word low byte first, zeros to 64 bytes.
std::array<uint8_t, 64> LyrSerialPacket(int address, int value);
// The packet of the cameras with 16-bit addresses and values: command 4, 32
// bits, address and value high byte first.
std::array<uint8_t, 64> LyrWidePacket(int address, int value);

// One step of an initialisation table: a register write, or, with the
// address kLyrFpgaReset, the FPGA reset (register 6 to 17 and back to 0)
// and its 80 ms pause.
struct LyrWrite {
    int address;
    int value;
};
constexpr int kLyrFpgaReset = -1;

// The set-up of each camera, in order. Q066's ends with writes that depend
// on the clock mode read back after the table.
std::vector<LyrWrite> LyrQ064Table();
std::vector<LyrWrite> LyrQ072Table();
std::vector<LyrWrite> LyrQ066Table();
std::vector<LyrWrite> LyrQ066ClockWrites(int clockMode);
std::vector<LyrWrite> LyrQ077Table();

// Q077 sends its picture as two interleaved fields of 960 lines at the raw
// line pitch: the second field from line 1019, the first from line 5.
// `frame` is the transfer (`bytes` long) and `fields` a buffer of the same
// size; the merge copies the transfer there and lays the fields back into
// `frame` line by line, second field first, each line `width` samples.
// Lines that would lie outside the transfer are left alone.
void MergeLyrQ077Fields(uint8_t* frame, uint8_t* fields, size_t bytes, int width, int rawWidth);

}  // namespace mirel
