#include "SimulatedCamera.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "SimSablonUsb.h"
#include "VelCameraFactory.h"

namespace {

std::unique_ptr<CSimSablonDriver> g_driver;
std::wstring g_hardwareId;
CameraFactoryPorts g_previousPorts{};

int NoDiskCamera(int, uint8_t*) { return 0; }
void ListSimulatedCamera(std::vector<std::wstring>* ids) { *ids = {g_hardwareId}; }
void NoOtherCameras(CVelCameraFactory*) {}

}  // namespace

int ParseSimulatedCameraType(const wchar_t* text) {
  if (text == nullptr) return -1;
  while (std::iswspace(*text)) ++text;
  if (*text < L'0' || *text > L'9') return -1;
  wchar_t* end = nullptr;
  const long type = std::wcstol(text, &end, 10);
  while (std::iswspace(*end)) ++end;
  // Product ids are four hexadecimal digits of the type.
  if (*end != 0 || type < 0 || type > 0xFFFF) return -1;
  return SimUsbProfile(static_cast<int>(type)) != nullptr ? static_cast<int>(type) : -1;
}

int InstallSimulatedCamera() {
  wchar_t value[32] = {};
  const DWORD length = GetEnvironmentVariableW(kSimulatedCameraVariable, value, 32);
  if (length == 0 || length >= 32) return -1;
  const int type = ParseSimulatedCameraType(value);
  if (type < 0 || g_driver) return -1;
  g_driver = std::make_unique<CSimSablonDriver>();
  // The picture moves two sensor columns a frame (keeping its colour
  // phase), so that a live view can be told from a frozen one.
  g_driver->AddUsbModel(type, 0).motion = 2;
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

void RemoveSimulatedCamera() {
  if (!g_driver) return;
  SetCameraFactoryPorts(g_previousPorts);
  g_driver.reset();
  g_hardwareId.clear();
}
