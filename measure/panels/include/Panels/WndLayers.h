// The layers panel: the measuring elements of the shown image, one row
// each, with hide, delete and the style buttons of the selected element (or
// of new elements when none is selected).
#pragma once

#include "Panels/WndGroup.h"

class CDTDraw;

class CWndLayers : public CWndGroup {
public:
    enum {
        kLineColorId = 1,
        kPenWeightId = 2,
        kTextColorId = 3,
        kTextSizeId = 4,
        kDeleteId = 5,
        kHideId = 6,
        kDeleteAllId = 7,
        kListId = 8,
    };

    CWndLayers() = default;

    void SetImage(CDTImage* image);
    void AddElement(CDTElement* element);
    void RemoveElement(CDTElement* element);
    void Select(CDTElement* element);

    CDTImage* GetImage() const { return m_image; }
    CDTElement* GetElement() const { return m_element; }
    CWndListEx& GetList() { return m_list; }

    BEGIN_MSG_MAP(CWndLayers)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    COMMAND_ID_HANDLER(kLineColorId, OnLineColor)
    COMMAND_ID_HANDLER(kPenWeightId, OnPenWeight)
    COMMAND_ID_HANDLER(kTextColorId, OnTextColor)
    COMMAND_ID_HANDLER(kTextSizeId, OnTextSize)
    COMMAND_ID_HANDLER(kDeleteId, OnDelete)
    COMMAND_ID_HANDLER(kHideId, OnHide)
    COMMAND_ID_HANDLER(kDeleteAllId, OnDeleteAll)
    COMMAND_HANDLER(kListId, CWndListEx::kNotifySelection, OnListSelection)
    CHAIN_MSG_MAP(CWndGroup)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLineColor(WORD, WORD, HWND, BOOL&);
    LRESULT OnPenWeight(WORD, WORD, HWND, BOOL&);
    LRESULT OnTextColor(WORD, WORD, HWND, BOOL&);
    LRESULT OnTextSize(WORD, WORD, HWND, BOOL&);
    LRESULT OnDelete(WORD, WORD, HWND, BOOL&);
    LRESULT OnHide(WORD, WORD, HWND, BOOL&);
    LRESULT OnDeleteAll(WORD, WORD, HWND, BOOL&);
    LRESULT OnListSelection(WORD, WORD, HWND, BOOL&);

    void SetElement(CDTElement* element);
    void RefreshButtons();
    bool IsRuler(CDTElement* element) const;
    // Marks the listed elements for removal (only the selected rows when
    // asked) and removes them, or the panel's element when none was marked.
    void RemoveMarked(bool selectedOnly);

    CDTImage* m_image = nullptr;
    CDTElement* m_element = nullptr;
    CWndListEx m_list;
    QenoButton* m_hideButton = nullptr;
    HWND m_deleteButton = nullptr;
    CColorButton* m_lineColor = nullptr;
    CWeightButton* m_penWeight = nullptr;
    CColorButton* m_textColor = nullptr;
    CFontButton* m_textSize = nullptr;
};
