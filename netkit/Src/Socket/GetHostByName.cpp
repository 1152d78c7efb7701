/*
 * Turns a host name or numeric address text into a socket address of the requested family. An
 * AF_INET6 request asks the resolver for IPv6 first and, when that call fails, falls back to IPv4
 * and stores the result in mapped form; any other family value takes the IPv4 path. One
 * process-wide flag limits both resolver paths to numeric text. The caller's buffer must hold a
 * sockaddr_in6 for AF_INET6 and a sockaddr_in otherwise.
 */
#include "GetHostByName.h"

#include <atomic>
#include <cstring>

namespace Corvane {
namespace Netkit {

namespace {
std::atomic<bool> g_numericOnly{false};

// First IPv4 address that the name service gives for name (network order).
bool lookupIPv4(char const* name, in_addr& out)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST makes getaddrinfo reject anything but a numeric address, so no name service
    // query is sent.
    if (g_numericOnly.load())
        hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr)
        return false;
    bool found = false;
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            out = reinterpret_cast<sockaddr_in const*>(entry->ai_addr)->sin_addr;
            found = true;
            break;
        }
    }
    // The address was copied into out by value, so the list can be released before returning.
    freeaddrinfo(list);
    return found;
}

void writeMapped(sockaddr_in6* out, in_addr const& v4)
{
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&out->sin6_addr);
    std::memset(bytes, 0, 10);
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    std::memcpy(bytes + 12, &v4, 4);
}
} // namespace

void Detail::setNumericLookupsOnly(bool on) { g_numericOnly.store(on); }

bool CGetHostByName::GetAddressInfo(char const* name, unsigned int family, sockaddr* out)
{
    Detail::sockStartup();
    if (name == nullptr || out == nullptr)
        return false;
    if (family == AF_INET6) {
        sockaddr_in6* out6 = reinterpret_cast<sockaddr_in6*>(out);
        out6->sin6_family = AF_INET6;
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET6;
        hints.ai_socktype = SOCK_STREAM;
        if (g_numericOnly.load())
            hints.ai_flags = AI_NUMERICHOST;
        addrinfo* list = nullptr;
        int rc = getaddrinfo(name, nullptr, &hints, &list);
        if (rc == 0) {
            bool found = false;
            for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
                if (entry->ai_family == AF_INET6 && entry->ai_addr != nullptr) {
                    // Copies the whole structure, so the caller's port is overwritten with zero,
                    // because no service was passed to getaddrinfo. The mapped and IPv4 paths
                    // leave the port field as it was.
                    std::memcpy(out6, entry->ai_addr, sizeof(sockaddr_in6));
                    found = true;
                    break;
                }
            }
            freeaddrinfo(list);
            // A list without any IPv6 entry resolved nothing.
            return found;
        }
        in_addr v4;
        v4.s_addr = inet_addr(name);
        // Dotted text is settled by inet_addr without the resolver; other text goes on to
        // lookupIPv4.
        if (v4.s_addr != INADDR_NONE || lookupIPv4(name, v4)) {
            writeMapped(out6, v4);
            return true;
        }
        Vedov::logFilter(2, "Unknown", __FILE__, "Corvane::Netkit::CGetHostByName::GetAddressInfo",
                         __LINE__, "Unknown", "[%s:%d] tid:%d, %s on line:%d getaddrinfo error:%s\n",
                         __FILE__, __LINE__, Vedov::CThread::getCurrentThreadID(),
                         "Corvane::Netkit::CGetHostByName::GetAddressInfo", __LINE__,
                         Detail::resolverErrorText(rc).c_str());
        return false;
    }
    in_addr v4;
    v4.s_addr = inet_addr(name);
    // inet_addr's failure value is also 255.255.255.255, which the name
    // service then gives back as the limited broadcast address.
    if (v4.s_addr == INADDR_NONE && !lookupIPv4(name, v4))
        return false;
    sockaddr_in* out4 = reinterpret_cast<sockaddr_in*>(out);
    out4->sin_family = AF_INET;
    out4->sin_addr = v4;
    return true;
}

} // namespace Netkit
} // namespace Corvane
