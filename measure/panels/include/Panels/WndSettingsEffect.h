// The effect settings panel: the strength (0 to 1000) of the effect chosen
// in the camera and effect panel, with a slider, minus and plus buttons and
// the value as text, and a button that opens the effect's own settings
// dialog when it has one.
#pragma once

#include "Panels/PanelFrame.h"

class QenoSlider;

class CWndSettingsEffect : public QenoWindowImpl<CWndSettingsEffect> {
public:
    enum { kNameId = 3, kSliderId = 4, kValueId = 5, kMinusId = 6, kPlusId = 7, kOptionsId = 8 };
    enum { kMinimum = 0, kMaximum = 1000, kDefault = 500 };

    CWndSettingsEffect() = default;

    void SetEffect(CVelEffectEntry* entry);
    CVelEffectEntry* GetEffect() const { return m_entry; }
    QenoSlider* GetSlider() const { return m_slider; }
    const wchar_t* GetValueText() const { return m_valueText; }

    BEGIN_MSG_MAP(CWndSettingsEffect)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SLIDER_POSITION, OnSliderPosition)
    COMMAND_ID_HANDLER(kMinusId, OnStep)
    COMMAND_ID_HANDLER(kPlusId, OnStep)
    COMMAND_ID_HANDLER(kOptionsId, OnOptions)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsEffect>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSliderPosition(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnStep(WORD, WORD id, HWND, BOOL&);
    LRESULT OnOptions(WORD, WORD, HWND, BOOL&);

    int ReadThreshold() const;
    void ShowValue(int value);
    void UpdateEnabled();

    CVelEffectEntry* m_entry = nullptr;
    wchar_t m_valueText[12] = {};
    QenoSlider* m_slider = nullptr;
    QenoWindowBase* m_name = nullptr;
    HWND m_value = nullptr;
    HWND m_minus = nullptr;
    HWND m_plus = nullptr;
    HWND m_options = nullptr;
};
