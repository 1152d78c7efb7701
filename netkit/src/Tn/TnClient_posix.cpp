#include "TnServer.h"

namespace Corvane {
namespace Netkit {

// There is no console window to open a client in here.
bool openTelnetClient(unsigned short) { return false; }

}  // namespace Netkit
}  // namespace Corvane
