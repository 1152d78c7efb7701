#include "zip_file.h"

#include <minizip/unzip.h>

#include <fstream>
#include <new>

namespace {

// minizip's value for comparing names without regard to case.
constexpr int kCaseInsensitive = 2;

// Deflate turns one byte into at most 1032; the slack covers the few bytes
// of a block header around very short entries.
constexpr uint64_t kDeflateRatio = 1032;
constexpr uint64_t kDeflateSlack = 1032;

// The sizes in an entry's header are the archive's word: an entry is read
// only when its compressed bytes fit in the archive and its stated size is
// what they can expand to, so a forged size cannot make us allocate gigabytes.
bool SizesPlausible(const unz_file_info& info, uint64_t archiveBytes) {
  const uint64_t compressed = info.compressed_size;
  const uint64_t size = info.uncompressed_size;
  if (compressed > archiveBytes) return false;
  if (info.compression_method == 0) return size <= compressed;
  return size <= compressed * kDeflateRatio + kDeflateSlack;
}

}  // namespace

CZipFile::~CZipFile() { Close(); }

bool CZipFile::Open(const char* path) {
  Close();
  if (path == nullptr) return false;
  m_hZip = unzOpen(path);
  if (m_hZip == nullptr) return false;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  m_nArchiveBytes = file ? static_cast<uint64_t>(file.tellg()) : 0;
  ListEntries();
  return true;
}

void CZipFile::ListEntries() {
  if (unzGoToFirstFile(m_hZip) != UNZ_OK) return;
  do {
    char name[2049];
    unz_file_info info;
    if (unzGetCurrentFileInfo(m_hZip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      break;
    }
    name[sizeof name - 1] = 0;
    m_names.emplace_back(name);
  } while (unzGoToNextFile(m_hZip) == UNZ_OK);
}

bool CZipFile::ReadEntry(const char* name, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (m_hZip == nullptr || name == nullptr) return false;
  if (unzLocateFile(m_hZip, name, kCaseInsensitive) != UNZ_OK) return false;
  unz_file_info info;
  if (unzGetCurrentFileInfo(m_hZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (!SizesPlausible(info, m_nArchiveBytes)) return false;
  try {
    // Zero-filled: a damaged entry decodes from whatever was read.
    bytes.assign(info.uncompressed_size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (unzOpenCurrentFile(m_hZip) != UNZ_OK) return false;
  if (!bytes.empty()) unzReadCurrentFile(m_hZip, bytes.data(), static_cast<unsigned>(bytes.size()));
  unzCloseCurrentFile(m_hZip);
  return true;
}

void CZipFile::Close() {
  m_names.clear();
  m_nArchiveBytes = 0;
  if (m_hZip != nullptr) unzClose(m_hZip);
  m_hZip = nullptr;
}

CZipFile& TransitionArchive() {
  static CZipFile archive;
  return archive;
}
