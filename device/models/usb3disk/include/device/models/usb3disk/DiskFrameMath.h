#pragma once
// What the disk-protocol USB 3 models do to frames and numbers without
// touching the camera: putting dual-output lines and quadrant groups back in
// picture order, telling complete frames from half-frame tags, rescaling an
// exposure to a new range and the coded gain of the byte-form CMOS sensor.
// Free of Windows headers so that the native sanitizer build checks it.

#include <cstddef>
#include <cstdint>

namespace mireldisk {

// Dual output: each line arrives as `outputWidth` byte pairs, the first of a
// pair from the left half read left to right, the second from the right half
// read from the right edge inwards. `in` and `out` hold `lines` lines of
// `lineWidth` = 2 x `outputWidth` bytes and must not overlap.
void ReorderDualOutput(const uint8_t* in, uint8_t* out, int outputWidth, int lineWidth, int lines);

// Four outputs, one from each corner: the frame arrives as height / 2 groups
// of width / 2 four-byte units (bottom-left, top-left, bottom-right,
// top-right). `in` and `out` hold width x height bytes and must not overlap.
void ReassembleQuadrants(const uint8_t* in, uint8_t* out, int width, int height);

// Keeps an exposure at its relative place when its range changes from
// lo..hi to newMin..newMax.
int RescaleShutter(int lo, int hi, int value, int newMin, int newMax);

// Which half a tag byte announces: the low nibble 0 is the first half, 0xF
// the second; anything else is neither.
enum HalfKind { kHalfNone = 0, kHalfFirst = 1, kHalfSecond = 2 };
HalfKind HalfOfTag(uint8_t tag);

// Two halves form a frame when both have arrived with the same high nibble
// since the last frame; a reported frame clears both, so no frame is
// reported twice.
class CHalfFramePair {
public:
    // Resets to "no half seen".
    void Reset();
    // Takes one half's tag; true when it completes a frame.
    bool Offer(uint8_t tag);

private:
    int m_first = -1;
    int m_second = -1;
};

// Cameras that number their halves: a frame completes only when a first and
// a second half with the same counter have both arrived since the last
// frame, so that a missed first half never yields a torn frame.
class CCountedHalves {
public:
    void Reset();
    bool Offer(uint8_t tag);
    // The counter of the last half taken; -1 after a reset.
    int LastCounter() const { return m_last; }

private:
    int m_last = -1;
    int m_firstCounter = -1;
};

// A growing array of (address, value) pairs: the register-write journal.
struct IntPair {
    int32_t address;
    int32_t value;
};

class GrowArray {
public:
    GrowArray() = default;
    ~GrowArray();
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;

    // n = 0 frees everything; otherwise makes room for n elements, doubling
    // (starting from 32), never more than 0x7FFFFFFF. Keeps the count. False
    // when the storage cannot be had.
    bool SetSize(int n);
    // Appends one pair; false (nothing added) when there is no room to grow.
    bool Append(int address, int value);

    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    const IntPair& operator[](int i) const { return m_items[i]; }

private:
    IntPair* m_items = nullptr;
    int m_count = 0;
    int m_capacity = 0;
};

// The byte-form CMOS sensor's global gain: bits 10-12 of the gain move to
// bits 12-14 of the register; the gain is first held to 1..8191.
int EncodeCodedGain(int gain);
int DecodeCodedGain(int reg);

}  // namespace mireldisk
