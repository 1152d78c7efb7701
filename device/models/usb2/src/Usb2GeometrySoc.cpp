#include "device/models/usb2/Usb2GeometrySoc.h"

#include <cstdint>

#include "device/models/common/MirelModelMath.h"

namespace mirel {

Usb2TwoByteFrame TwoByteFrame(int roiWidth, int roiHeight, int codeX, int codeY)
{
    Usb2TwoByteFrame f;
    f.width = roiWidth / (codeX + 1);
    f.height = roiHeight / (codeY + 1);
    f.geometry.linePitch = 2 * f.width;
    f.geometry.sampleCount = RoundUpToBlock(static_cast<int64_t>(f.geometry.linePitch) * f.height, kUsb2SampleBlock);
    return f;
}

int Paged1600SkipBits(int code)
{
    switch (code) {
    case 1: return 0x90;
    case 2: return 0xB4;
    case 3: return 0xD8;
    default: return 0;
    }
}

Usb2FrameGeometry Paged1600Geometry(int width, int height)
{
    Usb2FrameGeometry g;
    g.linePitch = width + kPaged1600Blanking;
    g.firstPixelOffset = 5;
    g.sampleCount = RoundUpToBlock(static_cast<int64_t>(height) * g.linePitch + 5, kUsb2SampleBlock);
    return g;
}

Paged1668Binning Paged1668BinningOf(int code)
{
    if (code == 1)
        return {2, 0x0C};
    if (code == 2)
        return {4, 0x30};
    return {};
}

// The binned readouts have their own line totals and starts: the line
// pitch is the horizontal total, the first pixel its horizontal start, and
// the vertical start lines come before the picture.
Usb2FrameGeometry Paged1668Geometry(int factor, int width, int height)
{
    int total = width + 524, hStart = 0, vStart = 0;
    if (factor == 2) {
        total = 364;
        hStart = 22;
        vStart = 2;
    } else if (factor == 4) {
        total = 370;
        vStart = 3;
    }
    Usb2FrameGeometry g;
    g.linePitch = total;
    g.firstPixelOffset = hStart;
    g.sampleCount = RoundUpToBlock(static_cast<int64_t>(total) * (height + vStart) + hStart, kUsb2SampleBlock);
    return g;
}

}  // namespace mirel
