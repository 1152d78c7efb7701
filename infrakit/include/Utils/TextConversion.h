#pragma once

#include "Utils/Config.h"
#include "Utils/IpAddress.h"

// Bounded string helpers, dotted IPv4 text, and conversions between UTF-8,
// 16-bit Unicode units (no surrogate pairs), GBK (code page 936, named GB2312
// here for the callers' sake) and Windows-1252. All are stateless.
namespace Corvane {
namespace Utils {

// The run-time library's _snprintf and _stricmp, set when the library loads.
extern int (*snprintf)(char* buffer, std::size_t size, const char* format, ...);
extern int (*stricmp)(const char* a, const char* b);

// Appends at most min(room left, limit) characters and keeps the destination
// terminated within capacity; returns that allowance, not the count appended.
std::size_t strncat(char* destination, std::size_t capacity, const char* source, std::size_t limit);
// Copies at most min(capacity - 1, limit) characters, terminated; returns the
// resulting length.
std::size_t strncpy(char* destination, std::size_t capacity, const char* source, std::size_t limit);
// Formats into capacity bytes, always terminated; returns the resulting length.
int snprintf_x(char* destination, int capacity, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

char* ipToString(IpAddress address, char* buffer, std::size_t capacity);
// Lenient: missing numbers give 0, each number keeps its low 8 bits, text
// after the fourth number is ignored, a null text gives 0.0.0.0.
IpAddress stringToIp(const char* text);
// Strict: true only for exactly four dot-separated decimal numbers of 0 to
// 255 and nothing else; address is written only then.
bool stringToIp(const char* text, IpAddress* address);

// One character each; -1 when it cannot be converted or room is too small.
int uni2char(unsigned short unit, unsigned char* out, int room);
int char2uni(const unsigned char* in, int available, unsigned short* unit);
int utf8_mbtowc(unsigned short* unit, const unsigned char* in, int available);
int utf8_wctomb(unsigned char* out, unsigned short unit, int room);
unsigned short GetUnicodeFromUtf8(const char* text, int* length);

// Whole strings; each returns the count it reached (see the definitions).
int UniTGb2312(unsigned short* source, int unitCount, char* destination, int capacity);
int Gb2312ToUni(char* source, unsigned short* destination, int unitCapacity);
int Gb2312TUtf8(char* source, unsigned char* destination, int capacity);
int utf8TGb2312(unsigned char* source, char* destination, int sourceLimit, int capacity);
int utf8_mbstowcs(unsigned short* destination, const unsigned char* source, int sourceLimit);
int utf8_wcstombs(unsigned char* destination, const unsigned short* source, int capacity);
// 0 when converted, the size needed when capacity is too small (nothing
// written), -1 for no input or a byte Windows-1252 leaves undefined.
int cp1252_to_utf8(unsigned char* destination, int capacity, const unsigned char* source, int sourceLength);

}  // namespace Utils
}  // namespace Corvane
