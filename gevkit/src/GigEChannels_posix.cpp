#include <sys/socket.h>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

void setReceiveBuffer(int socketHandle, int bytes)
{
    // A refusal leaves the system's size.
    setsockopt(socketHandle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
