/*
 * Reads and writes whole files through C stdio, after turning the wide path into the UTF-8 bytes
 * that fopen is given here. Reading measures the file first, then fills a buffer of exactly that
 * size. Both functions report failure by returning false, with no reason given.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"

namespace Quadrel {

namespace {

// Takes each wchar_t as a whole code point and writes one to four bytes. For 0x20AC the three-byte
// branch gives E2 82 AC.
std::string Utf8Path(const wchar_t* path)
{
    std::string out;
    for (; *path; ++path) {
        auto c = static_cast<uint32_t>(*path);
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

bool ReadWholeFile(const wchar_t* path, uint64_t maxSize, std::vector<uint8_t>& out)
{
    out.clear();
    if (path == nullptr)
        return false;
    FILE* file = std::fopen(Utf8Path(path).c_str(), "rb");
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(file) : -1;
    // A failed seek or ftell leaves size at -1, which the size > 0 test turns away before the cast
    // to unsigned.
    ok = ok && size > 0 && static_cast<uint64_t>(size) < maxSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        out.assign(static_cast<size_t>(size), 0);
        size_t done = 0;
        while (ok && done < out.size()) {
            size_t got = std::fread(out.data() + done, 1, std::min<size_t>(1024, out.size() - done), file);
            // No bytes before the measured size means an error or a file that shrank, and going on
            // would loop forever.
            ok = got > 0;
            done += got;
        }
    }
    std::fclose(file);
    if (!ok)
        out.clear();
    return ok;
}

bool WriteWholeFile(const wchar_t* path, const uint8_t* data, uint64_t size)
{
    if (path == nullptr)
        return false;
    std::string name = Utf8Path(path);
    FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show here.
    if (std::fclose(file) != 0)
        ok = false;
    struct stat info {};
    // Only a file we made is removed, never a device the path named.
    if (!ok && stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        unlink(name.c_str());
    return ok;
}

}  // namespace Quadrel
