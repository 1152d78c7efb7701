// The skin archive as global memory blocks and streams.
#include "Qeno/QenoUI.h"

#include <cstring>
#include <string>

namespace {

std::string ToAnsi(const wchar_t* text)
{
    // A null text comes back empty, just like an empty or unconvertible one, so the wide overloads
    // below get by with a single test.
    if (text == nullptr)
        return std::string();
    // The length of -1 makes the count include the terminator: "abc" gives 4, an empty text 1 and
    // a failed conversion 0. The buffer takes all 4 characters and is then cut to 3.
    int length = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.resize(static_cast<size_t>(length - 1));
    return out;
}

}  // namespace

void ZipFile::Open(const wchar_t* path)
{
    std::string ansi = ToAnsi(path);
    if (ansi.empty())
        return;
    Open(ansi.c_str());
}

HGLOBAL ZipFile::ReadEntry(const wchar_t* name)
{
    std::string ansi = ToAnsi(name);
    if (ansi.empty())
        return nullptr;
    return ReadEntry(ansi.c_str());
}

uint64_t ZipFile::DeclaredSize(const wchar_t* name)
{
    std::string ansi = ToAnsi(name);
    return ansi.empty() ? 0 : m_archive.DeclaredSize(ansi.c_str());
}

HGLOBAL ZipFile::ReadEntry(const char* name)
{
    size_t size = 0;
    return ReadEntry(name, size);
}

// The caller owns the returned block. entrySize is written on success alone, so a caller that
// reads it after a null must have preset it.
HGLOBAL ZipFile::ReadEntry(const char* name, size_t& entrySize)
{
    std::vector<uint8_t> entry = m_archive.Read(name);
    // CreateStreamOnHGlobal needs a movable block, and a movable request for zero bytes yields no
    // lockable memory, hence one zero byte for an empty entry.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, entry.empty() ? 1 : entry.size());
    if (block == nullptr)
        return nullptr;
    void* bytes = ::GlobalLock(block);
    if (bytes == nullptr) {
        ::GlobalFree(block);
        return nullptr;
    }
    if (!entry.empty())
        std::memcpy(bytes, entry.data(), entry.size());
    ::GlobalUnlock(block);
    entrySize = entry.size();
    return block;
}
IStream* ZipFile::OpenStream(const wchar_t* name)
{
    std::string ansi = ToAnsi(name);
    if (ansi.empty())
        return nullptr;
    return OpenStream(ansi.c_str());
}

IStream* ZipFile::OpenStream(const char* name)
{
    size_t entrySize = 0;
    HGLOBAL block = ReadEntry(name, entrySize);
    if (block == nullptr)
        return nullptr;
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, whose last Release frees it. After a failure it still
    // belongs to this method.
    if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream))) {
        ::GlobalFree(block);
        return nullptr;
    }
    // The block may be rounded up; the stream ends where the entry does.
    ULARGE_INTEGER size;
    size.QuadPart = entrySize;
    stream->SetSize(size);
    return stream;
}
