/*
 * Keeps a layer list and a row of style buttons in step with the drawing elements of one image.
 * Rows hold element pointers as their data, which is how a row is matched to its element. A row
 * click goes out to the image, while SetImage and Select bring a selection in and pass it to
 * SetElement, which refills the buttons. Style handlers read a button, hand the value to the
 * drawing surface together with the current element, and then update the shared configuration.
 */
#include "Panels/WndLayers.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/PanelMath.h"
#include "Qeno/QenoControls.h"
#include "Qeno/QenoPickers.h"

#include <cwchar>

namespace {

// Looked up anew on each call, and null when there is no panel frame, so callers test the result
// before use.
CDirectUI* Surface()
{
    CPanelFrame* frame = GetPanelFrame();
    return frame != nullptr ? frame->GetDirectUI() : nullptr;
}

}  // namespace

LRESULT CWndLayers::OnInit(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // A control that is absent or of another type leaves its pointer null here, which is why the
    // later code tests each button before touching it.
    m_hideButton = dynamic_cast<QenoButton*>(FindControl(kHideId));
    QenoWindowBase* remove = FindControl(kDeleteId);
    m_deleteButton = remove != nullptr ? remove->m_hWnd : nullptr;
    m_lineColor = dynamic_cast<CColorButton*>(FindControl(kLineColorId));
    m_penWeight = dynamic_cast<CWeightButton*>(FindControl(kPenWeightId));
    m_textColor = dynamic_cast<CColorButton*>(FindControl(kTextColorId));
    m_textSize = dynamic_cast<CFontButton*>(FindControl(kTextSizeId));
    if (g_pConfiguration != nullptr) {
        if (m_lineColor != nullptr)
            m_lineColor->SetColor(g_pConfiguration->m_nMeasureColor);
        if (m_penWeight != nullptr)
            m_penWeight->SetWeight(g_pConfiguration->m_nPenWeight);
        if (m_textColor != nullptr)
            m_textColor->SetColor(g_pConfiguration->m_nTextColor);
        if (m_textSize != nullptr)
            m_textSize->SetValue(g_pConfiguration->m_nTextWeight);
    }
    m_list.SetRowHeight(24);
    m_list.AttachToControl(FindControl(kListId), this);
    return OnGroupInit(message, wParam, lParam, handled);
}

// The null test on the element matters: without it, no selection would compare equal to an image
// that has no ruler.
bool CWndLayers::IsRuler(CDTElement* element) const
{
    return m_image != nullptr && element != nullptr && element == static_cast<CDTElement*>(m_image->GetRuler());
}

void CWndLayers::SetImage(CDTImage* image)
{
    // Rows are rebuilt when the image changes. A call with the same image just brings the
    // selection up to date, so elements added to it meanwhile need AddElement.
    if (image != m_image) {
        m_image = image;
        ::SendMessageW(m_list.m_hWnd, WM_LIST_REMOVEALL, 0, 0);
        if (image == nullptr)
            return;
        // The first entry of the element list is the image's own.
        for (int i = 1; i < image->GetChildCount(); ++i) {
            CDTElement* element = image->GetChild(i);
            m_list.AddItem(element->GetName(), nullptr, reinterpret_cast<LONG_PTR>(element), true);
        }
    }
    CDTElement* selected = m_image != nullptr ? m_image->GetSelected() : nullptr;
    ::SendMessageW(m_list.m_hWnd, WM_LIST_SELECTITEM, 1, reinterpret_cast<LPARAM>(selected));
    if (selected != m_element)
        SetElement(selected);
}

void CWndLayers::AddElement(CDTElement* element)
{
    if (element == nullptr)
        return;
    m_list.AddItem(element->GetName(), nullptr, reinterpret_cast<LONG_PTR>(element), true);
}

// The pointer serves purely as a search key for the row and is not dereferenced here.
void CWndLayers::RemoveElement(CDTElement* element) { m_list.RemoveItem(reinterpret_cast<LONG_PTR>(element)); }

// The list answers this message without notifying its parent, so a selection set here does not
// come back through OnListSelection. The 1 asks the list to scroll to the row.
void CWndLayers::Select(CDTElement* element)
{
    ::SendMessageW(m_list.m_hWnd, WM_LIST_SELECTITEM, 1, reinterpret_cast<LPARAM>(element));
    if (element != m_element)
        SetElement(element);
}

void CWndLayers::SetElement(CDTElement* element)
{
    m_element = element;
    RefreshButtons();
}

void CWndLayers::RefreshButtons()
{
    CDirectUI* surface = Surface();
    if (m_image == nullptr || surface == nullptr)
        return;
    // The cast also yields null for an element that is not a CDTDraw, so such an element is
    // handled like no selection: hide and delete are disabled and the surface defaults are shown.
    CDTDraw* draw = dynamic_cast<CDTDraw*>(m_element);
    if (m_element == nullptr || draw == nullptr) {
        if (m_hideButton != nullptr)
            m_hideButton->EnableWindow(FALSE);
        if (m_deleteButton != nullptr)
            ::EnableWindow(m_deleteButton, FALSE);
        if (m_lineColor != nullptr)
            m_lineColor->SetColor(surface->GetDefaultColor());
        if (m_penWeight != nullptr)
            m_penWeight->SetWeight(surface->m_nDefaultPenWeight);
        if (m_textColor != nullptr)
            m_textColor->SetColor(surface->m_clrDefaultText);
        if (m_textSize != nullptr)
            m_textSize->SetValue(surface->GetDefaultTextSize());
        return;
    }
    if (m_hideButton != nullptr) {
        m_hideButton->EnableWindow(TRUE);
        // A checked hide button stands for a hidden element, hence the negation.
        m_hideButton->SetCheck(!m_element->IsVisible(), true);
    }
    if (m_deleteButton != nullptr)
        ::EnableWindow(m_deleteButton, !IsRuler(m_element));
    if (m_lineColor != nullptr)
        m_lineColor->SetColor(draw->GetColor());
    if (m_penWeight != nullptr)
        m_penWeight->SetWeight(draw->GetLineWeight());
    if (m_textColor != nullptr)
        m_textColor->SetColor(draw->GetTextColor());
    if (m_textSize != nullptr)
        m_textSize->SetValue(draw->GetTextSize());
}

// A null m_element is passed on as it is. The measure colour is stored whatever is selected, and
// OnInit loads the line colour button from that same field.
LRESULT CWndLayers::OnLineColor(WORD, WORD, HWND, BOOL&)
{
    CDirectUI* surface = Surface();
    if (surface == nullptr || m_lineColor == nullptr)
        return 0;
    const uint32_t color = m_lineColor->GetColor();
    surface->SetColor(color, m_element);
    if (g_pConfiguration != nullptr) {
        if (IsRuler(m_element))
            g_pConfiguration->m_nRulerColor = color;
        g_pConfiguration->m_nMeasureColor = color;
    }
    return 0;
}

LRESULT CWndLayers::OnPenWeight(WORD, WORD, HWND, BOOL&)
{
    CDirectUI* surface = Surface();
    if (surface == nullptr || m_penWeight == nullptr)
        return 0;
    // The limited value goes to both the surface and the configuration, so the two agree even if
    // the button reports something out of range.
    const int weight = Panels::LimitWeight(m_penWeight->GetWeight());
    surface->SetPenWeight(weight, m_element);
    if (g_pConfiguration != nullptr) {
        if (IsRuler(m_element))
            g_pConfiguration->m_nRulerPenWeight = weight;
        g_pConfiguration->m_nPenWeight = weight;
    }
    return 0;
}

LRESULT CWndLayers::OnTextColor(WORD, WORD, HWND, BOOL&)
{
    CDirectUI* surface = Surface();
    if (surface == nullptr || m_textColor == nullptr)
        return 0;
    const uint32_t color = m_textColor->GetColor();
    surface->SetTextColor(color, m_element);
    if (g_pConfiguration != nullptr) {
        if (IsRuler(m_element))
            g_pConfiguration->m_nRulerTextColor = color;
        // Unlike the line colour, the general text colour changes just when nothing is selected;
        // restyling one element leaves it alone.
        if (m_element == nullptr)
            g_pConfiguration->m_nTextColor = color;
    }
    return 0;
}

LRESULT CWndLayers::OnTextSize(WORD, WORD, HWND, BOOL&)
{
    CDirectUI* surface = Surface();
    if (surface == nullptr || m_textSize == nullptr)
        return 0;
    // Text size passes through the same limit function as the pen weight.
    const int size = Panels::LimitWeight(m_textSize->GetValue());
    surface->SetTextSize(size, m_element);
    if (g_pConfiguration != nullptr) {
        if (IsRuler(m_element))
            g_pConfiguration->m_nRulerWeight = size;
        if (m_element == nullptr)
            g_pConfiguration->m_nTextWeight = size;
    }
    return 0;
}

LRESULT CWndLayers::OnHide(WORD, WORD, HWND, BOOL&)
{
    if (m_element == nullptr || m_hideButton == nullptr)
        return 0;
    const wchar_t* name = m_element->GetName();
    // The ruler is recognised by its name here, not by pointer as in IsRuler, so any element
    // called "Ruler" keeps its visibility.
    if (name != nullptr && std::wcscmp(name, L"Ruler") == 0)
        return 0;
    // Checked means hidden at present, so this branch shows the element and clears the check.
    if (m_hideButton->GetCheck()) {
        m_element->SetVisible(1);
        m_hideButton->SetCheck(false, true);
    } else {
        m_element->SetVisible(0);
        m_hideButton->SetCheck(true, true);
    }
    return 0;
}

// Works in two steps: flag elements through their list rows, then make a single removal call on
// the image. Both delete commands need a current element, even the one that ignores row selection.
void CWndLayers::RemoveMarked(bool selectedOnly)
{
    if (m_image == nullptr || m_element == nullptr)
        return;
    int marked = 0;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        CWndListEx::CItem* item = m_list.GetItem(row);
        CDTElement* listed = reinterpret_cast<CDTElement*>(item->m_data);
        for (int i = 0; i < m_image->GetChildCount(); ++i) {
            CDTElement* element = m_image->GetChild(i);
            // The row's pointer is compared with the image's present children before anything is
            // called on it, so a row without a matching child is passed over.
            if (element != listed)
                continue;
            if (!selectedOnly || item->m_selected) {
                element->SetRemoveFlag(1);
                ++marked;
            } else {
                // Clears a flag that may remain from an earlier pass, so unselected rows are not
                // taken along.
                element->SetRemoveFlag(0);
            }
        }
    }
    // With two of five rows selected, marked is 2 and null is passed, leaving the flags to name
    // the elements. With no row selected, marked is 0 and the current element is passed instead.
    m_image->RemoveElement(marked > 0 ? nullptr : m_element);
}

LRESULT CWndLayers::OnDelete(WORD, WORD, HWND, BOOL&)
{
    RemoveMarked(true);
    return 0;
}

LRESULT CWndLayers::OnDeleteAll(WORD, WORD, HWND, BOOL&)
{
    RemoveMarked(false);
    return 0;
}

LRESULT CWndLayers::OnListSelection(WORD, WORD, HWND, BOOL&)
{
    CWndListEx::CItem* current = m_list.GetCurrent();
    // The list also notifies when its current row is being removed, and at that moment there is no
    // current row.
    if (current == nullptr || m_image == nullptr)
        return 0;
    // m_element is left as it is here; it changes when SetImage or Select calls SetElement.
    m_image->SelectElement(reinterpret_cast<CDTElement*>(current->m_data));
    return 0;
}
