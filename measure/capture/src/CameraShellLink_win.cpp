/*
 * Keeps the main window, the info line function and the clock that camera code reaches through
 * this one place, each optional until it is set.
 */
#include "measure/capture/CameraShellLink.h"

#include <mmsystem.h>

namespace {
HWND g_mainWindow = nullptr;
CameraInfoLineFunction g_infoLine = nullptr;
CameraClockFunction g_clock = nullptr;
}  // namespace

UINT CameraSnapshotMessage()
{
    // Registered once; the system gives the same number to whoever registers this name.
    static const UINT message = RegisterWindowMessageW(CAMERA_SNAPSHOT_MESSAGE_NAME);
    return message;
}

void SetCameraMainWindow(HWND window) { g_mainWindow = window; }
HWND GetCameraMainWindow() { return g_mainWindow; }

void SendCameraSnapshot(CVelCamera* camera, void* pixels, int flag)
{
    HWND window = g_mainWindow;
    if (window == nullptr)
        return;
    // The record may live on the stack because SendMessageW returns after the window has handled
    // it.
    CameraSnapshotRecord record = {camera, pixels};
    SendMessageW(window, CameraSnapshotMessage(), static_cast<WPARAM>(flag), reinterpret_cast<LPARAM>(&record));
}

void SetCameraInfoLineFunction(CameraInfoLineFunction function) { g_infoLine = function; }

void ShowCameraInfoLine(int tile, int show)
{
    CameraInfoLineFunction function = g_infoLine;
    if (function != nullptr)
        function(tile, show);
}

void SetCameraClock(CameraClockFunction function) { g_clock = function; }

DWORD CameraNow()
{
    CameraClockFunction function = g_clock;
    return function != nullptr ? function() : timeGetTime();
}
