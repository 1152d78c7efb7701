#pragma once
// The modal runner of the skinned camera settings dialog: the dialog's
// window comes from the skin description with command id 605, turned into
// an in-memory template. The dialog's content is the shell's.
#include <vector>

#include "Qeno/QenoDialog.h"

constexpr int kCameraSettingsCommandId = 605;
constexpr DWORD kCameraSettingsStyle = WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;

// The template of a description: its style, caption, x and y as they stand,
// width and height in dialog units of the system font's base units.
std::vector<WORD> BuildCameraSettingsTemplate(const QenoWindowBase& window, DWORD style);

template <class T>
class CDlgSettingsCameraT : public QenoDialog<T> {
public:
    // The dialog's result, or -1 when the skin has no such description.
    INT_PTR DoModal(HWND owner, LPARAM param)
    {
        if (!this->LoadSkinByCommandId(nullptr, kCameraSettingsCommandId))
            return -1;
        // A description without "Style" still makes a framed dialog.
        const DWORD style = this->m_description->FindAttribute(L"Style") ? this->GetSkinStyle() : kCameraSettingsStyle;
        const std::vector<WORD> dialog = BuildCameraSettingsTemplate(*this, style);
        return this->DoModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(dialog.data()), owner, param);
    }
};

// The camera settings dialog of the maker's DirectShow and Sablon cameras.
class CDlgSettingsCamera : public CDlgSettingsCameraT<CDlgSettingsCamera> {
public:
    enum { IDD = kCameraSettingsCommandId };
};
