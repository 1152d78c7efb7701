/*
 * Resolves a text to an IPv4 or IPv6 socket address. An IPv4 request tries the dotted-quad parser
 * first and the name service second. An IPv6 request asks the name service first and, if that
 * reports an error, falls back to IPv4 and stores the result in IPv4-mapped form. One process-wide
 * atomic flag, read at each lookup, limits the lookups to numeric texts.
 */
#include "GetHostByName.h"

#include <atomic>
#include <cstring>

namespace Corvane {
namespace Netkit {

using namespace Detail;

namespace {
std::atomic<bool> g_numericOnly{false};

// First IPv4 address that the name service gives for name (network order).
bool lookupIPv4(char const* name, std::uint32_t& out)
{
    RawAddr found;
    std::memset(&found, 0, sizeof found);
    bool any = false;
    // A lookup that succeeds but lists no IPv4 entry counts as a failure, and out then keeps its
    // value.
    if (lookupName(name, familyIPv4(), g_numericOnly.load(), &found, any) != 0 || !any)
        return false;
    out = reinterpret_cast<RawAddr4 const*>(&found)->sin_addr.s_addr;
    return true;
}

void writeMapped(RawAddr6* out, std::uint32_t v4)
{
    unsigned char* bytes = out->sin6_addr.s6_addr;
    std::memset(bytes, 0, 10);
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    std::memcpy(bytes + 12, &v4, 4);
}
}  // namespace

void Detail::setNumericLookupsOnly(bool on) { g_numericOnly.store(on); }

bool CGetHostByName::GetAddressInfo(char const* name, unsigned int family, sockaddr* out)
{
    if (name == nullptr || out == nullptr)
        return false;
    if (static_cast<int>(family) == familyIPv6()) {
        RawAddr6* out6 = reinterpret_cast<RawAddr6*>(out);
        out6->sin6_family = static_cast<std::uint16_t>(familyIPv6());
        RawAddr found;
        bool any = false;
        int rc = lookupName(name, familyIPv6(), g_numericOnly.load(), &found, any);
        if (rc == 0) {
            // A list without any IPv6 entry resolved nothing.
            if (!any)
                return false;
            std::memcpy(out6, &found, sizeof(RawAddr6));
            return true;
        }
        // Reached only when the IPv6 lookup reported an error. A dotted quad needs no second
        // lookup, since || stops at the first success.
        std::uint32_t v4 = inetAddr(name);
        if (v4 != kNoAddress || lookupIPv4(name, v4)) {
            writeMapped(out6, v4);
            return true;
        }
        Vedov::logFilter(2, "Unknown", __FILE__, "Corvane::Netkit::CGetHostByName::GetAddressInfo", __LINE__, "Unknown",
                         "[%s:%d] tid:%d, %s on line:%d getaddrinfo error:%s\n", __FILE__, __LINE__,
                         Vedov::CThread::getCurrentThreadID(), "Corvane::Netkit::CGetHostByName::GetAddressInfo",
                         __LINE__, resolverErrorText(rc).c_str());
        return false;
    }
    std::uint32_t v4 = inetAddr(name);
    // The dotted-quad parser's failure value is also 255.255.255.255, which
    // the name service then gives back as the limited broadcast address.
    if (v4 == kNoAddress && !lookupIPv4(name, v4))
        return false;
    RawAddr4* out4 = reinterpret_cast<RawAddr4*>(out);
    out4->sin_family = static_cast<std::uint16_t>(familyIPv4());
    out4->sin_addr.s_addr = v4;
    return true;
}

}  // namespace Netkit
}  // namespace Corvane
