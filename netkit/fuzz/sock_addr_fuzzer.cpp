// Feeds arbitrary texts to the address parsers: none may crash, read past
// its buffers or leave an address that reads back inconsistently.
#include "GetHostByName.h"
#include "Netkit/SockAddr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Corvane::Netkit;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // A static initialiser runs once per process, so the setting is in place before the first text
    // is parsed.
    static bool const numeric = [] {
        Detail::setNumericLookupsOnly(true);
        return true;
    }();
    (void)numeric;
    std::string text(reinterpret_cast<char const*>(data), size);
    // The input may contain a zero byte; the parsers then see only the part before it.
    char const* ip = text.c_str();

    CSockAddrIPv4 v4;
    if (v4.SetAddr(ip, 3956) == 0) {
        char buf[16];
        if (v4.GetIpStr(buf, sizeof buf) == nullptr || std::strlen(buf) > 15)
            std::abort();
        CSockAddrIPv4 again(buf, 3956);
        if (again.GetIp() != v4.GetIp())
            std::abort();
    }

    CSockAddrIPv6 v6;
    if (v6.SetAddr(ip, 80) == 0 && v6.GetPort() != 80)
        std::abort();

    CSockAddrStorage storage;
    if (storage.SetAddr(ip, 5000) == 0) {
        // Whatever text was accepted must read back unchanged, compared over the 47 characters
        // that fit.
        char buf[48];
        if (storage.GetIpStr(buf, sizeof buf) == nullptr || std::strncmp(buf, ip, 47) != 0)
            std::abort();
        if (storage.IsValid() && storage.GetRealType() == 0)
            std::abort();
    }
    return 0;
}
