#pragma once
// The camera factory's side that every camera talks to: the observer the
// main frame implements and the hand-off of frames to it. The factory's
// enumeration, list and run-state changes build on this class.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VelCamera.h"

class CConvertor;
class CMirelDevice;
class CVelCameraFactory;

enum CameraFactoryState {
    CameraFactoryClosed = 0,
    CameraFactoryPlaying = 1,
    CameraFactoryPaused = 2,
    CameraFactoryStopped = 3,
};

class CVelCameraFactoryObserver {
public:
    virtual ~CVelCameraFactoryObserver() = default;
    virtual void OnFrame(CVelCamera* camera, void* data, const wchar_t* title, int format) = 0;
    virtual void OnFrameSize(int tiles, int width, int height) = 0;
    virtual void OnStateChanged(int state) = 0;
    virtual void OnCurrentCameraChanged(CVelCamera* camera) = 0;
    virtual void OnCameraAdded(CVelCamera* camera) = 0;
    virtual void OnCameraRemoved(int index) = 0;
    virtual void OnEffectAdded(CVelEffectEntry* entry) = 0;
    virtual void OnEffectRemoved(CVelEffectEntry* entry) = 0;
    // On the camera's frame thread: the camera's recording did not start
    // (the recorder told the user why) and the camera plays on without one.
    virtual void OnRecordingFailed(CVelCamera*) {}
};

// The shell's side of saving finished recordings: the save dialog, the
// "Moving" and "Burnning" progress dialogs, the folder display and the image
// strip. The main frame supplies it; without one nothing is asked and every
// recording is treated as cancelled.
class CVelCameraFactoryShell {
public:
    virtual ~CVelCameraFactoryShell() = default;
    // The standard save dialog with the proposed file name; true with the
    // path the user picked.
    virtual bool AskRecordingPath(const wchar_t* proposedName, std::wstring* chosen) = 0;
    // Moves a finished compressed recording with progress; true when moved.
    virtual bool MoveRecording(const wchar_t* from, const wchar_t* to) = 0;
    // Writes a high-speed recording's buffered frames into its file; true
    // when the file was written.
    virtual bool BurnRecording(CConvertor* recorder) = 0;
    // Opens the folder of a file with the file selected.
    virtual void ShowInFolder(const wchar_t* path) = 0;
    // Adds a video to the image strip and scrolls to it.
    virtual void AddToImageStrip(const wchar_t* path) = 0;
};

// Where the enumeration meets the machine. Each has a working default;
// tests replace them with simulated drives, buses and cameras.
struct CameraFactoryPorts {
    // Reads the 512-byte probe block of physical drive n; 1 when read.
    int (*readDiskProbe)(int drive, uint8_t* block);
    // The closed device of a camera type, or null.
    CMirelDevice* (*createDevice)(int type);
    // The closed device for a USB product id, or null.
    CMirelDevice* (*deviceForProductId)(const wchar_t* productId);
    // The hardware ids of the present USB devices.
    void (*listUsbHardwareIds)(std::vector<std::wstring>* ids);
    // The Sablon camera over an opened device (the 4700 variant on request);
    // null when that kind of camera is not built into the program.
    CVelCamera* (*makeSablonCamera)(CMirelDevice* device, int kodakVariant);
    // Adds the cameras of the further kinds (DirectShow, GenIVoz) in that order.
    void (*enumerateOtherCameras)(CVelCameraFactory* factory);
    // The measuring view as the capture regions see it, for the tile of a
    // camera; 0 while there is no measuring image.
    int (*describeCaptureView)(int tileIndex, struct CaptureViewInfo* info);
};

// The measuring image, the view's selection in image pixels and one tile.
struct CaptureViewInfo {
    int imageWidth;
    int imageHeight;
    int tileCount;
    int hasSelection;
    RECT selection;
    RECT tile;  // left, top, right, bottom of the asked tile
};

// The part of the view's selection that lies in the camera's tile, in the
// tile's pixels (in the image's when the camera has no tile); 1 when there
// is such a part.
int ComputeCaptureRegion(CVelCamera* camera, RECT* out);

// The ports the factories made from now on use; returns the previous ones.
CameraFactoryPorts SetCameraFactoryPorts(const CameraFactoryPorts& ports);
CameraFactoryPorts DefaultCameraFactoryPorts();

class CVelCameraFactory;
// The program's one factory, set by its constructor.
extern CVelCameraFactory* g_pCameraFactory;

class CVelCameraFactory {
public:
    CVelCameraFactory();
    virtual ~CVelCameraFactory();
    CVelCameraFactory(const CVelCameraFactory&) = delete;
    CVelCameraFactory& operator=(const CVelCameraFactory&) = delete;

    // Finds and adds every camera; the number in the list. State 3 after.
    int OpenAll();
    // Stops, saves and deletes every camera; state 0.
    void CloseAll();
    // Asks where each finished recording goes and moves or writes it there.
    void SaveRecordings();

    // Opens the camera and appends it; a camera that does not open is closed
    // and deleted here. 1 when added.
    int AddCamera(CVelCamera* camera);
    void SetCurrentCamera(CVelCamera* camera);
    // The first camera whose device path begins with `length` characters of
    // `text`, ignoring case.
    CVelCamera* FindByDevicePath(const wchar_t* text, size_t length);
    // The closed device of the camera model a USB product id names, or null.
    static CMirelDevice* FindDeviceByProductId(const wchar_t* productId);
    // Capture of the shown cameras: every camera with preview on in
    // all-cameras mode, else the current one. Each answers the result of the
    // last camera operation it called.
    int StartAll(int allCameras);
    int PauseAll();
    int ResumeAll();
    int StopAll();
    // Shares the display area among the first four shown cameras and tells
    // the observer the tile count and size.
    void LayoutCameras();

    // Requests to every camera of the list.
    void SetPatternEnabledAll(int on);
    void RequestSnapshotAll();
    void StartAutoSnapAll();
    void StartRecordingAll();
    void SetDeadPixelRemovalAll(int on);
    void UpdateCaptureRegions(int on);
    // Deletes the per-camera settings keys no camera of the list owns.
    void PurgeCameraSettings();
    int IsStaleCameraKey(const wchar_t* name);
    // Adds every DirectShow video-capture device no listed camera claims.
    void EnumerateDirectShowCameras();

    int GetCameraCount() const { return m_cameras.m_nCount; }
    CVelCamera* GetCamera(int index) const
    {
        return index >= 0 && index < m_cameras.m_nCount ? m_cameras.m_pData[index] : nullptr;
    }
    CVelCamera* GetCurrentCamera() const { return m_pCurrent; }
    int GetState() const { return m_nState; }
    void SetObserver(CVelCameraFactoryObserver* observer) { m_pObserver = observer; }
    void SetShell(CVelCameraFactoryShell* shell) { m_pShell = shell; }

    // On the camera's frame thread: to the observer while playing. The state
    // is read without a lock.
    void ForwardFrame(CVelCamera* camera, void* data, const wchar_t* title, int format);
    // Hands the camera's capture region to its recorder; the region comes from
    // the view's selection, so without a view the whole frame is recorded.
    void UpdateCaptureRegion(CVelCamera* camera);
    // On the camera's frame thread: its recording did not start; the
    // observer hears it.
    void RecordingFailed(CVelCamera* camera);

    GrowArray<CVelCamera*> m_cameras;
    CVelCameraFactoryObserver* m_pObserver = nullptr;
    CVelCamera* m_pCurrent = nullptr;
    int32_t m_bAllCameras = 1;
    volatile int32_t m_nState = CameraFactoryClosed;
    int32_t m_nHeight = 0;
    int32_t m_nWidth = 0;
    int32_t m_bRecordingStarted = 0;

private:
    void EnumerateDiskCameras();
    void EnumerateUsbCameras();
    int ProbeUsbDevice(const wchar_t* hardwareId, size_t limit);
    // Adds a Sablon camera over an opened device, named after its model.
    int AddSablonCamera(CMirelDevice* device, int kodakVariant, const wchar_t* devicePath);
    bool IsShown(CVelCamera* camera) const;
    void ChangeState(int state);

    CVelCameraFactoryShell* m_pShell = nullptr;
    CameraFactoryPorts m_ports;
};
