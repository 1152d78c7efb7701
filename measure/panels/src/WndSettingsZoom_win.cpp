/*
 * Shows and changes the zoom of one image, and adds play, pause and seek controls when that image
 * is a video. SetImage stores the image and updates the zoom, size and video parts from it. The
 * slider works the other way and writes its position into the image. Videos are not stored here:
 * BuiltVideo asks the registered video source anew for each action, so the buttons do nothing once
 * the video is no longer found. OnInit has to run first for the controls to be filled.
 */
#include "Panels/WndSettingsView.h"

#include "Panels/SettingsMath.h"

#include "measure/elements/DTImage.h"
#include "Qeno/QenoControls.h"
#include "measure/settings/ProgramCodes.h"

#include <commctrl.h>

#include <cwchar>
#include <string>

// The panel constructed last, or null once that one is destroyed.
CWndSettingsZoom* g_pSettingsZoom = nullptr;

namespace {

// Null until SetZoomVideoSource is called, and BuiltVideo then reports no video.
CZoomVideoSource* g_videoSource = nullptr;

void SetLabel(HWND label, const wchar_t* text)
{
    if (label != nullptr)
        ::SetWindowTextW(label, text);
}

void Show(HWND window, bool show)
{
    if (window != nullptr)
        ::ShowWindow(window, show ? SW_SHOW : SW_HIDE);
}

}  // namespace

void SetZoomVideoSource(CZoomVideoSource* source) { g_videoSource = source; }

CZoomVideoSource* GetZoomVideoSource() { return g_videoSource; }

CWndSettingsZoom::CWndSettingsZoom() { g_pSettingsZoom = this; }

// Clears the global only while it still points here, because a panel constructed later may have
// replaced it.
CWndSettingsZoom::~CWndSettingsZoom()
{
    // A player still running must not reach a panel that is gone.
    if (g_pSettingsZoom == this)
        g_pSettingsZoom = nullptr;
}

// Gives null for a control that is not there, which SetLabel and Show accept.
HWND CWndSettingsZoom::Item(int id) const
{
    QenoWindowBase* control = FindControl(id);
    return control != nullptr ? control->m_hWnd : nullptr;
}

LRESULT CWndSettingsZoom::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    m_slider = dynamic_cast<QenoSlider*>(FindControl(kSliderId));
    if (m_slider != nullptr) {
        m_slider->SetRange(kSliderMin, kSliderMax, true);
        // Slider positions are hundredths of the zoom factor, so 100 is a zoom of 1.0.
        m_slider->SetPos(100);
    }
    m_zoomLabel = Item(kZoomLabelId);
    m_sizeLabel = Item(kSizeLabelId);
    m_play = Item(kPlayId);
    m_pause = Item(kPauseId);
    m_timeLabel = Item(kTimeLabelId);
    m_position = dynamic_cast<QenoProgress*>(FindControl(kPositionId));
    if (m_position != nullptr) {
        ::SendMessageW(m_position->m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        ::SendMessageW(m_position->m_hWnd, PBM_SETPOS, 0, 0);
    }
    return 0;
}

// Brings slider and label in line with the image's zoom. Null stands for the panel's own image; a
// call for some other image is ignored, so it can't overwrite the values on display.
void CWndSettingsZoom::ShowZoom(CDTImage* image)
{
    if (m_image == nullptr || (image != nullptr && image != m_image))
        return;
    const double zoom = m_image->GetZoom();
    if (m_slider != nullptr)
        m_slider->SetPos(Panels::ZoomSliderPosition(zoom));
    std::swprintf(m_zoomText, 32, L"%ls", Panels::ZoomLabel(zoom).c_str());
    SetLabel(m_zoomLabel, m_zoomText);
}

// Writes the size as "640 x 480", or hides the label when there is no image or one side is not
// positive.
void CWndSettingsZoom::ShowSize()
{
    const int width = m_image != nullptr ? m_image->GetWidth() : 0;
    const int height = m_image != nullptr ? m_image->GetHeight() : 0;
    if (width > 0 && height > 0) {
        wchar_t text[32];
        std::swprintf(text, 32, L"%d x %d", width, height);
        SetLabel(m_sizeLabel, text);
        Show(m_sizeLabel, true);
    } else {
        Show(m_sizeLabel, false);
    }
}

void CWndSettingsZoom::ShowImageSize()
{
    ShowSize();
    if (m_image != nullptr)
        ShowZoom(nullptr);
}

void CWndSettingsZoom::Refresh()
{
    if (m_image != nullptr)
        ShowZoom(nullptr);
}

void CWndSettingsZoom::SetImage(CDTImage* image)
{
    // The same image again updates nothing; a change inside it has to come through ShowImageSize,
    // Refresh or ShowVideo.
    if (image == m_image)
        return;
    // Set before the calls below, which all read m_image. With null, ShowZoom returns early and
    // the last zoom text stays, while the size and the video controls are hidden.
    m_image = image;
    ShowZoom(nullptr);
    ShowSize();
    ShowVideo();
}

void CWndSettingsZoom::ShowVideo()
{
    CZoomVideo* video = BuiltVideo();
    const bool isVideo = video != nullptr;
    if (isVideo) {
        std::swprintf(m_timeText, 32, L"%ls", Panels::VideoLengthText(video->GetDuration()).c_str());
        SetLabel(m_timeLabel, m_timeText);
        // BuiltVideo has returned a video, so g_videoSource can't be null here. The item is
        // disabled for the manager's own video.
        if (HWND item = Item(kItem1Id))
            ::EnableWindow(item, video != g_videoSource->GetManagerVideo());
    }
    Show(m_timeLabel, isVideo);
    Show(m_position != nullptr ? m_position->m_hWnd : nullptr, isVideo);
    Show(m_play, isVideo);
    Show(m_pause, isVideo);
}

// Returns the image's video only when its graph is built, and null otherwise, so callers need a
// single test before they play, pause or seek.
CZoomVideo* CWndSettingsZoom::BuiltVideo() const
{
    if (m_image == nullptr || g_videoSource == nullptr)
        return nullptr;
    CZoomVideo* video = g_videoSource->FindVideo(m_image);
    return video != nullptr && video->IsGraphBuilt() ? video : nullptr;
}

LRESULT CWndSettingsZoom::OnSliderPosition(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    if (m_slider == nullptr || reinterpret_cast<HWND>(lParam) != m_slider->m_hWnd) {
        // Leaves the messages of other senders to the remaining handlers.
        handled = FALSE;
        return 0;
    }
    if (m_image == nullptr)
        return 0;
    // A position of 150 gives a zoom of 1.5.
    const float zoom = static_cast<float>(static_cast<int>(wParam) / 100.0);
    m_image->SetZoom(lensmark::kZoomFree, zoom);
    // The label takes the value just sent, so this method has no need to set the slider the user
    // is moving.
    std::swprintf(m_zoomText, 32, L"%ls", Panels::ZoomLabel(zoom).c_str());
    SetLabel(m_zoomLabel, m_zoomText);
    return 0;
}

LRESULT CWndSettingsZoom::OnSetPosition(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (m_position != nullptr)
        ::SendMessageW(m_position->m_hWnd, PBM_SETPOS, wParam, 0);
    return 0;
}

// Seeks when the progress bar reports a new thumb position, which sits in the high word of wParam.
// Other scroll codes are ignored, and so is the position when no built video exists.
LRESULT CWndSettingsZoom::OnHScroll(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    if (m_position == nullptr || reinterpret_cast<HWND>(lParam) != m_position->m_hWnd) {
        handled = FALSE;
        return 0;
    }
    if (LOWORD(wParam) != SB_THUMBPOSITION)
        return 0;
    if (CZoomVideo* video = BuiltVideo())
        video->Seek(HIWORD(wParam));
    return 0;
}

LRESULT CWndSettingsZoom::OnPlay(WORD, WORD, HWND, BOOL&)
{
    if (CZoomVideo* video = BuiltVideo())
        video->Play();
    return 0;
}

LRESULT CWndSettingsZoom::OnPause(WORD, WORD, HWND, BOOL&)
{
    if (CZoomVideo* video = BuiltVideo())
        video->Pause();
    return 0;
}
