#include "gevkit/GigEInterface.h"

#include <winsock2.h>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

bool startSockets()
{
    WSADATA data;
    return WSAStartup(0x0202, &data) == 0;
}

void stopSockets() { WSACleanup(); }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
