// The camera and effect panel: picks the current camera, adjusts its
// picture and lists its effect chain.
#pragma once

#include "Panels/WndGroup.h"

#include <vector>

// A collapsible group: messages without an entry in this map, such as WM_SIZE, WM_LBUTTONUP and
// WM_DESTROY, pass on to CWndGroup, which does the folding and painting.
class CWndColour : public CWndGroup {
public:
    // Adjustment ids run in steps of three: shutter, k = 6, is 301 + 18 = 319 with its field at
    // 320; gain, k = 7, is 322 with its field at 323. The third id of a step is free for a check
    // button, as 318 and 321 are, so a new id must not land inside the run.
    enum {
        kCameraBoxId = 100,
        kSettingsId = 1,
        kColorfulId = 2,
        kColorCorrectionId = 3,
        kMirrorVId = 4,
        kMirrorHId = 5,
        kRemoveEffectsId = 6,
        kNothingId = 7,
        kRedId = 201,
        kGreenId = 204,
        kBlueId = 207,
        kAwbManualId = 211,
        kAwbOnceId = 209,
        kAwbAutoId = 210,
        kExtraId = 300,
        kGammaId = 301,
        kShutterId = 319,
        kShutterFieldId = 320,
        kGainId = 322,
        kGainFieldId = 323,
        kAecId = 318,
        kAgcId = 321,
        kResetId = 400,
        kEffectListId = 500,
    };
    // Adjustment sliders 301 + 3k: gamma, saturation, brightness, contrast,
    // hue, sharpness, shutter, gain; their number fields follow each.
    enum { kAdjustCount = 8 };

    CWndColour();

    void ClearCameras();
    void AddCamera(CVelCamera* camera);
    void RemoveCamera(CVelCamera* camera);
    void SetCamera(CVelCamera* camera);
    void AddEffect(CVelEffectEntry* entry);
    void RemoveEffect(CVelEffectEntry* entry);

    // Null until a camera has been set.
    CVelCamera* GetCamera() const { return m_camera; }
    QenoComboBox* GetCameraBox() const { return m_cameraBox; }
    CWndListEx& GetEffectList() { return m_effects; }

    // The first matching entry wins. The two EN_KILLFOCUS entries take a typed shutter or gain
    // value when the field loses focus, not at each keystroke.
    BEGIN_MSG_MAP(CWndColour)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SLIDER_POSITION, OnSliderPosition)
    COMMAND_ID_HANDLER(kSettingsId, OnSettings)
    COMMAND_ID_HANDLER(kColorfulId, OnColorful)
    COMMAND_ID_HANDLER(kColorCorrectionId, OnColorful)
    COMMAND_ID_HANDLER(kMirrorVId, OnMirror)
    COMMAND_ID_HANDLER(kMirrorHId, OnMirror)
    COMMAND_ID_HANDLER(kRemoveEffectsId, OnRemoveEffects)
    COMMAND_ID_HANDLER(kNothingId, OnNothing)
    COMMAND_HANDLER(kCameraBoxId, CBN_SELCHANGE, OnCameraSelected)
    COMMAND_HANDLER(kEffectListId, CWndListEx::kNotifySelection, OnEffectSelected)
    COMMAND_ID_HANDLER(kAwbManualId, OnAwbMode)
    COMMAND_ID_HANDLER(kAwbOnceId, OnAwbMode)
    COMMAND_ID_HANDLER(kAwbAutoId, OnAwbMode)
    COMMAND_ID_HANDLER(kAecId, OnAutomatic)
    COMMAND_ID_HANDLER(kAgcId, OnAutomatic)
    COMMAND_HANDLER(kShutterFieldId, EN_KILLFOCUS, OnTypedValue)
    COMMAND_HANDLER(kGainFieldId, EN_KILLFOCUS, OnTypedValue)
    COMMAND_ID_HANDLER(kResetId, OnReset)
    CHAIN_MSG_MAP(CWndGroup)
    END_MSG_MAP()

private:
    // Matched before the group's own WM_PANEL_INIT entry, so OnGroupInit runs only if this handler
    // calls it or clears the handled flag.
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    // The map's single entry for slider messages, so the handler itself has to tell the sliders
    // apart.
    LRESULT OnSliderPosition(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSettings(WORD, WORD, HWND, BOOL&);
    LRESULT OnColorful(WORD, WORD id, HWND, BOOL&);
    LRESULT OnMirror(WORD, WORD id, HWND, BOOL&);
    LRESULT OnRemoveEffects(WORD, WORD, HWND, BOOL&);
    // Leaves the handled flag set, so the command ends here and is not chained to CWndGroup.
    LRESULT OnNothing(WORD, WORD, HWND, BOOL&) { return 0; }
    LRESULT OnCameraSelected(WORD, WORD, HWND, BOOL&);
    LRESULT OnEffectSelected(WORD, WORD, HWND, BOOL&);
    // Serves all three white-balance buttons; id says which one was pressed.
    LRESULT OnAwbMode(WORD, WORD id, HWND, BOOL&);
    LRESULT OnAutomatic(WORD, WORD id, HWND, BOOL&);
    LRESULT OnTypedValue(WORD, WORD id, HWND, BOOL&);
    LRESULT OnReset(WORD, WORD, HWND, BOOL&);

    void Refresh();
    void EnableControls(BOOL enable);
    void UpdateCameraBoxState();
    void CheckAwbMode(int mode);
    void ShowValue(QenoSlider* slider, HWND field, int value, bool asUnsigned);
    static void SetField(HWND field, int value, bool asUnsigned);
    int KeyOf(CVelCamera* camera);

    CVelCamera* m_camera = nullptr;
    QenoComboBox* m_cameraBox = nullptr;
    QenoButton* m_buttons[5] = {};
    CWndListEx m_effects;
    QenoSlider* m_rgb[3] = {};
    QenoSlider* m_adjust[kAdjustCount] = {};
    // Not in numeric order: id - 209 is no index here, since 210 would give 1, the place of 209.
    QenoButton* m_awbButtons[3] = {};  // 211, 209, 210
    QenoWindowBase* m_extra = nullptr;
    QenoButton* m_agc = nullptr;
    QenoButton* m_aec = nullptr;
    HWND m_rgbFields[3] = {};
    // Runs parallel to m_adjust, both sized by kAdjustCount.
    HWND m_adjustFields[kAdjustCount] = {};
    // The camera box keeps 32-bit item data: its entries carry a key into
    // this table rather than the camera's address.
    std::vector<CVelCamera*> m_boxCameras;
};
