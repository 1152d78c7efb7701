#include "SimSablonModule.h"

#include "SimSablonUsb.h"

extern "C" __declspec(dllexport) int SimSablonHasModel(int type) { return SimUsbProfile(type) != nullptr ? 1 : 0; }

extern "C" __declspec(dllexport) ISablonDriverAccess* SimSablonCreateDriver(int type, int motion)
{
    if (SimUsbProfile(type) == nullptr)
        return nullptr;
    auto* driver = new CSimSablonDriver();
    driver->AddUsbModel(type, 0).motion = motion;
    return driver;
}

extern "C" __declspec(dllexport) void SimSablonDestroyDriver(ISablonDriverAccess* driver) { delete driver; }
