/*
 * Opens files, copies face names and reports missing files with the standard C library, turning
 * wide paths into UTF-8 on the way.
 */
#include "FTPlatform.h"

#include <string>

namespace {

// Paths are UTF-32 here; the file system takes UTF-8.
std::string ToUtf8(const wchar_t* s)
{
    std::string out;
    for (; *s; ++s) {
        unsigned long c = static_cast<unsigned long>(*s);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            // The lead byte carries the top bits and each following byte six more: U+00E9 becomes
            // C3 A9.
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

FILE* FTOpenFile(const wchar_t* path, const char* mode) { return std::fopen(ToUtf8(path).c_str(), mode); }

void FTAnsiToFaceName(const char* name, FTFaceChar* out, int capacity)
{
    int i = 0;
    // Each byte becomes one unit, without a code page. The cast keeps bytes from 0x80 up from
    // turning negative. A capacity of 32 leaves room for 31 units and the terminator.
    for (; i < capacity - 1 && name[i]; ++i)
        out[i] = static_cast<unsigned char>(name[i]);
    for (; i < capacity; ++i)
        out[i] = 0;
}

void FTDefaultFileMissing(const wchar_t* path) { std::fprintf(stderr, "File missing! %s\n", ToUtf8(path).c_str()); }
