#include "measure/shell/SimulatedCamera.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/drivers/sablon/usb/SimSablonModule.h"
#include "measure/capture/VelCameraFactory.h"

namespace {

// The simulator library beside the program, loaded the first time it is
// needed and kept for the life of the process.
struct SimModule {
    bool loaded = false;
    SimSablonHasModelFn hasModel = nullptr;
    SimSablonCreateDriverFn createDriver = nullptr;
    SimSablonDestroyDriverFn destroyDriver = nullptr;
};

const SimModule& Simulator()
{
    static SimModule module;
    if (module.loaded)
        return module;
    module.loaded = true;
    // By full path: the library is looked for nowhere but beside the program.
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return module;
    std::wstring file(path, length);
    file.erase(file.find_last_of(L"\\/") + 1);
    file += kSimSablonModuleName;
    HMODULE library = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr)
        return module;
    auto entry = [library](const char* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); };
    auto has = reinterpret_cast<SimSablonHasModelFn>(entry(kSimSablonHasModel));
    auto create = reinterpret_cast<SimSablonCreateDriverFn>(entry(kSimSablonCreateDriver));
    auto destroy = reinterpret_cast<SimSablonDestroyDriverFn>(entry(kSimSablonDestroyDriver));
    if (has == nullptr || create == nullptr || destroy == nullptr) {
        FreeLibrary(library);
        return module;
    }
    module.hasModel = has;
    module.createDriver = create;
    module.destroyDriver = destroy;
    return module;
}

ISablonDriverAccess* g_driver = nullptr;
std::wstring g_hardwareId;
CameraFactoryPorts g_previousPorts{};

int NoDiskCamera(int, uint8_t*) { return 0; }
void ListSimulatedCamera(std::vector<std::wstring>* ids) { *ids = {g_hardwareId}; }
void NoOtherCameras(CVelCameraFactory*) {}

}  // namespace

int ParseSimulatedCameraType(const wchar_t* text)
{
    if (text == nullptr)
        return -1;
    while (std::iswspace(*text))
        ++text;
    if (*text < L'0' || *text > L'9')
        return -1;
    wchar_t* end = nullptr;
    const long type = std::wcstol(text, &end, 10);
    while (std::iswspace(*end))
        ++end;
    // Product ids are four hexadecimal digits of the type.
    if (*end != 0 || type < 0 || type > 0xFFFF)
        return -1;
    const SimModule& simulator = Simulator();
    if (simulator.hasModel == nullptr)
        return -1;
    return simulator.hasModel(static_cast<int>(type)) != 0 ? static_cast<int>(type) : -1;
}

int InstallSimulatedCamera()
{
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(kSimulatedCameraVariable, value, 32);
    if (length == 0 || length >= 32)
        return -1;
    const int type = ParseSimulatedCameraType(value);
    if (type < 0 || g_driver != nullptr)
        return -1;
    // The picture moves two sensor columns a frame (keeping its colour
    // phase), so that a live view can be told from a frozen one.
    g_driver = Simulator().createDriver(type, 2);
    if (g_driver == nullptr)
        return -1;
    SetSablonDriverAccess(g_driver);
    wchar_t id[64];
    std::swprintf(id, 64, L"USB\\VID_5E4B&PID_%04X&REV_0100", static_cast<unsigned>(type));
    g_hardwareId = id;
    // The device layer's own ports reach the simulated driver; the view the
    // program described stays.
    g_previousPorts = SetCameraFactoryPorts(DefaultCameraFactoryPorts());
    CameraFactoryPorts ports = DefaultCameraFactoryPorts();
    ports.describeCaptureView = g_previousPorts.describeCaptureView;
    ports.readDiskProbe = NoDiskCamera;
    ports.listUsbHardwareIds = ListSimulatedCamera;
    ports.enumerateOtherCameras = NoOtherCameras;
    SetCameraFactoryPorts(ports);
    return type;
}

void RemoveSimulatedCamera()
{
    if (g_driver == nullptr)
        return;
    SetCameraFactoryPorts(g_previousPorts);
    SetSablonDriverAccess(nullptr);
    Simulator().destroyDriver(g_driver);
    g_driver = nullptr;
    g_hardwareId.clear();
}
