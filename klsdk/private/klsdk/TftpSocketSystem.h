#pragma once

// What the TFTP socket asks of the system about its failures.

namespace Corvane {
namespace GenIVoz {
namespace Detail {

// The code of the calling thread's last failed socket call.
unsigned int lastSocketError();
// The system's "datagram longer than the buffer" error, which is not a
// failure of the socket.
bool isTooLong(unsigned int code);

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane
