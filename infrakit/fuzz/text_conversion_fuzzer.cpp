// Feeds arbitrary bytes through every text conversion: none may read or
// write outside its buffers, and each result must stay within its limits.
#include "Utils/TextConversion.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace U = Corvane::Utils;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks output sizes; the rest is the text.
    int const room = data[0] % 64 + 1;
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    int const length = static_cast<int>(size - 1);

    std::vector<unsigned short> units(static_cast<std::size_t>(room));
    int const decoded = U::Gb2312ToUni(text.data(), units.data(), room);
    if (decoded > room)
        std::abort();

    std::vector<unsigned char> utf8(static_cast<std::size_t>(room));
    if (U::Gb2312TUtf8(text.data(), utf8.data(), room) > room)
        std::abort();

    std::vector<char> gbk(static_cast<std::size_t>(room));
    U::utf8TGb2312(reinterpret_cast<unsigned char*>(text.data()), gbk.data(), length, room);
    if (gbk[static_cast<std::size_t>(room) - 1] != 0)
        std::abort();

    std::vector<unsigned short> wide(static_cast<std::size_t>(length) + 1);
    int const n = U::utf8_mbstowcs(wide.data(), reinterpret_cast<unsigned char*>(text.data()), length);
    if (n > length)
        std::abort();
    if (U::utf8_wcstombs(utf8.data(), wide.data(), room) > room)
        std::abort();

    std::vector<unsigned char> cp(static_cast<std::size_t>(room));
    U::cp1252_to_utf8(cp.data(), room, data + 1, length);

    int first = 0;
    U::GetUnicodeFromUtf8(text.data(), &first);
    U::stringToIp(text.data());
    Corvane::IpAddress address;
    U::stringToIp(text.data(), &address);
    return 0;
}
