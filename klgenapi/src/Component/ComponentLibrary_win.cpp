/*
 * Opens a component library by bare file name, first from the folder of the module containing this
 * code and then from the system folder, and resolves its exports. The folder helpers return an
 * empty string on failure, which loadFrom treats as nothing to load.
 */
#include "klgenapi/Component/ComponentLibrary.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace Corvane {
namespace Component {
namespace Detail {

namespace {

std::wstring widen(char const* text)
{
    // A length of -1 makes the count include the terminator: "ab" gives 3, and the resize below
    // brings the string back to 2.
    int const length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

std::wstring folderOf(HMODULE module)
{
    wchar_t path[MAX_PATH];
    DWORD const length = GetModuleFileNameW(module, path, MAX_PATH);
    // A result that fills the whole buffer means the path was cut, so it is treated as a failure.
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    std::wstring folder(path, length);
    std::size_t const slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

std::wstring ownFolder()
{
    HMODULE self = nullptr;
    // The handle is only borrowed: the module's reference count is unchanged, so nothing has to be
    // freed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&openComponentLibrary), &self))
        return std::wstring();
    return folderOf(self);
}

std::wstring systemFolder()
{
    wchar_t path[MAX_PATH];
    UINT const length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    // loadFrom joins folder and name directly, so the folder has to end in a separator.
    return std::wstring(path, length) + L"\\";
}

HMODULE loadFrom(std::wstring const& folder, std::wstring const& name)
{
    if (folder.empty())
        return nullptr;
    std::wstring const path = folder + name;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // The library's own dependencies are looked for beside it.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

void* openComponentLibrary(char const* fileName)
{
    // The colon is refused too, because "c:x.dll" names a drive without using a slash.
    if (!fileName[0] || std::strpbrk(fileName, "\\/:") || std::strstr(fileName, ".."))
        return nullptr;
    std::wstring const name = widen(fileName);
    if (name.empty())
        return nullptr;
    // The system folder is tried when the file is missing here, and also when it is present but
    // does not load.
    HMODULE module = loadFrom(ownFolder(), name);
    if (!module)
        module = loadFrom(systemFolder(), name);
    return reinterpret_cast<void*>(module);
}

void* findComponentExport(void* module, char const* exportName)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), exportName));
}

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
