/*
 * Helpers for tests that work on whole files and raw bytes. Files are read or written in one go as
 * byte vectors, and 16- and 32-bit fields are read or patched in place, low byte first. Offsets
 * are not checked, so a field must lie wholly inside its vector.
 */
#include "test_util.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace imaging_test {

std::string DataPath(const std::string& name) { return std::string(LENSMARK_TEST_DATA) + "/" + name; }

// Widens byte by byte without decoding, so only ASCII text comes through unchanged.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that could not be opened gives an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte becomes unsigned before its shift, since 0x80 << 24 does not fit an int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace imaging_test
