/*
 * Pins down the exact results of the bounded string calls, the IPv4 text conversions and the GBK,
 * UTF-8 and cp1252 converters. Most cases are tables of input, limit, return value and output, run
 * through one loop. Buffers are often prefilled with a marker value, so the checks can tell a byte
 * that was written from one that was left alone. What the return value counts differs between
 * functions, so each table has to be read on its own terms.
 */
#include "Utils/TextConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace U = Corvane::Utils;
using Corvane::IpAddress;

namespace {

typedef std::vector<unsigned char> Bytes;
typedef std::vector<unsigned short> Units;

IpAddress ip(unsigned int value)
{
    IpAddress a;
    a.value = value;
    return a;
}

}  // namespace

TEST(BoundedStrings, CopyAppendAndFormatStayTerminated)
{
    char dst[12];
    // A limit of 8 includes the terminator, so 7 characters are kept.
    EXPECT_EQ(U::strncpy(dst, 8, "abcdefghij", 100), 7u);
    EXPECT_STREQ(dst, "abcdefg");
    EXPECT_EQ(U::strncpy(dst, 8, "abcdefghij", 3), 3u);
    EXPECT_STREQ(dst, "abc");

    std::strcpy(dst, "ab");
    // With 2 characters present and a limit of 10, the allowance is 10 - 2 - 1 = 7, although only
    // two are appended.
    EXPECT_EQ(U::strncat(dst, 10, "xy", 100), 7u);  // the allowance, not the count
    EXPECT_STREQ(dst, "abxy");
    // Four characters in a limit of 6 leave 6 - 4 - 1 = 1, so only the '1' goes in.
    EXPECT_EQ(U::strncat(dst, 6, "12345", 100), 1u);
    EXPECT_STREQ(dst, "abxy1");

    // No zero byte is left in the buffer, so the terminator has to come from the call under test.
    std::memset(dst, '#', sizeof dst);
    // Returns the 7 characters kept; the standard snprintf would report the full length, 12.
    EXPECT_EQ(U::snprintf_x(dst, 8, "%s", "0123456789ab"), 7);
    EXPECT_STREQ(dst, "0123456");
    EXPECT_EQ(U::snprintf_x(dst, 12, "%s", "0123456789ab"), 11);
    EXPECT_STREQ(dst, "0123456789a");
    EXPECT_EQ(U::snprintf_x(dst, 12, "%d-%d", 12, 34), 5);
    EXPECT_STREQ(dst, "12-34");

    EXPECT_EQ(U::stricmp("AbC", "aBc"), 0);
    char formatted[8];
    EXPECT_EQ(U::snprintf(formatted, sizeof formatted, "%d", 42), 2);
    EXPECT_STREQ(formatted, "42");
}

TEST(IpText, DottedFormBothWays)
{
    char text[16];
    EXPECT_STREQ(U::ipToString(ip(0xC0A8010A), text, sizeof text), "192.168.1.10");
    // Eight bytes hold seven characters and the terminator, which is exactly "192.168".
    char shortText[8];
    EXPECT_STREQ(U::ipToString(ip(0xC0A8010A), shortText, sizeof shortText), "192.168");

    struct Case {
        char const* text;
        // What the one-argument form returns even for text that the two-argument form rejects.
        unsigned int lenient;
        bool valid;
    };
    // The lenient form keeps the low 8 bits of each number, so 300 becomes 300 - 256 = 44 (0x2C)
    // and -3 becomes 0xFD. Octets that are absent count as zero: "10.1" gives 0x0A010000.
    Case const cases[] = {
        {"192.168.1.10", 0xC0A8010A, true},
        {"0.0.0.0", 0, true},
        {"255.255.255.255", 0xFFFFFFFF, true},
        {"10.1", 0x0A010000, false},
        {"300.1.2.3", 0x2C010203, false},
        {"1.2.3.256", 0x01020300, false},
        {"1.2.3.4.5", 0x01020304, false},
        {"1.2.3.4 ", 0x01020304, false},
        {"1.2.-3.4", 0x0102FD04, false},
        {"1.2. 3.4", 0x01020304, false},
        {"", 0, false},
        {"a.b.c.d", 0, false},
        {"99999999999999999999.1.1.1", 0xFF010101, false},  // low 8 bits of a huge number
    };
    for (Case const& c : cases) {
        EXPECT_EQ(U::stringToIp(c.text).value, c.lenient) << c.text;
        // The marker shows that rejected text leaves the caller's address unchanged.
        IpAddress strict = ip(0x12345678);
        EXPECT_EQ(U::stringToIp(c.text, &strict), c.valid) << c.text;
        EXPECT_EQ(strict.value, c.valid ? c.lenient : 0x12345678u) << c.text;
    }
    EXPECT_EQ(U::stringToIp(nullptr).value, 0u);
    IpAddress strict = ip(1);
    EXPECT_FALSE(U::stringToIp(nullptr, &strict));

    // The value's most significant byte is the first octet on any host.
    IpAddress const a = U::stringToIp("192.168.1.10");
    // bytes[0] follows the host's memory order: on a little-endian host it is the last octet, 10,
    // while the shift below gives 192 everywhere.
    unsigned char const first = *reinterpret_cast<unsigned char const*>(&a.value);
    EXPECT_EQ(first, a.bytes[0]);
    EXPECT_EQ(a.value >> 24, 192u);
}

TEST(CharacterPrimitives, Gbk)
{
    struct Decode {
        Bytes in;
        int available;
        int result;
        unsigned short unit;
    };
    // A lead byte without a usable second byte, because it is zero or not available, comes back as
    // itself with length 1. The unmapped pair FE 50 fails and sets the unit to zero, whereas zero
    // available bytes fail without writing.
    Decode const decodes[] = {
        {{0xB0, 0xA1}, 2, 2, 0x554A},  {{0x80}, 1, 1, 0x20AC},     {{0xB0, 0x00}, 2, 1, 0x00B0},
        {{0xFE, 0x50}, 2, -1, 0},      {{0x41, 0x42}, 2, 1, 0x41}, {{0xB0, 0xA1}, 1, 1, 0xB0},
        {{0xB0, 0xA1}, 0, -1, 0x7777},  // untouched
    };
    for (Decode const& d : decodes) {
        unsigned short unit = 0x7777;
        EXPECT_EQ(U::char2uni(d.in.data(), d.available, &unit), d.result);
        EXPECT_EQ(unit, d.unit);
    }

    struct Encode {
        unsigned short unit;
        int room;
        int result;
        Bytes out;
    };
    // 0x00B7 is written as the single byte B7, so the second byte keeps its EE fill. Failures
    // differ: 0x20AC clears both bytes, while the zero unit, 0xE000 and too little room write
    // nothing. The euro sign therefore does not round-trip: a lone 0x80 decodes to 0x20AC, which
    // is refused on the way back.
    Encode const encodes[] = {
        {0x554A, 2, 2, {0xB0, 0xA1}},  {0x00B7, 2, 1, {0xB7, 0xEE}},  {0x20AC, 2, -1, {0x00, 0x00}},
        {0x0100, 2, 2, {0xA8, 0xA1}},  {0xF900, 2, 2, {0xD8, 0x4D}},  // best fit to the unified ideograph
        {0x554A, 1, -1, {0xEE, 0xEE}}, {0x0041, 0, -1, {0xEE, 0xEE}}, {0x0000, 2, -1, {0xEE, 0xEE}},
        {0xE000, 2, -1, {0xEE, 0xEE}},
    };
    for (Encode const& e : encodes) {
        unsigned char out[2] = {0xEE, 0xEE};
        EXPECT_EQ(U::uni2char(e.unit, out, e.room), e.result) << std::hex << e.unit;
        EXPECT_EQ(Bytes(out, out + 2), e.out) << std::hex << e.unit;
    }
}

TEST(CharacterPrimitives, Utf8)
{
    struct Decode {
        Bytes in;
        int result;
        unsigned short unit;
    };
    // E4 B8 AD gives (4 << 12) + (0x38 << 6) + 0x2D = 0x4E2D. Surrogate values are not refused: ED
    // A0 80 decodes to 0xD800, and the encoder below writes the same three bytes for it.
    Decode const decodes[] = {
        {{0xC0, 0x80}, -1, 0},  // overlong zero
        {{0xE4, 0xB8, 0xAD}, 3, 0x4E2D},
        {{0xC3, 0xA9}, 2, 0x00E9},
        {{0x41}, 1, 0x41},
        {{0xE4, 0xB8}, -1, 0},              // cut short
        {{0xE4, 0x41, 0xAD}, -1, 0},        // not a continuation
        {{0xF0, 0x9F, 0x98, 0x80}, -1, 0},  // beyond 16 bits: refused, not truncated
        {{0xFE}, -1, 0},
        {{0xED, 0xA0, 0x80}, 3, 0xD800},
    };
    for (Decode const& d : decodes) {
        unsigned short unit = 0;
        EXPECT_EQ(U::utf8_mbtowc(&unit, d.in.data(), static_cast<int>(d.in.size())), d.result);
        EXPECT_EQ(unit, d.unit);
    }

    struct Encode {
        unsigned short unit;
        int room;
        int result;
        Bytes out;
    };
    Encode const encodes[] = {
        {0x41, 1, 1, {0x41}}, {0xE9, 2, 2, {0xC3, 0xA9}},         {0xE9, 1, -1, {}}, {0x4E2D, 3, 3, {0xE4, 0xB8, 0xAD}},
        {0x4E2D, 2, -1, {}},  {0xD800, 3, 3, {0xED, 0xA0, 0x80}},
    };
    for (Encode const& e : encodes) {
        unsigned char out[4] = {0, 0, 0, 0};
        int const n = U::utf8_wctomb(out, e.unit, e.room);
        EXPECT_EQ(n, e.result) << std::hex << e.unit;
        // The output is compared only on success; nothing is checked about the bytes after a
        // refusal.
        if (n > 0) {
            EXPECT_EQ(Bytes(out, out + n), e.out);
        }
    }
    EXPECT_EQ(U::utf8_wctomb(nullptr, 0x41, 3), 0);

    struct First {
        char const* text;
        unsigned short unit;
        int length;
    };
    // The length follows the lead byte alone: E4 B8 reports 3 although only two bytes precede the
    // terminator, and a stray continuation byte reports 0. C3 before 'A' yields just the lead's
    // bits, 3 << 6 = 0xC0. The literals are split because 'A' would otherwise be read as another
    // hex digit of the escape.
    First const firsts[] = {
        {"\xC3\xA9", 0x00E9, 2},
        {"\xE4\xB8", 0, 3},
        {"\x80"
         "A",
         0, 0},
        {"A", 0x41, 1},
        {"\xE4\xB8\xAD", 0x4E2D, 3},
        {"", 0, 0},
        {"\xC3"
         "A",
         0x00C0, 2},
    };
    for (First const& f : firsts) {
        int length = -1;
        EXPECT_EQ(U::GetUnicodeFromUtf8(f.text, &length), f.unit) << f.text;
        EXPECT_EQ(length, f.length) << f.text;
    }
}

TEST(StringConversions, Utf8AndUnits)
{
    unsigned char out[8];
    std::memset(out, 0, sizeof out);
    Units const ae = {0x61, 0xE9, 0};
    // 0xE9 needs two bytes after the 'a', three in all, so under a limit of 2 it is left out
    // whole.
    EXPECT_EQ(U::utf8_wcstombs(out, ae.data(), 2), 1);
    EXPECT_EQ(out[0], 0x61);
    EXPECT_EQ(out[1], 0);

    // An emoji is dropped whole rather than turned into another character.
    unsigned char const text[] = "a\xF0\x9F\x98\x80"
                                 "b\xE4\xB8\xAD";
    Units units(16, 0xFFFF);
    // The last argument is only an upper bound on the source: 100 is more than the text holds, and
    // conversion ends at its terminator.
    int const n = U::utf8_mbstowcs(units.data(), text, 100);
    EXPECT_EQ(Units(units.begin(), units.begin() + n), (Units{0x61, 0x62, 0x4E2D}));
    EXPECT_EQ(U::utf8_mbstowcs(units.data(), text, 1), 1);  // source budget
}

TEST(StringConversions, GbkRoundTrips)
{
    // 啊 中 A, then an unmapped pair (FE 50) and 1.
    char gbk[] = "\xB0\xA1\xD6\xD0"
                 "A\xFE\x50"
                 "1";
    Units units(16, 0xFFFF);
    // The count leaves out the terminator, so the comparison below takes n + 1 units to cover it.
    int const n = U::Gb2312ToUni(gbk, units.data(), 16);
    // The lead byte of the bad pair is dropped; what follows it survives.
    EXPECT_EQ(Units(units.begin(), units.begin() + n + 1), (Units{0x554A, 0x4E2D, 0x41, 0x50, 0x31, 0}));

    Units small(2, 0xFFFF);
    // A full destination gets no terminator: both places hold characters, and the caller must rely
    // on the count.
    EXPECT_EQ(U::Gb2312ToUni(gbk, small.data(), 2), 2);
    EXPECT_EQ(small, (Units{0x554A, 0x4E2D}));

    unsigned char utf8[16];
    // Two characters of three bytes and three of one byte make 9, without the terminator.
    EXPECT_EQ(U::Gb2312TUtf8(gbk, utf8, sizeof utf8), 9);
    EXPECT_STREQ(reinterpret_cast<char*>(utf8), "\xE5\x95\x8A\xE4\xB8\xAD"
                                                "AP1");

    char back[16];
    // Counts characters, not bytes: the five characters take seven GBK bytes.
    EXPECT_EQ(U::utf8TGb2312(utf8, back, 100, sizeof back), 5);
    EXPECT_STREQ(back, "\xB0\xA1\xD6\xD0"
                       "AP1");
    // Room for one character and the terminator only.
    EXPECT_EQ(U::utf8TGb2312(utf8, back, 100, 3), 1);
    EXPECT_STREQ(back, "\xB0\xA1");

    Units withGaps = {0x554A, 0x20AC, 0x41, 0};
    char gbkOut[8];
    // 0x20AC is skipped. The result counts bytes this time, two for the first character and one
    // for 'A', unlike utf8TGb2312 above.
    EXPECT_EQ(U::UniTGb2312(withGaps.data(), 10, gbkOut, sizeof gbkOut), 3);
    EXPECT_STREQ(gbkOut, "\xB0\xA1"
                         "A");

    EXPECT_EQ(U::Gb2312TUtf8(nullptr, utf8, 4), 0);
    char empty[] = "";
    EXPECT_EQ(U::Gb2312TUtf8(empty, utf8, 4), 0);
    EXPECT_EQ(U::utf8TGb2312(nullptr, back, 4, 4), 0);
}

TEST(StringConversions, Cp1252ToUtf8)
{
    struct Case {
        Bytes in;
        int capacity;
        int result;
        Bytes out;
    };
    // Zero means success, a positive result is the size needed and -1 is failure. 41 80 42 needs 1
    // + 3 + 1 = 5 bytes, so a capacity of 4 returns 5 and a capacity of exactly 5 succeeds. Empty
    // input counts as failure.
    Case const cases[] = {
        {{0x41, 0x80, 0x42}, 16, 0, {0x41, 0xE2, 0x82, 0xAC, 0x42}},
        {{0x41, 0x80, 0x42}, 4, 5, {}},
        {{0x41, 0x80, 0x42}, 5, 0, {0x41, 0xE2, 0x82, 0xAC, 0x42}},
        {{0x41, 0x81, 0x42}, 16, -1, {}},  // undefined byte: failure, not NULs
        {{0x9D}, 16, -1, {}},
        {{0xE9, 0x9F}, 16, 0, {0xC3, 0xA9, 0xC5, 0xB8}},
        {{}, 16, -1, {}},
    };
    for (Case const& c : cases) {
        unsigned char out[16];
        // Cases that do not succeed list no output, so the check on the byte after it lands on
        // out[0] and proves that the first byte was not written.
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(U::cp1252_to_utf8(out, c.capacity, c.in.data(), static_cast<int>(c.in.size())), c.result);
        EXPECT_EQ(Bytes(out, out + c.out.size()), c.out);
        EXPECT_EQ(out[c.out.size()], 0xEE);  // no terminator, nothing beyond
    }
    EXPECT_EQ(U::cp1252_to_utf8(nullptr, 0, nullptr, 3), -1);
}
