// Hostile inputs under 1 MB against the program's readers: skins (read with
// pugixml as the skin fuzzer reads them), pictures (CImage::Load, as File ›
// Open reads them) and transition archives (the slide show's load, then
// every wipe made and drawn once at the show's default size). Each case runs
// in a process of its own, started afresh, so that the peak memory it
// reports is the case's own. The goal is at most 512 MB and 10 s a case
// (for a transition archive 10 s for its opening and for each wipe, since
// the show makes one wipe a slide, when the slide comes); the table says
// which cases miss it. It reports and never fails.
//   measure_hostile_inputs              every case, one line each
//   measure_hostile_inputs PREFIX       the cases whose names begin so ("png", "jpeg-flat")
//   measure_hostile_inputs CASE FILE    one case on its input (what the above runs)
//   measure_hostile_inputs --make CASE FILE   writes a case's input, to try on the program
#include "Qeno/QenoException.h"
#include "Quadrel/Decode.h"
#include "Quadrel/Image.h"
#include "Quadrel/Transition.h"
#include "pugi_skin.h"
#include "measure/imaging/src/zip_file.h"

#include <jpeglib.h>
#include <minizip/zip.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Entries = std::vector<std::pair<std::string, std::string>>;

void WriteFile(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void WriteZip(const std::string& path, const Entries& entries)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return;
    for (const auto& entry : entries) {
        zip_fileinfo info = {};
        zipOpenNewFileInZip(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
        zipWriteInFileInZip(zip, entry.second.data(), static_cast<unsigned>(entry.second.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

std::string SkinText(const std::string& inner) { return "<Skin>" + inner + "</Skin>"; }

std::string Repeat(const std::string& piece, int count)
{
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// --- the inputs --------------------------------------------------------------

void SkinOfIncludedComment(const std::string& path)
{
    WriteZip(path, {{"Skin.xml", SkinText(Repeat("<Include File='B.xml'/>", 1023))},
                    {"B.xml", SkinText("<!--" + std::string(16u << 20, 'c') + "-->")}});
}

void SkinOfIncludedElements(const std::string& path)
{
    WriteZip(path, {{"Skin.xml", SkinText(Repeat("<Include File='B.xml'/>", 1023))},
                    {"B.xml", SkinText("<Text>" + Repeat("<T Text='x'/>", 80000) + "</Text>")}});
}

void SkinOfIncludeChain(const std::string& path)
{
    Entries entries;
    for (int i = 0; i < 1100; ++i) {
        entries.push_back({i == 0 ? "Skin.xml" : "F" + std::to_string(i) + ".xml",
                           SkinText("<Include File='F" + std::to_string(i + 1) + ".xml'/><Text><T" + std::to_string(i) +
                                    " Text='x'/></Text>")});
    }
    WriteZip(path, entries);
}

void SkinOfManyLanguages(const std::string& path)
{
    std::string languages;
    for (int i = 0; i < 200000; ++i)
        languages += "<Language Id='" + std::to_string(i) + "'><T Text='x'/></Language>";
    WriteZip(path, {{"Skin.xml", SkinText("<Text>" + languages + "</Text>")}});
}

void SkinOfManyAttributes(const std::string& path)
{
    std::string element = "<T";
    for (int i = 0; i < 100000; ++i)
        element += " a" + std::to_string(i) + "=''";
    WriteZip(path, {{"Skin.xml", SkinText("<Text>" + element + "/></Text>")}});
}

// A JPEG made by libjpeg from rows `row` fills: grey, RGB or CMYK by the
// number of components, in the given scans when there are any.
Bytes MakeJpeg(int width, int height, int components, bool progressive, const std::function<void(int, uint8_t*)>& row,
               const std::vector<jpeg_scan_info>& scans = {}, bool arithmetic = false)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = arithmetic ? FALSE : TRUE;
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    if (!scans.empty()) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    } else if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> line(static_cast<size_t>(width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        row(static_cast<int>(cinfo.next_scanline), line.data());
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(out, out + outSize);
    std::free(out);
    return file;
}

// The largest picture the decoders hold, as near square as sides of powers
// of two make it: 16384 x 16384 for 2^28 pixels, 8192 x 4096 for 2^25.
int LargestWidth()
{
    int width = 1;
    while (int64_t{width} * width < Quadrel::MaxDecodePixels())
        width <<= 1;
    return width;
}

int LargestHeight() { return static_cast<int>(Quadrel::MaxDecodePixels() / LargestWidth()); }

// A real progressive picture whose scans come 50 times over and whose frame
// header claims the largest picture the decoders hold.
void JpegOfRepeatedScans(const std::string& path)
{
    const int width = 227;
    Bytes file = MakeJpeg(width, 149, 3, true, [&](int y, uint8_t* line) {
        for (int x = 0; x < width; ++x) {
            line[x * 3] = static_cast<uint8_t>(x);
            line[x * 3 + 1] = static_cast<uint8_t>(y);
            line[x * 3 + 2] = static_cast<uint8_t>(x ^ y);
        }
    });
    size_t scans = 0;
    while (scans + 1 < file.size() && !(file[scans] == 0xFF && file[scans + 1] == 0xDA))
        ++scans;
    Bytes repeated(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(scans));
    for (int i = 0; i < 50; ++i)
        repeated.insert(repeated.end(), file.begin() + static_cast<std::ptrdiff_t>(scans), file.end() - 2);
    repeated.push_back(0xFF);
    repeated.push_back(0xD9);
    for (size_t i = 0; i + 9 < repeated.size(); ++i) {
        if (repeated[i] == 0xFF && repeated[i + 1] == 0xC2) {
            for (size_t k : {i + 5, i + 7}) {
                repeated[k] = 0x40;
                repeated[k + 1] = 0;
            }
            break;
        }
    }
    WriteFile(path, repeated);
}

// A whole, valid grey picture of the largest size held, which progressive
// coding packs into about two bits a block.
void JpegFlatLargest(const std::string& path)
{
    const int width = LargestWidth();
    WriteFile(path, MakeJpeg(width, LargestHeight(), 1, true,
                             [width](int, uint8_t* line) { std::memset(line, 0x80, static_cast<size_t>(width)); }));
}

// The most a valid JPEG of the largest size held asks of the decoder: four
// components at full resolution (the coefficients of all of them held at
// once) in 89 scans, each over the whole picture: the DC of every component
// in one, then for each component its low and its high frequencies, each
// in eleven steps of precision.
void JpegCmykScans(const std::string& path, bool arithmetic)
{
    std::vector<jpeg_scan_info> scans;
    scans.push_back(jpeg_scan_info{4, {0, 1, 2, 3}, 0, 0, 0, 0});
    for (int component = 0; component < 4; ++component) {
        for (const auto& band : {std::make_pair(1, 5), std::make_pair(6, 63)}) {
            scans.push_back(jpeg_scan_info{1, {component}, band.first, band.second, 0, 10});
            for (int bit = 10; bit > 0; --bit)
                scans.push_back(jpeg_scan_info{1, {component}, band.first, band.second, bit, bit - 1});
        }
    }
    const int width = LargestWidth();
    WriteFile(path, MakeJpeg(
                        width, LargestHeight(), 4, true,
                        [width](int, uint8_t* line) { std::memset(line, 0x80, static_cast<size_t>(width) * 4); }, scans,
                        arithmetic));
}

void JpegCmykScansLargest(const std::string& path) { JpegCmykScans(path, false); }

// The same in arithmetic code, which packs a flat picture tighter still.
// Padded with a comment to the bytes the decoder asks of arithmetic code.
void JpegCmykArithmeticLargest(const std::string& path)
{
    JpegCmykScans(path, true);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    Bytes bytes;
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    Bytes comment = {0xFF, 0xFE, 0x40, 0x00};
    comment.resize(0x4002, ' ');
    if (bytes.size() > 2)
        bytes.insert(bytes.begin() + 2, comment.begin(), comment.end());
    WriteFile(path, bytes);
}

// A picture of the largest size held whose last scan, a refinement of every
// frequency of a component, comes again until the file has the most scans
// read: grey, or CMYK (whose last pass turns four components into pixels).
void JpegRepeatedRefinement(const std::string& path, int components)
{
    std::vector<jpeg_scan_info> scans;
    scans.push_back(jpeg_scan_info{components, {0, 1, 2, 3}, 0, 0, 0, 0});
    for (int component = 0; component < components; ++component) {
        scans.push_back(jpeg_scan_info{1, {component}, 1, 63, 0, 1});
        scans.push_back(jpeg_scan_info{1, {component}, 1, 63, 1, 0});
    }
    const int width = LargestWidth();
    Bytes file = MakeJpeg(
        width, LargestHeight(), components, true,
        [width, components](int, uint8_t* line) { std::memset(line, 0x80, static_cast<size_t>(width) * components); },
        scans);
    size_t last = 0;
    for (size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            last = i;
    }
    const Bytes scan(file.begin() + static_cast<std::ptrdiff_t>(last), file.end() - 2);
    file.resize(file.size() - 2);
    for (size_t count = scans.size(); count < 100; ++count)
        file.insert(file.end(), scan.begin(), scan.end());
    file.push_back(0xFF);
    file.push_back(0xD9);
    WriteFile(path, file);
}

void JpegGreyRepeatedLargest(const std::string& path) { JpegRepeatedRefinement(path, 1); }

void JpegCmykRepeatedLargest(const std::string& path) { JpegRepeatedRefinement(path, 4); }

// A whole, valid PNG of one value: grey at 8 bits, or red, green, blue and
// alpha at 16 bits interlaced (eight bytes a pixel and seven passes to
// undo).
void WritePng(const std::string& path, int width, int height, bool rgba16)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), rgba16 ? 16 : 8,
                 rgba16 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY,
                 rgba16 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> line(static_cast<size_t>(width) * (rgba16 ? 8 : 1), 0x80);
    const int passes = rgba16 ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y)
            png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void PngFlatLargest(const std::string& path) { WritePng(path, LargestWidth(), LargestHeight(), false); }

void PngRgba16Largest(const std::string& path) { WritePng(path, LargestWidth(), LargestHeight(), true); }

// One row more than the largest picture held.
void PngFlatOver(const std::string& path) { WritePng(path, LargestWidth(), LargestHeight() + 1, false); }

// A grey run-length TGA as large as 1 MB of packets of 128 pixels makes it.
void TgaOfRuns(const std::string& path)
{
    const int width = 16384, height = 4000;
    Bytes tga(18, 0);
    tga[2] = 11;  // run-length grey
    tga[12] = width & 0xFF;
    tga[13] = width >> 8;
    tga[14] = height & 0xFF;
    tga[15] = height >> 8;
    tga[16] = 8;
    tga[17] = 0x20;  // top row first
    for (int i = 0; i < width / 128 * height; ++i) {
        tga.push_back(0xFF);
        tga.push_back(static_cast<uint8_t>(i));
    }
    WriteFile(path, tga);
}

// A BMP header of the largest picture held over a few bytes of pixels.
void BmpOfLargestClaim(const std::string& path)
{
    Bytes bmp(54 + 256, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 16384);
    put32(22, 16384);
    bmp[26] = 1;
    bmp[28] = 32;
    WriteFile(path, bmp);
}

// A BMP mask of zeros: 32 bits a pixel, or 8 with a grey palette.
std::string ZeroBmp(int side, int bits)
{
    const uint32_t palette = bits == 8 ? 1024 : 0;
    const uint32_t pixels = static_cast<uint32_t>(side) * side * (bits / 8);
    std::string bmp(54 + palette + pixels, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<char>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 54 + palette);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(side));
    put32(22, static_cast<uint32_t>(side));
    bmp[26] = 1;
    bmp[28] = static_cast<char>(bits);
    for (uint32_t i = 0; i < palette / 4; ++i)
        for (int c = 0; c < 3; ++c)
            bmp[54 + i * 4 + c] = static_cast<char>(i);
    return bmp;
}

// As many of the largest masks as the archive's inflate budget lets it hold.
void TransitionsOfLargestMasks(const std::string& path)
{
    const std::string mask = ZeroBmp(4096, 32);
    Entries entries;
    for (int i = 0; i < 3; ++i)
        entries.push_back({"m" + std::to_string(i) + ".bmp", mask});
    WriteZip(path, entries);
}

// As many grey masks of the largest size as that budget lets it hold.
void TransitionsOfManyGreyMasks(const std::string& path)
{
    const std::string mask = ZeroBmp(4096, 8);
    Entries entries;
    for (int i = 0; i < 15; ++i)
        entries.push_back({"m" + std::to_string(i) + ".bmp", mask});
    WriteZip(path, entries);
}

// --- the readers -------------------------------------------------------------

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Narrow(const wchar_t* text) { return pugi_skin::Narrow(text); }

std::string ReadSkin(const std::string& path)
{
    pugi_skin::ArchiveSkin skin;
    try {
        skin.Open(path.c_str());
    } catch (const QenoException& error) {
        return "refused: " + Narrow(error.GetMessage()).substr(0, 60);
    }
    size_t elements = 0;
    for (int kind = 1; kind <= 6; ++kind) {
        for (const auto& language : *skin.MapOf(static_cast<QenoElementKind>(kind)))
            elements += language.second.size();
    }
    return "loaded, " + std::to_string(elements) + " elements";
}

std::string ReadPicture(const std::string& path)
{
    Quadrel::CImage picture;
    if (!picture.Load(Wide(path).c_str()) || !picture.IsValid()) {
        return picture.IsTooLarge() ? "refused as too large: " + std::to_string(picture.m_nRefusedWidth) + " x " +
                                          std::to_string(picture.m_nRefusedHeight)
                                    : "refused";
    }
    return "decoded " + std::to_string(picture.GetWidth()) + " x " + std::to_string(picture.GetHeight()) +
           (picture.IsDamaged() ? ", damaged" : "");
}

// A reader whose program works in steps (a slide show, one wipe a slide)
// ends its outcome with this and the seconds of its longest step: the goal
// is judged by that step, and the whole time is reported beside it.
const char kLongestStep[] = "longest step: ";

std::string ReadTransitions(const std::string& path)
{
    // The program's load, short of its conversion of the path to the ANSI
    // code page.
    auto start = std::chrono::steady_clock::now();
    TransitionArchive().Open(path.c_str());
    const int count = GetTransitionCount();
    if (count < 1)
        return "refused (no masks)";
    // The show opens the archive once and makes one wipe for each slide,
    // when the slide comes: the goal is judged by the longest of these
    // steps, which is what the program ever works in one go.
    double longest = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Quadrel::CImage from(800, 600), to(800, 600), out(800, 600);
    int drawn = 0;
    for (int i = 0; i < count; ++i) {
        start = std::chrono::steady_clock::now();
        Quadrel::CTransition* wipe = CreateTransition(i);
        if (wipe == nullptr)
            continue;
        wipe->Render(&out, &from, &to, 50);
        DestroyTransition(wipe);
        ++drawn;
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    char line[128];
    std::snprintf(line, sizeof line, "%d masks, %d drawn\n%s%.3f", count, drawn, kLongestStep, longest);
    return line;
}

struct Case {
    const char* name;
    const char* what;
    void (*make)(const std::string& path);
    std::string (*read)(const std::string& path);
};

const Case kCases[] = {
    {"skin-comment", "skin: 1,023 includes of a 16 MB comment", SkinOfIncludedComment, ReadSkin},
    {"skin-elements", "skin: 1,023 includes of 80,000 elements", SkinOfIncludedElements, ReadSkin},
    {"skin-chain", "skin: a chain of 1,100 includes", SkinOfIncludeChain, ReadSkin},
    {"skin-languages", "skin: 200,000 languages", SkinOfManyLanguages, ReadSkin},
    {"skin-attributes", "skin: one element of 100,000 attributes", SkinOfManyAttributes, ReadSkin},
    {"jpeg-scans", "JPEG: 50 x its scans, claiming 16384 x 16384", JpegOfRepeatedScans, ReadPicture},
    {"jpeg-flat", "JPEG: whole, progressive grey, largest held", JpegFlatLargest, ReadPicture},
    {"jpeg-cmyk", "JPEG: whole, CMYK in 89 scans, largest held", JpegCmykScansLargest, ReadPicture},
    {"jpeg-arith", "JPEG: the same in arithmetic code", JpegCmykArithmeticLargest, ReadPicture},
    {"jpeg-repeat-grey", "JPEG: grey, largest held, a scan 98 times", JpegGreyRepeatedLargest, ReadPicture},
    {"jpeg-repeat-cmyk", "JPEG: CMYK, largest held, a scan 92 times", JpegCmykRepeatedLargest, ReadPicture},
    {"png-flat", "PNG: whole, grey, largest held", PngFlatLargest, ReadPicture},
    {"png-rgba16", "PNG: whole, 16-bit RGBA interlaced, largest held", PngRgba16Largest, ReadPicture},
    {"png-over", "PNG: whole, grey, one row over the largest", PngFlatOver, ReadPicture},
    {"tga-runs", "TGA: run-length grey 16384 x 4000", TgaOfRuns, ReadPicture},
    {"bmp-claim", "BMP: 16384 x 16384 over 256 bytes", BmpOfLargestClaim, ReadPicture},
    {"transitions-large", "transitions: three 4096 x 4096 colour masks", TransitionsOfLargestMasks, ReadTransitions},
    {"transitions-many", "transitions: 15 grey 4096 x 4096 masks", TransitionsOfManyGreyMasks, ReadTransitions},
};

const Case* FindCase(const char* name)
{
    for (const Case& c : kCases) {
        if (std::strcmp(c.name, name) == 0)
            return &c;
    }
    return nullptr;
}

// Runs one case in a fresh process of this program: its outcome, seconds
// and peak resident memory.
void Measure(const char* self, const Case& c, const std::string& input)
{
    int out[2];
    if (pipe(out) != 0)
        return;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(self, self, c.name, input.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string outcome;
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        outcome.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    rusage usage = {};
    wait4(child, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    while (!outcome.empty() && outcome.back() == '\n')
        outcome.pop_back();
    const size_t step = outcome.find(std::string("\n") + kLongestStep);
    if (step != std::string::npos) {
        const double whole = seconds;
        seconds = std::atof(outcome.c_str() + step + 1 + std::strlen(kLongestStep));
        char all[64];
        std::snprintf(all, sizeof all, "; time of the longest step, %.2f s in all", whole);
        outcome = outcome.substr(0, step) + all;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        outcome += " (ended with status " + std::to_string(status) + ")";
    struct stat info = {};
    stat(input.c_str(), &info);
    const long peakMb = usage.ru_maxrss / 1024;
    const bool within = peakMb <= 512 && seconds <= 10.0;
    std::printf("%-46s %7lld KB  %8.2f s  %6ld MB  %-6s %s\n", c.what, static_cast<long long>(info.st_size) / 1024,
                seconds, peakMb, within ? "within" : "MISSES", outcome.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        const Case* c = FindCase(argv[2]);
        if (c == nullptr)
            return 2;
        c->make(argv[3]);
        return 0;
    }
    if (argc == 3) {
        const Case* c = FindCase(argv[1]);
        if (c == nullptr)
            return 2;
        std::printf("%s\n", c->read(argv[2]).c_str());
        return 0;
    }
    char folder[] = "/tmp/hostile_inputs.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    // This machine's pace at what most of the cases spend their time on:
    // memory written for the first time and copied.
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<uint8_t> from(size_t{64} << 20, 1), to(from.size());
        for (int i = 0; i < 4; ++i)
            std::memcpy(to.data(), from.data(), from.size());
    }
    std::printf("baseline: 128 MB written, 256 MB copied in %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::printf("largest picture held: %d x %d\n", LargestWidth(), LargestHeight());
    std::printf("%-46s %10s  %10s  %9s  %-6s %s\n", "case (goal: 512 MB, 10 s)", "input", "time", "peak", "goal",
                "outcome");
    const char* prefix = argc == 2 ? argv[1] : "";
    for (const Case& c : kCases) {
        if (std::strncmp(c.name, prefix, std::strlen(prefix)) != 0)
            continue;
        const std::string input = std::string(folder) + "/" + c.name;
        c.make(input);
        Measure("/proc/self/exe", c, input);
        std::remove(input.c_str());
    }
    rmdir(folder);
    return 0;
}
