#pragma once
// What the device layer keeps for every camera model: the table of device
// indexes in use, and the release of a device. It knows no model by name or
// number (the model table above it does), so that adding a model leaves it
// as it is.

#include <cstddef>

class CMirelDevice;

enum { kMirelDeviceSlots = 32 };

// 1 when the device index of the model is free. A negative type id and an
// index outside 0..kMirelDeviceSlots-1 are never free and cannot be written.
void SetDeviceSlotFree(int typeId, int index, int value);
int IsDeviceSlotFree(int typeId, int index);

// Closes the device and deletes it; null is ignored.
void ReleaseDevice(CMirelDevice* device);

// Formats a device path into a buffer of `count` wide characters. A path
// that does not fit leaves an empty string and gives false.
bool FormatDevicePath(wchar_t* out, size_t count, const wchar_t* format, ...);
