/*
 * Gives a stdio file and a block of memory the same interface: a stream record holding function
 * pointers for seek, read, write and close. The FTStreamFrom functions allocate a zeroed record,
 * install one matching set of functions and fill the part those functions use, file or mem. Data
 * then moves through the pointers, and close frees the record itself, so the stream must not be
 * touched afterwards. A memory stream neither owns nor grows its block.
 */
#include "measure/geometry/FTStream.h"

#include "measure/geometry/FTFont.h"
#include "FTPlatform.h"

#include <cstdlib>
#include <cstring>

namespace {

FTFileMissingHandler g_fileMissing = &FTShowFileMissing;

long FileSeek(FTStream* s, long offset, int whence)
{
    // fseek tells only success or failure, so ftell supplies the new absolute position that
    // MemSeek returns too.
    if (std::fseek(s->file.fp, offset, whence) != 0)
        return -1;
    return std::ftell(s->file.fp);
}

size_t FileRead(FTStream* s, void* buffer, size_t size, size_t count)
{
    return std::fread(buffer, size, count, s->file.fp);
}

size_t FileWrite(FTStream* s, const void* buffer, size_t size, size_t count)
{
    return std::fwrite(buffer, size, count, s->file.fp);
}

int FileClose(FTStream* s)
{
    // With autoClose zero the FILE stays open for its owner; the record is freed in either case.
    if (s->file.autoClose)
        std::fclose(s->file.fp);
    FTStreamFree(s);
    return 0;
}

long MemSeek(FTStream* s, long offset, int whence)
{
    unsigned char* from;
    switch (whence) {
    case FTSeekSet: from = s->mem.base; break;
    case FTSeekCur: from = s->mem.current; break;
    case FTSeekEnd: from = s->mem.end; break;
    default: return -1;
    }
    // Clamped in integer arithmetic, so no pointer ever leaves the block.
    long pos = static_cast<long>(from - s->mem.base) + offset;
    long size = static_cast<long>(s->mem.end - s->mem.base);
    if (pos < 0)
        pos = 0;
    if (pos > size)
        pos = size;
    s->mem.current = s->mem.base + pos;
    return pos;
}

size_t MemItems(FTStream* s, size_t size, size_t count)
{
    if (size == 0)
        return 0;
    // Only whole items count: with 10 bytes left and a size of 4, a request for 5 items becomes 2,
    // and the last 2 bytes stay put.
    size_t available = static_cast<size_t>(s->mem.end - s->mem.current) / size;
    return count < available ? count : available;
}

size_t MemRead(FTStream* s, void* buffer, size_t size, size_t count)
{
    size_t n = MemItems(s, size, count);
    if (n) {
        std::memcpy(buffer, s->mem.current, n * size);
        s->mem.current += n * size;
    }
    return n;
}

size_t MemWrite(FTStream* s, const void* buffer, size_t size, size_t count)
{
    size_t n = MemItems(s, size, count);
    if (n) {
        std::memcpy(s->mem.current, buffer, n * size);
        s->mem.current += n * size;
    }
    return n;
}

size_t ConstMemWrite(FTStream*, const void*, size_t, size_t) { return 0; }

int MemClose(FTStream* s)
{
    FTStreamFree(s);
    return 0;
}

FTStream* MemStream(unsigned char* base, size_t size, bool writable)
{
    FTStream* s = FTStreamAlloc();
    if (!s)
        return nullptr;
    s->seek = &MemSeek;
    s->read = &MemRead;
    s->write = writable ? &MemWrite : &ConstMemWrite;
    s->close = &MemClose;
    s->mem.base = base;
    s->mem.current = base;
    s->mem.end = base + size;
    return s;
}

}  // namespace

FTStream* FTStreamAlloc() { return static_cast<FTStream*>(std::calloc(1, sizeof(FTStream))); }

void FTStreamFree(FTStream* stream) { std::free(stream); }

FTStream* FTStreamFromFile(const wchar_t* path, const char* mode)
{
    FILE* fp = FTOpenFile(path, mode);
    if (!fp) {
        // A null handler silences the notice but not the exception, so a null result from this
        // function means that the record could not be allocated.
        if (g_fileMissing)
            g_fileMissing(path);
        throw FTFont::FileMissing;
    }
    FTStream* s = FTStreamFromFP(fp, 1);
    // Ownership of fp passes to the stream only once the record exists; until then it has to be
    // closed here.
    if (!s)
        std::fclose(fp);
    return s;
}

FTStream* FTStreamFromFP(FILE* fp, int autoClose)
{
    FTStream* s = FTStreamAlloc();
    if (!s)
        return nullptr;
    s->seek = &FileSeek;
    s->read = &FileRead;
    s->write = &FileWrite;
    s->close = &FileClose;
    s->file.autoClose = autoClose;
    s->file.fp = fp;
    return s;
}

FTStream* FTStreamFromMemory(void* base, size_t size)
{
    return MemStream(static_cast<unsigned char*>(base), size, true);
}

FTStream* FTStreamFromConstMemory(const void* base, size_t size)
{
    // The const is dropped only to fit the shared field: the write function installed for this
    // stream reports 0 items and leaves the block alone.
    return MemStream(static_cast<unsigned char*>(const_cast<void*>(base)), size, false);
}

FTFileMissingHandler FTSetFileMissingHandler(FTFileMissingHandler handler)
{
    FTFileMissingHandler previous = g_fileMissing;
    g_fileMissing = handler;
    return previous;
}

void FTShowFileMissing(const wchar_t* path) { FTDefaultFileMissing(path); }
