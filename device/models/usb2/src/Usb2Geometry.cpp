#include "Usb2Geometry.h"

#include "MirelModelMath.h"

namespace mirel {

namespace {
constexpr int kFirstPixel1280 = 241;
constexpr int kShortestLine1280 = 553;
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
    return RoundUpToBlock(static_cast<int64_t>(g.linePitch - 2) * (height - 2) + kFirstPixel1280, kUsb2SampleBlock);
}

RawWindow Sensor1280RawWindow(int x, int y, int width, int height)
{
    return {x + kDarkColumns1280, y + kDarkRows1280, width - 1, height - 1};
}

ReadoutRegisters Sensor1280Subsample(int code, ReadoutRegisters r)
{
    switch (code) {
    case 1:
        return {r.r30 & 0xFFC3, r.r32 | 0x18};
    case 2:
        return {r.r30 | 0x0C, r.r32 & 0xFFE7};
    case 3:
        return {r.r30 | 0x30, r.r32 & 0xFFE7};
    default:
        return {r.r30 & 0xFFC3, r.r32 & 0xFFE7};
    }
}

int SubsampleDivisor(int code)
{
    switch (code) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 8;
    default:
        return 1;
    }
}

}  // namespace mirel
