// The tool bar across the top of the measuring view: file buttons, one glass
// button per drawing tool, the camera buttons and the combo of stored
// calibration rulers.
#pragma once

#include "Panels/PanelFrame.h"

class QenoComboBox;

// The main frame's command handlers the tool bar's buttons call. The main
// frame implements them and hands itself to the tool bar.
class CToolBarCommands {
public:
    virtual ~CToolBarCommands() = default;
    virtual void OnFileOpen() = 0;
    virtual void SaveImage() = 0;
    // 1 asks for the file name, 0 (Ctrl held) saves under the last one.
    virtual void SaveImageAs(int ask) = 0;
    virtual void OnCameraSettings() = 0;
    virtual void OnSnapshot() = 0;
    virtual void OnRecord() = 0;
    virtual void OnPause() = 0;
    virtual void OnToolStop() = 0;
    virtual void OnPlay() = 0;
    virtual void OnStop() = 0;
};

class CWndTool : public QenoWindowImpl<CWndTool> {
public:
    CWndTool() = default;
    ~CWndTool() override;

    // The main frame's handlers; none until it sets them.
    void SetCommands(CToolBarCommands* commands) { m_commands = commands; }
    // The image element showing the camera picture; set by the main frame.
    void SetLiveImage(CDTImage* image) { m_liveImage = image; }
    CDTImage* GetLiveImage() const { return m_liveImage; }
    QenoComboBox* GetRulerCombo() const { return m_rulerCombo; }

    // 1 playing, 2 paused, 3 stopped; other states change nothing.
    void SetPlayState(int state);
    // Camera settings, snapshot, record, stop recording, play and pause.
    void EnableCameraButtons(BOOL enable);
    // Marks the tool button `key` and shows its settings panel (the panel
    // key's when non-zero).
    void SelectTool(int key, int panelKey);
    void FillRulerCombo();

    BEGIN_MSG_MAP(CWndTool)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    COMMAND_ID_HANDLER(1, OnOpen)
    COMMAND_ID_HANDLER(2, OnSave)
    COMMAND_ID_HANDLER(3, OnSaveAs)
    COMMAND_ID_HANDLER(7, OnRulerButton)
    COMMAND_ID_HANDLER(23, OnCameraCommand)
    COMMAND_ID_HANDLER(24, OnCameraCommand)
    COMMAND_ID_HANDLER(25, OnCameraCommand)
    COMMAND_ID_HANDLER(26, OnCameraCommand)
    COMMAND_ID_HANDLER(27, OnCameraCommand)
    COMMAND_ID_HANDLER(28, OnCameraCommand)
    COMMAND_ID_HANDLER(29, OnCameraCommand)
    COMMAND_HANDLER(31, CBN_SELCHANGE, OnRulerSelected)
    MESSAGE_HANDLER(WM_COMMAND, OnToolButton)
    CHAIN_MSG_MAP(PanelMessageMap<CWndTool>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOpen(WORD, WORD, HWND, BOOL&);
    LRESULT OnSave(WORD, WORD, HWND, BOOL&);
    LRESULT OnSaveAs(WORD, WORD, HWND, BOOL&);
    LRESULT OnRulerButton(WORD, WORD, HWND, BOOL&);
    LRESULT OnCameraCommand(WORD, WORD id, HWND, BOOL&);
    LRESULT OnRulerSelected(WORD, WORD, HWND, BOOL&);
    LRESULT OnToolButton(UINT, WPARAM, LPARAM, BOOL&);

    void MarkTool(int key);
    void ShowButton(int id, bool show);
    void EnableButton(int id, bool enable);

    QenoComboBox* m_rulerCombo = nullptr;
    CDTImage* m_liveImage = nullptr;
    CToolBarCommands* m_commands = nullptr;
};
