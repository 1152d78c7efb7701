#pragma once
// A fuzzer's input as a device description and the bytes after it: the
// bytes before the first zero byte are the description, loaded into a node
// map through a file of this process; the bytes after the zero are the rest
// (none without a zero).
#include "GCBase/GCException.h"
#include "GenApi/GenApi.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct DescriptionInput {
    std::uint8_t const* rest = nullptr;
    std::size_t restSize = 0;
};

// False when the description cannot be written or does not load. `name`
// tells the fuzzers' files apart.
inline bool LoadDescriptionInput(GenApi::CNodeMapRef& map, char const* name, std::uint8_t const* data, std::size_t size,
                                 DescriptionInput& input)
{
    std::size_t xmlSize = 0;
    while (xmlSize < size && data[xmlSize] != 0)
        ++xmlSize;
    static std::string const file = "/tmp/" + std::string(name) + "_" + std::to_string(getpid()) + ".xml";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    std::fwrite(data, 1, xmlSize, out);
    std::fclose(out);
    input.rest = data + (xmlSize < size ? xmlSize + 1 : size);
    input.restSize = static_cast<std::size_t>(data + size - input.rest);
    try {
        map._LoadXMLFromFile(file.c_str());
    } catch (const ::GenIVoz::GenericException&) {
        return false;
    }
    return true;
}
