#pragma once
// What a camera needs of the main frame, behind replaceable hooks so that the
// camera builds and is tested without it: the window that receives the
// registered snapshot message (and hosts the pattern window), and the live
// view's per-camera information line.
#include <windows.h>

class CVelCamera;

// lParam of the snapshot message.
struct CameraSnapshotRecord {
    CVelCamera* camera;
    void* pixels;
};

#define CAMERA_SNAPSHOT_MESSAGE_NAME L"F820101A-FC2B-4f12-ABFA-4F1ACF10F358"

UINT CameraSnapshotMessage();
void SetCameraMainWindow(HWND window);
HWND GetCameraMainWindow();
// Sends the snapshot message synchronously; the receiver writes the picture
// before it returns. Nothing without a main window.
void SendCameraSnapshot(CVelCamera* camera, void* pixels, int flag);

// Shows (1) or hides (0) the live view's information line of a tile; the
// shell installs it once its view holds a live image.
typedef void (*CameraInfoLineFunction)(int tile, int show);
void SetCameraInfoLineFunction(CameraInfoLineFunction function);
void ShowCameraInfoLine(int tile, int show);

// The millisecond clock of the frame routine (timeGetTime); tests put a fake in.
typedef DWORD (*CameraClockFunction)();
void SetCameraClock(CameraClockFunction function);
DWORD CameraNow();
