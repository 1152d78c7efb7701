// Helpers shared by the imaging tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imaging_test {

// Path of a file in the test data folder.
std::string DataPath(const std::string& name);
std::wstring Wide(const std::string& s);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
void RemoveFile(const std::string& path);

// The process's virtual size now and the most it has had (bytes); memory a
// call merely asks for without touching still counts.
int64_t VirtualBytes();
int64_t PeakVirtualBytes();

uint32_t Le32(const std::vector<uint8_t>& b, size_t at);
uint16_t Le16(const std::vector<uint8_t>& b, size_t at);
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v);
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v);

}  // namespace imaging_test
