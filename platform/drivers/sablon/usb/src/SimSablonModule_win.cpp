#include "platform/drivers/sablon/usb/SimSablonModule.h"

#include "platform/drivers/sablon/usb/SimSablonUsb.h"

extern "C" __declspec(dllexport) int SimSablonHasModel(int type) { return SimUsbProfile(type) != nullptr ? 1 : 0; }

extern "C" __declspec(dllexport) ISablonDriverAccess* SimSablonCreateDriver(int type, int motion)
{
    if (SimUsbProfile(type) == nullptr)
        return nullptr;
    auto* driver = new CSimSablonDriver();
    CSimUsbCamera& camera = driver->AddUsbModel(type, 0);
    camera.motion = motion;
    // The program's camera runs at a camera's pace: read as fast as the
    // program can take them, frames would cost a processor of their own.
    camera.frameRate = kSimSablonFrameRate;
    camera.keepLog = false;
    return driver;
}

extern "C" __declspec(dllexport) void SimSablonDestroyDriver(ISablonDriverAccess* driver) { delete driver; }
