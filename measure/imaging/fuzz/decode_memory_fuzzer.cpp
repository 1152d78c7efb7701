// Any bytes through DecodeImageMemory (BMP, JPEG and PNG by their
// signatures) and through CImage::Load's file route, which must decode a
// file exactly as the same bytes in memory; bytes without a signature are
// loaded as a ".tga" file, the one format told by its name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Quadrel/Decode.h"
#include "Quadrel/Image.h"

// Reading the output makes ASan check its whole size.
static volatile uint8_t g_sink;

namespace {

void Touch(const Quadrel::CImage& image)
{
    const size_t bytes = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 4;
    for (size_t i = 0; i < bytes; i += 61)
        g_sink ^= image.GetBits()[i];
    g_sink ^= image.GetBits()[bytes - 1];
}

std::string TempName(const char* extension)
{
    return "/tmp/lensmark-decode-fuzz-" + std::to_string(getpid()) + extension;
}

bool SameImage(const Quadrel::CImage& a, const Quadrel::CImage& b)
{
    if (a.IsValid() != b.IsValid())
        return false;
    if (!a.IsValid())
        return true;
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetBits() + static_cast<ptrdiff_t>(y) * a.GetPitch(),
                        b.GetBits() + static_cast<ptrdiff_t>(y) * b.GetPitch(),
                        static_cast<size_t>(a.GetWidth()) * 4) != 0)
            return false;
    return true;
}

}  // namespace

// The real seeds (PngSuite, libjpeg-turbo's and gdk-pixbuf's pictures) reach
// a few hundred kilobytes: keep them whole unless the caller says otherwise.
// Inputs that large may describe pictures up to the program's pixel cap (a
// gigabyte), so only an allocation beyond what the cap allows is a finding.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::string maxLen = "-max_len=400000";
    static std::string mallocLimit = "-malloc_limit_mb=1100";
    std::vector<char*> flags;
    for (std::string* flag : {&maxLen, &mallocLimit}) {
        const size_t name = flag->find('=') + 1;
        bool given = false;
        for (int i = 1; i < *argc; ++i)
            given = given || std::strncmp((*argv)[i], flag->c_str(), name) == 0;
        if (!given)
            flags.push_back(&(*flag)[0]);
    }
    char** extended = static_cast<char**>(std::calloc(static_cast<size_t>(*argc) + flags.size() + 1, sizeof(char*)));
    extended[0] = (*argv)[0];
    for (size_t i = 0; i < flags.size(); ++i)
        extended[i + 1] = flags[i];
    for (int i = 1; i < *argc; ++i)
        extended[i + flags.size()] = (*argv)[i];
    *argv = extended;
    *argc += static_cast<int>(flags.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Quadrel::CImage memory;
    const int kind = Quadrel::DecodeImageMemory(&memory, data, static_cast<int64_t>(size));
    if (memory.IsValid())
        Touch(memory);

    const std::string path = TempName(kind < 0 ? ".tga" : ".img");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (written) {
        const std::wstring wide(path.begin(), path.end());
        Quadrel::CImage file;
        const int loaded = file.Load(wide.c_str());
        if (loaded == 1)
            Touch(file);
        if (kind >= 0 && !SameImage(memory, file))
            std::abort();
        if (kind < 0) {
            // The same bytes through the TGA decoder directly.
            Quadrel::CDecodeTGA decoder;
            const bool direct = Quadrel::RunDecoder(data, &decoder, static_cast<int64_t>(size));
            if (direct != (loaded == 1))
                std::abort();
        }
    }
    std::remove(path.c_str());
    return 0;
}
