// Registry reads and writes below HKEY_CURRENT_USER of the test's prefix,
// and the cameras' keys, for the tests of the settings and of everything
// that stores settings of its own.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace settingstest {

// Removes the key with everything below it.
void DeleteTree(const wchar_t* path);
bool KeyExists(const wchar_t* path);
bool ReadDword(const wchar_t* path, const wchar_t* name, DWORD* value);
bool ReadString(const wchar_t* path, const wchar_t* name, std::wstring* value);
void WriteDword(const wchar_t* path, const wchar_t* name, DWORD value);
void WriteString(const wchar_t* path, const wchar_t* name, const wchar_t* value);
// The names of the key's subkeys.
std::vector<std::wstring> SubKeys(const wchar_t* path);

// The key the cameras' settings are kept under, and one camera's key in it.
extern const wchar_t kCamerasKey[];
std::wstring CameraKey(const wchar_t* name, int index);
// The suite of the camera settings: no camera's settings stored at its start.
class CameraSettings : public ::testing::Test {
protected:
    void SetUp() override { DeleteTree(kCamerasKey); }
};

}  // namespace settingstest
