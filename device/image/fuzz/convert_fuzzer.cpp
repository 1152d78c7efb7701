// Raw frame conversion: the first bytes choose the geometry, the formats and
// every setting; the rest fills the raw frame, which is sized for what the
// chosen geometry reads (the device's part of the contract).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/image/SablonImageImpl.h"

namespace {

// A buffer builds a 64 MiB lookup table; make each once.
CSablonImageImpl32& Image32()
{
    static CSablonImageImpl32 image(1);
    return image;
}

CSablonImageImpl24& Image24()
{
    static CSablonImageImpl24 image(1);
    return image;
}

CSablonImageImpl32& Copy()
{
    static CSablonImageImpl32 image(0);
    return image;
}

const int kOutputFormats[] = {0, 1, 4, 5, 2};
const int kSourceFormats[] = {0, 0, 0, 4, 6, 7, 3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 24;
    if (size < kHead)
        return 0;
    const uint8_t* h = data;
    const int width = 1 + h[0] % 96;
    const int height = 1 + h[1] % 64;
    const int lineLength = width + h[2] % 24 - 4 > 0 ? width + h[2] % 24 - 4 : 1;
    const int lineCount = 1 + h[3] % 80;
    const int packing = h[4] & 0x80 ? (h[4] & 0x7F) : 0;
    CSablonImageImpl& image = (h[5] & 1) ? static_cast<CSablonImageImpl&>(Image24()) : Image32();

    image.SetOutputFormat(kOutputFormats[h[6] % 5]);
    image.SetSourceFormat(kSourceFormats[h[7] % 7]);
    image.SetWidth(width);
    image.SetHeight(height);
    image.SetFullWidth(lineLength);
    image.SetFullHeight(lineCount);
    image.SetEightBitTransfer(h[8] & 1);
    image.SetKeepRawData(h[8] & 2);
    image.SetColorful(h[8] & 4);
    image.SetPixelPacking(packing);
    image.SetBayerMode(h[9] % 5);
    image.SetBayerDecodingMethod(h[10] % 3);
    image.SetAutoWhiteBalance(h[11] % 5);
    image.SetRedGain(h[12] * 300);
    image.SetGreenGain(h[13] * 2);
    image.SetBlueGain(h[14] * 300);
    image.SetContrast(static_cast<int8_t>(h[15]) * 2);
    image.SetGamma(static_cast<int8_t>(h[16]) * 3);
    image.SetDotFilterThreshold(h[17]);
    image.SetDotFilterEnabled(h[18] & 1);
    image.SetSharpness(h[18] >> 1);
    image.SetBrightness(static_cast<int8_t>(h[19]));
    image.SetSaturation(static_cast<int8_t>(h[20]) % 30);
    image.SetHue(static_cast<int8_t>(h[21]) * 3);
    image.SetColorCorrection(h[22] & 1);
    OverrideCpuFeaturesForTest(h[22] & 2 ? kCpuSse2 : kCpuSse);
    image.AllocateBuffers();
    // The geometry may change after allocation, as it can on a device.
    if (h[23] & 1)
        image.SetWidth(width + h[23] % 7);

    const size_t lines = static_cast<size_t>(height > lineCount ? height : lineCount) + 2;
    const size_t frameBytes = lines * (2 * static_cast<size_t>(lineLength) + 4 * (width + h[23] % 7) + 8) + packing;
    std::vector<uint8_t> raw(frameBytes);
    const uint8_t* fill = data + kHead;
    const size_t fillSize = size - kHead;
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = fillSize ? fill[i % fillSize] : 0;
    image.ConvertRawFrame(raw.data());
    image.CopyTo(&Copy());
    return 0;
}
