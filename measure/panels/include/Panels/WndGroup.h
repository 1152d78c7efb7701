// The collapsible group of the settings column (its header stays, the rest
// folds away), and the two groups built on it: the camera and effect panel
// and the layers panel.
#pragma once

#include "Panels/PanelFrame.h"
#include "Panels/WndListEx.h"

class CVelCamera;
struct CVelEffectEntry;
class CDTImage;
class CDTElement;
class QenoButton;
class QenoComboBox;
class QenoSlider;
class CColorButton;
class CWeightButton;
class CFontButton;

class CWndGroup : public QenoWindowImpl<CWndGroup>, public WTL::CDoubleBufferImpl<CWndGroup> {
public:
    CWndGroup() = default;
    ~CWndGroup() override;

    // Shows or hides every control but the kept one; the holder changes the
    // group's height.
    void SetCollapsed(int collapsed);
    int IsCollapsed() const { return m_collapsed; }
    int GetExpandedHeight() const { return m_expandedHeight; }
    Gdiplus::Bitmap* GetHeaderPicture() const { return m_headerPicture; }

    void DoPaint(WTL::CDCHandle dc);

    BEGIN_MSG_MAP(CWndGroup)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnGroupInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<CWndGroup>)
    CHAIN_MSG_MAP(PanelMessageMap<CWndGroup>)
    END_MSG_MAP()

protected:
    LRESULT OnGroupInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);

    RECT m_client = {0, 0, 0, 0};
    int m_expandedHeight = 0;
    int m_collapsed = 0;
    Gdiplus::Bitmap* m_headerPicture = nullptr;
    int m_keptControl = -1;
};
