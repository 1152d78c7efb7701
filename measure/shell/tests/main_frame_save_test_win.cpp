// Saving the current image and exporting its measurements through the main
// frame: the picture with its measurements drawn in, cut to a selection, in
// the format of its extension; the save dialogs' names; the report library's
// texts and picture; the text and project files.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTGrid.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTPrint.h"
#include "measure/elements/DirectUI.h"
#include "measure/shell/MainFrame.h"
#include "measure/shell/MeasureExport.h"
#include "Quadrel/Image.h"
#include "Qeno/Qeno.h"
#include "measure/shell/RecentImages.h"
#include "platform/outside/reportsink/Reportsink.h"
#include "measure/shell/ShellResources.h"
#include "measure/shell/StripProjects.h"
#include "measure/capture/VelCameraFactory.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"
#include "frame_fixture_win.h"

namespace main_frame_save_test {

using namespace shelltest;

namespace {

// A 32-bit BMP, bottom row first, whose colour changes every 8 pixels so
// that a cut from the wrong place shows.
void WriteBlocks(const std::wstring& path, int width, int height)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int row = height - 1 - y;
            pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | static_cast<uint32_t>((x / 8) * 30) << 16 |
                                                         static_cast<uint32_t>((row / 8) * 40) << 8 | 0x40;
        }
    }
    WriteBmp32(path, width, height, pixels);
}

std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Utf16File(const std::wstring& text)
{
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

uint32_t Pixel(const Quadrel::CImage& picture, int x, int y)
{
    uint32_t value;
    std::memcpy(&value, picture.GetBits() + static_cast<ptrdiff_t>(y) * picture.GetPitch() + x * 4, 4);
    return value;
}

// Whether `part` equals the rectangle of `whole` at (left, top), colour only.
bool SamePart(const Quadrel::CImage& part, const Quadrel::CImage& whole, int left, int top)
{
    for (int y = 0; y < part.GetHeight(); ++y) {
        for (int x = 0; x < part.GetWidth(); ++x) {
            if ((Pixel(part, x, y) & 0xFFFFFF) != (Pixel(whole, left + x, top + y) & 0xFFFFFF))
                return false;
        }
    }
    return true;
}

// Dialogs and message boxes that come up on `thread` while a command runs:
// each is handed to `handle` (or, without one, noted and closed), so that an
// unexpected box becomes a failure rather than a hang.
class DialogWatch {
public:
    explicit DialogWatch(std::function<void(const dialogdrv::Ui&)> handle = nullptr)
        : thread_(GetCurrentThreadId()), handle_(std::move(handle))
    {
        watcher_ = std::thread([this] {
            HWND last = nullptr;
            while (!done_) {
                dialogdrv::FindState state = {nullptr, nullptr};
                EnumThreadWindows(thread_, dialogdrv::FindDialog, reinterpret_cast<LPARAM>(&state));
                if (state.found != nullptr && state.found != last) {
                    last = state.found;
                    const dialogdrv::Ui ui{state.found};
                    seen_.push_back(ui.Text(0xFFFF));
                    captions_.push_back(ui.Title());
                    if (handle_ && seen_.size() == 1) {
                        handle_(ui);
                    } else {
                        PostMessageW(state.found, WM_COMMAND, IDCANCEL, 0);
                        PostMessageW(state.found, WM_COMMAND, IDOK, 0);
                    }
                }
                Sleep(10);
            }
        });
    }
    ~DialogWatch() { Stop(); }
    // The static texts of the dialogs seen, in order.
    const std::vector<std::wstring>& Stop()
    {
        done_ = true;
        if (watcher_.joinable())
            watcher_.join();
        return seen_;
    }
    const std::vector<std::wstring>& Captions() const { return captions_; }

private:
    DWORD thread_;
    std::function<void(const dialogdrv::Ui&)> handle_;
    std::atomic<bool> done_{false};
    std::vector<std::wstring> seen_;
    std::vector<std::wstring> captions_;
    std::thread watcher_;
};

// Works a system save dialog: picks the filter (1-based), types the name, OK.
std::function<void(const dialogdrv::Ui&)> SaveAs(std::wstring name, int filter)
{
    return [name, filter](const dialogdrv::Ui& ui) {
        HWND types = GetDlgItem(ui.dialog, 0x470);
        SendMessageW(types, CB_SETCURSEL, filter - 1, 0);
        // Windows takes the choice on a change of selection, Wine once it ends.
        SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
        SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
        SetDlgItemTextW(ui.dialog, 0x47c, name.c_str());
        PostMessageW(ui.dialog, WM_COMMAND, IDOK, 0);
    };
}

class FrameSaveTest : public FrameTest {
protected:
    void SetUp() override { Start({L"save", NoCameras, true, true, true}); }
    CMainFrame* Create()
    {
        FrameTest::Create();
        EXPECT_TRUE(frame_->IsWindow());
        WaitForRecents();
        return frame_.get();
    }
    // A 64 x 48 picture in the strip and in view at zoom 1, with a line and a
    // distance measured on it.
    CDTImage* MeasuredPicture(CMainFrame* frame)
    {
        WriteBlocks(File(L"blocks.bmp"), 64, 48);
        EXPECT_EQ(frame->AddStripFile(File(L"blocks.bmp").c_str(), 0), 1);
        CDTImage* image = frame->GetCurrentImage();
        EXPECT_NE(image, nullptr);
        if (image == nullptr)
            return nullptr;
        EXPECT_EQ(image->GetWidth(), 64);
        image->SetZoom(1, 1.0f);
        Drag(frame, 1, 4, 6, 50, 6);
        Drag(frame, 3, 10, 40, 54, 20);
        EXPECT_EQ(image->GetChildCount(), 3);
        return image;
    }
    // Drags the surface's tool `tool` between two picture points; a negative
    // tool drags the one chosen, and leaves it chosen.
    static void Drag(CMainFrame* frame, int tool, int x0, int y0, int x1, int y1)
    {
        DragOnPicture(frame->GetDirectUI(), tool, x0, y0, x1, y1);
    }
    // What the print renderer makes of the current image on its own.
    void PrintRendering(CMainFrame* frame, Quadrel::CImage* picture)
    {
        const std::wstring project = work_ + L"\\expected.prj";
        const std::wstring output = work_ + L"\\expected.bmp";
        EXPECT_TRUE(frame->GetCurrentImage()->SaveProject(project.c_str()));
        {
            CDTPrint print;
            EXPECT_NE(print.Create(frame->GetDirectUI(), project.c_str(), output.c_str(), 0), nullptr);
            print.GetPrintImage()->SetRulerLength(config_.m_dRulerLength);
            EXPECT_EQ(print.Render(nullptr), 1);
            print.DestroyWindow();
        }
        EXPECT_EQ(picture->Load(output.c_str()), 1);
    }
};

}  // namespace

TEST_F(FrameSaveTest, SavedPicturesCarryTheMeasurementsInTheFormatOfTheirName)
{
    CMainFrame* frame = Create();
    CDTImage* image = MeasuredPicture(frame);
    ASSERT_NE(image, nullptr);
    Quadrel::CImage expected;
    PrintRendering(frame, &expected);
    ASSERT_EQ(expected.GetWidth(), 64);
    ASSERT_EQ(expected.GetHeight(), 48);
    Quadrel::CImage plain;
    ASSERT_EQ(plain.Load(File(L"blocks.bmp").c_str()), 1);
    ASSERT_FALSE(SamePart(expected, plain, 0, 0)) << "the measurements are drawn in";

    // Each format by its extension, in any letter case; the file holds what
    // the print renderer drew.
    struct Case {
        const wchar_t* name;
        std::string magic;
        bool exact;  // JPEG is lossy
    };
    const Case cases[] = {
        {L"out.bmp", "BM", true},
        {L"out.PNG", "\x89PNG", true},
        {L"out.jpg", "\xFF\xD8\xFF", false},
        {L"out.tif", "BM", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        ASSERT_EQ(frame->SaveCurrentImage(File(c.name).c_str(), 1), 1);
        EXPECT_EQ(ReadBytes(File(c.name)).substr(0, c.magic.size()), c.magic);
        Quadrel::CImage saved;
        ASSERT_EQ(saved.Load(File(c.name).c_str()), 1);
        EXPECT_EQ(saved.GetWidth(), 64);
        EXPECT_EQ(saved.GetHeight(), 48);
        if (c.exact) {
            EXPECT_TRUE(SamePart(saved, expected, 0, 0));
        }
    }

    // Grey pictures with SaveAsGray.
    config_.m_nSaveAsGray = 1;
    for (const wchar_t* name : {L"grey.bmp", L"grey.png"}) {
        ASSERT_EQ(frame->SaveCurrentImage(File(name).c_str(), 1), 1);
        Quadrel::CImage grey;
        ASSERT_EQ(grey.Load(File(name).c_str()), 1);
        const uint32_t pixel = Pixel(grey, 40, 30);
        EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF) << name;
        EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF) << name;
        EXPECT_NE(Pixel(grey, 40, 30) & 0xFF, Pixel(grey, 4, 30) & 0xFF) << "the picture is still there";
    }
    config_.m_nSaveAsGray = 0;

    // A selection keeps only its part of the drawn picture.
    CDirectUI* view = frame->GetDirectUI();
    view->SetTool(15);
    ASSERT_EQ(view->GetRegion()->GetPointCount(), 1);
    Drag(frame, -1, 10, 8, 40, 30);
    ASSERT_EQ(view->GetRegion()->GetPointCount(), 1);
    ASSERT_EQ(frame->SaveCurrentImage(File(L"part.png").c_str(), 1), 1);
    Quadrel::CImage part;
    ASSERT_EQ(part.Load(File(L"part.png").c_str()), 1);
    EXPECT_EQ(part.GetWidth(), 30);
    EXPECT_EQ(part.GetHeight(), 22);
    EXPECT_TRUE(SamePart(part, expected, 10, 8));
    view->SetTool(15);
    ASSERT_EQ(view->GetRegion()->GetPointCount(), 0);

    // "Save" over a picture the program did not write asks first, saying the
    // measurements go into it: No offers a new name and leaves the file as
    // it was, Cancel too; Yes writes the picture entry back to its own file.
    const std::string original = ReadBytes(File(L"blocks.bmp"));
    const auto answer = [](int button) {
        return [button](const dialogdrv::Ui& ui) { PostMessageW(ui.dialog, WM_COMMAND, button, 0); };
    };
    for (const int button : {IDNO, IDCANCEL, IDYES}) {
        SCOPED_TRACE(button);
        DialogWatch watch(answer(button));
        frame->SendMessageW(WM_COMMAND, ID_FILE_SAVE);
        const std::vector<std::wstring> seen = watch.Stop();
        ASSERT_GE(seen.size(), 1u);
        EXPECT_NE(seen[0].find(File(L"blocks.bmp")), std::wstring::npos) << seen[0];
        EXPECT_NE(seen[0].find(L"measurements will be drawn into"), std::wstring::npos) << seen[0];
        const std::vector<std::wstring> after(watch.Captions().begin() + 1, watch.Captions().end());
        EXPECT_EQ(after, button == IDNO ? std::vector<std::wstring>{L"Save As"} : std::vector<std::wstring>{});
        if (button != IDYES) {
            EXPECT_TRUE(ReadBytes(File(L"blocks.bmp")) == original);
        }
    }
    // Written by the program now: saved again without a question.
    {
        DialogWatch watch;
        frame->SendMessageW(WM_COMMAND, ID_FILE_SAVE);
        EXPECT_TRUE(watch.Stop().empty());
    }
    Quadrel::CImage rewritten;
    ASSERT_EQ(rewritten.Load(File(L"blocks.bmp").c_str()), 1);
    EXPECT_TRUE(SamePart(rewritten, expected, 0, 0));

    // As the screen shows it: the picture's part of the back buffer at zoom 1.
    ASSERT_EQ(frame->SaveCurrentImage(File(L"screen.bmp").c_str(), 0), 1);
    Quadrel::CImage screen;
    ASSERT_EQ(screen.Load(File(L"screen.bmp").c_str()), 1);
    EXPECT_EQ(screen.GetWidth(), 64);
    EXPECT_EQ(screen.GetHeight(), 48);
    EXPECT_EQ(Pixel(screen, 60, 44) & 0xFFFFFF, Pixel(plain, 60, 44) & 0xFFFFFF);

    // Another copy of the program mid-save holds its own work files in the
    // same work folder: this copy's saves go through files of its own, which
    // are gone afterwards.
    {
        const std::wstring others[] = {work_ + L"\\print.prj", work_ + L"\\print.bmp"};
        HANDLE held[2];
        for (int i = 0; i < 2; ++i) {
            held[i] = CreateFileW(others[i].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(held[i], INVALID_HANDLE_VALUE);
        }
        DialogWatch watch;
        EXPECT_EQ(frame->SaveCurrentImage(File(L"beside.bmp").c_str(), 1), 1);
        EXPECT_EQ(frame->SaveCurrentImage(File(L"beside_screen.bmp").c_str(), 0), 1);
        EXPECT_TRUE(watch.Stop().empty());
        for (HANDLE h : held)
            CloseHandle(h);
        for (const std::wstring& name : FilesIn(work_))
            EXPECT_EQ(name.find(L"print-"), std::wstring::npos) << name;
        for (const std::wstring& other : others)
            DeleteFileW(other.c_str());
    }

    // Without write access to the work folder's project file: the message,
    // and nothing written.
    const std::wstring blocker = work_ + L"\\print-" + std::to_wstring(GetCurrentProcessId()) + L".prj";
    DeleteFileW(blocker.c_str());
    ASSERT_TRUE(CreateDirectoryW(blocker.c_str(), nullptr));
    DialogWatch watch;
    EXPECT_EQ(frame->SaveCurrentImage(File(L"refused.bmp").c_str(), 1), 0);
    const std::vector<std::wstring> seen = watch.Stop();
    RemoveDirectoryW(blocker.c_str());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0],
              L"Save project file '" + blocker + L"' failed.\nPlease check you have right to write the directory");
    EXPECT_FALSE(Exists(File(L"refused.bmp")));
}

TEST_F(FrameSaveTest, SaveDialogNamesTheFileAndTheStripTakesIt)
{
    CMainFrame* frame = Create();
    // Nothing to save: the live image has no picture yet.
    {
        ASSERT_EQ(frame->GetCurrentImage(), frame->GetLiveImage());
        ASSERT_EQ(frame->GetLiveImage()->GetWidth(), 0);
        DialogWatch watch;
        frame->SendMessageW(WM_COMMAND, ID_FILE_SAVE_AS);
        frame->SendMessageW(WM_COMMAND, ID_REPORT_WORD);
        const std::vector<std::wstring> seen = watch.Stop();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], L"There is no picture to save.");
        // Titled with the program's name, as every box of the frame.
        wchar_t title[64] = L"";
        frame->GetWindowTextW(title, 64);
        EXPECT_NE(std::wstring(title), L"");
        EXPECT_EQ(watch.Captions()[0], title);
    }
    ASSERT_NE(MeasuredPicture(frame), nullptr);

    struct Case {
        const wchar_t* typed;
        int filter;
        const wchar_t* file;
        std::string magic;
    };
    const Case cases[] = {
        {L"plain", 2, L"plain.png", "\x89PNG"},
        {L"kept.png", 1, L"kept.png", "\x89PNG"},
        {L"four.abcd", 1, L"four.abcd.jpg", "\xFF\xD8\xFF"},
        {L"bitmap", 3, L"bitmap.bmp", "BM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed);
        const int entries = frame->Projects()->GetCount();
        {
            DialogWatch watch(SaveAs(File(c.typed), c.filter));
            frame->SendMessageW(WM_COMMAND, ID_FILE_SAVE_AS);
            const std::vector<std::wstring> seen = watch.Stop();
            EXPECT_EQ(seen.size(), 1u) << (seen.size() > 1 ? seen[1].c_str() : L"");
        }
        EXPECT_EQ(ReadBytes(File(c.file)).substr(0, c.magic.size()), c.magic);
        ASSERT_EQ(frame->Projects()->GetCount(), entries + 1);
        EXPECT_EQ(std::wstring(frame->Projects()->GetAt(entries)->GetPath()), File(c.file));
        // The saved file is the current picture now; go back to the measured one
        // through the strip.
        EXPECT_EQ(frame->AddStripFile(File(L"blocks.bmp").c_str(), 0), 0);
        ASSERT_EQ(frame->GetCurrentImage(), frame->Projects()->GetAt(0)->GetImage());
    }
    // "Save" writes a strip picture back to its own file without asking.
    frame->AddStripFile(frame->Projects()->GetAt(1)->GetPath(), 0);
    ASSERT_EQ(frame->GetCurrentImage(), frame->Projects()->GetAt(1)->GetImage());
    DeleteFileW(File(L"plain.png").c_str());
    {
        DialogWatch watch;
        frame->SendMessageW(WM_COMMAND, ID_FILE_SAVE);
        EXPECT_TRUE(watch.Stop().empty());
    }
    EXPECT_EQ(ReadBytes(File(L"plain.png")).substr(0, 4), "\x89PNG");

    // A video's picture is no picture file: "Save" asks for a name instead of
    // writing over the video.
    std::wstring media = L"" LENSMARK_SHELL_MEDIA L"/raw_1.5.avi";
    for (wchar_t& c : media) {
        if (c == L'/')
            c = L'\\';
    }
    ASSERT_TRUE(CopyFileW(media.c_str(), File(L"clip.avi").c_str(), FALSE));
    const std::string video = ReadBytes(File(L"clip.avi"));
    ASSERT_EQ(frame->AddStripFile(File(L"clip.avi").c_str(), 0), 1);
    ASSERT_GT(frame->GetCurrentImage()->GetWidth(), 0);
    {
        DialogWatch watch;
        frame->SendMessageW(WM_COMMAND, ID_FILE_SAVE);
        const std::vector<std::wstring> seen = watch.Stop();
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_EQ(watch.Captions().size() == 1 ? watch.Captions()[0] : L"", L"Save As");
    }
    EXPECT_TRUE(ReadBytes(File(L"clip.avi")) == video);
}

// The calibration ruler under check is printed as a scale bar near the
// bottom-right corner; a hidden one is not.
TEST_F(FrameSaveTest, ACheckedRulerIsPrintedAsAScaleBar)
{
    CMainFrame* frame = Create();
    WriteBlocks(File(L"wide.bmp"), 320, 240);
    ASSERT_EQ(frame->AddStripFile(File(L"wide.bmp").c_str(), 0), 1);
    CDTImage* image = frame->GetCurrentImage();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetRuler(), nullptr);
    ASSERT_EQ(image->GetRuler()->IsVisible(), 0);
    ASSERT_EQ(frame->SaveCurrentImage(File(L"hidden.bmp").c_str(), 1), 1);
    frame->SendMessageW(WM_COMMAND, ID_TOOL_CHECK_RULER);
    ASSERT_NE(image->GetRuler()->IsVisible(), 0);
    ASSERT_EQ(frame->SaveCurrentImage(File(L"checked.bmp").c_str(), 1), 1);
    Quadrel::CImage hidden, checked, plain;
    ASSERT_EQ(hidden.Load(File(L"hidden.bmp").c_str()), 1);
    ASSERT_EQ(checked.Load(File(L"checked.bmp").c_str()), 1);
    ASSERT_EQ(plain.Load(File(L"wide.bmp").c_str()), 1);
    EXPECT_TRUE(SamePart(hidden, plain, 0, 0)) << "nothing drawn over a picture without measurements";
    int corner = 0, elsewhere = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if ((Pixel(checked, x, y) & 0xFFFFFF) != (Pixel(plain, x, y) & 0xFFFFFF))
                ++(x > 100 && y > 120 ? corner : elsewhere);
    EXPECT_GT(corner, 0) << "the scale bar is drawn";
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(FrameSaveTest, ExportsReachTheReportLibraryAndTheTextFile)
{
    CMainFrame* frame = Create();
    CDTImage* image = MeasuredPicture(frame);
    ASSERT_NE(image, nullptr);
    // A calibrated picture: its scale line gives the scale.
    image->SetScale(0.02);
    // The texts as the elements read: the ruler first, then the line and the
    // distance with their two end points.
    const auto* line = dynamic_cast<CDTDraw*>(image->GetChild(1));
    const auto* distance = dynamic_cast<CDTDraw*>(image->GetChild(2));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(distance, nullptr);
    // The line shown in inches: its points too are in inches, and say so.
    const_cast<CDTDraw*>(line)->SetUnit(DTUnitInch);
    ASSERT_EQ(distance->GetUnit(), DTUnitCentimetre);
    auto points = [](const CDTDraw* shape, const wchar_t* separator) {
        const bool inches = shape->GetUnit() == DTUnitInch;
        std::wstring text;
        int number = 0;
        for (int i = 0; i < shape->GetPointCount(); ++i) {
            if (shape->GetHandle(i)->IsSelected())
                continue;
            float x, y;
            shape->GetPointValue(i, &x, &y);  // centimetres
            if (inches) {
                x = static_cast<float>(x / 2.54);
                y = static_cast<float>(y / 2.54);
            }
            wchar_t point[96];
            swprintf(point, 96, L"%d: (%.3f, %.3f) %ls%ls", ++number, x, y, inches ? L"inch" : L"cm", separator);
            text += point;
        }
        return text;
    };
    auto value = [](const CDTDraw* shape) {
        wchar_t text[256] = {};
        const_cast<CDTDraw*>(shape)->FormatValue(text, 256);
        return std::wstring(text[0] != 0 ? text : shape->GetValueText());
    };
    wchar_t scale[160];
    ASSERT_EQ(image->GetCalibration().rulerUnit, DTUnitCentimetre);
    swprintf(scale, 160, L"%ls: %g cm/px, %ls: %.2f", L"Scale", image->GetUnitsPerPixel(), L"Magnification",
             image->GetMagnification());
    std::wstring word = std::wstring(L"\n") + scale + L"\r\n";
    for (const CDTDraw* shape : {line, distance})
        word += std::wstring(shape->GetName()) + L"\t" + value(shape) + L"\t" + points(shape, L"\t") + L"\n";
    ASSERT_NE(word.find(L"1: ("), std::wstring::npos);

    // Document and spreadsheet: a picture named after the time, drawn with the
    // measurements, and the library's file beside it with the text that crossed
    // (the tests' library that writes down what it was handed).
    const std::wregex pictureName(LR"(\d+\.\d+-\d+;\d+;\d+;\d+\.bmp)");
    frame->SetReportLibrary(shelltest::ReportsinkVariant(L"echo").c_str());
    // The user is told where the picture went.
    for (const UINT command : {ID_REPORT_WORD, ID_REPORT_EXCEL}) {
        DialogWatch watch;
        frame->SendMessageW(WM_COMMAND, command);
        const std::vector<std::wstring> seen = watch.Stop();
        std::wstring picture;
        for (const auto& name : FilesIn(folder_)) {
            if (std::regex_match(name, pictureName))
                picture = File(name.c_str());
        }
        ASSERT_FALSE(picture.empty());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], L"The measurements went to the report with their picture, saved as:\n" + picture);
        Quadrel::CImage drawn;
        ASSERT_EQ(drawn.Load(picture.c_str()), 1);
        EXPECT_EQ(drawn.GetWidth(), 64);
        const std::wstring stem = picture.substr(0, picture.size() - 4);
        if (command == ID_REPORT_WORD) {
            EXPECT_EQ(ReadBytes(stem + REPORTSINK_WORD_SUFFIX), Utf16File(word));
        } else {
            const std::string excel = ReadBytes(stem + REPORTSINK_EXCEL_SUFFIX);
            ASSERT_GT(excel.size(), 2u);
            const std::wstring text(reinterpret_cast<const wchar_t*>(excel.data() + 2), (excel.size() - 2) / 2);
            wchar_t header[160];
            swprintf(header, 160, L"\n\n%ls: %g cm/px\t%ls: %.2f\t\n", L"Scale", image->GetUnitsPerPixel(),
                     L"Magnification", image->GetMagnification());
            std::wstring expected = header;
            for (const CDTDraw* shape : {line, distance})
                expected +=
                    std::wstring(shape->GetName()) + L"\t" + value(shape) + L"\t" + points(shape, L"\t") + L"\n";
            EXPECT_EQ(text, expected);
        }
        for (const auto& name : FilesIn(folder_)) {
            if (name != L"blocks.bmp")
                DeleteFileW(File(name.c_str()).c_str());
        }
    }

    // The library beside the program: the document beside the picture, which
    // no program here opens, and the user is told where both went.
    frame->SetReportLibrary(REPORTSINK_LIBRARY);
    for (const UINT command : {ID_REPORT_WORD, ID_REPORT_EXCEL}) {
        DialogWatch watch;
        frame->SendMessageW(WM_COMMAND, command);
        const std::vector<std::wstring> seen = watch.Stop();
        std::wstring picture;
        for (const auto& name : FilesIn(folder_)) {
            if (std::regex_match(name, pictureName))
                picture = File(name.c_str());
        }
        ASSERT_FALSE(picture.empty());
        const std::wstring document =
            picture.substr(0, picture.size() - 4) + (command == ID_REPORT_WORD ? L".docx" : L".xlsx");
        EXPECT_EQ(ReadBytes(document).substr(0, 2), "PK");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], L"The report was saved as:\n" + document +
                               L"\nNo program here is set to open it. Its picture was saved as:\n" + picture);
        for (const auto& name : FilesIn(folder_)) {
            if (name != L"blocks.bmp")
                DeleteFileW(File(name.c_str()).c_str());
        }
    }

    // Without the library the picture stays, and the user is told that no
    // report was made and where the picture went.
    frame->SetReportLibrary((folder_ + L"\\absent\\Reportsink.dll").c_str());
    std::vector<std::wstring> seen;
    {
        DialogWatch watch;
        frame->SendMessageW(WM_COMMAND, ID_REPORT_WORD);
        seen = watch.Stop();
    }
    const std::vector<std::wstring> left = FilesIn(folder_);
    ASSERT_EQ(left.size(), 2u);
    std::wstring kept;
    for (const auto& name : left) {
        EXPECT_TRUE(name == L"blocks.bmp" || std::regex_match(name, pictureName));
        if (name != L"blocks.bmp")
            kept = File(name.c_str());
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], L"The report library Reportsink.dll is missing or incomplete: no report was made. The picture "
                       L"was saved as:\n" +
                           kept);

    // The text file: UTF-16 behind its byte-order mark, the date line, the
    // scale line and one block per element.
    {
        DialogWatch watch(SaveAs(File(L"report"), 1));
        frame->SendMessageW(WM_COMMAND, ID_REPORT_TEXT);
        watch.Stop();
    }
    const std::string bytes = ReadBytes(File(L"report.txt"));
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::wstring report(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(std::regex_search(report, std::wregex(LR"(^\S+ \d{1,2}:\d\d:\d\d[^\r\n]*\r\n)"))) << report.c_str();
    EXPECT_NE(report.find(std::wstring(scale) + L"\r\n"), std::wstring::npos);
    EXPECT_NE(report.find(L"\r\n" + std::wstring(line->GetName()) + L"\r\n" + value(line) + L"\r\n" +
                          points(line, L"\r\n") + L"\r\n"),
              std::wstring::npos)
        << report.c_str();

    // The project filter with a bare name writes the project under ".prj".
    {
        DialogWatch watch(SaveAs(File(L"measured"), 2));
        frame->SendMessageW(WM_COMMAND, ID_REPORT_TEXT);
        watch.Stop();
    }
    ASSERT_TRUE(Exists(File(L"measured.prj")));
    ASSERT_EQ(image->SaveProject(File(L"direct.prj").c_str()), 1);
    EXPECT_EQ(ReadBytes(File(L"measured.prj")), ReadBytes(File(L"direct.prj")));
}

}  // namespace main_frame_save_test
