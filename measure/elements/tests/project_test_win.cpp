// Project files, the text and clip-art elements and the print renderer on a
// real view with a real Direct3D 9 device.
#include "measure/elements/DTAngle.h"
#include "measure/elements/DTCircle.h"
#include "measure/elements/DTClipart.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTElementKinds.h"
#include "measure/elements/DTFigure.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTLabel.h"
#include "measure/elements/DTPoints.h"
#include "measure/elements/DTPrint.h"
#include "measure/elements/DTProjectFile.h"
#include "measure/elements/DTText.h"
#include "measure/elements/DirectUI.h"
#include "view_fixture_win.h"
#include "measure/geometry/FTStream.h"
#include "project_expect.h"

#include <Quadrel/Image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// The mouse coordinates in the tests rest on this size, because a picture lies centred in the view
// at zoom 1. A 1024 x 256 picture starts at ((640 - 1024) / 2, (480 - 256) / 2) = (-192, 112) and
// a 600 x 300 one at (20, 90). Another view size would move each click to a different picture
// point.
const int ViewW = 640;
const int ViewH = 480;
// The empty wide literal in front makes the compiler join the narrow font folder macro and the
// file name into one wide string.
const wchar_t* const Sans = L"" LENSMARK_FONT_DIR "/DejaVuSans.ttf";

// Counts up over the whole run and is not reset between tests, so a test notes the value first and
// checks the difference.
int g_fontMessages = 0;
void CountFontMessage() { ++g_fontMessages; }
void IgnoreMissingFile(const wchar_t*) {}

// GetTempPathW ends its result with a backslash, so the name is appended directly. The names are
// fixed, which means that a file left by an earlier run is met again and has to be overwritten.
std::wstring TempPath(const wchar_t* name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

// Gives an empty vector when the file cannot be opened, so a test sees the failure as a wrong size
// or as a project that does not parse.
std::vector<uint8_t> ReadBytes(const std::wstring& path)
{
    std::vector<uint8_t> out;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return out;
    LARGE_INTEGER size;
    GetFileSizeEx(f, &size);
    out.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    CloseHandle(f);
    // Cuts the buffer to what was really read, so that a short read does not pass for a file with
    // zeros at its end.
    out.resize(got);
    return out;
}

void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    // CREATE_ALWAYS empties an existing file first. The damaged project is written several times
    // under one name with different lengths, and the tail of a longer version must not survive
    // under a shorter one.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(f);
}

// Builds the test picture as 0xAARRGGBB with red from the column, green from the row and a fixed
// blue of 0x40. Pixel (300, 10) becomes 0xFF2C0A40, since 300 & 0xFF is 44. Neighbours differ, so
// a shifted or swapped tile shows, and the constant blue means that no picture pixel can equal the
// pure red 0xFF0000 of the ruler bar.
std::vector<uint32_t> Pattern(int w, int h)
{
    std::vector<uint32_t> p(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y * w + x)] =
                0xFF000000u | (static_cast<uint32_t>(x & 0xFF) << 16) | (static_cast<uint32_t>(y & 0xFF) << 8) | 0x40u;
    return p;
}

// A picture file for the clip-art tool: w x h, one colour.
std::wstring ClipartFile(const wchar_t* name, int w, int h, uint32_t colour)
{
    Quadrel::CImage pic(w, h);
    // Rows are addressed through the pitch and not through w * 4, so the fill is right for
    // whatever row stride the image has.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(pic.GetBits() + y * pic.GetPitch() + x * 4, &colour, 4);
    const std::wstring path = TempPath(name);
    // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and cannot
    // stand in a function that returns a string.
    EXPECT_EQ(pic.SaveBitmap(path.c_str(), 1), 1);
    return path;
}

// How many pixels of a printed picture, in a rectangle (ends included),
// differ from the picture itself (alpha aside).
int ChangedPixels(const Quadrel::CImage& shot, const std::vector<uint32_t>& picture, int x0, int y0, int x1, int y1)
{
    // There is no clipping: the rectangle has to lie inside the picture, and the shot must be as
    // wide as the picture, because the shot's width also serves as the row length of the picture's
    // array. Callers near an edge clamp their coordinates first.
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            uint32_t v;
            std::memcpy(&v, shot.GetBits() + y * shot.GetPitch() + x * 4, 4);
            n += (v & 0xFFFFFFu) != (picture[static_cast<size_t>(y) * shot.GetWidth() + x] & 0xFFFFFFu);
        }
    return n;
}

// Records the view's notifications. Tests clear a list just before the step they look at, so that
// its size counts that step alone. The removed pointers serve for counting and are not followed.
struct Added : CDirectUIMeasureObserver {
    std::vector<CDTElement*> added;
    std::vector<CDTElement*> removed;
    void OnElementAdded(CDTElement* e) override { added.push_back(e); }
    void OnElementSelected(CDTElement*) override {}
    void OnElementRemoved(CDTElement* e) override { removed.push_back(e); }
};

// What a user can see of an element, to compare before and after a file.
struct Snapshot {
    // These fields are set in this order by the braces in Snap, so a new field has to be added at
    // the same place in both.
    int kind, unit, solid, pen, cap, textSize, complete;
    uint32_t color, textColor;
    std::wstring name, value, font, extra;
    std::vector<DTPoint> points;
    float labelX = 0, labelY = 0;
};

// Copies the values out instead of keeping the element, since opening a project or restoring a
// state replaces the elements and the old pointers can then no longer be used. A null name or font
// is taken as an empty string, which std::wstring could not be built from otherwise.
Snapshot Snap(CDTDraw* e)
{
    Snapshot s{e->GetType(),
               e->GetUnit(),
               e->GetSolid(),
               e->GetPenWeight(),
               e->GetLineCap(),
               e->GetTextSize(),
               e->IsComplete(),
               e->GetColor(),
               e->GetTextColor(),
               e->GetName() ? e->GetName() : L"",
               e->GetValueText(),
               e->GetFont() ? e->GetFont() : L"",
               L"",
               e->GetPoints()};
    if (CDTLabel* l = e->GetLabelPosition()) {
        s.labelX = l->m_fAnchorX;
        s.labelY = l->m_fAnchorY;
    }
    // What belongs to one kind alone goes into the extra string: file and scale for clip art, text
    // and surface size for a text box. For other kinds it stays empty on both sides and compares
    // equal.
    if (CDTClipart* c = dynamic_cast<CDTClipart*>(e))
        s.extra = std::wstring(c->GetFile()) + L" " + std::to_wstring(c->GetScaleX()) + L" " +
                  std::to_wstring(c->GetScaleY());
    if (CDTText* t = dynamic_cast<CDTText*>(e))
        s.extra = std::wstring(t->GetText()) + L" " + std::to_wstring(t->GetSurfaceWidth()) + L"x" +
                  std::to_wstring(t->GetSurfaceHeight());
    return s;
}

// Compares settings exactly and places within a tolerance: 1e-3 for points and half a pixel for
// the label anchor. With restored set, the second snapshot must also be complete. The ruler is
// compared with false, because being finished is not asked of it.
void ExpectSame(const Snapshot& a, const Snapshot& b, bool restored = true)
{
    SCOPED_TRACE(testing::Message() << "kind " << a.kind);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.unit, b.unit);
    EXPECT_EQ(a.solid, b.solid);
    EXPECT_EQ(a.pen, b.pen);
    EXPECT_EQ(a.cap, b.cap);
    EXPECT_EQ(a.textSize, b.textSize);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.textColor, b.textColor);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.font, b.font);
    EXPECT_EQ(a.extra, b.extra);
    if (restored) {
        EXPECT_EQ(b.complete, 1);
    }
    // Fatal, since the loop below indexes both lists by the size of the first.
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_NEAR(a.points[i].x, b.points[i].x, 1e-3) << i;
        EXPECT_NEAR(a.points[i].y, b.points[i].y, 1e-3) << i;
    }
    EXPECT_NEAR(a.labelX, b.labelX, 0.5);
    EXPECT_NEAR(a.labelY, b.labelY, 0.5);
}

class Project : public ViewTest {
public:
    // Font messages are counted instead of shown, and the handlers of the
    // other test suites are given back afterwards.
    static void SetUpTestSuite()
    {
        // Both setters hand back the handler they replace, which is kept for TearDownTestSuite.
        // The handlers are process-wide, hence static members and set once for the suite instead
        // of once a test.
        s_fontHandler = DTSetFontMissingHandler(&CountFontMessage);
        s_fileHandler = FTSetFileMissingHandler(&IgnoreMissingFile);
    }
    static void TearDownTestSuite()
    {
        DTSetFontMissingHandler(s_fontHandler);
        FTSetFileMissingHandler(s_fileHandler);
    }
    static DTFontMissingHandler s_fontHandler;
    static FTFileMissingHandler s_fileHandler;

    void SetUp() override { Open(1024, 256); }

    // Opens the view, shows the pattern at zoom 1 and keeps the same pixels in the picture member,
    // where print tests look up what they expect. SetUp calls it for 1024 x 256. A test that wants
    // another size closes the view first and calls it again.
    void Open(int w, int h)
    {
        ASSERT_NO_FATAL_FAILURE(OpenView(ViewW, ViewH, &observer, Sans));
        width = w;
        height = h;
        picture = Pattern(w, h);
        image->ShowImage(picture.data(), w, h, w * 4, nullptr);
        image->SetZoom(1, 0);
    }

    // Clicks with an element tool, finished by a right click when asked.
    CDTDraw* Clicks(int tool, std::initializer_list<POINT> points, bool finishRight)
    {
        // The tool is chosen before the children are counted, so the difference below comes from
        // the clicks alone.
        view->SetTool(tool);
        const int before = image->GetChildCount();
        for (const POINT& p : points) {
            // A move to the point goes before each press, as with a real mouse, so the element
            // being built has followed the cursor to the spot before the click fixes it.
            Send(WM_MOUSEMOVE, 0, p.x, p.y);
            Send(WM_LBUTTONDOWN, MK_LBUTTON, p.x, p.y);
            Send(WM_LBUTTONUP, 0, p.x, p.y);
        }
        if (finishRight) {
            Send(WM_RBUTTONDOWN, MK_RBUTTON, 0, 0);
            Send(WM_RBUTTONUP, 0, 0, 0);
        }
        // Exactly one new child must have appeared. Clicks that made nothing, or that started a
        // second element, give null and fail the caller's check. A new element is appended, so it
        // sits at the old count.
        if (image->GetChildCount() != before + 1)
            return nullptr;
        return dynamic_cast<CDTDraw*>(image->GetChild(before));
    }

    std::vector<CDTDraw*> Shapes() const
    {
        // Child 0 is the ruler, so the drawn elements start at 1 and Shapes()[i] is child i + 1.
        // The list is built afresh on each call, and a list taken before an open or a restore
        // holds pointers to replaced elements.
        std::vector<CDTDraw*> out;
        for (int i = 1; i < image->GetChildCount(); ++i)
            out.push_back(dynamic_cast<CDTDraw*>(image->GetChild(i)));
        return out;
    }

    Added observer;
    int width = 0, height = 0;
    std::vector<uint32_t> picture;
};

DTFontMissingHandler Project::s_fontHandler = nullptr;
FTFileMissingHandler Project::s_fileHandler = nullptr;

// How the user makes an element of each kind, one row a kind. The picture
// lies at view (-192, 112) at zoom 1.
struct KindRow {
    int kind;
    // Takes the fixture as an argument because the table is built outside of any test. Nothing is
    // drawn until a test calls make, so a test may also read the kinds alone.
    std::function<CDTDraw*(Project&)> make;
};

std::vector<KindRow> EveryKind()
{
    // The distance, 3, stands before the angle, 2, so positions in this table are not kind
    // numbers: Shapes()[1] is the distance. The text has to stay last, because a test finds it
    // with Shapes().back(). The heights used, 120 to 355, lie within the rows 112 to 367 that a
    // picture 256 high covers.
    return {
        {1, [](Project& p) { return p.Drag(1, 100, 200, 300, 260); }},
        {3, [](Project& p) { return p.Drag(3, 120, 300, 260, 330); }},
        {2,
         [](Project& p) {
             // Four clicks for an angle, two for each of its lines. Both lines start at (530,
             // 130), one going right and one going down.
             return p.Clicks(2, {{530, 130}, {620, 130}, {530, 130}, {530, 200}}, false);
         }},
        {4,
         [](Project& p) {
             return p.Clicks(4, {{580, 240}, {540, 220}, {620, 220}}, false);
         }},
        {5, [](Project& p) { return p.Drag(5, 20, 130, 80, 180); }},
        {6,
         [](Project& p) {
             // Here the clicks alone do not end the element, so a right click finishes it after
             // the third point. The arc below works the same way.
             return p.Clicks(6, {{30, 250}, {80, 250}, {55, 275}}, true);
         }},
        {7,
         [](Project& p) {
             return p.Clicks(7, {{30, 330}, {80, 330}, {55, 355}}, true);
         }},
        {8, [](Project& p) { return p.Drag(8, 160, 120, 220, 160); }},
        {9, [](Project& p) { return p.Drag(9, 240, 120, 290, 160); }},
        {10, [](Project& p) { return p.Drag(10, 320, 230, 380, 230); }},
        {11,
         [](Project& p) {
             const std::wstring clip = ClipartFile(L"project_clip.bmp", 40, 30, 0xFF00FF00u);
             p.view->SetClipartFile(clip.c_str());
             // Press and release fall on the same point: clip art takes its size from the picture,
             // and the click gives just the place. The text row does likewise.
             return p.Drag(11, 400, 180, 400, 180);
         }},
        {12,
         [](Project& p) {
             p.view->SetToolText(L"two words");
             return p.Drag(12, 480, 300, 480, 300);
         }},
    };
}

TEST_F(Project, EveryKindSavesAndReadsBackEqual)
{
    // Both values are set away from 1 before saving and put back to 1 afterwards, so finding
    // 0.0125 and 2.0 after opening proves that they came from the file.
    image->SetScale(0.0125);
    image->SetMagnification(2.0);
    const std::vector<KindRow> rows = EveryKind();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].kind);
        CDTDraw* e = rows[i].make(*this);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->GetType(), rows[i].kind);
        // Settings that differ from the defaults and from row to row.
        const int n = static_cast<int>(i);
        view->SetSolid(n % 2, e);
        view->SetPenWeight(2 + n, e);
        view->SetLineCap(1 - n % 2, e);
        view->SetTextSize(20 + n, e);
        view->SetTextColor(0xFF102030u + static_cast<uint32_t>(n), e);
        // Clip art is left out because its colour does not simply take the value given. In the
        // clip-art test, 0x80123456 comes out as 0x80FFFFFF.
        if (rows[i].kind != 11)
            view->SetColor(0xC0A00000u + static_cast<uint32_t>(n), e);
        // The unit goes round 1, 2, 3, 4 with the row, so neighbouring rows differ and a unit read
        // into the wrong element shows up.
        e->SetUnit(1 + n % 4);
    }
    // A finished text box keeps the size the user gave it.
    CDTText* text = dynamic_cast<CDTText*>(Shapes().back());
    ASSERT_NE(text, nullptr);
    // Drags handle 1 by 30 and 20 pixels, so the box no longer has the size its words alone would
    // give it. The surface size is part of the snapshot, so a reopened box that was measured anew
    // from its text would fail. The size check on the snapshots also shows that this press did not
    // make another element.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, static_cast<int>(text->GetHandle(1)->x()),
         static_cast<int>(text->GetHandle(1)->y()));
    Send(WM_LBUTTONUP, 0, static_cast<int>(text->GetHandle(1)->x()) + 30,
         static_cast<int>(text->GetHandle(1)->y()) + 20);

    std::vector<Snapshot> before;
    for (CDTDraw* e : Shapes())
        before.push_back(Snap(e));
    ASSERT_EQ(before.size(), rows.size());
    const Snapshot ruler = Snap(image->GetRuler());

    // A plain name without the temporary folder puts the file into the working directory, where
    // later steps of the test run pick it up.
    const std::wstring path = L"every_kind.prj";
    ASSERT_EQ(image->SaveProject(path.c_str()), 1);
    // Changed after saving, so that the file has to bring it back.
    image->SetScale(1.0);
    image->SetMagnification(1.0);
    observer.added.clear();
    ASSERT_EQ(image->OpenProject(path.c_str()), 1);
    // Compared without a tolerance: the calibration has to pass through the file with no rounding.
    EXPECT_EQ(image->GetUnitsPerPixel(), 0.0125);
    EXPECT_EQ(image->GetMagnification(), 2.0);
    const std::vector<CDTDraw*> after = Shapes();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(observer.added.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        ExpectSame(before[i], Snap(after[i]));
    ExpectSame(ruler, Snap(image->GetRuler()), false);

    // Restored shapes are finished: dragging the length's midpoint makes it
    // a point of the line, as on a line the user drew.
    CDTDraw* line = after[0];
    // A line of two points has three handles, with the midpoint as handle 1 between the ends. Once
    // the midpoint is dragged it becomes a real point, and each of the two new segments gets a
    // midpoint of its own: 3 points and 3 + 2 = 5 handles.
    ASSERT_EQ(line->GetPointCount(), 3);
    const CDTHandle* mid = line->GetHandle(1);
    const int mx = static_cast<int>(mid->x()), my = static_cast<int>(mid->y());
    view->SetTool(1);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, mx, my);
    Send(WM_MOUSEMOVE, MK_LBUTTON, mx, my + 40);
    Send(WM_LBUTTONUP, 0, mx, my + 40);
    EXPECT_EQ(line->GetPoints().size(), 3u);
    EXPECT_EQ(line->GetPointCount(), 5);

    // Left for the independent reader and ImageMagick.
    DTProject parsed;
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_TRUE(DTReadProject(bytes.data(), bytes.size(), parsed));
    EXPECT_EQ(parsed.width, 1024);
    // The ruler is stored too, as element 0 with kind 0, so the file holds one element more than
    // were drawn and the drawn ones start at index 1.
    EXPECT_EQ(parsed.elements.size(), rows.size() + 1);
    EXPECT_EQ(parsed.elements[0].kind, 0);
    WriteProjectExpectation("every_kind.prj", bytes, parsed);
}

// Undo's state of an image brings back every kind with its settings, the
// calibration and the ruler, whatever was changed or deleted since; pen
// weights and text sizes exactly, also on a narrow picture.
TEST_F(Project, EditStatesBringBackElementsCalibrationAndRuler)
{
    CloseView();
    // A picture of 300 pixels covers the view from x = 170 to 470, so several rows of the table
    // draw beside it, which is allowed. The narrow width matters because a project file scales pen
    // weights and text sizes with the picture width. Sizes such as 3 and 4 could not come back
    // exactly from such a scaling, so an edit state has to keep them as they are.
    Open(300, 256);
    const std::vector<KindRow> rows = EveryKind();
    for (size_t i = 0; i < rows.size(); ++i) {
        CDTDraw* e = rows[i].make(*this);
        ASSERT_NE(e, nullptr) << rows[i].kind;
        view->SetPenWeight(3 + static_cast<int>(i), e);
        view->SetTextSize(17 + static_cast<int>(i), e);
        e->SetUnit(1 + static_cast<int>(i) % 4);
    }
    std::vector<Snapshot> before;
    for (CDTDraw* e : Shapes())
        before.push_back(Snap(e));
    const Snapshot ruler = Snap(image->GetRuler());
    DTEditState first;
    // The first state holds the uncalibrated image with the ruler where it started. The second,
    // taken below, holds the moved and calibrated ruler and the new name. Restoring one after the
    // other covers going back and going forward.
    image->CaptureEditState(&first);

    // The ruler moved, calibrated, renamed, one deleted, then all.
    image->GetRuler()->SetImagePoint(1, 250, 40);
    image->GetRuler()->TakeLength(3.5f);
    image->SetScale(0.0125);
    Shapes()[0]->SetName(L"renamed");
    const std::vector<DTPoint> moved = image->GetRuler()->GetPoints();
    DTEditState second;
    image->CaptureEditState(&second);
    EXPECT_TRUE(second != first);
    // Covers both ways of deleting: one element by its pointer, then the others by marking them
    // and passing null, which removes what is marked. The marking loop walks a copy of the list,
    // and nothing is deleted while it runs.
    ASSERT_EQ(image->RemoveElement(Shapes()[1]), 1);
    for (CDTDraw* e : Shapes())
        e->SetRemoveFlag(1);
    image->RemoveElement(nullptr);
    ASSERT_TRUE(Shapes().empty());

    observer.added.clear();
    ASSERT_TRUE(image->RestoreEditState(first));
    // All elements were gone, so each one that comes back is reported as added. Without these
    // calls an observer would not learn of the new elements.
    EXPECT_EQ(observer.added.size(), before.size());
    const std::vector<CDTDraw*> back = Shapes();
    ASSERT_EQ(back.size(), before.size());
    for (size_t i = 0; i < back.size(); ++i)
        ExpectSame(before[i], Snap(back[i]));
    ExpectSame(ruler, Snap(image->GetRuler()), false);
    EXPECT_FALSE(image->GetCalibration().IsCalibrated());
    DTEditState again;
    image->CaptureEditState(&again);
    // Capturing again right after restoring must give an equal state. Otherwise an undo step would
    // itself look like a change.
    EXPECT_TRUE(again == first) << "a restored state is the state it came from";

    observer.removed.clear();
    ASSERT_TRUE(image->RestoreEditState(second));
    // The elements present are replaced, not edited in place, so each of them is reported as
    // removed. Pointers such as those in back must not be used from here on.
    EXPECT_EQ(observer.removed.size(), before.size());
    EXPECT_EQ(image->GetUnitsPerPixel(), 0.0125);
    EXPECT_EQ(std::wstring(Shapes()[0]->GetName()), L"renamed");
    ASSERT_EQ(image->GetRuler()->GetPoints().size(), moved.size());
    for (size_t i = 0; i < moved.size(); ++i) {
        // Exact comparison: a state must not round the ruler's coordinates, or repeated undo and
        // redo would let it creep.
        EXPECT_EQ(image->GetRuler()->GetPoints()[i].x, moved[i].x);
        EXPECT_EQ(image->GetRuler()->GetPoints()[i].y, moved[i].y);
    }
    EXPECT_EQ(image->GetRuler()->GetLength(), 3.5f);

    // A state that does not read leaves the image alone.
    DTEditState broken = second;
    // Cuts the stored elements to five entries, too few to read. Restoring has to find this out
    // before it removes anything, and the count of shapes below proves that it does.
    broken.elements.resize(5);
    EXPECT_FALSE(image->RestoreEditState(broken));
    EXPECT_EQ(Shapes().size(), before.size());
}

TEST_F(Project, DamagedFilesLeaveTheOpenProjectAlone)
{
    ASSERT_NE(Drag(1, 100, 200, 300, 260), nullptr);
    ASSERT_NE(Drag(3, 120, 300, 260, 330), nullptr);
    const std::wstring good = TempPath(L"damaged_source.prj");
    ASSERT_EQ(image->SaveProject(good.c_str()), 1);
    const std::vector<uint8_t> bytes = ReadBytes(good);
    // The file is a 54-byte bitmap header, then four bytes a pixel, then the project part of 32
    // bytes followed by 556 bytes for each element. For 1024 x 256 the project part starts at 54 +
    // 1048576 = 1048630.
    const size_t body = 54 + static_cast<size_t>(width) * height * 4;
    ASSERT_GT(bytes.size(), body + 32 + 2 * 556);

    std::vector<std::vector<uint8_t>> damaged;
    // The cuts fall inside the bitmap header, right after the pixels, right after the 32 bytes
    // that open the project part, three bytes into the second element, and one byte before the
    // end. Each boundary of the format is thus met, as well as the inside of a record.
    for (size_t cut : {size_t(10), body, body + 32, body + 32 + 556 + 3, bytes.size() - 1})
        damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<uint8_t> badCount = bytes;
    // Overwrites the lowest and the highest byte of the element count. Stored low byte first, a
    // count of 3 becomes 0x7F0000FF, still positive but far more than the file can hold, so the
    // reader has to check the count against the bytes there are.
    badCount[body + 24] = 0xFF;
    badCount[body + 27] = 0x7F;
    damaged.push_back(badCount);

    // Set after saving, so the open view and the file disagree about the scale. A reader that took
    // over the calibration before noticing the damage would change the 0.5 checked below.
    image->SetScale(0.5);
    const std::vector<CDTDraw*> shapes = Shapes();
    const std::wstring path = TempPath(L"damaged.prj");
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        WriteBytes(path, damaged[i]);
        observer.removed.clear();
        EXPECT_EQ(image->OpenProject(path.c_str()), 0);
        EXPECT_EQ(image->LoadProjectAppend(path.c_str()), 0);
        // Compares pointers, so the very same elements must still be there. Equal copies built
        // from the file would not pass.
        EXPECT_EQ(Shapes(), shapes);
        EXPECT_TRUE(observer.removed.empty());
        EXPECT_EQ(image->GetUnitsPerPixel(), 0.5);
    }
    EXPECT_EQ(image->OpenProject(TempPath(L"no_such_project.prj").c_str()), 0);
    EXPECT_EQ(Shapes(), shapes);
}

TEST_F(Project, SavingReplacesTheFileOnlyWhenComplete)
{
    ASSERT_NE(Drag(3, 120, 300, 260, 330), nullptr);
    const std::wstring path = TempPath(L"replace.prj");
    ASSERT_EQ(image->SaveProject(path.c_str()), 1);
    const std::vector<uint8_t> first = ReadBytes(path);
    ASSERT_NE(Drag(1, 100, 200, 300, 260), nullptr);
    // The new file cannot be written: the old one stays as it was.
    const std::wstring blocker = path + L".partial";
    ASSERT_TRUE(CreateDirectoryW(blocker.c_str(), nullptr));
    // These two checks are not fatal, so the directory is removed even when one fails. Left
    // behind, it would block the first save of the next run.
    EXPECT_EQ(image->SaveProject(path.c_str()), 0);
    EXPECT_EQ(ReadBytes(path), first);
    RemoveDirectoryW(blocker.c_str());
    EXPECT_EQ(image->SaveProject(path.c_str()), 1);
    EXPECT_GT(ReadBytes(path).size(), first.size());
    // After a successful save the intermediate file must be gone, because it has become the
    // project.
    EXPECT_EQ(GetFileAttributesW(blocker.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Project, PenWeightAndTextSizeFollowThePictureWidth)
{
    // SetUp has already opened a view with the usual picture. It has to be closed before another
    // size can be opened.
    TearDown();
    Open(2048, 64);
    CDTDraw* d = Drag(3, 120, 300, 260, 330);
    ASSERT_NE(d, nullptr);
    view->SetPenWeight(5, d);
    view->SetTextSize(30, d);
    const std::wstring path = TempPath(L"wide.prj");
    ASSERT_EQ(image->SaveProject(path.c_str()), 1);
    const std::vector<uint8_t> b = ReadBytes(path);
    DTProject p;
    ASSERT_TRUE(DTReadProject(b.data(), b.size(), p));
    ASSERT_EQ(p.elements.size(), 2u);
    // At 2048 pixels the file holds twice the sizes on the screen: pen weight 5 is stored as 10
    // and text size 30 as 60. Opening divides again and gives 5 and 30. At a width of 1024 the
    // stored and the shown numbers agree.
    EXPECT_EQ(p.elements[1].penWeight, 10u);
    EXPECT_EQ(p.elements[1].textSize, 60u);
    ASSERT_EQ(image->OpenProject(path.c_str()), 1);
    ASSERT_EQ(Shapes().size(), 1u);
    EXPECT_EQ(Shapes()[0]->GetPenWeight(), 5);
    EXPECT_EQ(Shapes()[0]->GetTextSize(), 30);

    // Stored sizes far out of range come back within it.
    p.elements[1].penWeight = 100000;
    p.elements[1].textSize = 1;
    std::vector<uint8_t> out;
    std::vector<uint32_t> pixels(2048 * 64);
    ASSERT_TRUE(DTWriteProject(p, reinterpret_cast<const uint8_t*>(pixels.data()), 2048 * 4, out));
    WriteBytes(path, out);
    ASSERT_EQ(image->OpenProject(path.c_str()), 1);
    EXPECT_EQ(Shapes()[0]->GetPenWeight(), 64);
    EXPECT_EQ(Shapes()[0]->GetTextSize(), 8);
}

TEST_F(Project, FontsAndPicturesOfOtherMachinesAreNotOpened)
{
    const std::wstring clip = ClipartFile(L"local_clip.bmp", 20, 20, 0xFFFF0000u);
    DTProject p;
    p.width = width;
    p.height = height;
    // Copies character by character, which is enough because wchar_t has 16 bits on Windows and
    // each unit fits the project's string unchanged.
    auto str = [](const std::wstring& s) {
        DTProjectString r;
        r.present = true;
        r.text.assign(s.begin(), s.end());
        return r;
    };
    struct Row {
        int kind;
        std::wstring font, file;
    } rows[] = {
        {3, L"\\\\server\\fonts\\sans.ttf", L""},  // view's font instead
        {3, Sans, L""},                            // a font here is kept
        {11, L"", L"\\\\server\\art\\logo.bmp"},   // left out
        {11, L"", clip},                           // a picture here is shown
    };
    for (const Row& r : rows) {
        DTProjectElement e;
        e.kind = r.kind;
        e.textSize = 16;
        e.penWeight = 1;
        // No ruler is put into this project. It still has to open, and Shapes() has to list what
        // the file holds.
        e.points = {{300, 100}, {320, 120}};
        if (!r.font.empty())
            e.font = str(r.font);
        if (r.kind == 11)
            e.file = str(r.file);
        p.elements.push_back(e);
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(DTWriteProject(p, reinterpret_cast<const uint8_t*>(picture.data()), width * 4, bytes));
    const std::wstring path = TempPath(L"remote.prj");
    WriteBytes(path, bytes);
    // The view gets a font path of its own that the test can recognise, so it is clear which
    // elements fell back to it. The message count is noted after this call and covers the opening
    // alone.
    view->SetFont(16, L"C:\\view\\font.ttf");
    const int messages = g_fontMessages;
    ASSERT_EQ(image->OpenProject(path.c_str()), 1);
    const std::vector<CDTDraw*> shapes = Shapes();
    // Four rows give three shapes, because the clip art on the server is dropped as a whole while
    // the text font on the server is merely replaced. The local clip therefore moves up to index
    // 2.
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(std::wstring(shapes[0]->GetFont()), L"C:\\view\\font.ttf");
    EXPECT_EQ(std::wstring(shapes[1]->GetFont()), Sans);
    ASSERT_NE(dynamic_cast<CDTClipart*>(shapes[2]), nullptr);
    EXPECT_EQ(std::wstring(dynamic_cast<CDTClipart*>(shapes[2])->GetFile()), clip);
    // The view's own missing font is the user's business; the file's
    // remote one never reaches the font loader.
    EXPECT_LE(g_fontMessages - messages, 1);
}

// Fonts go into a project by file name and are found again in the
// program's font folder, wherever the program and the project lie; a
// project that stored a whole path of another folder opens the same way.
TEST_F(Project, FontsAreStoredByNameAndFoundInTheFontFolder)
{
    const std::wstring bold = L"" LENSMARK_FONT_DIR "/DejaVuSans-Bold.ttf";
    auto fontFolder = [&](const wchar_t* name) {
        const std::wstring folder = TempPath(name);
        // The result is not checked because the folder may exist from an earlier run. The copies
        // below overwrite for the same reason.
        CreateDirectoryW(folder.c_str(), nullptr);
        EXPECT_TRUE(CopyFileW(Sans, (folder + L"\\DejaVuSans.ttf").c_str(), FALSE));
        EXPECT_TRUE(CopyFileW(bold.c_str(), (folder + L"\\DejaVuSans-Bold.ttf").c_str(), FALSE));
        return folder;
    };
    const std::wstring first = fontFolder(L"fonts-first");
    // The folder of the view's font is the one that names are looked up in. The first element
    // takes this font when it is made, and the second is given the bold one afterwards, so the
    // project holds two names.
    view->SetFont(16, (first + L"\\DejaVuSans.ttf").c_str());
    CDTDraw* plain = Drag(1, 100, 200, 300, 260);
    CDTDraw* heavy = Drag(1, 100, 300, 300, 330);
    ASSERT_TRUE(plain && heavy);
    heavy->SetFont((first + L"\\DejaVuSans-Bold.ttf").c_str());
    const std::wstring path = TempPath(L"fonts.prj");
    ASSERT_EQ(image->SaveProject(path.c_str()), 1);
    DTProject parsed;
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_TRUE(DTReadProject(bytes.data(), bytes.size(), parsed));
    ASSERT_EQ(parsed.elements.size(), 3u);
    // Index 0 is the ruler, so stored elements 1 and 2 are Shapes()[0] and Shapes()[1]. Only the
    // file name may be stored, with no trace of the folder.
    EXPECT_TRUE(parsed.elements[1].font.text == u"DejaVuSans.ttf");
    EXPECT_TRUE(parsed.elements[2].font.text == u"DejaVuSans-Bold.ttf");

    // The program moved: its font folder is another.
    const std::wstring moved = fontFolder(L"fonts-moved");
    // Has to happen before opening, since the names in the project are resolved against the view's
    // font at that time. The first folder still exists, so getting paths in the second one shows
    // that the lookup does not cling to the old place.
    view->SetFont(16, (moved + L"\\DejaVuSans.ttf").c_str());
    ASSERT_EQ(image->OpenProject(path.c_str()), 1);
    ASSERT_EQ(Shapes().size(), 2u);
    EXPECT_EQ(std::wstring(Shapes()[0]->GetFont()), moved + L"\\DejaVuSans.ttf");
    EXPECT_EQ(std::wstring(Shapes()[1]->GetFont()), moved + L"\\DejaVuSans-Bold.ttf");

    // Saved before, with the whole path of a folder that is gone; a font
    // the folder lacks falls back to the view's.
    parsed.elements[2].font.text = u"C:\\gone\\bin\\Font\\DejaVuSans-Bold.ttf";
    parsed.elements[1].font.text = u"C:\\gone\\bin\\Font\\Missing.ttf";
    std::vector<uint8_t> older;
    ASSERT_TRUE(DTWriteProject(parsed, reinterpret_cast<const uint8_t*>(picture.data()), width * 4, older));
    const std::wstring oldPath = TempPath(L"fonts-old.prj");
    WriteBytes(oldPath, older);
    ASSERT_EQ(image->OpenProject(oldPath.c_str()), 1);
    ASSERT_EQ(Shapes().size(), 2u);
    EXPECT_EQ(std::wstring(Shapes()[0]->GetFont()), moved + L"\\DejaVuSans.ttf");
    EXPECT_EQ(std::wstring(Shapes()[1]->GetFont()), moved + L"\\DejaVuSans-Bold.ttf");
}

TEST_F(Project, TextBoxWrapsItsWordsAndKeepsItsScreenSize)
{
    view->SetToolText(L"two words");
    CDTText* t = dynamic_cast<CDTText*>(Drag(12, 300, 300, 300, 300));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsComplete());
    EXPECT_EQ(std::wstring(t->GetName()), L"text 1");
    EXPECT_EQ(std::wstring(t->GetValueText()), L"");
    // Centred on the click, 8 pixels wider and higher than the text.
    const RECT& b = t->GetBounds();
    EXPECT_NEAR((b.left + b.right) / 2.0, 300, 1);
    EXPECT_NEAR((b.top + b.bottom) / 2.0, 300, 1);
    // Taken by value before the box is resized, as the starting width for the drag and for the
    // comparison after it.
    const int w = t->GetSurfaceWidth();
    EXPECT_GT(w, 40);
    EXPECT_EQ(b.right - b.left, w);
    // Rows that hold ink, before and after the box is made narrower than
    // both words: one line of text becomes two.
    auto inkLines = [t]() {
        // Counts the text lines as runs of inked rows: a row has ink when one of its pixels has an
        // alpha byte, the fourth of its four, above 128, and a line starts where ink follows a row
        // without. This works because no letter of the two words leaves an empty row inside its
        // line. A surface that cannot be locked gives -1, which matches neither expected count.
        D3DLOCKED_RECT lr;
        int run = 0, lines = 0;
        if (!t->LockSurface(&lr))
            return -1;
        for (int y = 0; y < t->GetSurfaceHeight(); ++y) {
            bool ink = false;
            for (int x = 0; x < t->GetSurfaceWidth() && !ink; ++x)
                ink = static_cast<const uint8_t*>(lr.pBits)[y * lr.Pitch + 4 * x + 3] > 128;
            if (ink && !run)
                ++lines;
            run = ink;
        }
        t->UnlockSurface();
        return lines;
    };
    EXPECT_EQ(inkLines(), 1);
    const int hx = static_cast<int>(t->GetHandle(1)->x()), hy = static_cast<int>(t->GetHandle(1)->y());
    // Tool 13 comes after the last element kind, 12, so the press below takes hold of the handle
    // instead of making another box.
    view->SetTool(13);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, hx, hy);
    // Taking a third off the width leaves too little for both words side by side, and the 40
    // pixels of extra height make room for the second line.
    Send(WM_MOUSEMOVE, MK_LBUTTON, hx - w / 3, hy + 40);
    Send(WM_LBUTTONUP, 0, hx - w / 3, hy + 40);
    EXPECT_LT(t->GetSurfaceWidth(), w);
    EXPECT_EQ(inkLines(), 2);

    // Zooming keeps the box's size on the screen and its centre on the
    // same picture point.
    const DTPointF centre = t->GetCentre();
    const int sw = t->GetSurfaceWidth();
    // Mode 2 takes the zoom factor from the second argument. The centre is compared in picture
    // coordinates, which should not depend on the zoom, while the width is compared in screen
    // pixels. A pixel of tolerance allows for rounding the box's corners.
    image->SetZoom(2, 2.0f);
    EXPECT_EQ(t->GetBounds().right - t->GetBounds().left, sw);
    EXPECT_NEAR(t->GetCentre().x, centre.x, 1.0);
    EXPECT_NEAR(t->GetCentre().y, centre.y, 1.0);

    // A new tool text reaches the selected text element.
    image->SelectElement(t);
    view->SetToolText(L"changed");
    EXPECT_EQ(std::wstring(t->GetText()), L"changed");
}

TEST_F(Project, ClipartShowsItsPictureAndStretches)
{
    const std::wstring file = ClipartFile(L"clip_300x200.bmp", 300, 200, 0xFF0000FFu);
    view->SetColor(0x80123456u, nullptr);
    view->SetClipartFile(file.c_str());
    CDTClipart* c = dynamic_cast<CDTClipart*>(Drag(11, 320, 250, 320, 250));
    ASSERT_NE(c, nullptr);
    // The alpha of the chosen colour is kept and the rest becomes white, so the picture can be
    // made translucent but is not tinted.
    EXPECT_EQ(c->GetColor(), 0x80FFFFFFu);
    EXPECT_EQ(std::wstring(c->GetName()), L"clipart 1");
    // The picture is cut into cells at most 256 pixels wide, so 300 pixels need two, of 256 and
    // 44. The second fills 44 / 256 of its texture's width, and that fraction is what m_u has to
    // hold, or the unused part would be drawn as well.
    ASSERT_EQ(c->GetCellCount(), 2);
    EXPECT_EQ(c->GetCell(0)->m_rcTarget.right - c->GetCell(0)->m_rcTarget.left, 256);
    EXPECT_FLOAT_EQ(c->GetCell(1)->m_u, 44.0f / 256);
    const RECT b = c->GetBounds();
    EXPECT_EQ(b.right - b.left, 300);
    EXPECT_EQ(b.bottom - b.top, 200);
    EXPECT_NEAR((b.left + b.right) / 2.0, 320, 1);

    // Dragging the right corner to twice the width stretches x only.
    const int hx = static_cast<int>(c->GetHandle(1)->x()), hy = static_cast<int>(c->GetHandle(1)->y());
    view->SetTool(13);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, hx, hy);
    // The picture is 300 wide and its corner moves 300 to the right, so x scales by (300 + 300) /
    // 300 = 2, while y keeps 1 because the height of the pointer does not change.
    Send(WM_MOUSEMOVE, MK_LBUTTON, hx + 300, hy);
    Send(WM_LBUTTONUP, 0, hx + 300, hy);
    EXPECT_FLOAT_EQ(c->GetScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(c->GetScaleY(), 1.0f);
    EXPECT_EQ(c->GetCell(0)->m_rcTarget.right - c->GetCell(0)->m_rcTarget.left, 512);
    // The last cell must end exactly at the bounds after stretching. Scaling each cell by itself
    // with rounding could leave a gap or an overhang.
    EXPECT_EQ(c->GetCell(1)->m_rcTarget.right, c->GetBounds().right);

    // A missing picture makes no element and no message.
    const int messages = g_fontMessages;
    view->SetClipartFile(TempPath(L"no_such_clip.bmp").c_str());
    EXPECT_EQ(Drag(11, 100, 300, 100, 300), nullptr);
    EXPECT_EQ(g_fontMessages, messages);
}

TEST_F(Project, CalibratedProjectReopensInAFreshViewAndPrints)
{
    TearDown();
    Open(600, 300);  // the picture's top-left pixel at view (20, 90)
    // 100 picture pixels are one millimetre.
    CDTRuler* ruler = image->GetRuler();
    ASSERT_NE(ruler, nullptr);
    // The option is switched off while the end point is placed 100 pixels to the right of the
    // first and the ruler is recomputed, then on again before calibrating.
    ruler->SetOption(false);
    ruler->SetPoint(1, ruler->GetHandle(0)->x() + 100, ruler->GetHandle(0)->y());
    ruler->Recompute();
    ruler->SetOption(true);
    ASSERT_EQ(image->Calibrate(DTCalibrationRecord{1, 1.0, 1.0}), 1);
    // The scale counts centimetres: one millimetre is 0.1 cm, and 0.1 / 100 pixels gives 0.001.
    // The same length therefore reads 1.000mm here and 0.100cm in the reopened view below.
    ASSERT_DOUBLE_EQ(image->GetUnitsPerPixel(), 0.001);
    const std::wstring rulerText = ruler->GetValueText();
    EXPECT_EQ(rulerText, L"1.000mm");
    view->SetToolText(L"printed words");
    CDTText* text = dynamic_cast<CDTText*>(Drag(12, 300, 200, 300, 200));
    ASSERT_NE(text, nullptr);
    const int boxW = text->GetSurfaceWidth(), boxH = text->GetSurfaceHeight();
    const std::wstring project = TempPath(L"calibrated.prj");
    ASSERT_EQ(image->SaveProject(project.c_str()), 1);

    // A fresh view, as after starting the program again.
    TearDown();
    Open(600, 300);
    ASSERT_EQ(image->OpenProject(project.c_str()), 1);
    EXPECT_DOUBLE_EQ(image->GetUnitsPerPixel(), 0.001);
    // The ruler keeps this view's unit; its length is the saved one.
    ruler = image->GetRuler();
    EXPECT_EQ(std::wstring(ruler->GetValueText()), L"0.100cm");
    ASSERT_EQ(ruler->GetPoints().size(), 2u);
    EXPECT_NEAR(ruler->GetPoints()[1].x - ruler->GetPoints()[0].x, 100.0f, 0.5f);
    EXPECT_NEAR(ruler->GetHandle(1)->x() - ruler->GetHandle(0)->x(), 100.0f, 0.5f);
    CDTText* reopened = dynamic_cast<CDTText*>(Shapes().back());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetSurfaceWidth(), boxW);
    EXPECT_EQ(reopened->GetSurfaceHeight(), boxH);

    const std::wstring output = L"print_calibrated.bmp";
    // Removes the picture of an earlier run, so that a print that writes nothing fails at loading
    // instead of being judged by old pixels.
    DeleteFileW(output.c_str());
    {
        CDTPrint print;
        ASSERT_NE(print.Create(view.get(), project.c_str(), output.c_str(), 0), nullptr);
        CDTImage* img = print.GetPrintImage();
        // Switched on before Render so that the bar is drawn into the output. The print's image is
        // separate from the view's, and the view's ruler is not affected.
        img->GetRuler()->SetVisible(1);
        EXPECT_NEAR(img->GetRuler()->GetPixelLength(), 100.0, 0.5);
        EXPECT_EQ(print.Render(nullptr), 1);
        EXPECT_GT(img->GetRuler()->GetTickCount(), 2u);
        // Unlike the reopened view, the print shows the ruler in the unit that was saved, so the
        // text must equal the one from before saving.
        EXPECT_EQ(std::wstring(img->GetRuler()->GetValueText()), rulerText);
        print.DestroyWindow();
    }
    Quadrel::CImage shot;
    ASSERT_EQ(shot.Load(output.c_str()), 1);
    ASSERT_EQ(shot.GetWidth(), 600);
    auto changed = [&](int x0, int y0, int x1, int y1) { return ChangedPixels(shot, picture, x0, y0, x1, y1); };
    // The bar is 100 pixels, ending 50 from the right and bottom edges, with
    // its ticks and its label (in the saved unit) above it; nothing of it
    // further left.
    EXPECT_GT(changed(452, 250, 548, 250), 90);
    EXPECT_EQ(changed(20, 245, 440, 255), 0);
    EXPECT_GT(changed(455, 244, 545, 247), 8);
    EXPECT_GT(changed(440, 215, 560, 242), 40);
    // The text element at picture (280, 110).
    EXPECT_GT(changed(280 - boxW / 2, 110 - boxH / 2, 280 + boxW / 2, 110 + boxH / 2), 40);
}

TEST_F(Project, TextBoxOfAFittedViewReopensAndPrints)
{
    // The picture fitted into the view (zoom 0.625), as a host shows it.
    image->SetZoom(0, 0);
    ASSERT_NEAR(image->GetZoom(), 0.625f, 1e-6);
    view->SetToolText(L"a box of text");
    CDTText* text = dynamic_cast<CDTText*>(Drag(12, 300, 240, 300, 240));
    ASSERT_NE(text, nullptr);
    const int w = text->GetSurfaceWidth(), h = text->GetSurfaceHeight();
    const std::wstring project = TempPath(L"fitted_text.prj");
    ASSERT_EQ(image->SaveProject(project.c_str()), 1);
    TearDown();
    Open(1024, 256);
    // Set before opening, so the box is restored at the zoom it was saved at and its screen size
    // can be compared directly.
    image->SetZoom(0, 0);
    ASSERT_EQ(image->OpenProject(project.c_str()), 1);
    CDTText* reopened = dynamic_cast<CDTText*>(Shapes().back());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetSurfaceWidth(), w);
    EXPECT_EQ(reopened->GetSurfaceHeight(), h);

    // Printed at full size, the text is there around its picture point.
    const DTPointF centre = reopened->GetCentre();
    const std::wstring output = L"print_fitted_text.bmp";
    DeleteFileW(output.c_str());
    {
        CDTPrint print;
        ASSERT_NE(print.Create(view.get(), project.c_str(), output.c_str(), 0), nullptr);
        EXPECT_EQ(print.Render(nullptr), 1);
        print.DestroyWindow();
    }
    Quadrel::CImage shot;
    ASSERT_EQ(shot.Load(output.c_str()), 1);
    // The fitted picture is 160 high and starts at view y = 160, so the click at (300, 240) lies
    // near picture (300 / 0.625, 80 / 0.625) = (480, 128). The searched area is then about 360 to
    // 600 by 88 to 168. The clamp keeps the rows within 0 to 255, as ChangedPixels does not check
    // them.
    const int cx = static_cast<int>(centre.x), cy = static_cast<int>(centre.y);
    const int ink = ChangedPixels(shot, picture, cx - 120, std::max(0, cy - 40), cx + 120, std::min(255, cy + 40));
    EXPECT_GT(ink, 60);
}

TEST_F(Project, PrintRendersTheWholePictureWithTheRulerBar)
{
    TearDown();
    Open(600, 300);
    ASSERT_NE(Drag(3, 100, 200, 300, 200), nullptr);
    const std::wstring project = TempPath(L"print_source.prj");
    ASSERT_EQ(image->SaveProject(project.c_str()), 1);
    const std::wstring output = L"print_600x300.bmp";
    DeleteFileW(output.c_str());
    {
        CDTPrint print;
        ASSERT_NE(print.Create(view.get(), project.c_str(), output.c_str(), 0), nullptr);
        // 600 x 300 pixels in tiles of 256 need three columns, the last 88 wide, and two rows, the
        // last 44 high. Both edges thus test a tile that is only partly filled.
        EXPECT_EQ(print.GetTileColumns(), 3);
        EXPECT_EQ(print.GetTileRows(), 2);
        CDTImage* img = print.GetPrintImage();
        ASSERT_EQ(img->GetChildCount(), 2);  // the ruler and the distance
        img->GetRuler()->SetVisible(1);
        EXPECT_EQ(print.Render(nullptr), 1);
        print.DestroyWindow();
    }
    Quadrel::CImage shot;
    ASSERT_EQ(shot.Load(output.c_str()), 1);
    ASSERT_EQ(shot.GetWidth(), 600);
    ASSERT_EQ(shot.GetHeight(), 300);
    auto pixel = [&shot](int x, int y) {
        // Drops the alpha byte, so pixels compare as 0xRRGGBB.
        uint32_t v;
        std::memcpy(&v, shot.GetBits() + y * shot.GetPitch() + x * 4, 4);
        return v & 0xFFFFFFu;
    };
    // The picture itself, exactly, in every tile (far from any element).
    for (int y : {10, 270})
        for (int x : {10, 300, 590}) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(pixel(x, y), picture[static_cast<size_t>(y * 600 + x)] & 0xFFFFFFu);
        }
    // The ruler bar: 200 pixels (no length set) ending 50 pixels from the
    // right and bottom edges, in the ruler colour.
    int red = 0;
    // The range holds 201 columns, and more than 190 have to be pure red, so a few at the ends or
    // under other parts of the ruler may differ. The pattern cannot be counted by mistake, since
    // its blue is 0x40 everywhere. The two single pixels below show that the bar does not reach
    // past either end.
    for (int x = 350; x <= 550; ++x)
        red += pixel(x, 250) == 0xFF0000u;
    EXPECT_GT(red, 190);
    EXPECT_NE(pixel(300, 250), 0xFF0000u);
    EXPECT_NE(pixel(560, 250), 0xFF0000u);
    // The distance drawn over the picture at its own place: picture
    // (80, 110) to (280, 110).
    EXPECT_NE(pixel(180, 110), picture[static_cast<size_t>(110 * 600 + 180)] & 0xFFFFFFu);
    EXPECT_EQ(pixel(180, 130), picture[static_cast<size_t>(130 * 600 + 180)] & 0xFFFFFFu);
    // For ImageMagick in the test scripts.
    WriteBytes(output + L".size", std::vector<uint8_t>{'B', 'M', 'P', ' ', '6', '0', '0', ' ', '3', '0', '0'});
}

// The table of kinds holds each stored number once, from the ruler's 0 up to
// the text's 12; the tools that draw nothing and the number a new kind
// takes are no kind. Every kind a project can hold makes its element.
TEST(ElementKinds, OneRowEachFromZeroUpToText)
{
    ASSERT_EQ(DTElementKindCount, lensmark::kToolCodeText + 1);
    for (int kind = 0; kind < DTElementKindCount; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_LT(kind, DTNextElementKind);
        const DTElementKind* row = DTFindElementKind(kind);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, kind);
        // The row found must be the very entry at that index, so the table has to stay sorted by
        // kind without gaps and code may index it directly.
        EXPECT_EQ(&DTElementKinds[kind], row);
        if (kind == lensmark::kToolCodeRuler) {
            EXPECT_EQ(row->make, nullptr);
            EXPECT_EQ(row->prefix, nullptr);
            continue;
        }
        ASSERT_NE(row->make, nullptr);
        // The row's make hands over a new element, which the pointer frees at the end of the
        // round.
        std::unique_ptr<CDTDraw> element(row->make());
        EXPECT_NE(element, nullptr);
        EXPECT_NE(row->prefix, nullptr);
    }
    for (int other : {-1, int(lensmark::kToolCodePointer), int(lensmark::kToolCodeHand), int(lensmark::kToolCodeRegion),
                      DTNextElementKind})
        EXPECT_EQ(DTFindElementKind(other), nullptr) << other;
    EXPECT_GT(DTNextElementKind, int(lensmark::kToolCodeRegion));
}

// A press with each kind's tool makes that kind's element through its row:
// its class, its default name, the view's unit for its kind (each unit slot
// a code of its own, so that a kind reading another's shows) and the fill
// and colour it starts with. The round trip above makes every kind a project
// can hold, and no other.
TEST_F(Project, EveryKindsToolMakesItsElement)
{
    std::vector<int> withElement, roundTrip;
    for (int i = 0; i < DTElementKindCount; ++i)
        if (DTElementKinds[i].make != nullptr)
            withElement.push_back(DTElementKinds[i].kind);
    for (const KindRow& row : EveryKind())
        roundTrip.push_back(row.kind);
    // Sorted because EveryKind lists 3 before 2, while the rows of the table come in rising order.
    // Comparing whole lists also catches a kind that is drawn twice or forgotten.
    std::sort(roundTrip.begin(), roundTrip.end());
    EXPECT_EQ(roundTrip, withElement);

    // The circle and the arc share one unit, which is why 26 appears twice in the cases below.
    // Clip art and text measure nothing and are expected to have unit 0.
    view->m_nLengthUnit = 21;
    view->m_nAngleUnit = 6;
    view->m_nDistanceUnit = 23;
    view->m_nPointUnit = 24;
    view->m_nCurveUnit = 25;
    view->m_nCircleUnit = 26;
    view->m_nEllipseUnit = 28;
    view->m_nRectangleUnit = 29;
    view->m_nAreaUnit = 30;
    view->SetSolid(1, nullptr);
    view->SetColor(0x80123456u, nullptr);
    const std::wstring clip = ClipartFile(L"kinds_clip.bmp", 20, 10, 0xFF0000FFu);
    view->SetClipartFile(clip.c_str());
    view->SetToolText(L"note");

    struct Case {
        // Circle and arc start unfilled although the view's fill is switched on, and kinds 3 and 4
        // share the name "distance". Clip art keeps just the alpha of the view's colour. These are
        // the exceptions a new row is easily copied wrong from.
        int kind;
        const std::type_info* element;
        const wchar_t* name;
        int unit, solid;
        uint32_t color;
    };
    const Case cases[] = {
        {1, &typeid(CDTLine), L"length", 21, 1, 0x80123456u},
        {2, &typeid(CDTAngle), L"angle", 6, 1, 0x80123456u},
        {3, &typeid(CDTDistance), L"distance", 23, 1, 0x80123456u},
        {4, &typeid(CDTPoints), L"distance", 24, 1, 0x80123456u},
        {5, &typeid(CDTCurve), L"curve", 25, 1, 0x80123456u},
        {6, &typeid(CDTCircle), L"circle", 26, 0, 0x80123456u},
        {7, &typeid(CDTArc), L"arc", 26, 0, 0x80123456u},
        {8, &typeid(CDTEllipse), L"ellipse", 28, 1, 0x80123456u},
        {9, &typeid(CDTRectangle), L"rectangle", 29, 1, 0x80123456u},
        {10, &typeid(CDTArea), L"area", 30, 1, 0x80123456u},
        {11, &typeid(CDTClipart), L"clipart", 0, 1, 0x80FFFFFFu},
        {12, &typeid(CDTText), L"text", 0, 1, 0x80123456u},
    };
    ASSERT_EQ(std::size(cases), withElement.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const DTElementKind* row = DTFindElementKind(c.kind);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->create, nullptr);
        view->SetTool(c.kind);
        // Places each kind 40 pixels further right, from x = 80 for kind 1 to x = 520 for kind 12,
        // which keeps all of them inside the view.
        const POINT at{40 + 40 * c.kind, 200};
        observer.added.clear();
        ASSERT_EQ(view->CreateElement(&at), 1);
        ASSERT_EQ(observer.added.size(), 1u);
        auto* e = dynamic_cast<CDTDraw*>(observer.added[0]);
        ASSERT_NE(e, nullptr);
        // typeid of the object compares its exact class. A dynamic_cast to the expected class
        // would also accept one derived from it.
        EXPECT_TRUE(typeid(*e) == *c.element) << typeid(*e).name();
        EXPECT_EQ(e->GetType(), c.kind);
        EXPECT_EQ(std::wstring(e->GetName()), std::wstring(c.name) + L" " + std::to_wstring(e->m_nIndex));
        EXPECT_EQ(e->GetUnit(), c.unit);
        EXPECT_EQ(e->GetSolid(), c.solid);
        EXPECT_EQ(e->GetColor(), c.color);
        EXPECT_EQ(e->m_nDragPoint, DTFactoryDragPoint(c.kind));
        // CreateElement leaves the element under construction, as after a press without a release.
        // Building has to end before the next round chooses another tool.
        view->EndBuilding();
    }
    // The ruler's tool and the tools that draw nothing make nothing.
    for (int tool : {int(lensmark::kToolCodeRuler), int(lensmark::kToolCodePointer), int(lensmark::kToolCodeHand),
                     int(lensmark::kToolCodeRegion), DTNextElementKind}) {
        view->SetTool(tool);
        const POINT at{300, 300};
        EXPECT_EQ(view->CreateElement(&at), 0) << tool;
    }
}

}  // namespace
