#pragma once
// Words and set-up tables of the USB 2 CCD models whose timing generator
// sits behind the camera's controller, and the line reorder of the sensor
// read from both ends. Free of Windows headers so that the native sanitizer
// build checks them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Usb2RegisterWords.h"

namespace mirel {

// ---- the wide generator write --------------------------------------------------

// The 64-byte packet that writes a 24-bit value to a 16-bit generator
// address: 4, 0x30, 0xFE, the address and the value low byte first.
std::array<uint8_t, 64> WideGeneratorPacket(int address, uint32_t value);

// The set-up tables of the wide-write models, in order: A (178 writes), B
// (178) and C (194).
enum class WideTable { A, B, C };
std::vector<RegisterWrite> WideGeneratorTable(WideTable table);

// ---- the serial generator word ------------------------------------------------

// The serial word of a generator without the register file's gap: 6 data
// bits up to 255, 16 up to 383, 22 up to 1023; `bits` 0 outside 0-1023.
RegisterFileWord EncodeGeneratorWord(int address, int value);

// The set-up tables of the serial-word models, in order: D and E (931
// words), T (932; `variant` puts 39 in registers 140 and 143).
enum class SerialTable { D, E };
std::vector<RegisterWrite> SerialGeneratorTable(SerialTable table);
std::vector<RegisterWrite> SerialGeneratorTableT(bool variant);

// ---- lines read from both ends ------------------------------------------------

struct TwoEndedLayout {
    size_t frameBytes;  // bytes the frame buffer holds
    size_t offset;      // byte of the first line
    size_t pitch;       // bytes from one line to the next
    size_t width;       // picture bytes a line
    size_t height;      // lines
};

// True when every line lies inside the frame and fits the line buffer.
bool TwoEndedLayoutFits(const TwoEndedLayout& layout, size_t lineBufferBytes);
// Each line arrives as pairs, one sample from the left end and one from
// the right, working inwards (L0 R0 L1 R1 ...); afterwards it reads left to
// right. Does nothing for a layout that does not fit.
void UnscrambleTwoEndedLines(uint8_t* frame, uint8_t* lineBuffer, size_t lineBufferBytes, const TwoEndedLayout& layout);

}  // namespace mirel
