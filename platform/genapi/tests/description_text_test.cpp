// The text rules of the description reader, on their own.
#include "Description.h"

#include <gtest/gtest.h>

using namespace GenApi::Detail;

// Covers both ends of the accepted range. Without a minus sign the magnitude may fill 64 bits;
// with one it may reach 0x8000000000000000, so -2^63 converts and one more stays as text. A
// negative zero loses its sign.
TEST(DescriptionText, HexadecimalNumbersBecomeDecimal)
{
    static const struct {
        const char* in;
        const char* out;
    } kCases[] = {
        {"0x1F", "31"},
        {"0X1f", "31"},
        {"0x0000A000", "40960"},
        {"0xFFFFFFFFFFFFFFFF", "18446744073709551615"},
        {"0x00000000000000000001", "1"},  // leading zeros are no overflow
        {"-0x10", "-16"},
        {"+0x10", "16"},
        {"-0x8000000000000000", "-9223372036854775808"},
        {"-0x0", "0"},
        // Left as written: no hexadecimal number, or more than 64 bits.
        {"0x10000000000000000", "0x10000000000000000"},
        {"-0x8000000000000001", "-0x8000000000000001"},
        {"0x", "0x"},
        {"0x1G", "0x1G"},
        {"1F", "1F"},
        {"31", "31"},
        {"1.5e1", "1.5e1"},
        {"", ""},
        {" 0x1", " 0x1"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(HexToDecimal(c.in), c.out) << c.in;
}

// A single left-to-right pass: the & made from &amp; is not read again together with the lt;
// behind it. Character references become UTF-8, so 0x20AC gives three bytes and 0x1F600 four.
// Zero, surrogates and numbers above 0x10FFFF (1114112 is one more) stay as written.
TEST(DescriptionText, EntitiesDecodeOnce)
{
    static const struct {
        const char* in;
        const char* out;
    } kCases[] = {
        {"a &lt; b &gt; c &amp; d", "a < b > c & d"},
        {"&quot;&apos;", "\"'"},
        {"&amp;lt;", "&lt;"},  // once, not twice
        {"&#65;&#x42;&#x20AC;", "AB\xE2\x82\xAC"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        // Not entities: kept as written.
        {"&nbsp; & &#; &#xZZ; &#0; &#xD800; &#1114112;", "&nbsp; & &#; &#xZZ; &#0; &#xD800; &#1114112;"},
        {"&#65", "&#65"},
        {"&", "&"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(DecodeEntities(c.in), c.out) << c.in;
}

// The capital is what keeps port out, and the lower-case p is what keeps PollingTime out.
TEST(DescriptionText, PointerElementsStartWithPAndACapital)
{
    for (const char* name : {"pValue", "pFeature", "pIsLocked", "pX"})
        EXPECT_TRUE(IsPointerElement(name)) << name;
    for (const char* name : {"p", "PollingTime", "pvalue", "Value", "port", "p1"})
        EXPECT_FALSE(IsPointerElement(name)) << name;
}
