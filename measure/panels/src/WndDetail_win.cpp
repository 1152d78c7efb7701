/*
 * Manages a set of tool panels that share one area, with one of them shown at a time, and hands
 * them the current picture and element. OnInit binds the panel members to their skin controls and
 * notes which panel starts out visible, so it has to run before a switch. ShowPanel swaps the
 * visible panel and then lets RefreshShown bring the new one up to date. SetElement also leads
 * there: the element's kind is looked up in a table, and the panel found is opened.
 */
#include "Panels/WndDetail.h"

#include "measure/elements/DTDraw.h"
#include "measure/elements/DTElementKinds.h"

// The order is a contract: OnInit attaches entry i to control kLength + i, and RefreshShown turns
// an id back into an index. For example, m_distance at index 2 answers to kLength + 2. A new
// measure needs its place here, a matching id and a larger bound in the loops that count to 9.
CWndDetail::MeasureList CWndDetail::Measures()
{
    return {{&m_length, &m_angle, &m_distance, &m_points, &m_curve, &m_circle, &m_ellipse, &m_rectangle, &m_area}};
}

LRESULT CWndDetail::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    m_ruler.AttachToControl(FindControl(kRuler), this);
    const MeasureList measures = Measures();
    for (int i = 0; i < 9; ++i)
        measures[i]->AttachToControl(FindControl(kLength + i), this);
    m_clipart.AttachToControl(FindControl(kClipart), this);
    m_text.AttachToControl(FindControl(kText), this);
    m_grid.AttachToControl(FindControl(kGrid), this);
    m_global.AttachToControl(FindControl(kGlobal), this);
    m_awb.AttachToControl(FindControl(kAwb), this);
    m_camera.AttachToControl(FindControl(kCamera), this);
    m_zoom.AttachToControl(FindControl(kZoom), this);
    m_vertex.AttachToControl(FindControl(kVertex), this);
    m_effect.AttachToControl(FindControl(kEffect), this);
    m_imageList.AttachToControl(FindControl(kImageList), this);
    m_imageTool.AttachToControl(FindControl(kImageTool), this);
    // The skin shows the zoom panel and hides the others.
    m_current = FindControl(kZoom);
    return 0;
}

void CWndDetail::ShowPanel(int id)
{
    if (m_current != nullptr && m_current->GetCommandId() == id) {
        // The ruler panel lays itself out anew for its current mode.
        if (id == kRuler)
            m_ruler.ShowLayout();
        return;
    }
    QenoWindowBase* panel = FindControl(id);
    // An unknown id or a panel without a window changes nothing, so m_current keeps naming the
    // panel on screen.
    if (panel == nullptr || panel->m_hWnd == nullptr || panel == m_current)
        return;

    // Hide and show in one batch, so the area never shows two panels or none.
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    // DeferWindowPos may return a different handle, or null on failure, so batch is reassigned
    // after each call. A null batch must not go to EndDeferWindowPos; the direct calls below take
    // over instead.
    HDWP batch = ::BeginDeferWindowPos(2);
    if (m_current != nullptr && m_current->m_hWnd != nullptr && batch != nullptr)
        batch = ::DeferWindowPos(batch, m_current->m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_HIDEWINDOW);
    if (batch != nullptr)
        batch = ::DeferWindowPos(batch, panel->m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_SHOWWINDOW);
    if (batch != nullptr) {
        ::EndDeferWindowPos(batch);
    } else {
        // Out of memory for the batch: one at a time still leaves one shown.
        if (m_current != nullptr && m_current->m_hWnd != nullptr)
            ::ShowWindow(m_current->m_hWnd, SW_HIDE);
        ::ShowWindow(panel->m_hWnd, SW_SHOWNA);
    }
    // Moved on only now, because the hiding steps above still need the old panel.
    m_current = panel;
    RefreshShown(id);
}

void CWndDetail::RefreshShown(int id)
{
    if (id == kRuler) {
        m_ruler.ShowLayout();
    } else if (id >= kLength && id <= kArea) {
        Measures()[id - kLength]->Refresh();
    } else if (id == kClipart) {
        m_clipart.Refresh();
    } else if (id == kText) {
        m_text.Refresh();
    } else if (id == kGrid) {
        m_grid.Refresh();
    } else if (id == kGlobal) {
        m_global.Refresh();
    } else if (id == kZoom) {
        m_zoom.Refresh();
    }
    // The camera, white-balance, point editor and effect panels follow
    // their own sources and need nothing here.
}

void CWndDetail::SetImage(CDTImage* image)
{
    m_ruler.SetImage(image);
    const MeasureList measures = Measures();
    for (int i = 0; i < 9; ++i)
        measures[i]->SetImage(image);
    m_clipart.SetImage(image);
    m_text.SetImage(image);
    m_grid.SetImage(image);
    m_global.SetImage(image);
    m_zoom.SetImage(image);
    m_vertex.SetImage(image);
    // The zoom panel takes the image once more, last of all.
    m_zoom.SetImage(image);
}

int CWndDetail::PanelOfKind(int kind)
{
    // A kind without a row gives 0, which SetElement takes as leaving the visible panel alone.
    const DTElementKind* row = DTFindElementKind(kind);
    return row != nullptr ? row->panel : 0;
}

void CWndDetail::SetElement(CDTDraw* element)
{
    const MeasureList measures = Measures();
    for (int i = 0; i < 9; ++i)
        measures[i]->SetElement(element);
    m_clipart.SetElement(element);
    m_text.SetElement(element);
    m_grid.SetElement(element);
    m_global.SetElement(element);
    m_vertex.SetElement(element);
    // Clearing the element is passed to the panels above but does not switch the view.
    if (element == nullptr)
        return;
    const int panel = PanelOfKind(element->GetType());
    if (panel != 0)
        ShowPanel(panel);
}

void CWndDetail::SetZoomImage(CDTImage* image)
{
    m_zoom.ShowZoom(image);
    m_vertex.ShowPoint();
}

void CWndDetail::OnElementChanged(int index)
{
    m_vertex.RefreshIfCurrent(index);
    const MeasureList measures = Measures();
    for (int i = 0; i < 9; ++i)
        measures[i]->RefreshValue();
}
