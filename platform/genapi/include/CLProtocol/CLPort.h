#pragma once

// The CLProtocol module's view of the machine: its Camera Link serial ports
// and the device modules installed for them. Failures raise the GCBase
// exceptions.

#include "CLProtocol/CLProtocolDll.h"
#include "CLProtocol/SerialAdapter.h"
#include "GCBase/GCString.h"

namespace CLProtocol {

class CLPROTOCOL_API CCLPort {
public:
    // One id a port, "vendor#port name".
    static void GetPortIDs(GenIVoz::gcstring_vector& portIds);
    // The port of that id, or null when there is none. The module keeps
    // the port; a caller that keeps the pointer takes a reference.
    static ISerialAdapter* GetPort(GenIVoz::gcstring const& portId);
    // One template per installed device module; its first two "#"-separated
    // fields are the module's folder and file name.
    static void GetDeviceIDTemplates(GenIVoz::gcstring_vector& templates);
};

}  // namespace CLProtocol
