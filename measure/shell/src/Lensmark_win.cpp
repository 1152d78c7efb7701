// The measuring program's entry: brings up COM, the common controls, the
// module, the configuration and the skinned widgets, runs the main frame and
// takes everything down again. Exit codes: 1 after a normal close, 0 when
// another copy already runs and was brought forward, -1 when the widget
// library cannot start or no main window could be made (the user is told
// why).
#include <windows.h>

#include <commctrl.h>

#include <atlbase.h>
#include <atlapp.h>

#include <cwchar>
#include <string>

#include "measure/elements/Direct3DWarmUp.h"
#include "measure/settings/Configuration.h"
#include "measure/shell/MainFrame.h"
#include "measure/shell/PlugInLoad.h"
#include "measure/settings/MeasureExtraConfig.h"
#include "measure/shell/SimulatedCamera.h"
#include "measure/shell/StartupLog.h"
#include "Qeno/Qeno.h"

WTL::CAppModule _Module;

namespace {

CConfiguration g_configuration;
CMeasureExtraConfig g_measureExtra;

int Run(LPWSTR, int showCommand)
{
    WTL::CMessageLoop loop;
    _Module.AddMessageLoop(&loop);

    StartupMark("frame");
    // A copy still starting or ending is waited for this long.
    constexpr DWORD kOtherCopyWait = 20000;
    MainWindowStart start = MakeMainWindow(LENSMARK_INSTANCE_MUTEX, {0, 0, 1200, 720}, kOtherCopyWait);
    if (start.frame == nullptr) {
        _Module.RemoveMessageLoop();
        if (start.handedOver)
            return 0;
        OutputDebugStringW((L"Lensmark: " + start.failure + L"\n").c_str());
        MessageBoxW(nullptr, start.failure.c_str(), L"Lensmark", MB_ICONERROR | MB_OK);
        return -1;
    }
    start.frame->ShowWindow(g_configuration.m_nMaxiMized ? SW_SHOWMAXIMIZED : showCommand);
    StartupMark("shown");
    const int result = loop.Run();
    _Module.RemoveMessageLoop();
    start.frame.reset();
    return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand)
{
    StartupMark("entry");
    // The view's Direct3D is made while the settings, the skin and the
    // window come up, and the plug-ins are loaded once the settings name the
    // language; not for a second copy, which only hands over to the first.
    bool first = true;
    if (HANDLE other = OpenMutexW(SYNCHRONIZE, FALSE, LENSMARK_INSTANCE_MUTEX)) {
        CloseHandle(other);
        first = false;
    }
    if (first)
        StartDirect3DWarmUp();
    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    _Module.Init(nullptr, instance);

    g_pConfiguration = &g_configuration;
    g_configuration.Load(instance);
    g_pMeasureExtra = &g_measureExtra;
    g_measureExtra.Load(g_configuration.m_pszProgramDir);
    if (first)
        StartPlugInLoad(g_configuration.m_pszProgramDir, g_configuration.m_nLanguage);
    StartupMark("settings");

    std::wstring skin = g_configuration.m_pszProgramDir != nullptr ? g_configuration.m_pszProgramDir : L"";
    while (!skin.empty() && skin.back() == L'\\')
        skin.pop_back();
    skin += L"\\Voz.dll";
    try {
        QenoInitialize(skin.c_str(), static_cast<uint32_t>(g_configuration.m_nLanguage));
    } catch (const QenoException& error) {
        MessageBoxW(nullptr, error.GetMessage(), nullptr, MB_ICONERROR);
        EndPlugInLoad();
        EndDirect3DWarmUp();
        return -1;
    }
    StartupMark("skin");

    InstallSimulatedCamera();
    const int result = Run(commandLine, showCommand);
    RemoveSimulatedCamera();

    EndPlugInLoad();
    EndDirect3DWarmUp();
    QenoUninitialize();
    _Module.Term();
    CoUninitialize();
    // For whoever watches the debugger output: the program's own end, told
    // apart from whatever the system does to the process after it.
    wchar_t text[64];
    std::swprintf(text, 64, L"Lensmark: the program ends with %d\n", result);
    OutputDebugStringW(text);
    return result;
}
