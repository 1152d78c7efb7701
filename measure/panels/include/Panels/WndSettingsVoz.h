// The camera settings panel: the current camera's capture option (its
// sub-sampling step, or a DirectShow camera's capture format), a button that
// steps to the next option, and the preview switch.
#pragma once

#include "Panels/PanelFrame.h"
#include "measure/settings/ProgramCodes.h"

class CVelCamera;
class QenoButton;
class QenoComboBox;

class CWndSettingsVoz : public QenoWindowImpl<CWndSettingsVoz> {
public:
    enum { kZoomId = 1, kNextId = 2, kPreviewId = 3, kOptionId = 4 };
    // The settings host's zoom panel.
    enum { kZoomPanel = lensmark::kPanelZoom };
    // Device kind of a DirectShow camera with a format list.
    enum { kFormatListKind = 0 };

    CWndSettingsVoz() = default;

    void SetCamera(CVelCamera* camera);
    void RefreshLimit();
    CVelCamera* GetCamera() const { return m_camera; }
    QenoComboBox* GetOptionCombo() const { return m_option; }

    BEGIN_MSG_MAP(CWndSettingsVoz)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    COMMAND_HANDLER(kOptionId, CBN_SELCHANGE, OnOption)
    COMMAND_ID_HANDLER(kNextId, OnNext)
    COMMAND_ID_HANDLER(kPreviewId, OnPreview)
    COMMAND_ID_HANDLER(kZoomId, OnZoom)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsVoz>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOption(WORD, WORD, HWND, BOOL&);
    LRESULT OnNext(WORD, WORD, HWND, BOOL&);
    LRESULT OnPreview(WORD, WORD, HWND, BOOL&);
    LRESULT OnZoom(WORD, WORD, HWND, BOOL&);

    void Refresh();
    void ApplyOption(int selection, bool limitToFormats);
    void EnableItem(int id, bool enable);

    CVelCamera* m_camera = nullptr;
    QenoComboBox* m_option = nullptr;
    QenoButton* m_preview = nullptr;
};
