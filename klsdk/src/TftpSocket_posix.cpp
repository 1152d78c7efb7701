/*
 * Supplies the POSIX socket error lookup: the thread's errno, with EMSGSIZE as the mark of an
 * oversized datagram.
 */
#include "klsdk/TftpSocketSystem.h"

#include <cerrno>

namespace Corvane {
namespace GenIVoz {
namespace Detail {

unsigned int lastSocketError() { return static_cast<unsigned int>(errno); }

bool isTooLong(unsigned int code) { return code == static_cast<unsigned int>(EMSGSIZE); }

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane
