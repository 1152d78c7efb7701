// The measuring view in a real window with a real Direct3D 9 device.
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTLabel.h"
#include "measure/geometry/FTStream.h"
#include "measure/elements/DirectUI.h"
#include "view_fixture_win.h"

#include <Quadrel/Image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The expected positions depend on this size: a 600 x 300 picture at actual size is centred at
// ((640 - 600) / 2, (480 - 300) / 2) = (20, 90).
const int ViewW = 640;
const int ViewH = 480;

// The wide empty literal in front makes the whole joined string wide, so the narrow font folder
// macro can be used here.
const wchar_t* const Sans = L"" LENSMARK_FONT_DIR "/DejaVuSans.ttf";

// Missing font files are counted instead of stopping the run with a message box.
int g_missingFonts = 0;
int g_missingFiles = 0;
void CountMissingFont() { ++g_missingFonts; }
void CountMissingFile(const wchar_t*) { ++g_missingFiles; }
// Registered as a global environment, so its SetUp runs before the first test and the counting
// handlers are in place before a label asks for a font.
class QuietFonts : public ::testing::Environment {
public:
    void SetUp() override
    {
        DTSetFontMissingHandler(&CountMissingFont);
        FTSetFileMissingHandler(&CountMissingFile);
    }
};
::testing::Environment* const g_quietFonts = ::testing::AddGlobalTestEnvironment(new QuietFonts);

// Writes each observer call as a word into one list, so tests can compare both the calls and their
// order. A null argument gets its own word, which tells a cleared selection from a new one.
struct Recorder : CDirectUIMeasureObserver {
    std::vector<std::string> calls;
    void OnElementAdded(CDTElement*) override { calls.push_back("added"); }
    void OnElementSelected(CDTElement* e) override { calls.push_back(e ? "selected" : "selected null"); }
    void OnElementRemoved(CDTElement*) override { calls.push_back("removed"); }
    void OnImageDetached(CDTImage* i) override { calls.push_back(i ? "detached" : "detached null"); }
    void OnImageAttached(CDTImage* i) override { calls.push_back(i ? "attached" : "attached null"); }
    void OnImageLayoutChanged() override { calls.push_back("layout"); }
    void OnElementChanged(int i) override { calls.push_back("changed " + std::to_string(i)); }
    size_t Count(const std::string& name) const
    {
        size_t n = 0;
        for (const std::string& c : calls)
            n += c == name;
        return n;
    }
};

// An element that only records the commands it receives.
struct CommandLog : CDTElement {
    std::vector<std::pair<int, int>> seen;
    HRESULT Draw() override { return 0; }
    HRESULT OnCommand(int code, int value, void*, int* handled) override
    {
        // The handled pointer may be null, so it is checked before it is written.
        if (handled)
            *handled = 1;
        seen.emplace_back(code, value);
        // Returning the value lets the sender check that the answer came from this element:
        // sending 8 must give 8.
        return value;
    }
};

// A picture whose every pixel tells its own position.
std::vector<uint32_t> Pattern(int w, int h)
{
    std::vector<uint32_t> p(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Red and green are ramps that repeat over neighbouring pixels at this size: in a width of
    // 600, x = 100 and x = 101 both give red 42. The low byte (x + y) & 0xFF still changes from
    // one pixel to the next, so a picture shifted by one pixel is noticed in exact comparisons.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y * w + x)] = 0xFF000000u | (static_cast<uint32_t>(x * 255 / w) << 16) |
                                                (static_cast<uint32_t>(y * 255 / h) << 8) |
                                                static_cast<uint32_t>((x + y) & 0xFF);
    return p;
}

// Opens the view with the recorder attached before each test and offers two ways to look at the
// outcome. Screen takes what the view rendered, background and labels included; PicturePixel reads
// the picture's own surface, before zoom and position play a part.
class Surface : public ViewTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenView(ViewW, ViewH, &observer)); }

    void Show(const std::vector<uint32_t>& pixels, int w, int h)
    {
        image->ShowImage(pixels.data(), w, h, w * 4, nullptr);
    }

    // The rendered view as a picture.
    void Screen(Quadrel::CImage& shot)
    {
        // The picture goes through a bitmap file in the temp folder and is deleted once loaded, so
        // these tests cover SaveSurfaceToFile as well.
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        std::wstring path = std::wstring(dir) + L"surface_screen.bmp";
        EXPECT_EQ(view->SaveSurfaceToFile(path.c_str()), 1);
        EXPECT_EQ(shot.Load(path.c_str()), 1);
        DeleteFileW(path.c_str());
    }

    static uint32_t Pixel(const Quadrel::CImage& img, int x, int y)
    {
        uint32_t v;
        // The row is found through the pitch and not through the width, since rows may be padded.
        // Copying the four bytes avoids reading them through a pointer of another type.
        std::memcpy(&v, img.GetBits() + static_cast<ptrdiff_t>(y) * img.GetPitch() + x * 4, 4);
        return v;
    }

    static bool Near(uint32_t a, uint32_t b, int tolerance)
    {
        // Compares the three colour bytes one by one and leaves out alpha, so 0x336699 matches
        // 0xFF336699. The tolerance applies to each channel, not to their sum.
        for (int s = 0; s < 24; s += 8)
            if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tolerance)
                return false;
        return true;
    }

    // Reads one pixel of the picture's surface in picture coordinates. If the surface cannot be
    // locked it returns a marker colour that the tests do not expect, so the comparison fails
    // instead of reading through an unset pointer.
    uint32_t PicturePixel(int x, int y)
    {
        D3DLOCKED_RECT lr;
        if (!image->LockSurface(&lr))
            return 0xDEADBEEF;
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        // The value has been copied out by now; the locked bits may not be read after the unlock.
        image->UnlockSurface();
        return v;
    }

    Recorder observer;
};

TEST_F(Surface, ViewTakesParentSizeAndObserverHearsAttach)
{
    EXPECT_EQ(view->GetBackBufferWidth(), ViewW);
    EXPECT_EQ(view->GetBackBufferHeight(), ViewH);
    EXPECT_EQ(view->GetImage(), image);
    EXPECT_EQ(view->GetImageCount(), 1u);
    // More calls may follow, but the first two are fixed: the observer hears that there was no
    // picture before it hears of the new one.
    ASSERT_GE(observer.calls.size(), 2u);
    EXPECT_EQ(observer.calls[0], "detached null");
    EXPECT_EQ(observer.calls[1], "attached");
    // The camera looks along +z: view pixels map to the same world point on
    // every plane, and the centre lies on the axis.
    D3DVECTOR a, b;
    view->ViewToWorld(&a, ViewW / 2.0f, ViewH / 2.0f, 0.0f);
    EXPECT_NEAR(a.x, 0.0f, 1e-4);
    EXPECT_NEAR(a.y, 0.0f, 1e-4);
    view->ViewToWorld(&a, 10, 20, 0.0f);
    view->ViewToWorld(&b, 10, 20, 0.0f);
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_NEAR(a.z, 0.0f, 1e-4);
}

TEST_F(Surface, PictureCellsAndZoomModes)
{
    const std::vector<uint32_t> pic = Pattern(600, 300);
    Show(pic, 600, 300);
    EXPECT_EQ(observer.Count("layout"), 1u);
    Show(pic, 600, 300);
    EXPECT_EQ(observer.Count("layout"), 1u);  // same size: no new layout
    // Cells are at most 256 pixels a side: 600 gives 256 + 256 + 88 and 300 gives 256 + 44. They
    // are numbered row by row, so cell 2 ends the first row and cell 5 is the lower right corner.
    ASSERT_EQ(image->GetCellColumns(), 3);
    ASSERT_EQ(image->GetCellRows(), 2);
    EXPECT_FLOAT_EQ(image->GetCell(2).u, 88.0f / 256);
    EXPECT_FLOAT_EQ(image->GetCell(5).v, 44.0f / 256);
    EXPECT_EQ(image->GetCell(5).source.right, 600);
    EXPECT_EQ(image->GetCell(5).source.bottom, 300);

    // Mode 0 fits the picture to the view, 1 shows actual size and 2 takes the factor, held
    // between 0.2 and 10. For 0.05 the picture becomes 120 x 60 around the centre (320, 240),
    // hence 260 to 380 and 210 to 270. For 50 it becomes 6000 x 3000, so the left edge is 320 -
    // 3000 = -2680.
    struct Case {
        int mode;
        float factor;
        float zoom;
        int left, top, right, bottom;
    } cases[] = {
        {0, 0.0f, 640.0f / 600, 0, 79, 640, 399},  // float zoom: 79.99 truncated
        {1, 0.0f, 1.0f, 20, 90, 620, 390},
        {2, 0.5f, 0.5f, 170, 165, 470, 315},  // centre kept: 128 + 128 + 44 wide
        {2, 0.05f, 0.2f, 260, 210, 380, 270},
        {2, 50.0f, 10.0f, -2680, -1260, 3320, 1740},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.factor);
        image->SetZoom(c.mode, c.factor);
        EXPECT_FLOAT_EQ(image->GetZoom(), c.zoom);
        const RECT& r = image->GetBounds();
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.bottom, c.bottom);
    }
    // Panning far away keeps two pixels of the picture in the view.
    image->SetZoom(1, 0);
    image->MoveBy(5000, -5000);
    // The picture starts at 638, so its first two columns are still in view. Upward it stops at
    // -298, which leaves its last two rows.
    EXPECT_EQ(image->GetOriginX(), ViewW - 2);
    EXPECT_EQ(image->GetOriginY(), 2 - 300);
    image->SetZoom(0, 0);
    image->MoveBy(10, 10);  // fit mode does not pan
    EXPECT_EQ(image->GetOriginX(), 0);
}

TEST_F(Surface, BackBufferShowsThePicture)
{
    const std::vector<uint32_t> pic = Pattern(600, 300);
    Show(pic, 600, 300);
    image->SetZoom(1, 0);  // actual size at (20, 90)
    Quadrel::CImage shot;
    Screen(shot);
    ASSERT_EQ(shot.GetWidth(), ViewW);
    ASSERT_EQ(shot.GetHeight(), ViewH);
    // The probes lie on both sides of the cell borders at 256 and in the outermost corners, where
    // a wrong texture coordinate or a gap between cells would show first.
    const int probes[][2] = {{0, 0}, {255, 0}, {256, 10}, {599, 299}, {300, 257}, {100, 150}};
    for (const auto& p : probes) {
        const uint32_t want = pic[static_cast<size_t>(p[1] * 600 + p[0])];
        EXPECT_TRUE(Near(Pixel(shot, 20 + p[0], 90 + p[1]), want, 3))
            << p[0] << "," << p[1] << " " << std::hex << Pixel(shot, 20 + p[0], 90 + p[1]) << " want " << want;
    }
    // Outside the picture the background shows.
    EXPECT_TRUE(Near(Pixel(shot, 5, 5), 0, 0));
    view->SetBackgroundColor(0x00336699);
    // The colour was set without alpha and reads back opaque. Before the window exists it is
    // stored unchanged, as the ViewSettings test expects.
    EXPECT_EQ(view->GetBackgroundColor(), 0xFF336699u);
    Screen(shot);
    EXPECT_TRUE(Near(Pixel(shot, 5, 5), 0x336699, 1));
}

TEST_F(Surface, FrameFormatsMatchTheConverter)
{
    const int w = 64, h = 32;
    ASSERT_EQ(image->SetTileLayout(1, w, h), 0);
    for (int format = 0; format <= 4; ++format) {
        SCOPED_TRACE(format);
        // Format 0 has four bytes a pixel, format 3 has two and the others have one. Both the
        // buffer size and the pitch follow from this.
        const int bpp = format == 0 ? 4 : format == 3 ? 2 : 1;
        std::vector<uint8_t> raw(static_cast<size_t>(w * h * bpp));
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<uint8_t>((i * 37 + i / 7) & 0xFF);
        // The pixels are compared with all four bytes, so the source alpha is made opaque here and
        // cannot be the cause of a difference.
        if (format == 0)
            for (size_t i = 3; i < raw.size(); i += 4)
                raw[i] = 0xFF;
        image->ShowImageTile(nullptr, raw.data(), w, h, w * bpp, 0, 0, 0, 0, format);

        // The reference picture gets its own buffer, so converting it leaves the uploaded bytes
        // alone.
        std::vector<uint8_t> copy = raw;
        Quadrel::CImage expect;
        expect.Attach(w, h, w * bpp, copy.data());
        expect.ConvertToRGB32(format);
        // Counted and checked once, so a wrong conversion gives one failure for the format instead
        // of up to 2048.
        int mismatches = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t want;
                std::memcpy(&want, expect.GetBits() + y * w * 4 + x * 4, 4);
                mismatches += PicturePixel(x, y) != want;
            }
        EXPECT_EQ(mismatches, 0);
    }
    // And the shown frame is that picture (fit mode scales 64 x 32 by 10).
    Quadrel::CImage shot;
    Screen(shot);
    // Scaled by 10, the picture is 640 x 320 and starts at y = 80. Its pixel (3, 7) covers x 30 to
    // 39 and y 150 to 159, and (35, 155) lies in the middle, away from blending at the edges.
    EXPECT_TRUE(Near(Pixel(shot, 5 + 10 * 3, 80 + 5 + 10 * 7), PicturePixel(3, 7), 3));
}

TEST_F(Surface, TileUploadsStayInsideTheirTile)
{
    // Two tiles of 100 x 50 lie side by side, so tile 1 starts at x = 100 of the picture.
    ASSERT_EQ(image->SetTileLayout(2, 100, 50), 0);
    EXPECT_EQ(image->GetWidth(), 200);
    EXPECT_EQ(image->GetHeight(), 50);
    std::vector<uint32_t> red(150 * 80, 0xFFFF0000u), blue(100 * 50, 0xFF0000FFu);
    image->ShowImageTile(nullptr, blue.data(), 100, 50, 400, 1, 0, 0, 0, 0);
    // Larger than its tile: cut at the tile's edges, tile 1 untouched.
    image->ShowImageTile(nullptr, red.data(), 150, 80, 600, 0, 20, 10, 0, 0);
    // The red block starts at (20, 10) in tile 0. Of its 150 x 80 pixels, 80 x 40 fit, up to (99,
    // 49). The pixel left of it is still 0, as it was after the layout was set.
    EXPECT_EQ(PicturePixel(19, 10), 0u);
    EXPECT_EQ(PicturePixel(20, 10), 0xFFFF0000u);
    EXPECT_EQ(PicturePixel(99, 49), 0xFFFF0000u);
    EXPECT_EQ(PicturePixel(100, 49), 0xFF0000FFu);
    EXPECT_EQ(PicturePixel(150, 20), 0xFF0000FFu);
    // Out of range tile indexes do nothing; a negative one means tile 0.
    image->ShowImageTile(nullptr, red.data(), 10, 10, 40, 2, 0, 0, 0, 0);
    EXPECT_EQ(PicturePixel(0, 0), 0u);
    image->ShowImageTile(nullptr, red.data(), 10, 10, 40, -1, 0, 0, 0, 0);
    EXPECT_EQ(PicturePixel(0, 0), 0xFFFF0000u);
    // Three tiles give the same 2 x 2 picture as four.
    ASSERT_EQ(image->SetTileLayout(3, 100, 50), 0);
    EXPECT_EQ(image->GetWidth(), 200);
    EXPECT_EQ(image->GetHeight(), 100);
}

TEST_F(Surface, TileBeforeLayoutAndFlip)
{
    std::vector<uint32_t> pic = Pattern(8, 4);
    image->ShowImageTile(nullptr, pic.data(), 8, 4, 32, 0, 0, 0, 0, 0);
    // Without a layout there is no surface to write to, so the upload is dropped and the size
    // stays 0.
    EXPECT_EQ(image->GetWidth(), 0);
    ASSERT_EQ(image->SetTileLayout(1, 8, 4), 0);
    image->ShowImageTile(nullptr, pic.data(), 8, 4, 32, 0, 0, 0, 1, 0);
    // With the flip flag set the rows are reversed and the columns kept: the top row shows source
    // row 3 and the bottom row shows source row 0.
    EXPECT_EQ(PicturePixel(2, 0), pic[3 * 8 + 2]);
    EXPECT_EQ(PicturePixel(2, 3), pic[2]);
}

TEST_F(Surface, CommandsOfOtherSendersAreIgnored)
{
    CommandLog* log = new CommandLog();
    RECT rc{0, 0, 0, 0};
    ASSERT_EQ(log->Attach(view.get(), image, L"log", &rc), 0);
    // The command message is registered for the whole desktop: a command
    // that the view did not send itself, here one the test made, is not
    // read, however well-formed.
    DTCommand forged{log, 100, 7, 0};
    EXPECT_EQ(SendMessageW(view->GetWindow(), DirectUICommandMessage(), 0, reinterpret_cast<LPARAM>(&forged)), 0);
    EXPECT_TRUE(log->seen.empty());
    // The same element does get a command that the view sends, and its answer 8 comes back. The
    // single entry in the log also shows that the earlier message left no trace.
    EXPECT_EQ(view->SendCommand(log, 101, 8, 0), 8);
    ASSERT_EQ(log->seen.size(), 1u);
    EXPECT_EQ(log->seen[0].first, 101);
}

// The view holds one entry a picture: a picture added twice is removed by
// one removal; removing the picture shown tells the observer it went, so
// that no panel keeps showing a picture that is gone.
TEST_F(Surface, OneEntryAPictureAndRemovingTheShownOneIsTold)
{
    // Adding a picture again counts as success, so a caller need not ask first whether the view
    // already holds it.
    EXPECT_FALSE(FAILED(view->AddImage(image)));
    EXPECT_EQ(view->GetImageCount(), 1u);

    CDTImage* other = new CDTImage();
    RECT rc{0, 0, 0, 0};
    ASSERT_EQ(other->Attach(view.get(), nullptr, L"other", &rc), 0);
    EXPECT_EQ(view->GetImageCount(), 2u);
    observer.calls.clear();
    // Removing a picture that is not shown is silent, and the shown one stays. The picture is
    // taken out of the view before it is deleted, so the view never holds a pointer to a deleted
    // one.
    EXPECT_EQ(view->RemoveImage(other), 0);
    delete other;
    EXPECT_EQ(view->GetImageCount(), 1u);
    EXPECT_EQ(view->GetImage(), image);
    EXPECT_TRUE(observer.calls.empty());

    EXPECT_EQ(view->RemoveImage(image), 0);
    EXPECT_EQ(view->GetImageCount(), 0u);
    EXPECT_EQ(view->GetImage(), nullptr);
    // The observer first hears that the old picture went and then that there is none now. A panel
    // that follows these calls ends up empty.
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"detached", "attached null"}));
    // A picture the view no longer holds is not removed again.
    observer.calls.clear();
    // S_FALSE is a success code, so FAILED does not catch it. A caller that needs to know whether
    // something was removed must compare with 0.
    EXPECT_EQ(view->RemoveImage(image), S_FALSE);
    EXPECT_TRUE(observer.calls.empty());
    // Drawn without a picture.
    view->Redraw();
}

TEST_F(Surface, ViewDeletedBeforeItsParentTakesItsWindowAlong)
{
    const HWND window = view->GetWindow();
    ASSERT_TRUE(IsWindow(window));
    // The picture leaves the view before it is deleted, and the pointer is cleared so that nothing
    // later in the fixture finds the old address.
    view->RemoveImage(image);
    delete image;
    image = nullptr;
    view.reset();
    // No window is left whose messages would reach the deleted view.
    EXPECT_FALSE(IsWindow(window));
    // Reached just when the check above has failed. It then tells whether the window that stayed
    // behind still points to the view.
    if (IsWindow(window)) {
        EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
    }
    // The parent lives on and goes later, with nothing of the view in it.
    SendMessageW(parent, WM_SIZE, 0, MAKELPARAM(320, 240));
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
}

TEST_F(Surface, CommandsFromManyThreadsArriveInOrder)
{
    CommandLog* log = new CommandLog();
    RECT rc{0, 0, 0, 0};
    ASSERT_EQ(log->Attach(view.get(), image, L"log", &rc), 0);
    // The code tells which thread sent a command and the value counts up within that thread, so
    // the order can be checked for each thread on its own.
    const int threads = 4, each = 1000;
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i)
                view->SendCommand(log, 100 + t, i, 0);
            ++done;
        });
    // The view's thread serves the sends while it waits for messages.
    while (done < threads) {
        // The wait ends after 50 ms even without a message, because a worker that counts itself
        // done posts none. Joining before this loop would hang: a send from another thread blocks
        // until the window's own thread handles it.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    for (std::thread& w : workers)
        w.join();
    ASSERT_EQ(log->seen.size(), static_cast<size_t>(threads * each));
    // Holds the value expected next from each thread. Commands of different threads may mix
    // freely; within one thread they must come as 0, 1, 2 and so on.
    int next[threads] = {};
    for (const auto& s : log->seen) {
        const int t = s.first - 100;
        ASSERT_TRUE(t >= 0 && t < threads);
        EXPECT_EQ(s.second, next[t]);
        // Goes on from the value seen and not from the one expected, so one lost command gives one
        // failure and not one for each that follows.
        next[t] = s.second + 1;
    }
}

TEST_F(Surface, RemovingAnElementTellsTheObserverInOrder)
{
    CommandLog* a = new CommandLog();
    CommandLog* b = new CommandLog();
    RECT rc{0, 0, 0, 0};
    ASSERT_EQ(a->Attach(view.get(), image, L"a", &rc), 0);
    ASSERT_EQ(b->Attach(view.get(), image, L"b", &rc), 0);
    image->SelectElement(a);
    observer.calls.clear();
    // The selection is cleared before the removal is told, so an observer does not hold a selected
    // element that has already gone. The result is 1 for an element that was removed and 0 for one
    // the image does not have.
    EXPECT_EQ(image->RemoveElement(a), 1);
    ASSERT_EQ(observer.calls.size(), 2u);
    EXPECT_EQ(observer.calls[0], "selected null");
    EXPECT_EQ(observer.calls[1], "removed");
    ASSERT_EQ(image->GetChildCount(), 2);  // the calibration ruler stays first
    EXPECT_EQ(image->GetChild(0), reinterpret_cast<CDTElement*>(image->GetRuler()));
    EXPECT_EQ(image->GetChild(1), b);
    EXPECT_EQ(image->RemoveElement(a), 0);  // gone already
}

TEST_F(Surface, DeviceResetKeepsPictureAndElements)
{
    const std::vector<uint32_t> pic = Pattern(600, 300);
    Show(pic, 600, 300);
    CommandLog* a = new CommandLog();
    RECT rc{0, 0, 0, 0};
    ASSERT_EQ(a->Attach(view.get(), image, L"a", &rc), 0);
    image->SetZoom(1, 0);
    // Resizing the window is enough to make the back buffer follow. The elements, the picture size
    // and the pixels must all outlast that change.
    SetWindowPos(view->GetWindow(), nullptr, 0, 0, 800, 500, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(view->GetBackBufferWidth(), 800);
    EXPECT_EQ(view->GetBackBufferHeight(), 500);
    EXPECT_EQ(image->GetChildCount(), 2);
    EXPECT_EQ(image->GetWidth(), 600);
    // A forced reset at the same size as well.
    ASSERT_EQ(view->ResetDevice(800, 500), D3D_OK);
    Quadrel::CImage shot;
    Screen(shot);
    ASSERT_EQ(shot.GetWidth(), 800);
    // The origin is asked for and not assumed, since a new view size moves a centred picture. The
    // second probe is the picture's last pixel, in the smallest cell.
    const int ox = image->GetOriginX(), oy = image->GetOriginY();
    EXPECT_TRUE(Near(Pixel(shot, ox + 300, oy + 200), pic[200 * 600 + 300], 3));
    EXPECT_TRUE(Near(Pixel(shot, ox + 599, oy + 299), pic[299 * 600 + 599], 3));
}

// Starts each test with a 600 x 300 picture at actual size and an empty call log. With the picture
// at (20, 90) and zoom 1, a view position becomes a picture position by subtracting these two:
// (100, 200) is (80, 110).
class Drawing : public Surface {
protected:
    void SetUp() override
    {
        Surface::SetUp();
        const std::vector<uint32_t> pic = Pattern(600, 300);
        Show(pic, 600, 300);
        image->SetZoom(1, 0);  // picture at (20, 90), zoom 1
        observer.calls.clear();
    }

    // The calls without one kind of noise, in their old order. It is used to drop the calls with
    // index -1 that come between the ones a test is about.
    std::vector<std::string> Without(const std::string& noise) const
    {
        std::vector<std::string> out;
        for (const std::string& c : observer.calls)
            if (c != noise)
                out.push_back(c);
        return out;
    }
};

TEST_F(Drawing, DistanceByHandIsCalibrated)
{
    DTCalibration cal;
    cal.rulerUnit = 3;
    // Unit 3 is the inch: 254 pixels for one inch are 2.54 / 254 = 0.01 centimetres per pixel. The
    // digits expected below come from 2.54 held as a float, about 2.53999996, and are compared
    // exactly.
    ASSERT_EQ(cal.CalibrateFromRuler(254.0, 1.0), 1);
    image->SetScale(cal.scale);
    EXPECT_EQ(image->GetUnitsPerPixel(), 0.009999999849815068);
    view->m_nDistanceUnit = 3;

    // 127 pixels are half of the 254 that make an inch, hence 0.500inch and, in unit 0, 1.270cm.
    CDTDistance* d = dynamic_cast<CDTDistance*>(Drag(3, 100, 200, 227, 200));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::wstring(d->GetName()), L"distance 1");
    EXPECT_EQ(d->GetType(), 3);
    EXPECT_TRUE(d->IsComplete());
    EXPECT_EQ(std::wstring(d->GetValueText()), L"0.500inch");
    EXPECT_EQ(view->GetCapturedElement(), nullptr);
    EXPECT_EQ(image->GetSelected(), d);
    // A finished drag is told in this order: the element exists, it is selected, and then its
    // value has changed.
    const std::vector<std::string> want = {"added", "selected", "changed 1"};
    EXPECT_EQ(Without("changed -1"), want);
    // The picture points are where the pointer went, in picture pixels.
    ASSERT_EQ(d->GetPoints().size(), 2u);
    EXPECT_FLOAT_EQ(d->GetPoints()[0].x, 80);
    EXPECT_FLOAT_EQ(d->GetPoints()[1].x, 207);
    EXPECT_FLOAT_EQ(d->GetPoints()[1].y, 110);
    d->SetUnit(0);
    EXPECT_EQ(std::wstring(d->GetValueText()), L"1.270cm");
    // Magnification 2 halves every value without recalibrating.
    image->SetMagnification(2.0);
    EXPECT_EQ(std::wstring(d->GetValueText()), L"0.635cm");
}

// The ruler's length is handed over in centimetres whatever unit the ruler
// shows, and calibrating takes the typed length in the unit it shows.
TEST_F(Drawing, RulerLengthIsCentimetresInEveryUnit)
{
    CDTRuler* ruler = image->GetRuler();
    ASSERT_NE(ruler, nullptr);
    image->SetScale(0.01);
    // Option 1 gives the ruler a fixed length; option 0, used further down, leaves both ends free.
    ruler->SetOption(1);
    struct Case {
        int unit;
        const wchar_t* shown;
    } cases[] = {{0, L"2.000cm"}, {1, L"20.000mm"}, {2, L"20000.000um"}, {3, L"0.787inch"}, {4, L"787.402mil"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        ruler->SetUnit(c.unit);
        image->SetRulerLength(2.0);
        // 2 cm at 0.01 cm per pixel are 200 pixels in each unit. Just the text differs: 2 / 2.54
        // is 0.787 inch, or 787.402 mil.
        EXPECT_NEAR(ruler->GetPixelLength(), 200.0, 1e-3);
        EXPECT_EQ(std::wstring(ruler->GetValueText()), c.shown);
    }
    // Free ends over 100 pixels, said to be 5 mm long: half a millimetre per pixel.
    ruler->SetOption(0);
    ruler->SetUnit(1);
    ruler->SetPointPixel(0, 10, 10);
    ruler->SetPointPixel(1, 110, 10);
    ASSERT_EQ(image->CalibrateFromRuler(5.0), 1);
    // The 5 is read as millimetres because the ruler shows them, and stored as centimetres: 0.5 /
    // 100 = 0.005.
    EXPECT_DOUBLE_EQ(image->GetUnitsPerPixel(), 0.005);
    EXPECT_EQ(std::wstring(ruler->GetValueText()), L"5.000mm");
}

TEST_F(Drawing, NudgeDeleteAndNumbering)
{
    view->SetElementNamePrefix(3, L"Gap");
    view->SetElementNamePrefix(0, L"Ruler");  // no such element kind: ignored
    CDTDraw* a = Drag(3, 100, 250, 150, 250);
    CDTDraw* b = Drag(3, 100, 300, 150, 300);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::wstring(a->GetName()), L"Gap 1");
    EXPECT_EQ(std::wstring(b->GetName()), L"Gap 2");
    EXPECT_EQ(image->GetSelected(), b);

    // The offsets in the table below are measured from this start and add up: right, down, left
    // and up lead back to it, and the last key moves one pixel right again.
    const float x0 = b->GetHandle(0)->x(), y0 = b->GetHandle(0)->y();
    struct Key {
        WPARAM key;
        float dx, dy;
    } keys[] = {{VK_RIGHT, 1, 0}, {VK_DOWN, 1, 1}, {VK_LEFT, 0, 1}, {VK_UP, 0, 0}, {VK_RIGHT, 1, 0}};
    for (const Key& k : keys) {
        SendMessageW(view->GetWindow(), WM_KEYDOWN, k.key, 0);
        EXPECT_FLOAT_EQ(b->GetHandle(0)->x(), x0 + k.dx);
        EXPECT_FLOAT_EQ(b->GetHandle(0)->y(), y0 + k.dy);
    }
    // A nudged element measures the same.
    EXPECT_EQ(std::wstring(b->GetValueText()), L"50.000px");

    observer.calls.clear();
    // Deleting happens when the key is released, whereas the arrow keys act when pressed. As with
    // RemoveElement, the selection is cleared first.
    SendMessageW(view->GetWindow(), WM_KEYUP, VK_DELETE, 0);
    const std::vector<std::string> want = {"selected null", "removed"};
    EXPECT_EQ(observer.calls, want);
    // The ruler and the first distance are left. The ruler counts as a child throughout these
    // tests.
    ASSERT_EQ(image->GetChildCount(), 2);
    // The freed number is taken again by the next element.
    CDTDraw* c = Drag(3, 300, 150, 350, 200);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::wstring(c->GetName()), L"Gap 2");
    // Delete without a selected element does nothing.
    image->SelectElement(nullptr);
    SendMessageW(view->GetWindow(), WM_KEYUP, VK_DELETE, 0);
    EXPECT_EQ(image->GetChildCount(), 3);
}

TEST_F(Drawing, PressOnAnElementSelectsInsteadOfCreating)
{
    CDTDraw* a = Drag(3, 100, 250, 200, 250);
    ASSERT_NE(a, nullptr);
    image->SelectElement(nullptr);
    // Within five pixels of the bounds still hits; the shape moves as a whole.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 150, 254);
    // Still the ruler and one distance: the press at y = 254 is 4 pixels below the line and hits
    // it, so no second element starts even though the distance tool is active.
    EXPECT_EQ(image->GetChildCount(), 2);
    EXPECT_EQ(image->GetSelected(), a);
    // The pointer moves by (10, 10) and both handles go with it, from (100, 250) to (110, 260) and
    // from (200, 250) to (210, 260).
    Send(WM_MOUSEMOVE, MK_LBUTTON, 160, 264);
    Send(WM_LBUTTONUP, 0, 160, 264);
    EXPECT_FLOAT_EQ(a->GetHandle(0)->x(), 110);
    EXPECT_FLOAT_EQ(a->GetHandle(1)->y(), 260);
    // A locked element is never hit: the press starts a new element.
    a->SetLocked(1);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 150, 260);
    Send(WM_LBUTTONUP, 0, 150, 260);
    // The locked distance lies right under the press, yet the count goes from 2 to 3. Locking
    // therefore also lets new shapes be started on top of old ones.
    EXPECT_EQ(image->GetChildCount(), 3);
    // The hidden calibration ruler can still be hit, and is chosen last.
    EXPECT_EQ(view->HitTest(POINT{200, 104}), reinterpret_cast<CDTElement*>(image->GetRuler()));
}

TEST_F(Drawing, DistanceGeometryFollowsPenWeight)
{
    view->SetPenWeight(1, nullptr);
    CDTDraw* d = Drag(3, 100, 250, 200, 250);
    ASSERT_NE(d, nullptr);
    // Two vertices for each of three hairlines: the line itself and the bar at either end.
    EXPECT_EQ(d->GetVertexCount(), 6);
    const DTPointF* bars = dynamic_cast<CDTDistance*>(d)->GetBars();
    // The bars reach 48 up and down from the line at y = 250.
    EXPECT_FLOAT_EQ(bars[0].y, 202);
    EXPECT_FLOAT_EQ(bars[1].y, 298);
    view->SetPenWeight(3, d);
    // Above weight 1 the shape is built from triangles with three vertices each and none shared,
    // so the vertex count follows from the triangle count.
    EXPECT_GT(d->GetTriangleCount(), 2);
    EXPECT_EQ(d->GetVertexCount(), 3 * d->GetTriangleCount());
    // The line shows on screen in the element's colour.
    view->SetColor(0xFF00FF00u, d);
    image->SelectElement(nullptr);  // no selection frame over the line
    Quadrel::CImage shot;
    Screen(shot);
    EXPECT_TRUE(Near(Pixel(shot, 150, 250), 0x00FF00, 40)) << std::hex << Pixel(shot, 150, 250);
    // Thin again: the hairline is drawn too.
    view->SetPenWeight(1, d);
    Screen(shot);
    EXPECT_TRUE(Near(Pixel(shot, 120, 250), 0x00FF00, 40)) << std::hex << Pixel(shot, 120, 250);
    // Two pixels below the line the colour is gone, so the wide geometry of the earlier weight is
    // not left over.
    EXPECT_FALSE(Near(Pixel(shot, 120, 252), 0x00FF00, 40));
}

TEST_F(Drawing, LengthMidpointBecomesAPoint)
{
    CDTLine* l = dynamic_cast<CDTLine*>(Drag(1, 100, 200, 200, 200));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(std::wstring(l->GetName()), L"length 1");
    // The two ends and a midpoint between them at index 1, which is why the end of the drag is
    // found at index 2.
    ASSERT_EQ(l->GetPointCount(), 3);
    EXPECT_FLOAT_EQ(l->GetHandle(2)->x(), 200);
    EXPECT_FLOAT_EQ(l->GetHandle(1)->x(), 150);
    EXPECT_EQ(std::wstring(l->GetValueText()), L"100.000px");
    // Drag the midpoint down: while dragging the value stays straight.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 150, 200);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 150, 250);
    EXPECT_EQ(std::wstring(l->GetValueText()), L"100.000px");
    Send(WM_LBUTTONUP, 0, 150, 250);
    // The release turns the midpoint into a real point, and a new midpoint appears on each side of
    // it: point, mid, point, mid, point.
    ASSERT_EQ(l->GetPointCount(), 5);
    const bool mids[] = {false, true, false, true, false};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(l->GetHandle(i)->IsSelected(), mids[i]) << i;
    wchar_t text[64];
    l->FormatValue(text, 64);
    // The bend lies 50 across and 50 down from each end, so each leg is about 70.71 and the sum
    // about 141.42.
    const double want = 2 * std::sqrt(50.0 * 50.0 + 50.0 * 50.0);
    wchar_t expect[64];
    // The expected text is made by the same formatter, so this checks the length and not how it is
    // rounded.
    DTFormatValue(expect, 64, want, DTUnitPixel);
    EXPECT_EQ(std::wstring(text), expect);
    // The picture points leave out the midpoints, so five handles give three points.
    EXPECT_EQ(l->GetPoints().size(), 3u);
}

TEST_F(Drawing, RulerCalibratesTheImage)
{
    CDTRuler* ruler = image->GetRuler();
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(image->GetChild(0), reinterpret_cast<CDTElement*>(ruler));
    EXPECT_EQ(std::wstring(ruler->GetName()), L"Ruler");
    EXPECT_EQ(ruler->IsVisible(), 0);
    ASSERT_EQ(ruler->GetPointCount(), 2);
    EXPECT_EQ(ruler->GetTickCount(), 9u);  // 200 picture pixels: ten divisions

    // Coinciding ends cannot calibrate.
    ruler->SetOption(false);
    // Puts the second end onto the first at (100, 100), so the length is 0. The calibration is
    // refused and the scale stays at its old value.
    ruler->SetPoint(1, 100, 100);
    ruler->Recompute();
    EXPECT_EQ(image->CalibrateFromRuler(1.0), 0);
    EXPECT_EQ(image->GetUnitsPerPixel(), 1.0);

    ruler->SetPoint(1, 100 + 254, 100);
    ruler->Recompute();
    image->SetRulerUnit(3);
    // A negative length is refused as well, though the ruler is now long enough.
    EXPECT_EQ(image->CalibrateFromRuler(-1.0), 0);
    ASSERT_EQ(image->CalibrateFromRuler(1.0), 1);
    EXPECT_EQ(image->GetUnitsPerPixel(), 0.009999999849815068);

    view->m_nDistanceUnit = 3;
    CDTDraw* d = Drag(3, 100, 250, 227, 250);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::wstring(d->GetValueText()), L"0.500inch");

    // A record with millimetres at magnification 10.
    DTCalibrationRecord rec{1, 10.0, 10.0};
    ASSERT_EQ(image->Calibrate(rec), 1);
    // The ruler is still 254 pixels long, now said to be 10 mm, or 1 cm, seen at magnification 10.
    // The stored scale is brought back to magnification 1: 1 / 254 * 10, about 0.0394. Values are
    // divided by the magnification again, so 127 pixels give 0.5 cm, which is 5.000mm.
    EXPECT_DOUBLE_EQ(image->GetUnitsPerPixel(), 1.0 / 254 * 10);
    EXPECT_DOUBLE_EQ(image->GetMagnification(), 10.0);
    d->SetUnit(1);
    EXPECT_EQ(std::wstring(d->GetValueText()), L"5.000mm");

    // The ruler is never removed.
    EXPECT_EQ(image->RemoveElement(ruler), 0);
    EXPECT_EQ(image->GetChild(0), reinterpret_cast<CDTElement*>(ruler));
}

TEST_F(Drawing, WheelZoomAndCursorReport)
{
    // Keeps the last cursor report besides the call log. The four values are copied, so the test
    // does not rely on the view's array after the call returns.
    struct Cursor : Recorder {
        float last[4] = {};
        void OnCursorMoved(const float* v) override { std::copy(v, v + 4, last); }
        void OnZoomChanged(CDTImage*) override { calls.push_back("zoom"); }
    } cursor;
    view->SetObserver(&cursor);
    image->SetScale(0.01);
    Send(WM_MOUSEMOVE, 0, 120, 140);
    // The last two values are the position in picture pixels, (120 - 20, 140 - 90) = (100, 50).
    // The first two are the same position times the scale of 0.01.
    EXPECT_FLOAT_EQ(cursor.last[2], 100);
    EXPECT_FLOAT_EQ(cursor.last[3], 50);
    EXPECT_FLOAT_EQ(cursor.last[0], 1.0f);
    EXPECT_FLOAT_EQ(cursor.last[1], 0.5f);

    cursor.calls.clear();
    // 240 is two wheel notches of 120. Each adds 0.2 to the zoom, so 1.0 becomes 1.4 and not 1.44
    // as repeated multiplying would give.
    SendMessageW(view->GetWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, 240), MAKELPARAM(100, 100));
    EXPECT_FLOAT_EQ(image->GetZoom(), 1.4f);
    EXPECT_EQ(image->GetZoomMode(), 2);
    ASSERT_GE(cursor.calls.size(), 2u);
    EXPECT_EQ(cursor.calls[cursor.calls.size() - 2], "changed -1");  // layout first
    EXPECT_EQ(cursor.calls.back(), "zoom");
    // Less than a notch keeps the factor.
    SendMessageW(view->GetWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, 60), MAKELPARAM(100, 100));
    EXPECT_FLOAT_EQ(image->GetZoom(), 1.4f);
    // A double click toggles between actual size and fit.
    Send(WM_LBUTTONDBLCLK, 0, 100, 100);
    EXPECT_EQ(image->GetZoomMode(), 1);
    Send(WM_LBUTTONDBLCLK, 0, 100, 100);
    EXPECT_EQ(image->GetZoomMode(), 0);
    // The local observer goes away with this function while the view lives on, so the fixture's
    // own recorder has to be put back first.
    view->SetObserver(&observer);
}

TEST(ViewSettings, BeforeTheWindowExistsOnlyDefaultsChange)
{
    CDirectUI view;
    Recorder observer;
    view.SetObserver(&observer);
    view.SetFont(4, L"a.ttf");
    // Text sizes are held between 8 and 64: 4 becomes 8 here, and 100 becomes 64 below.
    EXPECT_EQ(view.m_nDefaultTextSize, 8);
    EXPECT_EQ(view.GetFontFile(), L"a.ttf");
    view.SetTextSize(100, nullptr);
    EXPECT_EQ(view.m_nDefaultTextSize, 64);
    view.SetClipartFile(L"clip.png");
    EXPECT_TRUE(view.GetClipartFile().empty());
    view.SetToolText(std::wstring(300, L't').c_str());
    EXPECT_EQ(view.GetToolText().size(), 255u);
    // An empty text is ignored, so the cut text of 255 characters from the call before stays.
    view.SetToolText(L"");
    EXPECT_EQ(view.GetToolText().size(), 255u);
    view.SetBackgroundColor(0x00123456);
    EXPECT_EQ(view.GetBackgroundColor(), 0x00123456u);  // alpha forced only by the command
    view.SetTool(3);
    EXPECT_EQ(view.GetTool(), 3);
    EXPECT_EQ(view.AddImage(nullptr), static_cast<HRESULT>(E_FAIL));
    CDTImage image;
    view.SetImage(&image, 1);
    EXPECT_EQ(view.GetImage(), &image);
    const std::vector<std::string> want = {"attached"};
    EXPECT_EQ(observer.calls, want);
    // The picture was declared after the view and is destroyed first, so the view must let go of
    // it before both go out of scope.
    view.SetImage(nullptr, 1);
}

TEST_F(Drawing, SettingsReachElementsAndDefaults)
{
    CDTDraw* d = Drag(3, 100, 250, 200, 250);
    ASSERT_NE(d, nullptr);
    view->SetColor(0xFF00FF00u, d);
    EXPECT_EQ(d->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(view->m_clrDefault, 0xFF00FF00u);  // the next element's colour too
    view->SetTextColor(0xFF0000FFu, d);
    // Unlike the line colour above, a text colour given to one element does not become the default
    // for new ones.
    EXPECT_EQ(view->m_clrDefaultText, 0xE0FF0000u);  // unchanged
    view->SetFont(70, L"Z:/fonts/x.ttf");
    EXPECT_EQ(view->m_nDefaultTextSize, 64);
    view->SetToolText(L"note");
    EXPECT_EQ(view->GetToolText(), L"note");
    view->SetPenWeight(1, nullptr);
    // Takes the colour and pen weight set above without being told, which shows that new elements
    // start from the view's defaults.
    CDTDraw* e = Drag(3, 100, 300, 200, 300);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(e->GetPenWeight(), 1);
    // The ruler tool shows the hidden ruler and selects it.
    view->SetTool(0);
    EXPECT_EQ(image->GetRuler()->IsVisible(), 1);
    EXPECT_EQ(image->GetSelected(), reinterpret_cast<CDTElement*>(image->GetRuler()));
    // Pressing on empty picture with the ruler tool makes nothing.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 400, 350);
    Send(WM_LBUTTONUP, 0, 400, 350);
    // The ruler and the two distances: no element was added by the press.
    EXPECT_EQ(image->GetChildCount(), 3);
}

// An element that writes its life cycle into a shared log.
struct Traced : CDTElement {
    std::string tag;
    std::vector<std::string>* log;
    HRESULT createResult = 0;
    Traced(const char* t, std::vector<std::string>* l) : tag(t), log(l) {}
    HRESULT Draw() override
    {
        log->push_back("draw " + tag);
        return 7;
    }
    HRESULT CreateDeviceObjects() override { return createResult; }
    HRESULT InvalidateDeviceObjects() override
    {
        log->push_back("invalidate " + tag);
        return 0;
    }
    HRESULT RestoreDeviceObjects() override
    {
        log->push_back("restore " + tag);
        return 0;
    }
};

TEST(ElementTree, DrawOrderVisibilityAndDeviceLifeCycle)
{
    std::vector<std::string> log;
    Traced root("P", &log);
    Traced* a = new Traced("A", &log);
    Traced* b = new Traced("B", &log);
    Traced* c = new Traced("C", &log);
    Traced* bad = new Traced("X", &log);
    bad->createResult = E_FAIL;
    ASSERT_EQ(root.AddChild(a), 0);
    ASSERT_EQ(root.AddChild(b), 0);
    ASSERT_EQ(root.AddChild(c), 0);
    // A child whose device objects cannot be created is not taken in. It still belongs to the
    // caller, who has to delete it.
    EXPECT_EQ(root.AddChild(bad), E_FAIL);
    delete bad;
    EXPECT_EQ(root.GetChildCount(), 3);

    EXPECT_EQ(root.DrawTree(), 7);
    // The parent is drawn first and its first child last, so the first child lies on top. In an
    // image that place belongs to the calibration ruler.
    EXPECT_EQ(log, (std::vector<std::string>{"draw P", "draw B", "draw C", "draw A"}));

    log.clear();
    root.InvalidateTree();
    root.RestoreTree();
    // Children come before their parent both when device objects are given up and when they are
    // restored, in the order in which they were added.
    EXPECT_EQ(log, (std::vector<std::string>{"invalidate A", "invalidate B", "invalidate C", "invalidate P",
                                             "restore A", "restore B", "restore C", "restore P"}));

    // Element commands: 0 visible, 1 locked, others ignored.
    int handled = 0;
    EXPECT_EQ(root.OnCommand(5, 0, nullptr, &handled), 0);
    EXPECT_EQ(root.IsVisible(), 1);
    root.OnCommand(1, 1, nullptr, &handled);
    EXPECT_EQ(root.IsLocked(), 1);
    root.OnCommand(0, 0, nullptr, &handled);
    log.clear();
    // A hidden element hides its children with it, though they are visible themselves, and the
    // result is 0 instead of that of Draw.
    EXPECT_EQ(root.DrawTree(), 0);
    EXPECT_TRUE(log.empty());

    root.SetName(L"first");
    root.SetName(nullptr);
    EXPECT_EQ(std::wstring(root.GetName()), L"first");
    // Sets the name from its own buffer, so the old text must not be cleared before it has been
    // read.
    root.SetName(root.GetName());
    EXPECT_EQ(std::wstring(root.GetName()), L"first");

    // RemoveChild takes the child out without deleting it, so the delete below is needed. It gives
    // 0 when the child was found and 1 when it was not, the reverse of what RemoveElement on an
    // image returns.
    EXPECT_EQ(root.RemoveChild(b), 0);
    EXPECT_EQ(root.RemoveChild(b), 1);
    delete b;
    root.DestroyTree();  // deletes A and C
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST_F(Drawing, FullScreenAndBackKeepTheMeasurements)
{
    CDTDraw* d = Drag(3, 100, 250, 227, 250);
    ASSERT_NE(d, nullptr);
    const std::wstring value = d->GetValueText();
    // A right press with Ctrl held switches to full screen. Escape leads back.
    Send(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 10, 10);
    ASSERT_TRUE(view->IsFullScreen());
    EXPECT_GT(view->GetBackBufferWidth(), ViewW);
    // The view keeps its own window and moves it into a separate full screen window. Leaving must
    // put it back under its first parent, which is checked below.
    EXPECT_EQ(GetParent(view->GetWindow()), FindWindowW(L"DirectUIFull", L"RenderFull"));
    // Actual size stays centred in the larger view.
    EXPECT_EQ(image->GetOriginX(), (view->GetBackBufferWidth() - 600) / 2);
    SendMessageW(view->GetWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(view->IsFullScreen());
    EXPECT_EQ(GetParent(view->GetWindow()), parent);
    EXPECT_EQ(view->GetBackBufferWidth(), ViewW);
    EXPECT_EQ(view->GetBackBufferHeight(), ViewH);
    // Centred again in 640 pixels, (640 - 600) / 2 = 20, so nothing of the larger view's layout
    // remains.
    EXPECT_EQ(image->GetOriginX(), 20);
    ASSERT_EQ(image->GetChildCount(), 2);
    EXPECT_EQ(std::wstring(d->GetValueText()), value);
    EXPECT_EQ(image->GetWidth(), 600);
}

}  // namespace

// ---- result labels ----

TEST_F(Surface, LabelCutsLongTextIntoCells)
{
    CDTLabel label;
    label.Create(view.get(), Sans, 0xFF00FF00u, 16);
    ASSERT_TRUE(label.HasFont());
    std::wstring text(300, L'W');
    label.SetText(text.c_str());
    EXPECT_EQ(std::wcslen(label.GetText()), 255u);
    const int w = label.GetWidth(), h = label.GetHeight();
    // More than 512 wide means at least three cells, so the loop below sees full cells as well as
    // the last one.
    ASSERT_GT(w, 512);
    ASSERT_GT(h, 0);
    // Rounds up: a width of 600 gives 855 / 256 = 3 cells, and 512 gives 2.
    const int cells = (w + 255) / 256;
    ASSERT_EQ(label.GetCellCount(), cells);
    label.SetPosition(10, 20);
    for (int i = 0; i < cells; ++i) {
        const CDTLabel::CCell* c = label.GetCell(i);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c->m_pBuffer, nullptr);
        // Each cell but the last is 256 wide; the last takes what is left. The rest of its texture
        // stays unused, so u is below 1 there.
        const int cw = std::min(w - 256 * i, 256);
        EXPECT_EQ(c->m_rcSource.left, 256 * i);
        EXPECT_EQ(c->m_rcSource.right, 256 * i + cw);
        EXPECT_EQ(c->m_rcDest.left, 10 + 256 * i);
        EXPECT_EQ(c->m_rcDest.top, 20);
        EXPECT_EQ(c->m_rcDest.bottom, 20 + h);
        EXPECT_FLOAT_EQ(c->m_u, cw / 256.0f);
    }
    // A shorter text needs fewer cells; a colour change keeps the layout.
    label.SetText(L"1.270cm");
    EXPECT_EQ(label.GetCellCount(), 1);
    const int shortW = label.GetWidth();
    label.SetColor(0xFFFF0000u);
    EXPECT_EQ(label.GetColor(), 0xFFFF0000u);
    // Same text and font, so the same size: a new colour must not shift the label.
    EXPECT_EQ(label.GetWidth(), shortW);
    label.SetText(nullptr);  // nothing changes
    EXPECT_EQ(std::wstring(label.GetText()), L"1.270cm");
    // A larger font measures the same text wider.
    label.SetFontSize(32);
    EXPECT_GT(label.GetWidth(), shortW);
    // Hit on the left and top edges, not on the right and bottom ones.
    const int x = label.GetX(), y = label.GetY(), lw = label.GetWidth(), lh = label.GetHeight();
    // The two hits are the first and the last pixel of the label; one step further right, down or
    // left already misses.
    const struct {
        int px, py;
        bool hit;
    } probes[] = {
        {x, y, true}, {x + lw - 1, y + lh - 1, true}, {x + lw, y, false}, {x, y + lh, false}, {x - 1, y, false}};
    for (const auto& p : probes) {
        const POINT pt{p.px, p.py};
        EXPECT_EQ(label.HitTest(&pt), p.hit) << p.px << "," << p.py;
    }
}

TEST_F(Surface, MissingFontLeavesAnEmptyLabel)
{
    // The counter runs on through the whole program, so the test looks at how much it grew. A
    // missing font must be reported exactly once.
    const int before = g_missingFonts;
    CDTLabel label;
    label.Create(view.get(), L"Z:/no/such/font.ttf", 0xFF00FF00u, 16);
    EXPECT_FALSE(label.HasFont());
    EXPECT_EQ(g_missingFonts, before + 1);
    label.SetText(L"12.000cm");
    EXPECT_EQ(label.GetWidth(), 0);
    EXPECT_EQ(label.GetHeight(), 0);
    EXPECT_EQ(label.GetCellCount(), 0);
    EXPECT_EQ(label.Draw(), 0);
    // The label can be dropped after its view is gone.
    CDTLabel* late = new CDTLabel();
    late->Create(view.get(), Sans, 0xFF00FF00u, 16);
    late->SetText(L"late");
    // Called by hand to destroy the view while the label still exists. The framework calls it once
    // more after the test, so the pointers to what is now gone are cleared below.
    TearDown();
    image = nullptr;
    parent = nullptr;
    delete late;
}

TEST_F(Drawing, ShapeLabelShowsTheValueAndKeepsItsPicturePlace)
{
    // The font is chosen before the shape is drawn, so its label is created with it and has a size
    // to measure.
    view->SetFont(16, Sans);
    view->SetTextColor(0xFF00FF00u, nullptr);
    CDTDraw* d = Drag(3, 100, 250, 300, 250);
    ASSERT_NE(d, nullptr);
    CDTLabel* label = d->GetLabel();
    EXPECT_EQ(d->GetLabelPosition(), label);
    EXPECT_EQ(label->GetOwner(), d);
    EXPECT_EQ(std::wstring(label->GetText()), std::wstring(d->GetValueText()));
    const int w = label->GetWidth(), h = label->GetHeight();
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // Centred on the shape while it was drawn.
    EXPECT_EQ(label->GetX(), (100 + 300 - w) / 2);
    EXPECT_EQ(label->GetY(), (250 + 250 - h) / 2);

    // The text is on screen in its colour, between the picture pixels.
    Quadrel::CImage shot;
    Screen(shot);
    int green = 0;
    for (int y = label->GetY(); y < label->GetY() + h; ++y)
        for (int x = label->GetX(); x < label->GetX() + w; ++x)
            green += Near(Pixel(shot, x, y), 0x00FF00, 40);
    // Smooth edges make just the core of the letters match the colour, so a small number of pixels
    // is asked for and not an exact one.
    EXPECT_GT(green, 10);
    // Hiding the result hides the text.
    view->SetShowResult(0, d);
    Screen(shot);
    int still = 0;
    for (int y = label->GetY(); y < label->GetY() + h; ++y)
        for (int x = label->GetX(); x < label->GetX() + w; ++x)
            still += Near(Pixel(shot, x, y), 0x00FF00, 40);
    EXPECT_LT(still, green);

    // Once complete, moving a point no longer re-centres the label...
    const int x0 = label->GetX(), y0 = label->GetY();
    // Moves an end through code after the shape was completed. The value may change, but the label
    // stays where it was put.
    d->SetPoint(1, 400, 250);
    d->Recompute();
    EXPECT_EQ(label->GetX(), x0);
    EXPECT_EQ(label->GetY(), y0);
    // ...but panning carries it along with the picture.
    const RECT before = image->GetBounds();
    image->SetOrigin(before.left + 30, before.top - 10);
    const RECT after = image->GetBounds();
    EXPECT_EQ(label->GetX(), x0 + (after.left - before.left));
    EXPECT_EQ(label->GetY(), y0 + (after.top - before.top));
    // Dragged by the user it takes a new picture place.
    label->MoveTo(50, 60);
    // The label stood at (50, 60) and the picture moves by 5 each way, so it lands on (55, 65).
    // The old centred place no longer counts.
    image->SetOrigin(after.left + 5, after.top + 5);
    EXPECT_EQ(label->GetX(), 55);
    EXPECT_EQ(label->GetY(), 65);
    // A new text size measures again.
    view->SetTextSize(32, d);
    EXPECT_GT(label->GetHeight(), h);
}

TEST_F(Drawing, RulerLabelIsPlacedEveryTimeButNotTheElementLabel)
{
    view->SetFont(16, Sans);
    CDTRuler* ruler = image->GetRuler();
    ASSERT_NE(ruler, nullptr);
    // The ruler has a label but does not offer it as an element label, and the label has no owner.
    // For other shapes both of these are set.
    EXPECT_EQ(ruler->GetLabelPosition(), nullptr);
    CDTLabel* label = ruler->GetLabel();
    EXPECT_EQ(label->GetOwner(), nullptr);
    // The ruler's label was made before the font was chosen.
    ruler->ReleaseDeviceObjects();
    ruler->CreateDeviceObjects();
    ASSERT_GT(label->GetWidth(), 0);
    ruler->SetPoint(1, 500, 100);
    ruler->Recompute();
    const RECT b = ruler->GetBounds();
    // Recompute centres this label again on each call, unlike the label of a finished shape, which
    // stays in its place.
    EXPECT_EQ(label->GetX(), (b.left + b.right - label->GetWidth()) / 2);
    // Above the bar.
    EXPECT_EQ(label->GetY(), (b.top + b.bottom) / 2 - label->GetHeight());
}

TEST_F(Drawing, DraggingALabelMovesOnlyTheLabel)
{
    view->SetFont(16, Sans);
    CDTDraw* d = Drag(3, 100, 250, 300, 250);
    ASSERT_NE(d, nullptr);
    CDTLabel* label = d->GetLabel();
    ASSERT_GT(label->GetWidth(), 0);
    const float p1x = d->GetHandle(1)->x();
    const int x0 = label->GetX(), y0 = label->GetY();
    // With the pointer tool a press on the label drags the label.
    view->SetTool(13);
    // The press is 2 pixels inside the label, and this offset is kept: the pointer moves by (40,
    // 60) and so does the label, without jumping to the pointer.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, x0 + 2, y0 + 2);
    EXPECT_EQ(view->GetDraggedLabel(), label);
    // A press on the label is not a press on its shape, so the shape loses its selection and its
    // handles do not move.
    EXPECT_EQ(image->GetSelected(), nullptr);
    Send(WM_MOUSEMOVE, MK_LBUTTON, x0 + 42, y0 + 62);
    EXPECT_EQ(label->GetX(), x0 + 40);
    EXPECT_EQ(label->GetY(), y0 + 60);
    Send(WM_LBUTTONUP, 0, x0 + 42, y0 + 62);
    EXPECT_EQ(view->GetDraggedLabel(), nullptr);
    EXPECT_FLOAT_EQ(d->GetHandle(1)->x(), p1x);
    // Its new place is kept in picture pixels.
    const RECT b = image->GetBounds();
    image->SetOrigin(b.left + 7, b.top);
    // The 40 from the drag plus the 7 by which the picture moved.
    EXPECT_EQ(label->GetX(), x0 + 47);

    // Re-enabling the window (a modal dialog closed) forgets the drag.
    Send(WM_RBUTTONDOWN, MK_RBUTTON, label->GetX() + 1, label->GetY() + 1);
    EXPECT_EQ(view->GetDraggedLabel(), label);
    SendMessageW(view->GetWindow(), WM_ENABLE, TRUE, 0);
    EXPECT_EQ(view->GetDraggedLabel(), nullptr);
    // The right button release ends in the hand tool.
    Send(WM_RBUTTONUP, 0, 0, 0);
    EXPECT_EQ(view->GetTool(), 14);

    // Removing the element while its label is dragged forgets the label.
    view->SetTool(13);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, label->GetX() + 1, label->GetY() + 1);
    ASSERT_EQ(view->GetDraggedLabel(), label);
    image->RemoveElement(d);
    EXPECT_EQ(view->GetDraggedLabel(), nullptr);
    // One more move after the removal: the view must not reach for the label, which belonged to
    // the removed element.
    Send(WM_MOUSEMOVE, MK_LBUTTON, 300, 300);
}

TEST_F(Surface, ToolChoosesTheClassCursor)
{
    // Reads the cursor from the window class, which is where Windows takes it from when the
    // pointer enters the window.
    auto classCursor = [&] { return reinterpret_cast<HCURSOR>(GetClassLongPtrW(view->GetWindow(), GCLP_HCURSOR)); };
    const HCURSOR cross = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_CROSS));
    const HCURSOR hand = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
    const HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    EXPECT_EQ(classCursor(), cross);
    view->SetTool(14);
    EXPECT_EQ(classCursor(), hand);
    // A cursor set here replaces the cross for the measuring tools, while the hand tool keeps its
    // own. Setting null brings the cross back.
    view->SetCursor(arrow);
    view->SetTool(3);
    EXPECT_EQ(classCursor(), arrow);
    view->SetTool(14);
    EXPECT_EQ(classCursor(), hand);
    view->SetCursor(nullptr);
    view->SetTool(13);
    EXPECT_EQ(classCursor(), cross);
}

TEST_F(Surface, CaptionShowsOnTheInfoLine)
{
    view->SetFont(16, Sans);
    const std::vector<uint32_t> pic = Pattern(600, 300);
    image->ShowInfoLine(0);
    image->ShowInfoLine(7);  // clamped to the last line
    ASSERT_TRUE(view->GetInfoLine(0)->IsShown());
    EXPECT_TRUE(view->GetInfoLine(3)->IsShown());
    EXPECT_FALSE(view->GetInfoLine(1)->IsShown());
    EXPECT_EQ(view->GetInfoLine(4), nullptr);
    image->ShowImage(pic.data(), 600, 300, 600 * 4, L"Camera 1");
    image->SetZoom(1, 0);  // the picture at (20, 90), below the line
    const int w = view->GetInfoLine(0)->GetWidth();
    ASSERT_GT(w, 0);
    ASSERT_LE(w, 256);
    auto redPixels = [&] {
        Quadrel::CImage shot;
        Screen(shot);
        int red = 0;
        // Covers 256 x 32 pixels from (12, 12), where the first line stands. It ends at y = 43,
        // well above the picture at y = 90, whose red ramp would otherwise be counted.
        for (int y = 12; y < 44; ++y)
            for (int x = 12; x < 12 + 256; ++x)
                red += Near(Pixel(shot, x, y), 0xFF0000, 60);
        return red;
    };
    EXPECT_GT(redPixels(), 10);
    // A long caption is cut at the line's width.
    image->ShowImage(pic.data(), 600, 300, 600 * 4, std::wstring(200, L'W').c_str());
    EXPECT_EQ(view->GetInfoLine(0)->GetWidth(), 256);
    image->HideInfoLine(0);
    image->HideInfoLine(3);
    EXPECT_FALSE(view->GetInfoLine(0)->IsShown());
    EXPECT_EQ(view->GetInfoLine(0)->GetImage(), nullptr);
    // With both lines hidden the area shows plain background, so not a single red pixel may be
    // left.
    EXPECT_EQ(redPixels(), 0);
}
