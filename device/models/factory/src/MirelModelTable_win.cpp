/*
 * Defines the constant table that ties each camera type id to its name, bus, product id, maker
 * function and traits. The factory indexes it by type id, so a row's position matters as much as
 * its contents: a new model goes at the end, together with a larger kMirelModelCount. Too many
 * rows do not compile, but too few do, and leave zeroed rows with a null create pointer. The model
 * headers are needed because Make creates each class by name. The table's own header is needed
 * too: its extern declaration lets other source files link to this const array.
 */
#include "device/models/factory/MirelModelTable.h"

#include <new>

#include "device/models/usb3disk/MirelDiskCmos.h"
#include "device/models/usb3disk/MirelDiskModels.h"
#include "device/models/usb3disk/MirelDiskTwoDrive.h"
#include "device/models/fx3/MirelFx3Ccd.h"
#include "device/models/fx3/MirelFx3Command.h"
#include "device/models/fx3/MirelFx3Sensor16.h"
#include "device/models/fx3/MirelFx3Sensor8.h"
#include "device/models/fx3/MirelFx3SensorA.h"
#include "device/models/lyr/MirelLyrBinning.h"
#include "device/models/lyr/MirelLyrCcd.h"
#include "device/models/lyr/MirelLyrSensor16x16.h"
#include "device/models/lyr/MirelLyrSensor16x8.h"
#include "device/models/lyr/MirelLyrSensor752.h"
#include "device/core/MirelSata.h"
#include "device/models/sata/MirelSataModels.h"
#include "device/models/usb2/MirelUsb2ByteSensor.h"
#include "device/models/usb2/MirelUsb2ColourStream.h"
#include "device/models/usb2/MirelUsb2ControlWord.h"
#include "device/models/usb2/MirelUsb2Controller.h"
#include "device/models/usb2/MirelUsb2PagedSensor.h"
#include "device/models/usb2/MirelUsb2Q051.h"
#include "device/models/usb2/MirelUsb2Q087.h"
#include "device/models/usb2/MirelUsb2RegisterFileModels.h"
#include "device/models/usb2/MirelUsb2Sensor1280.h"
#include "device/models/usb2/MirelUsb2Sensor16.h"
#include "device/models/usb2/MirelUsb2Sensor2M.h"
#include "device/models/usb2/MirelUsb2Sensor752.h"
#include "device/models/usb2/MirelUsb2SerialGenerator.h"
#include "device/models/usb2/MirelUsb2TwoField.h"
#include "device/models/usb2/MirelUsb2TwoMode.h"
#include "device/models/usb2/MirelUsb2VideoConverter.h"
#include "device/models/usb2/MirelUsb2WideGenerator.h"

namespace {

// Gives every model class a maker with the same signature, so that classes of different types fit
// the one create column. Naming Make<CMirelDeviceUSBQ057> in a row stores only the function's
// address; no device exists until someone calls it, and each call makes another one that the
// caller must release. A class used here needs a default constructor that can be reached from this
// function, and must derive from CMirelDevice, or its row does not compile. Rows that stop after
// the maker get traits 0 from the default in MirelModelRow.
template <class Model>
CMirelDevice* Make()
{
    // The nothrow form turns a failed allocation into a null result, which CreateMirelDevice
    // passes on, instead of a std::bad_alloc. It covers only the memory for the object itself: an
    // exception thrown by the model's constructor still reaches the caller. The return converts
    // Model* to CMirelDevice*, and a null pointer stays null through that conversion.
    return new (std::nothrow) Model;
}

}  // namespace

// Names are the catalogue's own: the bus word they start with is not always
// the model's bus, and Q095 has always been shown under its sibling's name.
const MirelModelRow g_mirelModelTable[kMirelModelCount] = {
    {0, L"SATA Q000", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ000>},
    {1, L"SATA Q001", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ001>},
    {2, L"SATA Q002", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ002>},
    {3, L"SATA Q003", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ003>},
    {4, L"SATA Q004", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ004>},
    {5, L"SATA Q005", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ005>},
    {6, L"SATA Q006", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ006>},
    {7, L"SATA Q007", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ007>},
    {8, L"SATA Q008", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ008>},
    {9, L"USB Q009", MirelBus::Usb2, L"0009", Make<CMirelDeviceUSBQ009>},
    {10, L"USB Q010", MirelBus::Usb2, L"000a", Make<CMirelDeviceUSBQ010>},
    {11, L"USB Q011", MirelBus::Usb2, L"000b", Make<CMirelDeviceUSBQ011>},
    {12, L"USB Q012", MirelBus::Usb2, L"000c", Make<CMirelDeviceUSBQ012>},
    {13, L"USB Q013", MirelBus::Usb2, L"000d", Make<CMirelDeviceUSBQ013>},
    {14, L"USB Q014", MirelBus::Usb2, L"000e", Make<CMirelDeviceUSBQ014>, kMirelTraitModelQ014},
    {15, L"USB Q015", MirelBus::Usb2, L"000f", Make<CMirelDeviceUSBQ015>},
    {16, L"USB Q016", MirelBus::Usb2, L"0010", Make<CMirelDeviceUSBQ016>, kMirelTraitByteRegisterWrites},
    {17, L"USB Q017", MirelBus::Usb2, L"0011", Make<CMirelDeviceUSBQ017>, kMirelTraitByteRegisterWrites},
    {18, L"USB Q018", MirelBus::Usb2, L"0012", Make<CMirelDeviceUSBQ018>},
    {19, L"USB Q019", MirelBus::Usb2, L"0013", Make<CMirelDeviceUSBQ019>},
    {20, L"USB Q020", MirelBus::Usb2, L"0014", Make<CMirelDeviceUSBQ020>},
    {21, L"USB Q021", MirelBus::Usb2, L"0015", Make<CMirelDeviceUSBQ021>},
    {22, L"USB Q022", MirelBus::Usb2, L"0016", Make<CMirelDeviceUSBQ022>},
    {23, L"USB Q023", MirelBus::Usb2, L"0017", Make<CMirelDeviceUSBQ023>},
    {24, L"USB Q024", MirelBus::Usb2, L"0018", Make<CMirelDeviceUSBQ024>},
    {25, L"USB Q025", MirelBus::Usb2, L"0019", Make<CMirelDeviceUSBQ025>},
    {26, L"USB Q026", MirelBus::Usb2, L"001a", Make<CMirelDeviceUSBQ026>},
    {27, L"USB Q027", MirelBus::Usb2, L"001b", Make<CMirelDeviceUSBQ027>},
    {28, L"USB Q028", MirelBus::Usb2, L"001c", Make<CMirelDeviceUSBQ028>},
    {29, L"USB Q029", MirelBus::Usb2, L"001d", Make<CMirelDeviceUSBQ029>},
    {30, L"USB Q030", MirelBus::Usb2, nullptr, Make<CMirelDeviceUSBQ030>, kMirelTraitByteRegisterWrites},
    {31, L"USB Q031", MirelBus::Usb2, L"001f", Make<CMirelDeviceUSBQ031>},
    {32, L"USB Q032", MirelBus::Usb2, L"0020", Make<CMirelDeviceUSBQ032>},
    {33, L"USB Q033", MirelBus::Usb2, L"0021", Make<CMirelDeviceUSBQ033>},
    {34, L"USB Q034", MirelBus::Usb2, nullptr, Make<CMirelDeviceUSBQ034>},
    {35, L"SATA Q035", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ035>},
    {36, L"USB Q036", MirelBus::Usb2, L"0024", Make<CMirelDeviceUSBQ036>},
    {37, L"USB Q037", MirelBus::Usb2, L"0025", Make<CMirelDeviceUSBQ037>},
    {38, L"USB Q038", MirelBus::Usb2, L"0026", Make<CMirelDeviceUSBQ038>},
    {39, L"SATA Q039", MirelBus::Sata, nullptr, Make<CMirelDeviceSataQ039>},
    {40, L"USB Q040", MirelBus::Usb2, L"0028", Make<CMirelDeviceUSBQ040>},
    {41, L"USB Q041", MirelBus::Usb2, L"0029", Make<CMirelDeviceUSBQ041>},
    {42, L"USB Q042", MirelBus::Usb2, nullptr, Make<CMirelDeviceUSBQ042>},
    {43, L"USB Q043", MirelBus::Usb2, L"002b", Make<CMirelDeviceUSBQ043>},
    {44, L"USB-3 Q044", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ044>},
    {45, L"USB-3 Q045", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ045>},
    {46, L"USB Q046", MirelBus::Usb2, L"002e", Make<CMirelDeviceUSBQ046>},
    {47, L"USB-3 Q047", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ047>},
    {48, L"USB Q048", MirelBus::Usb2, L"0030", Make<CMirelDeviceUSBQ048>},
    {49, L"USB-3 Q049", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ049>},
    {50, L"USB-3 Q050", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ050>},
    {51, L"USB Q051", MirelBus::Usb2, L"0033", Make<CMirelDeviceUSBQ051>},
    {52, L"USB-3 Q052", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ052>},
    {53, L"USB-3 Q053", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ053>},
    {54, L"USB-3 Q054", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ054>},
    {55, L"USB-3 Q055", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ055>},
    {56, L"USB Q056", MirelBus::Usb2, L"0038", Make<CMirelDeviceUSBQ056>},
    {57, L"USB Q057", MirelBus::Usb2, L"0039", Make<CMirelDeviceUSBQ057>, kMirelTraitSettingsAfterPlay},
    {58, L"USB-3 Q058", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ058>},
    {59, L"Mirel Q059", MirelBus::Lyr, L"003b", Make<CLYRQ059>},
    {60, L"USB-3 Q060", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ060>},
    {61, L"Cmosis Q061", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ061>},
    {62, L"USB-3 Q062", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ062>},
    {63, L"Mirel Q063", MirelBus::Lyr, L"003f", Make<CLYRQ063>},
    {64, L"Mirel Q064", MirelBus::Lyr, L"0040", Make<CLYRQ064>},
    {65, L"Mirel Q065", MirelBus::Lyr, L"0041", Make<CLYRQ065>},
    {66, L"Mirel Q066", MirelBus::Lyr, L"0042", Make<CLYRQ066>},
    {67, L"Mirel Q067", MirelBus::Lyr, L"0043", Make<CLYRQ067>},
    {68, L"USB LYR Q068", MirelBus::Lyr, L"0044", Make<CLYRQ068>},
    {69, L"USB LYR Q069", MirelBus::Lyr, L"0045", Make<CLYRQ069>},
    {70, L"Mirel Q070", MirelBus::Usb2, L"0046", Make<CMirelDeviceUSBQ070>},
    {71, L"Mirel Q071", MirelBus::Lyr, L"0047", Make<CLYRQ071>},
    {72, L"Mirel Q072", MirelBus::Lyr, L"0048", Make<CLYRQ072>},
    {73, L"USB Q073", MirelBus::Usb2, L"0049", Make<CMirelDeviceUSBQ073>},
    {74, L"Mirel Q074", MirelBus::Usb2, L"004a", Make<CMirelDeviceUSBQ074>},
    {75, L"USB-3 Q075", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ075>},
    {76, L"USB-3 Q076", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ076>},
    {77, L"USB LYR Q077", MirelBus::Lyr, L"004d", Make<CLYRQ077>},
    {78, L"USB-3 Q078", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ078>},
    {79, L"USB-3 Q079", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ079>},
    {80, L"USB-3 Q080", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ080>},
    {81, L"USB-3 Q081", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ081>},
    {82, L"Mirel Q082", MirelBus::Lyr, L"0052", Make<CLYRQ082>},
    {83, L"USB-3 Q083", MirelBus::DiskUsb3, nullptr, Make<CMirelDevice3UQ083>},
    {84, L"Mirel Q084", MirelBus::Lyr, L"0054", Make<CLYRQ084>},
    {85, L"Mirel Q085", MirelBus::Lyr, L"0055", Make<CLYRQ085>},
    {86, L"USB LYR Q086", MirelBus::Lyr, L"0056", Make<CLYRQ086>},
    {87, L"USB Q087", MirelBus::Usb2, L"0057", Make<CMirelDeviceUSBQ087>},
    {88, L"USB Q088", MirelBus::Usb2, L"0058", Make<CMirelDeviceUSBQ088>},
    {89, L"Mirel Q089", MirelBus::Fx3, L"0059", Make<CUSB3R5_Q089>},
    {90, L"Mirel Q090", MirelBus::Fx3, L"005a", Make<CUSB3R5_Q090>},
    {91, L"Mirel Q091", MirelBus::Fx3, L"005b", Make<CUSB3R5_Q091>},
    {92, L"Mirel Q092", MirelBus::Fx3, L"005c", Make<CUSB3R5_Q092>},
    {93, L"Mirel Q093", MirelBus::Fx3, L"005d", Make<CUSB3R5_Q093>},
    {94, L"Mirel Q094", MirelBus::Fx3, L"005e", Make<CUSB3R5_Q094>},
    {95, L"Mirel Q093", MirelBus::Fx3, L"005f", Make<CUSB3R5_Q095>},
    {96, L"USB3 R5 Q096", MirelBus::Fx3, L"0060", Make<CUSB3R5_Q096>},
    {97, L"Mirel Q097", MirelBus::Fx3, L"0061", Make<CUSB3R5_Q097>},
    {98, L"Mirel Q098", MirelBus::Fx3, L"0062", Make<CUSB3R5_Q098>},
    {99, L"Mirel Q099", MirelBus::Lyr, L"0063", Make<CLYRQ099>},
    {100, L"Mirel Q100", MirelBus::Fx3, L"0064", Make<CUSB3R5_Q100>},
    {101, L"Mirel Q101", MirelBus::Fx3, L"0065", Make<CUSB3R5_Q101>},
    {102, L"Mirel Q102", MirelBus::Fx3, L"0066", Make<CUSB3R5_Q102>},
    {103, L"Mirel Q103", MirelBus::Fx3, L"0067", Make<CUSB3R5_Q103>},
    {104, L"Mirel Q104", MirelBus::Fx3, L"0068", Make<CUSB3R5_Q104>},
    {105, L"Mirel Q105", MirelBus::Fx3, L"0069", Make<CUSB3R5_Q105>},
    {106, L"Mirel Q106", MirelBus::Fx3, L"006a", Make<CUSB3R5_Q106>},
    {107, L"Mirel Q107", MirelBus::Fx3, L"006b", Make<CUSB3R5_Q107>},
    {108, L"Mirel Q108", MirelBus::Fx3, L"006c", Make<CUSB3R5_Q108>},
    {109, L"Mirel Q109", MirelBus::Lyr, L"006d", Make<CLYRQ109>},
    {110, L"Mirel Q110", MirelBus::Fx3, L"006e", Make<CUSB3R5_Q110>},
    {111, L"Mirel Q111", MirelBus::Fx3, L"006f", Make<CUSB3R5_Q111>},
    {112, L"Mirel Q112", MirelBus::Lyr, L"0070", Make<CLYRQ112>},
    {113, L"Mirel Q113", MirelBus::Lyr, L"0071", Make<CLYRQ113>},
    {114, L"Mirel Q114", MirelBus::Lyr, L"0072", Make<CLYRQ114>},
    {115, L"Mirel Q115", MirelBus::Lyr, L"0073", Make<CLYRQ115>},
};
