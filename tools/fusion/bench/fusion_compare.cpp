// Helper of compare_enfuse.sh: writes the benchmark's focus series as PPM
// files, fuses such files with this program's fusion (one picture in memory
// at a time, as a caller that loads them can), and scores how sharp a fused
// picture is in each picture's sharp band.
//
//   fusion_compare series DIR WIDTH HEIGHT COUNT   writes DIR/p0.ppm ... and
//                                                  the sharp scene DIR/scene.ppm
//   fusion_compare fuse METHOD OUT.ppm IN.ppm...   prints the fusion's seconds
//                                                  (each picture read again
//                                                  whenever it is asked for)
//   fusion_compare fuse-once METHOD OUT.ppm IN.ppm...  the same, each picture
//                                                  given once (the dual tree
//                                                  keeps copies)
//   fusion_compare command OUT.bmp IN.ppm...       the image strip's Fuse
//                                                  command, seconds as fuse
//   fusion_compare score FUSED IN.ppm...           prints the band sharpness
//   fusion_compare psnr FUSED SCENE.ppm            prints the PSNR in dB
// FUSED is a PPM or the command's BMP.
// FUSION_THREADS limits the threads of the fusion.
#include "measure/imaging/fusion/FusionImage.h"
#include "Panels/FusedBitmap.h"
#include "Quadrel/Parallel.h"
#include "measure/imaging/fusion/bench/focus_series.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> bgra;
};

bool WritePpm(const std::string& path, int width, int height, const unsigned char* bgra)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        rgb[3 * i] = bgra[4 * i + 2];
        rgb[3 * i + 1] = bgra[4 * i + 1];
        rgb[3 * i + 2] = bgra[4 * i];
    }
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    return std::fclose(file) == 0 && ok;
}

// Reads the next header number, skipping white space and comment lines.
bool HeaderNumber(FILE* file, int& value)
{
    int c = std::fgetc(file);
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = std::fgetc(file);
        if (c != '#')
            break;
        while (c != '\n' && c != EOF)
            c = std::fgetc(file);
    }
    if (c < '0' || c > '9')
        return false;
    value = 0;
    for (; c >= '0' && c <= '9'; c = std::fgetc(file))
        value = value * 10 + (c - '0');
    return true;  // the one white-space character after the number is used up
}

// 8-bit binary PPM. Some writers (enfuse's among them) give the largest
// value in the picture as the maximum: the bytes are taken as they are.
bool ReadPpm(const std::string& path, Picture& picture)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    int maxValue = 0;
    const bool header = std::fgetc(file) == 'P' && std::fgetc(file) == '6' && HeaderNumber(file, picture.width) &&
                        HeaderNumber(file, picture.height) && HeaderNumber(file, maxValue) && maxValue > 0 &&
                        maxValue <= 255;
    // Read a row at a time straight into the picture: a whole-file buffer
    // beside it would count in the peak memory measured around the fusion.
    bool ok = header;
    if (ok) {
        picture.bgra.assign(static_cast<size_t>(picture.width) * picture.height * 4, 255);
        std::vector<unsigned char> rgb(static_cast<size_t>(picture.width) * 3);
        for (int y = 0; ok && y < picture.height; ++y) {
            ok = std::fread(rgb.data(), 1, rgb.size(), file) == rgb.size();
            unsigned char* to = &picture.bgra[static_cast<size_t>(y) * picture.width * 4];
            for (int x = 0; ok && x < picture.width; ++x) {
                to[4 * x] = rgb[3 * x + 2];
                to[4 * x + 1] = rgb[3 * x + 1];
                to[4 * x + 2] = rgb[3 * x];
            }
        }
    }
    std::fclose(file);
    if (!ok)
        return false;
    return true;
}

// The top-down 24-bit BMP the Fuse command writes.
bool ReadFusedBmp(const std::string& path, Picture& picture)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char header[54];
    bool ok = std::fread(header, 1, sizeof header, file) == sizeof header && header[0] == 'B' && header[1] == 'M';
    auto get32 = [&](int at) {
        return static_cast<int32_t>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                                    static_cast<uint32_t>(header[at + 3]) << 24);
    };
    if (ok) {
        picture.width = get32(18);
        picture.height = -get32(22);
        ok = picture.width > 0 && picture.height > 0 && header[28] == 24;
    }
    if (ok) {
        picture.bgra.assign(static_cast<size_t>(picture.width) * picture.height * 4, 255);
        std::vector<unsigned char> row(Strip::Pitch24(picture.width));
        for (int y = 0; ok && y < picture.height; ++y) {
            ok = std::fread(row.data(), 1, row.size(), file) == row.size();
            unsigned char* to = &picture.bgra[static_cast<size_t>(y) * picture.width * 4];
            for (int x = 0; ok && x < picture.width; ++x)
                std::memcpy(to + 4 * x, &row[3 * x], 3);
        }
    }
    std::fclose(file);
    return ok;
}

bool ReadPicture(const std::string& path, Picture& picture)
{
    const bool bmp = path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
    return bmp ? ReadFusedBmp(path, picture) : ReadPpm(path, picture);
}

// Squared luma differences to the right and below, over rows [y0, y1).
double GradientEnergy(const Picture& p, int y0, int y1)
{
    auto luma = [&](int x, int y) {
        const unsigned char* q = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
        return 0.114 * q[0] + 0.587 * q[1] + 0.299 * q[2];
    };
    double energy = 0;
    for (int y = y0; y < y1 && y + 1 < p.height; ++y)
        for (int x = 0; x + 1 < p.width; ++x) {
            const double here = luma(x, y);
            energy +=
                (luma(x + 1, y) - here) * (luma(x + 1, y) - here) + (luma(x, y + 1) - here) * (luma(x, y + 1) - here);
        }
    return energy;
}

int Series(const std::string& dir, int width, int height, int count)
{
    const auto pictures = MakeFocusSeries(width, height, count);
    for (int k = 0; k < count; ++k)
        if (!WritePpm(dir + "/p" + std::to_string(k) + ".ppm", width, height, pictures[k].data()))
            return 1;
    // A series of one is sharp in every row: the scene itself.
    return WritePpm(dir + "/scene.ppm", width, height, MakeFocusSeries(width, height, 1)[0].data()) ? 0 : 1;
}

int Fuse(int method, const std::string& outPath, const std::vector<std::string>& inputs, bool once)
{
    Picture first;
    if (!ReadPpm(inputs[0], first))
        return 1;
    const auto start = std::chrono::steady_clock::now();
    Picture current;
    // Left unwritten until the fusion writes it, as a caller's new buffer
    // is: its pages count only from then on. (The fourth bytes, which the
    // fusion leaves alone, are never read.)
    const std::unique_ptr<unsigned char[]> out(new unsigned char[first.bgra.size()]);
    // Each picture read from its file whenever the fusion asks for it (the
    // dual tree asks once per colour plane, unless told it may ask once
    // only), one at a time.
    bool firstAsked = false;
    const std::function<const unsigned char*(int)> picture = [&](int i) -> const unsigned char* {
        if (i == 0 && !firstAsked) {
            firstAsked = true;
            return first.bgra.data();
        }
        first.bgra = std::vector<unsigned char>();
        if (!ReadPpm(inputs[i], current) || current.width != first.width || current.height != first.height)
            return nullptr;
        return current.bgra.data();
    };
    const int count = static_cast<int>(inputs.size());
    const bool fused = once ? FuseBgraPictures(method, first.width, first.height, count, picture, out.get())
                            : FuseBgraPicturesAgain(method, first.width, first.height, count, picture, out.get());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!fused || !WritePpm(outPath, first.width, first.height, out.get()))
        return 1;
    std::printf("%.3f\n", seconds);
    return 0;
}

// The strip's own code path: each picture read only when the command asks
// for it, as 24-bit padded rows, and the result written as its BMP.
int Command(const std::string& outPath, const std::vector<std::string>& inputs)
{
    std::vector<Strip::PictureSize> sizes;
    Picture read;
    std::vector<unsigned char> rows;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& input : inputs) {
        // Only the header: the command knows the sizes before it reads pixels.
        FILE* file = std::fopen(input.c_str(), "rb");
        Strip::PictureSize size{0, 0};
        int maxValue = 0;
        const bool ok = file && std::fgetc(file) == 'P' && std::fgetc(file) == '6' && HeaderNumber(file, size.width) &&
                        HeaderNumber(file, size.height) && HeaderNumber(file, maxValue);
        if (file)
            std::fclose(file);
        if (!ok)
            return 1;
        sizes.push_back(size);
    }
    const Strip::FuseResult result = Strip::FusePictures(
        sizes,
        [&](int i) -> const unsigned char* {
            if (!ReadPpm(inputs[static_cast<size_t>(i)], read))
                return nullptr;
            const size_t pitch = Strip::Pitch24(read.width);
            rows.assign(pitch * read.height, 0);
            for (int y = 0; y < read.height; ++y)
                for (int x = 0; x < read.width; ++x)
                    std::memcpy(&rows[pitch * y + 3 * x], &read.bgra[(static_cast<size_t>(y) * read.width + x) * 4], 3);
            read.bgra = std::vector<unsigned char>();
            return rows.data();
        },
        outPath);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != Strip::FuseWritten)
        return 1;
    std::printf("%.3f\n", seconds);
    return 0;
}

// Peak signal to noise of the colour channels against the sharp scene.
int Psnr(const std::string& fusedPath, const std::string& scenePath)
{
    Picture fused, scene;
    if (!ReadPicture(fusedPath, fused) || !ReadPpm(scenePath, scene) || fused.width != scene.width ||
        fused.height != scene.height)
        return 1;
    double squares = 0;
    for (size_t i = 0; i < fused.bgra.size(); ++i)
        if (i % 4 != 3) {
            const double d = double(fused.bgra[i]) - scene.bgra[i];
            squares += d * d;
        }
    const double mean = squares / (3.0 * fused.width * fused.height);
    std::printf("%.2f\n", 10 * std::log10(255.0 * 255.0 / mean));
    return 0;
}

// Mean over the pictures of the fused picture's gradient energy in picture
// k's sharp band against picture k's own there: 1 is as sharp as the
// sharpest picture everywhere. A few rows at the band edges are left out.
int Score(const std::string& fusedPath, const std::vector<std::string>& inputs)
{
    Picture fused;
    if (!ReadPicture(fusedPath, fused))
        return 1;
    const int count = static_cast<int>(inputs.size());
    const int band = fused.height / count;
    double sum = 0;
    for (int k = 0; k < count; ++k) {
        Picture sharp;
        if (!ReadPpm(inputs[k], sharp) || sharp.width != fused.width || sharp.height != fused.height)
            return 1;
        const int y0 = k * band + 4, y1 = (k + 1) * band - 4;
        sum += GradientEnergy(fused, y0, y1) / GradientEnergy(sharp, y0, y1);
    }
    std::printf("%.4f\n", sum / count);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (const char* threads = std::getenv("FUSION_THREADS"))
        Quadrel::SetWorkerLimit(std::atoi(threads));
    if (command == "series" && argc == 6)
        return Series(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if ((command == "fuse" || command == "fuse-once") && argc >= 5)
        return Fuse(std::atoi(argv[2]), argv[3], std::vector<std::string>(argv + 4, argv + argc),
                    command == "fuse-once");
    if (command == "command" && argc >= 4)
        return Command(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (command == "psnr" && argc == 4)
        return Psnr(argv[2], argv[3]);
    if (command == "score" && argc >= 4)
        return Score(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    std::fprintf(stderr,
                 "usage: fusion_compare series DIR W H COUNT | fuse[-once] METHOD OUT IN... | command OUT.bmp IN... | "
                 "score FUSED IN... | psnr FUSED SCENE\n");
    return 2;
}
