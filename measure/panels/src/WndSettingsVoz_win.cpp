/*
 * Shows the choices of one camera in a combo box and sends the user's choice back to it. OnInit
 * finds the controls and hands the factory's current camera to SetCamera, and Refresh then fills
 * the combo box and enables what that camera can use. A camera with a format list offers its media
 * types; another one offers zoom steps, whose index is the subsample value. Picks from the list
 * and steps of the next button both end in ApplyOption, so the entry order made in Refresh has to
 * match what ApplyOption sends.
 */
#include "Panels/WndSettingsVoz.h"

#include "Qeno/QenoControls.h"
#include "Qeno/QenoUI.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraDS.h"
#include "measure/capture/VelCameraFactory.h"

#include <algorithm>
#include <cstdio>

namespace {

// The skin's text of that name, or the name itself.
std::wstring SkinText(const wchar_t* name)
{
    const QenoUiElement* element = QenoUI::GetInstance()->FindElement(name, QenoElementKind::Text);
    // The cast relies on the lookup having asked for the Text kind.
    return element != nullptr ? static_cast<const QenoUiElementText*>(element)->GetText() : name;
}

}  // namespace

LRESULT CWndSettingsVoz::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    // A missing control, or one of another class, gives null here, which the other methods test
    // for.
    m_option = dynamic_cast<QenoComboBox*>(FindControl(kOptionId));
    m_preview = dynamic_cast<QenoButton*>(FindControl(kPreviewId));
    // Comes last because it leads to Refresh, which works on the two controls found above.
    SetCamera(g_pCameraFactory != nullptr ? g_pCameraFactory->GetCurrentCamera() : nullptr);
    return 0;
}

LRESULT CWndSettingsVoz::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    m_textLayoutValid = false;
    LayoutControls(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

void CWndSettingsVoz::SetCamera(CVelCamera* camera)
{
    // The same camera again changes nothing, but null refreshes even when m_camera is null
    // already, so that the controls still get emptied and disabled.
    if (camera != m_camera || camera == nullptr) {
        m_camera = camera;
        Refresh();
    }
}

// Selects the entry for the camera's present subsample without refilling the list. With 3 options
// and a subsample of 5 it picks index 3, the last of the four zoom entries.
void CWndSettingsVoz::RefreshLimit()
{
    if (m_camera == nullptr || m_option == nullptr)
        return;
    m_option->SetCurSel(std::min(m_camera->GetOptionCount(), m_camera->GetSubSample()));
}

void CWndSettingsVoz::EnableItem(int id, bool enable)
{
    if (QenoWindowBase* item = FindControl(id))
        ::EnableWindow(item->m_hWnd, enable);
}

void CWndSettingsVoz::Refresh()
{
    if (m_option == nullptr)
        return;
    m_option->ResetContent();
    const bool present = m_camera != nullptr;
    ::EnableWindow(m_option->m_hWnd, present);
    // Presence of a camera decides first; the branches below then narrow this for cameras with too
    // few choices.
    for (int id : {kZoomId, kNextId, kPreviewId})
        EnableItem(id, present);
    if (!present)
        return;

    int selection = 0;
    CVelCameraDS* graph =
        m_camera->GetDeviceKind() == kFormatListKind ? dynamic_cast<CVelCameraDS*>(m_camera) : nullptr;
    if (graph != nullptr) {
        const int n = graph->GetMediaTypeCount();
        // A single format leaves nothing to step through or pick.
        EnableItem(kNextId, n > 1);
        ::EnableWindow(m_option->m_hWnd, n > 1);
        for (int i = 0; i < n; ++i) {
            const MediaTypeEntry* format = graph->GetMediaType(i);
            m_option->AddString(format->name, i);
            // Compares pointers, so both getters must hand out the same entry objects. If none
            // matches, the first entry stays selected.
            if (format == graph->GetCurrentMediaType())
                selection = i;
        }
    } else {
        const int n = m_camera->GetOptionCount();
        ::EnableWindow(m_option->m_hWnd, n > 0);
        // The list holds one entry more than the option count. With n = 3 the entries are Zoom1 to
        // Zoom4 at indexes 0 to 3, and the index is the subsample, one less than the number in the
        // name.
        m_option->AddString(SkinText(L"Zoom1").c_str(), 0);
        for (int i = 1; i <= n; ++i) {
            wchar_t name[32];
            std::swprintf(name, 32, L"Zoom%d", i + 1);
            m_option->AddString(SkinText(name).c_str(), i);
        }
        selection = std::min(m_camera->GetSubSample(), n);
    }
    // Has to follow the filling, since the index refers to the entries just added.
    m_option->SetCurSel(selection);
    if (m_preview != nullptr)
        m_preview->SetCheck(m_camera->GetEnablePreview() != 0, true);
}

// Sends a combo index to the camera, as a media type or as a subsample. A negative index, which
// stands for no selection, is dropped. With limitToFormats an index beyond the list falls back to
// the last format: 5 becomes 2 when there are 3.
void CWndSettingsVoz::ApplyOption(int selection, bool limitToFormats)
{
    if (m_camera == nullptr || selection < 0)
        return;
    if (m_camera->GetDeviceKind() == kFormatListKind) {
        if (CVelCameraDS* graph = dynamic_cast<CVelCameraDS*>(m_camera)) {
            if (limitToFormats)
                selection = std::max(std::min(selection, graph->GetMediaTypeCount() - 1), 0);
            graph->SelectMediaType(selection);
        }
        return;
    }
    m_camera->SetSubSample(std::min(m_camera->GetOptionCount(), selection));
}

LRESULT CWndSettingsVoz::OnOption(WORD, WORD, HWND, BOOL&)
{
    if (m_option != nullptr)
        ApplyOption(m_option->GetCurSel(), false);
    return 0;
}

// Steps to the following entry and wraps at the end: with 4 entries, index 3 goes to 0. The new
// index is applied directly, limited to the number of formats.
LRESULT CWndSettingsVoz::OnNext(WORD, WORD, HWND, BOOL&)
{
    if (m_option == nullptr)
        return 0;
    const int count = m_option->GetCount();
    if (count <= 0)
        return 0;
    int selection = m_option->GetCurSel() + 1;
    if (selection >= count)
        selection = 0;
    m_option->SetCurSel(selection);
    ApplyOption(selection, true);
    return 0;
}

LRESULT CWndSettingsVoz::OnPreview(WORD, WORD, HWND, BOOL&)
{
    if (m_preview == nullptr)
        return 0;
    // The button flips first and the camera then takes its new state, so without a camera the
    // button still changes.
    m_preview->SetCheck(!m_preview->GetCheck(), true);
    if (m_camera != nullptr)
        m_camera->SetEnablePreview(m_preview->GetCheck() ? 1 : 0);
    return 0;
}

LRESULT CWndSettingsVoz::OnZoom(WORD, WORD, HWND, BOOL&)
{
    if (m_camera == nullptr)
        return 0;
    if (CPanelFrame* frame = GetPanelFrame())
        frame->ShowPanel(kZoomPanel);
    return 0;
}
