/*
 * Finds the attached cameras, keeps the open ones in m_cameras and drives them as a group. OpenAll
 * probes physical drives, then USB hardware ids, then the other camera kinds; Sablon and
 * DirectShow finds pass through AddCamera, which opens them and loads their settings. StartAll,
 * PauseAll, ResumeAll and StopAll move m_nState and act on the cameras IsShown picks, after
 * LayoutCameras has placed them in a common frame. SaveRecordings offers finished recordings to
 * the shell, and CloseAll saves settings and destroys the cameras. Device access goes through
 * CameraFactoryPorts, an exchangeable table of functions.
 */
#include "measure/capture/VelCameraFactory.h"

#include <setupapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cwchar>

#include "measure/capture/CameraFactoryCore.h"
#include "measure/settings/Configuration.h"
#include "measure/capture/Convertor.h"
#include "device/core/MirelDevice.h"
#include "device/models/factory/MirelFactory.h"
#include "device/core/MirelModels.h"
#include "measure/capture/VelCameraSDK.h"
#include "measure/capture/VelCameraVision.h"

// Points at the factory constructed last; the destructor clears it only when it still names the
// factory being destroyed.
CVelCameraFactory* g_pCameraFactory = nullptr;

namespace {

// Relative to HKEY_CURRENT_USER. PurgeCameraSettings walks the subkeys found directly below it.
const wchar_t kCameraSettingsKey[] = LENSMARK_REGISTRY_KEY L"\\Cameras";

// The probe only reads, so the drive is opened for reading alone: opening
// it for writing would need rights the probe does not use.
int ReadDiskProbe(int drive, uint8_t* block)
{
    // Returns 1 only when the whole probe block was read, so a caller never examines a partly
    // filled block.
    wchar_t path[32];
    std::swprintf(path, 32, L"\\\\.\\PhysicalDrive%d", drive);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER offset;
    // Windows reads a raw drive in whole sectors, so the probe's offset and size must both stay
    // multiples of the sector size.
    offset.QuadPart = static_cast<LONGLONG>(camfactory::kDiskProbeOffset);
    DWORD read = 0;
    const bool ok = SetFilePointerEx(file, offset, nullptr, FILE_BEGIN) &&
                    ReadFile(file, block, static_cast<DWORD>(camfactory::kDiskProbeSize), &read, nullptr) &&
                    read == camfactory::kDiskProbeSize;
    CloseHandle(file);
    return ok ? 1 : 0;
}

void ListUsbHardwareIds(std::vector<std::wstring>* ids)
{
    // DIGCF_PRESENT leaves out devices that were once installed but are not plugged in now.
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA info;
    // SetupDiEnumDeviceInfo refuses the structure unless cbSize is filled in beforehand.
    info.cbSize = sizeof(info);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        // At most 1024 bytes of the id; the extra characters keep it terminated
        // whatever the property held.
        wchar_t buffer[512 + 2] = {};
        DWORD type = 0;
        // A device without the property, or with more than 1024 bytes of it, is skipped and the
        // listing goes on.
        if (!SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_HARDWAREID, &type, reinterpret_cast<BYTE*>(buffer),
                                               1024, nullptr)) {
            continue;
        }
        // The hardware id property is a list of strings, each ended by a null; the conversion
        // stops at the first null, so only the first id is kept.
        ids->push_back(buffer);
    }
    SetupDiDestroyDeviceInfoList(set);
}

CMirelDevice* DeviceForProductId(const wchar_t* productId)
{
    return CVelCameraFactory::FindDeviceByProductId(productId);
}
// DirectShow devices first, then GenIVoz cameras.
void EnumerateOtherCameras(CVelCameraFactory* factory)
{
    factory->EnumerateDirectShowCameras();
    EnumerateGenIVozCameras(factory);
}
int NoCaptureView(int, CaptureViewInfo*) { return 0; }

// A factory copies this table when it is constructed, so a later exchange does not reach its
// enumeration. ComputeCaptureRegion reads the table itself at each call and sees an exchange at
// once.
CameraFactoryPorts g_ports = DefaultCameraFactoryPorts();

}  // namespace

CameraFactoryPorts DefaultCameraFactoryPorts()
{
    // The entries are matched to the members by position and must stay in the order in which
    // CameraFactoryPorts declares them.
    return CameraFactoryPorts{ReadDiskProbe,    CreateMirelDevice,     DeviceForProductId, ListUsbHardwareIds,
                              MakeSablonCamera, EnumerateOtherCameras, NoCaptureView};
}

// Exchange the ports before constructing the factory that is to use them. The former table is
// returned so that the caller can put it back.
CameraFactoryPorts SetCameraFactoryPorts(const CameraFactoryPorts& ports)
{
    const CameraFactoryPorts previous = g_ports;
    g_ports = ports;
    return previous;
}

CVelCameraFactory::CVelCameraFactory() : m_ports(g_ports) { g_pCameraFactory = this; }

CVelCameraFactory::~CVelCameraFactory()
{
    m_cameras.SetSize(0);
    // A newer factory may have taken the global over; destroying the older one must not clear it.
    if (g_pCameraFactory == this)
        g_pCameraFactory = nullptr;
}

// ---- enumeration ----

int CVelCameraFactory::OpenAll()
{
    // The order matters: the DirectShow branch passes over devices that a listed camera already
    // stands for, so the Sablon cameras have to be in the list before it runs.
    EnumerateDiskCameras();
    EnumerateUsbCameras();
    m_ports.enumerateOtherCameras(this);
    CConfiguration* config = g_pConfiguration;
    if (config != nullptr && config->m_pszCamera != nullptr && config->m_pszCamera[0] != 0) {
        config->m_nCameraSize = m_cameras.m_nCount;
        for (int i = 0; i < m_cameras.m_nCount; ++i) {
            CVelCamera* camera = m_cameras.m_pData[i];
            // AddCamera has already made the first opened camera current. The configured camera
            // replaces it when its path is found; otherwise the first one stays.
            if (camfactory::SameDevicePath(camera->m_pszDevicePath, config->m_pszCamera)) {
                SetCurrentCamera(camera);
                break;
            }
        }
    }
    // There is no common frame until StartAll has prepared the cameras and laid them out.
    m_nWidth = 0;
    m_nHeight = 0;
    ChangeState(CameraFactoryStopped);
    return m_cameras.m_nCount;
}

void CVelCameraFactory::EnumerateDiskCameras()
{
    for (int drive = camfactory::kFirstProbeDrive; drive <= camfactory::kLastProbeDrive; ++drive) {
        uint8_t block[camfactory::kDiskProbeSize];
        if (m_ports.readDiskProbe(drive, block) != 1)
            continue;
        const int type = camfactory::ProbeDiskBlock(block, sizeof(block));
        if (type < 0)
            continue;
        // The device belongs to this loop until AddSablonCamera takes it over, so a failed open
        // has to release it here.
        CMirelDevice* device = m_ports.createDevice(type);
        if (device == nullptr)
            continue;
        if (device->OpenCamera(drive) != 1) {
            ReleaseDevice(device);
            continue;
        }
        wchar_t path[32];
        // The same text that the drive was probed under becomes the camera's device path, which
        // OpenAll compares with the configured camera.
        std::swprintf(path, 32, L"\\\\.\\PhysicalDrive%d", drive);
        AddSablonCamera(device, type == camfactory::kKodakCameraType, path);
        // This model occupies the next drive too.
        if (type == camfactory::kTwoDriveCameraType)
            ++drive;
    }
}

void CVelCameraFactory::EnumerateUsbCameras()
{
    std::vector<std::wstring> ids;
    m_ports.listUsbHardwareIds(&ids);
    for (const std::wstring& id : ids)
        ProbeUsbDevice(id.c_str(), 1024);
}

// Returns 1 when the id names a product a device object could be made for, even if no camera
// opened, and 0 when the id is of no interest here.
int CVelCameraFactory::ProbeUsbDevice(const wchar_t* hardwareId, size_t limit)
{
    // Room for eight characters and the terminator.
    wchar_t productId[9];
    if (!camfactory::FindSablonProductId(hardwareId, limit, productId, 9))
        return 0;
    CMirelDevice* device = m_ports.deviceForProductId(productId);
    if (device == nullptr)
        return 0;
    bool opened = false;
    // Tries the indexes 0 to 7 and stops at the first that is valid and opens. IsCameraValid is
    // asked first, so OpenCamera is not called on an index the device rejects.
    for (int index = 0; index < 8 && !opened; ++index) {
        opened = device->IsCameraValid(index) != 0 && device->OpenCamera(index) == 1;
    }
    if (!opened) {
        ReleaseDevice(device);
        return 1;
    }
    AddSablonCamera(device, 0, hardwareId);
    return 1;
}

// Takes over the device in every case: it is released here when no camera can be made, and from
// then on by the camera's Close.
int CVelCameraFactory::AddSablonCamera(CMirelDevice* device, int kodakVariant, const wchar_t* devicePath)
{
    CVelCamera* camera = m_ports.makeSablonCamera(device, kodakVariant);
    if (camera == nullptr) {
        ReleaseDevice(device);
        return 0;
    }
    camera->m_pOwner = this;
    const wchar_t* model = GetDeviceModelName(device->GetCameraType());
    wchar_t name[128];
    // The number is the position the camera will get in the list: with two cameras present, a
    // model "X" becomes "X-2".
    std::swprintf(name, 128, L"%ls-%d", model != nullptr ? model : L"", m_cameras.m_nCount);
    // A Sablon camera adds its serial number to the name.
    if (auto* sablon = dynamic_cast<CVelCameraSDK*>(camera)) {
        sablon->SetName(name);
    } else {
        camera->StoreName(name);
    }
    // Name and path are set before AddCamera because LoadSettings, called in there, builds its
    // registry path from the name.
    camera->SetDevicePath(devicePath);
    // On failure AddCamera has already destroyed the camera, so the pointer must not be used after
    // this return.
    if (AddCamera(camera) != 1)
        return 0;
    if (camera->NeedsSetupDialog() != 0)
        camera->ShowSetupDialog();
    return 1;
}

// Takes ownership of the camera. It is either in the list when this returns 1, or closed and
// destroyed when this returns 0.
int CVelCameraFactory::AddCamera(CVelCamera* camera)
{
    if (camera == nullptr)
        return 0;
    if (camera->Open() != 1) {
        // Close is needed even after a failed Open, since it is Close that releases a Sablon
        // camera's device.
        camera->Close();
        camera->Destroy();
        return 0;
    }
    const int index = m_cameras.m_nCount;
    if (!m_cameras.SetSize(index + 1)) {
        camera->Close();
        camera->Destroy();
        return 0;
    }
    m_cameras.m_pData[index] = camera;
    // The settings are loaded before the observer hears of the camera, so the observer meets it
    // fully set up.
    camera->LoadSettings(index);
    if (m_pObserver != nullptr)
        m_pObserver->OnCameraAdded(camera);
    if (m_pCurrent == nullptr)
        SetCurrentCamera(camera);
    return 1;
}

// Null is accepted and means that no camera is current. Setting the same camera again does not
// notify the observer.
void CVelCameraFactory::SetCurrentCamera(CVelCamera* camera)
{
    if (camera == m_pCurrent)
        return;
    m_pCurrent = camera;
    if (m_pObserver != nullptr)
        m_pObserver->OnCurrentCameraChanged(camera);
}

CMirelDevice* CVelCameraFactory::FindDeviceByProductId(const wchar_t* productId)
{
    // A negative type means an unknown product id. A device returned from here has to be released
    // by the caller or handed on.
    const int type = FindMirelProductIdType(productId);
    return type < 0 ? nullptr : CreateMirelDevice(type);
}

// The lowest index wins when several stored paths match.
CVelCamera* CVelCameraFactory::FindByDevicePath(const wchar_t* text, size_t length)
{
    for (int i = 0; i < m_cameras.m_nCount; ++i) {
        CVelCamera* camera = m_cameras.m_pData[i];
        if (camfactory::DevicePathBeginsWith(camera->m_pszDevicePath, text, length))
            return camera;
    }
    return nullptr;
}

// ---- run state ----

void CVelCameraFactory::ChangeState(int state)
{
    // An unchanged state is not announced, so callers may ask for the same state repeatedly.
    if (m_nState == state)
        return;
    // The observer hears of the change before it is stored.
    if (m_pObserver != nullptr)
        m_pObserver->OnStateChanged(state);
    // ForwardFrame tests this value, so frames arriving while the observer is still being told of
    // CameraFactoryPlaying are dropped.
    m_nState = state;
}

// Decides which cameras a group action touches: those with preview enabled when all are shown,
// else the current one alone.
bool CVelCameraFactory::IsShown(CVelCamera* camera) const
{
    return m_bAllCameras ? camera->GetEnablePreview() != 0 : camera == m_pCurrent;
}

// The result is that of the last camera asked, not a summary. If two cameras start with 1 and 0,
// the state becomes CameraFactoryPlaying and the call still returns 0.
int CVelCameraFactory::StartAll(int allCameras)
{
    if (m_cameras.m_nCount == 0)
        return 0;
    if (m_nState == CameraFactoryClosed || m_nState == CameraFactoryPlaying)
        return m_nState;
    // Resuming keeps the set of cameras chosen at the first start; allCameras is ignored then.
    if (m_nState == CameraFactoryPaused)
        return ResumeAll();
    m_bAllCameras = allCameras;
    int result = 0;
    if (m_bAllCameras) {
        int prepared = 0;
        for (int i = 0; i < m_cameras.m_nCount; ++i) {
            CVelCamera* camera = m_cameras.m_pData[i];
            if (!IsShown(camera))
                continue;
            result = camera->Prepare();
            if (result != 0)
                ++prepared;
        }
        // No previewed camera could be prepared, so the current one is tried alone. Clearing
        // m_bAllCameras makes IsShown agree with that in the later steps.
        if (prepared == 0) {
            if (m_pCurrent == nullptr)
                return result;
            result = m_pCurrent->Prepare();
            if (result == 0)
                return result;
            m_bAllCameras = 0;
        }
    } else {
        if (m_pCurrent == nullptr)
            return 0;
        result = m_pCurrent->Prepare();
        if (result == 0)
            return result;
    }
    // Must follow Prepare, which is where a Sablon camera learns the width and height the layout
    // is computed from.
    LayoutCameras();
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return result;
    m_bRecordingStarted = 0;
    // Recordings begin before the cameras run because the Sablon DeviceStart looks at the recorder
    // to decide whether the device keeps raw frames. Clearing the request keeps the next start
    // from recording again.
    for (int i = 0; i < m_cameras.m_nCount; ++i) {
        CVelCamera* camera = m_cameras.m_pData[i];
        if (!IsShown(camera) || !camera->IsStartRecordingRequested())
            continue;
        camera->StartRecording();
        camera->RequestStartRecording(0);
        m_bRecordingStarted = 1;
    }
    const CConfiguration* config = g_pConfiguration;
    int started = 0;
    for (int i = 0; i < m_cameras.m_nCount; ++i) {
        CVelCamera* camera = m_cameras.m_pData[i];
        if (!IsShown(camera))
            continue;
        // Every start switches automatic snapshots off, so StartAutoSnapAll has effect only when
        // called after it.
        camera->SetAutoSnap(0);
        if (config != nullptr) {
            camera->SetAutoSnapInterval(config->m_nSnapInterval);
            camera->SetPatternMode(config->m_nPatFrequnce);
            camera->SetPatternInterval(config->m_nPatMode);
            camera->SetPatternEnabled(config->m_nPatEnable);
        }
        result = camera->Start();
        if (result != 0)
            ++started;
    }
    if (started != 0)
        ChangeState(CameraFactoryPlaying);
    return result;
}

int CVelCameraFactory::PauseAll()
{
    if (m_nState != CameraFactoryPlaying)
        return 0;
    int result = 0;
    bool paused = false;
    for (int i = 0; i < m_cameras.m_nCount; ++i) {
        CVelCamera* camera = m_cameras.m_pData[i];
        if (!IsShown(camera))
            continue;
        result = camera->Pause();
        paused = paused || result != 0;
    }
    // One camera that paused is enough to change the state. If none did, the state stays
    // CameraFactoryPlaying and the call can be repeated.
    if (paused)
        ChangeState(CameraFactoryPaused);
    return result;
}

int CVelCameraFactory::ResumeAll()
{
    if (m_nState != CameraFactoryPaused)
        return 0;
    int result = 0;
    bool resumed = false;
    for (int i = 0; i < m_cameras.m_nCount; ++i) {
        CVelCamera* camera = m_cameras.m_pData[i];
        if (!IsShown(camera))
            continue;
        result = camera->Resume();
        resumed = resumed || result != 0;
    }
    if (resumed)
        ChangeState(CameraFactoryPlaying);
    return result;
}

int CVelCameraFactory::StopAll()
{
    // Nothing is running in these states; the state itself is returned in place of a camera's
    // result.
    if (m_nState == CameraFactoryClosed || m_nState == CameraFactoryStopped)
        return m_nState;
    int result = 0;
    bool stopped = false;
    for (int i = 0; i < m_cameras.m_nCount; ++i) {
        CVelCamera* camera = m_cameras.m_pData[i];
        if (!IsShown(camera))
            continue;
        result = camera->Stop();
        stopped = stopped || result != 0;
    }
    m_bRecordingStarted = 0;
    if (stopped)
        ChangeState(CameraFactoryStopped);
    return result;
}

// Computes the common frame and each shown camera's offset and tile index. A Sablon camera also
// calls this when its device changes its image size during a run.
void CVelCameraFactory::LayoutCameras()
{
    m_nWidth = 0;
    m_nHeight = 0;
    int tiles = 1;
    if (m_bAllCameras) {
        CVelCamera* shown[camfactory::kMaxTiles];
        int widths[camfactory::kMaxTiles];
        int heights[camfactory::kMaxTiles];
        int count = 0;
        // Bounding the index by kMaxTiles keeps the local arrays from overflowing.
        for (int i = 0; i < m_cameras.m_nCount && i < camfactory::kMaxTiles; ++i) {
            CVelCamera* camera = m_cameras.m_pData[i];
            if (camera->GetEnablePreview() == 0)
                continue;
            shown[count] = camera;
            widths[count] = camera->m_nWidth;
            heights[count] = camera->m_nHeight;
            ++count;
        }
        camfactory::TilePlace places[camfactory::kMaxTiles];
        int width = 0;
        int height = 0;
        tiles = camfactory::LayoutTiles(widths, heights, count, &width, &height, places);
        m_nWidth = width;
        m_nHeight = height;
        // The entries of places run parallel to shown, so both are read with the same index, up to
        // the number of tiles the layout returned.
        for (int i = 0; i < tiles; ++i) {
            shown[i]->m_nOffsetX = places[i].offsetX;
            shown[i]->m_nOffsetY = places[i].offsetY;
            if (m_pCurrent == nullptr)
                SetCurrentCamera(shown[i]);
            shown[i]->m_nTileIndex = places[i].tileIndex;
        }
    } else if (m_pCurrent != nullptr) {
        // A single camera fills the frame. Its offsets may still hold values of an earlier tiled
        // layout and are therefore cleared.
        m_nWidth = m_pCurrent->m_nWidth;
        m_nHeight = m_pCurrent->m_nHeight;
        m_pCurrent->m_nOffsetX = 0;
        m_pCurrent->m_nOffsetY = 0;
        m_pCurrent->m_nTileIndex = 0;
    }
    if (m_pObserver != nullptr)
        m_pObserver->OnFrameSize(tiles, m_nWidth, m_nHeight);
}

// ---- requests to every camera ----

void CVelCameraFactory::SetPatternEnabledAll(int on)
{
    for (int i = 0; i < m_cameras.m_nCount; ++i)
        m_cameras.m_pData[i]->SetPatternEnabled(on);
}

void CVelCameraFactory::RequestSnapshotAll()
{
    for (int i = 0; i < m_cameras.m_nCount; ++i)
        m_cameras.m_pData[i]->RequestSnapshot();
}

void CVelCameraFactory::StartAutoSnapAll()
{
    for (int i = 0; i < m_cameras.m_nCount; ++i)
        m_cameras.m_pData[i]->SetAutoSnap(1);
}

void CVelCameraFactory::StartRecordingAll()
{
    // Only leaves a request: StartAll carries it out for the cameras it shows, and a camera that
    // is not shown keeps its request.
    for (int i = 0; i < m_cameras.m_nCount; ++i)
        m_cameras.m_pData[i]->RequestStartRecording(1);
}

void CVelCameraFactory::SetDeadPixelRemovalAll(int on)
{
    for (int i = 0; i < m_cameras.m_nCount; ++i)
        m_cameras.m_pData[i]->SetDeadPixelRemoval(on);
}

// ---- capture regions ----

int ComputeCaptureRegion(CVelCamera* camera, RECT* out)
{
    // Returns 1 and fills out when there is a region. With any other result out is left as it was.
    if (camera == nullptr || out == nullptr)
        return 0;
    CaptureViewInfo view{};
    // The view is looked up by tile index, so the camera must have been through LayoutCameras for
    // the answer to fit it.
    if (g_ports.describeCaptureView(camera->m_nTileIndex, &view) == 0)
        return 0;
    const camfactory::Region selection{view.selection.left, view.selection.top, view.selection.right,
                                       view.selection.bottom};
    const camfactory::Region tile{view.tile.left, view.tile.top, view.tile.right, view.tile.bottom};
    camfactory::Region region{};
    const int result = camfactory::CaptureRegion(view.hasSelection ? &selection : nullptr, view.imageWidth,
                                                 view.imageHeight, camera->m_nTileIndex, view.tileCount, tile, &region);
    if (result == 1)
        *out = RECT{region.left, region.top, region.right, region.bottom};
    return result;
}

void CVelCameraFactory::UpdateCaptureRegion(CVelCamera* camera)
{
    if (camera == nullptr)
        return;
    // Starts as zeros so that the recorder gets a defined rectangle even when no region was
    // computed.
    RECT region{0, 0, 0, 0};
    const int on = ComputeCaptureRegion(camera, &region);
    CConvertor* recorder = camera->GetRecorder();
    if (recorder != nullptr)
        recorder->SetRegion(on, &region);
}

void CVelCameraFactory::RecordingFailed(CVelCamera* camera)
{
    if (CVelCameraFactoryObserver* observer = m_pObserver)
        observer->OnRecordingFailed(camera);
}

void CVelCameraFactory::UpdateCaptureRegions(int)
{
    // Nothing of the camera takes the regions yet; they are computed so that
    // a camera kind that crops its preview can take them here.
    for (int i = 0; i < m_cameras.m_nCount; ++i) {
        RECT region{0, 0, 0, 0};
        ComputeCaptureRegion(m_cameras.m_pData[i], &region);
    }
}

void CVelCameraFactory::ForwardFrame(CVelCamera* camera, void* data, const wchar_t* title, int format)
{
    // Frames go on only while playing; those that arrive during a pause or after a stop are
    // dropped here.
    CVelCameraFactoryObserver* observer = m_pObserver;
    if (observer != nullptr && m_nState == CameraFactoryPlaying)
        observer->OnFrame(camera, data, title, format);
}

// ---- tear-down ----

void CVelCameraFactory::CloseAll()
{
    // The steps depend on each other: cameras are stopped while still open, stale keys go before
    // the current settings are written, and the observer is told that no camera is current before
    // the cameras are destroyed.
    StopAll();
    PurgeCameraSettings();
    for (int i = 0; i < m_cameras.m_nCount; ++i)
        m_cameras.m_pData[i]->SaveSettings(i);
    SetCurrentCamera(nullptr);
    for (int i = 0; i < m_cameras.m_nCount; ++i) {
        CVelCamera* camera = m_cameras.m_pData[i];
        camera->Close();
        camera->Destroy();
    }
    m_cameras.SetSize(0);
    ChangeState(CameraFactoryClosed);
}

int CVelCameraFactory::IsStaleCameraKey(const wchar_t* name)
{
    // The callback yields null for a camera that does not exist or has no name.
    return camfactory::IsStaleCameraKey(name,
                                        [this](int index) -> const wchar_t* {
                                            CVelCamera* camera = GetCamera(index);
                                            return camera != nullptr ? camera->m_pszName : nullptr;
                                        })
               ? 1
               : 0;
}

void CVelCameraFactory::PurgeCameraSettings()
{
    // Without cameras there are no names to compare the keys with, so the stored settings are left
    // alone.
    if (m_cameras.m_nCount == 0)
        return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kCameraSettingsKey, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    DWORD index = 0;
    for (;;) {
        wchar_t name[256];
        // RegEnumKeyExW overwrites the length with that of the name it found, so it is set anew
        // each time. Key names have at most 255 characters, which fits with the terminator.
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (IsStaleCameraKey(name) != 1) {
            ++index;
            continue;
        }
        // Deleting shifts the indexes: enumerate from the start again. A key
        // that cannot be deleted is passed over so that the loop ends.
        if (SHDeleteKeyW(key, name) == ERROR_SUCCESS) {
            index = 0;
        } else {
            ++index;
        }
    }
    RegCloseKey(key);
}

// ---- finished recordings ----

void CVelCameraFactory::SaveRecordings()
{
    for (int i = 0; i < m_cameras.m_nCount; ++i) {
        CVelCamera* camera = m_cameras.m_pData[i];
        CConvertor* recorder = camera->GetRecorder();
        if (recorder == nullptr)
            continue;
        // A live recording is written to its file while it runs; any other kind is still held by
        // the recorder and reaches a file only through BurnRecording.
        const bool compressing = recorder->m_bLiveMode != 0;
        if (compressing)
            recorder->Stop();
        // Nothing to offer: the recording never started (its failure was told)
        // or ended without a frame (the recorder said so and left no file).
        if (compressing && recorder->m_nFramesWritten == 0) {
            // The camera lets go of the recorder before the release, so it keeps no pointer to a
            // freed object.
            camera->DetachRecorder();
            CConvertor::Release(recorder);
            continue;
        }
        SYSTEMTIME now;
        GetLocalTime(&now);
        wchar_t proposed[MAX_PATH];
        // Camera "Cam-0" at index 0, in month 3 on day 7 at 14:05:09.120, gives
        // "Cam-0(0)-3.7-14;5;9;120.avi". Windows allows no colon in a file name, hence the
        // semicolons.
        std::swprintf(proposed, MAX_PATH, L"%ls(%d)-%d.%d-%d;%d;%d;%d.avi",
                      camera->m_pszName != nullptr ? camera->m_pszName : L"", i, now.wMonth, now.wDay, now.wHour,
                      now.wMinute, now.wSecond, now.wMilliseconds);
        std::wstring chosen;
        // True only with a shell present, which is why the two branches that test it use m_pShell
        // without another check.
        const bool picked = m_pShell != nullptr && m_pShell->AskRecordingPath(proposed, &chosen) && !chosen.empty();
        bool moved = false;
        bool burned = false;
        if (picked && compressing) {
            moved = recorder->m_pFileName != nullptr && m_pShell->MoveRecording(recorder->m_pFileName, chosen.c_str());
        } else if (picked) {
            // The file name and region have to be in the recorder before it is burned, and the
            // region reaches it through the camera, so it must still be attached.
            recorder->SetFileName(chosen.c_str());
            UpdateCaptureRegion(camera);
            burned = m_pShell->BurnRecording(recorder);
        } else if (compressing && m_pShell != nullptr && recorder->m_pFileName != nullptr) {
            // No new place was chosen: the live recording stays where it was written and the user
            // is shown that file.
            m_pShell->ShowInFolder(recorder->m_pFileName);
        }
        // Copied now because the recorder's own name is gone once it is released.
        const std::wstring file =
            moved ? chosen : std::wstring(recorder->m_pFileName != nullptr ? recorder->m_pFileName : L"");
        bool saved = true;
        if (!compressing) {
            // A held recording is stopped only after burning. If the user chose no file, burned is
            // false and the recording is dropped with its recorder.
            recorder->Stop();
            saved = burned;
        }
        camera->DetachRecorder();
        CConvertor::Release(recorder);
        const CConfiguration* config = g_pConfiguration;
        if (saved && config != nullptr && config->m_nAddVideo != 0 && !file.empty() && m_pShell != nullptr) {
            m_pShell->AddToImageStrip(file.c_str());
        }
    }
}
