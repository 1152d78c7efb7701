/*
 * Shows one point of an element at a time and lets the user move it, in pixels or in the element's
 * measured values. SetImage and SetElement pick the element, falling back to the picture's ruler
 * when no drawing is selected, then SelectPoint and UpdateEnabled bring the controls into line.
 * ShowPoint loads the coordinates into m_x and m_y, which OnStep changes and writes back through
 * SetPoint. InPixels decides the coordinate system for reading and writing alike, so the two stay
 * matched.
 */
#include "Panels/WndSettingsVertex.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/settings/ProgramCodes.h"
#include "Qeno/QenoControls.h"
#include "Qeno/QenoUI.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

const int kCoordinateItems[] = {CWndSettingsVertex::kXEditId,  CWndSettingsVertex::kXMinusId,
                                CWndSettingsVertex::kXPlusId,  CWndSettingsVertex::kYEditId,
                                CWndSettingsVertex::kYMinusId, CWndSettingsVertex::kYPlusId,
                                CWndSettingsVertex::kApplyId};

// Holds 63 characters and a terminator. A null edit gives an empty string, which makes OnApply
// stop.
std::wstring ReadEdit(HWND edit)
{
    wchar_t text[64] = L"";
    if (edit != nullptr)
        ::GetWindowTextW(edit, text, 64);
    return text;
}

}  // namespace

HWND CWndSettingsVertex::Item(int id) const
{
    QenoWindowBase* control = FindControl(id);
    return control != nullptr ? control->m_hWnd : nullptr;
}

LRESULT CWndSettingsVertex::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    // By kind: FindText is also the name of a common-dialog macro.
    m_vertexText =
        static_cast<const QenoUiElementText*>(QenoUI::GetInstance()->FindElement(L"Vertex", QenoElementKind::Text));
    m_pixel = dynamic_cast<QenoButton*>(FindControl(kPixelId));
    if (m_pixel != nullptr)
        m_pixel->SetCheck(InPixels(), true);
    return 0;
}

// Without a configuration the coordinates are pixels.
bool CWndSettingsVertex::InPixels() const { return g_pConfiguration == nullptr || g_pConfiguration->m_nLocatePx != 0; }

// Starts again at the first point even when the element is the same. With a null image SelectPoint
// returns early, so the old label and numbers stay while UpdateEnabled disables the controls.
void CWndSettingsVertex::SetImage(CDTImage* image)
{
    m_image = image;
    m_element = nullptr;
    if (image != nullptr) {
        m_element = dynamic_cast<CDTDraw*>(image->GetSelected());
        if (m_element == nullptr)
            m_element = image->GetRuler();
    }
    SelectPoint(0);
    UpdateEnabled();
}

void CWndSettingsVertex::SetElement(CDTDraw* element)
{
    // Keeps the chosen point when the same element is announced again. The test comes before the
    // ruler fallback, so a null element resets the point to the first even if the ruler was
    // already current.
    if (element == m_element)
        return;
    m_element = element;
    if (m_element == nullptr && m_image != nullptr)
        m_element = m_image->GetRuler();
    SelectPoint(0);
    UpdateEnabled();
}

void CWndSettingsVertex::SelectPoint(int index)
{
    if (m_element == nullptr)
        return;
    const int count = m_element->GetPointCount();
    // Clamps to the existing points: with four points, index 9 becomes 3 and the label says 4. An
    // element with no points would give -1, which is raised to 0, and the coordinates are then not
    // read.
    m_point = index > count - 1 ? count - 1 : index;
    if (m_point < 0)
        m_point = 0;
    wchar_t label[96];
    std::swprintf(label, 96, L"%ls: %d", m_vertexText != nullptr ? m_vertexText->GetText() : L"Vertex", m_point + 1);
    if (QenoWindowBase* control = FindControl(kPointLabelId))
        control->SetWindowTextW(label);
    if (m_point < count)
        ShowPoint();
}

// With no picture or no element, editable stays false and the name label keeps its last text.
void CWndSettingsVertex::UpdateEnabled()
{
    bool editable = false;
    if (m_image != nullptr && m_element != nullptr) {
        if (QenoWindowBase* name = FindControl(kNameLabelId))
            name->SetWindowTextW(m_element->GetName() != nullptr ? m_element->GetName() : L"");
        const int kind = m_element->GetType();
        // A picture and a text are placed whole, with no points to edit.
        editable = kind != lensmark::kToolCodeClipart && kind != lensmark::kToolCodeText;
    }
    if (HWND next = Item(kNextId))
        ::EnableWindow(next, editable);
    for (int id : kCoordinateItems)
        if (HWND item = Item(id))
            ::EnableWindow(item, editable);
}

void CWndSettingsVertex::WriteNumber(HWND edit, float value)
{
    if (edit == nullptr)
        return;
    wchar_t text[64];
    std::swprintf(text, 64, L"%.3f", value);
    ::SetWindowTextW(edit, text);
}

void CWndSettingsVertex::ShowPoint()
{
    // Checked again here because the element may have lost points since m_point was chosen.
    if (m_element == nullptr || m_point < 0 || m_point >= m_element->GetPointCount())
        return;
    if (InPixels())
        m_element->GetPointPixel(m_point, &m_x, &m_y);
    else
        m_element->GetPointValue(m_point, &m_x, &m_y);
    WriteNumber(Item(kXEditId), m_x);
    WriteNumber(Item(kYEditId), m_y);
}

// A negative index means that every point may have moved; otherwise a change to another point is
// ignored.
void CWndSettingsVertex::RefreshIfCurrent(int index)
{
    if (index < 0 || index == m_point)
        ShowPoint();
}

bool CWndSettingsVertex::CanEdit() const
{
    return m_element != nullptr && m_image != nullptr && m_point >= 0 && m_point < m_element->GetPointCount();
}

void CWndSettingsVertex::SetPoint(float x, float y)
{
    if (InPixels())
        m_element->SetPointPixel(m_point, x, y);
    else
        m_element->SetPointValue(m_point, x, y);
}

// Steps by 1 in whichever system InPixels selects, starting from m_x and m_y and not from the edit
// texts. At 12.5, a step up in x gives 13.5 and the edit shows 13.500; a number typed there but
// not applied is replaced.
LRESULT CWndSettingsVertex::OnStep(WORD, WORD id, HWND, BOOL&)
{
    if (!CanEdit())
        return 0;
    switch (id) {
    case kXMinusId: m_x -= 1.0f; break;
    case kXPlusId: m_x += 1.0f; break;
    case kYMinusId: m_y -= 1.0f; break;
    default: m_y += 1.0f; break;
    }
    if (id == kXMinusId || id == kXPlusId)
        WriteNumber(Item(kXEditId), m_x);
    else
        WriteNumber(Item(kYEditId), m_y);
    SetPoint(m_x, m_y);
    return 0;
}

LRESULT CWndSettingsVertex::OnApply(WORD, WORD, HWND, BOOL&)
{
    if (!CanEdit())
        return 0;
    const std::wstring x = ReadEdit(Item(kXEditId));
    const std::wstring y = ReadEdit(Item(kYEditId));
    // One empty edit cancels the whole change, whereas a text without a leading number counts as
    // 0.
    if (x.empty() || y.empty())
        return 0;
    SetPoint(static_cast<float>(std::wcstod(x.c_str(), nullptr)), static_cast<float>(std::wcstod(y.c_str(), nullptr)));
    return 0;
}

LRESULT CWndSettingsVertex::OnPixel(WORD, WORD, HWND, BOOL&)
{
    if (m_pixel == nullptr)
        return 0;
    m_pixel->SetCheck(!m_pixel->GetCheck(), true);
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_nLocatePx = m_pixel->GetCheck() ? 1 : 0;
    // Must follow the configuration update, since InPixels reads the setting from there.
    ShowPoint();
    return 0;
}

LRESULT CWndSettingsVertex::OnNext(WORD, WORD, HWND, BOOL&)
{
    if (!CanEdit())
        return 0;
    const int n = m_element->GetPointCount();
    // Wraps round: after the last of four points, index 3, comes index 0.
    int j = m_point + 1 >= n ? 0 : m_point + 1;
    const CDTHandle* handle = m_element->GetHandle(j);
    if (handle == nullptr)
        return 0;
    // Midpoint handles are not points of their own.
    if (handle->IsSelected())
        j = j + 1 >= n ? 0 : j + 1;
    if (j != m_point)
        SelectPoint(j);
    return 0;
}
