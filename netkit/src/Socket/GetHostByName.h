#pragma once

#include "Netkit/SockPlatform.h"

namespace Corvane {
namespace Netkit {

// Turns a text (numeric address or host name) into the address part of a
// socket address. Holds no state; any thread may call it.
class CGetHostByName {
public:
    // family is the platform's IPv4 or IPv6 family; the port field of out
    // is never touched.
    static bool GetAddressInfo(char const* name, unsigned int family, sockaddr* out);
};

namespace Detail {
// Restricts name lookups to numeric texts (no name service is asked); used
// where arbitrary texts are fed in, so that no query leaves the machine.
void setNumericLookupsOnly(bool on);
}  // namespace Detail

}  // namespace Netkit
}  // namespace Corvane
