// The calibration settings panel: calibrates the current image from its
// ruler's real length, sets the objective power and the ruler's unit, locks
// the ruler, and in its second layout makes the ruler show a reference
// length. Every accepted value also becomes the default for later images.
#pragma once

#include "Panels/PanelFrame.h"
#include "measure/settings/ProgramCodes.h"

class QenoButton;
class QenoComboBox;

class CWndSettingsRuler : public QenoWindowImpl<CWndSettingsRuler> {
public:
    enum {
        kLockId = 2,
        kCalibrateId = 3,
        kLengthId = 4,
        kPowerId = 5,
        kPowerEditId = 6,
        kReferenceId = 7,
        kReferenceEditId = 8,
        kUnitId = 10,
        kLoadId = 11,
        kSaveId = 12,
        kPointEditorId = 20,
    };
    // The settings host's panel the point-editor button shows.
    enum { kPointEditorPanel = lensmark::kPanelVertex };
    // Mode values of the calibration and the reference-length layouts.
    enum { kCalibrationMode = 1, kReferenceMode = 2 };

    CWndSettingsRuler();
    ~CWndSettingsRuler() override;

    void SetImage(CDTImage* image);
    void Refresh();
    void ShowLayout();
    void SelectRulerUnit();
    // Calibrates the image from its ruler as the Calibrate button does, the
    // ruler being `length` long in `unit`, which the list then shows; false
    // when it did not calibrate.
    bool CalibrateTo(int unit, double length);

    CDTImage* GetImage() const { return m_image; }

    // Written directly by the tool bar (reference layout) and the main frame.
    int m_nMode = 0;

    BEGIN_MSG_MAP(CWndSettingsRuler)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    COMMAND_ID_HANDLER(kLockId, OnLock)
    COMMAND_ID_HANDLER(kCalibrateId, OnCalibrate)
    COMMAND_ID_HANDLER(kPowerId, OnPower)
    COMMAND_ID_HANDLER(kReferenceId, OnReference)
    COMMAND_HANDLER(kUnitId, CBN_SELCHANGE, OnUnit)
    COMMAND_CODE_HANDLER(EN_SETFOCUS, OnEditFocus)
    COMMAND_ID_HANDLER(kLoadId, OnLoad)
    COMMAND_ID_HANDLER(kSaveId, OnSave)
    COMMAND_ID_HANDLER(kPointEditorId, OnPointEditor)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsRuler>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLock(WORD, WORD, HWND, BOOL&);
    LRESULT OnCalibrate(WORD, WORD, HWND, BOOL&);
    LRESULT OnPower(WORD, WORD, HWND, BOOL&);
    LRESULT OnReference(WORD, WORD, HWND, BOOL&);
    LRESULT OnUnit(WORD, WORD, HWND, BOOL&);
    bool CalibrateWith(double length);
    // A typed field chosen selects its text, so that typing replaces it.
    LRESULT OnEditFocus(WORD, WORD, HWND, BOOL&);
    LRESULT OnLoad(WORD, WORD, HWND, BOOL&);
    LRESULT OnSave(WORD, WORD, HWND, BOOL&);
    LRESULT OnPointEditor(WORD, WORD, HWND, BOOL&);

    // The edit's text, at most limit characters.
    std::wstring ReadEdit(HWND edit, int limit) const;
    void ShowControls(const int* ids, int count, bool show);
    // New measurements start in the calibrated unit; with pixelElements
    // the picture's measurements, drawn before it had a scale, take it too.
    void MeasureIn(int unit, bool pixelElements);

    CDTImage* m_image = nullptr;
    QenoButton* m_lock = nullptr;
    QenoComboBox* m_unit = nullptr;
    HWND m_length = nullptr;
    HWND m_reference = nullptr;
    HWND m_power = nullptr;
    wchar_t* m_text = nullptr;
};
