/*
 * Works out how a frame lies in the USB sample stream for several sensor families: the samples per
 * line, the position of the first picture sample and the number of samples to request. The counts
 * are built as lines times pitch plus any lead-in, rounded up to a transfer block. Pitch rules
 * differ by sensor, and several hold narrow windows at a shortest line. The other functions turn
 * subsampling, gain and I/O pin values into register bits. Nothing here keeps state, so results
 * depend on the arguments alone.
 */
#include "device/models/usb2/Usb2Geometry.h"

#include <algorithm>
#include <cmath>

#include "device/models/common/MirelModelMath.h"

namespace mirel {

namespace {
constexpr int kFirstPixel1280 = 241;
constexpr int kShortestLine1280 = 553;
// 309 + 244 = 553, so the fixed pitch and the growing one meet at this width without a step.
constexpr int kNarrowWidth1280 = 309;
constexpr int kLineBlanking1280 = 244;
constexpr int kDarkColumns1280 = 20;
constexpr int kDarkRows1280 = 12;
}  // namespace

Usb2FrameGeometry Sensor1280Geometry(int width, int height)
{
    Usb2FrameGeometry g;
    g.linePitch = width < kNarrowWidth1280 ? kShortestLine1280 : width + kLineBlanking1280;
    g.firstPixelOffset = kFirstPixel1280;
    g.sampleCount = RoundUpToBlock(static_cast<int64_t>(height) * g.linePitch + kFirstPixel1280, kUsb2SampleBlock);
    return g;
}

int64_t Sensor1280TransferCount(int width, int height)
{
    const Usb2FrameGeometry g = Sensor1280Geometry(width, height);
    // Counts two samples less per line and two lines less than the frame: 1280 by 1024 has a pitch
    // of 1524, so 1522 * 1022 + 241 = 1555725 samples before rounding, against 1560817 for the
    // full geometry.
    return RoundUpToBlock(static_cast<int64_t>(g.linePitch - 2) * (height - 2) + kFirstPixel1280, kUsb2SampleBlock);
}

RawWindow Sensor1280RawWindow(int x, int y, int width, int height)
{
    // The size goes out less one: 1280 by 1024 at 0, 0 becomes 20, 12, 1279, 1023.
    return {x + kDarkColumns1280, y + kDarkRows1280, width - 1, height - 1};
}

ReadoutRegisters Sensor1280Subsample(int code, ReadoutRegisters r)
{
    switch (code) {
    case 1: return {r.r30 & 0xFFC3, r.r32 | 0x18};
    case 2: return {r.r30 | 0x0C, r.r32 & 0xFFE7};
    case 3: return {r.r30 | 0x30, r.r32 & 0xFFE7};
    default: return {r.r30 & 0xFFC3, r.r32 & 0xFFE7};
    }
}

int SubsampleDivisor(int code)
{
    // Unknown codes give 1, so a caller can divide by the result without a check.
    switch (code) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    default: return 1;
    }
}

int Sensor752BinFactor(int code) { return code == 1 ? 2 : code == 2 ? 4 : 1; }

int Sensor752BinBits(int code)
{
    const int factor = Sensor752BinFactor(code);
    // The same two-bit code fills both halves: 01 01 for factor 2, 10 10 for factor 4.
    return factor == 2 ? 0x5 : factor == 4 ? 0xA : 0;
}

namespace {
int64_t Usb2Samples(int64_t samples) { return RoundUpToBlock(samples, kUsb2SampleBlock); }
}  // namespace

// Narrow windows keep the sensor's shortest line by growing the blanking.
Sensor752Frame Sensor752FrameQ009(int code, int x, int y, int W, int H, int w, int h, int version)
{
    Sensor752Frame f;
    const int factor = Sensor752BinFactor(code);
    f.binBits = Sensor752BinBits(code);
    int start = version == 0x1324 ? 57 : 20;
    int blanking = version == 0x1324 ? 80 : 43;
    int leadLines = 4;
    if (factor == 1) {
        if (W < 617) {
            // Start and blanking grow together, so the picture still ends at the same sample. With
            // W and w both 320 and the smaller base values, start is 317, blanking 340 and the
            // pitch 662, just as at width 617.
            start += 617 - W;
            blanking += 617 - W;
        }
        f.geometry.linePitch = w + blanking + 2;
        f.raw = {x, y, W + 2, H + 8};
    } else {
        // Binned readouts have fixed line lengths and a fixed raw window; x, y, W and H play no
        // part.
        blanking = 80;
        f.geometry.linePitch = factor == 2 ? 364 : 182;
        start = factor == 2 ? 23 : 7;
        leadLines = factor == 2 ? 2 : 0;
        f.raw = {0, 0, 648, 488};
    }
    f.blanking = blanking;
    // The lead lines belong to the offset, so the count below adds only the h picture lines.
    // Factor 2 starts at 23 + 2 * 364 = 751.
    f.geometry.firstPixelOffset = start + f.geometry.linePitch * leadLines;
    f.geometry.sampleCount = Usb2Samples(f.geometry.firstPixelOffset + static_cast<int64_t>(f.geometry.linePitch) * h);
    return f;
}

Sensor752Frame Sensor752FrameQ010(int code, int w, int h)
{
    Sensor752Frame f;
    const int factor = Sensor752BinFactor(code);
    f.binBits = Sensor752BinBits(code);
    f.blanking = 80;
    // These lines lengthen only the sample count; the first-pixel offset stays within one line.
    const int extraLines = factor == 1 ? 4 : factor == 2 ? 2 : 0;
    if (w >= 550) {
        f.geometry.linePitch = w + 88;
        f.geometry.firstPixelOffset = 56;
    } else if (factor == 1) {
        f.geometry.linePitch = 640;
        f.geometry.firstPixelOffset = 610 - w;
    } else {
        f.geometry.linePitch = factor == 2 ? 364 : 182;
        f.geometry.firstPixelOffset = factor == 2 ? 22 : 7;
    }
    f.geometry.sampleCount =
        Usb2Samples(f.geometry.firstPixelOffset + static_cast<int64_t>(extraLines + h) * f.geometry.linePitch);
    return f;
}

Usb2FrameGeometry Sensor752GeometryQ036(int h)
{
    Usb2FrameGeometry g;
    g.linePitch = 480;
    // 34080 is exactly 71 lines of 480.
    g.firstPixelOffset = 34080;
    g.sampleCount = Usb2Samples(480 * static_cast<int64_t>(h) + 34080);
    return g;
}

Usb2FrameGeometry Sensor752GeometryQ038(int h)
{
    Usb2FrameGeometry g;
    g.linePitch = 846;
    g.firstPixelOffset = 0;
    g.sampleCount = Usb2Samples(846 * static_cast<int64_t>(h));
    return g;
}

Usb2FrameGeometry Sensor720Geometry(int width, int height)
{
    Usb2FrameGeometry g;
    g.linePitch = width + 240;
    g.firstPixelOffset = 240;
    g.sampleCount = RoundUpToBlock(static_cast<int64_t>(height) * g.linePitch + 240, 2048);
    return g;
}

int Sensor720GainWord(int step)
{
    // Every 30 steps the fine part falls back: step 29 gives 29, step 30 gives 10. One fine step
    // scales the word by 10^-0.015, so the 20 taken off per stage are worth a factor of about two.
    const int fine = step - 20 * (step / 30);
    return static_cast<int>(std::floor(4096.0 * std::pow(10.0, -0.015 * fine)));
}

Sensor720GainRegisters Sensor720Gain(int step)
{
    // The clamp holds step / 30 within 0 to 3. Step 30 gives the word 2899, or 0xB53, split into
    // 0x53 and 0x0B, and a coarse value of 21, binary 010101: the stage number repeated in three
    // two-bit fields.
    step = std::clamp(step, 1, 119);
    const int word = Sensor720GainWord(step);
    Sensor720GainRegisters r;
    r.fineLow = word & 0xFF;
    r.fineHigh = (word >> 8) & 0x1F;
    r.coarse = 21 * ((step / 30) & 3);
    return r;
}

namespace {
Usb2ShortGeometry ShortGeometry(int pitch, int leadIn, int height)
{
    Usb2ShortGeometry g;
    g.frame.linePitch = pitch;
    g.frame.firstPixelOffset = leadIn;
    g.frame.sampleCount = Usb2Samples(static_cast<int64_t>(pitch) * height + leadIn);
    g.transferCount = Usb2Samples(static_cast<int64_t>(pitch - 2) * (height - 2) + leadIn);
    return g;
}
}  // namespace

Usb2ShortGeometry Sensor2MGeometry(int width, int height)
{
    // 259 + 358 = 617, so the shortest line joins the growing one without a step.
    return ShortGeometry(width > 259 ? width + 358 : 617, 321, height);
}

// Odd widths take one sample more of blanking.
Usb2ShortGeometry Sensor3MGeometry(int width, int height)
{
    // Widths 235 and 236 both come to 649. Rounding the width up to even keeps the pitch odd
    // throughout.
    const int pitch = width <= 235 ? 649 : width + 413 + (width & 1);
    return ShortGeometry(pitch, 388, height);
}

Usb2ShortGeometry Sensor5MGeometry(int width, int height, int factor, int leadIn)
{
    return ShortGeometry(width + leadIn + 16 + (factor == 8 ? 46 : 0), leadIn, height);
}

ReadoutRegisters Sensor2MSubsample(int code, ReadoutRegisters r)
{
    // The old field bits are cleared before new ones go in, so the previous code leaves no trace:
    // r30 of 0x30 with code 2 becomes 0x0C.
    switch (code) {
    case 1: return {r.r30 & 0xFFC3, (r.r32 & 0xFFE7) | 0x18};
    case 2: return {(r.r30 & 0xFFC3) | 0x0C, r.r32 & 0xFFE7};
    case 3: return {(r.r30 & 0xFFC3) | 0x30, r.r32 & 0xFFE7};
    default: return {r.r30 & 0xFFC3, r.r32 & 0xFFE7};
    }
}

int SkipField(int code, int value, int keep)
{
    // keep should clear the low three bits: an old 7 that survived the mask would still be 7 after
    // code 1, which wants 1.
    value &= keep;
    switch (code) {
    case 1: return value | 1;
    case 2: return value | 3;
    case 3: return value | 7;
    default: return value;
    }
}

int IoPinMapAOut(int value) { return ((value & 0x3C) << 1) | (value & 3); }
int IoPinMapAIn(int lines) { return ((lines >> 1) & 0x3C) | (lines & 3); }
int IoPinMapBOut(int value) { return ((value >> 4) & 1) | ((value & 0x0C) << 3); }
int IoPinMapBIn(int lines) { return ((lines << 4) & 0x30) | ((lines >> 3) & 0x0F); }

}  // namespace mirel
