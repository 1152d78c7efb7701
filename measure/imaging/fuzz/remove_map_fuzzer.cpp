// Dead-pixel maps from both ends: any bytes as a map file, applied to a
// frame of the map's size; and any bytes as a frame of a flat picture that
// detection searches for dead pixels and their replacements, whose map is
// saved, read back unchanged and applied.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quadrel/BlackRemover.h"

namespace {

void MapFromBytes(const uint8_t* data, size_t size)
{
    CBlackRemover remover;
    remover.LoadMapMemory(data, size);
    if (remover.m_nCount > 0 && static_cast<int64_t>(remover.m_nWidth) * remover.m_nHeight <= (1 << 16)) {
        std::vector<uint8_t> frame(static_cast<size_t>(remover.m_nWidth) * remover.m_nHeight * 4, 0);
        remover.Apply(frame.data(), remover.m_nWidth, remover.m_nHeight, remover.m_nWidth * 4);
    }
}

// The first bytes choose the frame and the settings; the rest, repeated,
// are its pixels.
void DetectFromBytes(const uint8_t* data, size_t size)
{
    if (size < 10)
        return;
    const int width = 1 + data[0] % 80;
    const int height = 1 + data[1] % 80;
    const int pitch = width * 4 + (data[2] % 4) * 4;
    CBlackRemover remover;
    remover.m_nThreshold = data[3];
    remover.m_nMarginLeft = data[4] % 16;
    remover.m_nMarginTop = data[5] % 16;
    remover.m_nMarginRight = data[6] % 16;
    remover.m_nMarginBottom = data[7] % 16;
    const uint8_t* pixels = data + 8;
    const size_t count = size - 8;
    std::vector<uint8_t> frame(static_cast<size_t>(pitch) * height);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = pixels[i % count];

    const int found = remover.Detect(frame.data(), width, height, pitch);
    if (found != remover.m_nCount || found < 0 || found > width * height)
        std::abort();
    for (int i = 0; i < found; ++i) {
        const RemovePixelRecord& r = remover.m_pRecords[i];
        // Every dead pixel lies inside the margins and has a replacement in
        // the frame that is not dead itself.
        if (r.x < remover.m_nMarginLeft || r.x >= width - remover.m_nMarginRight || r.y < remover.m_nMarginTop ||
            r.y >= height - remover.m_nMarginBottom)
            std::abort();
        if (r.sourceX < 0 || r.sourceX >= width || r.sourceY < 0 || r.sourceY >= height)
            std::abort();
        if (r.sourceX != r.x && r.sourceY != r.y)
            std::abort();
    }
    std::vector<uint8_t> patched = frame;
    remover.Apply(patched.data(), width, height, pitch);

    const std::string path = "/tmp/lensmark-removemap-fuzz-" + std::to_string(getpid()) + ".map";
    const std::wstring wide(path.begin(), path.end());
    if (remover.SaveMap(wide.c_str()) != (found > 0 ? 1 : 0))
        std::abort();
    if (found > 0) {
        CBlackRemover again;
        again.LoadMap(wide.c_str());
        if (again.m_nCount != found || again.m_nWidth != width || again.m_nHeight != height)
            std::abort();
        for (int i = 0; i < found; ++i) {
            const RemovePixelRecord& a = remover.m_pRecords[i];
            const RemovePixelRecord& b = again.m_pRecords[i];
            if (a.x != b.x || a.y != b.y || a.sourceX != b.sourceX || a.sourceY != b.sourceY)
                std::abort();
        }
        std::vector<uint8_t> repatched = frame;
        again.Apply(repatched.data(), width, height, pitch);
        if (repatched != patched)
            std::abort();
    }
    std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MapFromBytes(data, size);
    DetectFromBytes(data, size);
    return 0;
}
