/*
 * Turns a numeric camera type into a new device object of the matching class. The id first passes
 * two upper limits, then a switch picks the class, and the caller receives a pointer to the common
 * base class. No table or other record of the created objects is kept here, so the caller holds
 * the only pointer and has to release the object. Every failure this code detects is reported in
 * the same way, as a null pointer, so a caller cannot tell an unknown id from a lack of memory.
 */
#include "MirelFactory.h"

#include <new>

#include "MirelDiskCmos.h"
#include "MirelDiskModels.h"
#include "MirelLyrSensor16x8.h"
#include "MirelLyrSensor752.h"
#include "MirelModels.h"
#include "MirelSata.h"
#include "MirelUsb2Q087.h"
#include "MirelUsb2Sensor1280.h"
#include "MirelUsb2Sensor2M.h"
#include "MirelUsb2Sensor16.h"
#include "MirelUsb2Q051.h"
#include "MirelUsb2Sensor752.h"
#include "MirelUsb2Controller.h"
#include "MirelUsb2ControlWord.h"
#include "MirelUsb2RegisterFileModels.h"
#include "MirelUsb2TwoField.h"
#include "MirelUsb2TwoMode.h"
#include "MirelUsb2ColourStream.h"
#include "MirelUsb2VideoConverter.h"
#include "MirelFx3Sensor8.h"
#include "MirelFx3SensorA.h"
#include "MirelFx3Sensor16.h"
#include "MirelFx3Command.h"
#include "MirelFx3Ccd.h"
#include "MirelUsb2ByteSensor.h"
#include "MirelUsb2PagedSensor.h"
#include "MirelLyrSensor16x16.h"
#include "MirelLyrBinning.h"
#include "MirelUsb2WideGenerator.h"
#include "MirelUsb2SerialGenerator.h"
#include "MirelLyrCcd.h"
#include "MirelSataModels.h"
#include "MirelDiskTwoDrive.h"

// Adding a model takes more than a new case: its header must be included above, its class must
// derive from CMirelDevice so that the pointer converts, and both limits below must be larger than
// its id. An id that has a case but lies at or beyond either limit still gives null, because the
// switch is not reached.
CMirelDevice* CreateMirelDevice(int typeId)
{
    // The cast to unsigned lets one comparison cover negative ids too: -1 becomes 4294967295 with
    // a 32-bit int and fails the test. The smaller of the two counts decides. With counts of 116
    // and 90, for example, id 89 would pass and id 90 would be refused.
    if (static_cast<unsigned>(typeId) >= static_cast<unsigned>(kMirelModelCount) ||
        static_cast<unsigned>(typeId) >= static_cast<unsigned>(g_mirelBuiltModelCount))
        return nullptr;
    // The cases follow no numeric order, which has no effect on the result. The labels cover 0 to
    // 115 with one case each, and a second case for the same id would not compile. In each pair
    // the digits at the end of the class name equal the id, so a wrong pairing shows at a glance:
    // 7 goes with Q007.
    switch (typeId) {
    // With std::nothrow a failed allocation gives null instead of throwing. It covers the
    // allocation only: an exception from a constructor still reaches the caller, after the memory
    // has been freed. No parentheses follow the class name, so plain members that no constructor
    // sets start with indeterminate values.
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
    case 11: return new (std::nothrow) CMirelDeviceUSBQ011;
    case 12: return new (std::nothrow) CMirelDeviceUSBQ012;
    case 20: return new (std::nothrow) CMirelDeviceUSBQ020;
    case 25: return new (std::nothrow) CMirelDeviceUSBQ025;
    case 27: return new (std::nothrow) CMirelDeviceUSBQ027;
    case 29: return new (std::nothrow) CMirelDeviceUSBQ029;
    case 33: return new (std::nothrow) CMirelDeviceUSBQ033;
    case 30: return new (std::nothrow) CMirelDeviceUSBQ030;
    case 34: return new (std::nothrow) CMirelDeviceUSBQ034;
    case 42: return new (std::nothrow) CMirelDeviceUSBQ042;
    // Neighbouring ids can belong to different class families: 50 and 52 create CMirelDevice3U
    // classes, while 51 creates a CMirelDeviceUSB class. The family must therefore not be worked
    // out from a range of ids.
    case 52: return new (std::nothrow) CMirelDevice3UQ052;
    case 53: return new (std::nothrow) CMirelDevice3UQ053;
    case 54: return new (std::nothrow) CMirelDevice3UQ054;
    case 55: return new (std::nothrow) CMirelDevice3UQ055;
    case 58: return new (std::nothrow) CMirelDevice3UQ058;
    case 62: return new (std::nothrow) CMirelDevice3UQ062;
    case 75: return new (std::nothrow) CMirelDevice3UQ075;
    case 76: return new (std::nothrow) CMirelDevice3UQ076;
    case 78: return new (std::nothrow) CMirelDevice3UQ078;
    case 79: return new (std::nothrow) CMirelDevice3UQ079;
    case 80: return new (std::nothrow) CMirelDevice3UQ080;
    case 81: return new (std::nothrow) CMirelDevice3UQ081;
    case 83: return new (std::nothrow) CMirelDevice3UQ083;
    case 45: return new (std::nothrow) CMirelDevice3UQ045;
    case 49: return new (std::nothrow) CMirelDevice3UQ049;
    case 60: return new (std::nothrow) CMirelDevice3UQ060;
    case 44: return new (std::nothrow) CMirelDevice3UQ044;
    case 47: return new (std::nothrow) CMirelDevice3UQ047;
    case 50: return new (std::nothrow) CMirelDevice3UQ050;
    // The CLYR classes are spread over several runs of this switch. Ids 112 to 115 all belong to
    // them, but 112 stands near the end, away from the other three.
    case 63: return new (std::nothrow) CLYRQ063;
    case 99: return new (std::nothrow) CLYRQ099;
    case 113: return new (std::nothrow) CLYRQ113;
    case 114: return new (std::nothrow) CLYRQ114;
    case 115: return new (std::nothrow) CLYRQ115;
    // Together with the run that starts at 92, these cases take up 89 to 111 except for 99 and
    // 109, which create CLYR classes.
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
    case 32: return new (std::nothrow) CMirelDeviceUSBQ032;
    case 43: return new (std::nothrow) CMirelDeviceUSBQ043;
    case 70: return new (std::nothrow) CMirelDeviceUSBQ070;
    case 51: return new (std::nothrow) CMirelDeviceUSBQ051;
    case 92: return new (std::nothrow) CUSB3R5_Q092;
    case 93: return new (std::nothrow) CUSB3R5_Q093;
    case 94: return new (std::nothrow) CUSB3R5_Q094;
    case 95: return new (std::nothrow) CUSB3R5_Q095;
    case 101: return new (std::nothrow) CUSB3R5_Q101;
    case 102: return new (std::nothrow) CUSB3R5_Q102;
    case 104: return new (std::nothrow) CUSB3R5_Q104;
    case 105: return new (std::nothrow) CUSB3R5_Q105;
    case 106: return new (std::nothrow) CUSB3R5_Q106;
    case 107: return new (std::nothrow) CUSB3R5_Q107;
    case 108: return new (std::nothrow) CUSB3R5_Q108;
    case 16: return new (std::nothrow) CMirelDeviceUSBQ016;
    case 17: return new (std::nothrow) CMirelDeviceUSBQ017;
    case 48: return new (std::nothrow) CMirelDeviceUSBQ048;
    case 15: return new (std::nothrow) CMirelDeviceUSBQ015;
    case 69: return new (std::nothrow) CLYRQ069;
    case 71: return new (std::nothrow) CLYRQ071;
    case 82: return new (std::nothrow) CLYRQ082;
    case 86: return new (std::nothrow) CLYRQ086;
    case 59: return new (std::nothrow) CLYRQ059;
    case 65: return new (std::nothrow) CLYRQ065;
    case 67: return new (std::nothrow) CLYRQ067;
    case 68: return new (std::nothrow) CLYRQ068;
    case 37: return new (std::nothrow) CMirelDeviceUSBQ037;
    case 40: return new (std::nothrow) CMirelDeviceUSBQ040;
    case 41: return new (std::nothrow) CMirelDeviceUSBQ041;
    case 57: return new (std::nothrow) CMirelDeviceUSBQ057;
    case 18: return new (std::nothrow) CMirelDeviceUSBQ018;
    case 19: return new (std::nothrow) CMirelDeviceUSBQ019;
    case 56: return new (std::nothrow) CMirelDeviceUSBQ056;
    case 21: return new (std::nothrow) CMirelDeviceUSBQ021;
    case 22: return new (std::nothrow) CMirelDeviceUSBQ022;
    case 23: return new (std::nothrow) CMirelDeviceUSBQ023;
    case 74: return new (std::nothrow) CMirelDeviceUSBQ074;
    case 64: return new (std::nothrow) CLYRQ064;
    case 72: return new (std::nothrow) CLYRQ072;
    case 66: return new (std::nothrow) CLYRQ066;
    case 77: return new (std::nothrow) CLYRQ077;
    case 84: return new (std::nothrow) CLYRQ084;
    case 85: return new (std::nothrow) CLYRQ085;
    case 109: return new (std::nothrow) CLYRQ109;
    case 112: return new (std::nothrow) CLYRQ112;
    // Id 0 is a valid model, so a caller cannot use 0 to mean that no camera type is set; a
    // negative id does give null.
    case 0: return new (std::nothrow) CMirelDeviceSataQ000;
    case 2: return new (std::nothrow) CMirelDeviceSataQ002;
    case 35: return new (std::nothrow) CMirelDeviceSataQ035;
    case 39: return new (std::nothrow) CMirelDeviceSataQ039;
    case 61: return new (std::nothrow) CMirelDevice3UQ061;
    // The per-model classes of the other ids come with their drivers.
    default: return nullptr;
    }
}
