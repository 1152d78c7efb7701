// The file edge of the imaging library: whole files in and out.
#pragma once

#include <cstdint>
#include <vector>

namespace Quadrel {

// Reads the whole file (shared reading, existing files only). Fails for
// missing or unreadable files, empty files, files of maxSize bytes or more,
// and files that end before their reported size.
bool ReadWholeFile(const wchar_t* path, uint64_t maxSize, std::vector<uint8_t>& out);

// Creates or truncates path (no sharing) and writes the bytes. On any failed
// write the partial file is deleted and false returned.
bool WriteWholeFile(const wchar_t* path, const uint8_t* data, uint64_t size);

}  // namespace Quadrel
