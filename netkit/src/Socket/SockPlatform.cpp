/*
 * Builds the full name of a method for log lines, such as Corvane::Netkit::CSslStream::Send from
 * "CSslStream" and "Send".
 */
#include "Netkit/SockPlatform.h"

namespace Corvane {
namespace Netkit {
namespace Detail {

std::string qualified(char const* cls, char const* function)
{
    std::string name = "Corvane::Netkit::";
    name += cls;
    name += "::";
    name += function;
    return name;
}

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
