/*
 * Runs the settings panels for drawing defaults, the grid, text and clip art. Most settings live
 * twice, in g_pConfiguration and on the CDirectUI surface that draws with them, and the handlers
 * pass a change to both where they exist. SetImage, SetElement and Refresh work in the other
 * direction and bring the buttons back in line with the surface or the selected element. The
 * surface is looked up anew on each use, never stored, so a panel can outlive it or exist before
 * it.
 */
#include "Panels/WndSettingsView.h"

#include <atldlgs.h>

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTGrid.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Qeno/QenoControls.h"
#include "Qeno/QenoPickers.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"

#include <cwchar>

namespace {

// Null when there is no frame or the frame has no surface, so callers have to test the result.
CDirectUI* PanelSurface()
{
    CPanelFrame* frame = GetPanelFrame();
    return frame != nullptr ? frame->GetDirectUI() : nullptr;
}

// Accepts a null button, which lets callers pass the result of a cast straight in.
void Check(QenoButton* button, bool on)
{
    if (button != nullptr)
        button->SetCheck(on, true);
}

}  // namespace

// ---- Global -------------------------------------------------------------

LRESULT CWndSettingsGlobal::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    m_fill = dynamic_cast<QenoButton*>(FindControl(kFillId));
    m_result = dynamic_cast<QenoButton*>(FindControl(kResultId));
    m_plain = dynamic_cast<QenoButton*>(FindControl(kPlainEndsId));
    m_marked = dynamic_cast<QenoButton*>(FindControl(kMarkedEndsId));
    // The grid controls are filled from the configuration here and not by Refresh, which covers
    // the other four buttons.
    if (g_pConfiguration != nullptr) {
        if (auto* weight = dynamic_cast<CWeightButton*>(FindControl(kGridWeightId))) {
            weight->SetRange(kGridWeightMin, kGridWeightMax);
            weight->SetWeight(g_pConfiguration->m_nGridWeight);
        }
        if (auto* color = dynamic_cast<CColorButton*>(FindControl(kGridColorId)))
            color->SetColor(g_pConfiguration->m_nGridColor);
        Check(dynamic_cast<QenoButton*>(FindControl(kGridShowId)), g_pConfiguration->m_nGridShow != 0);
    }
    // The picture may have been opened before this panel, so it is fetched instead of waiting for
    // SetImage.
    if (CDirectUI* surface = PanelSurface())
        m_image = surface->GetImage();
    Refresh();
    return 0;
}

void CWndSettingsGlobal::SetImage(CDTImage* image)
{
    m_image = image;
    Refresh();
}

void CWndSettingsGlobal::SetElement(CDTDraw*) { Refresh(); }

// Reads the surface's defaults, not the configuration. If one of the four buttons or the surface
// is missing, none of them is updated.
void CWndSettingsGlobal::Refresh()
{
    CDirectUI* surface = PanelSurface();
    if (m_fill == nullptr || m_result == nullptr || m_plain == nullptr || m_marked == nullptr || surface == nullptr)
        return;
    // Zero means plain ends and other values marked ends, so exactly one of the two buttons is
    // checked.
    const bool marked = surface->GetDefaultLineCap() != 0;
    Check(m_marked, marked);
    Check(m_plain, !marked);
    Check(m_result, surface->m_bDefaultShowResult != 0);
    Check(m_fill, surface->m_bDefaultSolid != 0);
}

LRESULT CWndSettingsGlobal::OnFill(WORD, WORD, HWND, BOOL&)
{
    CDirectUI* surface = PanelSurface();
    if (surface == nullptr)
        return 0;
    // Flips the surface's default rather than the button's state, so a button that has fallen out
    // of step is corrected by the click.
    const int solid = surface->m_bDefaultSolid != 0 ? 0 : 1;
    Check(m_fill, solid != 0);
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_nSolid = solid;
    surface->SetSolid(solid, nullptr);
    return 0;
}

LRESULT CWndSettingsGlobal::OnResult(WORD, WORD, HWND, BOOL&)
{
    CDirectUI* surface = PanelSurface();
    if (surface == nullptr)
        return 0;
    const int show = surface->m_bDefaultShowResult != 0 ? 0 : 1;
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_nShowMeasureResult = show;
    Check(m_result, show != 0);
    surface->SetShowResult(show, nullptr);
    return 0;
}

// Serves both line end buttons and tells them apart by id. Setting both checks makes them act as a
// pair: clicking the one already on leaves it on. The choice is stored even when there is no
// surface.
LRESULT CWndSettingsGlobal::OnLineEnds(WORD, WORD id, HWND, BOOL&)
{
    const int cap = id == kMarkedEndsId ? 1 : 0;
    Check(m_plain, cap == 0);
    Check(m_marked, cap != 0);
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_nLineCap = cap;
    if (CDirectUI* surface = PanelSurface())
        surface->SetLineCap(cap, nullptr);
    return 0;
}

LRESULT CWndSettingsGlobal::OnGridWeight(WORD, WORD, HWND, BOOL&)
{
    auto* button = dynamic_cast<CWeightButton*>(FindControl(kGridWeightId));
    if (button == nullptr || g_pConfiguration == nullptr)
        return 0;
    const int weight = button->GetWeight();
    // The configured weight stands for the current one, so picking the same weight again does not
    // touch the surface.
    if (weight == g_pConfiguration->m_nGridWeight)
        return 0;
    if (CDirectUI* surface = PanelSurface())
        surface->SetGridWeight(weight);
    g_pConfiguration->m_nGridWeight = weight;
    return 0;
}

// Works like OnGridWeight: without a configuration the surface is not told either, as there is no
// old value to compare with.
LRESULT CWndSettingsGlobal::OnGridColor(WORD, WORD, HWND, BOOL&)
{
    auto* button = dynamic_cast<CColorButton*>(FindControl(kGridColorId));
    if (button == nullptr || g_pConfiguration == nullptr)
        return 0;
    const uint32_t color = button->GetColor();
    if (color == g_pConfiguration->m_nGridColor)
        return 0;
    if (CDirectUI* surface = PanelSurface())
        surface->SetGridColor(color);
    g_pConfiguration->m_nGridColor = color;
    return 0;
}

LRESULT CWndSettingsGlobal::OnGridShow(WORD, WORD, HWND, BOOL&)
{
    if (g_pConfiguration == nullptr)
        return 0;
    // The configuration holds the state being toggled, so it changes first and both the surface
    // and the button take the new value from it.
    g_pConfiguration->m_nGridShow = g_pConfiguration->m_nGridShow != 0 ? 0 : 1;
    if (CDirectUI* surface = PanelSurface())
        surface->ShowGrid(g_pConfiguration->m_nGridShow);
    Check(dynamic_cast<QenoButton*>(FindControl(kGridShowId)), g_pConfiguration->m_nGridShow != 0);
    return 0;
}

// ---- Grid ---------------------------------------------------------------

LRESULT CWndSettingsGrid::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    m_color = dynamic_cast<CVGAColorButton*>(FindControl(kColorId));
    if (CDirectUI* surface = PanelSurface()) {
        m_image = surface->GetImage();
        if (m_color != nullptr && surface->GetGrid() != nullptr)
            m_color->SetColor(surface->GetGrid()->GetColor());
    }
    // Without a factory the camera is cleared. The result of SetCamera is not needed here.
    SetCamera(g_pCameraFactory != nullptr ? g_pCameraFactory->GetCurrentCamera() : nullptr);
    return 0;
}

// Keeps the pointer without taking ownership and returns the camera's IsModelQ014 answer, or 0 for
// no camera.
int CWndSettingsGrid::SetCamera(CVelCamera* camera)
{
    m_camera = camera;
    return camera != nullptr ? camera->IsModelQ014() : 0;
}

void CWndSettingsGrid::SetImage(CDTImage* image)
{
    m_image = image;
    Refresh();
}

void CWndSettingsGrid::SetElement(CDTDraw*) { Refresh(); }

// Shows the grid's actual colour, which may have been changed from the global panel in the
// meantime. Without a grid the button keeps its colour.
void CWndSettingsGrid::Refresh()
{
    CDirectUI* surface = PanelSurface();
    if (m_color != nullptr && surface != nullptr && surface->GetGrid() != nullptr)
        m_color->SetColor(surface->GetGrid()->GetColor());
}

// Unlike the global panel's handler, this one does not compare with the old colour, and it reaches
// the surface even when there is no configuration.
LRESULT CWndSettingsGrid::OnColor(WORD, WORD, HWND, BOOL&)
{
    CDirectUI* surface = PanelSurface();
    if (m_color == nullptr || surface == nullptr)
        return 0;
    const uint32_t color = m_color->GetColor();
    surface->SetGridColor(color);
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_nGridColor = color;
    return 0;
}

// ---- Text and clip art ----------------------------------------------------

CDirectUI* CWndSettingsText::Surface() const { return PanelSurface(); }

// Start-up steps common to the text and clip art panels. Without a surface just the lock button is
// found, and picture and element are left for SetImage and SetElement.
void CWndSettingsText::InitShared()
{
    m_lock = dynamic_cast<QenoButton*>(FindControl(kLockId));
    CDirectUI* surface = Surface();
    if (surface == nullptr)
        return;
    m_image = surface->GetImage();
    CDTDraw* element = m_image != nullptr ? dynamic_cast<CDTDraw*>(m_image->GetSelected()) : nullptr;
    // Refresh runs only if the selection differs from m_element. A selected object that is not a
    // CDTDraw counts as no selection.
    if (element != m_element) {
        m_element = element;
        Refresh();
    }
}

LRESULT CWndSettingsText::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    InitShared();
    return 0;
}

// A null picture also clears the element. The picture is stored even when the element stays the
// same.
void CWndSettingsText::SetImage(CDTImage* image)
{
    m_image = image;
    CDTDraw* element = image != nullptr ? dynamic_cast<CDTDraw*>(image->GetSelected()) : nullptr;
    if (element != m_element) {
        m_element = element;
        Refresh();
    }
}

void CWndSettingsText::SetElement(CDTDraw* element)
{
    if (element == m_element)
        return;
    m_element = element;
    Refresh();
}

// With no element the lock button is disabled but keeps its last check mark.
void CWndSettingsText::Refresh()
{
    if (m_lock == nullptr)
        return;
    ::EnableWindow(m_lock->m_hWnd, m_element != nullptr);
    if (Surface() != nullptr && m_element != nullptr)
        m_lock->SetCheck(m_element->GetLocked() != 0, true);
}

LRESULT CWndSettingsText::OnLock(WORD, WORD, HWND, BOOL&)
{
    if (Surface() == nullptr || m_element == nullptr)
        return 0;
    m_element->SetLocked(m_element->GetLocked() != 0 ? 0 : 1);
    Check(m_lock, m_element->GetLocked() != 0);
    return 0;
}

LRESULT CWndSettingsText::OnApply(WORD, WORD, HWND, BOOL&)
{
    QenoWindowBase* edit = FindControl(kEditId);
    if (edit == nullptr)
        return 0;
    // Emptied first so that a failed read looks like an empty edit and not like the text applied
    // before. Longer texts are cut to kTextChars - 1 characters.
    m_text[0] = L'\0';
    ::GetWindowTextW(edit->m_hWnd, m_text, kTextChars);
    if (m_text[0] == L'\0')
        return 0;
    if (CDirectUI* surface = Surface())
        surface->SetToolText(m_text);
    return 0;
}

LRESULT CWndSettingsClipart::OnInitClipart(UINT, WPARAM, LPARAM, BOOL&)
{
    m_lock = dynamic_cast<QenoButton*>(FindControl(kLockId));
    // Attached before InitShared, so the preview works even when there is no surface yet.
    m_preview.AttachToControl(FindControl(kPreviewId), this);
    InitShared();
    return 0;
}

LRESULT CWndSettingsClipart::OnBrowse(WORD, WORD, HWND, BOOL&)
{
    WTL::CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, CWndIcon::kDialogFilter, ::GetActiveWindow());
    // The path lies in the dialog object and lasts only until this handler returns. Cancelling
    // leaves the current clip art in place.
    if (dialog.DoModal() == IDOK)
        SetClipartFile(dialog.m_szFileName);
    return 0;
}

// Hands the file to the surface, its name to the label and its full path to the preview. A null
// path changes nothing, and a missing receiver does not hold up the others.
void CWndSettingsClipart::SetClipartFile(const wchar_t* path)
{
    if (path == nullptr)
        return;
    if (CDirectUI* surface = Surface())
        surface->SetClipartFile(path);
    const wchar_t* name = path;
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    // Shows just the last part, so "C:\art\cat.png" becomes "cat.png". A path without a backslash
    // is shown whole, as is one under four characters: "C:\" would otherwise leave an empty label.
    if (slash != nullptr && std::wcslen(path) >= 4)
        name = slash + 1;
    if (QenoWindowBase* label = FindControl(kFileNameId)) {
        // Skinned labels keep their own copy of the text and lay it out anew.
        ::SetWindowTextW(label->m_hWnd, name);
        label->m_text = name;
        ::InvalidateRect(label->m_hWnd, nullptr, TRUE);
    }
    // Sent and not posted: the preview handles the message before this returns, while path is
    // still valid. A posted message could arrive after the dialog in OnBrowse is gone.
    if (m_preview.m_hWnd != nullptr)
        ::SendMessageW(m_preview.m_hWnd, WM_ICON_LOADIMAGE, 0, reinterpret_cast<LPARAM>(path));
}
