#include "MirelFactory.h"

#include <new>

#include "MirelModels.h"
#include "MirelSata.h"
#include "MirelUsb2Q087.h"
#include "MirelUsb2Sensor1280.h"
#include "MirelUsb2Sensor2M.h"
#include "MirelUsb2Sensor16.h"
#include "MirelUsb2Q051.h"
#include "MirelUsb2Sensor752.h"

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
    case 9: return new (std::nothrow) CMirelDeviceUSBQ009;
    case 10: return new (std::nothrow) CMirelDeviceUSBQ010;
    case 13: return new (std::nothrow) CMirelDeviceUSBQ013;
    case 14: return new (std::nothrow) CMirelDeviceUSBQ014;
    case 24: return new (std::nothrow) CMirelDeviceUSBQ024;
    case 26: return new (std::nothrow) CMirelDeviceUSBQ026;
    case 28: return new (std::nothrow) CMirelDeviceUSBQ028;
    case 31: return new (std::nothrow) CMirelDeviceUSBQ031;
    case 36: return new (std::nothrow) CMirelDeviceUSBQ036;
    case 38: return new (std::nothrow) CMirelDeviceUSBQ038;
    case 46: return new (std::nothrow) CMirelDeviceUSBQ046;
    case 73: return new (std::nothrow) CMirelDeviceUSBQ073;
    case 87: return new (std::nothrow) CMirelDeviceUSBQ087;
    case 88: return new (std::nothrow) CMirelDeviceUSBQ088;
    case 32: return new (std::nothrow) CMirelDeviceUSBQ032;
    case 43: return new (std::nothrow) CMirelDeviceUSBQ043;
    case 70: return new (std::nothrow) CMirelDeviceUSBQ070;
    case 51: return new (std::nothrow) CMirelDeviceUSBQ051;
    // The per-model classes of the other ids come with their drivers.
    default: return nullptr;
    }
}
