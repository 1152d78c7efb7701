#pragma once
// Small fixtures shared by the image pipeline's tests.

#include <cstdint>
#include <vector>

#include "device/image/FilterBayer.h"
#include "device/image/SablonImageImpl.h"

namespace sablontest {

// A Bayer filter holding a W x H frame of samples (borders mirrored when the
// frame is at least 8 x 8).
inline void LoadPlane(CFilterBayer& filter, int width, int height, const std::vector<uint8_t>& samples)
{
    filter.Resize(width, height);
    filter.LoadPaddedRows(samples.data(), width);
}

// A W x H frame of `other` with `red` on the red sites of Bayer type 2
// (even rows and columns).
inline std::vector<uint8_t> RedSitesFrame(int width, int height, uint8_t other, uint8_t red)
{
    std::vector<uint8_t> samples(static_cast<size_t>(width) * height, other);
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            samples[static_cast<size_t>(y) * width + x] = red;
    return samples;
}

// Sets the whole composed matrix to m / 64 (hue, saturation and brightness
// at their neutral values) and turns colour processing on.
inline void SetFixedMatrix(CFilterBayer& filter, const int m[16])
{
    filter.SetColorCorrection(1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            filter.SetColorMatrixElement(j, i, static_cast<float>(m[4 * i + j]) / 64.0f);
}

// Output of the colour or grey dispatcher, with guard bytes after the
// 4 x W x H the kernels may write; every byte starts as `fill`.
inline std::vector<uint8_t> Demosaic(CFilterBayer& filter, int bayerType, bool grey, uint8_t fill = 0x5A,
                                     size_t guard = 64)
{
    std::vector<uint8_t> out(4 * static_cast<size_t>(filter.GetWidth()) * filter.GetHeight() + guard, fill);
    if (grey)
        filter.DemosaicGreySse2(nullptr, out.data(), 0, bayerType);
    else
        filter.DemosaicColorSse2(nullptr, out.data(), 0, bayerType);
    return out;
}

struct Bgra {
    int b, g, r, a;
};

inline Bgra PixelAt(const std::vector<uint8_t>& out, int width, int y, int x)
{
    const uint8_t* p = out.data() + 4 * (static_cast<size_t>(y) * width + x);
    return {p[0], p[1], p[2], p[3]};
}

inline Bgra PixelAt(const uint8_t* out, int width, int y, int x)
{
    const uint8_t* p = out + 4 * (static_cast<size_t>(y) * width + x);
    return {p[0], p[1], p[2], p[3]};
}

// A 32-bit buffer set up for raw 8-bit Bayer frames of W x H samples.
inline void SetRawGeometry(CSablonImageImpl& image, int width, int height, int outputFormat = 5)
{
    image.SetOutputFormat(outputFormat);
    image.SetSourceFormat(0);
    image.SetWidth(width);
    image.SetHeight(height);
    image.SetFullWidth(width);
    image.SetFullHeight(height);
    image.AllocateBuffers();
}

}  // namespace sablontest
