// The settings column: the camera and effect group on top, which folds to
// its header, and the layers list below it.
#pragma once

#include "Panels/WndColour.h"
#include "Panels/WndLayers.h"

class CWndSettings : public QenoWindowImpl<CWndSettings> {
public:
    enum { kGroupId = 1, kListId = 2 };

    CWndSettings() = default;
    ~CWndSettings() override = default;

    CWndColour& GetColour() { return m_colour; }
    CWndLayers& GetLayers() { return m_layers; }

    BEGIN_MSG_MAP(CWndSettings)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    COMMAND_ID_HANDLER(kGroupId, OnToggle)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettings>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnToggle(WORD, WORD, HWND, BOOL&);
    void Layout(int width, int height);

    CWndColour m_colour;
    CWndLayers m_layers;
    RECT m_size = {0, 0, 0, 0};
};
