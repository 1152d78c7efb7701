/*
 * Provides the file services through the Microsoft C runtime, with a Win32 call for disk space.
 * The 64-bit variants are used for seeking, searching and stat, so offsets, sizes and times are
 * not cut to 32 bits. A search handle is the runtime's own, widened to Int64 by findFirst and
 * narrowed again by findNext and findClose.
 */
#include "FilePlatform.h"

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>

namespace Corvane {
namespace Vedov {
namespace Platform {

int openDescriptor(char const* path, OpenFlags const& flags)
{
    // readWrite outranks writeOnly, and read-only is what remains when neither is set.
    int mode = flags.readWrite ? _O_RDWR : flags.writeOnly ? _O_WRONLY : _O_RDONLY;
    if (flags.append)
        mode |= _O_APPEND;
    if (flags.create)
        mode |= _O_CREAT;
    if (flags.truncate)
        mode |= _O_TRUNC;
    // Binary mode turns off the runtime's translation of line ends; without the flag its default
    // mode applies.
    if (flags.binary)
        mode |= _O_BINARY;
    if (flags.noInherit)
        mode |= _O_NOINHERIT;
    // The permission bits matter only when the call creates a file.
    return ::_open(path, mode, _S_IREAD | _S_IWRITE);
}

std::FILE* streamFromDescriptor(int fd, char const* mode) { return ::_fdopen(fd, mode); }

void closeDescriptor(int fd) { ::_close(fd); }

int streamDescriptor(std::FILE* stream) { return ::_fileno(stream); }

int seekStream(std::FILE* stream, Int64 offset, int whence) { return ::_fseeki64(stream, offset, whence); }

Int64 tellStream(std::FILE* stream) { return ::_ftelli64(stream); }

namespace {

void copyPath(char* name, std::size_t size, char const* text)
{
    // Longer text is cut to size - 1 characters to leave room for the terminator, so size must not
    // be 0.
    std::size_t const n = ::strnlen(text, size - 1);
    std::memcpy(name, text, n);
    name[n] = '\0';
}

void fillEntry(__finddata64_t const& data, FileInfo* info)
{
    copyPath(info->name, sizeof info->name, data.name);
    // The runtime's attribute bits are passed on unchanged.
    info->attrib = data.attrib;
    info->timeCreate = data.time_create;
    info->timeAccess = data.time_access;
    info->timeWrite = data.time_write;
    info->size = data.size;
}

}  // namespace

Int64 findFirst(char const* pattern, FileInfo* info)
{
    __finddata64_t data;
    intptr_t const handle = ::_findfirst64(pattern, &data);
    // A failed first search opened nothing, so there is no handle to close.
    if (handle == -1)
        return -1;
    fillEntry(data, info);
    return static_cast<Int64>(handle);
}

int findNext(Int64 handle, FileInfo* info)
{
    if (handle == -1)
        return -1;
    __finddata64_t data;
    // The end of the matches and an error both give -1 and leave info untouched; the handle stays
    // open until findClose.
    if (::_findnext64(static_cast<intptr_t>(handle), &data) != 0)
        return -1;
    fillEntry(data, info);
    return 0;
}

int findClose(Int64 handle)
{
    if (handle == -1)
        return -1;
    return ::_findclose(static_cast<intptr_t>(handle));
}

int makeDirectory(char const* path) { return ::_mkdir(path); }

int removeDirectory(char const* path) { return ::_rmdir(path); }

int volumeSpace(char const* path, UInt64* available, UInt64* total, UInt64* free)
{
    ULARGE_INTEGER callerFree, all, allFree;
    // The call returns nonzero on success, the reverse of the 0 returned here. callerFree respects
    // per-user quotas, so it can be smaller than allFree.
    if (!GetDiskFreeSpaceExA(path, &callerFree, &all, &allFree))
        return -1;
    *available = callerFree.QuadPart;
    *total = all.QuadPart;
    *free = allFree.QuadPart;
    return 0;
}

int accessPath(char const* path, int mode) { return ::_access(path, mode); }

int statPath(char const* path, FileInfo* info)
{
    struct _stat64 st;
    int const result = ::_stat64(path, &st);
    if (result != 0)
        return result;
    copyPath(info->name, sizeof info->name, path);
    // This is the stat mode word, not the attribute bits a search reports.
    info->attrib = static_cast<unsigned int>(st.st_mode);
    info->timeCreate = st.st_ctime;
    info->timeAccess = st.st_atime;
    info->timeWrite = st.st_mtime;
    info->size = st.st_size;
    return 0;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
