// "Reportsink.dll" as the program calls it: counted strings in, references
// released, a spreadsheet or document beside the picture (in a folder whose
// name no code page holds), never over a file there, and a failure told
// with its Windows error.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "platform/outside/reportsink/Reportsink.h"
#include "bitmap_file.h"

namespace reportsink_library_test {

// A counted string as the program's string class lays it out, with one
// reference of the caller's own beside the one it passes.
struct Counted {
    explicit Counted(const std::wstring& text)
    {
        auto* header = static_cast<ReportsinkStringHeader*>(
            HeapAlloc(GetProcessHeap(), 0, sizeof(ReportsinkStringHeader) + (text.size() + 1) * sizeof(wchar_t)));
        header->nRefs = 1;
        header->nDataLength = static_cast<int>(text.size());
        header->nAllocLength = static_cast<int>(text.size());
        string.pszData = reinterpret_cast<wchar_t*>(header + 1);
        text.copy(string.pszData, text.size());
        string.pszData[text.size()] = 0;
    }
    ~Counted() { ReportsinkStringRelease(string); }
    ReportsinkString Pass()
    {
        ReportsinkStringAddRef(string);
        return string;
    }
    LONG Refs() const { return ReportsinkStringData(string)->nRefs; }
    ReportsinkString string;
};

std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReportsinkLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = LoadLibraryW(REPORTSINK_LIBRARY);
        ASSERT_NE(library, nullptr);
        word = reinterpret_cast<ReportsinkInsertWordFn>(
            reinterpret_cast<void*>(GetProcAddress(library, REPORTSINK_INSERT_WORD)));
        excel = reinterpret_cast<ReportsinkInsertExcelFn>(
            reinterpret_cast<void*>(GetProcAddress(library, REPORTSINK_INSERT_EXCEL)));
        outcome =
            reinterpret_cast<ReportsinkOutcomeFn>(reinterpret_cast<void*>(GetProcAddress(library, REPORTSINK_OUTCOME)));
        ASSERT_TRUE(word && excel && outcome);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"\u62A5\u544A \u00FC\u0915 " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        picture = folder + L"\\12.18-1;2;3;4.bmp";
        const std::vector<uint8_t> bitmap =
            report_test::Bitmap(2, 2, 24, false, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0});
        std::ofstream(picture.c_str(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bitmap.data()), static_cast<std::streamsize>(bitmap.size()));
    }
    void TearDown() override
    {
        for (const wchar_t* name :
             {L"12.18-1;2;3;4.bmp", L"12.18-1;2;3;4.xlsx", L"12.18-1;2;3;4 (2).xlsx", L"12.18-1;2;3;4.docx"})
            DeleteFileW((folder + L"\\" + name).c_str());
        RemoveDirectoryW(folder.c_str());
        if (library != nullptr)
            FreeLibrary(library);
    }
    // What the library says of its last call.
    int Told(std::wstring* document, unsigned long* error)
    {
        wchar_t path[1024] = {};
        const int state = outcome(path, 1024, error);
        *document = path;
        return state;
    }

    HMODULE library = nullptr;
    ReportsinkInsertWordFn word = nullptr;
    ReportsinkInsertExcelFn excel = nullptr;
    ReportsinkOutcomeFn outcome = nullptr;
    std::wstring folder;
    std::wstring picture;
};

TEST_F(ReportsinkLibrary, BothFilesBesideThePictureAndNeverOverAnother)
{
    Counted path(picture);
    Counted text(L"\nScale: 0.125 mm/px, Magnification: 2.50\r\n\u76F4\u7DDA\t1.250mm\t1: (1.000, 2.000) mm\t\n");
    word(path.Pass(), text.Pass());
    EXPECT_EQ(path.Refs(), 1);
    EXPECT_EQ(text.Refs(), 1);
    std::wstring document;
    unsigned long error = 99;
    // No program here may be kept for the type: then the file stays.
    EXPECT_NE(Told(&document, &error), REPORTSINK_OUTCOME_FAILED);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(document, folder + L"\\12.18-1;2;3;4.docx");
    EXPECT_EQ(ReadBytes(document).substr(0, 4), "PK\x03\x04");

    const std::wstring sheet = L"\n\nScale: 0.125 mm/px\tMagnification: 2.50\t\nL1\t1.250mm\t1: (1.000, 2.000) mm\t\n";
    excel(path.Pass(), sheet.c_str());
    EXPECT_EQ(path.Refs(), 1);
    EXPECT_NE(Told(&document, &error), REPORTSINK_OUTCOME_FAILED);
    EXPECT_EQ(document, folder + L"\\12.18-1;2;3;4.xlsx");
    const std::string first = ReadBytes(document);
    EXPECT_EQ(first.substr(0, 4), "PK\x03\x04");
    // Once more: the first spreadsheet stays as it was.
    excel(path.Pass(), sheet.c_str());
    EXPECT_NE(Told(&document, &error), REPORTSINK_OUTCOME_FAILED);
    EXPECT_EQ(document, folder + L"\\12.18-1;2;3;4 (2).xlsx");
    EXPECT_EQ(ReadBytes(folder + L"\\12.18-1;2;3;4.xlsx"), first);
}

TEST_F(ReportsinkLibrary, FailuresSayWhy)
{
    // A picture in a folder that is not there: nothing can go beside it.
    Counted gone(folder + L"\\gone\\12.18-1;2;3;4.bmp");
    Counted text(L"\nScale: px, Magnification: 1.00\r\n");
    std::wstring document;
    unsigned long error = 0;
    word(gone.Pass(), text.Pass());
    EXPECT_EQ(Told(&document, &error), REPORTSINK_OUTCOME_FAILED);
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(document, folder + L"\\gone\\12.18-1;2;3;4.docx");
    excel(gone.Pass(), L"\n\nScale: px\tMagnification: 1.00\t\n");
    EXPECT_EQ(Told(&document, &error), REPORTSINK_OUTCOME_FAILED);
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(document, folder + L"\\gone\\12.18-1;2;3;4.xlsx");
    EXPECT_EQ(gone.Refs(), 1);

    // No picture path at all: nothing written, and the references still go.
    Counted empty(L"");
    word(empty.Pass(), text.Pass());
    EXPECT_EQ(Told(&document, &error), REPORTSINK_OUTCOME_FAILED);
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(empty.Refs(), 1);
    EXPECT_EQ(text.Refs(), 1);
    // A path cut to the caller's buffer keeps its terminating zero.
    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    excel(gone.Pass(), L"");
    EXPECT_EQ(outcome(small, 4, &error), REPORTSINK_OUTCOME_FAILED);
    EXPECT_EQ(std::wstring(small), (folder + L"\\").substr(0, 3));
}

}  // namespace reportsink_library_test
