/*
 * Computes line lengths, frame sample counts, readout mode words and exposure values for three
 * sensor families. A line-length function runs first where there is one, and its result feeds the
 * matching geometry function, which adds the lead-in and rounds up to a sample block.
 */
#include "device/models/usb2/Usb2Geometry16.h"

#include <algorithm>
#include <cstdint>

#include "device/models/common/MirelModelMath.h"

namespace mirel {

int Sensor4MLineLength(int code, int width)
{
    const bool binned = code == 1 || code == 2;
    if (width >= 1080)
        return width + 112;
    // Both rules give 1192 at width 1080. Below that a binned line grows as the window narrows:
    // width 640 takes 1632.
    return binned ? 2272 - width : 1192;
}

Usb2FrameGeometry Sensor4MGeometry(int lineLength, int height)
{
    Usb2FrameGeometry g;
    g.linePitch = lineLength;
    g.firstPixelOffset = 2 * lineLength + 5;
    g.sampleCount = RoundUpToBlock(static_cast<int64_t>(lineLength) * (height + 2) + 5, kUsb2SampleBlock);
    return g;
}

int Sensor4MReadoutMode(int code, bool horMirror, bool verMirror)
{
    // The base words leave bits 14 and 15 clear for the mirrors: code 1 with both mirrors gives
    // 0xC2C3.
    const int mode = code == 1 ? 0x2C3 : code == 2 ? 0x3C7 : 0x241;
    return mode | (horMirror ? 0x4000 : 0) | (verMirror ? 0x8000 : 0);
}

int Sensor3488LineLength(int code, int W, int w)
{
    const int full = W < 1660 ? 1720 : W + 60;
    if (code != 1 && code != 2)
        return full;
    const int margin = full - W;
    // W = 3488 and w = 1744 leave a margin of 60, so the line is max(1804, 1720) = 1804.
    return std::max(margin + w, 1780 - margin);
}

Usb2FrameGeometry Sensor3488Geometry(int lineLength, int height)
{
    Usb2FrameGeometry g;
    g.linePitch = lineLength;
    g.firstPixelOffset = 2 * lineLength + 5;
    g.sampleCount = RoundUpToBlock(static_cast<int64_t>(lineLength) * height + 2 * static_cast<int64_t>(lineLength) + 5,
                                   kUsb2SampleBlock);
    return g;
}

int WideExposure(int lines) { return std::clamp(lines, 1, 0xFFFF); }

int Sensor4MExposureTiming(int lines, int W)
{
    // The 64-bit product cannot overflow before the clamp. For 1000 lines at W = 2048 this gives
    // 8234 + 159 = 8393.
    const int64_t t = static_cast<int64_t>(lines) * (W + 60) * 2 / 512 + 159;
    return static_cast<int>(std::clamp<int64_t>(t, 0, 0xFFFF));
}

}  // namespace mirel

namespace mirel {

int Sensor4384OutputWidth(int width) { return std::max(width, 1224); }

Usb2FrameGeometry Sensor4384Geometry(int lineLength, int height)
{
    Usb2FrameGeometry g;
    g.linePitch = lineLength;
    g.firstPixelOffset = 5;
    g.sampleCount = RoundUpToBlock(static_cast<int64_t>(lineLength) * height + 5, kUsb2SampleBlock);
    return g;
}

}  // namespace mirel
