/*
 * Gets the raw text of a description out of a zip archive held in memory, and reads whole files
 * into memory under a size limit. ExtractDescriptionFromZip gives minizip a set of callbacks that
 * work on a MemoryStream, walks the entries to the first match and inflates it in pieces. Failures
 * in both functions leave through Fail as a RuntimeException.
 */
#include "Description.h"

#include "GCBase/GCException.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace GenApi {
namespace Detail {

namespace {

#ifndef GENAPI_MAX_DESCRIPTION_BYTES
// Used only for the inflated text; a build may define a different limit.
#define GENAPI_MAX_DESCRIPTION_BYTES kMaxDescriptionBytes
#endif

// minizip reads the archive from memory through these callbacks, so that the
// file is read once and the fuzzer needs no file.
struct MemoryStream {
    // The bytes are borrowed and must outlive the stream. pos never exceeds size, which MemRead
    // and MemSeek rely on when they subtract.
    const char* data;
    ZPOS64_T size;
    ZPOS64_T pos;
};

// Ignores the path and returns the opaque pointer, the MemoryStream, as the stream handle passed
// to the other callbacks.
voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* s = static_cast<MemoryStream*>(stream);
    // Near the end the read comes up short: with size 100 and pos 90, a request for 20 bytes gives
    // 10.
    ZPOS64_T left = s->size - s->pos;
    uLong n = static_cast<uLong>(std::min<ZPOS64_T>(size, left));
    std::memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    return n;
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->pos; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<MemoryStream*>(stream);
    ZPOS64_T base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->size; break;
    default: return -1;
    }
    // Compared by subtraction because base + offset could wrap around. With size 100 and pos 90, a
    // relative seek by 10 reaches the end, while 11 fails and leaves pos alone.
    if (offset > s->size - base)
        return -1;
    s->pos = base + offset;
    return 0;
}

// Nothing to release: the stream is a local variable of ExtractDescriptionFromZip.
int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

bool EndsWithXml(const char* name)
{
    std::size_t len = std::strlen(name);
    if (len < 4)
        return false;
    const char* ext = name + len - 4;
    return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'x' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'm' &&
           std::tolower(static_cast<unsigned char>(ext[3])) == 'l';
}

[[noreturn]] void Fail(const std::string& text) { throw GenIVoz::RuntimeException(text.c_str(), __FILE__, __LINE__); }

}  // namespace

std::string ExtractDescriptionFromZip(const char* data, std::size_t size, const std::string& source)
{
    MemoryStream stream{data, size, 0};
    zlib_filefunc64_def io{};
    io.zopen64_file = MemOpen;
    io.zread_file = MemRead;
    io.zwrite_file = MemWrite;
    io.ztell64_file = MemTell;
    io.zseek64_file = MemSeek;
    io.zclose_file = MemClose;
    io.zerror_file = MemError;
    io.opaque = &stream;
    // Declared after stream and io, so the archive is closed while both still exist, also when
    // Fail throws.
    std::unique_ptr<void, ZipCloser> zip(unzOpen2_64("", &io));
    if (!zip)
        Fail("'" + source + "' is not a zip archive");

    char name[1024];
    bool found = false;
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            Fail("The zip archive '" + source + "' is damaged");
        // minizip writes no terminating zero when the name fills the buffer, so a long name is cut
        // to 1023 characters here.
        name[sizeof name - 1] = 0;
        if (EndsWithXml(name)) {
            found = true;
            break;
        }
    }
    if (!found)
        Fail("The zip archive '" + source + "' holds no .xml file");

    if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
        Fail("Cannot read '" + std::string(name) + "' from the zip archive '" + source + "'");
    std::string text;
    char buf[65536];
    for (;;) {
        int n = unzReadCurrentFile(zip.get(), buf, sizeof buf);
        if (n == 0)
            break;
        // The sum is tested before appending, so text never grows past the limit, whatever size
        // the archive declares for the entry.
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > GENAPI_MAX_DESCRIPTION_BYTES) {
            unzCloseCurrentFile(zip.get());
            Fail("Cannot read '" + std::string(name) + "' from the zip archive '" + source + "'");
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    // A damaged checksum shows only here.
    if (unzCloseCurrentFile(zip.get()) != UNZ_OK)
        Fail("Cannot read '" + std::string(name) + "' from the zip archive '" + source + "'");
    return text;
}

std::string ReadWholeFile(const std::string& path, std::size_t limit)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        Fail("Cannot open file '" + path + "'");
    std::string bytes;
    char buf[65536];
    std::size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // A file of exactly limit bytes is still accepted, and no more than one buffer is read
        // beyond it.
        if (bytes.size() + n > limit) {
            tooLarge = true;
            break;
        }
        bytes.append(buf, n);
    }
    // fread returns 0 both at the end and on an error, so the error flag tells them apart. It has
    // to be read before fclose, and the file closed before either Fail throws.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        Fail("Cannot read file '" + path + "'");
    if (tooLarge)
        Fail("The file '" + path + "' is larger than a device description can be");
    return bytes;
}

}  // namespace Detail
}  // namespace GenApi
