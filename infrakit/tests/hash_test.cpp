/*
 * Checks the MD5, SHA-1, CRC and Base64 helpers against known values and a file of reference
 * vectors. loadVectors reads the file, each input is fed to both digest objects and the CRC in
 * random pieces, and md5Hex and sha1Hex read the digests out as text for comparison. The other
 * tests cover reading a result twice, starting again after one, buffer lengths, where Base64
 * decoding stops, and the assertions on bad output buffers.
 */
#include "Utils/Base64.h"
#include "Utils/Checksum.h"
#include "Utils/Md5.h"
#include "Utils/Sha1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Corvane::Utils;

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes bytes(char const* text) { return Bytes(text, text + std::strlen(text)); }

std::string md5Hex(CMd5& md5)
{
    char text[33];
    // The 33rd byte is a marker that hex must leave alone; the string below is therefore built
    // from a length and not up to a zero.
    std::memset(text, '#', sizeof text);
    md5.hex(text);
    EXPECT_EQ(text[32], '#');  // no terminator written
    return std::string(text, 32);
}

std::string sha1Hex(CSha1& sha1)
{
    // The 41st byte gives hex room for a terminator, which the conversion to a string on return
    // relies on.
    char text[41];
    sha1.hex(text, sizeof text);
    return text;
}

std::string hexOf(unsigned char const* data, std::size_t n)
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Random inputs around the block edges with their digests, CRC-32 and Base64
// from md5sum, sha1sum, zlib and base64 -w0 (infrakit/tools/make_hash_vectors.sh).
struct Vector {
    Bytes input;
    std::string md5, sha1, crc32, base64;
};

std::vector<Vector> loadVectors()
{
    std::ifstream file(LENSMARK_TEST_DATA "/hash_vectors.txt");
    std::vector<Vector> vectors;
    std::string hex;
    Vector v;
    // Extraction skips blanks, so an empty input or Base64 field could not be left blank in the
    // file; it is written as "-".
    while (file >> hex >> v.md5 >> v.sha1 >> v.crc32 >> v.base64) {
        v.input.clear();
        // Two digits make one byte, so "0aff" gives 10 and 255. The "-" mark skips the loop and
        // leaves the input empty.
        for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
            v.input.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        if (v.base64 == "-")
            v.base64.clear();
        vectors.push_back(v);
    }
    return vectors;
}

}  // namespace

TEST(Hashes, MatchReferenceToolsOverSplitUpdates)
{
    std::vector<Vector> const vectors = loadVectors();
    // A file that cannot be opened yields no vectors, and the loop below would then pass without
    // checking anything.
    ASSERT_EQ(vectors.size(), 19u);
    // The fixed seed gives the same chunks on every run.
    std::mt19937 rng(7);
    for (Vector const& v : vectors) {
        SCOPED_TRACE("length " + std::to_string(v.input.size()));
        // Feed in random chunks, empty ones included.
        CMd5 md5;
        CSha1 sha1;
        unsigned int crc = 0;
        std::size_t at = 0;
        while (at < v.input.size()) {
            // Chunks of 0 to 69 bytes, capped at what is left, fall on both sides of the 64-byte
            // block, so the digests have to carry partial blocks from one update to the next.
            std::size_t const chunk = std::min<std::size_t>(rng() % 70, v.input.size() - at);
            md5.update(v.input.data() + at, chunk);
            sha1.update(v.input.data() + at, chunk);
            // The result so far goes back in as the start value; the chain must end at the same
            // value as the one-pass call below.
            crc = crc32(crc, v.input.data() + at, chunk);
            at += chunk;
        }
        EXPECT_EQ(md5Hex(md5), v.md5);
        EXPECT_EQ(sha1Hex(sha1), v.sha1);
        char crcText[9];
        // Leading zeros are kept because the value is compared as text.
        std::snprintf(crcText, sizeof crcText, "%08x", crc);
        EXPECT_EQ(crcText, v.crc32);
        EXPECT_EQ(crc32(v.input.data(), v.input.size()), crc);

        int const n = static_cast<int>(v.input.size());
        // The length includes the terminator, so 3 input bytes need 4 + 1 = 5.
        std::vector<char> text(static_cast<std::size_t>(base64EncodeLen(n)));
        EXPECT_EQ(base64Encode(text.data(), reinterpret_cast<char const*>(v.input.data()), n),
                  static_cast<int>(text.size()));
        EXPECT_EQ(std::string(text.data()), v.base64);
        // This length is an upper bound with room for a closing zero: "TQ==" asks for 4 although
        // it decodes to one byte. The real count is what base64Decode returns.
        std::vector<char> back(static_cast<std::size_t>(base64DecodeLen(v.base64.c_str())));
        EXPECT_EQ(base64Decode(back.data(), v.base64.c_str()), n);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + n), v.input);
        EXPECT_EQ(back[static_cast<std::size_t>(n)], 0);
    }
}

TEST(Hashes, ResultsStayAndTheNextUpdateStartsAfresh)
{
    CMd5 md5;
    EXPECT_EQ(md5Hex(md5), "d41d8cd98f00b204e9800998ecf8427e");
    CSha1 sha1;
    char text[41];
    std::memset(text, '#', sizeof text);
    // With room for the digits only, hex leaves the terminator out and must not touch the 41st
    // byte.
    sha1.hex(text, 40);
    EXPECT_EQ(text[40], '#');
    EXPECT_EQ(std::string(text, 40), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    Bytes const a = bytes("a"), b = bytes("b");
    md5.update(a.data(), 1);
    sha1.update(a.data(), 1);
    unsigned char first[20], second[20];
    md5.final(first);
    // Reading the result again must not pad or hash a second time. The arrays hold 20 bytes to
    // serve SHA-1 too, so only 16 are compared for MD5.
    md5.final(second);
    EXPECT_EQ(hexOf(first, 16), hexOf(second, 16));
    EXPECT_EQ(hexOf(first, 16), "0cc175b9c0f1b6a831c399e269772661");
    sha1.final(first, 20);
    sha1.final(second, 20);
    EXPECT_EQ(hexOf(first, 20), hexOf(second, 20));
    EXPECT_EQ(hexOf(first, 20), "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8");

    // Empty updates touch nothing, also after a result.
    md5.update(nullptr, 5);
    md5.update(b.data(), 0);
    sha1.update(nullptr, 5);
    EXPECT_EQ(md5Hex(md5), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(sha1Hex(sha1), "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8");

    // The first update with data after a result begins a new message, so the digests are those of
    // "b" and not of "ab".
    md5.update(b.data(), 1);
    sha1.update(b.data(), 1);
    EXPECT_EQ(md5Hex(md5), "92eb5ffee6ae2fec3ad71c777531578f");
    EXPECT_EQ(sha1Hex(sha1), "e9d71f5ee7c92d6dc9e92ffdad17b8bd49418f98");

    md5.update(a.data(), 1);
    md5.init();  // drops what was fed
    md5.update(b.data(), 1);
    EXPECT_EQ(md5Hex(md5), "92eb5ffee6ae2fec3ad71c777531578f");
}

TEST(Checksums, CheckValues)
{
    Bytes const digits = bytes("123456789");
    EXPECT_EQ(crc16(0, digits.data(), 9), 0xBB3D);
    EXPECT_EQ(crc16(0xFFFF, digits.data(), 9), 0x4B37);
    // Splitting the digits 4 + 5 and passing the first result on must give the same value as one
    // pass.
    EXPECT_EQ(crc16(crc16(0, digits.data(), 4), digits.data() + 4, 5), 0xBB3D);
    EXPECT_EQ(crc32(digits.data(), 9), 0xCBF43926u);
    EXPECT_EQ(crc32(crc32(digits.data(), 4), digits.data() + 4, 5), 0xCBF43926u);
    EXPECT_EQ(crc32(0u, digits.data(), 9), 0xCBF43926u);
}

TEST(Base64, LengthsTerminatorsAndStops)
{
    char text[16];
    EXPECT_EQ(base64EncodeLen(0), 1);
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(base64Encode(text, "", 0), 1);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(base64Encode(text, "Man", 3), 5);
    EXPECT_STREQ(text, "TWFu");
    EXPECT_EQ(base64Encode(text, "M", 1), 5);
    EXPECT_STREQ(text, "TQ==");

    struct Case {
        char const* text;
        // The expected lengths count the valid characters before the first other one, round up to
        // groups of four, and take three bytes per group plus one for the zero: "TWFuT" has 5, so
        // 2 * 3 + 1 = 7.
        int decodeLen;
        std::string decoded;
    };
    Case const cases[] = {
        {"TWFu", 4, "Man"},  {"TQ==", 4, "M"},
        {"TWE=", 4, "Ma"},   {"TWFuTWFu\nTWFu", 7, "ManMan"},  // stops at the line break
        {"TWFuT", 7, "Man"},                                   // a lone last character gives nothing
        {"", 1, ""},         {"=TWFu", 1, ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(base64DecodeLen(c.text), c.decodeLen) << c.text;
        std::vector<char> out(static_cast<std::size_t>(c.decodeLen), '#');
        int const n = base64Decode(out.data(), c.text);
        EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(n)), c.decoded) << c.text;
        EXPECT_EQ(out[static_cast<std::size_t>(n)], 0) << c.text;
    }
}

using HashesDeathTest = ::testing::Test;

TEST(HashesDeathTest, NullOrShortOutputEndsTheProcess)
{
    CMd5 md5;
    CSha1 sha1;
    unsigned char digest[20];
    char text[40];
    // Each statement runs in a child process, so the objects here stay usable for the next check.
    EXPECT_DEATH(md5.final(nullptr), "assertion \\(digest != NULL\\)");
    EXPECT_DEATH(md5.hex(nullptr), "assertion \\(hash != NULL\\)");
    // One byte less than the 20 of a digest, and below one less than its 40 digits, is enough to
    // trip the assertion.
    EXPECT_DEATH(sha1.final(digest, 19), "assertion \\(hash != NULL && len >= Sha1HashSize\\)");
    EXPECT_DEATH(sha1.hex(text, 39), "assertion \\(str != NULL && len >= Sha1HexLength\\)");
}
