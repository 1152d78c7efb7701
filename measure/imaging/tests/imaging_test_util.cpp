/*
 * Gives the tests plain file access, little-endian reads and writes in byte vectors, and the
 * process's virtual memory figures. The memory figures come from the process counters on Windows
 * and from /proc/self/status elsewhere, both returned in bytes.
 */
#include "imaging_test_util.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>
#endif

namespace imaging_test {

std::string DataPath(const std::string& name) { return std::string(LENSMARK_TEST_DATA) + "/" + name; }

// Widens char by char without decoding, so it suits plain ASCII names only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A file that cannot be opened gives an empty vector, so callers should check the size before
// indexing.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

#ifdef _WIN32
static VM_COUNTERS VmCounters()
{
    VM_COUNTERS counters{};
    NtQueryInformationProcess(GetCurrentProcess(), ProcessVmCounters, &counters, sizeof(counters), nullptr);
    return counters;
}
int64_t VirtualBytes() { return static_cast<int64_t>(VmCounters().VirtualSize); }
int64_t PeakVirtualBytes() { return static_cast<int64_t>(VmCounters().PeakVirtualSize); }
#else
// Parses the number after the key: stoll skips the blanks and stops at the unit. A key that is not
// found gives -1, which the callers turn into -1024.
static int64_t StatusKilobytes(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stoll(line.substr(key.size()));
    return -1;
}
int64_t VirtualBytes() { return StatusKilobytes("VmSize:") * 1024; }
int64_t PeakVirtualBytes() { return StatusKilobytes("VmPeak:") * 1024; }
#endif

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is made unsigned first, since 128 or more shifted by 24 does not fit an int.
    // The caller must ensure that at + 3 is inside the vector.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// Overwrites four existing bytes, lowest first; the vector is not grown.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace imaging_test
