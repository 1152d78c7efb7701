/*
 * Converts text between code page 936, UTF-8, Windows-1252 and 16-bit units, and also holds
 * bounded string helpers and IPv4 address parsing and printing. Conversions between code page 936
 * and UTF-8 go through a temporary array of units: one function decodes into it, another encodes
 * from it, and single-character routines do the work for both. Those routines return the bytes
 * used or -1, and the string loops skip what fails. Return values differ between functions, some
 * counting units and others bytes, so check which one a caller needs.
 */
#include "Utils/TextConversion.h"
#include "Utils/Cp936Tables.h"
#include "Utils/TextConversionPlatform.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Corvane {
namespace Utils {

namespace {

// Single bytes of code page 936: themselves, except 0x80 (the euro sign).
unsigned short singleByteUnit(unsigned char byte) { return byte == 0x80 ? 0x20AC : byte; }

// Windows-1252 to Unicode. 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined
// there; they keep their own value but are refused before any look-up.
const unsigned int cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// These five must be refused before cp1252High is consulted, because the table would pass them on
// as ordinary characters.
bool cp1252Undefined(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// One row per UTF-8 sequence length, 1 to 6, then an end row.
struct Utf8Row {
    // The first byte selects a row when its bits under leadMask equal leadValue: 0xE0 with 0xC0
    // accepts 110xxxxx, the start of a two-byte sequence.
    unsigned int leadMask;
    unsigned int leadValue;
    // Number of value bits carried by the bytes after the first, six for each.
    int shift;
    // Largest value of this length. Decoding also uses it to strip the length bits of the first
    // byte.
    unsigned long valueMask;
    // Lowest value that needs this length; anything below it was encoded with too many bytes.
    unsigned long smallest;
};

// The decoder and encoder count rows to get the sequence length, so the rows must stay in order of
// length without gaps. A leadMask of 0 ends the table.
const Utf8Row utf8Rows[] = {
    {0x80, 0x00, 0, 0x7F, 0},
    {0xE0, 0xC0, 6, 0x7FF, 0x80},
    {0xF0, 0xE0, 12, 0xFFFF, 0x800},
    {0xF8, 0xF0, 18, 0x1FFFFF, 0x10000},
    {0xFC, 0xF8, 24, 0x3FFFFFF, 0x200000},
    {0xFE, 0xFC, 30, 0x7FFFFFFF, 0x4000000},
    {0, 0, 0, 0, 0},
};

// Reads one decimal number the way "%d" does: blanks, a sign, digits. The
// value wraps instead of overflowing; its low 8 bits are what callers keep.
bool readNumber(const char*& p, unsigned int* value, bool* large)
{
    // On failure p may already have moved past blanks and a sign, while value and large are left
    // alone.
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    unsigned int v = 0;
    bool big = false;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        v = v * 10u + static_cast<unsigned int>(*p - '0');
        // big has to stick once set, because v can wrap back to a small number: 4294967296 ends as
        // 0 but passed 255 on the way. A negative number other than zero counts as large too.
        big = big || v > 255;
    }
    *value = negative ? 0u - v : v;
    *large = big || (negative && v != 0);
    return true;
}

IpAddress fromOctets(unsigned int const octets[4])
{
    IpAddress address;
    address.value =
        ((octets[0] & 0xFFu) << 24) | ((octets[1] & 0xFFu) << 16) | ((octets[2] & 0xFFu) << 8) | (octets[3] & 0xFFu);
    return address;
}

}  // namespace

// destination must already be terminated within capacity, or the subtraction for room wraps. The
// result is the bound used for the append, not the characters copied: with "abc" in 10 bytes and a
// limit of 4, it is 4 even if source is "x".
std::size_t strncat(char* destination, std::size_t capacity, const char* source, std::size_t limit)
{
    std::size_t const room = capacity - std::strlen(destination) - 1;
    std::size_t const count = room < limit ? room : limit;
    ::strncat(destination, source, count);
    destination[capacity - 1] = 0;
    return count;
}

// capacity must be at least 1. Copies at most capacity - 1 characters, always terminates, and
// returns the length of the copied text.
std::size_t strncpy(char* destination, std::size_t capacity, const char* source, std::size_t limit)
{
    std::size_t const count = capacity - 1 < limit ? capacity - 1 : limit;
    // Pads a shorter source with zeros up to count, like the run-time strncpy.
    std::memset(destination, 0, count);
    // strnlen stops after count bytes, so source needs no terminator when it is at least that
    // long.
    std::size_t const length = ::strnlen(source, count);
    std::memcpy(destination, source, length);
    destination[count] = 0;
    return std::strlen(destination);
}

// capacity must be at least 1. Returns the length of the text that was kept, not the length the
// full output would have had.
int snprintf_x(char* destination, int capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int const result = Detail::vsnprintfUnterminated(destination, capacity, format, args);
    va_end(args);
    // A negative result or one equal to capacity is taken as a full buffer with no room for the
    // terminator, so the last character gives way to it.
    if (result < 0 || result == capacity)
        destination[capacity - 1] = 0;
    return static_cast<int>(std::strlen(destination));
}

char* ipToString(IpAddress address, char* buffer, std::size_t capacity)
{
    int const room = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    unsigned int const v = address.value;
    snprintf_x(buffer, room, "%d.%d.%d.%d", static_cast<int>((v >> 24) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
               static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
    return buffer;
}

IpAddress stringToIp(const char* text)
{
    unsigned int octets[4] = {0, 0, 0, 0};
    if (text != nullptr) {
        const char* p = text;
        for (int i = 0; i < 4; ++i) {
            bool large = false;
            if (i > 0 && *p++ != '.')
                break;
            if (!readNumber(p, &octets[i], &large))
                break;
        }
    }
    return fromOctets(octets);
}

// Strict form: exactly four numbers from 0 to 255 with single dots between them and nothing after.
// address is written only on success.
bool stringToIp(const char* text, IpAddress* address)
{
    if (text == nullptr || address == nullptr)
        return false;
    unsigned int octets[4] = {0, 0, 0, 0};
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != '.')
            return false;
        // Plain digits only: no blanks or signs inside an address.
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        bool large = false;
        if (!readNumber(p, &octets[i], &large) || large)
            return false;
    }
    if (*p != 0)
        return false;
    *address = fromOctets(octets);
    return true;
}

int uni2char(unsigned short unit, unsigned char* out, int room)
{
    if (room < 1)
        return -1;
    // The high byte picks a page and the low byte a pair in it. The single-byte branch below is
    // reached only for a high byte without a page; a zero pair means the unit has no character.
    Detail::GbkCode const* page = Detail::unicodeToGbk[unit >> 8];
    if (page != nullptr) {
        if (room < 2)
            return -1;
        out[0] = page[unit & 0xFF][0];
        out[1] = page[unit & 0xFF][1];
        return out[0] == 0 && out[1] == 0 ? -1 : 2;
    }
    if (unit >= 0x0001 && unit <= 0x00FF) {
        out[0] = static_cast<unsigned char>(unit);
        return 1;
    }
    return -1;
}

int char2uni(const unsigned char* in, int available, unsigned short* unit)
{
    if (available < 1)
        return -1;
    // With one byte left no pair is possible, so even a lead byte is returned as a single unit.
    if (available == 1) {
        *unit = singleByteUnit(in[0]);
        return 1;
    }
    unsigned short const* page = Detail::gbkToUnicode[in[0]];
    // A zero second byte is never taken as part of a pair, so a terminator cannot be swallowed.
    if (page != nullptr && in[1] != 0) {
        *unit = page[in[1]];
        return *unit == 0 ? -1 : 2;
    }
    *unit = singleByteUnit(in[0]);
    return 1;
}

// available must be at least 1, since the first byte is read unchecked. Returns the length of the
// sequence, or -1 with unit unchanged.
int utf8_mbtowc(unsigned short* unit, const unsigned char* in, int available)
{
    unsigned int const c0 = in[0];
    unsigned long value = c0;
    int count = 0;
    for (Utf8Row const* row = utf8Rows; row->leadMask != 0; ++row) {
        ++count;
        if ((c0 & row->leadMask) == row->leadValue) {
            value &= row->valueMask;
            if (value < row->smallest)
                return -1;  // overlong form
            // A unit holds 16 bits; a longer character is refused rather
            // than silently turned into another one.
            if (value > 0xFFFF)
                return -1;
            *unit = static_cast<unsigned short>(value);
            return count;
        }
        if (available <= count)
            return -1;
        // Flipping the top bit of a continuation byte 10xxxxxx clears its two high bits, so
        // anything left under 0xC0 marks a wrong byte. A terminating zero fails here as well,
        // which stops reading at the end of the string.
        unsigned int const next = in[count] ^ 0x80u;
        if (next & 0xC0u)
            return -1;
        // The length bits of the first byte are shifted along and masked off when the row matches.
        // For C3 A9 the value becomes 0x30E9, and 0x7FF reduces it to 0xE9.
        value = (value << 6) | next;
    }
    return -1;
}

// room must not be negative. It drops by one per row tried, so reaching the row for n bytes proves
// that n bytes fit, and nothing is written on failure. A 16-bit unit needs at most three.
int utf8_wctomb(unsigned char* out, unsigned short unit, int room)
{
    if (out == nullptr)
        return 0;
    int count = 0;
    for (Utf8Row const* row = utf8Rows;; ++row) {
        if (row->leadMask == 0 || room == 0)
            return -1;
        ++count;
        --room;
        if (unit > row->valueMask)
            continue;
        int shift = row->shift;
        // 0x20AC first fits the third row, with shift 12: the lead byte is 0xE2, and the loop adds
        // 0x82 and 0xAC.
        out[0] = static_cast<unsigned char>((unit >> shift) | row->leadValue);
        for (int i = 1; shift > 0; ++i) {
            shift -= 6;
            out[i] = static_cast<unsigned char>(0x80u | ((unit >> shift) & 0x3Fu));
        }
        return count;
    }
}

// Decodes the first character only, for sequences of up to three bytes: E4 B8 AD gives 0x4E2D and
// length 3. length is set from the lead byte before the rest is read, so a non-zero length alone
// does not prove a whole character. A first byte that is a continuation byte or at least 0xF0
// gives 0 and length 0.
unsigned short GetUnicodeFromUtf8(const char* text, int* length)
{
    *length = 0;
    unsigned int value = 0;
    int pending = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);; ++p) {
        unsigned int const c = *p;
        if (c == 0)
            return 0;
        if (c < 0x80) {
            if (pending)
                break;
            *length = 1;
            return static_cast<unsigned short>(c);
        }
        if (c >= 0xF0)
            break;
        if (c >= 0xC0) {
            if (pending)
                break;
            if (c >= 0xE0) {
                *length = 3;
                pending = 2;
                value = (c & 0x0Fu) << 12;
            } else {
                *length = 2;
                pending = 1;
                value = (c & 0x1Fu) << 6;
            }
            continue;
        }
        // Continuation byte.
        if (pending == 0)
            break;
        if (pending == 1)
            return static_cast<unsigned short>(value | (c & 0x3Fu));
        value |= (c & 0x3Fu) << 6;
        pending = 1;
    }
    return static_cast<unsigned short>(value);
}

// Returns how many units were consumed, including those skipped for lack of a character, not how
// many bytes were written.
int UniTGb2312(unsigned short* source, int unitCount, char* destination, int capacity)
{
    if (source == nullptr || destination == nullptr || capacity <= 0)
        return 0;
    std::memset(destination, 0, static_cast<std::size_t>(capacity));
    int taken = 0;
    int used = 0;
    while (taken < unitCount && source[taken] != 0) {
        unsigned char scratch[4] = {0, 0, 0, 0};
        int const n = uni2char(source[taken], scratch, 2);
        if (n > 0) {
            // The extra 1 keeps the last byte zero. Working through scratch also means a two-byte
            // character is never split: capacity 5 holds two of them and stops before a third.
            if (used + n + 1 > capacity)
                break;
            std::memcpy(destination + used, scratch, static_cast<std::size_t>(n));
            used += n;
        }
        ++taken;
    }
    return taken;
}

// Returns the number of units written. A result equal to unitCapacity means there was no room for
// a terminating zero.
int Gb2312ToUni(char* source, unsigned short* destination, int unitCapacity)
{
    if (destination == nullptr || unitCapacity <= 0)
        return 0;
    std::memset(destination, 0, static_cast<std::size_t>(unitCapacity) * sizeof(unsigned short));
    if (source == nullptr)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(source);
    std::size_t remaining = std::strlen(source);
    int written = 0;
    while (remaining > 0 && written < unitCapacity) {
        unsigned short unit = 0;
        int const available = remaining > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(remaining);
        int const n = char2uni(p, available, &unit);
        if (n < 0) {
            // A lead byte whose pair has no character: drop the lead byte
            // alone, so that a plain character after it survives.
            ++p;
            --remaining;
            continue;
        }
        p += n;
        remaining -= static_cast<std::size_t>(n);
        destination[written++] = unit;
    }
    if (written < unitCapacity)
        destination[written] = 0;
    return written;
}

int Gb2312TUtf8(char* source, unsigned char* destination, int capacity)
{
    if (source == nullptr || destination == nullptr || *source == 0 || capacity <= 0)
        return 0;
    std::size_t const length = std::strlen(source);
    if (length + 1 > 0x7FFFFFFF)
        return 0;
    // Each source byte yields at most one unit, so length + 1 units always leave room for the
    // terminator that utf8_wcstombs() looks for.
    unsigned short* units = static_cast<unsigned short*>(std::malloc((length + 1) * sizeof(unsigned short)));
    if (units == nullptr)
        return 0;
    std::memset(destination, 0, static_cast<std::size_t>(capacity));
    Gb2312ToUni(source, units, static_cast<int>(length + 1));
    // No terminator is added by this call; the zeros set above end the text only if written is
    // below capacity.
    int const written = utf8_wcstombs(destination, units, capacity);
    std::free(units);
    return written;
}

// sourceLimit counts bytes of source, capacity bytes of destination. The result is that of
// UniTGb2312(), so it counts units consumed rather than bytes stored.
int utf8TGb2312(unsigned char* source, char* destination, int sourceLimit, int capacity)
{
    if (source == nullptr || destination == nullptr || *source == 0)
        return 0;
    std::size_t const length = std::strlen(reinterpret_cast<const char*>(source));
    unsigned short* units = static_cast<unsigned short*>(std::calloc(length + 1, sizeof(unsigned short)));
    if (units == nullptr)
        return 0;
    int const decoded = utf8_mbstowcs(units, source, sourceLimit);
    int const result = UniTGb2312(units, decoded, destination, capacity);
    std::free(units);
    return result;
}

// sourceLimit bounds the source, not the destination, which must have room for one unit per byte
// read. No terminator is written, so the caller must use the count.
int utf8_mbstowcs(unsigned short* destination, const unsigned char* source, int sourceLimit)
{
    if (destination == nullptr || source == nullptr)
        return 0;
    int written = 0;
    while (*source != 0 && sourceLimit > 0) {
        if (*source < 0x80) {
            destination[written++] = *source++;
            --sourceLimit;
            continue;
        }
        unsigned short unit = 0;
        int const n = utf8_mbtowc(&unit, source, sourceLimit);
        if (n < 0) {
            // Only one byte is skipped after a bad sequence, so that a valid character starting at
            // the next byte is still found.
            ++source;
            --sourceLimit;
            continue;
        }
        destination[written++] = unit;
        source += n;
        sourceLimit -= n;
    }
    return written;
}

int utf8_wcstombs(unsigned char* destination, const unsigned short* source, int capacity)
{
    if (destination == nullptr || source == nullptr)
        return 0;
    int written = 0;
    for (; *source != 0 && capacity > 0; ++source) {
        if (*source < 0x80) {
            destination[written++] = static_cast<unsigned char>(*source);
            --capacity;
            continue;
        }
        int const n = utf8_wctomb(destination + written, *source, capacity);
        // A 16-bit unit always has an encoding, so -1 here means too little room. The unit is
        // skipped and the following ones are tried with one byte less.
        if (n < 0) {
            --capacity;
            continue;
        }
        written += n;
        capacity -= n;
    }
    return written;
}

// Returns 0 once the text is stored, the number of bytes needed if destination is null or too
// small, and -1 for empty input or an undefined byte. Since success does not report the size, a
// caller can ask for it first with a null destination. No terminator is added.
int cp1252_to_utf8(unsigned char* destination, int capacity, const unsigned char* source, int sourceLength)
{
    if (source == nullptr || sourceLength <= 0)
        return -1;
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(sourceLength) * 3);
    for (int i = 0; i < sourceLength; ++i) {
        unsigned char const byte = source[i];
        // An undefined byte has no character to give; reporting success
        // with zero bytes in its place would lose the rest of the text.
        if (cp1252Undefined(byte))
            return -1;
        unsigned int const cp = byte >= 0x80 && byte <= 0x9F ? cp1252High[byte - 0x80] : byte;
        unsigned char encoded[4];
        // The largest values in the table take three bytes, so a room of 3 always suffices and n
        // cannot be -1, which the insert below depends on.
        int const n = cp < 0x80 ? (encoded[0] = static_cast<unsigned char>(cp), 1)
                                : utf8_wctomb(encoded, static_cast<unsigned short>(cp), 3);
        out.insert(out.end(), encoded, encoded + n);
    }
    int const total = static_cast<int>(out.size());
    if (destination == nullptr || capacity < total)
        return total;
    std::memcpy(destination, out.data(), out.size());
    return 0;
}

}  // namespace Utils
}  // namespace Corvane
