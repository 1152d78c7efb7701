/*
 * Compares the library's code page 936 and Windows-1252 conversions with the platform's own codec
 * over whole input ranges. The decode test walks the byte pairs, the encode test walks the units
 * and decodes each code found to sort it as inverse or best fit, and the last test goes through
 * UTF-8 and back to a unit. Fixed totals also hold the table sizes, so a reference that knows
 * fewer characters does not pass unnoticed.
 */
#include "Utils/TextConversion.h"
#include "cp936_reference.h"

#include <gtest/gtest.h>

namespace U = Corvane::Utils;

// Every double-byte pair against the reference codec.
TEST(Cp936Tables, DecodeEveryPairLikeTheReference)
{
    int pairs = 0;
    int mismatches = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        // A zero trail byte is left out, which makes 126 leads times 255 trails, 32130 pairs.
        for (int trail = 0x01; trail <= 0xFF; ++trail) {
            unsigned char const in[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            unsigned short expected = 0;
            bool const known = Reference::decodePair(in[0], in[1], &expected);
            unsigned short unit = 0;
            int const n = U::char2uni(in, 2, &unit);
            if (known) {
                ++pairs;
                if (n != 2 || unit != expected)
                    ++mismatches;
            } else if (n == 2) {
                ++mismatches;
            }
            // Prints the first mismatch only. The second half repeats the mismatch test because
            // the count stays at 1 while later, matching pairs go by.
            if (mismatches == 1 && (known ? n != 2 || unit != expected : n == 2)) {
                ADD_FAILURE() << std::hex << "pair " << lead << " " << trail << ": " << n << " " << unit << " expected "
                              << expected;
            }
        }
    }
    EXPECT_EQ(pairs, 21791);
    EXPECT_EQ(mismatches, 0);
}

// Every unit above U+00FF: the inverse of the pairs, plus the best-fit codes,
// each of which must send the unit to a character that exists.
TEST(Cp936Tables, EncodeEveryUnitLikeTheReference)
{
    int withCode = 0, inverse = 0, bestFit = 0, mismatches = 0;
    // The counter is wider than 16 bits, so it can pass 0xFFFF and end the loop.
    for (unsigned u = 0x0100; u <= 0xFFFF; ++u) {
        unsigned short const unit = static_cast<unsigned short>(u);
        unsigned char out[2] = {0, 0};
        int const n = U::uni2char(unit, out, 2);
        unsigned char expected[2] = {0, 0};
        bool const known = Reference::encodeUnit(unit, expected) == 2;
        if (n == 2) {
            ++withCode;
            unsigned short back = 0;
            ASSERT_EQ(U::char2uni(out, 2, &back), 2) << std::hex << u;
            if (back == unit) {
                ++inverse;
                if (!known || expected[0] != out[0] || expected[1] != out[1])
                    ++mismatches;
            } else {
                ++bestFit;
                // Without best fit in the reference, such a code is only counted.
                if (Reference::hasBestFit() && (!known || expected[0] != out[0] || expected[1] != out[1]))
                    ++mismatches;
            }
        } else {
            EXPECT_EQ(n, -1);
            if (known && !(u >= 0xD800 && u <= 0xDFFF))
                ++mismatches;
        }
        if (mismatches == 1 && n == 2 && !known)
            ADD_FAILURE() << std::hex << "unit " << u;
    }
    // The two kinds add up: 21771 + 380 = 22151. Pairs that decode to units below U+0100 are
    // outside this loop, so the inverse count is lower than the 21791 pairs above.
    EXPECT_EQ(withCode, 22151);
    EXPECT_EQ(inverse, 21771);
    EXPECT_EQ(bestFit, 380);
    EXPECT_EQ(mismatches, 0);
}

TEST(Cp1252, EveryByteLikeTheReference)
{
    for (int b = 1; b <= 0xFF; ++b) {
        unsigned char const in[1] = {static_cast<unsigned char>(b)};
        unsigned int codePoint = 0;
        bool const defined = Reference::decodeCp1252(in[0], &codePoint);
        // A Windows-1252 character takes at most three UTF-8 bytes, so a zero remains behind it.
        unsigned char out[4] = {0, 0, 0, 0};
        int const result = U::cp1252_to_utf8(out, 4, in, 1);
        if (!defined) {
            EXPECT_EQ(result, -1) << b;
            continue;
        }
        ASSERT_EQ(result, 0) << b;
        unsigned short unit = 0;
        EXPECT_GT(U::utf8_mbtowc(&unit, out, 4), 0) << b;
        EXPECT_EQ(unit, codePoint) << b;
    }
}
