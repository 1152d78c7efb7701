// The skinned controls in a test window: label, slider, position bar and
// scroll bar, driven by mouse messages, read back by geometry, messages to
// the parent and painted pixels.
#include "widgets_test_util_win.h"

#include "Qeno/QenoControls.h"
#include "Qeno/QenoFactory.h"
#include "Qeno/QenoMenuWindow.h"
#include "Qeno/QenoVista.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using qeno_test::SkinXml;

namespace {

// The element names under Host are the names the tests look controls up by, and CommandID is the
// number used by FindControl and carried in notifications. Gone names a file that SetUp does not
// pack. Knob and CmBtnArrow share one 11 × 14 picture, Square is 16 × 16; the expected pixel
// positions below rest on these sizes.
const std::string kControls = SkinXml(
    "<Colors><Back Red='255' Green='255' Blue='255'/><Ink Red='0' Green='0' Blue='0'/></Colors>"
    "<Fonts><Label FamilyName='Tahoma' Height='14'/></Fonts>"
    "<Text><Word Text='Word'/><Hot Text='&amp;A'/><Plain Text='A'/></Text>"
    "<Images>"
    "<Square File='Pictures/ScrollUp.png'/><Knob File='Pictures/ProgressTrackNormal.png'/>"
    "<Gone File='Pictures/NotThere.png'/><CmBtnArrow File='Pictures/ProgressTrackNormal.png'/>"
    "<SliderBk File='Pictures/SliderBar.png'/><SliderBkBorder File='Pictures/SliderBarBorder.png'/>"
    "<SliderTrack File='Pictures/SliderThumb.png'/><SliderTrackGlow File='Pictures/SliderKnobGlow.png'/>"
    "<SliderTrackDown File='Pictures/SliderKnobDown.png'/>"
    "<ProgressBackGround File='Pictures/ProgressBackGround.png'/><ProgressFull File='Pictures/ProgressFull.png'/>"
    "<ProgressHeader File='Pictures/ProgressHeader.png'/>"
    "<ProgressTrackNormal File='Pictures/ProgressTrackNormal.png'/>"
    "<ProgressTrackGlow File='Pictures/ProgressTrackGlow.png'/>"
    "<ProgressTrackDown File='Pictures/ProgressTrackDown.png'/>"
    "</Images>"
    "<Windows>"
    "<Host Class='WINDOW' Width='300' Height='200' ClBkGround='Back' ClText='Ink' Font='Label'>"
    "  <Picture Class='STATIC' X='0' Y='0' Width='100' Height='40' Pic='Knob'/>"
    "  <Corner Class='STATIC' X='0' Y='0' Width='200' Height='40' Text='Word' Layout='ALIGN_RIGHT|ALIGN_BOTTOM'/>"
    "  <Beside Class='STATIC' X='0' Y='0' Width='200' Height='40' Text='Word' Pic='Square'"
    "          Layout='ORDER_H_IMAGE_TEXT|ALIGN_LEFT'/>"
    "  <Back Class='STATIC' X='0' Y='0' Width='60' Height='30' Text='Word' Pic='Square' Style='WS_CHILD|BS_BACKIMGE'/>"
    "  <BackOnly Class='STATIC' X='0' Y='0' Width='60' Height='30' Pic='Square' Style='WS_CHILD|BS_BACKIMGE'/>"
    "  <Hot Class='STATIC' X='0' Y='0' Width='40' Height='30' Text='Hot'/>"
    "  <Plain Class='STATIC' X='0' Y='0' Width='40' Height='30' Text='Plain'/>"
    "  <Missing Class='STATIC' X='0' Y='0' Width='40' Height='30' Pic='Gone'/>"
    "  <Slide Class='SLIDER' CommandID='30' X='0' Y='0' Width='116' Height='24'/>"
    "  <Tiny Class='SLIDER' X='0' Y='0' Width='16' Height='24'/>"
    "  <Bar Class='PROGRESS' CommandID='40' X='0' Y='0' Width='118' Height='20'/>"
    "  <Flat Class='PROGRESS' X='0' Y='0' Width='118' Height='10'/>"
    "  <Off Class='PROGRESS' X='0' Y='0' Width='118' Height='20' Style='WS_CHILD|WS_VISIBLE|WS_DISABLED'/>"
    "  <Stub Class='PROGRESS' X='0' Y='0' Width='18' Height='20'/>"
    "  <Scroll Class='SCROLLBAR' CommandID='50' X='5' Y='6' Width='120' Height='16' Style='WS_CHILD|SBS_HORZ'/>"
    "  <Number Class='COMMONEDIT' CommandID='60' X='0' Y='40' Width='60' Height='20' Style='WS_CHILD|WS_VISIBLE'/>"
    "  <Spin Class='SPIN' CommandID='61' X='60' Y='40' Width='16' Height='20' Style='WS_CHILD|WS_VISIBLE'/>"
    "  <Field Class='EDT' CommandID='62' X='0' Y='70' Width='80' Height='20' Text='Word' Font='Label'"
    "         Style='WS_CHILD|WS_VISIBLE'/>"
    "  <Single Class='BUTTON' CommandID='70' Width='40' Height='24' Pic='Square'/>"
    "  <Check Class='BUTTON' CommandID='71' Width='40' Height='24' Pic='Square' Url='Word'"
    "         Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX'/>"
    "  <Link Class='BUTTON' CommandID='72' Width='40' Height='24' Pic='Square' Url='Word'/>"
    "  <Menu Class='BUTTON' CommandID='73' Width='60' Height='24' Text='Word' PicArrow='Knob'"
    "        Style='WS_CHILD|WS_VISIBLE|BS_MENU'/>"
    "  <Empty Class='BUTTON' CommandID='74' Width='0' Height='0' Text='Word'/>"
    "  <Hovered Class='BUTTON' CommandID='75' Width='40' Height='24' Pic='Square' PicC='Knob' ToolTip='Word'/>"
    "  <HoverCombo Class='COMBOBOX' CommandID='81' X='0' Y='0' Width='100' Height='30' Pic='Square' PicC='Knob'>"
    "    <LIST X='0' Y='0'><One Text='Word' CommandID='1'/></LIST>"
    "  </HoverCombo>"
    "  <Combo Class='COMBOBOX' CommandID='80' X='0' Y='0' Width='100' Height='30' Pic='Square'>"
    "    <LIST X='0' Y='0'><One Text='Word' CommandID='1'/><Two Text='Plain' CommandID='2'/>"
    "      <Three Text='Hot' CommandID='3'/></LIST>"
    "  </Combo>"
    "  <Glass Class='BTN' CommandID='90' Width='40' Height='20' Text='Word'/>"
    "  <Unsized Class='BTN' CommandID='91' Width='0' Height='0' Pic='Square'/>"
    "  <Pictured Class='BTN' CommandID='92' Width='40' Height='24' Pic='Square'/>"
    "  <BackPictured Class='BTN' CommandID='93' Width='40' Height='24' Pic='Square' Style='WS_CHILD|BS_BACKIMGE'/>"
    "  <Narrow Class='BTN' CommandID='94' Width='10' Height='20' Text='Word'/>"
    "  <NarrowMenu Class='BTN' CommandID='95' Width='10' Height='20' Text='Word' Style='WS_CHILD|WS_VISIBLE|BS_MENU'/>"
    "  <NarrowFilled Class='BTN' CommandID='96' Width='10' Height='20' Text='Word' Align='ALIGN_PARENT_WIDTH'/>"
    "  <Roomy Class='BTN' CommandID='97' Width='90' Height='20' Text='Word'/>"
    "  <Vista Class='BUTTONVISTA' CommandID='130' Width='60' Height='24'/>"
    "  <VistaFlat Class='BUTTONVISTA' CommandID='131' Width='60' Height='24' Style='WS_CHILD|WS_VISIBLE|BS_MENU'/>"
    "  <VistaLink Class='BUTTONVISTA' CommandID='132' Width='100' Height='24' Text='Word' Url='Word'/>"
    "  <VistaPlain Class='BUTTONVISTA' CommandID='133' Width='100' Height='24' Text='Word'/>"
    "  <VistaCheck Class='BUTTONVISTA' CommandID='134' Width='40' Height='24' Pic='Square' PicC='Knob'"
    "              Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX'/>"
    "</Host>"
    "<LIST Class='WINDOW' ClBkGround='Back' ClText='Ink' Font='Label'/>"
    "</Windows>");

// A message as the parent received it. lParam is kept as a bare number, so it may be compared with
// a window handle, but a pointer in it would be stale by then.
struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// A window procedure gets no pointer to the fixture, so the records are globals that SetUp has to
// clear between tests.
std::vector<Sent> g_sent;
// The recording parent ends a held button after this many notifications.
size_t g_releaseAfter = 0;

// The addresses are copied into strings, so they can be read after the control's call has ended.
std::vector<std::wstring> g_opened;
void RecordOpen(const wchar_t* url) { g_opened.push_back(url); }

// Records what the controls tell their parent and, like a skinned parent,
// reflects command and draw-item messages back to the control.
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // These messages are recorded in order of arrival and answered with 0 without reaching the
    // default procedure.
    if (message == WM_HSCROLL || message == QENO_WM_SLIDER_DRAG || message == WM_COMMAND || message == WM_KEYDOWN) {
        g_sent.push_back({message, wParam, lParam});
        // lParam holds the sending control; a command without one, such as from a menu, has
        // nowhere to be reflected to.
        if (message == WM_COMMAND && lParam != 0) {
            // The count is compared for equality, so the release is posted once. It is posted and
            // not sent, so it waits in the queue until this notification has been dealt with.
            if (g_releaseAfter != 0 && g_sent.size() == g_releaseAfter) {
                ::PostMessageW(reinterpret_cast<HWND>(lParam), WM_LBUTTONUP, 0, 0);
            }
            ::SendMessageW(reinterpret_cast<HWND>(lParam), OCM_COMMAND, wParam, lParam);
        }
        return 0;
    }
    // Draw requests are reflected without being recorded, so painting does not disturb tests that
    // count messages.
    if (message == WM_DRAWITEM) {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        return ::SendMessageW(item->hwndItem, OCM_DRAWITEM, wParam, lParam);
    }
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

// The casts keep the low 16 bits of negative coordinates, which is how real mouse messages carry
// them: -40 travels as 0xFFD8 and is read back as a signed value.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Opens a host window from the skin above with RecordingProc as its parent's procedure, and gives
// the tests helpers to click, draw and count.
class SkinnedControls : public qeno_test::HostedControlsTest {
protected:
    void SetUp() override
    {
        // A fatal failure inside OpenHost returns from that function alone; the wrapper stops
        // SetUp as well, before anything uses a window that is not there.
        ASSERT_NO_FATAL_FAILURE(OpenHost(
            "controls.zip",
            qeno_test::ProjectPictures({"ScrollUp", "ProgressTrackNormal", "SliderBar", "SliderBarBorder",
                                        "SliderThumb", "SliderKnobGlow", "SliderKnobDown", "ProgressBackGround",
                                        "ProgressFull", "ProgressHeader", "ProgressTrackGlow", "ProgressTrackDown"}),
            kControls, RecordingProc, L"QenoControlsTestParent"));
        // Cleared after the host is open, so whatever the controls sent while being created is not
        // counted.
        g_sent.clear();
        g_opened.clear();
        g_releaseAfter = 0;
        // The call answers with the opener it replaces, which TearDown puts back so that later
        // tests do not record into this list.
        m_opener = QenoSetOpenUrl(RecordOpen);
    }
    void TearDown() override
    {
        QenoSetOpenUrl(m_opener);
        HostedControlsTest::TearDown();
    }
    // Counts pixels whose three channels add up to less than 384, an average below 128. Smoothed
    // edges of letters count once they are more dark than light.
    static int Dark(const std::vector<uint32_t>& pixels)
    {
        int count = 0;
        for (uint32_t p : pixels) {
            if ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 384)
                ++count;
        }
        return count;
    }
    std::vector<Sent> SentOf(UINT message) const
    {
        std::vector<Sent> of;
        for (const Sent& s : g_sent) {
            if (s.message == message)
                of.push_back(s);
        }
        return of;
    }

    using HostedControlsTest::DrawButton;
    // The using-declaration above keeps the base's version for window handles visible, which this
    // overload would otherwise hide and which it calls.
    static std::vector<uint32_t> DrawButton(QenoButton* button, UINT state, int& width, int& height)
    {
        return DrawButton(button->m_hWnd, state, width, height);
    }
    // Both messages are sent, so the control has finished with the click when this returns. Where
    // no point is given, 5, 5 is used, inside the buttons of this skin that have a size.
    void Click(HWND window, int x = 5, int y = 5)
    {
        ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
        ::SendMessageW(window, WM_LBUTTONUP, 0, At(x, y));
    }
    size_t Commands() const { return SentOf(WM_COMMAND).size(); }

    QenoOpenUrl m_opener = nullptr;
};

TEST_F(SkinnedControls, FactoryMakesTheNewClasses)
{
    for (const wchar_t* name : {L"Picture", L"Slide", L"Bar", L"Scroll"}) {
        QenoWindowBase* control = m_host.FindControlByName(name);
        // Checked fatally, since the next line reads the control's window.
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(::IsWindow(control->m_hWnd)) << name;
    }
    // The casts prove that the Class text in the skin chose the type of the object.
    EXPECT_NE(dynamic_cast<QenoStatic*>(m_host.FindControlByName(L"Picture")), nullptr);
    EXPECT_NE(dynamic_cast<QenoSlider*>(m_host.FindControlByName(L"Slide")), nullptr);
    EXPECT_NE(dynamic_cast<QenoProgress*>(m_host.FindControlByName(L"Bar")), nullptr);
    // The scroll bar is the native one, placed and styled by the skin.
    QenoWindowBase* scroll = m_host.FindControl(50);
    ASSERT_NE(dynamic_cast<QenoScrollBar*>(scroll), nullptr);
    RECT rc;
    ::GetWindowRect(scroll->m_hWnd, &rc);
    ::MapWindowPoints(nullptr, m_host.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    // The rectangle was mapped from the screen to the host's client area as two points, so it can
    // be compared with the X and Y in the skin.
    EXPECT_EQ(rc.left, 5);
    EXPECT_EQ(rc.top, 6);
    EXPECT_EQ(rc.right - rc.left, 120);
    ::SetScrollRange(scroll->m_hWnd, SB_CTL, 0, 10, FALSE);
    ::SetScrollPos(scroll->m_hWnd, SB_CTL, 7, FALSE);
    // The position is set and read through the system's own functions, so a bar that was not
    // native would not answer 7.
    EXPECT_EQ(::GetScrollPos(scroll->m_hWnd, SB_CTL), 7);
}

TEST_F(SkinnedControls, StaticPlacesTextAndPicture)
{
    QenoStatic* picture = Make<QenoStatic>(L"Picture");
    int w = 0, h = 0;
    Paint(picture->m_hWnd, w, h);
    // The 11 × 14 picture alone, centred in 100 × 40.
    EXPECT_EQ(picture->GetPictureRect().x, 44);
    // (40 - 14) / 2 = 13 down; across, (100 - 11) / 2 = 44.5 is cut to 44.
    EXPECT_EQ(picture->GetPictureRect().y, 13);

    QenoStatic* corner = Make<QenoStatic>(L"Corner");
    Paint(corner->m_hWnd, w, h);
    const QenoRectF& text = corner->GetTextLayout().GetRect();
    // A whole pixel is allowed, since the measured width of a text depends on the font's
    // rendering.
    EXPECT_NEAR(text.x + text.width, 200, 1.0);
    EXPECT_GT(text.height, 5);
    EXPECT_NEAR(text.y, 40 - text.height, 0.01);

    QenoStatic* beside = Make<QenoStatic>(L"Beside");
    std::vector<uint32_t> pixels = Paint(beside->m_hWnd, w, h);
    EXPECT_EQ(beside->GetPictureRect().x, 0);
    EXPECT_EQ(beside->GetPictureRect().y, 12);
    // The text starts after the 16-pixel picture and the gap of 3.
    EXPECT_FLOAT_EQ(beside->GetTextLayout().GetRect().x, 19);
    // Ink only right of the picture's gap.
    int firstInk = w;
    for (int y = 0; y < h; ++y) {
        // The scan begins behind the picture's columns 0 to 15, whose own dark pixels would be
        // taken for ink.
        for (int x = 17; x < w; ++x) {
            if (pixels[y * w + x] == 0)
                firstInk = std::min(firstInk, x);
        }
    }
    EXPECT_GE(firstInk, 19);
    EXPECT_LT(firstInk, 40);

    // A picture that the archive lacks leaves the label without it.
    QenoStatic* missing = Make<QenoStatic>(L"Missing");
    // The label itself is still made; only its bitmap is null.
    EXPECT_EQ(missing->GetPictureBitmap(), nullptr);
}

TEST_F(SkinnedControls, StaticBackgroundPictureCoversTheText)
{
    int w = 0, h = 0;
    // Both labels have the same size, picture and style and differ in the text alone, so equal
    // pixels mean that the text does not show.
    std::vector<uint32_t> withText = Paint(Make<QenoStatic>(L"Back")->m_hWnd, w, h);
    std::vector<uint32_t> without = Paint(Make<QenoStatic>(L"BackOnly")->m_hWnd, w, h);
    // The sizes must agree before the loop indexes both with one counter.
    ASSERT_EQ(withText.size(), without.size());
    int differing = 0;
    for (size_t i = 0; i < withText.size(); ++i)
        differing += withText[i] != without[i];
    EXPECT_EQ(differing, 0);
}

TEST_F(SkinnedControls, StaticAmpersandUnderlinesTheNextLetter)
{
    int w = 0, h = 0;
    // The skin's text is an ampersand and A, against a bare A in a label of the same size, so the
    // line is the one expected difference.
    std::vector<uint32_t> hot = Paint(Make<QenoStatic>(L"Hot")->m_hWnd, w, h);
    std::vector<uint32_t> plain = Paint(Make<QenoStatic>(L"Plain")->m_hWnd, w, h);
    EXPECT_GT(Dark(plain), 0);
    // The same letter with a line under it, no ampersand drawn.
    EXPECT_GT(Dark(hot), Dark(plain));
    // An underline adds less than one full row of pixels; a drawn ampersand or a thicker mark
    // would have to stay below that bound too.
    EXPECT_LT(Dark(hot), Dark(plain) + w);

    // New text goes to the layout, the native text stays.
    QenoStatic* label = Make<QenoStatic>(L"Plain");
    ::SendMessageW(label->m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Other"));
    EXPECT_STREQ(label->GetTextLayout().GetText(), L"Other");
    wchar_t native[16] = {};
    ::GetWindowTextW(label->m_hWnd, native, 16);
    // The control takes WM_SETTEXT for itself, so GetWindowText keeps answering with the text from
    // the skin. Code that needs the current text has to ask the layout.
    EXPECT_STREQ(native, L"A");
}

TEST_F(SkinnedControls, SliderFollowsDrags)
{
    QenoSlider* slider = Make<QenoSlider>(L"Slide");
    // The starting values are position 50 in 0 to 99. With a width of 116 this puts the centre at
    // 8 + 50 = 58.
    EXPECT_EQ(slider->GetPos(), 50);
    EXPECT_EQ(slider->GetThumbCentre(), 58);
    // 12 × 18 thumb centred in the 24 high slider.
    EXPECT_EQ(slider->GetThumbRect().left, 52);
    EXPECT_EQ(slider->GetThumbRect().top, 3);

    // A press on the thumb moves nothing and says nothing.
    ::SendMessageW(slider->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(58, 12));
    EXPECT_TRUE(g_sent.empty());
    // The thumb's states are 0 at rest, 1 under the pointer and 2 while held.
    EXPECT_EQ(slider->GetThumbState(), 2);
    struct {
        int x, value;
    } drags[] = {{8, 0}, {108, 99}, {200, 99}, {0, 0}};
    // The button is still held from the press above. Pointers past either end are clamped: 200
    // acts like 108 and 0 like 8.
    for (const auto& d : drags) {
        g_sent.clear();
        ::SendMessageW(slider->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(d.x, 12));
        // One message comes with every move, also when the value stays: the move from 108 to 200
        // reports 99 a second time.
        ASSERT_EQ(SentOf(QENO_WM_SLIDER_DRAG).size(), 1u) << d.x;
        EXPECT_EQ(static_cast<int>(g_sent[0].wParam), d.value) << d.x;
        EXPECT_EQ(g_sent[0].lParam, reinterpret_cast<LPARAM>(slider->m_hWnd));
        EXPECT_EQ(slider->GetPos(), d.value);
    }
    ::SendMessageW(slider->m_hWnd, WM_LBUTTONUP, 0, At(0, 12));
    ::ReleaseCapture();

    // A press beside the thumb jumps there.
    g_sent.clear();
    ::SendMessageW(slider->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(58, 12));
    ASSERT_EQ(SentOf(QENO_WM_SLIDER_DRAG).size(), 1u);
    // The thumb was left at 8 by the last drag, so 58 is beside it. 50 × 99 / 100 = 49.5 is cut to
    // 49.
    EXPECT_EQ(static_cast<int>(g_sent[0].wParam), 49);
    // The thumb stays under the pointer and is not placed anew from its value; 49 would put it at
    // 57.
    EXPECT_EQ(slider->GetThumbCentre(), 58);
    ::SendMessageW(slider->m_hWnd, WM_LBUTTONUP, 0, At(58, 12));
    ::ReleaseCapture();
}

TEST_F(SkinnedControls, SliderReleaseShowsHoverOverTheThumb)
{
    // The window under the pointer decides, so the frame is shown for once
    // (and hidden again before it goes, which is quick under Wine).
    ::SetWindowPos(m_frame, HWND_TOPMOST, 0, 0, 400, 300, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    QenoSlider* slider = Make<QenoSlider>(L"Slide");
    // Above the host window that shares the frame's corner.
    ::SetWindowPos(slider->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::UpdateWindow(m_frame);
    ::SendMessageW(slider->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(58, 12));
    ::SendMessageW(slider->m_hWnd, WM_LBUTTONUP, 0, At(58, 12));
    // The release point is still over the thumb, so it goes from held to hovered and the slider
    // keeps watching for the pointer to leave.
    EXPECT_EQ(slider->GetThumbState(), 1);
    EXPECT_TRUE(slider->IsTracking());
    // Released over the frame beside the slider: tracking ends.
    ::SendMessageW(slider->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(58, 12));
    ::SendMessageW(slider->m_hWnd, WM_LBUTTONUP, 0, At(58, 100));
    // At y = 100 the point is below the 24-pixel slider but still inside the shown frame.
    EXPECT_EQ(slider->GetThumbState(), 0);
    EXPECT_FALSE(slider->IsTracking());
    ::ReleaseCapture();
    ::ShowWindow(m_frame, SW_HIDE);
}

TEST_F(SkinnedControls, SliderRangeAndPosition)
{
    QenoSlider* slider = Make<QenoSlider>(L"Slide");
    // The old position 50 is above the new maximum, so it is pulled to 20, which is also the
    // answer.
    EXPECT_EQ(slider->SetRange(10, 20, true), 20);
    EXPECT_EQ(slider->GetPos(), 20);
    // The thumb waits for the next position.
    EXPECT_EQ(slider->GetThumbCentre(), 58);
    // SetPos answers with the position it replaces, here 20.
    EXPECT_EQ(slider->SetPos(15), 20);
    // (15 - 10) × 100 / 10 = 50 pixels from the left stop at 8. The old place was the same 58, so
    // this line alone does not show that the thumb was moved.
    EXPECT_EQ(slider->GetThumbCentre(), 58);
    int minimum = 0, maximum = 0;
    // GetRange fills in both ends and answers with the current position.
    EXPECT_EQ(slider->GetRange(minimum, maximum), 15);
    EXPECT_EQ(minimum, 10);
    EXPECT_EQ(maximum, 20);

    slider->SetRange(5, 5, false);
    // With both ends at 5 there is one valid position; the old one is answered and 7 is clamped to
    // 5.
    EXPECT_EQ(slider->SetPos(7), 5);
    EXPECT_EQ(slider->GetPos(), 5);
    // Changes made by the program are not reported to the parent; only the user's drags are.
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(SkinnedControls, SliderWithoutTrackGivesItsMinimum)
{
    // A width of 16 is used up by the 8 pixels at both ends, so the thumb has no travel.
    QenoSlider* tiny = Make<QenoSlider>(L"Tiny");
    tiny->SetRange(3, 40, false);
    ::SendMessageW(tiny->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(15, 12));
    ::SendMessageW(tiny->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(2, 12));
    ::SendMessageW(tiny->m_hWnd, WM_LBUTTONUP, 0, At(2, 12));
    ::ReleaseCapture();
    std::vector<Sent> drags = SentOf(QENO_WM_SLIDER_DRAG);
    // Without this check the loop below would pass when no message came at all.
    ASSERT_FALSE(drags.empty());
    for (const Sent& s : drags)
        EXPECT_EQ(static_cast<int>(s.wParam), 3);
}

TEST_F(SkinnedControls, ProgressPlacesItsThumb)
{
    QenoProgress* bar = Make<QenoProgress>(L"Bar");
    HWND h = bar->m_hWnd;
    // The width of 118 less 9 pixels at both ends.
    EXPECT_EQ(bar->GetTrackLength(), 100);
    struct {
        WPARAM position;
        // answer is what PBM_GETPOS must give afterwards. The position 150 is clamped to 100
        // before it is stored, so thumb and answer agree.
        int centre, answer;
    } cases[] = {{50, 59, 50}, {0, 9, 0}, {100, 109, 100}, {150, 109, 100}};
    for (const auto& c : cases) {
        ::SendMessageW(h, PBM_SETPOS, c.position, 0);
        EXPECT_EQ(bar->GetThumbCentre(), c.centre) << c.position;
        EXPECT_EQ(::SendMessageW(h, PBM_GETPOS, 0, 0), c.answer) << c.position;
    }
    ::SendMessageW(h, PBM_SETRANGE, 0, MAKELPARAM(10, 60));
    // PBM_GETRANGE fills a structure of two ints, low end first, which this array stands in for.
    int range[2] = {};
    ::SendMessageW(h, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(range));
    EXPECT_EQ(range[0], 10);
    EXPECT_EQ(range[1], 60);
    // As with the slider, positions and ranges set by messages cause no notice.
    EXPECT_TRUE(g_sent.empty());

    // A thumb taller than the bar starts at its top.
    QenoProgress* flat = Make<QenoProgress>(L"Flat");
    // The 14-pixel thumb would start at -2 when centred in a bar of 10, so it is held at 0. In the
    // 20-pixel bar it gets (20 - 14) / 2 = 3.
    EXPECT_EQ(flat->GetThumbRect().top, 0);
    EXPECT_EQ(bar->GetThumbRect().top, 3);
}

TEST_F(SkinnedControls, ProgressReportsTheUsersMoves)
{
    QenoProgress* bar = Make<QenoProgress>(L"Bar");
    HWND h = bar->m_hWnd;
    ::SendMessageW(h, PBM_SETPOS, 50, 0);
    ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, At(30, 10));
    // The press is reported in the manner of a native scroll bar: the code in the low word, the
    // position in the high word, the window in lParam.
    ASSERT_EQ(SentOf(WM_HSCROLL).size(), 1u);
    EXPECT_EQ(LOWORD(g_sent[0].wParam), SB_THUMBPOSITION);
    // Position 50 had the thumb at 59, so 30 is beside it and the thumb jumps there: 30 - 9 = 21.
    EXPECT_EQ(HIWORD(g_sent[0].wParam), 21);
    EXPECT_EQ(g_sent[0].lParam, reinterpret_cast<LPARAM>(h));
    EXPECT_EQ(bar->GetThumbCentre(), 30);
    // The owner's position is ignored while the user drags.
    ::SendMessageW(h, PBM_SETPOS, 80, 0);
    // A bar that follows playback, say, keeps the user's 21 until the button is released.
    EXPECT_EQ(::SendMessageW(h, PBM_GETPOS, 0, 0), 21);
    ::SendMessageW(h, WM_LBUTTONUP, 0, At(30, 10));
    ::ReleaseCapture();
    // The release sends a second notice with the final position, even though the pointer has not
    // moved.
    ASSERT_EQ(SentOf(WM_HSCROLL).size(), 2u);
    EXPECT_EQ(HIWORD(g_sent[1].wParam), 21);

    // Drags stop 9 pixels inside either end.
    ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, At(80, 10));
    ::SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, At(-40, 10));
    // -40 arrives as a negative number from At; read as unsigned it would land at the right end
    // instead.
    EXPECT_EQ(bar->GetThumbCentre(), 9);
    EXPECT_EQ(::SendMessageW(h, PBM_GETPOS, 0, 0), 0);
    ::SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, At(400, 10));
    EXPECT_EQ(bar->GetThumbCentre(), 109);
    EXPECT_EQ(::SendMessageW(h, PBM_GETPOS, 0, 0), 100);
    ::SendMessageW(h, WM_LBUTTONUP, 0, At(400, 10));
    ::ReleaseCapture();
}

TEST_F(SkinnedControls, ProgressEmptyRangeAndTrack)
{
    QenoProgress* bar = Make<QenoProgress>(L"Bar");
    ::SendMessageW(bar->m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(5, 5));
    ::SendMessageW(bar->m_hWnd, PBM_SETPOS, 5, 0);
    // With no range to divide by, the thumb goes to the left stop.
    EXPECT_EQ(bar->GetThumbCentre(), 9);
    ::SendMessageW(bar->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(70, 10));
    ::SendMessageW(bar->m_hWnd, WM_LBUTTONUP, 0, At(70, 10));
    ::ReleaseCapture();
    // The press at 70 changes nothing that can be measured: the filled amount is 0 and the range's
    // minimum 5 is added to it.
    EXPECT_EQ(::SendMessageW(bar->m_hWnd, PBM_GETPOS, 0, 0), 5);

    // The width of 18 equals the two stops of 9 pixels, so the track has length 0.
    QenoProgress* stub = Make<QenoProgress>(L"Stub");
    ::SendMessageW(stub->m_hWnd, PBM_SETPOS, 50, 0);
    EXPECT_EQ(stub->GetThumbCentre(), 9);
    ::SendMessageW(stub->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(12, 10));
    ::SendMessageW(stub->m_hWnd, WM_LBUTTONUP, 0, At(12, 10));
    ::ReleaseCapture();
    // The press replaces the 50 set above by the minimum, 0, since no point of an empty track
    // stands for any other value.
    EXPECT_EQ(::SendMessageW(stub->m_hWnd, PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(stub->GetThumbCentre(), 9);
}

TEST_F(SkinnedControls, DisabledProgressDrawsNoThumb)
{
    QenoProgress* on = Make<QenoProgress>(L"Bar");
    QenoProgress* off = Make<QenoProgress>(L"Off");
    EXPECT_TRUE(off->IsDisabled());
    // Both get the same position, so the two pictures should differ by the thumb alone.
    for (QenoProgress* bar : {on, off})
        ::SendMessageW(bar->m_hWnd, PBM_SETPOS, 50, 0);
    int w = 0, h = 0;
    std::vector<uint32_t> shown = Paint(on->m_hWnd, w, h);
    std::vector<uint32_t> hidden = Paint(off->m_hWnd, w, h);
    // The thumb's dark frame at its left edge, at mid height.
    const int y = h / 2, x = on->GetThumbRect().left;
    // The exact colour of the picture's frame is compared, so another picture for the normal thumb
    // needs a new value here.
    EXPECT_EQ(shown[y * w + x], 0x32363Cu);
    EXPECT_NE(hidden[y * w + x], 0x32363Cu);
    // Track and filled part are drawn either way.
    EXPECT_EQ(shown[y * w + 20], hidden[y * w + 20]);
    // Column 20 lies in the filled part, left of the thumb at 59. White would be the bare
    // background of the skin.
    EXPECT_NE(hidden[y * w + 20], 0xFFFFFFu);
}

TEST_F(SkinnedControls, CommonEditKeepsTheNumberItsTextSpells)
{
    // The edit and the spin are the host's own controls, found by their command numbers, so their
    // notices pass through a skinned parent.
    auto* edit = dynamic_cast<QenoCommonEdit*>(m_host.FindControl(60));
    ASSERT_NE(edit, nullptr);
    // The skinned parent reflects the edit's change notices back to it.
    ::SetWindowTextW(edit->m_hWnd, L"0042");
    EXPECT_EQ(edit->GetValue(), 42);
    ::SetWindowTextW(edit->m_hWnd, L"-5");
    // A text that is not a plain number leaves the last good one in place; the window still shows
    // the refused text.
    EXPECT_EQ(edit->GetValue(), 42);
    ::SetWindowTextW(edit->m_hWnd, L"");
    EXPECT_EQ(edit->GetValue(), 42);
    ::SetWindowTextW(edit->m_hWnd, L"999999999999999");
    // A number beyond 32 bits is held at the largest int32_t.
    EXPECT_EQ(edit->GetValue(), 2147483647);
    ::SetWindowTextW(edit->m_hWnd, L"0000000000000012");
    // The text has 16 characters and the first 15 are read, 14 zeros and the 1, so the final 2 is
    // lost.
    EXPECT_EQ(edit->GetValue(), 1);

    auto* field = dynamic_cast<QenoEdt*>(m_host.FindControl(62));
    ASSERT_NE(field, nullptr);
    wchar_t text[16] = {};
    ::GetWindowTextW(field->m_hWnd, text, 16);
    EXPECT_STREQ(text, L"Word");
    LOGFONTW font = {};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(field->m_hWnd, WM_GETFONT, 0, 0)), sizeof font, &font);
    // The font handle the edit answers with is resolved to its family name, which must be the one
    // of the skin's Label font.
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
}

TEST_F(SkinnedControls, SpinStepsItsBuddy)
{
    auto* edit = dynamic_cast<QenoCommonEdit*>(m_host.FindControl(60));
    auto* spin = dynamic_cast<QenoSpinCtrl*>(m_host.FindControl(61));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(spin, nullptr);
    ::SendMessageW(spin->m_hWnd, UDM_SETRANGE32, 0, 1000);
    ::SendMessageW(spin->m_hWnd, UDM_SETPOS32, 0, 500);
    RECT rc;
    ::GetClientRect(spin->m_hWnd, &rc);
    // The upper arrow fills the top half of the control and the lower one the rest, so a point
    // near either edge picks the direction. The native position of 500 in 0 to 1000 leaves room
    // for both.
    auto click = [&](bool up) {
        LPARAM at = At(rc.right / 2, up ? 2 : rc.bottom - 3);
        ::SendMessageW(spin->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(spin->m_hWnd, WM_LBUTTONUP, 0, at);
    };
    // Without a buddy the steps go nowhere.
    click(true);
    // The clicks reach the native control, but the value the class keeps stays 0.
    EXPECT_EQ(spin->GetValue(), 0);

    spin->SetBuddy(edit);
    spin->SetStep(5);
    edit->SetText(L"3");
    // Setting the text is enough to update the number, since the change notice is reflected back
    // to the edit.
    EXPECT_EQ(edit->GetValue(), 3);
    click(false);
    // 3 - 5 would be -2; the step ends at 0.
    EXPECT_EQ(edit->GetValue(), 0);
    wchar_t text[16] = {};
    ::GetWindowTextW(edit->m_hWnd, text, 16);
    EXPECT_STREQ(text, L"0");
    edit->SetText(L"3");
    click(true);
    // The step starts from the number in the edit, 3 + 5 = 8, and not from the native position of
    // 500.
    EXPECT_EQ(edit->GetValue(), 8);
    EXPECT_EQ(spin->GetValue(), 8);
    ::GetWindowTextW(edit->m_hWnd, text, 16);
    EXPECT_STREQ(text, L"8");
}

// Pixels are held as 0xRRGGBB, so the shift is 16 for red, 8 for green and 0 for blue.
int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

TEST_F(SkinnedControls, ButtonWithOneImageIsHalfSeenAtRest)
{
    QenoButton* button = Make<QenoButton>(L"Single");
    int w = 0, h = 0;
    // DrawButton draws on a grey of 0x808080, which the expected values below rely on.
    std::vector<uint32_t> rest = DrawButton(button, 0, w, h);
    std::vector<uint32_t> pressed = DrawButton(button, ODS_SELECTED, w, h);
    // The 16 × 16 picture centred in 40 × 24.
    EXPECT_EQ(button->GetImageRect().x, 12);
    EXPECT_EQ(button->GetImageRect().y, 4);
    // A pixel inside the picture: at rest half way to the grey background,
    // pressed the picture itself, one pixel down and right.
    const int x = 16, y = 12;
    for (int shift : {0, 8, 16}) {
        // The pressed drawing supplies the picture's true colour, read one pixel down and right to
        // undo its shift.
        int image = Channel(pressed[(y + 1) * w + x + 1], shift);
        // Half picture, half background: a channel of 200 gives (200 + 128) / 2 = 164. The
        // tolerance of 4 covers rounding in the blending.
        EXPECT_NEAR(Channel(rest[y * w + x], shift), (image + 128) / 2, 4) << shift;
    }
    EXPECT_NE(pressed[(y + 1) * w + x + 1], rest[(y + 1) * w + x + 1]);
    // Outside the picture the grey background.
    EXPECT_EQ(rest[0], 0x808080u);
}

TEST_F(SkinnedControls, CheckButtonTogglesWithoutOpeningItsUrl)
{
    QenoButton* check = Make<QenoButton>(L"Check");
    ASSERT_TRUE(check->IsCheckable());
    Click(check->m_hWnd);
    EXPECT_TRUE(check->GetCheck());
    // This button has a Url like Link below; being checkable, it toggles and leaves the address
    // alone.
    EXPECT_TRUE(g_opened.empty());
    int w = 0, h = 0;
    // Checked draws as pressed: the picture opaque.
    std::vector<uint32_t> checked = DrawButton(check, 0, w, h);
    std::vector<uint32_t> pressed = DrawButton(check, ODS_SELECTED, w, h);
    // The whole drawings are compared, so the shift of one pixel has to agree as well.
    EXPECT_EQ(checked, pressed);
    Click(check->m_hWnd);
    EXPECT_FALSE(check->GetCheck());
    std::vector<uint32_t> rest = DrawButton(check, 0, w, h);
    EXPECT_NE(rest, pressed);

    QenoButton* link = Make<QenoButton>(L"Link");
    Click(link->m_hWnd);
    // Checked fatally, because the next line reads the first entry.
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], L"Word");
    // A plain button has no check state to set.
    link->SetCheck(true, true);
    // SetCheck is ignored here, as the skin gives Link no check style.
    EXPECT_FALSE(link->GetCheck());
}

TEST_F(SkinnedControls, ButtonDoubleClickIsTwoPresses)
{
    QenoButton* button = Make<QenoButton>(L"Single");
    HWND h = button->m_hWnd;
    ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    ::SendMessageW(h, WM_LBUTTONUP, 0, At(5, 5));
    ::SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, At(5, 5));
    ::SendMessageW(h, WM_LBUTTONUP, 0, At(5, 5));
    // The second press of a fast pair arrives as WM_LBUTTONDBLCLK. If the button did not treat it
    // as a press, the second release would produce no command.
    EXPECT_EQ(Commands(), 2u);
}

TEST_F(SkinnedControls, ButtonAutoRepeatEndsOnAnEvenCount)
{
    // With a release after the fifth notice one more repeat follows, which makes 6; after the
    // fourth it stops at 4. So presses and releases stay paired whatever the moment of release.
    struct {
        size_t releaseAfter, repeated;
    } cases[] = {{5, 6}, {4, 4}};
    for (const auto& c : cases) {
        QenoButton* button = Make<QenoButton>(L"Single");
        button->SetAutoRepeat(true, 1);
        // The release is triggered by the size of this list, so it has to start empty in both
        // rounds.
        g_sent.clear();
        g_releaseAfter = c.releaseAfter;
        ::SendMessageW(button->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
        // Switched off right away, so a later command cannot post another release.
        g_releaseAfter = 0;
        // The native click on release comes on top of the repeated ones.
        EXPECT_EQ(Commands(), c.repeated + 1) << c.releaseAfter;
        // Every recorded message is checked and not just the commands, so nothing else may have
        // been sent in between.
        for (const Sent& s : g_sent) {
            EXPECT_EQ(s.wParam, MAKEWPARAM(70, BN_CLICKED));
            EXPECT_EQ(s.lParam, reinterpret_cast<LPARAM>(button->m_hWnd));
        }
    }
}

TEST_F(SkinnedControls, MenuButtonKnowsItsArrowZone)
{
    QenoButton* menu = Make<QenoButton>(L"Menu");
    // An 11 pixels wide arrow picture: a zone of 7 at the right edge.
    struct {
        // The zone covers the last 7 of 60 pixels, which makes 53 its first column and 52 the last
        // one outside.
        int x;
        bool hit;
    } presses[] = {{53, true}, {59, true}, {52, false}, {10, false}};
    for (const auto& p : presses) {
        ::SendMessageW(menu->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, 5));
        ::SendMessageW(menu->m_hWnd, WM_LBUTTONUP, 0, At(p.x, 5));
        // The flag is set anew by each press: the two hits come first, so the misses after them
        // show that it is cleared again.
        EXPECT_EQ(menu->IsArrowPressed(), p.hit) << p.x;
    }
}

TEST_F(SkinnedControls, ButtonWithoutRoomLaysOutAtTheNextDraw)
{
    QenoButton* empty = Make<QenoButton>(L"Empty");
    int w = 0, h = 0;
    // With a size of 0 × 0 the draw must get through without a layout and must not mark the
    // missing layout as done.
    DrawButton(empty, 0, w, h);
    EXPECT_FALSE(empty->IsLayoutValid());
    ::SetWindowPos(empty->m_hWnd, nullptr, 0, 0, 60, 24, SWP_NOZORDER | SWP_NOMOVE);
    // The draw after the change of size is what makes up for the layout.
    DrawButton(empty, 0, w, h);
    EXPECT_TRUE(empty->IsLayoutValid());
}

TEST_F(SkinnedControls, ComboBoxWithoutWindowSendsNothing)
{
    // No window is created, so the calls must work on the list alone, without a parent to tell.
    QenoComboBox combo;
    EXPECT_EQ(combo.AddString(L"one", 0), 0);
    EXPECT_EQ(combo.AddString(L"two", 5), 1);
    EXPECT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetCurSel(), -1);
    // The answer is the index now selected, unlike the slider's SetPos, which answers with the old
    // position.
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_STREQ(combo.GetSelText(), L"two");
    EXPECT_EQ(combo.FindItemData(0, 5), 1);
    // This removes the selected item, which would be told to a parent if there were one. The
    // answer is the number of items left.
    EXPECT_EQ(combo.DeleteString(1, 0), 1);
    EXPECT_EQ(combo.ResetContent(), 0);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(SkinnedControls, ComboBoxTellsItsParentOfMovedSelections)
{
    QenoComboBox* combo = Make<QenoComboBox>(L"Combo");
    // Items from the skin, the first selected; the height is the face's.
    EXPECT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_STREQ(combo->GetSelText(), L"Word");
    RECT rc;
    ::GetClientRect(combo->m_hWnd, &rc);
    // The skin asks for a height of 30; the 16 of the Square picture replaces it, while the width
    // stays.
    EXPECT_EQ(rc.bottom, 16);
    EXPECT_EQ(rc.right, 100);
    EXPECT_EQ(combo->SendMessageW(CB_GETCOUNT, 0, 0), 3);
    EXPECT_TRUE(g_sent.empty());

    // The notice has the layout of a native combo box: command number in the low word, code in the
    // high word.
    const WPARAM selChange = MAKEWPARAM(80, CBN_SELCHANGE);
    combo->SetCurSel(1);
    // A selection made by the program is silent, as with CB_SETCURSEL.
    EXPECT_TRUE(g_sent.empty());
    // Its text is the chosen item, as a list combo box answers; a buffer
    // of one character gets the end of the text alone.
    wchar_t text[16];
    const std::wstring chosen = combo->GetSelText();
    // An empty text would make the length checks below pass without proving anything.
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(::GetWindowTextLengthW(combo->m_hWnd), static_cast<int>(chosen.size()));
    EXPECT_EQ(::GetWindowTextW(combo->m_hWnd, text, 16), static_cast<int>(chosen.size()));
    EXPECT_EQ(chosen, text);
    // The count includes the terminator, so a buffer of 1 has no room for a character and the
    // answer is 0.
    EXPECT_EQ(::GetWindowTextW(combo->m_hWnd, text, 1), 0);
    EXPECT_STREQ(text, L"");
    // Deleting another item says nothing; the selected one moves it.
    EXPECT_EQ(combo->DeleteString(2, 0), 2);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(combo->DeleteString(1, 0), 1);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].wParam, selChange);
    EXPECT_EQ(g_sent[0].lParam, reinterpret_cast<LPARAM>(combo->m_hWnd));
    // One item is left, and it becomes the selection.
    EXPECT_EQ(combo->GetCurSel(), 0);

    // Choosing the selected entry again still tells; past the 128th nothing.
    g_sent.clear();
    // The popup's choices arrive as commands numbered from 1, so 1 stands for entry 0, which is
    // already selected.
    combo->SendMessageW(WM_COMMAND, 1, 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].wParam, selChange);
    combo->SendMessageW(WM_COMMAND, 129, 0);
    EXPECT_EQ(g_sent.size(), 1u);

    g_sent.clear();
    combo->ResetContent();
    // The first reset loses a selection and tells; the second finds none and stays silent.
    EXPECT_EQ(g_sent.size(), 1u);
    combo->ResetContent();
    EXPECT_EQ(g_sent.size(), 1u);
}

TEST_F(SkinnedControls, ComboBoxListOpensAboveNearTheBottom)
{
    // The frame's top is put 40 pixels above the end of the work area, so three entries have no
    // room below a box at its top.
    RECT work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(m_frame, nullptr, 0, work.bottom - 40, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    QenoComboBox* combo = Make<QenoComboBox>(L"Combo");
    ::SendMessageW(combo->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 5));
    // The press alone opens the list; no release is sent.
    EXPECT_TRUE(combo->IsDropped());
    QenoMenuWindow* popup = QenoMenuWindow::GetSharedPopup();
    // The popup is one window shared by its users, so it is asked for after the press and checked
    // before its handle is used.
    ASSERT_NE(popup, nullptr);
    RECT box, list;
    ::GetWindowRect(combo->m_hWnd, &box);
    ::GetWindowRect(popup->m_hWnd, &list);
    // The list ends exactly where the box begins, the same rule as the 912 to 960 case of
    // QenoComboListSpan.
    EXPECT_EQ(list.bottom, box.top);
    EXPECT_EQ(list.left, box.left);
    EXPECT_EQ(list.right, box.right);
    // Destroyed here so that the open popup does not live on into other tests.
    QenoMenuWindow::DestroySharedPopup();
}

TEST_F(SkinnedControls, GlassButtonRendersFacesPerSize)
{
    QenoBtn* unsized = Make<QenoBtn>(L"Unsized");
    // Without a size none of the four faces is rendered, and the draw below has to cope with the
    // null pointers.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(unsized->GetFace(i), nullptr);
    int w = 0, h = 0;
    DrawButton(unsized, 0, w, h);

    QenoBtn* glass = Make<QenoBtn>(L"Glass");
    ASSERT_NE(glass->GetFace(0), nullptr);
    Gdiplus::Bitmap* before = glass->GetFace(2);
    ::SetWindowPos(glass->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE);
    // Shrinking to nothing keeps the old face: the pointer is the same, so no face was rendered
    // for an empty size.
    EXPECT_EQ(glass->GetFace(2), before);
    ::SetWindowPos(glass->m_hWnd, nullptr, 0, 0, 40, 20, SWP_NOZORDER | SWP_NOMOVE);
    // After the button has grown back, the four faces must exist in the new size.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(glass->GetFace(i), nullptr);
        EXPECT_EQ(glass->GetFace(i)->GetWidth(), 40u);
        EXPECT_EQ(glass->GetFace(i)->GetHeight(), 20u);
    }
    // The hot face has the glow, the idle one not: they differ.
    std::vector<uint32_t> idle = DrawButton(glass, 0, w, h);
    // The checked look uses the hot face, so the pointer need not be moved to see it.
    glass->SetChecked(true);
    std::vector<uint32_t> checked = DrawButton(glass, 0, w, h);
    std::vector<uint32_t> checkedOff = DrawButton(glass, ODS_DISABLED, w, h);
    EXPECT_NE(idle, checked);
    // The checked look shows the hot face also while disabled (the text
    // aside, which a disabled button draws the same).
    EXPECT_EQ(checked, checkedOff);
    glass->SetChecked(false);
    std::vector<uint32_t> disabled = DrawButton(glass, ODS_DISABLED, w, h);
    EXPECT_NE(disabled, checkedOff);
    // A repeat of the same look asks for no repaint.
    ::ValidateRect(glass->m_hWnd, nullptr);
    glass->SetChecked(false);
    // The pending area was emptied by ValidateRect, so a remaining update area could only come
    // from the repeated call.
    EXPECT_FALSE(::GetUpdateRect(glass->m_hWnd, nullptr, FALSE));
}

TEST_F(SkinnedControls, GlassButtonFallsBackToItsNormalImage)
{
    struct {
        const wchar_t* name;
        // shift is the number of pixels by which the pressed picture moves; a background picture
        // stays in place.
        int shift;
    } cases[] = {{L"Pictured", 1}, {L"BackPictured", 0}};
    for (const auto& c : cases) {
        QenoBtn* glass = Make<QenoBtn>(c.name);
        int w = 0, h = 0;
        std::vector<uint32_t> rest = DrawButton(glass, 0, w, h);
        std::vector<uint32_t> pressed = DrawButton(glass, ODS_SELECTED, w, h);
        std::vector<uint32_t> disabled = DrawButton(glass, ODS_DISABLED, w, h);
        EXPECT_EQ(glass->GetImageRect().x, 12);
        // Inside the opaque 16 × 16 picture: the same picture in every state,
        // moved when pressed unless the style draws a background picture.
        for (int y = 6; y < 18; y += 5) {
            // The columns 14, 19 and 24 and the rows 6, 11 and 16 lie inside the picture, which
            // covers 12 to 27 and 4 to 19, even after a shift by one.
            for (int x = 14; x < 26; x += 5) {
                EXPECT_EQ(disabled[y * w + x], rest[y * w + x]) << x << "," << y;
                EXPECT_EQ(pressed[(y + c.shift) * w + x + c.shift], rest[y * w + x]) << x << "," << y;
            }
        }
    }
}

TEST_F(SkinnedControls, GlassButtonPassesSomeKeysToItsParent)
{
    QenoBtn* glass = Make<QenoBtn>(L"Glass");
    ::SendMessageW(glass->m_hWnd, WM_KEYDOWN, VK_F2, 0);
    ::SendMessageW(glass->m_hWnd, WM_KEYDOWN, 'A', 0);
    // Of the two keys F2 alone reaches the parent; the letter is not passed on.
    ASSERT_EQ(SentOf(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(SentOf(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>(VK_F2));
}

TEST_F(SkinnedControls, GlassButtonsShareTheArrowWhileAnyLives)
{
    // The host's own glass buttons hold the shared arrow already; these
    // stand alone under the frame with no other glass button around.
    m_host.DestroyWindow();
    // Destroying the host takes its glass buttons along, and the last of them lets go of the
    // arrow.
    EXPECT_EQ(QenoBtn::GetSharedArrow(), nullptr);
    QenoBtn first, second;
    // The host object is still handed to Create although its window is gone; the frame serves as
    // the parent window.
    ASSERT_NE(first.Create(&m_host, m_frame, nullptr, L"Glass"), nullptr);
    ASSERT_NE(second.Create(&m_host, m_frame, nullptr, L"Glass"), nullptr);
    ASSERT_NE(QenoBtn::GetSharedArrow(), nullptr);
    first.DestroyWindow();
    // One of two users is gone, so the arrow must stay for the other.
    EXPECT_NE(QenoBtn::GetSharedArrow(), nullptr);
    second.DestroyWindow();
    EXPECT_EQ(QenoBtn::GetSharedArrow(), nullptr);
    // After the count has dropped to zero, a new button has to load the arrow again and must not
    // find the old, released one.
    QenoBtn third;
    ASSERT_NE(third.Create(&m_host, m_frame, nullptr, L"Glass"), nullptr);
    EXPECT_NE(QenoBtn::GetSharedArrow(), nullptr);
    third.DestroyWindow();
}

// Hover needs an active window and the pointer's window: the frame shown,
// active and topmost for the test, the control above the host.
class HoverControls : public SkinnedControls {
protected:
    // The base comes first, since it makes the frame that is shown here.
    void SetUp() override
    {
        SkinnedControls::SetUp();
        ::SetWindowPos(m_frame, HWND_TOPMOST, 0, 0, 400, 300, SWP_SHOWWINDOW);
        ::SetActiveWindow(m_frame);
    }
    // The capture and the shown frame are global to the desktop, so both are given up before the
    // base closes the window.
    void TearDown() override
    {
        ::ReleaseCapture();
        ::ShowWindow(m_frame, SW_HIDE);
        SkinnedControls::TearDown();
    }
    // Brings the control above its siblings, because hovering depends on which window lies under
    // the pointer. The pending painting is finished at once, so it cannot mix with later checks.
    void Raise(HWND control)
    {
        ::SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ::UpdateWindow(m_frame);
    }
};

TEST_F(HoverControls, ButtonShowsItsHoverImageWhileThePointerIsOver)
{
    QenoButton* button = Make<QenoButton>(L"Hovered");
    Raise(button->m_hWnd);
    int w = 0, h = 0;
    std::vector<uint32_t> rest = DrawButton(button, 0, w, h);
    ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(5, 5));
    ASSERT_TRUE(button->IsHovering());
    // The button captures the mouse while hovered, which is how it gets the move that takes the
    // pointer outside.
    EXPECT_EQ(::GetCapture(), button->m_hWnd);
    std::vector<uint32_t> hovered = DrawButton(button, 0, w, h);
    // The 11 × 14 hover picture centred like the normal one would be, the
    // normal 16 × 16 one not drawn: their pixels differ at the normal's edge.
    EXPECT_NE(hovered, rest);
    // The hover picture starts at (40 - 11) / 2 = 14 and (24 - 14) / 2 = 5, so the point 12, 4,
    // the corner of the normal one, shows bare background.
    EXPECT_EQ(hovered[4 * w + 12], 0x808080u);
    EXPECT_NE(rest[4 * w + 12], 0x808080u);
    // Out over the frame: the normal picture again and the capture let go.
    ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(5, 200));
    EXPECT_FALSE(button->IsHovering());
    EXPECT_NE(::GetCapture(), button->m_hWnd);
    // The drawing must match the first one in every pixel, so nothing of the hover look is left.
    EXPECT_EQ(DrawButton(button, 0, w, h), rest);

    // Hover ends with the focus, disabling and deactivation as well.
    struct {
        UINT message;
        // For WM_ENABLE a FALSE means being disabled, and WA_INACTIVE means losing activation; the
        // other two messages need no value.
        WPARAM wParam;
    } cancels[] = {{WM_KILLFOCUS, 0}, {WM_CANCELMODE, 0}, {WM_ENABLE, FALSE}, {WM_ACTIVATE, WA_INACTIVE}};
    for (const auto& c : cancels) {
        ::ReleaseCapture();
        ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(5, 5));
        // Each round starts a fresh hover. If that failed, the check after the cancelling message
        // would prove nothing.
        ASSERT_TRUE(button->IsHovering()) << c.message;
        ::SendMessageW(button->m_hWnd, c.message, c.wParam, 0);
        EXPECT_FALSE(button->IsHovering()) << c.message;
    }
}

TEST_F(HoverControls, ComboBoxShowsItsHoverFaceWhileThePointerIsOver)
{
    QenoComboBox* combo = Make<QenoComboBox>(L"HoverCombo");
    Raise(combo->m_hWnd);
    int w = 0, h = 0;
    std::vector<uint32_t> rest = Paint(combo->m_hWnd, w, h);
    ::SendMessageW(combo->m_hWnd, WM_MOUSEMOVE, 0, At(5, 5));
    // The combo box uses the capture in the same way as the button, and it is the sign of hovering
    // read here.
    EXPECT_EQ(::GetCapture(), combo->m_hWnd);
    std::vector<uint32_t> hovered = Paint(combo->m_hWnd, w, h);
    EXPECT_NE(hovered, rest);
    ::SendMessageW(combo->m_hWnd, WM_MOUSEMOVE, 0, At(5, 200));
    EXPECT_NE(::GetCapture(), combo->m_hWnd);
    // Painted as at the start once the pointer has left.
    EXPECT_EQ(Paint(combo->m_hWnd, w, h), rest);
}

std::vector<UINT> g_relayed;
WNDPROC g_toolTipProc = nullptr;
LRESULT CALLBACK RecordingToolTipProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // lParam points to a MSG that is valid only during the call, so the message number is copied
    // out.
    if (message == TTM_RELAYEVENT)
        g_relayed.push_back(reinterpret_cast<const MSG*>(lParam)->message);
    // Passed on to the tooltip's own procedure, so it works as usual while being recorded.
    return ::CallWindowProcW(g_toolTipProc, hWnd, message, wParam, lParam);
}

TEST_F(SkinnedControls, ButtonRelaysMouseMessagesToItsToolTip)
{
    QenoButton* button = Make<QenoButton>(L"Hovered");
    // The window exists because the skin gives this button a ToolTip.
    ASSERT_NE(button->m_toolTipWindow, nullptr);
    g_relayed.clear();
    // The call answers with the procedure it replaces, which is needed for passing messages on and
    // for putting it back before the test ends.
    g_toolTipProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(button->m_toolTipWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingToolTipProc)));
    ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(5, 5));
    Click(button->m_hWnd);
    ::SendMessageW(button->m_hWnd, WM_KEYDOWN, VK_SPACE, 0);
    ::ReleaseCapture();
    ::SetWindowLongPtrW(button->m_toolTipWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_toolTipProc));
    // The key press sent after the click is missing from the list: mouse messages alone are
    // relayed, once each and in order.
    EXPECT_EQ(g_relayed, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    // The click itself still happened.
    EXPECT_EQ(Commands(), 1u);
}

TEST_F(SkinnedControls, GlassButtonWidensToItsText)
{
    const int roomy = Make<QenoBtn>(L"Roomy")->GetWidth();
    // A width of 90 already holds the text, so nothing is widened.
    EXPECT_EQ(roomy, 90);
    const int narrow = Make<QenoBtn>(L"Narrow")->GetWidth();
    // "Word" measures some 30 pixels, plus 6.
    EXPECT_GT(narrow, 20);
    EXPECT_LT(narrow, 60);
    // A menu button makes room for its arrow (the 11-pixel picture less 4).
    EXPECT_EQ(Make<QenoBtn>(L"NarrowMenu")->GetWidth(), narrow + 7);
    // A width the parent gives is left alone.
    EXPECT_EQ(Make<QenoBtn>(L"NarrowFilled")->GetWidth(), 10);
}

TEST_F(SkinnedControls, GlassButtonDrawsItsStateImages)
{
    QenoBtn* glass = Make<QenoBtn>(L"Pictured");
    // An opaque blue picture, easy to tell from the skin's. It is given to the button below and
    // not deleted here.
    Gdiplus::Bitmap* hover = new Gdiplus::Bitmap(16, 16, PixelFormat32bppARGB);
    Gdiplus::Graphics(hover).Clear(Gdiplus::Color(0xFF0000FF));
    // Slot 1 is the hover image. The slots for pressed and disabled stay empty, which brings the
    // fallbacks into play.
    glass->SetImage(1, hover);
    Gdiplus::Bitmap canvas(20, 20, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&canvas);
    graphics.Clear(Gdiplus::Color(0xFFFFFFFF));
    Gdiplus::Color c;
    // Pressed without a pressed image falls back to the hover one, cut to
    // the rectangle.
    glass->DrawStateImage(graphics, Gdiplus::RectF(2, 2, 8, 8), true, false);
    canvas.GetPixel(5, 5, &c);
    EXPECT_EQ(c.GetValue(), 0xFF0000FFu);
    // The rectangle ends before 10, while the uncut 16-pixel picture would reach 17, so this point
    // must stay white.
    canvas.GetPixel(12, 12, &c);
    EXPECT_EQ(c.GetValue(), 0xFFFFFFFFu);
    // Disabled without a disabled image: the normal one, which is not blue.
    glass->DrawStateImage(graphics, Gdiplus::RectF(2, 2, 8, 8), false, true);
    canvas.GetPixel(5, 5, &c);
    EXPECT_NE(c.GetValue(), 0xFF0000FFu);
    // Nothing fills the memory surface.
    EXPECT_EQ(glass->GetMemorySurface(), nullptr);
}

TEST_F(SkinnedControls, ThreeSliceAndMaskHelpers)
{
    // A 40-pixel picture: red ends, a green middle column at 20.
    Gdiplus::Bitmap picture(40, 6, PixelFormat32bppARGB);
    {
        // The block ends the Graphics before the picture is used, so its drawing is complete.
        Gdiplus::Graphics g(&picture);
        g.Clear(Gdiplus::Color(0xFFFF0000));
        Gdiplus::SolidBrush green(Gdiplus::Color(0xFF00FF00));
        g.FillRectangle(&green, 20, 0, 1, 6);
    }
    Gdiplus::Bitmap canvas(100, 10, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics g(&canvas);
        g.Clear(Gdiplus::Color(0xFFFFFFFF));
        // Nearest neighbour with half-pixel offset keeps the colours unmixed at the seams, which
        // lets the probes compare exact values.
        g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        QenoDrawThreeSlice(g, &picture, Gdiplus::Rect(0, 0, 100, 10));
    }
    Gdiplus::Color c;
    // The ends keep their width and the single green column fills what lies between: it shows at
    // 50 and still at 81. The picture's height of 6 is kept as well, so row 8 stays white.
    struct {
        int x, y;
        uint32_t colour;
    } probes[] = {{1, 2, 0xFFFF0000},  {17, 2, 0xFFFF0000}, {50, 2, 0xFF00FF00}, {81, 2, 0xFF00FF00},
                  {83, 2, 0xFFFF0000}, {98, 2, 0xFFFF0000}, {50, 8, 0xFFFFFFFF}};
    for (const auto& p : probes) {
        canvas.GetPixel(p.x, p.y, &c);
        EXPECT_EQ(c.GetValue(), p.colour) << p.x << "," << p.y;
    }

    // A 4 × 2 picture with two pixels of the background colour.
    HDC screen = ::GetDC(nullptr);
    // Compatible with the screen and not with a fresh memory context, which would give a bitmap of
    // one bit per pixel.
    HBITMAP source = ::CreateCompatibleBitmap(screen, 4, 2);
    HDC dc = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(dc, source);
    const COLORREF back = RGB(255, 0, 255), ink = RGB(10, 200, 30);
    for (int y = 0; y < 2; ++y) {
        // The condition holds at 0, 0, at 3, 0 and at 2, 1, so these points get the background
        // colour.
        for (int x = 0; x < 4; ++x)
            ::SetPixel(dc, x, y, (x + y) % 3 == 0 ? back : ink);
    }
    ::SelectObject(dc, old);
    // The source was taken out of its context just before, since a bitmap can be selected into one
    // context at a time.
    HBITMAP mask = QenoCreateMask(source, 4, 2, back);
    ASSERT_NE(mask, nullptr);
    BITMAP info;
    ::GetObjectW(mask, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    HDC maskDc = ::CreateCompatibleDC(screen);
    HGDIOBJ oldMask = ::SelectObject(maskDc, mask);
    old = ::SelectObject(dc, source);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // The same condition as in the filling loop; the two must be changed together.
            const bool background = (x + y) % 3 == 0;
            // Background pixels become white in the mask and the others black.
            EXPECT_EQ(::GetPixel(maskDc, x, y), background ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x << "," << y;
            // The source is changed too: its background turns black. That is the form needed for
            // drawing with AND by the mask and then OR by the picture.
            EXPECT_EQ(::GetPixel(dc, x, y), background ? RGB(0, 0, 0) : ink) << x << "," << y;
        }
    }
    ::SelectObject(dc, old);
    ::SelectObject(maskDc, oldMask);
    ::DeleteDC(maskDc);
    ::DeleteDC(dc);
    ::DeleteObject(mask);
    ::DeleteObject(source);
    ::ReleaseDC(nullptr, screen);
}

TEST_F(SkinnedControls, VistaPainterKeepsItsOutlinesPerRectangle)
{
    Gdiplus::Bitmap canvas(60, 30, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&canvas);
    QenoVistaBackGround painter;
    const RECT rect = {0, 0, 50, 24};
    painter.Draw(graphics, rect, false, true, true, 1.0f);
    painter.Draw(graphics, rect, true, true, true, 1.0f);
    // The two draws differ in the pressed state alone and share one set of outlines.
    EXPECT_EQ(painter.GetBuildCount(), 1);
    // The same size moved by one pixel: the outlines depend on the position as well, so they are
    // built again.
    const RECT moved = {1, 0, 51, 24};
    painter.Draw(graphics, moved, false, false, true, 1.0f);
    EXPECT_EQ(painter.GetBuildCount(), 2);
    // The tab has no inner border: the two differ below the top edge.
    Gdiplus::Bitmap a(60, 30, PixelFormat32bppARGB), b(60, 30, PixelFormat32bppARGB);
    QenoTabPaint tab;
    {
        // Both Graphics end with this block, before the pixels are compared.
        Gdiplus::Graphics ga(&a), gb(&b);
        ga.Clear(Gdiplus::Color(0xFFFFFFFF));
        gb.Clear(Gdiplus::Color(0xFFFFFFFF));
        QenoVistaBackGround face;
        face.Draw(ga, rect, false, false, true, 1.0f);
        tab.Draw(gb, rect, false, false, true, 1.0f);
    }
    Gdiplus::Color ca, cb;
    // Column 1 lies directly inside the left edge, where an inner border would run.
    a.GetPixel(1, 18, &ca);
    b.GetPixel(1, 18, &cb);
    EXPECT_NE(ca.GetValue(), cb.GetValue());
}

TEST_F(HoverControls, VistaFacesByStateAndStyle)
{
    QenoButtonVista* plain = Make<QenoButtonVista>(L"Vista");
    QenoButtonVista* flat = Make<QenoButtonVista>(L"VistaFlat");
    EXPECT_FALSE(plain->HasIdleFace());
    // The BS_MENU style in the skin sets VistaFlat apart; size and lack of text are the same, so
    // the drawings of the two can be compared directly.
    EXPECT_TRUE(flat->HasIdleFace());
    int w = 0, h = 0;
    // Collects three drawings in the order rest, hover, pressed. The capture is released before
    // the move so that hovering starts afresh, and again before the pressed drawing.
    auto looks = [&](QenoButtonVista* button) {
        std::vector<std::vector<uint32_t>> states;
        states.push_back(DrawButton(button, 0, w, h));
        Raise(button->m_hWnd);
        ::ReleaseCapture();
        ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(5, 5));
        EXPECT_TRUE(button->IsHovering());
        states.push_back(DrawButton(button, 0, w, h));
        ::ReleaseCapture();
        states.push_back(DrawButton(button, ODS_SELECTED, w, h));
        return states;
    };
    const auto p = looks(plain);
    const auto f = looks(flat);
    // At rest no face: the grey background everywhere.
    EXPECT_EQ(std::count(p[0].begin(), p[0].end(), 0x808080u), static_cast<long>(p[0].size()));
    EXPECT_NE(p[1], p[0]);
    EXPECT_NE(p[2], p[1]);
    // One step further each with the flat style.
    EXPECT_EQ(f[0], p[1]);
    EXPECT_EQ(f[1], p[2]);
    EXPECT_NE(f[2], f[1]);
}

TEST_F(HoverControls, VistaTextIsALinkOnlyWithAUrl)
{
    // Both buttons have the same text and size; the Url is the one difference.
    for (const wchar_t* name : {L"VistaLink", L"VistaPlain"}) {
        QenoButtonVista* button = Make<QenoButtonVista>(name);
        const bool link = std::wstring(name) == L"VistaLink";
        Raise(button->m_hWnd);
        int w = 0, h = 0;
        DrawButton(button, 0, w, h);
        // Read after the draw, when the text has been laid out.
        const QenoRectF& text = button->GetTextLayout().GetRect();
        int left = 0, right = 0;
        QenoLinkSpan(0, text.x, text.width, w, left, right);
        // A span of more than 10 pixels keeps the four probes at its ends apart.
        ASSERT_GT(right - left, 10);
        struct {
            int x;
            // Both borders are outside: the link begins at left + 1 and ends at right - 1.
            bool hover;
        } moves[] = {{left, false}, {left + 1, true}, {right - 1, true}, {right, false}};
        for (const auto& m : moves) {
            ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(m.x, 12));
            EXPECT_EQ(button->IsLinkHover(), link && m.hover) << m.x;
            if (link) {
                // Loading a system cursor again gives the same shared handle, so the handles can
                // be compared.
                EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, m.hover ? IDC_HAND : IDC_ARROW)) << m.x;
            }
        }
        ::SendMessageW(button->m_hWnd, WM_MOUSEMOVE, 0, At(left + 2, 12));
        const std::vector<uint32_t> after = DrawButton(button, 0, w, h);
        int amber = 0;
        // Counts pixels with strong red, medium green and little blue, the colour of a hovered
        // link. The grey background has equal channels and cannot match.
        for (uint32_t pixel : after)
            amber += ((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 120 && (pixel & 0xFF) < 80;
        // The pointer was put inside the span just before the draw, so the link must show some
        // amber and the plain text none.
        EXPECT_EQ(amber > 0, link) << amber;
        ::ReleaseCapture();
    }
}

TEST_F(SkinnedControls, VistaDisabledCheckShowsItsHoverImage)
{
    QenoButtonVista* check = Make<QenoButtonVista>(L"VistaCheck");
    int w = 0, h = 0;
    const std::vector<uint32_t> rest = DrawButton(check, 0, w, h);
    check->SetCheck(true, false);
    // Disabled and checked together: the check decides which picture is drawn.
    const std::vector<uint32_t> checkedOff = DrawButton(check, ODS_DISABLED, w, h);
    check->SetCheck(false, false);
    const std::vector<uint32_t> uncheckedOff = DrawButton(check, ODS_DISABLED, w, h);
    // Inside both pictures: the hover one while checked, the normal one else.
    const int x = 15, y = 8;
    // The point 15, 8 is inside the 11 × 14 hover picture, which starts at 14, 5, and inside the
    // normal one, which starts at 12, 4.
    EXPECT_NE(checkedOff[y * w + x], uncheckedOff[y * w + x]);
    // Without the check, being disabled does not change this pixel of the normal picture.
    EXPECT_EQ(uncheckedOff[y * w + x], rest[y * w + x]);
}

}  // namespace
