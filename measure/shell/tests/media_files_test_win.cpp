// Pictures coming in and going out: raw Bayer files through the raw
// dialog's rules, and snapshot files with their names, formats and crops.
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "measure/shell/DlgBayer.h"
#include "measure/shell/ImageFiles.h"
#include "Quadrel/Image.h"
#include "measure/shell/RawImport.h"
#include "measure/shell/SnapshotWriter.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"

namespace media_files_test {

namespace {

// The process id in the name keeps test programs running side by side out of each other's files.
// The name is resolved against the current directory, and a folder that already exists is simply
// reused, since the result of CreateDirectoryW is not looked at.
std::wstring TestFolder(const wchar_t* stem)
{
    wchar_t name[64];
    swprintf(name, 64, L"%ls_%lu", stem, GetCurrentProcessId());
    wchar_t full[MAX_PATH];
    GetFullPathNameW(name, MAX_PATH, full, nullptr);
    CreateDirectoryW(full, nullptr);
    return full;
}

// Replaces the file with count bytes of a fixed pattern, so a test can call it again on the same
// path to make the file longer or shorter. Byte 7, for instance, is 7 * 37 = 259, kept as 3.
void WriteBytes(const std::wstring& path, size_t count)
{
    std::vector<char> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 37) & 0xFF);
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened gives an empty string, so a later comparison with a magic number
// fails instead of crashing.
std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Cuts each character down to one byte, which is enough for the ASCII paths used here but would
// garble others.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Kind and droppability are separate answers: a .png is a picture and a .raw has a kind of its
// own, yet neither may be dropped. The last extension decides, so x.avi.txt is no video, and a
// name without extension falls back to Picture.
TEST(ImageFiles, KindsAndDropsFollowTheExtensionInAnyCase)
{
    const struct {
        const wchar_t* path;
        ImageFileKind kind;
        bool droppable;
    } cases[] = {
        {L"C:\\a\\clip.AVI", ImageFileKind::Video, true},     {L"C:\\a\\clip.wmv", ImageFileKind::Video, true},
        {L"C:\\a\\scan.RAW", ImageFileKind::Raw, false},      {L"C:\\a\\shot.png", ImageFileKind::Picture, false},
        {L"C:\\a\\shot.Jpeg", ImageFileKind::Picture, true},  {L"C:\\a\\shot.jpg", ImageFileKind::Picture, true},
        {L"C:\\a\\shot.BMP", ImageFileKind::Picture, true},   {L"C:\\a\\noext", ImageFileKind::Picture, false},
        {L"C:\\a\\x.avi.txt", ImageFileKind::Picture, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyImageFile(c.path), c.kind) << c.path;
        EXPECT_EQ(IsDroppableFile(c.path), c.droppable) << c.path;
    }
}

// The open dialog's buffer is one full path, or a folder followed by bare names, with a zero after
// each part and one more at the end. The literals spell the inner zeros, and the compiler adds the
// last. A name starting with a digit from 0 to 7 would be swallowed by the \0 escape before it.
TEST(ImageFiles, OpenDialogAnswerGivesFullPathsInOrder)
{
    const wchar_t single[] = L"C:\\pics\\one.bmp\0";
    EXPECT_EQ(SplitOpenDialogFiles(single), std::vector<std::wstring>{L"C:\\pics\\one.bmp"});
    const wchar_t several[] = L"C:\\pics\0b.jpg\0a.avi\0c.raw\0";
    EXPECT_EQ(SplitOpenDialogFiles(several),
              (std::vector<std::wstring>{L"C:\\pics\\b.jpg", L"C:\\pics\\a.avi", L"C:\\pics\\c.raw"}));
    // A drive root already ends in a backslash, so the join must not add a second one.
    const wchar_t root[] = L"C:\\\0a.bmp\0b.bmp\0";
    EXPECT_EQ(SplitOpenDialogFiles(root), (std::vector<std::wstring>{L"C:\\a.bmp", L"C:\\b.bmp"}));
    EXPECT_TRUE(SplitOpenDialogFiles(L"").empty());
}

// Gives each test its own folder and a registry key carrying the process id. A test sets file
// itself, and TearDown removes whatever it names.
class RawImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFolder(L"raw");
        wchar_t key[128];
        swprintf(key, 128, L"%ls\\RawTest%lu", LENSMARK_REGISTRY_KEY, GetCurrentProcessId());
        this->key = key;
    }
    void TearDown() override
    {
        shelltest::DeleteTree(key.c_str());
        // The file goes before the folder, because RemoveDirectoryW refuses a folder that still
        // holds something.
        DeleteFileW(file.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring folder;
    std::wstring key;
    std::wstring file;
};

// A file must hold offset + stride * height bytes, where stride 0 stands for the width. So 16 +
// 100 * 100 needs 10016 bytes and 10015 is one short, and 3 + 16 * 4 needs 67, the last line
// counting with its full stride. A width or height of zero or less is reported as NoSize, apart
// from a file that is too short.
TEST_F(RawImportTest, SizeRulesNeverLetTheDecoderPastTheFile)
{
    struct Case {
        int width, height, stride, offset;
        size_t fileBytes;
        RawOutcome outcome;
    };
    // In 32 bits 65536 * 65537 would wrap to 65536, less than the 70000 bytes present, and
    // 0x10000001 * 16 would wrap to 16. INT_MAX as offset overflows a signed int as soon as the
    // 256 picture bytes are added.
    const Case cases[] = {
        {100, 100, 0, 16, 10016, RawOutcome::Decoded},
        {100, 100, 0, 16, 10015, RawOutcome::KeepOpen},
        {10, 4, 16, 3, 67, RawOutcome::Decoded},
        {10, 4, 16, 3, 66, RawOutcome::KeepOpen},
        {10, 10, 10, -5, 100, RawOutcome::Decoded},  // a negative offset counts as 0
        // Lines closer than the width would overlap and run past the data.
        {100, 100, 50, 0, 10016, RawOutcome::KeepOpen},
        {100, 100, 99, 0, 10016, RawOutcome::KeepOpen},
        // Sizes whose product wraps in 32 bits to something the file holds.
        {64, 65537, 65536, 0, 70000, RawOutcome::KeepOpen},
        {16, 16, 0x10000001, 0, 4096, RawOutcome::KeepOpen},
        {16, 16, 16, INT_MAX, 4096, RawOutcome::KeepOpen},
        {0, 100, 0, 0, 10016, RawOutcome::NoSize},
        {100, -1, 0, 0, 10016, RawOutcome::NoSize},
    };
    file = folder + L"\\picture.raw";
    for (const Case& c : cases) {
        WriteBytes(file, c.fileBytes);
        // Made anew for each case, since the import takes the options by pointer and nothing may
        // carry over from the case before.
        RawOptions options;
        options.width = c.width;
        options.height = c.height;
        options.stride = c.stride;
        options.offset = c.offset;
        Quadrel::CImage picture;
        const RawOutcome outcome = ImportRawFile(file.c_str(), &options, &picture, key.c_str());
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " stride " << c.stride << " offset "
                                        << c.offset << " bytes " << c.fileBytes);
        EXPECT_EQ(outcome, c.outcome);
        if (outcome == RawOutcome::Decoded) {
            EXPECT_EQ(picture.GetWidth(), c.width);
            EXPECT_EQ(picture.GetHeight(), c.height);
        }
    }
    RawOptions options;
    options.width = options.height = 8;
    // A file that can't be opened is answered like a short one, and the picture pointer may be
    // null in that case.
    EXPECT_EQ(ImportRawFile((folder + L"\\missing.raw").c_str(), &options, nullptr, key.c_str()), RawOutcome::KeepOpen);
}

TEST_F(RawImportTest, ValuesAreStoredAfterADecodeAndReadBack)
{
    file = folder + L"\\picture.raw";
    WriteBytes(file, 10016);
    RawOptions defaults;
    // Loading from a key that doesn't exist yet gives the defaults, and the key is there
    // afterwards.
    LoadRawOptions(&defaults, key.c_str());
    EXPECT_EQ(defaults.width, 0);
    EXPECT_EQ(defaults.awb, 1);
    EXPECT_TRUE(shelltest::KeyExists(key.c_str()));

    RawOptions options;
    options.width = 100;
    options.height = 100;
    // The stored values are the ones the decoder used, not the ones passed in: offset -7 is read
    // back as 0, and the stride left at its default as the width, 100.
    options.offset = -7;
    options.bayer = 3;
    options.awb = 0;
    Quadrel::CImage picture;
    ASSERT_EQ(ImportRawFile(file.c_str(), &options, &picture, key.c_str()), RawOutcome::Decoded);
    RawOptions stored;
    LoadRawOptions(&stored, key.c_str());
    EXPECT_EQ(stored.width, 100);
    EXPECT_EQ(stored.height, 100);
    EXPECT_EQ(stored.stride, 100);
    EXPECT_EQ(stored.offset, 0);
    EXPECT_EQ(stored.bayer, 3);
    EXPECT_EQ(stored.awb, 0);

    // A file too short changes nothing stored.
    WriteBytes(file, 100);
    // Fifty by a hundred needs at least 5000 bytes and the file now has 100, so the stored width
    // must remain that of the last successful decode.
    options.width = 50;
    EXPECT_EQ(ImportRawFile(file.c_str(), &options, &picture, key.c_str()), RawOutcome::KeepOpen);
    LoadRawOptions(&stored, key.c_str());
    EXPECT_EQ(stored.width, 100);
}

// Runs the real dialog on a file one byte short, lets OK fail, completes the file while the dialog
// is still open and presses OK again. This shows that the file is read afresh at each OK.
TEST_F(RawImportTest, DialogStaysOpenForAShortFileAndDecodesAFullOne)
{
    file = folder + L"\\picture.raw";
    WriteBytes(file, 10015);
    // Must be stored before the dialog is created, so that its opening state reflects a pattern
    // number beyond the four buttons.
    shelltest::WriteDword(key.c_str(), L"Bayer", 7);
    CDlgBayer dialog(file.c_str(), key.c_str());
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        // Patterns above 2 tick the fourth button.
        EXPECT_TRUE(ui.Checked(IDC_RAW_BAYER3));
        EXPECT_TRUE(ui.Checked(IDC_RAW_AWB));
        ui.Type(IDC_RAW_WIDTH, L"100");
        ui.Type(IDC_RAW_HEIGHT, L"100");
        ui.Type(IDC_RAW_STRIDE, L"0");
        ui.Type(IDC_RAW_OFFSET, L"16");
        ui.Click(IDC_RAW_BAYER1);
        // Handled before SendMessage returns: one byte short, the dialog stays.
        SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ui.Item(IDOK)));
        EXPECT_TRUE(IsWindowVisible(ui.dialog));
        // 16 + 100 * 100 = 10016, so the same typed values now fit.
        WriteBytes(file, 10016);
        ui.End(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_NE(dialog.m_pPicture, nullptr);
    EXPECT_EQ(dialog.m_pPicture->GetWidth(), 100);
    EXPECT_EQ(dialog.m_pPicture->GetHeight(), 100);
    DWORD value = 0;
    ASSERT_TRUE(shelltest::ReadDword(key.c_str(), L"Stride", &value));
    // The stride was typed as 0 and is stored as the width that replaced it. The pattern is the
    // button clicked, no longer the 7 stored at the start.
    EXPECT_EQ(value, 100u);
    ASSERT_TRUE(shelltest::ReadDword(key.c_str(), L"Bayer", &value));
    EXPECT_EQ(value, 1u);
}

// A frame whose every pixel tells where it is in the picture, top row 0,
// stored top row first or bottom row first.
std::vector<uint8_t> Frame(int width, int height, bool bottomUp)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // With height 8, picture row 0 lands in memory row 7 when stored bottom row first. The
        // colours below still use y, so both layouts describe the same picture.
        const int row = bottomUp ? height - 1 - y : y;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(row) * width + x) * 4];
            // Blue grows with x, green with y, and red falls with x. For the 16 by 8 frames the
            // largest values are 150 and 140 and red stays at 125 or more, so nothing wraps in a
            // byte.
            p[0] = static_cast<uint8_t>(x * 10);
            p[1] = static_cast<uint8_t>(y * 20);
            p[2] = static_cast<uint8_t>(200 - x * 5);
            p[3] = 255;
        }
    }
    return pixels;
}

// The picture pixel (x, y), top row 0, of a loaded file.
uint32_t PixelAt(const Quadrel::CImage& image, int x, int y)
{
    // The row step is worked out in a signed type, so a picture with a negative pitch would be
    // walked correctly too. Four bytes per pixel are assumed, whatever depth the file was saved
    // with.
    const uint8_t* p = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetPitch() + x * 4;
    // Packs blue lowest, then green, then red, and leaves alpha out, so files with and without
    // alpha compare equal.
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

// Starts GDI+ around each test and gives it a folder, settings pointing there and one fixed time.
// The time does not move by itself: a test that needs a second file name has to advance it.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
        folder = TestFolder(L"snap");
        // The folder string isn't changed after this, so a pointer to its text stays valid for the
        // whole test.
        settings.imageDir = folder.c_str();
        GetLocalTime(&time);
    }
    void TearDown() override
    {
        // Some tests have already deleted their files, and deleting those again fails without
        // harm. Pictures local to the test body are gone by now, so GDI+ can be shut down last.
        for (const std::wstring& path : written)
            DeleteFileW(path.c_str());
        RemoveDirectoryW(folder.c_str());
        Gdiplus::GdiplusShutdown(gdiplus);
    }
    // Writes with the fixture's settings and time, and notes the path for TearDown even if the
    // write itself failed, as long as a name was made.
    SnapshotFile Write(SnapshotSource source, const RECT* region = nullptr)
    {
        SnapshotFile file = WriteSnapshot(source, region, settings, time);
        if (!file.path.empty())
            written.push_back(file.path);
        return file;
    }
    ULONG_PTR gdiplus = 0;
    std::wstring folder;
    SnapshotSettings settings;
    SYSTEMTIME time = {};
    std::vector<std::wstring> written;
};

// Date and time parts are not padded with zeros: 4 December, 23:07:09 and 5 ms becomes
// 12.4-23;7;9;5. Semicolons stand where a colon is not allowed in a Windows file name.
TEST_F(SnapshotTest, NamesCarryCameraAndTimeOrOnlyTheCamera)
{
    SYSTEMTIME at = {};
    at.wMonth = 12;
    at.wDay = 4;
    at.wHour = 23;
    at.wMinute = 7;
    at.wSecond = 9;
    at.wMilliseconds = 5;
    SnapshotSettings named;
    named.imageDir = L"C:\\shots";
    EXPECT_EQ(SnapshotFileName(named, L"Cam", 2, at), L"C:\\shots\\Cam(2)-12.4-23;7;9;5.bmp");
    named.imageFormat = 1;
    EXPECT_EQ(SnapshotFileName(named, L"Cam", 2, at), L"C:\\shots\\Cam(2)-12.4-23;7;9;5.jpg");
    // Format 5 gets the same .png ending as format 2 does in the tests below, so a number out of
    // range still gives a usable name.
    named.imageFormat = 5;
    EXPECT_EQ(SnapshotFileName(named, L"Cam", 2, at), L"C:\\shots\\Cam(2)-12.4-23;7;9;5.png");
    // With singleton set the time is dropped, so the same camera always maps to the same name.
    named.singleton = true;
    EXPECT_EQ(SnapshotFileName(named, L"Cam", 2, at), L"C:\\shots\\Cam(2).png");
    // The name goes well past MAX_PATH and must come back whole, not cut off.
    const std::wstring longName(500, L'n');
    EXPECT_EQ(SnapshotFileName(named, longName.c_str(), 1, at), L"C:\\shots\\" + longName + L"(1).png");
    EXPECT_EQ(SnapshotFileName(named, nullptr, 1, at), L"");
    named.imageDir = nullptr;
    EXPECT_EQ(SnapshotFileName(named, L"Cam", 1, at), L"");
}

TEST_F(SnapshotTest, FormatsFollowTheSettingAndKeepTheRowOrder)
{
    // Accepts any of the three endings. That the content matches the chosen format is checked
    // through the first bytes of the file.
    const std::regex stamped(R"(.*\\Sim\(3\)-\d+\.\d+-\d+;\d+;\d+;\d+\.(bmp|jpg|png))");
    for (bool bottomUp : {false, true}) {
        std::vector<uint8_t> frame = Frame(16, 8, bottomUp);
        SnapshotSource source;
        source.name = L"Sim";
        source.number = 3;
        source.width = 16;
        source.height = 8;
        source.bottomUp = bottomUp ? 1 : 0;
        source.pixels = frame.data();
        struct Format {
            int code;
            const char* magic;
            bool lossless;
        };
        // The magic strings hold no zero byte, so strlen gives their true length.
        for (const Format& format :
             {Format{0, "BM", true}, Format{1, "\xFF\xD8\xFF", false}, Format{2, "\x89PNG", true}}) {
            settings.imageFormat = format.code;
            const SnapshotFile file = Write(source);
            SCOPED_TRACE(Narrow(file.path));
            ASSERT_TRUE(file.written);
            EXPECT_FALSE(file.refresh);
            EXPECT_TRUE(std::regex_match(Narrow(file.path), stamped));
            EXPECT_EQ(ReadBytes(file.path).compare(0, std::strlen(format.magic), format.magic), 0);
            Quadrel::CImage loaded;
            ASSERT_EQ(loaded.Load(file.path.c_str()), 1);
            ASSERT_EQ(loaded.GetWidth(), 16);
            ASSERT_EQ(loaded.GetHeight(), 8);
            if (format.lossless) {
                // Pixel (0, 0) has blue 0, green 0 and red 200, which is 0xC8. Pixel (5, 7) has
                // blue 5 * 10 = 50, green 7 * 20 = 140 and red 200 - 25 = 175. A flipped picture
                // would swap green 0 and 140.
                EXPECT_EQ(PixelAt(loaded, 0, 0), 0x00C80000u | 0);
                EXPECT_EQ(PixelAt(loaded, 5, 7), static_cast<uint32_t>(50 | (140 << 8) | (175 << 16)));
            } else {
                // JPEG: only the top rows' green level, far from the bottom rows'.
                EXPECT_LT((PixelAt(loaded, 8, 0) >> 8) & 0xFF, 40u);
                // Green was 0 in row 0 and 140 in row 7, so limits of 40 and 100 allow for JPEG
                // loss and still catch a flipped picture.
                EXPECT_GT((PixelAt(loaded, 8, 7) >> 8) & 0xFF, 100u);
            }
            DeleteFileW(file.path.c_str());
            // Two snapshots of one camera in the same millisecond share a name.
            time.wMilliseconds = static_cast<WORD>((time.wMilliseconds + 1) % 1000);
        }
    }
}

TEST_F(SnapshotTest, GreyFilesHoldGreyPixels)
{
    std::vector<uint8_t> frame = Frame(16, 8, false);
    SnapshotSource source;
    source.name = L"Sim";
    source.width = 16;
    source.height = 8;
    source.pixels = frame.data();
    settings.gray = true;
    // The time needn't advance here, because the three formats give three different extensions and
    // so three names.
    for (int format : {0, 1, 2}) {
        settings.imageFormat = format;
        const SnapshotFile file = Write(source);
        ASSERT_TRUE(file.written);
        Quadrel::CImage loaded;
        ASSERT_EQ(loaded.Load(file.path.c_str()), 1);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const uint32_t p = PixelAt(loaded, x, y);
                EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF) << "format " << format;
                EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF) << "format " << format;
            }
        }
        if (format == 0) {
            // Offset 28 of a BMP is the bit count: 14 bytes of file header, then 14 bytes into the
            // info header. Grey must be stored as 8 bits, not as 32 bits with equal channels.
            EXPECT_EQ(ReadBytes(file.path)[28], 8);  // bits per pixel
        }
        DeleteFileW(file.path.c_str());
    }
}

TEST_F(SnapshotTest, SingleTriggerKeepsOneFilePerCamera)
{
    std::vector<uint8_t> frame = Frame(4, 4, false);
    SnapshotSource source;
    source.name = L"Sim";
    source.number = 1;
    source.width = 4;
    source.height = 4;
    source.pixels = frame.data();
    settings.singleton = true;
    const SnapshotFile first = Write(source);
    // Changes the blue of pixel (0, 0) from 0 to 99, which tells whether the second write really
    // replaced the first file.
    frame[0] = 99;
    // If the time still went into the name, the two paths would now differ.
    time.wSecond = static_cast<WORD>((time.wSecond + 1) % 60);
    const SnapshotFile second = Write(source);
    EXPECT_TRUE(first.refresh);
    EXPECT_EQ(first.path, second.path);
    EXPECT_EQ(first.path, folder + L"\\Sim(1).bmp");
    Quadrel::CImage loaded;
    ASSERT_EQ(loaded.Load(second.path.c_str()), 1);
    EXPECT_EQ(PixelAt(loaded, 0, 0) & 0xFF, 99u);
    WIN32_FIND_DATAW found;
    // When nothing matches, the search handle is invalid and count stays 0, which fails the check
    // below.
    HANDLE search = FindFirstFileW((folder + L"\\*.bmp").c_str(), &found);
    int count = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do
            ++count;
        while (FindNextFileW(search, &found));
        // An open search would keep hold of the folder that TearDown removes.
        FindClose(search);
    }
    EXPECT_EQ(count, 1);
}

TEST_F(SnapshotTest, CropHoldsTheSelectedPartInEitherRowOrder)
{
    // Right and bottom are exclusive: 11 - 3 = 8 wide and 6 - 1 = 5 high. Pixel (0, 0) of the crop
    // is therefore (3, 1) of the whole picture.
    const RECT region = {3, 1, 11, 6};
    for (bool bottomUp : {false, true}) {
        std::vector<uint8_t> frame = Frame(16, 8, bottomUp);
        SnapshotSource source;
        source.name = bottomUp ? L"Up" : L"Down";
        source.width = 16;
        source.height = 8;
        source.bottomUp = bottomUp ? 1 : 0;
        source.pixels = frame.data();
        // BMP and PNG only, since the crop is compared with the whole pixel by pixel and JPEG loss
        // would break that.
        for (int format : {0, 2}) {
            settings.imageFormat = format;
            const SnapshotFile full = Write(source);
            // Without this step the crop would get the same name as the full picture and overwrite
            // it before the two are compared.
            time.wMilliseconds = static_cast<WORD>((time.wMilliseconds + 1) % 1000);
            const SnapshotFile part = Write(source, &region);
            ASSERT_NE(full.path, part.path);
            ASSERT_TRUE(full.written && part.written);
            Quadrel::CImage whole, cut;
            ASSERT_EQ(whole.Load(full.path.c_str()), 1);
            ASSERT_EQ(cut.Load(part.path.c_str()), 1);
            ASSERT_EQ(cut.GetWidth(), 8);
            ASSERT_EQ(cut.GetHeight(), 5);
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 8; ++x) {
                    ASSERT_EQ(PixelAt(cut, x, y), PixelAt(whole, x + 3, y + 1))
                        << (bottomUp ? "bottom-up" : "top-down") << " format " << format << " at " << x << "," << y;
                }
            }
            DeleteFileW(full.path.c_str());
            DeleteFileW(part.path.c_str());
            time.wMilliseconds = static_cast<WORD>((time.wMilliseconds + 1) % 1000);
        }
    }
}

TEST_F(SnapshotTest, SavedPictureFollowsTheExtensionAndKeepsOnlyACropInside)
{
    std::vector<uint8_t> frame = Frame(16, 8, false);
    Quadrel::CImage picture;
    // The pitch is 16 * 4 = 64 bytes. The frame is declared before the picture, so the pixels
    // outlive it.
    picture.Attach(16, 8, 64, frame.data());
    const RECT inside = {2, 3, 10, 7};
    // Ends at x = 20 in a picture 16 wide. Such a crop is ignored rather than trimmed, and the
    // whole 16 by 8 picture is saved.
    const RECT across = {10, 3, 20, 7};
    const struct {
        const wchar_t* name;
        const char* magic;
        const RECT* crop;
        int width, height, left, top;
    } cases[] = {
        {L"\\whole.bmp", "BM", nullptr, 16, 8, 0, 0},
        {L"\\part.PNG", "\x89PNG", &inside, 8, 4, 2, 3},
        {L"\\part.tif", "BM", &inside, 8, 4, 2, 3},
        {L"\\across.png", "\x89PNG", &across, 16, 8, 0, 0},
        {L"\\photo.Jpg", "\xFF\xD8\xFF", nullptr, 16, 8, 0, 0},
    };
    for (const auto& c : cases) {
        const std::wstring path = folder + c.name;
        // Noted before the write, so that a partly written file is cleaned up when the check below
        // ends the test.
        written.push_back(path);
        ASSERT_NE(WritePictureFile(picture, c.crop, path.c_str(), false), 0) << c.name;
        EXPECT_EQ(ReadBytes(path).compare(0, std::strlen(c.magic), c.magic), 0) << c.name;
        Quadrel::CImage loaded;
        ASSERT_EQ(loaded.Load(path.c_str()), 1);
        ASSERT_EQ(loaded.GetWidth(), c.width) << c.name;
        ASSERT_EQ(loaded.GetHeight(), c.height) << c.name;
        // Matches the BMP and PNG magics and skips JPEG, whose pixels aren't exact. For the inside
        // crop, pixel (1, 1) of the file is compared with (3, 4) of the source.
        if (c.magic[0] == 'B' || c.magic[1] == 'P') {
            EXPECT_EQ(PixelAt(loaded, 1, 1), PixelAt(picture, c.left + 1, c.top + 1)) << c.name;
        }
    }
    const RECT onScreen = {-20, 10, 300, 90};
    // Trimmed to a 200 by 100 screen: left -20 becomes 0 and right 300 becomes 200, while top and
    // bottom already fit.
    const RECT kept = ScreenCopyRect(onScreen, 200, 100);
    EXPECT_EQ(kept.left, 0);
    EXPECT_EQ(kept.top, 10);
    EXPECT_EQ(kept.right, 200);
    EXPECT_EQ(kept.bottom, 90);
    // Starting at 300, this lies wholly off the screen, and its right and bottom come back as the
    // screen's own edges.
    const RECT outside = ScreenCopyRect(RECT{300, 0, 400, 50}, 200, 100);
    EXPECT_EQ(outside.right, 200);
    EXPECT_EQ(outside.bottom, 100);
}

// A missing camera name or a missing folder leaves the path empty. A region that misses the frame
// is found later, so the path is filled in and written is what reports the failure.
TEST_F(SnapshotTest, NothingIsWrittenWithoutFolderOrName)
{
    std::vector<uint8_t> frame = Frame(4, 4, false);
    SnapshotSource source;
    source.width = 4;
    source.height = 4;
    source.pixels = frame.data();
    EXPECT_TRUE(Write(source).path.empty());
    source.name = L"Sim";
    settings.imageDir = nullptr;
    EXPECT_TRUE(Write(source).path.empty());
    // A region outside the frame names the file but writes nothing.
    settings.imageDir = folder.c_str();
    // Starts at 20, 20 while the frame is 4 by 4, so the two share no pixel.
    const RECT outside = {20, 20, 30, 30};
    const SnapshotFile file = Write(source, &outside);
    EXPECT_FALSE(file.path.empty());
    EXPECT_FALSE(file.written);
}

}  // namespace

}  // namespace media_files_test
