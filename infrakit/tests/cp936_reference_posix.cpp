/*
 * Answers the reference questions through iconv. Each conversion function keeps one static
 * converter for its direction, sends the whole input through it and accepts only the exact output
 * length expected. The UTF-16LE and UTF-32LE targets add no byte order mark, so the output bytes
 * are joined directly, low byte first.
 */
#include "cp936_reference.h"

#include <cstddef>
#include <iconv.h>

namespace {

// Converts whole inputs; a failure or a partial result gives 0.
struct Converter {
    iconv_t cd;
    Converter(char const* to, char const* from) : cd(iconv_open(to, from)) {}
    ~Converter() { iconv_close(cd); }
    std::size_t run(char const* in, std::size_t inLength, unsigned char* out, std::size_t room)
    {
        if (cd == reinterpret_cast<iconv_t>(-1))
            return 0;
        // Returns the descriptor to its initial state; the converters are static, so an earlier
        // failed input could otherwise affect this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(in);
        char* op = reinterpret_cast<char*>(out);
        // iconv counts both down: il left above 0 means unread input, and room 8 with ol at 6
        // means 2 bytes written.
        std::size_t il = inLength, ol = room;
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0)
            return 0;
        return room - ol;
    }
};

}  // namespace

bool Reference::decodePair(unsigned char lead, unsigned char trail, unsigned short* unit)
{
    static Converter converter("UTF-16LE", "CP936");
    char const in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8];
    // Two bytes are one UTF-16 unit; a pair read as two characters would give four and is refused.
    if (converter.run(in, 2, out, sizeof out) != 2)
        return false;
    *unit = static_cast<unsigned short>(out[0] | (out[1] << 8));
    return true;
}

int Reference::encodeUnit(unsigned short unit, unsigned char out[2])
{
    static Converter converter("CP936", "UTF-16LE");
    char const in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    unsigned char buffer[8];
    std::size_t const n = converter.run(in, 2, buffer, sizeof buffer);
    if (n != 2)
        return 0;
    out[0] = buffer[0];
    out[1] = buffer[1];
    return 2;
}

bool Reference::hasBestFit() { return false; }

bool Reference::decodeCp1252(unsigned char byte, unsigned int* codePoint)
{
    static Converter converter("UTF-32LE", "CP1252");
    char const in[1] = {static_cast<char>(byte)};
    unsigned char out[8];
    if (converter.run(in, 1, out, sizeof out) != 4)
        return false;
    *codePoint = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned int>(out[3]) << 24);
    return true;
}
