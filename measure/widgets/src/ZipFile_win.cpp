// The skin archive, read with minizip.
#include "Qeno/QenoUI.h"

#include <minizip/unzip.h>

#include <string>

namespace {

// minizip's value for comparing entry names without regard to case.
constexpr int kCaseInsensitive = 2;

std::string ToAnsi(const wchar_t* text) {
    if (text == nullptr) return std::string();
    int length = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.resize(static_cast<size_t>(length - 1));
    return out;
}

[[noreturn]] void ThrowDamaged(const char* name, const char* what) {
    std::string message = std::string("Skin archive entry '") + name + "' " + what;
    throw QenoException(-1, message.c_str());
}

}  // namespace

void ZipFile::Open(const wchar_t* path) {
    std::string ansi = ToAnsi(path);
    if (ansi.empty()) return;
    Open(ansi.c_str());
}

void ZipFile::Open(const char* path) {
    Close();
    m_hZip = path ? unzOpen(path) : nullptr;
    if (m_hZip == nullptr) throw QenoException(1, path ? path : "");
}

void ZipFile::Close() {
    if (m_hZip != nullptr) unzClose(m_hZip);
    m_hZip = nullptr;
}

HGLOBAL ZipFile::ReadEntry(const wchar_t* name) {
    std::string ansi = ToAnsi(name);
    if (ansi.empty()) return nullptr;
    return ReadEntry(ansi.c_str());
}

HGLOBAL ZipFile::ReadEntry(const char* name) {
    size_t size = 0;
    return ReadEntry(name, size);
}

HGLOBAL ZipFile::ReadEntry(const char* name, size_t& entrySize) {
    if (name == nullptr) name = "";
    if (m_hZip == nullptr || unzLocateFile(m_hZip, name, kCaseInsensitive) != UNZ_OK) throw QenoException(2, name);
    unz_file_info info;
    if (unzGetCurrentFileInfo(m_hZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        ThrowDamaged(name, "cannot be read");
    }
    // The declared size comes from the file: never allocate on its word alone.
    if (info.uncompressed_size > kMaxEntrySize) ThrowDamaged(name, "is too large");
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, info.uncompressed_size ? info.uncompressed_size : 1);
    if (block == nullptr) return nullptr;
    void* bytes = ::GlobalLock(block);
    if (bytes == nullptr) {
        ::GlobalFree(block);
        return nullptr;
    }
    bool ok = unzOpenCurrentFile(m_hZip) == UNZ_OK;
    if (ok) {
        unsigned size = static_cast<unsigned>(info.uncompressed_size);
        int read = size ? unzReadCurrentFile(m_hZip, bytes, size) : 0;
        // Reading on to the end lets minizip compare the CRC at closing.
        char probe;
        ok = read == static_cast<int>(size) && unzReadCurrentFile(m_hZip, &probe, 1) == 0;
        ok = unzCloseCurrentFile(m_hZip) == UNZ_OK && ok;
    }
    ::GlobalUnlock(block);
    if (!ok) {
        ::GlobalFree(block);
        ThrowDamaged(name, "is damaged");
    }
    entrySize = info.uncompressed_size;
    return block;
}

IStream* ZipFile::OpenStream(const wchar_t* name) {
    std::string ansi = ToAnsi(name);
    if (ansi.empty()) return nullptr;
    return OpenStream(ansi.c_str());
}

IStream* ZipFile::OpenStream(const char* name) {
    size_t entrySize = 0;
    HGLOBAL block = ReadEntry(name, entrySize);
    if (block == nullptr) return nullptr;
    IStream* stream = nullptr;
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
