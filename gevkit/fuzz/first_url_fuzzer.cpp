// The first-URL register's text, as the camera's memory holds it (at most
// 512 bytes, not necessarily ended by a zero).

#include "GigEProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    char text[513];
    std::size_t n = size > 512 ? 512 : size;
    std::memcpy(text, data, n);
    text[n] = 0;
    std::string name;
    unsigned int address = 0, bytes = 0;
    Corvane::VQGenTL::parseFirstUrl(text, name, address, bytes);
    return 0;
}
