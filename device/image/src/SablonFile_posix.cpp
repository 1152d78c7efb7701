/*
 * Writes a list of memory pieces one after another into a file through stdio, with the wide path
 * turned into UTF-8 for fopen.
 */
#include "device/image/SablonImageImpl.h"

#include <cstdio>
#include <string>

namespace {
std::string Utf8(const wchar_t* path)
{
    std::string out;
    // Each wchar_t is taken as a whole code point, with no joining of surrogates. 0x20AC becomes
    // E2 82 AC.
    for (; *path; ++path) {
        const auto c = static_cast<uint32_t>(*path);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
}  // namespace

bool WriteSablonFile(const wchar_t* path, const SablonFilePiece* pieces, size_t count)
{
    std::FILE* file = std::fopen(Utf8(path).c_str(), "wb");
    if (!file)
        return false;
    bool ok = true;
    for (size_t i = 0; ok && i < count; ++i)
        ok = std::fwrite(pieces[i].data, 1, pieces[i].size, file) == pieces[i].size;
    // fclose comes first so that the file is closed after a failed write too, and so that an error
    // while flushing counts as failure.
    return std::fclose(file) == 0 && ok;
}
