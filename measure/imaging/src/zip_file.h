// Read access to the transition archive through minizip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CZipFile {
 public:
  CZipFile() = default;
  ~CZipFile();

  CZipFile(const CZipFile&) = delete;
  CZipFile& operator=(const CZipFile&) = delete;

  // Closes what is open and opens path; false when it is no readable archive.
  bool Open(const char* path);
  void Close();
  // The bytes of the entry named `name` (matched ignoring case); false when
  // there is no such entry or it cannot be read.
  bool ReadEntry(const char* name, std::vector<uint8_t>& bytes);

  void* m_hZip = nullptr;
  // Entry names in the archive's directory order.
  std::vector<std::string> m_names;
  uint64_t m_nArchiveBytes = 0;

 private:
  void ListEntries();
};

// The process's one transition archive.
CZipFile& TransitionArchive();
