/*
 * Drives nine measurement settings panels from one base class, each described by a Kind row with
 * its layout, element types and unit fields. SetImage and SetElement choose the element, and
 * Refresh copies its state into the controls. User commands go the other way through OnCommand to
 * the element. Without a selected element the controls show and change the defaults that new
 * elements take.
 */
#include "Panels/WndSettingsMeasure.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTAngleMath.h"
#include "measure/elements/DTCircleMath.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTMeasure.h"
#include "measure/elements/DirectUI.h"
#include "Qeno/QenoControls.h"

#include <cstdio>

namespace {

// Angle units are codes 5 and 6; the angle combo lists them from index 0.
const int kAngleUnitBase = 5;

}  // namespace

CWndSettingsMeasure::CWndSettingsMeasure(const Kind& kind) : m_kind(kind) {}

QenoButton* CWndSettingsMeasure::Button(int id)
{
    // Id 0 means the panel's layout has no such button.
    return id != 0 ? dynamic_cast<QenoButton*>(FindControl(id)) : nullptr;
}

// Looked up afresh on each use; it is null until the render panel has handed its surface to the
// frame.
CDirectUI* CWndSettingsMeasure::Surface() const
{
    CPanelFrame* frame = GetPanelFrame();
    return frame != nullptr ? frame->GetDirectUI() : nullptr;
}

bool CWndSettingsMeasure::IsOwnKind(const CDTDraw* element) const
{
    if (element == nullptr)
        return false;
    const int type = element->GetType();
    // Two types can share a panel: the circle panel accepts 6 and 7. An otherKind of 0 means there
    // is no second type.
    return type == m_kind.kind || (m_kind.otherKind != 0 && type == m_kind.otherKind);
}

LRESULT CWndSettingsMeasure::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    m_lock = Button(kLockId);
    m_result = Button(ResultId());
    m_fill = Button(FillId());
    m_marked = Button(MarkedEndsId());
    m_plain = Button(PlainEndsId());
    m_pointEditor = Button(PointEditorId());
    m_unit = dynamic_cast<QenoComboBox*>(FindControl(kUnitId));
    m_value = m_hWnd != nullptr ? ::GetDlgItem(m_hWnd, kValueId) : nullptr;
    // Picks up an element that was selected before this panel was created.
    if (CDirectUI* surface = Surface()) {
        CDTImage* image = surface->GetImage();
        CDTDraw* element = image != nullptr ? dynamic_cast<CDTDraw*>(image->GetSelected()) : nullptr;
        m_image = image;
        if (element != m_element) {
            m_element = element;
            Refresh();
        }
    }
    return 0;
}

void CWndSettingsMeasure::SetImage(CDTImage* image)
{
    m_image = image;
    CDTDraw* element = image != nullptr ? dynamic_cast<CDTDraw*>(image->GetSelected()) : nullptr;
    if (element != m_element) {
        m_element = element;
        Refresh();
    }
}

void CWndSettingsMeasure::SetElement(CDTDraw* element)
{
    if (element == m_element)
        return;
    m_element = element;
    Refresh();
}

void CWndSettingsMeasure::Refresh()
{
    // Lines have end buttons but no fill, ovals have fill but no ends, and closed shapes have
    // both.
    const bool lineEnds = m_kind.layout != kOval;
    const bool fill = m_kind.layout != kLine;
    // The code below uses these buttons without testing them, so nothing is refreshed until all
    // those the layout needs are found.
    if (m_lock == nullptr || m_result == nullptr || m_pointEditor == nullptr)
        return;
    if (lineEnds && (m_marked == nullptr || m_plain == nullptr))
        return;
    if (fill && m_fill == nullptr)
        return;

    // Locking and point editing need an element; the other controls also work on the defaults.
    const BOOL enable = m_element != nullptr ? TRUE : FALSE;
    ::EnableWindow(m_pointEditor->m_hWnd, enable);
    ::EnableWindow(m_lock->m_hWnd, enable);

    CDirectUI* surface = Surface();
    if (surface == nullptr)
        return;

    int showResult, lineCap, filled = 0;
    if (m_element != nullptr) {
        showResult = m_element->m_bShowResult;
        lineCap = m_element->GetLineCap();
        if (fill)
            filled = m_element->GetFilled();
        m_lock->SetCheck(m_element->GetLocked() != 0, true);
        if (m_unit != nullptr) {
            // The combo follows any element's unit; only the angle panel
            // keeps its angle units for angles alone.
            if (!m_kind.angle)
                m_unit->SetCurSel(m_element->GetUnit());
            else if (m_element->GetType() == m_kind.kind)
                m_unit->SetCurSel(m_element->GetUnit() - kAngleUnitBase);
        }
        RefreshValue();
    } else {
        // No element (a deleted one) shows no value.
        m_text[0] = 0;
        if (m_value != nullptr)
            ::SetWindowTextW(m_value, m_text);
        ShowUnitList();
        showResult = surface->m_bDefaultShowResult;
        lineCap = surface->GetDefaultLineCap();
        filled = surface->m_bDefaultSolid;
        // The unit codes 5 and 6 become list rows 0 and 1. The other panels leave the list's
        // selection as it is when there is no element.
        if (m_kind.angle && m_unit != nullptr && g_pConfiguration != nullptr)
            m_unit->SetCurSel(g_pConfiguration->m_nUnitAngle - kAngleUnitBase);
    }
    // The two buttons act as a pair, with exactly one checked.
    if (lineEnds) {
        m_marked->SetCheck(lineCap != 0, true);
        m_plain->SetCheck(lineCap == 0, true);
    }
    m_result->SetCheck(showResult != 0, true);
    if (fill)
        m_fill->SetCheck(filled != 0, true);
}

bool CWndSettingsMeasure::InPixels(const CDTDraw* element) const
{
    // Angles do not depend on calibration, so the angle panel is never in pixels.
    return element != nullptr && !m_kind.angle && element->ShownUnit() == DTUnitPixel;
}

void CWndSettingsMeasure::ShowUnitList()
{
    // An uncalibrated picture measures in its own pixels, which the list
    // does not hold: the value says "px" itself, and the list, which would
    // name a unit the value is not in, steps aside until a calibration.
    if (m_unit != nullptr && m_unit->m_hWnd != nullptr)
        ::ShowWindow(m_unit->m_hWnd, InPixels(m_element) ? SW_HIDE : SW_SHOW);
}

void CWndSettingsMeasure::RefreshValue()
{
    ShowUnitList();
    // The value text is rewritten only for the panel's own types; with another element the
    // previous text stays.
    if (!IsOwnKind(m_element))
        return;
    // A count of characters, not bytes, as swprintf expects.
    const size_t size = sizeof m_text / sizeof m_text[0];
    // Tested first so that an undefined measurement is not formatted as a number.
    if (!m_element->HasResult())
        DTFormatUndefined(m_text, static_cast<int>(size));
    else if (InPixels(m_element))
        std::swprintf(m_text, size, L"%.3f %ls", m_element->GetResult(), DTUnitName(DTUnitPixel));
    else if (m_kind.angle && m_element->GetUnit() == DTUnitDegreeMinSec)
        // The value reads in the unit the list beside it names.
        DTFormatAngle(m_text, static_cast<int>(size), m_element->GetResult(), DTUnitDegreeMinSec, false);
    else
        std::swprintf(m_text, size, L"%.3f", m_element->GetResult());
    if (m_value != nullptr)
        ::SetWindowTextW(m_value, m_text);
}

LRESULT CWndSettingsMeasure::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == kUnitId) {
        if (code == CBN_SELCHANGE)
            OnUnit();
        else
            handled = FALSE;
        return 0;
    }
    // FillId, MarkedEndsId and PlainEndsId are 0 where the layout lacks the button, so the tests
    // against 0 below keep a command with id 0 from matching them.
    if (id == kLockId)
        OnLock();
    else if (id == ResultId())
        OnResult();
    else if (id == FillId() && FillId() != 0)
        OnFill();
    else if (id == MarkedEndsId() && MarkedEndsId() != 0)
        OnLineEnds(1);
    else if (id == PlainEndsId() && PlainEndsId() != 0)
        OnLineEnds(0);
    else if (id == PointEditorId()) {
        if (CPanelFrame* frame = GetPanelFrame())
            frame->ShowPanel(kPointEditorPanel);
    } else
        handled = FALSE;
    return 0;
}

void CWndSettingsMeasure::OnLock()
{
    if (Surface() == nullptr || m_element == nullptr)
        return;
    if (m_kind.angle && m_image == nullptr)
        return;
    m_element->SetLocked(m_element->GetLocked() != 0 ? 0 : 1);
    // Reads the state back so that the button shows what the element really holds.
    if (m_lock != nullptr)
        m_lock->SetCheck(m_element->GetLocked() != 0, true);
}

void CWndSettingsMeasure::OnResult()
{
    CDirectUI* surface = Surface();
    if (surface == nullptr)
        return;
    // Flips the element's own flag, or the surface's default when nothing is selected. Only the
    // default is also written to the configuration.
    const int show = (m_element != nullptr ? m_element->m_bShowResult : surface->m_bDefaultShowResult) != 0 ? 0 : 1;
    if (m_element == nullptr && g_pConfiguration != nullptr)
        g_pConfiguration->m_nShowMeasureResult = show;
    if (m_result != nullptr)
        m_result->SetCheck(show != 0, true);
    surface->SetShowResult(show, m_element);
}

void CWndSettingsMeasure::OnFill()
{
    CDirectUI* surface = Surface();
    if (surface == nullptr)
        return;
    const int solid = (m_element != nullptr ? m_element->GetFilled() : surface->m_bDefaultSolid) != 0 ? 0 : 1;
    if (m_fill != nullptr)
        m_fill->SetCheck(solid != 0, true);
    // Written with or without a selected element, unlike the result and line end settings.
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_nSolid = solid;
    surface->SetSolid(solid, m_element);
}

// Sets a state instead of flipping it, so clicking the same button twice changes nothing: 1 is
// marked, 0 is plain.
void CWndSettingsMeasure::OnLineEnds(int cap)
{
    CDirectUI* surface = Surface();
    if (surface == nullptr)
        return;
    if (m_plain != nullptr)
        m_plain->SetCheck(cap == 0, true);
    if (m_marked != nullptr)
        m_marked->SetCheck(cap != 0, true);
    if (m_element == nullptr && g_pConfiguration != nullptr)
        g_pConfiguration->m_nLineCap = cap;
    surface->SetLineCap(cap, m_element);
}

void CWndSettingsMeasure::OnUnit()
{
    if (m_unit == nullptr)
        return;
    const int selection = m_unit->GetCurSel();
    // A negative index means that no row is selected.
    if (selection < 0)
        return;
    // Row 1 of the angle list is unit code 6; in the other panels the row is the code itself.
    const int unit = m_kind.angle ? selection + kAngleUnitBase : selection;
    // The Kind row holds pointers to members, so this one method writes the right unit field for
    // each panel, first in the configuration and then in the surface's defaults.
    if (g_pConfiguration != nullptr)
        g_pConfiguration->*m_kind.configUnit = unit;
    if (CDirectUI* surface = Surface())
        surface->*m_kind.surfaceUnit = unit;
    // An element of another type keeps its unit. Except on the angle panel, the refresh below then
    // sets the list back to that unit.
    if (IsOwnKind(m_element))
        m_element->SetUnit(unit);
    Refresh();
}

// Builds a constructor that only fills in the Kind row; the behaviour stays in the base class. The
// numbers for kind and other are compared with GetType().
#define LENSMARK_MEASURE_PANEL(Class, layout, kind, other, config, slot, angle)                                        \
    Class::Class() : CWndSettingsMeasure(Kind{layout, kind, other, &CConfiguration::config, &CDirectUI::slot, angle}) {}

// Each type from 1 to 10 belongs to exactly one row, so IsOwnKind accepts an element in a single
// panel class.
LENSMARK_MEASURE_PANEL(CWndSettingsLength, kLine, 1, 0, m_nUnitLength, m_nLengthUnit, false)
LENSMARK_MEASURE_PANEL(CWndSettingsAngle, kLine, 2, 0, m_nUnitAngle, m_nAngleUnit, true)
LENSMARK_MEASURE_PANEL(CWndSettingsDistance, kLine, 3, 0, m_nUnitDistance, m_nDistanceUnit, false)
LENSMARK_MEASURE_PANEL(CWndSettingsPoints, kLine, 4, 0, m_nUnitPoint, m_nPointUnit, false)
LENSMARK_MEASURE_PANEL(CWndSettingsCurve, kLine, 5, 0, m_nUnitCurve, m_nCurveUnit, false)
LENSMARK_MEASURE_PANEL(CWndSettingsCircle, kOval, 6, 7, m_nUnitCircle, m_nCircleUnit, false)
LENSMARK_MEASURE_PANEL(CWndSettingsEllipse, kOval, 8, 0, m_nUnitEllipse, m_nEllipseUnit, false)
LENSMARK_MEASURE_PANEL(CWndSettingsRectangle, kClosed, 9, 0, m_nUnitRectangle, m_nRectangleUnit, false)
LENSMARK_MEASURE_PANEL(CWndSettingsArea, kClosed, 10, 0, m_nUnitArea, m_nAreaUnit, false)
