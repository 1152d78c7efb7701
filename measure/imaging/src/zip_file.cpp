#include "zip_file.h"

#include <minizip/unzip.h>

#include <new>

namespace {

// minizip's value for comparing names without regard to case.
constexpr int kCaseInsensitive = 2;

}  // namespace

CZipFile::~CZipFile() { Close(); }

bool CZipFile::Open(const char* path) {
  Close();
  if (path == nullptr) return false;
  m_hZip = unzOpen(path);
  if (m_hZip == nullptr) return false;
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
  if (m_hZip != nullptr) unzClose(m_hZip);
  m_hZip = nullptr;
}

CZipFile& TransitionArchive() {
  static CZipFile archive;
  return archive;
}
