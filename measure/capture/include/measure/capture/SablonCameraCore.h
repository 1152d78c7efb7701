#pragma once
// The Sablon camera's rules that need no device: the cross-hair colour
// codes the camera understands, how the serial number joins the camera's
// name, and which camera types bring a setup dialog of their own.
#include <cstddef>
#include <cstdint>
#include <string>

namespace sabloncam {

// The code of a cross-hair colour (32-bit ARGB, alpha ignored); 0 for a
// colour the camera has no code for.
int CrossColorCode(uint32_t argb);
// The opaque colour of a code; opaque white for a code outside 1..15.
uint32_t CrossColorFromCode(int code);

// The serial number as text: at most `size` - 1 bytes of `raw` up to its
// first zero, so that a serial without a terminator stays inside the buffer.
std::string SerialText(const char* raw, size_t size);

// "<base>-<serial>" when the serial holds a digit from 1 to 8 ("0" and "9"
// are what erased and unprogrammed memory read as), else the base alone;
// at most 250 characters. Empty when both are empty.
std::wstring CameraName(const wchar_t* base, const std::string& serial);

// The dialog resource of a camera type's setup dialog; 0 when it has none.
int SetupDialogResource(int cameraType);
// Types whose setup dialog opens as soon as the camera is found.
bool NeedsSetupDialog(int cameraType);
// Types with settings beyond the common ones.
bool HasSpecialSettings(int cameraType);

}  // namespace sabloncam
