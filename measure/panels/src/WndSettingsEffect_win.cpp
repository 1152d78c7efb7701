/*
 * Lets the user adjust the threshold of one image effect. SetEffect chooses the entry and shows
 * its name and threshold; afterwards the step buttons and the slider each clamp a new value, show
 * it and pass it to the effect's instance. An entry may lack an instance or a bridge, so both are
 * tested before use.
 */
#include "Panels/WndSettingsEffect.h"

#include "Panels/PanelMath.h"
#include "Qeno/QenoControls.h"
#include "Quadrel/Effect.h"
#include "Quadrel/EffectFactory.h"
#include "measure/capture/VelCamera.h"

#include <cwchar>

LRESULT CWndSettingsEffect::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    // A missing control or one of another type gives null, which the other methods check for.
    m_slider = dynamic_cast<QenoSlider*>(FindControl(kSliderId));
    if (m_slider != nullptr) {
        m_slider->SetRange(kMinimum, kMaximum, true);
        // Stands until SetEffect supplies the effect's own threshold.
        m_slider->SetPosition(kDefault, true);
    }
    m_name = FindControl(kNameId);
    // The order must match the consecutive control ids that start at kValueId.
    HWND* items[] = {&m_value, &m_minus, &m_plus, &m_options};
    for (int i = 0; i < 4; ++i) {
        QenoWindowBase* item = FindControl(kValueId + i);
        *items[i] = item != nullptr ? item->m_hWnd : nullptr;
    }
    UpdateEnabled();
    return 0;
}

int CWndSettingsEffect::ReadThreshold() const
{
    int value = kDefault;
    if (m_entry == nullptr || m_entry->instance == nullptr)
        return value;
    // A separate variable keeps the default intact if the call fails after writing to its output.
    int answer = 0;
    if (SUCCEEDED(m_entry->instance->GetThreshold(&answer)))
        value = answer;
    return value;
}

void CWndSettingsEffect::ShowValue(int value)
{
    // Twelve characters just hold the longest int, -2147483648, with its terminator.
    std::swprintf(m_valueText, 12, L"%d", value);
    if (m_value != nullptr)
        ::SetWindowTextW(m_value, m_valueText);
}

void CWndSettingsEffect::SetEffect(CVelEffectEntry* entry)
{
    if (entry != m_entry)
        m_entry = entry;
    // Setting the same entry again rereads its threshold. A null entry leaves the old texts in
    // place; UpdateEnabled then disables the value and hides the name.
    if (m_entry != nullptr) {
        if (m_name != nullptr) {
            const wchar_t* name = m_entry->bridge != nullptr ? m_entry->bridge->m_pszName.c_str() : L"";
            m_name->SetWindowTextW(name);
        }
        const int value = ReadThreshold();
        ShowValue(value);
        if (m_slider != nullptr)
            m_slider->SetPosition(value, true);
    }
    UpdateEnabled();
}

void CWndSettingsEffect::UpdateEnabled()
{
    const BOOL present = m_entry != nullptr;
    if (m_slider != nullptr && m_slider->m_hWnd != nullptr)
        ::EnableWindow(m_slider->m_hWnd, present);
    for (HWND item : {m_value, m_minus, m_plus})
        if (item != nullptr)
            ::EnableWindow(item, present);
    if (m_name != nullptr && m_name->m_hWnd != nullptr)
        ::ShowWindow(m_name->m_hWnd, present ? SW_SHOW : SW_HIDE);
    int hasOptions = 0;
    // A failed query counts as having no options, whatever it wrote.
    if (present && m_entry->instance != nullptr && FAILED(m_entry->instance->HasOptions(&hasOptions)))
        hasOptions = 0;
    if (m_options != nullptr)
        ::ShowWindow(m_options, hasOptions != 0 ? SW_SHOW : SW_HIDE);
}

LRESULT CWndSettingsEffect::OnStep(WORD, WORD id, HWND, BOOL&)
{
    if (m_entry == nullptr)
        return 0;
    // Steps from the effect's own threshold, not the displayed text, so changes made elsewhere are
    // respected. An id other than kPlusId steps down, and a step beyond either limit stays at it.
    const int value = Panels::ClampToRange(ReadThreshold() + (id == kPlusId ? 1 : -1), kMinimum, kMaximum);
    ShowValue(value);
    if (m_slider != nullptr)
        m_slider->SetPosition(value, true);
    if (m_entry->instance != nullptr)
        m_entry->instance->SetThreshold(value);
    return 0;
}

LRESULT CWndSettingsEffect::OnSliderPosition(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // The lParam names the sending slider; messages from others pass on unhandled.
    if (m_slider == nullptr || reinterpret_cast<HWND>(lParam) != m_slider->m_hWnd) {
        handled = FALSE;
        return 0;
    }
    if (m_entry == nullptr)
        return 0;
    const int value = Panels::ClampToRange(static_cast<int>(wParam), kMinimum, kMaximum);
    // The slider is not set again here, as it is the source of the value.
    ShowValue(value);
    if (m_entry->instance != nullptr)
        m_entry->instance->SetThreshold(value);
    return 0;
}

LRESULT CWndSettingsEffect::OnOptions(WORD, WORD, HWND, BOOL&)
{
    if (m_entry == nullptr || m_entry->instance == nullptr)
        return 0;
    // The main frame is the top-level window the panels sit in.
    m_entry->instance->ShowOptions(::GetAncestor(m_hWnd, GA_ROOT));
    return 0;
}
