#pragma once

// File access over pluggable back-ends: paths that start with a hooked
// prefix go to that prefix's file system, all others to the run-time
// library's files.

#include "Vedov/CString.h"
#include "Vedov/Config.h"

#include <cstddef>
#include <string>

namespace Corvane {
namespace Vedov {

struct FileInfo {
    char name[260];       // entry name (search) or the path (stat)
    unsigned int attrib;  // search: 0x01 read-only, 0x02 hidden, 0x10 directory; stat: mode bits
    Int64 timeCreate;     // seconds since 1970
    Int64 timeAccess;
    Int64 timeWrite;
    Int64 size;
};

enum SeekPosition { begin = 0, current = 1, end = 2 };

// One element of a gather write.
struct io_vec {
    void* base;
    std::size_t length;
};

// A file system behind a path prefix. Handles are the back-end's streams;
// results are 0 for success unless stated.
class IFileSystem {
public:
    virtual ~IFileSystem();
    virtual void* fopen(char const* path, char const* mode) = 0;
    virtual int fclose(void* h) = 0;
    // Items read or written.
    virtual Int64 fread(void* buf, Int64 size, Int64 count, void* h) = 0;
    virtual Int64 fwrite(void const* buf, Int64 size, Int64 count, void* h) = 0;
    virtual int fflush(void* h) = 0;
    // Negative on failure.
    virtual int fseek(void* h, Int64 offset, int whence) = 0;
    virtual Int64 ftell(void* h) = 0;
    virtual char* fgets(char* buf, Int64 size, void* h) = 0;
    // -1 on failure.
    virtual int fputs(char const* s, void* h) = 0;
    virtual int rename(char const* from, char const* to) = 0;
    virtual int remove(char const* path) = 0;
    // A search handle, -1 when nothing matches.
    virtual Int64 findfirst(char const* pattern, FileInfo* info) = 0;
    // -1 when there is no further entry.
    virtual int findnext(Int64 handle, FileInfo* info) = 0;
    virtual int findclose(Int64 handle) = 0;
    virtual int mkdir(char const* path) = 0;
    virtual int rmdir(char const* path) = 0;
    // Bytes free to the caller, total and free bytes of the volume; 0 or -1.
    virtual int statfs(char const* path, UInt64* available, UInt64* total, UInt64* free) = 0;
    // mode: 0 exists, 2 write, 4 read, 6 both.
    virtual int access(char const* path, int mode) = 0;
    virtual int stat(char const* path, FileInfo* info) = 0;
    virtual int writev(int fd, io_vec const* iov, int count) = 0;
};

// Sends paths that start with prefix to fs (the first matching hook in the
// order they were made answers); a null fs removes the first hook with
// exactly that prefix. 31 hooks fit; further ones are ignored. The caller
// keeps fs alive while it is hooked. Hooks are made before other threads
// use the paths they cover.
void hookFileSystem(char const* prefix, IFileSystem* fs);

class CFile {
public:
    // The low four bits of the open flags hold the access value.
    enum {
        openRead = 0,
        openWrite = 1,
        openReadWrite = 2,
        openNoInherit = 0x80,
        openCreate = 0x1000,
        openAppend = 0x2000
    };

    CFile();
    virtual ~CFile();
    CFile(CFile const&) = delete;
    CFile& operator=(CFile const&) = delete;

    virtual bool open(char const* path, unsigned int flags);
    virtual void close();
    // The whole file in a buffer that stays with the object until close,
    // unload or the end of the object; null for an empty or unreadable
    // file. The file stays open.
    virtual unsigned char* load(char const* path);
    virtual void unload();
    // Bytes read or written; -1 when not open.
    virtual Int64 read(void* buf, Int64 len);
    virtual Int64 write(void* buf, Int64 len);
    virtual void flush();
    // The new position; 0 when not open or on failure.
    virtual Int64 seek(Int64 offset, SeekPosition whence);
    virtual Int64 getPosition();
    virtual Int64 getLength();
    virtual char* gets(char* buf, Int64 size);
    virtual Int64 puts(char const* s);
    virtual bool isOpen();
    virtual Int64 writev(io_vec const* iov, int count);

    static bool rename(char const* from, char const* to);
    static bool remove(char const* path);
    static bool makeDirectory(char const* path);
    static bool removeDirectory(char const* path);
    static bool statFS(char const* path, UInt64& available, UInt64& total, UInt64& free);
    static bool access(char const* path, int mode);
    static bool stat(char const* path, FileInfo& info);

private:
    struct FileInternal;
    FileInternal* m_internal;
};

// Directory search with the wildcards '*' and '?'.
class CFileFind {
public:
    CFileFind();
    virtual ~CFileFind();
    CFileFind(CFileFind const&) = delete;
    CFileFind& operator=(CFileFind const&) = delete;

    // True when an entry matched.
    virtual bool findFile(char const* pattern);
    virtual bool findNextFile();
    virtual void close();
    virtual Int64 getLength();
    virtual std::string getFileName();
    // The pattern's directory part followed by the entry's name.
    virtual std::string getFilePath();
    virtual bool isReadOnly();
    virtual bool isDirectory();
    virtual bool isHidden();
    virtual bool isNormal();

private:
    struct FileFindInternal;
    FileFindInternal* m_internal;
};

}  // namespace Vedov
}  // namespace Corvane
