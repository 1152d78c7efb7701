#pragma once
// Byte streams that feed fonts to FreeType: a C file or a memory block.

#include <cstddef>
#include <cstdio>

struct FTStream {
    long (*seek)(FTStream* stream, long offset, int whence);  // new position or -1
    size_t (*read)(FTStream* stream, void* buffer, size_t size, size_t count);
    size_t (*write)(FTStream* stream, const void* buffer, size_t size, size_t count);
    int (*close)(FTStream* stream);
    union {
        struct {
            int autoClose;
            FILE* fp;
        } file;
        struct {
            unsigned char* base;
            unsigned char* current;
            unsigned char* end;
        } mem;
    };
};

enum { FTSeekSet = 0, FTSeekCur = 1, FTSeekEnd = 2 };

FTStream* FTStreamAlloc();
void FTStreamFree(FTStream* stream);

// Throws FTFont::Status 10 when the file cannot be opened, after telling
// the user through the file-missing handler.
FTStream* FTStreamFromFile(const wchar_t* path, const char* mode);
FTStream* FTStreamFromFP(FILE* fp, int autoClose);
FTStream* FTStreamFromMemory(void* base, size_t size);
FTStream* FTStreamFromConstMemory(const void* base, size_t size);

// Tells the user that a font file is missing. The program shows a message
// box; tests and unattended runs put their own handler in its place.
typedef void (*FTFileMissingHandler)(const wchar_t* path);
FTFileMissingHandler FTSetFileMissingHandler(FTFileMissingHandler handler);  // returns the previous one
void FTShowFileMissing(const wchar_t* path);                                 // the program's own handler
