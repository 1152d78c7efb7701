#pragma once

#include "Panels/FusedBitmap.h"

#include <string>
#include <vector>

// The strip's fuse command on Windows: reads the selected picture files with
// GDI+, fuses them and writes the result into the picture folder.

namespace Strip {

// Fuses the picture files, in row order, into a new file in folder named
// after the local time. Shows "eFuseImageCount" or "eFuseImageSize" when the
// pictures do not allow a fusion; fails silently when the first picture or
// the file cannot be read or written. *written receives the new file's path.
// GDI+ must be started.
FuseResult FuseFiles(const std::vector<std::wstring>& files, const std::string& folder, std::string* written);

}  // namespace Strip
