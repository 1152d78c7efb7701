#pragma once
// The program's one way to run without camera hardware: when the
// environment variable LENSMARK_SIMULATED_CAMERA holds the type id of a
// Sablon USB model the device layer can simulate (for example 14), that
// simulated camera is the only camera the program finds. Disk probes,
// DirectShow and GenIVoz cameras are left out then, so the program always
// sees exactly this camera. The simulation is a library of its own beside
// the program (simsablon.dll), loaded only then.

// The name of the setting.
inline constexpr wchar_t kSimulatedCameraVariable[] = L"LENSMARK_SIMULATED_CAMERA";

// The model type the setting names, or -1 when it is unset or names no
// model with a simulation (or the simulator library is missing). `text` is
// the variable's value.
int ParseSimulatedCameraType(const wchar_t* text);

// Reads the setting and, when it names a model, installs the simulated
// driver with one camera of that model and points the camera enumeration
// at it; the camera factories made from then on find it. Returns the model
// type, or -1 when nothing was installed. Call before the main frame is
// constructed and RemoveSimulatedCamera after it is gone.
int InstallSimulatedCamera();
void RemoveSimulatedCamera();
