/*
 * Sorts file paths by their extension, ignoring case, and splits the result of a multiple-choice
 * open dialog into full paths.
 */
#include "measure/shell/ImageFiles.h"

#include <cwchar>
#include <cwctype>

namespace {

std::wstring LowerExtension(const std::wstring& path)
{
    // The last dot counts even when it stands in a folder name: "C:\v1.2\movie" gives ".2\movie",
    // which matches no known extension.
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return std::wstring();
    std::wstring extension = path.substr(dot);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

}  // namespace

ImageFileKind ClassifyImageFile(const std::wstring& path)
{
    const std::wstring extension = LowerExtension(path);
    if (extension == L".avi" || extension == L".wmv")
        return ImageFileKind::Video;
    if (extension == L".raw")
        return ImageFileKind::Raw;
    // Anything unknown, even a path with no extension, counts as a picture.
    return ImageFileKind::Picture;
}

bool IsDroppableFile(const std::wstring& path)
{
    const std::wstring extension = LowerExtension(path);
    return extension == L".jpg" || extension == L".bmp" || extension == L".avi" || extension == L".wmv" ||
           extension == L".jpeg";
}

bool IsProjectFile(const std::wstring& path) { return LowerExtension(path) == L".prj"; }

std::vector<std::wstring> SplitOpenDialogFiles(const wchar_t* buffer)
{
    std::vector<std::wstring> paths;
    if (buffer == nullptr || buffer[0] == 0)
        return paths;
    // The buffer must end with two nulls. "C:\pics", "a.jpg", "b.jpg" gives two paths in that
    // folder; a single full path is followed directly by the second null and is returned
    // unchanged.
    const std::wstring first(buffer);
    const wchar_t* name = buffer + first.size() + 1;
    if (*name == 0) {
        paths.push_back(first);
        return paths;
    }
    // A drive's root comes back with its backslash, other folders without.
    const std::wstring folder = first.back() == L'\\' ? first : first + L"\\";
    for (; *name != 0; name += std::wcslen(name) + 1)
        paths.push_back(folder + name);
    return paths;
}
