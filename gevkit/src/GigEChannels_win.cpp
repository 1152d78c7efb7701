#include <winsock2.h>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

void setReceiveBuffer(int socketHandle, int bytes)
{
    // A refusal leaves the system's size.
    setsockopt(static_cast<SOCKET>(static_cast<unsigned int>(socketHandle)), SOL_SOCKET, SO_RCVBUF,
               reinterpret_cast<char const*>(&bytes), sizeof bytes);
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
