// Files that replace an older one only once they are written completely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The name written first, beside path.
std::wstring DTTemporaryNameFor(const wchar_t* path);
// Moves a completely written temporary file over path; on failure the
// temporary file is deleted and path keeps what it had.
bool DTCommitTemporary(const std::wstring& temporary, const wchar_t* path);
// Writes data to the temporary name and commits it.
bool DTReplaceFile(const wchar_t* path, const uint8_t* data, size_t size);
