#pragma once
// Which files the image strip takes and how: the kind a file is added as,
// the files a drop brings in, and the names the open dialog hands back.
#include <string>
#include <vector>

enum class ImageFileKind { Picture, Video, Raw };

// By the extension after the last dot, without regard to case: ".avi" and
// ".wmv" are videos, ".raw" raw Bayer files, anything else a picture file
// the decoders recognise by content.
ImageFileKind ClassifyImageFile(const std::wstring& path);

// Drops take only ".jpg", ".bmp", ".avi", ".wmv" and ".jpeg".
bool IsDroppableFile(const std::wstring& path);
// A measured picture: the picture followed by its measurements.
bool IsProjectFile(const std::wstring& path);

// The open dialog's answer (explorer style): one path, or with several
// files the folder followed by the names, each ended by a null and the
// whole by a second null. The paths in the order given.
std::vector<std::wstring> SplitOpenDialogFiles(const wchar_t* buffer);
