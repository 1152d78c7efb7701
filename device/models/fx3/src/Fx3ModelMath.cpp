/*
 * Pure arithmetic behind the camera models: frame buffer sizes, Bayer phase, auto exposure, one
 * sensor's window registers, command frames and gamma tables. Nothing here touches a device or
 * keeps state, so the property and device classes pass in what they have read and write out what
 * comes back. The exposure path runs from Fx3CentreMean, which measures a frame, to
 * Fx3AutoExposureStep, which turns the distance from the target into at most one new setting.
 */
#include "device/models/fx3/Fx3ModelMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mirel {

// Any mode outside 1 to 3 divides by 1, so callers can divide by the result without a check for
// zero.
int Fx3BinningDivisor(int mode)
{
    switch (mode) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    default: return 1;
    }
}

int64_t Fx3FrameBufferSize(int width, int height)
{
    // Two bytes a pixel with 128 spare columns and rows; the casts come first so that the product
    // is formed in 64 bits. 1600 x 1200 gives 2 * 1728 * 1328 = 4589568 bytes before rounding.
    const int64_t bytes = 2 * (static_cast<int64_t>(width) + 128) * (static_cast<int64_t>(height) + 128);
    return RoundUpToBlock(bytes, 8192);
}

int Fx3ComputeBayerMode(int basePhase, const BayerWindow& window)
{
    int phase = basePhase;
    if (window.y & 1)
        phase = BayerOddRowStep(phase);
    // A flip toggles the parity of the first row or column; it cannot
    // rotate the phase through both.
    if (window.verMirror && window.height % 2 == 0)
        phase = BayerOddRowStep(phase);
    // Only an even count changes the phase: of 1600 columns the last is number 1599, which is odd,
    // and a flip puts it first. With an odd count the first and last columns share their parity.
    if (window.horMirror && window.width % 2 == 0)
        phase = BayerOddColumnStep(phase);
    return phase;
}

int Fx3CentreMean(const uint8_t* frame, int width, int height)
{
    const int rows = height / 3, columns = width / 3;
    if (!frame || rows <= 0 || columns <= 0)
        return 0;
    uint64_t sum = 0;
    for (int y = rows; y < 2 * rows; ++y) {
        const uint8_t* line = frame + static_cast<size_t>(y) * static_cast<size_t>(width) + columns;
        uint32_t lineSum = 0;
        for (int x = 0; x < columns; ++x)
            lineSum += line[x];
        sum += lineSum;
    }
    const double mean = static_cast<double>(sum) / (static_cast<double>(rows) * columns);
    return static_cast<int>(mean);
}

Fx3AeSteps Fx3AeStepsFor(int distance)
{
    if (distance >= 120)
        return {150, 15};
    if (distance >= 100)
        return {100, 10};
    if (distance >= 50)
        return {50, 5};
    if (distance >= 25)
        return {25, 3};
    if (distance >= 10)
        return {8, 2};
    if (distance >= 4)
        return {4, 1};
    return {0, 0};
}

Fx3AeSteps Fx3FineAeStepsFor(int distance)
{
    if (distance >= 120)
        return {32, 3};
    if (distance >= 80)
        return {16, 2};
    if (distance >= 40)
        return {8, 1};
    if (distance >= 30)
        return {4, 1};
    if (distance >= 6)
        return {1, 0};
    return {0, 0};
}

Fx3AeChange Fx3AutoExposureStep(int mean, int target, int shutter, int gain, bool aec, bool agc,
                                const Fx3AeLimits& limits)
{
    return Fx3AutoExposureStep(mean, target, shutter, gain, aec, agc, limits, 3, Fx3AeStepsFor);
}

// Exposure goes first and gain moves only when exposure is off or already at its limit, so one
// call changes one setting. Darkening follows the same order.
Fx3AeChange Fx3AutoExposureStep(int mean, int target, int shutter, int gain, bool aec, bool agc,
                                const Fx3AeLimits& limits, int deadBand, Fx3AeSteps (*stepsFor)(int distance))
{
    Fx3AeChange change;
    const int distance = std::abs(target - mean);
    if ((!aec && !agc) || distance <= deadBand)
        return change;
    const Fx3AeSteps steps = stepsFor(distance);
    const int sign = mean > target ? -1 : 1;
    // std::clamp is undefined when the upper bound is below the lower, so a maximum under the
    // minimum is raised to it.
    const int shutterMax = std::max(limits.shutterMin, limits.shutterMax);
    const int gainMax = std::max(limits.gainMin, limits.gainMax);
    const int newShutter = std::clamp(shutter + sign * steps.shutter, limits.shutterMin, shutterMax);
    const int newGain = std::clamp(gain + sign * steps.gain, limits.gainMin, gainMax);
    if (aec && newShutter != shutter) {
        change.kind = Fx3AeChange::kShutter;
        change.value = newShutter;
    } else if (agc && newGain != gain) {
        change.kind = Fx3AeChange::kGain;
        change.value = newGain;
    }
    return change;
}

Fx3Sensor16Window Fx3Sensor16WindowFor(int x, int y, int width, int height, int binning, int readMode)
{
    Fx3Sensor16Window w;
    w.columnStart = x + 24;
    w.columnEnd = x + 24 + width - 1;
    w.rowStart = y + 4;
    w.rowEnd = y + 4 + height - 1;
    // Bit 9 survives the masks below. In each of the three cases the cleared and set bits together
    // cover the other eleven of the low twelve, which end as 0x241, 0x2C3 or 0x3C7; only higher
    // bits still come from readMode.
    int r = readMode | 0x200;
    switch (binning) {
    case 0:
        r = (r & ~0xDBE) | 0x41;
        w.outputWidth = width;
        w.outputHeight = height;
        // The floor of 2760 holds up to an output width of 2448; wider lines grow with the width.
        w.lineLength = std::max(w.outputWidth + 312, 2760);
        break;
    case 1:
        r = (r & ~0xD3C) | 0xC3;
        w.outputWidth = (width + 1) / 2;
        w.outputHeight = (height + 1) / 2;
        w.lineLength = std::max(w.outputWidth + 312, 1848);
        break;
    case 2:
        r = (r & ~0xC38) | 0x1C7;
        w.outputWidth = (width + 3) / 4;
        w.outputHeight = (height + 3) / 4;
        w.lineLength = std::max(w.outputWidth + 312, 1848);
        break;
    default:
        w.outputWidth = width;
        w.outputHeight = height;
        w.lineLength = width + 312;
        break;
    }
    w.frameLength = w.outputHeight + 143;
    w.readMode = r;
    return w;
}

std::vector<uint8_t> Fx3CommandFrame(int category, int address, uint32_t value, int count)
{
    // Another count gives an empty vector, not a shortened frame.
    if (count != 1 && count != 2 && count != 4)
        return {};
    const auto c = static_cast<uint8_t>(category);
    const auto high = static_cast<uint8_t>(address >> 8), low = static_cast<uint8_t>(address);
    // The first byte is the length of the whole frame, checksum included: 14 header bytes, the
    // value and one more. The address goes high byte first, the value below low byte first.
    std::vector<uint8_t> frame = {
        static_cast<uint8_t>(15 + count), 0x02, 0x07, 0x10, c,  high, low, 0x00, static_cast<uint8_t>(count),
        static_cast<uint8_t>(count + 5),  0x02, c,    high, low};
    for (int i = 0; i < count; ++i)
        frame.push_back(static_cast<uint8_t>(value >> (8 * i)));
    unsigned sum = 0;
    for (uint8_t b : frame)
        sum += b;
    frame.push_back(static_cast<uint8_t>(sum));
    return frame;
}

int Fx3GammaCurve(int gamma, int x)
{
    // Gamma 140 gives a straight line and 40 a square root: x = 1024 then yields 2047 * 0.5, cut
    // to 1023.
    const double exponent = (gamma + 60) / 200.0;
    return static_cast<int>(2047.0 * std::pow(x / 4096.0, exponent));
}

std::vector<uint32_t> Fx3GammaCommands(int gamma)
{
    std::vector<uint32_t> data;
    auto pair = [&](int upper, int lower) {
        data.push_back(static_cast<uint32_t>(Fx3GammaCurve(gamma, upper)) << 16 |
                       static_cast<uint32_t>(Fx3GammaCurve(gamma, lower)));
    };
    // Five words cover points 0 to 288 in steps of 32, eight more cover 128 to 3968 in steps of
    // 256, and the last holds 4224 alone in its lower half: 14 words in all.
    for (int x = 0; x <= 256; x += 64)
        pair(x + 32, x);
    for (int x = 128; x <= 3712; x += 512)
        pair(x + 256, x);
    data.push_back(static_cast<uint32_t>(Fx3GammaCurve(gamma, 4224)));
    return data;
}

}  // namespace mirel
