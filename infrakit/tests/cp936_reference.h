#pragma once

// An independent codec for the code page checks: glibc's iconv natively,
// the Win32 code page functions on Windows.
namespace Reference {

// The unit of a double-byte pair; false when the pair has no character.
bool decodePair(unsigned char lead, unsigned char trail, unsigned short* unit);
// The code page 936 code of a unit above U+00FF, best fit included where the
// platform applies it; the count of bytes, or 0 when there is none.
int encodeUnit(unsigned short unit, unsigned char out[2]);
// Whether the codec gives best-fit codes (so they can be compared).
bool hasBestFit();
// The Unicode value of a Windows-1252 byte; false when the byte is undefined.
bool decodeCp1252(unsigned char byte, unsigned int* codePoint);

}  // namespace Reference
