// What every panel of the measuring view shares: the message map it chains
// to, the private messages, and the main frame's member chain through which
// a panel reaches the others.
#pragma once

#include "Qeno/QenoWindow.h"

#include <atlgdi.h>
#include <commdlg.h>

class CDirectUI;
class CDTImage;
class CConfiguration;
class CWndDetail;
struct CVelEffectEntry;

// Every panel chains to the panel template's own map after its own (and
// after the double-buffer map where it paints off-screen).
template <class T>
using PanelMessageMap = QenoWindowImpl<T>;

// Panel messages shared by convention.
enum : UINT {
    WM_PANEL_INIT = WM_USER + 1,
    WM_ICON_LOADIMAGE = WM_USER + 100,
    WM_RULER_SETOPEN = WM_USER + 101,
    WM_SLIDER_POSITION = WM_USER + 120,
    WM_LIST_ADDITEM = WM_USER + 201,
    WM_LIST_REMOVEITEM = WM_USER + 202,
    WM_LIST_REMOVEALL = WM_USER + 203,
    WM_LIST_SWAPITEMS = WM_USER + 204,
    WM_LIST_SELECTITEM = WM_USER + 205,
};

// The part of the main frame's member chain the panels use: the measuring
// view's body, its settings host and the project manager's drawing surface.
// The main frame implements it and publishes itself with SetPanelFrame.
class CPanelFrame {
public:
    virtual ~CPanelFrame() = default;
    // The project manager's drawing surface; null before the render area
    // made it.
    virtual CDirectUI* GetDirectUI() = 0;
    // The render area hands over its surface when it creates it.
    virtual void SetDirectUI(CDirectUI* /*surface*/) {}
    // The project manager's live camera image element.
    virtual CDTImage* GetLiveImage() = 0;
    // The settings host: show one of its panels, hand the zoom panel its
    // image, the effect panel its entry, refresh the white-balance panel.
    virtual void ShowPanel(int id) = 0;
    // The settings host itself, for a panel that must set another panel up
    // before it is shown; null where there is none.
    virtual CWndDetail* GetSettingsHost() { return nullptr; }
    virtual void SetZoomImage(CDTImage* image) = 0;
    virtual void SetEffect(CVelEffectEntry* entry) = 0;
    virtual void RefreshAwb() = 0;
    // The clip-art settings panel's picture file.
    virtual void SetClipartFile(const wchar_t* path) = 0;
    // The main frame's file-dialog hook (centres the dialog on its owner).
    virtual LPOFNHOOKPROC GetFileDialogHook() = 0;
    // The main frame's stored-ruler commands (the calibration panel's load
    // and save buttons).
    virtual void OnLoadRuler() {}
    virtual void OnSaveRuler() {}
};

void SetPanelFrame(CPanelFrame* frame);
CPanelFrame* GetPanelFrame();
