/*
 * Answers the same reference questions through the Win32 conversion functions. Decoding asks for
 * an error on invalid input and then filters out what Windows maps but the library leaves
 * undefined; encoding lets Windows choose best-fit codes and refuses its default character.
 */
#include "cp936_reference.h"

#include <windows.h>

namespace {

bool privateUse(unsigned int unit) { return unit >= 0xE000 && unit <= 0xF8FF; }

}  // namespace

bool Reference::decodePair(unsigned char lead, unsigned char trail, unsigned short* unit)
{
    char const in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    WCHAR out[4] = {0, 0, 0, 0};
    // One unit is the only good result: 0 is a failure, and 2 means the bytes were read as two
    // characters.
    if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in, 2, out, 4) != 1)
        return false;
    // The user-defined areas map to private-use units, which the library's
    // tables leave out.
    if (privateUse(out[0]))
        return false;
    *unit = out[0];
    return true;
}

int Reference::encodeUnit(unsigned short unit, unsigned char out[2])
{
    // The same exclusion as in decodePair, so both directions cover the same characters.
    if (privateUse(unit))
        return 0;
    WCHAR const in[1] = {unit};
    char buffer[8];
    BOOL usedDefault = FALSE;
    // Flags of 0 leave best fit on, which hasBestFit reports; usedDefault tells a real code from
    // the replacement character.
    int const n = WideCharToMultiByte(936, 0, in, 1, buffer, sizeof buffer, nullptr, &usedDefault);
    if (n != 2 || usedDefault)
        return 0;
    out[0] = static_cast<unsigned char>(buffer[0]);
    out[1] = static_cast<unsigned char>(buffer[1]);
    return 2;
}

bool Reference::hasBestFit() { return true; }

bool Reference::decodeCp1252(unsigned char byte, unsigned int* codePoint)
{
    // Windows passes the five undefined bytes through as control codes.
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)
        return false;
    char const in[1] = {static_cast<char>(byte)};
    WCHAR out[2] = {0, 0};
    if (MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, in, 1, out, 2) != 1)
        return false;
    *codePoint = out[0];
    return true;
}
