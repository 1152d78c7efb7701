/*
 * Supplies the Windows socket error lookup: the thread's last error from GetLastError, with
 * WSAEMSGSIZE marking an oversized datagram.
 */
#include "klsdk/TftpSocketSystem.h"

#include <winsock2.h>
#include <windows.h>

namespace Corvane {
namespace GenIVoz {
namespace Detail {

unsigned int lastSocketError() { return static_cast<unsigned int>(GetLastError()); }

bool isTooLong(unsigned int code) { return code == static_cast<unsigned int>(WSAEMSGSIZE); }

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane
