/*
 * Pure helpers for the disk-protocol cameras: they bring the sensors' readout orders back into
 * raster lines, tell when two half frames belong together, keep a growing list of address and
 * value pairs, and convert exposure and gain numbers. No drive is touched here; state lives in the
 * two half-frame trackers and the array. The trackers take one tag byte per half, the low nibble
 * naming the half and the high nibble a counter, and answer true on the half that completes a
 * frame.
 */
#include "device/models/usb3disk/DiskFrameMath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace mireldisk {

// Even bytes fill the line from the left edge, odd bytes from the right edge inward: with
// outputWidth 3, a b c d e f becomes a c e f d b. The buffers must not overlap.
void ReorderDualOutput(const uint8_t* in, uint8_t* out, int outputWidth, int lineWidth, int lines)
{
    if (outputWidth <= 0 || lines <= 0 || lineWidth < 2 * outputWidth)
        return;
    for (int y = 0; y < lines; ++y) {
        const uint8_t* pairs = in + static_cast<size_t>(y) * lineWidth;
        uint8_t* left = out + static_cast<size_t>(y) * lineWidth;
        uint8_t* right = left + outputWidth;
        for (int j = 0; j < outputWidth; ++j) {
            left[j] = pairs[2 * j];
            right[outputWidth - 1 - j] = pairs[2 * j + 1];
        }
    }
}

// Four input bytes give one pixel to each corner, and the corners grow toward the middle. An odd
// width or height leaves the middle column or row of out unwritten.
void ReassembleQuadrants(const uint8_t* in, uint8_t* out, int width, int height)
{
    if (width < 2 || height < 2)
        return;
    const int groups = height / 2, units = width / 2;
    const size_t w = static_cast<size_t>(width);
    for (int r = 0; r < groups; ++r) {
        const uint8_t* g = in + static_cast<size_t>(r) * units * 4;
        uint8_t* top = out + static_cast<size_t>(r) * w;
        uint8_t* bottom = out + static_cast<size_t>(height - 1 - r) * w;
        for (int j = 0; j < units; ++j, g += 4) {
            bottom[j] = g[0];
            top[j] = g[1];
            bottom[width - 1 - j] = g[2];
            top[width - 1 - j] = g[3];
        }
    }
}

int RescaleShutter(int lo, int hi, int value, int newMin, int newMax)
{
    // The range is at least 1 wide for the division. Moving 2228 from 1..4455 to 1..2228 gives a
    // ratio of 0.5 and so 1115.
    const int v = std::min(std::max(value, lo), std::max(hi, lo));
    const float ratio = static_cast<float>(v - lo) / static_cast<float>(std::max(hi - lo, 1));
    return static_cast<int>(static_cast<float>(newMax - newMin) * ratio + 0.5f) + newMin;
}

HalfKind HalfOfTag(uint8_t tag)
{
    switch (tag & 0x0F) {
    case 0x0: return kHalfFirst;
    case 0xF: return kHalfSecond;
    default: return kHalfNone;
    }
}

void CHalfFramePair::Reset() { m_first = m_second = -1; }

bool CHalfFramePair::Offer(uint8_t tag)
{
    const HalfKind kind = HalfOfTag(tag);
    if (kind == kHalfFirst)
        m_first = tag >> 4;
    else if (kind == kHalfSecond)
        m_second = tag >> 4;
    // The halves may come in either order. The sign test keeps two unset halves, both -1, from
    // matching.
    if (m_first < 0 || m_first != m_second)
        return false;
    Reset();
    return true;
}

void CCountedHalves::Reset() { m_last = m_firstCounter = -1; }

bool CCountedHalves::Offer(uint8_t tag)
{
    const HalfKind kind = HalfOfTag(tag);
    const int counter = tag >> 4;
    bool complete = false;
    if (kind == kHalfFirst) {
        m_firstCounter = counter;
    } else if (kind == kHalfSecond) {
        // Here the first half must come before its second, and a second half uses it up whether or
        // not the counters agree.
        complete = m_firstCounter == counter;
        m_firstCounter = -1;
    }
    m_last = counter;
    return complete;
}

GrowArray::~GrowArray() { std::free(m_items); }

// Makes room without changing the count, unless n is zero or less, which frees all. Capacity goes
// 32, 64, 128; a failed allocation leaves the old items in place.
bool GrowArray::SetSize(int n)
{
    if (n <= 0) {
        std::free(m_items);
        m_items = nullptr;
        m_count = m_capacity = 0;
        return true;
    }
    if (m_items && m_capacity >= n)
        return true;
    int64_t capacity = static_cast<int64_t>(m_capacity) * 2 + (m_capacity == 0 ? 32 : 0);
    capacity = std::min<int64_t>(std::max<int64_t>(capacity, n), 0x7FFFFFFF);
    const uint64_t bytes = static_cast<uint64_t>(capacity) * sizeof(IntPair);
    if (bytes > SIZE_MAX)
        return false;
    auto* items = static_cast<IntPair*>(std::malloc(static_cast<size_t>(bytes)));
    if (!items)
        return false;
    for (int64_t i = 0; i < capacity; ++i)
        items[i] = IntPair{0, 0};
    if (m_items && m_count > 0)
        std::memcpy(items, m_items, static_cast<size_t>(m_count) * sizeof(IntPair));
    std::free(m_items);
    m_items = items;
    m_capacity = static_cast<int>(capacity);
    return true;
}

bool GrowArray::Append(int address, int value)
{
    if (m_count == 0x7FFFFFFF || !SetSize(m_count + 1))
        return false;
    m_items[m_count++] = IntPair{address, value};
    return true;
}

int EncodeCodedGain(int gain)
{
    const int g = std::min(std::max(gain, 1), 8191);
    // Bits 10 to 12 move up by two and the low ten stay: 4128 (0x1020) becomes 0x4020.
    return ((g & 0x1C00) << 2) | (g & 0x3FF);
}

int DecodeCodedGain(int reg) { return ((reg >> 2) & 0x1C00) | (reg & 0x3FF); }

}  // namespace mireldisk
