#include "Panels/WndSettingsAwb.h"

#include "Qeno/QenoControls.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"

LRESULT CWndSettingsAwb::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    for (int i = 0; i < 3; ++i)
        m_modes[i] = dynamic_cast<QenoButton*>(FindControl(kMode0Id + i));
    CVelCamera* current = g_pCameraFactory != nullptr ? g_pCameraFactory->GetCurrentCamera() : nullptr;
    if (current == nullptr || current != m_camera) {
        m_camera = current;
        Refresh();
    }
    return 0;
}

void CWndSettingsAwb::SetCamera(CVelCamera* camera)
{
    if (camera != nullptr && camera == m_camera)
        return;
    m_camera = camera;
    Refresh();
}

void CWndSettingsAwb::CheckOnly(int mode)
{
    for (int i = 0; i < 3; ++i)
        if (m_modes[i] != nullptr)
            m_modes[i]->SetCheck(i == mode, true);
}

void CWndSettingsAwb::Refresh()
{
    const int mode = m_camera != nullptr ? m_camera->GetAwb() : 0;
    // Mode 3 is a white balance the buttons do not offer: all off. Anything
    // above is not a mode at all and leaves them as they are.
    if (mode >= 0 && mode <= 3)
        CheckOnly(mode);
}

LRESULT CWndSettingsAwb::OnMode(WORD, WORD id, HWND, BOOL&)
{
    const int mode = id - kMode0Id;
    CheckOnly(mode);
    if (m_camera != nullptr)
        m_camera->SetAwb(mode);
    return 0;
}
