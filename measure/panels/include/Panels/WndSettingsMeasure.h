// The settings panels of the nine measurement kinds: lock, result label,
// line ends, fill and unit of the selected element of the panel's kind, or
// with nothing selected the defaults the drawing surface gives new elements
// and the configuration keeps. The nine differ only in their control
// layout, their element kinds and where their unit is stored.
#pragma once

#include "Panels/PanelFrame.h"
#include "measure/settings/ProgramCodes.h"

#include <cstdint>

class CDirectUI;
class CDTDraw;
class QenoButton;
class QenoComboBox;

class CWndSettingsMeasure : public QenoWindowImpl<CWndSettingsMeasure> {
public:
    enum Layout { kLine, kClosed, kOval };
    // Fixed ids of every layout.
    enum { kLockId = 2, kValueId = 102, kUnitId = 201 };
    enum { kPointEditorPanel = lensmark::kPanelVertex };

    // What tells one panel of the family from another.
    struct Kind {
        Layout layout;
        int kind;       // element kind the unit and value follow
        int otherKind;  // a second kind (the circle panel's arcs), 0 for none
        int32_t CConfiguration::*configUnit;
        int CDirectUI::*surfaceUnit;
        bool angle;  // combo index is the unit code minus 5
    };

    explicit CWndSettingsMeasure(const Kind& kind);
    ~CWndSettingsMeasure() override = default;

    void SetImage(CDTImage* image);
    void SetElement(CDTDraw* element);
    void Refresh();
    void RefreshValue();

    CDTImage* GetImage() const { return m_image; }
    CDTDraw* GetElement() const { return m_element; }

    // The command ids of this panel's layout.
    int ResultId() const { return m_kind.layout == kLine ? 3 : 4; }
    int FillId() const { return m_kind.layout == kLine ? 0 : 3; }
    int MarkedEndsId() const { return m_kind.layout == kLine ? 4 : m_kind.layout == kClosed ? 5 : 0; }
    int PlainEndsId() const { return m_kind.layout == kLine ? 5 : m_kind.layout == kClosed ? 6 : 0; }
    int PointEditorId() const { return m_kind.layout == kLine ? 6 : m_kind.layout == kClosed ? 7 : 5; }

    BEGIN_MSG_MAP(CWndSettingsMeasure)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsMeasure>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL&);
    void OnLock();
    void OnResult();
    void OnFill();
    void OnLineEnds(int cap);
    void OnUnit();

    bool IsOwnKind(const CDTDraw* element) const;
    // Whether the element's value is in picture pixels (not calibrated),
    // which no entry of the unit list names.
    bool InPixels(const CDTDraw* element) const;
    void ShowUnitList();
    QenoButton* Button(int id);
    CDirectUI* Surface() const;

    Kind m_kind;
    CDTImage* m_image = nullptr;
    CDTDraw* m_element = nullptr;
    QenoButton* m_lock = nullptr;
    QenoButton* m_result = nullptr;
    QenoButton* m_fill = nullptr;
    QenoButton* m_marked = nullptr;
    QenoButton* m_plain = nullptr;
    QenoButton* m_pointEditor = nullptr;
    QenoComboBox* m_unit = nullptr;
    HWND m_value = nullptr;
    wchar_t m_text[32] = {};
};

class CWndSettingsLength : public CWndSettingsMeasure {
public:
    CWndSettingsLength();
};
class CWndSettingsAngle : public CWndSettingsMeasure {
public:
    CWndSettingsAngle();
};
class CWndSettingsDistance : public CWndSettingsMeasure {
public:
    CWndSettingsDistance();
};
class CWndSettingsPoints : public CWndSettingsMeasure {
public:
    CWndSettingsPoints();
};
class CWndSettingsCurve : public CWndSettingsMeasure {
public:
    CWndSettingsCurve();
};
class CWndSettingsCircle : public CWndSettingsMeasure {
public:
    CWndSettingsCircle();
};
class CWndSettingsEllipse : public CWndSettingsMeasure {
public:
    CWndSettingsEllipse();
};
class CWndSettingsRectangle : public CWndSettingsMeasure {
public:
    CWndSettingsRectangle();
};
class CWndSettingsArea : public CWndSettingsMeasure {
public:
    CWndSettingsArea();
};
