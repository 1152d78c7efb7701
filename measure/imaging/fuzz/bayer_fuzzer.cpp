// Raw Bayer decoding: the first bytes choose the settings, the rest is the raw
// file. Settings that do not fit the bytes must fail cleanly; a picture that
// decodes must have the size asked for, and the same picture stored with
// other line padding and offset must decode to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Quadrel/DecodeBayer.h"

namespace {

struct Decoded {
    bool ok;
    std::vector<uint8_t> pixels;
};

Decoded Run(const uint8_t* raw, int64_t size, int width, int height, int lineBytes, int offset, int type,
            bool whiteBalance)
{
    Quadrel::CDecodeBayer decoder;
    decoder.m_nLineBytes = lineBytes;
    decoder.m_nDataOffset = offset;
    decoder.m_nBayerType = type;
    decoder.m_bAutoWhiteBalance = whiteBalance;
    Decoded d{decoder.Decode(raw, width, height, size), {}};
    if (d.ok) {
        if (decoder.m_nOutWidth != width || decoder.m_nOutHeight != height || decoder.m_pOutput == nullptr)
            __builtin_trap();
        d.pixels.assign(decoder.m_pOutput, decoder.m_pOutput + static_cast<size_t>(width) * height * 4);
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const int width = 1 + data[0] % 64;
    const int height = 1 + data[1] % 64;
    const int type = static_cast<int8_t>(data[4]) % 6;
    const bool whiteBalance = data[5] & 1;
    const uint8_t* raw = data + 8;
    const int64_t rawSize = static_cast<int64_t>(size - 8);
    // Any settings, fitting or not.
    Run(raw, rawSize, width, height, width + data[2] % 8 - 2, data[3] % 16 - 1, type, whiteBalance);

    // A whole picture, packed and then padded.
    const size_t packed = static_cast<size_t>(width) * height;
    if (static_cast<size_t>(rawSize) < packed)
        return 0;
    const Decoded plain = Run(raw, static_cast<int64_t>(packed), width, height, width, 0, type, whiteBalance);
    if (!plain.ok)
        __builtin_trap();
    const int stride = width + data[2] % 8;
    const int offset = data[3] % 16;
    std::vector<uint8_t> padded(static_cast<size_t>(offset) + static_cast<size_t>(stride) * height, data[6]);
    for (int y = 0; y < height; ++y)
        std::memcpy(&padded[offset + static_cast<size_t>(y) * stride], raw + y * width, width);
    const Decoded moved =
        Run(padded.data(), static_cast<int64_t>(padded.size()), width, height, stride, offset, type, whiteBalance);
    if (!moved.ok || moved.pixels != plain.pixels)
        __builtin_trap();
    return 0;
}
