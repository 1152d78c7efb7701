#include "MirelFactory.h"

#include <new>

#include "MirelModels.h"
#include "MirelSata.h"
#include "MirelUsb2Sensor1280.h"
#include "MirelFx3Sensor8.h"
#include "MirelFx3SensorA.h"
#include "MirelFx3Sensor16.h"
#include "MirelFx3Command.h"

CMirelDevice* CreateMirelDevice(int typeId)
{
    if (static_cast<unsigned>(typeId) >= static_cast<unsigned>(kMirelModelCount))
        return nullptr;
    switch (typeId) {
    case 1: return new (std::nothrow) CMirelDeviceSataQ001;
    case 3: return new (std::nothrow) CMirelDeviceSataQ003;
    case 4: return new (std::nothrow) CMirelDeviceSataQ004;
    case 5: return new (std::nothrow) CMirelDeviceSataQ005;
    case 6: return new (std::nothrow) CMirelDeviceSataQ006;
    case 7: return new (std::nothrow) CMirelDeviceSataQ007;
    case 8: return new (std::nothrow) CMirelDeviceSataQ008;
    case 13: return new (std::nothrow) CMirelDeviceUSBQ013;
    case 14: return new (std::nothrow) CMirelDeviceUSBQ014;
    case 73: return new (std::nothrow) CMirelDeviceUSBQ073;
    case 88: return new (std::nothrow) CMirelDeviceUSBQ088;
    case 89: return new (std::nothrow) CUSB3R5_Q089;
    case 90: return new (std::nothrow) CUSB3R5_Q090;
    case 91: return new (std::nothrow) CUSB3R5_Q091;
    case 96: return new (std::nothrow) CUSB3R5_Q096;
    case 97: return new (std::nothrow) CUSB3R5_Q097;
    case 98: return new (std::nothrow) CUSB3R5_Q098;
    case 100: return new (std::nothrow) CUSB3R5_Q100;
    case 103: return new (std::nothrow) CUSB3R5_Q103;
    case 110: return new (std::nothrow) CUSB3R5_Q110;
    case 111: return new (std::nothrow) CUSB3R5_Q111;
    // The per-model classes of the other ids come with their drivers.
    default: return nullptr;
    }
}
