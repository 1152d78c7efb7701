// Read access to the transition archive through minizip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CZipFile {
 public:
  CZipFile();
  ~CZipFile();

  CZipFile(const CZipFile&) = delete;
  CZipFile& operator=(const CZipFile&) = delete;

  // Closes what is open and opens path; false when it is no readable archive.
  bool Open(const char* path);
  void Close();
  // The bytes of the entry named exactly `name`, else of the first whose
  // name matches ignoring case; false when there is no such entry or it
  // cannot be read.
  bool ReadEntry(const char* name, std::vector<uint8_t>& bytes);
  // The bytes of the entry at that place in m_names.
  bool ReadEntryAt(size_t index, std::vector<uint8_t>& bytes);

  // The largest picture a transition uses as its mask (the decoders' pixel
  // cap, four bytes each, and room for the file's headers).
  static uint64_t MaxEntryBytes();

  void* m_hZip = nullptr;
  // Entry names in the archive's directory order, each as long as it is.
  std::vector<std::string> m_names;
  uint64_t m_nArchiveBytes = 0;
  // No entry inflates beyond this; the tests lower it.
  uint64_t m_nEntryLimit;

 private:
  void ListEntries();

  // Where each entry of m_names starts in the archive.
  struct Place {
    uint64_t directoryOffset;
    uint64_t entryNumber;
  };
  std::vector<Place> m_places;
};

// The process's one transition archive.
CZipFile& TransitionArchive();
