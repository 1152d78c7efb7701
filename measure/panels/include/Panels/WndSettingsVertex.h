// The point editor: moves the points of the selected element (or of the
// image's calibration ruler when none is selected) one at a time, in image
// pixels or in calibrated units as the configuration's LocatePx says.
#pragma once

#include "Panels/PanelFrame.h"

class CDTDraw;
class QenoButton;
class QenoUiElementText;

class CWndSettingsVertex : public QenoWindowImpl<CWndSettingsVertex> {
public:
    enum {
        kNextId = 1,
        kPointLabelId = 2,
        kNameLabelId = 3,
        kXEditId = 5,
        kXMinusId = 6,
        kXPlusId = 7,
        kYEditId = 9,
        kYMinusId = 10,
        kYPlusId = 11,
        kApplyId = 12,
        kPixelId = 13,
    };

    CWndSettingsVertex() = default;

    void SetImage(CDTImage* image);
    void SetElement(CDTDraw* element);
    void ShowPoint();
    void RefreshIfCurrent(int index);
    // Makes the point at index (clamped to the element's points) current.
    void SelectPoint(int index);

    CDTDraw* GetElement() const { return m_element; }
    int GetPointIndex() const { return m_point; }

    BEGIN_MSG_MAP(CWndSettingsVertex)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    COMMAND_ID_HANDLER(kNextId, OnNext)
    COMMAND_ID_HANDLER(kXMinusId, OnStep)
    COMMAND_ID_HANDLER(kXPlusId, OnStep)
    COMMAND_ID_HANDLER(kYMinusId, OnStep)
    COMMAND_ID_HANDLER(kYPlusId, OnStep)
    COMMAND_ID_HANDLER(kApplyId, OnApply)
    COMMAND_ID_HANDLER(kPixelId, OnPixel)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsVertex>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNext(WORD, WORD, HWND, BOOL&);
    LRESULT OnStep(WORD, WORD id, HWND, BOOL&);
    LRESULT OnApply(WORD, WORD, HWND, BOOL&);
    LRESULT OnPixel(WORD, WORD, HWND, BOOL&);

    void UpdateEnabled();
    bool CanEdit() const;
    bool InPixels() const;
    void SetPoint(float x, float y);
    void WriteNumber(HWND edit, float value);
    HWND Item(int id) const;

    const QenoUiElementText* m_vertexText = nullptr;
    CDTImage* m_image = nullptr;
    CDTDraw* m_element = nullptr;
    QenoButton* m_pixel = nullptr;
    float m_x = 0;
    float m_y = 0;
    int m_point = 0;
};
