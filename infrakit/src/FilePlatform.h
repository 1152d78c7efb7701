#pragma once

// Operating-system services behind the default file back-end; one
// implementation per platform (File_win.cpp, File_posix.cpp).

#include "Vedov/File.h"

#include <cstdio>

namespace Corvane {
namespace Vedov {
namespace Platform {

struct OpenFlags {
    bool append;
    bool create;
    bool truncate;
    bool readWrite;
    bool writeOnly;
    bool binary;
    bool noInherit;
};

// A descriptor, or -1. Created files are readable and writable by the
// owner only.
int openDescriptor(char const* path, OpenFlags const& flags);
std::FILE* streamFromDescriptor(int fd, char const* mode);
void closeDescriptor(int fd);
int streamDescriptor(std::FILE* stream);

int seekStream(std::FILE* stream, Int64 offset, int whence);
Int64 tellStream(std::FILE* stream);

Int64 findFirst(char const* pattern, FileInfo* info);
int findNext(Int64 handle, FileInfo* info);
int findClose(Int64 handle);

int makeDirectory(char const* path);
int removeDirectory(char const* path);
int volumeSpace(char const* path, UInt64* available, UInt64* total, UInt64* free);
int accessPath(char const* path, int mode);
int statPath(char const* path, FileInfo* info);

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
