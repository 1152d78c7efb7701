// Skinned modal dialogs: the dialog, its title and its controls come from
// the skin description whose "CommandID" is the dialog's IDD.
#pragma once

#include "Qeno/QenoWindow.h"

#include <vector>

// An in-memory dialog template for a description: position and size turned
// into dialog units of the system font, the skin's text as title.
std::vector<WORD> QenoBuildDialogTemplate(const QenoWindowBase& window, DWORD style);

constexpr DWORD kQenoDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

template <class T>
class QenoDialog : public ATL::CDialogImpl<T, QenoWindowBase>, public QenoWindowResources {
    typedef ATL::CDialogImplBaseT<QenoWindowBase> DialogBase;

public:
    ~QenoDialog() override { ReleaseResources(); }

    // -1 when the skin has no description for the dialog.
    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0)
    {
        if (!this->LoadSkinByCommandId(nullptr, T::IDD))
            return -1;
        // A description without "Style" still makes a framed dialog.
        DWORD style = this->m_description->FindAttribute(L"Style") ? this->m_style : kQenoDialogStyle;
        std::vector<WORD> dialogTemplate = QenoBuildDialogTemplate(*this, style);
        return this->DoModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(dialogTemplate.data()), hWndParent, dwInitParam);
    }

    DLGPROC GetDialogProc() override { return SkinDialogProc; }

    void CreateGdiResources() { QenoWindowResources::Create(*this); }
    void ReleaseResources() { QenoWindowResources::Release(); }

    BEGIN_MSG_MAP(QenoDialog)
    COMMAND_ID_HANDLER(IDOK, OnCloseCmd)
    COMMAND_ID_HANDLER(IDCANCEL, OnCloseCmd)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    LRESULT OnCloseCmd(WORD, WORD wID, HWND, BOOL&)
    {
        this->EndDialog(wID);
        return 0;
    }
    LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        this->LayoutControls(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
        return 0;
    }
    LRESULT OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        PaintBackground(*this, reinterpret_cast<HDC>(wParam));
        return 1;
    }

private:
    // The skin's part of the dialog is in place before the dialog's own
    // WM_INITDIALOG handler runs, so that it finds its controls.
    void InitSkin()
    {
        CreateGdiResources();
        ::SetWindowTextW(this->m_hWnd, this->m_text.c_str());
        if (!this->m_toolTip.empty())
            AttachToolTip(*this);
        this->CreateControls();
        RECT client;
        ::GetClientRect(this->m_hWnd, &client);
        this->LayoutControls(client.right, client.bottom);
    }

    static INT_PTR CALLBACK SkinDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        // Reached through the thunk: the first argument is the object.
        auto* pThis = static_cast<QenoDialog*>(reinterpret_cast<DialogBase*>(hWnd));
        if (uMsg == WM_INITDIALOG)
            pThis->InitSkin();
        return DialogBase::DialogProc(hWnd, uMsg, wParam, lParam);
    }
};
