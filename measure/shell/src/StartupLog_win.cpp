/*
 * Appends timing marks to a text log whose path comes from an environment variable, and does
 * nothing when that variable is unset. StartupMark opens, writes and closes the log on each call:
 * one line with the time, the working set and the step, then the loaded modules if asked for.
 * StartupMarkFirstFrame passes through to it once per process.
 */
#include "measure/shell/StartupLog.h"

#include <windows.h>

#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

// One write a line, appended: lines of two threads never mix.
void Append(HANDLE file, const std::string& line)
{
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void ListModules(HANDLE file)
{
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof(modules), &bytes))
        return;
    // The call reports the bytes needed for all modules, which can be more than the array holds,
    // so the count is capped at what was filled in.
    const DWORD count = bytes / sizeof(HMODULE) < 512 ? bytes / sizeof(HMODULE) : 512;
    for (DWORD i = 0; i < count; ++i) {
        MODULEINFO info = {};
        char name[MAX_PATH];
        if (!GetModuleInformation(GetCurrentProcess(), modules[i], &info, sizeof(info)) ||
            GetModuleBaseNameA(GetCurrentProcess(), modules[i], name, MAX_PATH) == 0)
            continue;
        char line[MAX_PATH + 64];
        std::snprintf(line, sizeof(line), "module %llx %lx %s\n",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(info.lpBaseOfDll)), info.SizeOfImage,
                      name);
        Append(file, line);
    }
}

}  // namespace

void StartupMark(const char* step, bool modules)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(kStartupLogVariable, path, MAX_PATH);
    // Zero means unset or empty; a value of MAX_PATH or more is the size needed, with no usable
    // path in the buffer.
    if (length == 0 || length >= MAX_PATH)
        return;
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // From 1601 to 1970, in 100 ns.
    const unsigned long long unixTicks = ticks - 116444736000000000ULL;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    // Append access alone makes the system place each write at the current end of the file, and
    // write sharing lets another thread hold the log open at the same time.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char line[128];
    // Seconds, then seven digits of 100 ns: 17000000001234567 ticks print as 1700000000.1234567.
    // The zero padding matters, since a remainder of 5 must read .0000005.
    std::snprintf(line, sizeof(line), "mark %llu.%07llu %llu %s\n", unixTicks / 10000000ULL, unixTicks % 10000000ULL,
                  static_cast<unsigned long long>(memory.WorkingSetSize / 1024), step);
    Append(file, line);
    if (modules)
        ListModules(file);
    CloseHandle(file);
}

void StartupMarkFirstFrame()
{
    static std::atomic<bool> marked{false};
    // The exchange returns the old value, so of several threads arriving together just one sees
    // false and writes.
    if (!marked.exchange(true))
        StartupMark("first-frame", true);
}
