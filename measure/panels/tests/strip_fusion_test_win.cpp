/*
 * Runs picture fusion on real files in a temporary folder and checks the written bitmap, the
 * refusals and the title that message boxes get. The fixture starts GDI+, makes the folder and
 * replaces the message box with a recorder, so a refusal leaves its text in a list and does not
 * block the run. Source pictures are written with the strip's own bitmap writer, then fused, and
 * the result is read back through GDI+. The last test needs no fixture and only asks which window
 * supplies a caption.
 */
#include "Panels/PanelMessage.h"
#include "Panels/StripFusion.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <fstream>
#include <string>
#include <vector>

using namespace Strip;

namespace {

std::vector<std::wstring> g_messages;

// Stands in for the message box. It also checks the caption on each call, so every refusal in
// these tests verifies its title along the way.
void Answer(HWND owner, const wchar_t* text, const wchar_t* caption)
{
    EXPECT_EQ(std::wstring(caption), MessageCaption(owner));
    g_messages.push_back(text);
}

class StripFusion : public ::testing::Test {
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
        SetPanelMessageFunction(Answer);
        g_messages.clear();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        m_folder = std::string(temp) + "lensmark-fuse-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(m_folder.c_str(), nullptr);
    }
    // The recorder is taken out first, so no later test reaches it. The folder must be empty and
    // the search handle closed before RemoveDirectory can succeed. The pattern also returns the
    // two dot entries, on which DeleteFile simply fails. GDI+ goes last; the bitmaps of a test are
    // locals and are gone by now.
    void TearDown() override
    {
        SetPanelMessageFunction(nullptr);
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((m_folder + "\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((m_folder + "\\" + found.cFileName).c_str());
            while (FindNextFileA(find, &found));
            FindClose(find);
        }
        RemoveDirectoryA(m_folder.c_str());
        Gdiplus::GdiplusShutdown(m_token);
    }

    // A picture file of one colour (blue given, red 200), written as the
    // strip writes its own.
    std::wstring Picture(const char* name, int width, int height, unsigned char blue)
    {
        const std::string path = m_folder + "\\" + name;
        std::vector<unsigned char> rows(Pitch24(width) * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Pixels are stored blue, green, red, and each row starts at a multiple of
                // Pitch24, which includes any padding at the row's end.
                unsigned char* px = &rows[Pitch24(width) * y + 3 * x];
                px[0] = blue;
                px[1] = 60;
                px[2] = 200;
            }
        EXPECT_TRUE(WriteBitmapFile(path, FusedBitmapHeader(width, height), rows));
        return std::wstring(path.begin(), path.end());
    }

    // Counts only names that begin with "fused-", so the source pictures in the same folder do not
    // disturb the check.
    size_t FilesIn() const
    {
        size_t n = 0;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((m_folder + "\\fused-*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do
                ++n;
            while (FindNextFileA(find, &found));
            FindClose(find);
        }
        return n;
    }

    ULONG_PTR m_token = 0;
    std::string m_folder;
};

}  // namespace

TEST_F(StripFusion, WritesTheFusedFileIntoThePictureFolder)
{
    const std::wstring a = Picture("a.bmp", 64, 48, 100);
    const std::wstring b = Picture("b.bmp", 64, 48, 100);
    std::string written;
    ASSERT_EQ(FuseFiles({a, b}, m_folder, &written), FuseWritten);
    EXPECT_TRUE(g_messages.empty());
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(written.rfind(m_folder + "\\fused-", 0), 0u) << written;
    EXPECT_EQ(written.substr(written.size() - 4), ".bmp");
    std::ifstream in(written, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so tellg is the file size: 54 bytes of headers and 48 rows
    // of 64 * 3 = 192 bytes, 9270 in all.
    EXPECT_EQ(static_cast<size_t>(in.tellg()), 54 + Pitch24(64) * 48);

    // Read back through GDI+ as any viewer would: the colour survives.
    const std::wstring wide(written.begin(), written.end());
    Gdiplus::Bitmap back(wide.c_str());
    ASSERT_EQ(back.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(back.GetWidth(), 64u);
    EXPECT_EQ(back.GetHeight(), 48u);
    Gdiplus::Color c;
    back.GetPixel(10, 40, &c);
    EXPECT_NEAR(c.GetR(), 200, 3);
    EXPECT_NEAR(c.GetG(), 60, 3);
    EXPECT_NEAR(c.GetB(), 100, 3);
}

TEST_F(StripFusion, RefusedSelectionsShowTheirMessageAndWriteNothing)
{
    const std::wstring a = Picture("a.bmp", 64, 48, 10);
    const std::wstring small = Picture("small.bmp", 32, 48, 10);
    const std::wstring missing = std::wstring(m_folder.begin(), m_folder.end()) + L"\\gone.bmp";
    // A recognisable value, to show that a refusal leaves the caller's string alone.
    std::string written = "untouched";

    EXPECT_EQ(FuseFiles({a}, m_folder, &written), FuseTooFew);
    // An unreadable file does not count towards the two.
    EXPECT_EQ(FuseFiles({a, missing}, m_folder, &written), FuseTooFew);
    EXPECT_EQ(FuseFiles({a, small}, m_folder, &written), FuseSizeMismatch);
    EXPECT_EQ(g_messages, (std::vector<std::wstring>{L"eFuseImageCount", L"eFuseImageCount", L"eFuseImageSize"}));
    EXPECT_EQ(written, "untouched");
    EXPECT_EQ(FilesIn(), 0u);
}

// A message box is titled with its owner's top-level window; with no titled
// owner, with a shown titled window of the same thread.
TEST(PanelMessageCaption, NamesTheOwnersWindowOrTheThreadsWindow)
{
    HWND top = CreateWindowExW(0, L"STATIC", L"Lensmark test", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    // Neither the child nor the popup has a title. The child reaches the titled window through its
    // parent; the popup and the null owner have no such path and must find it among the thread's
    // windows, which is why that window is created visible.
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    HWND untitled = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(MessageCaption(child), L"Lensmark test");
    EXPECT_EQ(MessageCaption(untitled), L"Lensmark test");
    EXPECT_EQ(MessageCaption(nullptr), L"Lensmark test");
    DestroyWindow(untitled);
    DestroyWindow(top);
}
