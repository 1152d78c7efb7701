// The white-balance settings panel: the current camera's mode as one of
// three radio-style buttons.
#pragma once

#include "Panels/PanelFrame.h"

class CVelCamera;
class QenoButton;

class CWndSettingsAwb : public QenoWindowImpl<CWndSettingsAwb> {
public:
    enum { kMode0Id = 2, kMode1Id = 3, kMode2Id = 4, kNothingId = 5 };

    CWndSettingsAwb() = default;

    void SetCamera(CVelCamera* camera);
    CVelCamera* GetCamera() const { return m_camera; }
    QenoButton* GetModeButton(int mode) const { return mode >= 0 && mode < 3 ? m_modes[mode] : nullptr; }
    // Shows the camera's mode again after the camera panel changed it.
    void Refresh();

    BEGIN_MSG_MAP(CWndSettingsAwb)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    COMMAND_RANGE_HANDLER(kMode0Id, kMode2Id, OnMode)
    COMMAND_ID_HANDLER(kNothingId, OnNothing)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsAwb>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMode(WORD, WORD id, HWND, BOOL&);
    LRESULT OnNothing(WORD, WORD, HWND, BOOL&) { return 0; }

    void CheckOnly(int mode);

    CVelCamera* m_camera = nullptr;
    QenoButton* m_modes[3] = {nullptr, nullptr, nullptr};
};
