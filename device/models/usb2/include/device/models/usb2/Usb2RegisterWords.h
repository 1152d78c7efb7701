#pragma once
// Word encoders of the USB 2 models that program their cameras through
// serial words instead of plain registers, and the two-field frame merge.
// Free of Windows headers so that the native sanitizer build checks them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirel {

// The low `width` bits of `value` in reverse order: bit 0 becomes bit
// width - 1. Bits above the width are dropped.
uint32_t ReverseBits(uint32_t value, int width);

// ---- the serial register file ------------------------------------------------

// Data bits a register-file address carries: 6, 16 or 22; 0 for an address
// outside the file (below 0, above 1023, or 192-255).
int RegisterFileDataBits(int address);

struct RegisterFileWord {
    int bits = 0;       // 10 + the data bits
    uint32_t word = 0;  // the address in bits 0-9, the data above it
};
// The word of a write; `bits` 0 for an address outside the file.
RegisterFileWord EncodeRegisterFileWord(int address, int value);

// The nine data bytes of the exposure packet that follow byte 0 (0x31): the
// previous packet with the 18 bits of (w << 8 | prefix) laid in mirrored.
std::array<uint8_t, 9> SerialExposurePacket(const std::array<uint8_t, 9>& previous, int prefix, int w);

// ---- the serial control word ------------------------------------------------

// The control word with the exposure's ten bits mirrored into bits 31-22,
// the other 22 bits from `kept`.
uint32_t ControlWordWithExposure(uint32_t kept, int exposure);
// The gain word: selector 3 in bits 13-12, the ten gain bits mirrored.
uint16_t GainSerialWord(int gain);

// ---- generator writes of the two-field model ----------------------------------

// The 64-byte packet of one generator write.
std::array<uint8_t, 64> GeneratorPacket(int address, uint32_t value);

struct RegisterWrite {
    int address;
    uint32_t value;
};
// The generator set-up, in order.
std::vector<RegisterWrite> TwoFieldGeneratorTable();
// The register-file set-up of the 659 x 494 model, in order (before its
// closing exposure).
std::vector<RegisterWrite> RegisterFileSetupTable();

// ---- the two-field merge ------------------------------------------------------

struct TwoFieldLayout {
    size_t sampleCount;
    size_t linePitch;
    size_t width;
    size_t fieldPairs;
    size_t secondFieldStart;  // sample of output line 0
    size_t firstFieldStart;   // sample of output line 1
};

// True when every line the merge reads and writes lies inside the sample
// count.
bool TwoFieldLayoutFits(const TwoFieldLayout& layout);
// Copies the transfer in `frame` to `fields` (sample-count bytes), then lays
// the field lines back into `frame` alternately, second field first, at the
// transfer's pitch. Does nothing for a layout that does not fit.
void MergeTwoFields(uint8_t* frame, uint8_t* fields, const TwoFieldLayout& layout);

}  // namespace mirel

namespace mirel {

// Samples of a frame of the 2288-wide controller model: whole lines,
// raised to whole 1024-sample blocks.
int64_t ControllerFrameSamples(int height);

}  // namespace mirel
