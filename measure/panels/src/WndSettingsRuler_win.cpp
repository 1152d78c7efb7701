/*
 * Lets the user calibrate a picture from its ruler and set the ruler's unit, lock, reference
 * length and magnification, keeping the last values in g_pConfiguration. SetImage hands over the
 * picture and Refresh copies its state into the controls; the handlers go the other way, from
 * control to picture and configuration. OnInit has to find the controls first, since Refresh stops
 * without the lock button. A calibration runs through CalibrateWith and ends in MeasureIn, which
 * spreads the ruler's unit to the tools. m_text is one scratch buffer shared by the methods that
 * format numbers.
 */
#include "Panels/WndSettingsRuler.h"

#include "Panels/PanelMessage.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTMeasure.h"
#include "measure/elements/DirectUI.h"
#include "Qeno/QenoControls.h"

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>

namespace {

// Size of m_text in characters, terminator included, so edits are read with a limit of kTextChars
// - 1.
const int kTextChars = 256;

const int kCalibrationControls[] = {CWndSettingsRuler::kLockId,      CWndSettingsRuler::kCalibrateId,
                                    CWndSettingsRuler::kLengthId,    CWndSettingsRuler::kPowerId,
                                    CWndSettingsRuler::kPowerEditId, CWndSettingsRuler::kLoadId,
                                    CWndSettingsRuler::kSaveId};
const int kReferenceControls[] = {CWndSettingsRuler::kReferenceId, CWndSettingsRuler::kReferenceEditId};

// The leading number of a text; 0 when it does not start with one.
double LeadingNumber(const std::wstring& text) { return std::wcstod(text.c_str(), nullptr); }

}  // namespace

// The trailing parentheses zero the buffer, so m_text is a valid empty string before the first
// number is formatted.
CWndSettingsRuler::CWndSettingsRuler() : m_text(new wchar_t[kTextChars]()) {}

CWndSettingsRuler::~CWndSettingsRuler() { delete[] m_text; }

// A control that is not found leaves its member null, and the other methods test for that before
// use. The 100 is just a starting text; nothing is calibrated until the button is pressed.
LRESULT CWndSettingsRuler::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    m_lock = dynamic_cast<QenoButton*>(FindControl(kLockId));
    m_unit = dynamic_cast<QenoComboBox*>(FindControl(kUnitId));
    auto window = [this](int id) -> HWND {
        QenoWindowBase* control = FindControl(id);
        return control != nullptr ? control->m_hWnd : nullptr;
    };
    m_length = window(kLengthId);
    m_reference = window(kReferenceEditId);
    m_power = window(kPowerEditId);
    if (m_length != nullptr)
        ::SetWindowTextW(m_length, L"100");
    return 0;
}

void CWndSettingsRuler::SetImage(CDTImage* image)
{
    m_image = image;
    Refresh();
}

// Values come from the picture where there is one, else from the configuration, else from the
// fixed 1.0 and 0.
void CWndSettingsRuler::Refresh()
{
    if (m_lock == nullptr)
        return;
    double power = g_pConfiguration != nullptr ? g_pConfiguration->m_dMultiPower : 1.0;
    int unit = g_pConfiguration != nullptr ? g_pConfiguration->m_nUnitRuler : 0;
    if (m_image != nullptr) {
        power = m_image->GetMagnification();
        if (CDTRuler* ruler = m_image->GetRuler()) {
            // A picture not calibrated yet starts at the unit used last.
            if (!m_image->GetCalibration().IsCalibrated() && g_pConfiguration != nullptr &&
                ruler->GetUnit() != g_pConfiguration->m_nUnitRuler)
                ruler->SetUnit(g_pConfiguration->m_nUnitRuler);
            // Read back after the possible SetUnit above, so the list shows the unit the ruler
            // really holds.
            unit = ruler->GetUnit();
            m_lock->SetCheck(ruler->IsLocked() != 0, true);
        }
    }
    if (m_unit != nullptr)
        m_unit->SetCurSel(unit);
    if (m_power != nullptr) {
        std::swprintf(m_text, kTextChars, L"%.2f", power);
        ::SetWindowTextW(m_power, m_text);
    }
}

void CWndSettingsRuler::ShowControls(const int* ids, int count, bool show)
{
    for (int i = 0; i < count; ++i)
        if (QenoWindowBase* control = FindControl(ids[i]))
            ::ShowWindow(control->m_hWnd, show ? SW_SHOW : SW_HIDE);
}

// The two groups are shown in opposition: reference mode shows the reference controls and hides
// the calibration ones, another mode does the reverse. Without a picture the layout stays as it
// was.
void CWndSettingsRuler::ShowLayout()
{
    if (m_image == nullptr)
        return;
    CDTRuler* ruler = m_image->GetRuler();
    const bool reference = m_nMode == kReferenceMode;
    ShowControls(kCalibrationControls, static_cast<int>(std::size(kCalibrationControls)), !reference);
    ShowControls(kReferenceControls, static_cast<int>(std::size(kReferenceControls)), reference);
    if (ruler != nullptr) {
        if (reference && m_lock != nullptr)
            m_lock->SetCheck(ruler->IsLocked() != 0, true);
        // With the reference length kept, the user lays the ruler over the
        // picture to check the calibration; without, both ends move freely.
        ruler->SetOption(reference);
    }
    if (m_reference != nullptr && g_pConfiguration != nullptr) {
        const int unit = ruler != nullptr ? ruler->GetUnit() : 0;
        // m_dRulerLength is kept in centimetres whatever unit is on screen, so it is converted
        // each time it is shown.
        std::swprintf(m_text, kTextChars, L"%.3f", FromCentimetres(unit, g_pConfiguration->m_dRulerLength));
        ::SetWindowTextW(m_reference, m_text);
    }
}

void CWndSettingsRuler::SelectRulerUnit()
{
    if (m_unit == nullptr)
        return;
    if (m_image != nullptr && m_image->GetRuler() != nullptr)
        m_unit->SetCurSel(m_image->GetRuler()->GetUnit());
    else if (g_pConfiguration != nullptr)
        m_unit->SetCurSel(g_pConfiguration->m_nUnitRuler);
}

// Returns at most limit characters: with a limit of 7, "1234.5678" comes back as "1234.56". The
// buffer has one more place because GetWindowTextW counts the terminator in its size but not in
// its result. A null edit or an empty text gives an empty string.
std::wstring CWndSettingsRuler::ReadEdit(HWND edit, int limit) const
{
    if (edit == nullptr)
        return std::wstring();
    std::wstring text(static_cast<size_t>(limit) + 1, L'\0');
    const int n = ::GetWindowTextW(edit, &text[0], limit + 1);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

LRESULT CWndSettingsRuler::OnLock(WORD, WORD, HWND, BOOL&)
{
    if (m_image == nullptr || m_image->GetRuler() == nullptr)
        return 0;
    CDTRuler* ruler = m_image->GetRuler();
    // The check mark below is taken from the ruler after this call, not from the button, so the
    // two agree.
    ruler->SetLocked(ruler->IsLocked() != 0 ? 0 : 1);
    if (m_lock != nullptr)
        m_lock->SetCheck(ruler->IsLocked() != 0, true);
    return 0;
}

LRESULT CWndSettingsRuler::OnCalibrate(WORD, WORD, HWND, BOOL&)
{
    if (m_image == nullptr)
        return 0;
    const std::wstring text = ReadEdit(m_length, kTextChars - 1);
    const double length = LeadingNumber(text);
    // Written as a negated comparison so that NaN, which wcstod can return for the text "nan", is
    // refused too. "12 cm" passes as 12, while "abc" reads as 0 and brings up the message.
    if (text.empty() || !(length >= 0.0001)) {
        ShowPanelMessage(m_hWnd, L"eWrongLength");
        return 0;
    }
    CalibrateWith(length);
    return 0;
}

// Needs a non-null m_image, which both callers check. On failure it returns before the
// configuration or a tool unit is touched.
bool CWndSettingsRuler::CalibrateWith(double length)
{
    // Has to be read before CalibrateFromRuler, because MeasureIn must know whether the picture
    // had a calibration earlier.
    const bool wasCalibrated = m_image->GetCalibration().IsCalibrated();
    if (!m_image->CalibrateFromRuler(length))
        return false;
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_dReferenceScale = m_image->GetUnitsPerPixel();
    if (CDTRuler* ruler = m_image->GetRuler())
        MeasureIn(ruler->GetUnit(), !wasCalibrated);
    return true;
}

// Calibrates from code instead of from the typed text, and returns false for a missing picture, a
// missing unit list or a length below 0.0001. It goes through the same controls, so the panel
// shows what was used.
bool CWndSettingsRuler::CalibrateTo(int unit, double length)
{
    if (m_image == nullptr || m_unit == nullptr || !(length >= 0.0001))
        return false;
    // The unit goes first: OnUnit reads the list's selection and converts the number already in
    // the length edit. Were the new length written before that, a switch to a unit a tenth as long
    // would turn 5 into 50.
    m_unit->SetCurSel(unit);
    BOOL handled = TRUE;
    OnUnit(kUnitId, CBN_SELCHANGE, nullptr, handled);
    std::swprintf(m_text, kTextChars, L"%.6g", length);
    if (m_length != nullptr)
        ::SetWindowTextW(m_length, m_text);
    return CalibrateWith(length);
}

// Makes unit the starting unit of the measuring tools, in the configuration and on the live
// surface. With pixelElements set it also changes the shapes already on the picture. A unit
// outside the range is ignored altogether.
void CWndSettingsRuler::MeasureIn(int unit, bool pixelElements)
{
    if (unit < DTUnitCentimetre || unit > DTUnitMil)
        return;
    // The user calibrated in this unit: the next measurements start in it
    // rather than in whatever unit the tools were last left at.
    if (g_pConfiguration != nullptr) {
        // Walks pointers to members so that one loop sets eight fields. The surface list below
        // names the matching eight, so a tool added to one list needs its entry in the other.
        for (int32_t CConfiguration::*slot :
             {&CConfiguration::m_nUnitLength, &CConfiguration::m_nUnitDistance, &CConfiguration::m_nUnitPoint,
              &CConfiguration::m_nUnitCurve, &CConfiguration::m_nUnitCircle, &CConfiguration::m_nUnitEllipse,
              &CConfiguration::m_nUnitRectangle, &CConfiguration::m_nUnitArea})
            g_pConfiguration->*slot = unit;
    }
    CPanelFrame* frame = GetPanelFrame();
    if (CDirectUI* surface = frame != nullptr ? frame->GetDirectUI() : nullptr) {
        for (int CDirectUI::*slot : {&CDirectUI::m_nLengthUnit, &CDirectUI::m_nDistanceUnit, &CDirectUI::m_nPointUnit,
                                     &CDirectUI::m_nCurveUnit, &CDirectUI::m_nCircleUnit, &CDirectUI::m_nEllipseUnit,
                                     &CDirectUI::m_nRectangleUnit, &CDirectUI::m_nAreaUnit})
            surface->*slot = unit;
    }
    // Measurements drawn before showed pixels, never a unit of their own:
    // they read in the calibrated unit as well.
    if (!pixelElements)
        return;
    for (int i = 0; i < m_image->GetChildCount(); ++i) {
        auto* shape = dynamic_cast<CDTDraw*>(m_image->GetChild(i));
        // Children that are not CDTDraw come out of the cast as null. The ruler is passed over
        // because unit was taken from it.
        if (shape == nullptr || shape == m_image->GetRuler())
            continue;
        const int kind = shape->GetType();
        // Lets through types 1 and 3 to 10; other shapes keep their unit.
        if (kind >= 1 && kind <= 10 && kind != 2)
            shape->SetUnit(unit);
    }
}

LRESULT CWndSettingsRuler::OnReference(WORD, WORD, HWND, BOOL&)
{
    if (m_image == nullptr)
        return 0;
    // Reads seven characters at most. Only a negative number is refused, so an empty text counts
    // as 0 and is stored.
    const double value = LeadingNumber(ReadEdit(m_reference, 7));
    if (value < 0) {
        ShowPanelMessage(m_hWnd, L"eWrongLength");
        return 0;
    }
    const int unit = m_image->GetRuler() != nullptr ? m_image->GetRuler()->GetUnit() : 0;
    // Converted from the ruler's unit before it is stored; ShowLayout and OnUnit convert back for
    // display.
    const double centimetres = ToCentimetres(unit, value);
    m_image->SetRulerLength(centimetres);
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_dRulerLength = centimetres;
    return 0;
}

LRESULT CWndSettingsRuler::OnPower(WORD, WORD, HWND, BOOL&)
{
    if (m_image == nullptr)
        return 0;
    const std::wstring text = ReadEdit(m_power, kTextChars - 1);
    const double power = LeadingNumber(text);
    if (text.empty() || !(power >= 0.001)) {
        ShowPanelMessage(m_hWnd, L"eWrongPower");
        return 0;
    }
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_dMultiPower = power;
    m_image->SetMagnification(power);
    return 0;
}

// The range 0 to -1 selects the whole text, so typing replaces the old number.
LRESULT CWndSettingsRuler::OnEditFocus(WORD, WORD, HWND edit, BOOL&)
{
    // After the click that gave the focus has placed the caret.
    if (edit != nullptr)
        ::PostMessageW(edit, EM_SETSEL, 0, -1);
    return 0;
}

// Also called directly by CalibrateTo, so it relies on the list's selection and not on its message
// arguments.
LRESULT CWndSettingsRuler::OnUnit(WORD, WORD, HWND, BOOL&)
{
    if (m_unit == nullptr)
        return 0;
    const int unit = m_unit->GetCurSel();
    if (unit < 0)
        return 0;
    // The old unit must be taken before the assignments below overwrite it. The ruler's own unit
    // wins over the configured one, and with neither at hand before equals unit, so no text is
    // converted.
    int before = g_pConfiguration != nullptr ? g_pConfiguration->m_nUnitRuler : unit;
    if (m_image != nullptr && m_image->GetRuler() != nullptr)
        before = m_image->GetRuler()->GetUnit();
    if (g_pConfiguration != nullptr)
        g_pConfiguration->m_nUnitRuler = unit;
    CPanelFrame* frame = GetPanelFrame();
    if (CDirectUI* surface = frame != nullptr ? frame->GetDirectUI() : nullptr)
        surface->m_nRulerUnit = unit;
    if (m_image != nullptr && m_image->GetRuler() != nullptr)
        m_image->GetRuler()->SetUnit(unit);
    // The typed lengths are lengths in the list's unit: they keep the
    // length they stand for, not their number.
    if (unit != before) {
        const std::wstring text = ReadEdit(m_length, kTextChars - 1);
        wchar_t* end = nullptr;
        const double value = std::wcstod(text.c_str(), &end);
        // When wcstod reads no number, end stays at the start of the text and the edit is left as
        // typed.
        if (m_length != nullptr && end != text.c_str()) {
            std::swprintf(m_text, kTextChars, L"%.6g", FromCentimetres(unit, ToCentimetres(before, value)));
            ::SetWindowTextW(m_length, m_text);
        }
        // Formatted from the stored centimetres rather than from the edit, so repeated unit
        // changes add no rounding.
        if (m_reference != nullptr && g_pConfiguration != nullptr) {
            std::swprintf(m_text, kTextChars, L"%.3f", FromCentimetres(unit, g_pConfiguration->m_dRulerLength));
            ::SetWindowTextW(m_reference, m_text);
        }
    }
    return 0;
}

// Loading, saving and the point editor belong to the panel frame; without a frame the click does
// nothing.
LRESULT CWndSettingsRuler::OnLoad(WORD, WORD, HWND, BOOL&)
{
    if (CPanelFrame* frame = GetPanelFrame())
        frame->OnLoadRuler();
    return 0;
}

LRESULT CWndSettingsRuler::OnSave(WORD, WORD, HWND, BOOL&)
{
    if (CPanelFrame* frame = GetPanelFrame())
        frame->OnSaveRuler();
    return 0;
}

LRESULT CWndSettingsRuler::OnPointEditor(WORD, WORD, HWND, BOOL&)
{
    if (CPanelFrame* frame = GetPanelFrame())
        frame->ShowPanel(kPointEditorPanel);
    return 0;
}
