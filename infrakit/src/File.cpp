/*
 * Reads, writes and searches files through replaceable back-ends chosen by path prefix, with the
 * run-time library's streams as the default. CFile::open picks the back-end and keeps it beside
 * the handle, because a handle means something only to the back-end that made it. CFile also keeps
 * its own position and length, which transfers must update so that seek and getLength can answer
 * from them. The functions that take just a path look up the back-end per call, and CFileFind
 * holds one for the length of a search.
 */
#include "Vedov/File.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "FilePlatform.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace Corvane {
namespace Vedov {

IFileSystem::~IFileSystem() {}

namespace {

// Most bytes asked of a back-end in one call; read and write split longer requests. 5000000000
// bytes go out as 2147483647, 2147483647 and 705032706 when each part is met in full.
Int64 const kMaxChunk = 2147483647;

// The run-time library's files.
class FileDefaultOpt : public IFileSystem {
public:
    // Turns the mode letters into open flags, opens a descriptor and wraps a stream around it.
    // Besides binary, "wb" gives create, truncate and writeOnly; "rb+" gives readWrite without
    // create; "ab" gives append, create and writeOnly.
    void* fopen(char const* path, char const* mode) override
    {
        VEDOV_ASSERT(mode != NULL);
        std::size_t const len = std::strlen(mode);
        VEDOV_ASSERT(len > 0);
        Platform::OpenFlags flags{};
        flags.append = std::strchr(mode, 'a') != nullptr;
        bool const read = std::strchr(mode, 'r') != nullptr;
        bool const plus = std::strchr(mode, '+') != nullptr;
        bool const write = std::strchr(mode, 'w') != nullptr;
        flags.create = !read;
        flags.readWrite = plus;
        flags.truncate = write;
        flags.writeOnly = !plus && !read && (write || flags.append);
        flags.binary = std::strchr(mode, 'b') != nullptr;
        flags.noInherit = std::strchr(mode, 'e') != nullptr;

        int const fd = Platform::openDescriptor(path, flags);
        if (fd < 0)
            return nullptr;
        // The descriptor already carries "not inherited"; the stream only
        // needs the access letters.
        char streamMode[16];
        std::size_t n = 0;
        // Leaves room for the terminator and drops 'e', so "rbe" becomes "rb".
        for (char const* p = mode; *p && n + 1 < sizeof streamMode; ++p) {
            if (*p != 'e')
                streamMode[n++] = *p;
        }
        streamMode[n] = '\0';
        std::FILE* const stream = Platform::streamFromDescriptor(fd, streamMode);
        if (!stream) {
            // No stream has taken over the descriptor, so it has to be closed here.
            Platform::closeDescriptor(fd);
            return nullptr;
        }
        // setvbuf has to come before the first read or write on the stream; the null buffer lets
        // the library supply the memory.
        std::setvbuf(stream, nullptr, _IOFBF, 16384);
        return stream;
    }
    int fclose(void* h) override { return std::fclose(static_cast<std::FILE*>(h)); }
    Int64 fread(void* buf, Int64 size, Int64 count, void* h) override
    {
        return static_cast<Int64>(std::fread(buf, static_cast<std::size_t>(size), static_cast<std::size_t>(count),
                                             static_cast<std::FILE*>(h)));
    }
    Int64 fwrite(void const* buf, Int64 size, Int64 count, void* h) override
    {
        return static_cast<Int64>(std::fwrite(buf, static_cast<std::size_t>(size), static_cast<std::size_t>(count),
                                              static_cast<std::FILE*>(h)));
    }
    int fflush(void* h) override { return std::fflush(static_cast<std::FILE*>(h)); }
    int fseek(void* h, Int64 offset, int whence) override
    {
        return Platform::seekStream(static_cast<std::FILE*>(h), offset, whence);
    }
    Int64 ftell(void* h) override { return Platform::tellStream(static_cast<std::FILE*>(h)); }
    char* fgets(char* buf, Int64 size, void* h) override
    {
        return std::fgets(buf, static_cast<int>(size), static_cast<std::FILE*>(h));
    }
    int fputs(char const* s, void* h) override
    {
        int const result = std::fputs(s, static_cast<std::FILE*>(h));
        // The C standard promises only that EOF is negative, while CFile::puts tests for -1.
        return result == EOF ? -1 : result;
    }
    int rename(char const* from, char const* to) override { return std::rename(from, to); }
    int remove(char const* path) override { return std::remove(path); }
    Int64 findfirst(char const* pattern, FileInfo* info) override { return Platform::findFirst(pattern, info); }
    int findnext(Int64 handle, FileInfo* info) override { return Platform::findNext(handle, info); }
    int findclose(Int64 handle) override { return Platform::findClose(handle); }
    int mkdir(char const* path) override { return Platform::makeDirectory(path); }
    int rmdir(char const* path) override { return Platform::removeDirectory(path); }
    int statfs(char const* path, UInt64* available, UInt64* total, UInt64* free) override
    {
        return Platform::volumeSpace(path, available, total, free);
    }
    int access(char const* path, int mode) override { return Platform::accessPath(path, mode); }
    int stat(char const* path, FileInfo* info) override { return Platform::statPath(path, info); }
    int writev(int, io_vec const*, int) override { return -1; }
};

IFileSystem* defaultFileSystem()
{
    static FileDefaultOpt instance;
    return &instance;
}

// An empty prefix marks a free entry. The back-end is not owned and must outlive its use through
// the hook.
struct FileHook {
    char prefix[256];
    IFileSystem* fs;
};

// Entry 0 is never used.
FileHook g_hooks[32];

// The first matching entry wins, not the longest prefix: with "mem:" in entry 1 and "mem:/a/" in
// entry 2, "mem:/a/x" goes to entry 1. A null path or no match gives the default back-end.
IFileSystem* fileSystemFor(char const* path)
{
    if (path) {
        for (int i = 1; i < 32; ++i) {
            std::size_t const len = std::strlen(g_hooks[i].prefix);
            if (len > 0 && std::strncmp(path, g_hooks[i].prefix, len) == 0)
                return g_hooks[i].fs;
        }
    }
    return defaultFileSystem();
}

}  // namespace

// A non-null back-end goes into the lowest free entry; a null one clears the lowest entry with an
// equal prefix. Files already open keep the back-end they started with.
void hookFileSystem(char const* prefix, IFileSystem* fs)
{
    if (!prefix)
        return;
    if (fs) {
        if (*prefix == '\0')
            return;  // an empty prefix would mark the entry free again
        for (int i = 1; i < 32; ++i) {
            if (g_hooks[i].prefix[0] == '\0') {
                std::strncpy(g_hooks[i].prefix, prefix, sizeof g_hooks[i].prefix - 1);
                g_hooks[i].prefix[sizeof g_hooks[i].prefix - 1] = '\0';
                g_hooks[i].fs = fs;
                return;
            }
        }
        // With entries 1 to 31 taken, the call changes nothing.
        return;
    }
    for (int i = 1; i < 32; ++i) {
        if (g_hooks[i].prefix[0] != '\0' && std::strcmp(g_hooks[i].prefix, prefix) == 0) {
            g_hooks[i].prefix[0] = '\0';
            g_hooks[i].fs = nullptr;
            return;
        }
    }
}

// m_file is null while closed, and m_opt is the back-end it came from. m_buffer holds what load
// returned and belongs to this object. A zero m_length can also mean not measured yet.
struct CFile::FileInternal {
    void* m_file;
    unsigned char* m_buffer;
    Int64 m_length;
    Int64 m_position;
    IFileSystem* m_opt;
};

#define VEDOV_FILE_LOG(function, format, ...)                                                                          \
    logFilter(2, "Unknown", __FILE__, function, __LINE__, "Unknown", "[%s:%d] this:%p tid:%d, " format, __FILE__,      \
              __LINE__, static_cast<void const*>(this), CThread::getCurrentThreadID(), ##__VA_ARGS__)

CFile::CFile() : m_internal(new (std::nothrow) FileInternal{})
{
    VEDOV_ASSERT(m_internal);
    m_internal->m_opt = defaultFileSystem();
}

CFile::~CFile()
{
    if (m_internal->m_file)
        close();
    if (m_internal->m_buffer)
        unload();
    delete m_internal;
}

// Closes the previous file first, so a failed open leaves the object closed. Write with append
// gives "ab", without it "wb"; read-write gives "rb+" unless openCreate is set, then "wb+" or,
// with append, "ab+".
bool CFile::open(char const* path, unsigned int flags)
{
    if (m_internal->m_file)
        close();
    if (m_internal->m_buffer)
        unload();
    IFileSystem* const fs = fileSystemFor(path);

    char mode[8];
    unsigned int const accessValue = flags & 0xF;
    bool const create = (flags & openCreate) != 0;
    bool const append = (flags & openAppend) != 0;
    if (accessValue == openRead)
        std::strcpy(mode, "rb");
    else if (accessValue == openWrite)
        std::strcpy(mode, append ? "ab" : "wb");
    else if (accessValue == openReadWrite)
        std::strcpy(mode, !create ? "rb+" : append ? "ab+" : "wb+");
    else
        return false;  // no such access value
    if (flags & openNoInherit)
        std::strcat(mode, "e");

    void* const file = fs->fopen(path, mode);
    if (!file)
        return false;
    m_internal->m_file = file;
    m_internal->m_opt = fs;
    Int64 const position = fs->ftell(file);
    m_internal->m_position = position < 0 ? 0 : position;
    m_internal->m_length = 0;
    // Contents can survive the open without openCreate or with append, so stat supplies the
    // length; otherwise 0 stands and getLength measures when asked.
    if (!create || append) {
        FileInfo info{};
        if (fs->stat(path, &info) == 0)
            m_internal->m_length = static_cast<Int64>(static_cast<std::size_t>(info.size));
    }
    return true;
}

// Also frees the buffer from load, so pointers that load returned end here. The handle must be
// closed through m_opt before m_opt goes back to the default.
void CFile::close()
{
    if (!m_internal->m_file)
        return;
    m_internal->m_opt->fclose(m_internal->m_file);
    m_internal->m_file = nullptr;
    m_internal->m_length = 0;
    delete[] m_internal->m_buffer;
    m_internal->m_buffer = nullptr;
    m_internal->m_position = 0;
    m_internal->m_opt = defaultFileSystem();
}

// Reads a whole file into a buffer that this object owns until unload, close, the next open or
// destruction; callers must not free it, and no terminator is added. Null comes back for a file
// that cannot be opened, has length 0 or is not read in full. An earlier buffer must be unloaded
// first.
unsigned char* CFile::load(char const* path)
{
    VEDOV_ASSERT(!m_internal->m_buffer);
    if (!open(path, openRead | openAppend))
        return nullptr;
    if (m_internal->m_length == 0) {
        seek(0, end);
        seek(0, begin);
    }
    if (m_internal->m_length == 0)
        return nullptr;
    Int64 const length = m_internal->m_length;
    m_internal->m_buffer = new (std::nothrow) unsigned char[static_cast<std::size_t>(length)];
    if (!m_internal->m_buffer) {
        VEDOV_FILE_LOG("Corvane::Vedov::CFile::load", "CFile::load(): filename(%s), length(%jd), ret(%d), %s\n", path,
                       static_cast<std::intmax_t>(length), 0, std::strerror(ENOMEM));
        unload();
        return nullptr;
    }
    seek(0, begin);
    Int64 const n = read(m_internal->m_buffer, length);
    // A short read counts as failure, so callers do not see a partly filled buffer.
    if (n != length) {
        VEDOV_FILE_LOG("Corvane::Vedov::CFile::load", "CFile::load(): filename(%s), length(%jd), ret(%jd), %s\n", path,
                       static_cast<std::intmax_t>(length), static_cast<std::intmax_t>(n), std::strerror(errno));
        unload();
        return nullptr;
    }
    return m_internal->m_buffer;
}

void CFile::unload()
{
    close();
    delete[] m_internal->m_buffer;
    m_internal->m_buffer = nullptr;
}

// Returns the bytes read, which may be fewer than len, or -1 with no file open. A short count is
// followed by another request: 16 bytes asked from the start of a 10-byte file give 10, then 0 for
// the remaining 6, which is logged and ends the loop with the result 10.
Int64 CFile::read(void* buf, Int64 len)
{
    if (!m_internal->m_file)
        return -1;
    Int64 done = 0;
    while (done < len) {
        Int64 const chunk = len - done < kMaxChunk ? len - done : kMaxChunk;
        Int64 const got = m_internal->m_opt->fread(static_cast<char*>(buf) + done, 1, chunk, m_internal->m_file);
        if (got > 0)
            done += got;
        if (got == 0 || got == -1) {
            VEDOV_FILE_LOG("Corvane::Vedov::CFile::read",
                           "fread get error,total %jd has read %jd,expected %zu return %zu\n",
                           static_cast<std::intmax_t>(len), static_cast<std::intmax_t>(done),
                           static_cast<std::size_t>(chunk), static_cast<std::size_t>(got));
            break;
        }
    }
    m_internal->m_position += done;
    return done;
}

Int64 CFile::write(void* buf, Int64 len)
{
    if (!m_internal->m_file)
        return -1;
    Int64 done = 0;
    while (done < len) {
        Int64 const chunk = len - done < kMaxChunk ? len - done : kMaxChunk;
        Int64 const put = m_internal->m_opt->fwrite(static_cast<char*>(buf) + done, 1, chunk, m_internal->m_file);
        if (put > 0)
            done += put;
        if (put == 0 || put == -1) {
            VEDOV_FILE_LOG("Corvane::Vedov::CFile::write",
                           "fwrite get error,total %jd has write %jd,expected %zu return %zu",
                           static_cast<std::intmax_t>(len), static_cast<std::intmax_t>(done),
                           static_cast<std::size_t>(chunk), static_cast<std::size_t>(put));
            break;
        }
    }
    // Asks the back-end because an append stream writes at the end whatever the position was;
    // adding done to the old position would be wrong then.
    Int64 const position = m_internal->m_opt->ftell(m_internal->m_file);
    if (position >= 0)
        m_internal->m_position = position;
    if (m_internal->m_position > m_internal->m_length)
        m_internal->m_length = m_internal->m_position;
    return done;
}

void CFile::flush()
{
    if (!m_internal->m_file)
        return;
    m_internal->m_opt->fflush(m_internal->m_file);
    Int64 const position = m_internal->m_opt->ftell(m_internal->m_file);
    if (position >= 0)
        m_internal->m_position = position;
    if (m_internal->m_position > m_internal->m_length)
        m_internal->m_length = m_internal->m_position;
}

// Returns the new position; 0 stands both for the start and for failure. The target is computed
// just to skip moves that lead nowhere: at position 100, begin with 100 or current with 0 returns
// at once.
Int64 CFile::seek(Int64 offset, SeekPosition whence)
{
    if (!m_internal->m_file)
        return 0;
    Int64 target = offset;
    if (whence == current)
        target = m_internal->m_position + offset;
    else if (whence == end)
        target = m_internal->m_length + offset;
    // A seek from the end goes to the back-end regardless, since m_length may be 0 for a length
    // not yet measured.
    if (target == m_internal->m_position && whence != end)
        return target;
    if (m_internal->m_opt->fseek(m_internal->m_file, offset, whence) < 0)
        return 0;
    Int64 const position = m_internal->m_opt->ftell(m_internal->m_file);
    m_internal->m_position = position < 0 ? 0 : position;
    return m_internal->m_position;
}

Int64 CFile::getPosition() { return m_internal->m_file ? m_internal->m_position : 0; }

Int64 CFile::getLength()
{
    if (!m_internal->m_file)
        return 0;
    // Zero counts as not known: the end is sought, its position stored and the old position
    // restored. An empty file is therefore measured on each call.
    if (m_internal->m_length == 0) {
        Int64 const remembered = m_internal->m_position;
        m_internal->m_length = seek(0, end);
        seek(remembered, begin);
    }
    return m_internal->m_length;
}

char* CFile::gets(char* buf, Int64 size)
{
    if (!m_internal->m_file)
        return nullptr;
    // A back-end may narrow the size to int, as the default one does for std::fgets.
    if (size > INT_MAX) {
        VEDOV_FILE_LOG("Corvane::Vedov::CFile::gets",
                       "Bytes need to be seeked has been over the CORVANE_MAX_INT_VALUE.\n");
        return nullptr;
    }
    if (size < 1 || !buf)
        return nullptr;
    char* const line = m_internal->m_opt->fgets(buf, size, m_internal->m_file);
    if (line)
        m_internal->m_position += static_cast<Int64>(std::strlen(line));
    return line;
}

// Gives 0 without an open file, -1 on failure, otherwise the back-end's own result, which need not
// be a byte count. Success moves the position by the length of s.
Int64 CFile::puts(char const* s)
{
    if (!m_internal->m_file)
        return 0;
    int const result = m_internal->m_opt->fputs(s, m_internal->m_file);
    if (result != -1)
        m_internal->m_position += static_cast<Int64>(std::strlen(s));
    if (m_internal->m_position > m_internal->m_length)
        m_internal->m_length = m_internal->m_position;
    return result;
}

bool CFile::isOpen() { return m_internal->m_file != nullptr; }

Int64 CFile::writev(io_vec const* iov, int count)
{
    if (!m_internal->m_file)
        return -1;
    // Only the default back-end's handles are run-time streams with a
    // descriptor; other back-ends know their streams by other means.
    int const fd = m_internal->m_opt == defaultFileSystem()
                       ? Platform::streamDescriptor(static_cast<std::FILE*>(m_internal->m_file))
                       : -1;
    int const result = m_internal->m_opt->writev(fd, iov, count);
    if (result > 0) {
        m_internal->m_position += result;
        if (m_internal->m_position > m_internal->m_length)
            m_internal->m_length = m_internal->m_position;
    }
    return result;
}

// The back-end is chosen by from alone and gets both paths, even if another hook covers to.
bool CFile::rename(char const* from, char const* to) { return fileSystemFor(from)->rename(from, to) == 0; }

bool CFile::remove(char const* path) { return fileSystemFor(path)->remove(path) == 0; }

bool CFile::makeDirectory(char const* path) { return fileSystemFor(path)->mkdir(path) == 0; }

bool CFile::removeDirectory(char const* path) { return fileSystemFor(path)->rmdir(path) == 0; }

bool CFile::statFS(char const* path, UInt64& available, UInt64& total, UInt64& free)
{
    return fileSystemFor(path)->statfs(path, &available, &total, &free) == 0;
}

bool CFile::access(char const* path, int mode) { return fileSystemFor(path)->access(path, mode) == 0; }

bool CFile::stat(char const* path, FileInfo& info) { return fileSystemFor(path)->stat(path, &info) == 0; }

// A handle of -1 means no search is open. directory keeps its trailing slash, so getFilePath can
// join it directly to the name.
struct CFileFind::FileFindInternal {
    Int64 handle;
    FileInfo info;
    IFileSystem* m_opt;
    CString directory;
};

CFileFind::CFileFind() : m_internal(new (std::nothrow) FileFindInternal{})
{
    VEDOV_ASSERT(m_internal);
    m_internal->handle = -1;
    m_internal->m_opt = defaultFileSystem();
}

CFileFind::~CFileFind()
{
    close();
    delete m_internal;
}

namespace {

void copyName(FileInfo* info, CString const& text)
{
    std::strncpy(info->name, text.c_str(), sizeof info->name - 1);
    info->name[sizeof info->name - 1] = '\0';
}

}  // namespace

bool CFileFind::findFile(char const* pattern)
{
    // Ends an earlier search while m_opt is still the back-end that issued its handle.
    close();
    if (!pattern)
        return false;
    char const* const slash = std::strrchr(pattern, '/');
    m_internal->directory = slash ? CString(pattern, static_cast<std::size_t>(slash - pattern + 1)) : CString();
    m_internal->m_opt = fileSystemFor(pattern);
    // The back-end is called with the directory in info.name; it has to leave the bare file name
    // there, because getFilePath puts the directory in front.
    copyName(&m_internal->info, m_internal->directory);
    m_internal->handle = m_internal->m_opt->findfirst(pattern, &m_internal->info);
    return m_internal->handle != -1;
}

bool CFileFind::findNextFile()
{
    if (m_internal->handle == -1)
        return false;
    copyName(&m_internal->info, m_internal->directory);
    return m_internal->m_opt->findnext(m_internal->handle, &m_internal->info) != -1;
}

// Keeps info, so the getters still describe the last entry after a search is closed. Running out
// of matches does not close it; close, findFile or the destructor does.
void CFileFind::close()
{
    if (m_internal->handle == -1)
        return;
    m_internal->m_opt->findclose(m_internal->handle);
    m_internal->handle = -1;
}

Int64 CFileFind::getLength() { return m_internal->info.size; }

std::string CFileFind::getFileName() { return std::string(m_internal->info.name); }

std::string CFileFind::getFilePath() { return std::string(m_internal->directory.c_str()) + m_internal->info.name; }

bool CFileFind::isReadOnly() { return (m_internal->info.attrib & 0x01) != 0; }

bool CFileFind::isDirectory() { return (m_internal->info.attrib & 0x10) != 0; }

bool CFileFind::isHidden() { return (m_internal->info.attrib & 0x02) != 0; }

// Looks at the low 16 bits as a whole, so any attribute there makes the result false, not just the
// three tested above; higher bits are ignored.
bool CFileFind::isNormal() { return (m_internal->info.attrib & 0xFFFF) == 0; }

}  // namespace Vedov
}  // namespace Corvane
