#pragma once
// Every camera model in one row, by camera type id: its display name, the bus
// it sits on, the USB product id it answers to, the class made for it and
// what the program must know of it beyond its class (its traits).
// A USB camera's product id (vendor 5E4B) is its model's type id as four
// lower-case hexadecimal digits, and only models on the USB buses (USB 2, LYR
// and FX3 boards) have one; disk and SATA cameras are found by their drives.

#include "MirelFactory.h"
#include "device/core/MirelModels.h"

class CMirelDevice;

// How many camera types there are, from 0; a new model takes the next id.
enum { kMirelModelCount = 116 };

enum class MirelBus { Sata, Usb2, Lyr, Fx3, DiskUsb3 };

struct MirelModelRow {
    int cameraType;
    const wchar_t* name;
    MirelBus bus;
    const wchar_t* productId;  // null when the camera is found by its drive
    CMirelDevice* (*create)();
    unsigned traits = 0;  // MirelModelTrait bits
};

// Row t describes camera type t.
extern const MirelModelRow g_mirelModelTable[kMirelModelCount];
