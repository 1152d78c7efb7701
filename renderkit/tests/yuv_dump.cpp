// Runs every kernel over frames read from a file and writes what each one left
// in its destination, guard bytes and row padding included, for the
// independent reference (yuv_reference.py) to compare.
//
//   input, per frame:  int32 W, H, Y pitch, chroma pitch; Y, U, V planes
//   output, per frame: BGRX, YUY2, UYVY, YV12 surfaces, then the BGR24 plane,
//                      each with kGuard bytes before and after
#include <cstdint>
#include <cstdio>
#include <vector>

#include "YuvConvert.h"

namespace {

constexpr int kGuard = 16;
constexpr int kPad = 8;  // row padding of the Direct3D surfaces
constexpr uint8_t kFill = 0xA5;

bool ReadAll(FILE* f, void* p, size_t n) { return std::fread(p, 1, n, f) == n; }

std::vector<uint8_t> Plane(FILE* f, size_t n)
{
    std::vector<uint8_t> p(n);
    if (n && !ReadAll(f, p.data(), n))
        p.clear();
    return p;
}

void Emit(FILE* out, const std::vector<uint8_t>& buf) { std::fwrite(buf.data(), 1, buf.size(), out); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: yuv_dump INPUT OUTPUT\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    FILE* out = std::fopen(argv[2], "wb");
    if (!in || !out)
        return 2;
    int frames = 0;
    int32_t hdr[4];
    while (ReadAll(in, hdr, sizeof hdr)) {
        const int32_t w = hdr[0], h = hdr[1], yPitch = hdr[2], cPitch = hdr[3];
        // Planes of exactly their size, so that a read past one shows under ASan.
        const std::vector<uint8_t> y = Plane(in, static_cast<size_t>(yPitch) * h);
        const std::vector<uint8_t> u = Plane(in, static_cast<size_t>(cPitch) * (h / 2));
        const std::vector<uint8_t> v = Plane(in, static_cast<size_t>(cPitch) * (h / 2));
        Renderkit::SYuvFrame frame{
            {y.data(), u.empty() ? nullptr : u.data(), v.empty() ? nullptr : v.data()}, {yPitch, cPitch, cPitch}, w, h};
        const struct {
            uint32_t format;
            int32_t bytesPerPixel;
            int64_t rows;
        } surfaces[] = {{Renderkit::kFormatX8R8G8B8, 4, h},
                        {Renderkit::kFormatYUY2, 2, h},
                        {Renderkit::kFormatUYVY, 2, h},
                        {Renderkit::kFormatYV12, 1, h + (h + 1) / 2 + 1}};
        for (const auto& s : surfaces) {
            const int32_t pitch = s.bytesPerPixel * w + kPad;
            std::vector<uint8_t> buf(2 * kGuard + pitch * s.rows, kFill);
            if (!Renderkit::ConvertToSurface(s.format, buf.data() + kGuard, pitch, frame)) {
                std::fprintf(stderr, "frame %d: format %08x refused\n", frames, s.format);
                return 1;
            }
            Emit(out, buf);
        }
        const int32_t rowBytes = 3 * w;
        std::vector<uint8_t> plane(2 * kGuard + static_cast<size_t>(rowBytes) * h, kFill);
        std::vector<uint8_t> line(static_cast<size_t>(rowBytes) + 4);
        if (!Renderkit::I420ToBGR24(frame.plane[0], yPitch, frame.plane[1], frame.plane[2], cPitch,
                                    plane.data() + kGuard, w, -h, rowBytes, line.data(),
                                    static_cast<int64_t>(line.size()))) {
            std::fprintf(stderr, "frame %d: BGR24 refused\n", frames);
            return 1;
        }
        Emit(out, plane);
        ++frames;
    }
    std::fclose(in);
    std::fclose(out);
    std::printf("%d frames converted\n", frames);
    return frames > 0 ? 0 : 1;
}
