#pragma once
// What the tests of a COM server need around it: the test program's folder,
// programs of the Wine prefix run with their output read back, and the
// registry keys and values they leave.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace comtest {

inline std::wstring BinFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L'\\'));
}

// Runs a program of the Wine prefix; its output goes to a file we read back.
inline int RunProgram(const std::wstring& commandLine, std::string* output = nullptr)
{
    wchar_t dir[MAX_PATH] = {}, file[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    ::GetTempFileNameW(dir, L"run", 0, file);
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE out = ::CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    si.hStdInput = nullptr;
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = commandLine;
    DWORD code = 0xFFFFFFFF;
    if (::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        ::WaitForSingleObject(pi.hProcess, INFINITE);
        ::GetExitCodeProcess(pi.hProcess, &code);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    ::CloseHandle(out);
    if (output) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        output->clear();
        for (char c : ss.str())
            if (c != '\r')
                output->push_back(c);
    }
    ::DeleteFileW(file);
    return static_cast<int>(code);
}

// reg.exe's listing of a key and what lies below it. Under a busy Wine the
// program now and then ends without writing a word; it is asked again then.
inline std::string QueryKey(const std::wstring& key)
{
    std::string out;
    for (int attempt = 0; attempt < 3 && out.empty(); ++attempt)
        RunProgram(L"reg.exe query " + key + L" /s", &out);
    return out;
}

inline bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY h = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(h);
    return true;
}

inline std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name = nullptr)
{
    wchar_t buf[512] = {};
    DWORD size = sizeof(buf);
    if (::RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buf;
}

}  // namespace comtest
