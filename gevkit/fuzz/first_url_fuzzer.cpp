// The first-URL register's text, as the camera's memory holds it (at most
// 512 bytes, not necessarily ended by a zero). A text that parses names a
// file and two numbers: the name is the text between the location word's
// colon and the next semicolon, the numbers read back as they were written,
// and plain hexadecimal fields give exactly their values.

#include "gevkit/GigEProtocol.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The value of a field of one to eight hexadecimal digits ending at the
// next semicolon or the text's end; false for any other field.
bool plainHex(char const* p, unsigned int& value, char const** end)
{
    char const* q = p;
    while (std::isxdigit(static_cast<unsigned char>(*q)))
        ++q;
    if (q == p || q - p > 8 || (*q != ';' && *q != 0))
        return false;
    value = static_cast<unsigned int>(std::strtoul(p, nullptr, 16));
    *end = q;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using Corvane::VQGenTL::parseFirstUrl;
    char text[513];
    std::size_t n = size > 512 ? 512 : size;
    std::memcpy(text, data, n);
    text[n] = 0;
    std::string name;
    unsigned int address = 0, bytes = 0;
    if (!parseFirstUrl(text, name, address, bytes))
        return 0;

    std::size_t const length = std::strlen(text);
    if (name.empty() || name.size() > 512 || text[5] != ':' || 6 + name.size() >= length ||
        name.compare(0, std::string::npos, text + 6, name.size()) != 0 || text[6 + name.size()] != ';' ||
        name.find(';') != std::string::npos)
        __builtin_trap();

    char const* p = text + 6 + name.size() + 1;
    unsigned int plainAddress = 0, plainBytes = 0;
    char const* end = nullptr;
    if (plainHex(p, plainAddress, &end) && *end == ';' && plainHex(end + 1, plainBytes, &end) &&
        (plainAddress != address || plainBytes != bytes))
        __builtin_trap();

    char again[600];
    std::snprintf(again, sizeof again, "Local:%s;%x;%x", name.c_str(), address, bytes);
    std::string name2;
    unsigned int address2 = 0, bytes2 = 0;
    if (!parseFirstUrl(again, name2, address2, bytes2) || name2 != name || address2 != address || bytes2 != bytes)
        __builtin_trap();
    return 0;
}
