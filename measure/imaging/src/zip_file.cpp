#include "zip_file.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

namespace {

// Room for a picture file's headers and colour table beside its pixels.
constexpr uint64_t kHeaderBytes = 65536;

std::string Folded(const char* name)
{
    std::string out(name);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A 4096 x 4096 picture at four bytes a pixel.
constexpr uint64_t kLargestMaskBytes = uint64_t(4096) * 4096 * 4;

// Deflate turns one byte into at most 1032; the slack covers the few bytes
// of a block header around very short entries.
constexpr uint64_t kDeflateRatio = 1032;
constexpr uint64_t kDeflateSlack = 1032;

// The sizes in an entry's header are the archive's word: an entry is read
// only when its compressed bytes fit in the archive and its stated size is
// what they can expand to, so a forged size cannot make us allocate gigabytes.
bool SizesPlausible(const unz_file_info64& info, uint64_t archiveBytes)
{
    const uint64_t compressed = info.compressed_size;
    const uint64_t size = info.uncompressed_size;
    if (compressed > archiveBytes)
        return false;
    if (info.compression_method == 0)
        return size <= compressed;
    return size <= compressed * kDeflateRatio + kDeflateSlack;
}

}  // namespace

CZipFile::CZipFile() : m_nEntryLimit(MaxEntryBytes()) {}

CZipFile::~CZipFile() { Close(); }

uint64_t CZipFile::MaxEntryBytes() { return kLargestMaskBytes + kHeaderBytes; }

bool CZipFile::Open(const char* path)
{
    Close();
    if (path == nullptr)
        return false;
    m_hZip = unzOpen64(path);
    if (m_hZip == nullptr)
        return false;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    m_nArchiveBytes = file ? static_cast<uint64_t>(file.tellg()) : 0;
    if (!ListEntries()) {
        std::string why = std::move(m_error);
        Close();
        m_error = "Transition archive '" + std::string(path) + "' " + why;
        return false;
    }
    return true;
}

bool CZipFile::ListEntries()
{
    // The count the archive states is refused before any entry is walked;
    // the walk stops at the limit whatever the count said.
    unz_global_info64 global;
    if (unzGetGlobalInfo64(m_hZip, &global) == UNZ_OK && global.number_entry > kMaxEntries) {
        m_error = "holds " + std::to_string(global.number_entry) + " entries, more than " + std::to_string(kMaxEntries);
        return false;
    }
    if (unzGoToFirstFile(m_hZip) != UNZ_OK)
        return true;
    std::string name;
    uint64_t inflated = 0;
    do {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(m_hZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        // A zip name is at most 65535 bytes: each is held whole.
        name.assign(static_cast<size_t>(info.size_filename) + 1, '\0');
        unz64_file_pos place;
        if (unzGetCurrentFileInfo64(m_hZip, &info, &name[0], static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzGetFilePos64(m_hZip, &place) != UNZ_OK) {
            break;
        }
        name.resize(std::strlen(name.c_str()));
        if (m_names.size() == kMaxEntries) {
            m_error = "holds more than " + std::to_string(kMaxEntries) + " entries";
            return false;
        }
        // Only what would be read counts: an entry whose sizes are refused
        // inflates nothing.
        if (SizesPlausible(info, m_nArchiveBytes) && info.uncompressed_size <= m_nEntryLimit) {
            inflated += info.uncompressed_size;
            if (inflated > kMaxArchiveBytes) {
                m_error = "inflates to more than " + std::to_string(kMaxArchiveBytes >> 20) + " MB";
                return false;
            }
        }
        m_exact.emplace(name, m_names.size());
        m_folded.emplace(Folded(name.c_str()), m_names.size());
        m_names.push_back(name);
        m_places.push_back(
            Place{static_cast<uint64_t>(place.pos_in_zip_directory), static_cast<uint64_t>(place.num_of_file)});
    } while (unzGoToNextFile(m_hZip) == UNZ_OK);
    return true;
}

bool CZipFile::ReadEntry(const char* name, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (m_hZip == nullptr || name == nullptr)
        return false;
    auto exact = m_exact.find(name);
    if (exact != m_exact.end())
        return ReadEntryAt(exact->second, bytes);
    auto folded = m_folded.find(Folded(name));
    if (folded != m_folded.end())
        return ReadEntryAt(folded->second, bytes);
    return false;
}

bool CZipFile::ReadEntryAt(size_t index, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    m_error.clear();
    if (m_hZip == nullptr || index >= m_places.size())
        return false;
    unz64_file_pos place;
    place.pos_in_zip_directory = m_places[index].directoryOffset;
    place.num_of_file = m_places[index].entryNumber;
    if (unzGoToFilePos64(m_hZip, &place) != UNZ_OK)
        return false;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(m_hZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (!SizesPlausible(info, m_nArchiveBytes)) {
        m_error = "Transition '" + m_names[index] + "' states sizes its archive cannot hold";
        return false;
    }
    if (info.uncompressed_size > m_nEntryLimit) {
        m_error = "Transition '" + m_names[index] + "' is larger than " + std::to_string(m_nEntryLimit) + " bytes";
        return false;
    }
    if (unzOpenCurrentFile(m_hZip) != UNZ_OK)
        return false;
    // Inflated piece by piece: memory follows what the entry really holds,
    // never more than its stated size.
    const uint64_t stated = info.uncompressed_size;
    bool ok = true;
    try {
        uint8_t piece[65536];
        while (bytes.size() < stated) {
            const uint64_t want = std::min<uint64_t>(sizeof piece, stated - bytes.size());
            const int got = unzReadCurrentFile(m_hZip, piece, static_cast<unsigned>(want));
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), piece, piece + got);
        }
        // Zero-filled: a damaged entry decodes from whatever was read.
        bytes.resize(static_cast<size_t>(stated), 0);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    unzCloseCurrentFile(m_hZip);
    if (!ok)
        std::vector<uint8_t>().swap(bytes);
    return ok;
}

void CZipFile::Close()
{
    m_names.clear();
    m_places.clear();
    m_exact.clear();
    m_folded.clear();
    m_error.clear();
    m_nArchiveBytes = 0;
    if (m_hZip != nullptr)
        unzClose(m_hZip);
    m_hZip = nullptr;
}

CZipFile& TransitionArchive()
{
    static CZipFile archive;
    return archive;
}
