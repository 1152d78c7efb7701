/*
 * Provides the file services on top of POSIX calls. Most functions pass straight through to one
 * system call, while searching keeps state between calls. findFirst splits the pattern into
 * directory and name, opens the directory and gives out a heap-allocated Search as an integer
 * handle; findNext continues from it and findClose ends it. Both stepping functions go through
 * nextMatch, which filters names and lets fillEntry turn each hit into a FileInfo.
 */
#include "FilePlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace Corvane {
namespace Vedov {
namespace Platform {

int openDescriptor(char const* path, OpenFlags const& flags)
{
    // readWrite outranks writeOnly, and with neither set the file is opened for reading.
    int mode = flags.readWrite ? O_RDWR : flags.writeOnly ? O_WRONLY : O_RDONLY;
    if (flags.append)
        mode |= O_APPEND;
    if (flags.create)
        mode |= O_CREAT;
    if (flags.truncate)
        mode |= O_TRUNC;
    if (flags.noInherit)
        mode |= O_CLOEXEC;
    // The 0600 takes effect only when this call creates the file, and the umask may narrow it
    // further.
    return ::open(path, mode, 0600);
}

std::FILE* streamFromDescriptor(int fd, char const* mode) { return ::fdopen(fd, mode); }

void closeDescriptor(int fd) { ::close(fd); }

int streamDescriptor(std::FILE* stream) { return ::fileno(stream); }

int seekStream(std::FILE* stream, Int64 offset, int whence)
{
    return ::fseeko(stream, static_cast<off_t>(offset), whence);
}

Int64 tellStream(std::FILE* stream) { return static_cast<Int64>(::ftello(stream)); }

namespace {

struct Search {
    DIR* dir;
    std::string directory;  // with its trailing '/', or empty
    std::string pattern;
};

void copyPath(char* name, std::size_t size, char const* text)
{
    // At most size - 1 characters are kept, so the terminator fits even when the text is cut. size
    // must be at least 1, or the subtraction would wrap.
    std::size_t const n = ::strnlen(text, size - 1);
    std::memcpy(name, text, n);
    name[n] = '\0';
}

// Windows-like attributes of a directory entry.
bool fillEntry(Search const& search, dirent const* entry, FileInfo* info)
{
    // directory keeps its trailing slash, so joining is enough: "logs/" and "a.txt" give
    // "logs/a.txt".
    std::string const path = (search.directory.empty() ? std::string("./") : search.directory) + entry->d_name;
    struct stat st;
    // stat follows links; lstat steps in for a dangling link, which is then described by its own
    // data. An entry that vanished since readdir fails both and is skipped by nextMatch.
    if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0)
        return false;
    copyPath(info->name, sizeof info->name, entry->d_name);
    unsigned int attrib = 0;
    if (S_ISDIR(st.st_mode))
        attrib |= 0x10;
    if (!(st.st_mode & S_IWUSR))
        attrib |= 0x01;
    if (entry->d_name[0] == '.' && std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        attrib |= 0x02;
    info->attrib = attrib;
    info->timeCreate = static_cast<Int64>(st.st_ctime);
    info->timeAccess = static_cast<Int64>(st.st_atime);
    info->timeWrite = static_cast<Int64>(st.st_mtime);
    info->size = S_ISDIR(st.st_mode) ? 0 : static_cast<Int64>(st.st_size);
    return true;
}

int nextMatch(Search* search, FileInfo* info)
{
    // readdir gives null at the end and on an error alike, so both end the search with -1.
    while (dirent const* entry = ::readdir(search->dir)) {
        // Without flags, fnmatch lets a wildcard match a leading dot, so "*" also yields ".", ".."
        // and hidden names.
        if (::fnmatch(search->pattern.c_str(), entry->d_name, 0) == 0 && fillEntry(*search, entry, info))
            return 0;
    }
    return -1;
}

}  // namespace

Int64 findFirst(char const* pattern, FileInfo* info)
{
    if (!pattern)
        return -1;
    Search* const search = new (std::nothrow) Search;
    if (!search)
        return -1;
    char const* const slash = std::strrchr(pattern, '/');
    search->directory = slash ? std::string(pattern, static_cast<std::size_t>(slash - pattern + 1)) : std::string();
    search->pattern = slash ? slash + 1 : pattern;
    search->dir = ::opendir(search->directory.empty() ? "." : search->directory.c_str());
    if (!search->dir) {
        delete search;
        return -1;
    }
    // Without a first match the search is torn down here, so a result of -1 leaves the caller
    // nothing to close.
    if (nextMatch(search, info) != 0) {
        ::closedir(search->dir);
        delete search;
        return -1;
    }
    // The handle is the Search pointer itself, so it must be passed to findClose exactly once and
    // not used afterwards.
    return static_cast<Int64>(reinterpret_cast<std::intptr_t>(search));
}

int findNext(Int64 handle, FileInfo* info)
{
    if (handle == -1)
        return -1;
    // Running out of matches does not free the search; the handle still needs findClose.
    return nextMatch(reinterpret_cast<Search*>(static_cast<std::intptr_t>(handle)), info);
}

int findClose(Int64 handle)
{
    if (handle == -1)
        return -1;
    Search* const search = reinterpret_cast<Search*>(static_cast<std::intptr_t>(handle));
    ::closedir(search->dir);
    delete search;
    return 0;
}

int makeDirectory(char const* path) { return ::mkdir(path, 0777); }

int removeDirectory(char const* path) { return ::rmdir(path); }

int volumeSpace(char const* path, UInt64* available, UInt64* total, UInt64* free)
{
    struct statvfs st;
    if (::statvfs(path, &st) != 0)
        return -1;
    // statvfs counts blocks in fragment units, with f_bsize as the fallback when that is 0. 1000
    // blocks of 4096 give 4096000 bytes; widening before the multiplication keeps large volumes
    // from overflowing.
    UInt64 const unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    *available = static_cast<UInt64>(st.f_bavail) * unit;
    *total = static_cast<UInt64>(st.f_blocks) * unit;
    *free = static_cast<UInt64>(st.f_bfree) * unit;
    return 0;
}

int accessPath(char const* path, int mode) { return ::access(path, mode); }

int statPath(char const* path, FileInfo* info)
{
    struct stat st;
    int const result = ::stat(path, &st);
    if (result != 0)
        return result;
    copyPath(info->name, sizeof info->name, path);
    // attrib holds the raw mode bits here, unlike the attribute bits that fillEntry builds for
    // searches.
    info->attrib = static_cast<unsigned int>(st.st_mode);
    info->timeCreate = static_cast<Int64>(st.st_ctime);
    info->timeAccess = static_cast<Int64>(st.st_atime);
    info->timeWrite = static_cast<Int64>(st.st_mtime);
    info->size = static_cast<Int64>(st.st_size);
    return 0;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
