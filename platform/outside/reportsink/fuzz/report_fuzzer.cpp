// The report library's readers on any input: the bytes as a bitmap file
// (decoded, fitted and encoded as PNG) and as UTF-16 text read in both
// layouts and made into a document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace reportsink;
    const std::vector<uint8_t> bytes(data, data + size);
    Picture picture;
    std::string why;
    ReportFiles files;
    if (DecodeBitmap(bytes, &picture, &why)) {
        const Picture fitted = FitPicture(picture, 64, 48);
        if (EncodePng(fitted, &files.png, &why)) {
            files.pngWidth = fitted.width;
            files.pngHeight = fitted.height;
        }
    }
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    files.pictureName = ToUtf8(text.substr(0, 16));
    for (Layout layout : {Layout::Document, Layout::Spreadsheet}) {
        const Report report = ParseReport(text, layout);
        std::vector<uint8_t> docx;
        BuildDocument(report, HeadsFor(1041), files, &docx, &why);
    }
    return 0;
}
