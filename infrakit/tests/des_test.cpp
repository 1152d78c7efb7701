/*
 * Checks CTripleDes against OpenSSL vectors and against relations that must hold between its own
 * results. Helpers produce repeatable keys and data and encrypt with a fresh cipher; a null IV
 * selects ECB and any other pointer CBC. The tests cover key lengths, the 8-byte and 16-byte block
 * types, the restart of chaining in each call, and partial blocks. The 16-byte type is rebuilt
 * from single DES steps, so its expected values come from the 8-byte type that the vectors
 * confirm.
 */
#include "Utils/Des.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Corvane {
namespace Utils {
namespace {

typedef std::vector<unsigned char> Bytes;

Bytes fromHex(std::string const& hex)
{
    Bytes bytes;
    // Stops before an unpaired last digit, so a field of a single character gives no bytes at all.
    // The vector test treats such an empty IV as ECB.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Repeatable filler: the same length and seed give the same bytes, and a shorter length gives a
// prefix of the longer one.
Bytes pattern(std::size_t length, unsigned seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps.
        bytes[i] = static_cast<unsigned char>(seed >> 16);
    }
    return bytes;
}

// Builds a new cipher for each call, so no result can depend on an earlier one. The output has the
// size of the input, which therefore has to be whole blocks.
Bytes encrypt(Bytes const& key, CTripleDes::BlockType type, unsigned char const* iv, Bytes const& plain)
{
    CTripleDes des(key.data(), key.size(), type, iv);
    Bytes out(plain.size());
    EXPECT_TRUE(des.encrypt(out.data(), plain.data(), plain.size()));
    return out;
}

// Vectors made by OpenSSL (data/make_des_vectors.sh).
TEST(TripleDesTest, MatchesOpenSsl)
{
    // The macro must be a string literal, since it is joined to the file name at compile time.
    std::ifstream file(LENSMARK_TEST_DATA "/des_vectors.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    int vectors = 0;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string cipher, keyHex, ivHex, plainHex, cipherHex;
        fields >> cipher >> keyHex >> ivHex >> plainHex >> cipherHex;
        SCOPED_TRACE(line);
        Bytes const key = fromHex(keyHex);
        Bytes const iv = fromHex(ivHex);
        Bytes const plain = fromHex(plainHex);
        Bytes const expected = fromHex(cipherHex);
        ASSERT_EQ(plain.size(), expected.size());
        // The emptiness test is needed because data() of an empty vector need not be null, and a
        // pointer that is not null would select CBC.
        CTripleDes des(key.data(), key.size(), CTripleDes::block8, iv.empty() ? nullptr : iv.data());

        Bytes out(plain.size());
        EXPECT_TRUE(des.encrypt(out.data(), plain.data(), plain.size()));
        EXPECT_EQ(out, expected);
        // Uses the object that has just encrypted, so nothing from that call may leak into this
        // one.
        EXPECT_TRUE(des.decrypt(out.data(), expected.data(), expected.size()));
        EXPECT_EQ(out, plain);

        // In place, both ways.
        Bytes buffer = plain;
        // Source and destination are the same buffer, so each block has to be read in full, and in
        // CBC decryption kept for the next block, before it is overwritten.
        EXPECT_TRUE(des.encrypt(buffer.data(), buffer.data(), buffer.size()));
        EXPECT_EQ(buffer, expected);
        EXPECT_TRUE(des.decrypt(buffer.data(), buffer.data(), buffer.size()));
        EXPECT_EQ(buffer, plain);

        // ECB does not chain, so the blocks may come in separate calls.
        if (iv.empty() && plain.size() > 8) {
            Bytes split(plain.size());
            // About half the data in whole 8-byte blocks: 24 bytes give 24 / 16 * 8 = 8, leaving
            // 16 for the second call.
            std::size_t const first = plain.size() / 16 * 8;
            EXPECT_TRUE(des.encrypt(split.data(), plain.data(), first));
            EXPECT_TRUE(des.encrypt(split.data() + first, plain.data() + first, plain.size() - first));
            EXPECT_EQ(split, expected);
        }
        ++vectors;
    }
    // A missing or cut-off list of vectors would otherwise pass with few or no comparisons.
    EXPECT_EQ(vectors, 24);
}

TEST(TripleDesTest, KeyLengthsAndBlockTypes)
{
    Bytes const k1 = pattern(8, 1);
    Bytes const k2 = pattern(8, 2);
    Bytes const k3 = pattern(8, 3);
    // Joins key parts in order, so the cases below can spell out K1 K2 K3 layouts.
    auto join = [](std::vector<Bytes> const& parts) {
        Bytes all;
        for (Bytes const& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    Bytes const twelve = pattern(12, 4);
    Bytes sixteenWithZeros = twelve;
    sixteenWithZeros.resize(16, 0);
    Bytes const long30 = pattern(30, 5);
    Bytes const first24(long30.begin(), long30.begin() + 24);

    struct Case {
        char const* what;
        Bytes keyA;
        CTripleDes::BlockType typeA;
        Bytes keyB;
        CTripleDes::BlockType typeB;
        bool same;
    };
    // The middle step runs backwards, so with equal keys it cancels a neighbouring step and a
    // single DES remains. The double block exchanges words between the steps, which prevents the
    // cancelling, so the same key gives a different result there. Short keys are compared with the
    // same key filled up with zeros by hand.
    std::vector<Case> const cases = {
        {"two equal halves reduce to DES", join({k1, k1}), CTripleDes::block8, k1, CTripleDes::block8, true},
        {"three equal thirds reduce to DES", join({k1, k1, k1}), CTripleDes::block8, k1, CTripleDes::block8, true},
        {"K1 K2 K1 is the two-key form", join({k1, k2, k1}), CTripleDes::block8, join({k1, k2}), CTripleDes::block8,
         true},
        {"a 12-byte key is padded with zeros", twelve, CTripleDes::block8, sixteenWithZeros, CTripleDes::block8, true},
        {"bytes beyond 24 are ignored", long30, CTripleDes::block8, first24, CTripleDes::block8, true},
        {"an 8-byte key ignores block16", k1, CTripleDes::block16, k1, CTripleDes::block8, true},
        {"a short key is padded to 8 bytes", Bytes(k1.begin(), k1.begin() + 5), CTripleDes::block8,
         join({Bytes(k1.begin(), k1.begin() + 5), Bytes(3, 0)}), CTripleDes::block8, true},
        {"the double block does not reduce", join({k1, k1}), CTripleDes::block16, k1, CTripleDes::block8, false},
        {"three keys differ from two", join({k1, k2, k3}), CTripleDes::block8, join({k1, k2}), CTripleDes::block8,
         false},
    };
    // 64 bytes are whole blocks for both block types.
    Bytes const plain = pattern(64, 6);
    // 16 bytes serve either block type as an IV.
    Bytes const iv = pattern(16, 7);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The cast gives both list elements the same pointer type; a bare nullptr would keep the
        // type of the list from being deduced.
        for (unsigned char const* mode : {static_cast<unsigned char const*>(nullptr), iv.data()}) {
            Bytes const a = encrypt(c.keyA, c.typeA, mode, plain);
            Bytes const b = encrypt(c.keyB, c.typeB, mode, plain);
            EXPECT_EQ(a == b, c.same) << (mode ? "CBC" : "ECB");
        }
    }
}

// The double block built from single DES: halves A and B through the first
// key, the second word of A exchanged with the first of B, through the
// second key backwards, exchanged again, through the third key.
TEST(TripleDesTest, DoubleBlockFromSingleDes)
{
    Bytes const k1 = pattern(8, 11), k2 = pattern(8, 12), k3 = pattern(8, 13);
    Bytes const plain = pattern(48, 14);
    // Swaps bytes 4 to 7 with bytes 8 to 11 in each 16-byte block. Applied twice it restores the
    // data, so the same function serves both exchanges.
    auto exchange = [](Bytes& data) {
        for (std::size_t block = 0; block < data.size(); block += 16)
            for (int i = 0; i < 4; ++i)
                std::swap(data[block + 4 + i], data[block + 8 + i]);
    };
    for (bool threeKeys : {false, true}) {
        SCOPED_TRACE(threeKeys ? "three keys" : "two keys");
        // With two keys the first one is used again for the last step.
        Bytes const last = threeKeys ? k3 : k1;
        Bytes expected = plain;
        CTripleDes(k1.data(), 8, CTripleDes::block8, nullptr)
            .encrypt(expected.data(), expected.data(), expected.size());
        exchange(expected);
        CTripleDes(k2.data(), 8, CTripleDes::block8, nullptr)
            .decrypt(expected.data(), expected.data(), expected.size());
        exchange(expected);
        CTripleDes(last.data(), 8, CTripleDes::block8, nullptr)
            .encrypt(expected.data(), expected.data(), expected.size());

        Bytes key = k1;
        key.insert(key.end(), k2.begin(), k2.end());
        if (threeKeys)
            key.insert(key.end(), k3.begin(), k3.end());
        EXPECT_EQ(encrypt(key, CTripleDes::block16, nullptr, plain), expected);

        // CBC over 16-byte blocks, undone by decrypt.
        Bytes const iv = pattern(16, 15);
        // The IV is as long as the block, 16 bytes here instead of 8.
        CTripleDes des(key.data(), key.size(), CTripleDes::block16, iv.data());
        Bytes cbc(plain.size()), back(plain.size());
        ASSERT_TRUE(des.encrypt(cbc.data(), plain.data(), plain.size()));
        // In CBC the first block is the plain text combined with the IV by exclusive or and then
        // encrypted, so ECB on that combination has to give the same 16 bytes.
        Bytes firstBlock(16);
        for (int i = 0; i < 16; ++i)
            firstBlock[i] = plain[i] ^ iv[i];
        EXPECT_EQ(Bytes(cbc.begin(), cbc.begin() + 16), encrypt(key, CTripleDes::block16, nullptr, firstBlock));
        // The same object has already encrypted 48 bytes, so this works only if decrypt starts
        // again from the IV.
        ASSERT_TRUE(des.decrypt(back.data(), cbc.data(), cbc.size()));
        EXPECT_EQ(back, plain);
    }
}

TEST(TripleDesTest, ModesRestartFromTheIv)
{
    Bytes const key = pattern(24, 21);
    Bytes plain = pattern(32, 22);
    std::copy(plain.begin(), plain.begin() + 8, plain.begin() + 8);  // two equal blocks
    Bytes const zeroIv(16, 0);

    // ECB turns equal blocks into equal output. CBC mixes in the previous output, so the second
    // block differs, while a zero IV leaves the first block the same as in ECB.
    Bytes const ecb = encrypt(key, CTripleDes::block8, nullptr, plain);
    EXPECT_TRUE(std::equal(ecb.begin(), ecb.begin() + 8, ecb.begin() + 8));
    Bytes const cbc = encrypt(key, CTripleDes::block8, zeroIv.data(), plain);
    EXPECT_FALSE(std::equal(cbc.begin(), cbc.begin() + 8, cbc.begin() + 8));
    EXPECT_TRUE(std::equal(cbc.begin(), cbc.begin() + 8, ecb.begin()));

    // The temporary holding the IV is gone after this statement, so the test relies on the
    // constructor having taken its own copy.
    CTripleDes des(key.data(), key.size(), CTripleDes::block8, pattern(8, 23).data());
    Bytes first(32), second(32);
    des.encrypt(first.data(), plain.data(), plain.size());
    // Were the chain carried over from the first call, this output would differ from the first
    // one.
    des.encrypt(second.data(), plain.data(), plain.size());
    EXPECT_EQ(first, second);
}

TEST(TripleDesTest, PartialBlocksAreLeftAlone)
{
    // The written field is the length rounded down to whole blocks, and the result is true only
    // when nothing was cut off.
    struct Case {
        std::size_t keyLength;
        CTripleDes::BlockType type;
        std::size_t length;
        std::size_t written;
        bool result;
    };
    // 24 bytes are three 8-byte blocks but only one and a half of 16, so 16 are written. 5 bytes
    // hold no block and 0 bytes leave no rest, so the first fails and the second succeeds, both
    // without output.
    std::vector<Case> const cases = {
        {16, CTripleDes::block8, 20, 16, false},  {16, CTripleDes::block16, 20, 16, false},
        {16, CTripleDes::block16, 24, 16, false}, {8, CTripleDes::block8, 5, 0, false},
        {16, CTripleDes::block8, 32, 32, true},   {16, CTripleDes::block16, 32, 32, true},
        {24, CTripleDes::block16, 0, 0, true},
    };
    Bytes const plain = pattern(40, 31);
    for (Case const& c : cases) {
        for (bool encrypting : {true, false}) {
            SCOPED_TRACE(std::to_string(c.keyLength) + " " + std::to_string(c.type) + " " + std::to_string(c.length) +
                         (encrypting ? " encrypt" : " decrypt"));
            Bytes const key = pattern(c.keyLength, 32);
            CTripleDes des(key.data(), key.size(), c.type, nullptr);
            // The buffer is longer than the largest length of 32, and the fill value shows any
            // write behind the whole blocks.
            Bytes out(40, 0xEE);
            LogCapture log(2);
            bool const ok = encrypting ? des.encrypt(out.data(), plain.data(), c.length)
                                       : des.decrypt(out.data(), plain.data(), c.length);
            EXPECT_EQ(ok, c.result);
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (i < c.written)
                    continue;
                EXPECT_EQ(out[i], 0xEE) << "byte " << i;
            }
            if (c.written > 0) {
                // Compares the written part as a whole, since a single output byte may happen to
                // equal the fill value.
                EXPECT_NE(Bytes(out.begin(), out.begin() + c.written), Bytes(c.written, 0xEE));
            }
            if (c.result) {
                EXPECT_TRUE(log.text().empty()) << log.text();
            } else {
                // The message names the length asked for and the bytes really processed, for
                // example size(20), real_size(16).
                std::string const expected = std::string(encrypting ? "CTripleDes::encrypt" : "CTripleDes::decrypt") +
                                             "(): size is not the multiple of the 'BlockSize'!!! size(" +
                                             std::to_string(c.length) + "), real_size(" + std::to_string(c.written) +
                                             ")";
                EXPECT_NE(log.text().find(expected), std::string::npos) << log.text();
                // A search backwards from position 0 can match only there, so this checks that the
                // log begins with the error level.
                EXPECT_EQ(log.text().rfind("error ", 0), 0u) << log.text();
            }
        }
    }
}

using TripleDesDeathTest = ::testing::Test;

TEST(TripleDesDeathTest, BrokenContracts)
{
    unsigned char const key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char buffer[8] = {};
    // Construction and call are in one statement, so the check holds whichever of the two raises
    // the assertion.
    EXPECT_DEATH(CTripleDes(key, 0, CTripleDes::block8, nullptr).encrypt(buffer, buffer, 8),
                 "assertion \\(size > 0\\) failed");
    // The length is 0, so the pointers are checked even when there is nothing to process.
    EXPECT_DEATH(CTripleDes(key, 8, CTripleDes::block8, nullptr).encrypt(nullptr, buffer, 0),
                 "assertion \\(dst != NULL\\) failed");
    EXPECT_DEATH(CTripleDes(key, 8, CTripleDes::block8, nullptr).decrypt(buffer, nullptr, 0),
                 "assertion \\(src != NULL\\) failed");
}

}  // namespace
}  // namespace Utils
}  // namespace Corvane
