// Read access to the transition archive through minizip.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CZipFile {
public:
    CZipFile();
    ~CZipFile();

    CZipFile(const CZipFile&) = delete;
    CZipFile& operator=(const CZipFile&) = delete;

    // Closes what is open and opens path; false when it is no readable archive
    // or holds more than a slide show can use (m_error says which).
    bool Open(const char* path);
    void Close();
    // The bytes of the entry named exactly `name`, else of the first whose
    // name matches ignoring case; false when there is no such entry or it
    // cannot be read.
    bool ReadEntry(const char* name, std::vector<uint8_t>& bytes);
    // The bytes of the entry at that place in m_names.
    bool ReadEntryAt(size_t index, std::vector<uint8_t>& bytes);

    // The largest entry read: a 4096 x 4096 mask at four bytes a pixel, with
    // room for the file's headers.
    static uint64_t MaxEntryBytes();
    // An archive lists no more entries than this, and its entries together
    // inflate to no more than this many bytes: a slide show reads every one
    // of them in turn, so a few kilobytes of hostile archive would otherwise
    // have it inflate and decode gigabytes.
    static constexpr size_t kMaxEntries = 4096;
    static constexpr uint64_t kMaxArchiveBytes = uint64_t(256) << 20;

    void* m_hZip = nullptr;
    // Entry names in the archive's directory order, each as long as it is.
    std::vector<std::string> m_names;
    uint64_t m_nArchiveBytes = 0;
    // No entry inflates beyond this; the tests lower it.
    uint64_t m_nEntryLimit;
    // Why the last Open or read refused the archive or an entry; empty when
    // nothing was refused.
    std::string m_error;

private:
    // False when the archive is refused, with the reason in m_error.
    bool ListEntries();

    // Where each entry of m_names starts in the archive.
    struct Place {
        uint64_t directoryOffset;
        uint64_t entryNumber;
    };
    std::vector<Place> m_places;
    // Index in m_names by exact name and by name in lower case, the first of
    // equal names winning: a look-up costs no walk over the directory.
    std::unordered_map<std::string, size_t> m_exact;
    std::unordered_map<std::string, size_t> m_folded;
};

// The process's one transition archive.
CZipFile& TransitionArchive();
