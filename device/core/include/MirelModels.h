#pragma once
// What all 116 camera models share: their display names by camera type id,
// the table of device indexes in use, and the release of a device.

#include <cstddef>

class CMirelDevice;

enum { kMirelModelCount = 116, kMirelDeviceSlots = 32 };

// How many camera types, from 0, the factory and the name table offer in
// this build: all of them, unless the program links a definition of its own
// (the COM server offers the older 99).
extern const int g_mirelBuiltModelCount;

// The model's display name; null for an id outside 0..115.
const wchar_t* GetDeviceModelName(int typeId);

// 1 when the device index of the model is free. Ids and indexes outside the
// table are never free and cannot be written.
void SetDeviceSlotFree(int typeId, int index, int value);
int IsDeviceSlotFree(int typeId, int index);

// Closes the device and deletes it; null is ignored.
void ReleaseDevice(CMirelDevice* device);

// Formats a device path into a buffer of `count` wide characters. A path
// that does not fit leaves an empty string and gives false.
bool FormatDevicePath(wchar_t* out, size_t count, const wchar_t* format, ...);
