// The word encoders of the register-file, generator and control-word
// models, their set-up tables and the two-field merge.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "device/models/usb2/Usb2RegisterWords.h"

using namespace mirel;

// Checks the pure encoding and frame functions behind the USB 2 word models, with no camera
// involved. Encoders turn an address, gain or exposure into the exact word or packet sent; the
// table tests pin the order and the values of the set-up writes; the merge tests rearrange a
// two-field transfer into one picture inside the caller's buffer. Expected values are literals, so
// a change in bit order, cutting or write order shows up here before it reaches a device model.
TEST(Usb2RegisterWords, RegisterFileWords)
{
    // The address picks the word's length: 16 bits leave six for the value, 26 leave sixteen and
    // 32 leave twenty-two, with the ten address bits at the bottom. The rows sit on the edges of
    // these ranges, and a bits of 0 marks an address that has no word.
    struct Case {
        int address, value, bits;
        uint32_t word;
    } cases[] = {
        {5, 0x7F, 16, 0xFC05},  // cut to six bits above the address
        {300, 0x1234, 26, 0x48D12C},
        {512, 0x32016, 32, 0xC805A00},
        {191, -1, 16, 0xFCBF},
        {256, 0x1FFFF, 26, 0x3FFFD00},
        {1023, 0x3FFFFF, 32, 0xFFFFFFFF},
        {200, 1, 0, 0},
        {192, 1, 0, 0},
        {255, 1, 0, 0},
        {1024, 1, 0, 0},
        {-1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Test bits, not word, to see whether an address is valid: address 0 with value 0 also
        // shifts to a word of 0.
        const RegisterFileWord w = EncodeRegisterFileWord(c.address, c.value);
        EXPECT_EQ(w.bits, c.bits) << c.address;
        EXPECT_EQ(w.word, c.word) << c.address;
    }
}

TEST(Usb2RegisterWords, SerialExposurePacketMirrorsTheExposure)
{
    const std::array<uint8_t, 9> start = {0x81, 0x00, 0x80, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00};
    // The ten exposure bits go in mirrored, bit 0 at bit 5 of byte 3 down to bit 9 at bit 4 of
    // byte 4. 524 has bits 9, 3 and 2 set, which gives 0x0C in byte 3 and 0x10 in byte 4.
    const std::array<uint8_t, 9> at524 = {0x81, 0x00, 0x80, 0x0C, 0x10, 0x00, 0x12, 0x00, 0x00};
    EXPECT_EQ(SerialExposurePacket(start, 0, 524), at524);
    // The top two bits of byte 2 and the bytes around survive; the exposure
    // bits are replaced, not added to.
    std::array<uint8_t, 9> busy = {1, 2, 0xFF, 0xFF, 0xFF, 6, 7, 8, 9};
    // Starting from bytes of 0xFF shows the clearing: the low six bits of byte 2 and all other
    // bits of bytes 3 and 4 must drop to zero, leaving only bit 0's 0x20.
    const std::array<uint8_t, 9> one = {1, 2, 0xC0, 0x20, 0x00, 6, 7, 8, 9};
    EXPECT_EQ(SerialExposurePacket(busy, 0, 1), one);
    const std::array<uint8_t, 9> top = {1, 2, 0xC0, 0x00, 0x10, 6, 7, 8, 9};
    EXPECT_EQ(SerialExposurePacket(busy, 0, 0x200), top);
}

TEST(Usb2RegisterWords, ControlAndGainWords)
{
    // The exposure sits mirrored in the top ten bits and the lower 22 bits are kept. 6 is
    // 0000000110, mirrored 0110000000, which is the 0x600 already in this word, so nothing
    // changes.
    EXPECT_EQ(ControlWordWithExposure(0x60300100, 6), 0x60300100u);
    EXPECT_EQ(ControlWordWithExposure(0x60300100, 1023), 0xFFF00100u);
    EXPECT_EQ(ControlWordWithExposure(0x60300100, 1), 0x80300100u);
    EXPECT_EQ(ControlWordWithExposure(0x60300100, 0), 0x00300100u);
    EXPECT_EQ(ControlWordWithExposure(0x1234ABCD, 0x3FF), 0xFFF4ABCDu);
    // Nine gain bits, mirrored, lie in bits 9 to 1 under a fixed 0x3000. 14 is 000001110, mirrored
    // 011100000 = 0xE0, and shifted up by one 0x1C0.
    EXPECT_EQ(GainSerialWord(14), 0x31C0);
    EXPECT_EQ(GainSerialWord(1), 0x3200);
    EXPECT_EQ(GainSerialWord(511), 0x33FE);
    EXPECT_EQ(GainSerialWord(0), 0x3000);
}

TEST(Usb2RegisterWords, GeneratorPackets)
{
    // A short register takes one value byte, so 0x1234 is cut to 0x34; a long one such as 0x8000
    // takes three. The second byte counts the bits that follow: four bytes make 32, six make 48.
    // Address and value both go lowest byte first.
    const std::array<uint8_t, 64> shortWrite = GeneratorPacket(5, 0x1234);
    const std::vector<uint8_t> s(shortWrite.begin(), shortWrite.begin() + 8);
    EXPECT_EQ(s, (std::vector<uint8_t>{4, 32, 0xFE, 5, 0, 0x34, 0, 0}));
    const std::array<uint8_t, 64> longWrite = GeneratorPacket(0x8000, 0x840001);
    const std::vector<uint8_t> l(longWrite.begin(), longWrite.begin() + 8);
    EXPECT_EQ(l, (std::vector<uint8_t>{4, 48, 0xFE, 0x00, 0x80, 0x01, 0x00, 0x84}));
    for (size_t i = 8; i < 64; ++i)
        EXPECT_EQ(longWrite[i], 0) << i;
}

TEST(Usb2RegisterWords, GeneratorTableOrder)
{
    const std::vector<RegisterWrite> t = TwoFieldGeneratorTable();
    // One opening write, 256 short registers, 131 long ones and one closing write.
    ASSERT_EQ(t.size(), 389u);
    EXPECT_EQ(t.front().address, 128);
    EXPECT_EQ(t.front().value, 9u);
    EXPECT_EQ(t.back().address, 128);
    // The table ends on the register it began with, now with bit 7 added: 9 + 128 = 137. Register
    // 128 is also written in the run between, so these three writes must keep their places.
    EXPECT_EQ(t.back().value, 137u);
    for (int r = 0; r < 256; ++r)
        EXPECT_EQ(t[1 + r].address, r);
    EXPECT_EQ(t[1 + 0].value, 128u);
    EXPECT_EQ(t[1 + 171].value, 128u);
    EXPECT_EQ(t[1 + 172].value, 0u);
    // The eleven long blocks, each in address order.
    const std::vector<std::pair<int, int>> blocks = {{0x8000, 15}, {0x8020, 15}, {0x8200, 14}, {0x8210, 14},
                                                     {0x8220, 17}, {0x8234, 11}, {0x8242, 23}, {0x825C, 6},
                                                     {0x8265, 6},  {0x8800, 5},  {0x8808, 5}};
    // Index 257 is the first entry after the opening write and the 256 short registers; after the
    // blocks the counter must stand on the closing write, 388.
    size_t i = 257;
    for (const auto& [first, count] : blocks)
        for (int k = 0; k < count; ++k, ++i)
            EXPECT_EQ(t[i].address, first + k);
    EXPECT_EQ(i, 388u);
    EXPECT_EQ(t[257].value, 0x840001u);
    EXPECT_EQ(t[257 + 15].value, 0x840001u);
    EXPECT_EQ(t[387].value, 0x6473D9u);
}

TEST(Usb2RegisterWords, RegisterFileSetupGroups)
{
    const std::vector<RegisterWrite> t = RegisterFileSetupTable();
    ASSERT_EQ(t.size(), 916u);
    // Groups: 35-46, 512-1007, 256-511, 0-30, 33-34, 47-62, 64-163, 158-159, 32.
    std::vector<int> expected;
    // Both ends are included, so the ranges add up to the 916 writes. 158 and 159 occur twice, and
    // register 32 is left out of its neighbours' groups to be written last.
    auto range = [&](int a, int b) {
        for (int r = a; r <= b; ++r)
            expected.push_back(r);
    };
    range(35, 46);
    range(512, 1007);
    range(256, 511);
    range(0, 30);
    range(33, 34);
    range(47, 62);
    range(64, 163);
    range(158, 159);
    range(32, 32);
    std::vector<int> got;
    for (const RegisterWrite& w : t)
        got.push_back(w.address);
    EXPECT_EQ(got, expected);

    // Later writes replace earlier ones, as they do in the camera, which matters for 158 and 159.
    // Indexing a map creates missing entries as 0, so the checks for zero below mean something
    // only together with the address list compared above.
    std::map<int, uint32_t> last;
    for (const RegisterWrite& w : t)
        last[w.address] = w.value;
    EXPECT_EQ(last[35], 58u);
    EXPECT_EQ(last[46], 2u);
    EXPECT_EQ(last[384], 0x19001u);
    EXPECT_EQ(last[404], 0xA100Au);
    EXPECT_EQ(last[393], 0x3E020Du);
    EXPECT_EQ(last[32], 11u);
    EXPECT_EQ(last[158], 36u);
    EXPECT_EQ(last[47], 9u);
    // Eight sequences close with 30C:FF8 at the registers after each one's
    // entries; the rest of the block is empty.
    const std::vector<int> starts = {512, 537, 558, 581, 608, 630, 651, 673, 696};
    // The last start, 696, only marks the end, so eight sequences are walked. The first runs from
    // 512 to 536: its opening word stands at 512 and its closing word at 536, one before the next
    // start.
    for (size_t s = 0; s + 1 < starts.size(); ++s) {
        EXPECT_EQ(last[starts[s]], 0x0C8u << 10 | 0x016u) << s;
        EXPECT_EQ(last[starts[s + 1] - 1], 0x3FE30Cu) << s;
        for (int r = starts[s]; r < starts[s + 1] - 1; ++r)
            EXPECT_NE(last[r], 0x3FE30Cu) << r;
    }
    for (int r = 696; r <= 1007; ++r)
        EXPECT_EQ(last[r], 0u) << r;
    EXPECT_EQ(last[512 + 5], 0x0D0u << 10 | 0x02Eu);   // only sequences 1 and 3
    EXPECT_EQ(last[581 + 14], 0x810u << 10 | 0x073u);  // only sequences 4 and 8
}

TEST(Usb2RegisterWords, TwoFieldMergeLaysFieldsAlternately)
{
    // Small fields: pitch 10, width 4, three pairs, the second field first.
    const TwoFieldLayout l = {80, 10, 4, 3, 47, 3};
    // The last lines decide the fit: 47 + 2 * 10 + 4 = 71 samples are read and 5 * 10 + 4 = 54
    // written, both within 80.
    ASSERT_TRUE(TwoFieldLayoutFits(l));
    // The bytes are their own indexes, 0 to 159, so a wrong source shows at once, and 0xEE is not
    // among them. The frame is twice the sample count so that a write beyond the count lands where
    // it can be seen.
    std::vector<uint8_t> frame(2 * l.sampleCount), fields(l.sampleCount, 0xEE);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i);
    // The merge overwrites the frame it reads from, so the original transfer has to be saved for
    // the comparison.
    const std::vector<uint8_t> transfer = frame;
    MergeTwoFields(frame.data(), fields.data(), l);
    for (size_t k = 0; k < 3; ++k)
        for (size_t x = 0; x < 4; ++x) {
            // For k = 1 and x = 0, output byte 20 comes from 57 and output byte 30 from 13.
            EXPECT_EQ(frame[2 * k * 10 + x], transfer[47 + k * 10 + x]);
            EXPECT_EQ(frame[(2 * k + 1) * 10 + x], transfer[3 + k * 10 + x]);
        }
    // Between the lines' pictures and past the last line nothing changes.
    EXPECT_EQ(frame[4], transfer[4]);
    EXPECT_EQ(frame[60], transfer[60]);
    EXPECT_EQ(frame[100], transfer[100]);
}

TEST(Usb2RegisterWords, TwoFieldLayoutsThatDoNotFitAreLeftAlone)
{
    const TwoFieldLayout layouts[] = {
        {80, 10, 4, 3, 57, 3},  // second field's last line runs past the count
        {80, 10, 4, 3, 47, 58},
        {50, 10, 4, 3, 0, 10},  // output lines past the count
        {80, 10, 12, 3, 0, 1},  // wider than the pitch
    };
    // A layout that doesn't fit must be refused before the first byte is copied. The first row
    // needs 57 + 20 + 4 = 81 of 80 samples. Different fill values, 7 and 9, would reveal even a
    // partial copy.
    for (const TwoFieldLayout& l : layouts) {
        EXPECT_FALSE(TwoFieldLayoutFits(l));
        std::vector<uint8_t> frame(l.sampleCount, 7), fields(l.sampleCount, 9);
        MergeTwoFields(frame.data(), fields.data(), l);
        EXPECT_EQ(frame, std::vector<uint8_t>(l.sampleCount, 7));
    }
    // Both real models' layouts fit.
    EXPECT_TRUE(TwoFieldLayoutFits({5869568, 2894, 2560, 960, 1067 * 2894 + 1155, 5 * 2894 + 205}));
    EXPECT_TRUE(TwoFieldLayoutFits({6020096, 2894, 2584, 980, 1090 * 2894 + 320, 76 * 2894 + 320}));
}

TEST(Usb2RegisterWords, FullTwoFieldFramesUnderTheSanitizers)
{
    struct Case {
        TwoFieldLayout layout;
        // Offsets in the transfer where the first three output lines must come from: second field,
        // first field, then the second field's next line.
        size_t line0, line1, line2;
    } cases[] = {
        {{5869568, 2894, 2560, 960, 1067 * 2894 + 1155, 5 * 2894 + 205},
         1067 * 2894 + 1155,
         5 * 2894 + 205,
         1068 * 2894 + 1155},
        {{6020096, 2894, 2584, 980, 1090 * 2894 + 320, 76 * 2894 + 320},
         1090 * 2894 + 320,
         76 * 2894 + 320,
         1091 * 2894 + 320},
    };
    for (const Case& c : cases) {
        const TwoFieldLayout& l = c.layout;
        // Both buffers have exactly the sample count, so an access one byte beyond is outside the
        // allocation and a sanitizer reports it.
        std::vector<uint8_t> frame(l.sampleCount), fields(l.sampleCount);
        // i * 7 alone repeats every 256 bytes; adding i >> 12 makes lines from distant places
        // differ as well.
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
        const std::vector<uint8_t> transfer = frame;
        MergeTwoFields(frame.data(), fields.data(), l);
        const size_t w = l.width;
        auto line = [&](const std::vector<uint8_t>& v, size_t at) {
            return std::vector<uint8_t>(v.begin() + static_cast<ptrdiff_t>(at),
                                        v.begin() + static_cast<ptrdiff_t>(at + w));
        };
        EXPECT_EQ(line(frame, 0), line(transfer, c.line0)) << l.width;
        EXPECT_EQ(line(frame, 2894), line(transfer, c.line1)) << l.width;
        EXPECT_EQ(line(frame, 2 * 2894), line(transfer, c.line2)) << l.width;
        // Every one of the 2 x pairs lines is filled, the last from the
        // first field's last line.
        const size_t last = 2 * l.fieldPairs - 1;
        EXPECT_EQ(line(frame, last * 2894), line(transfer, l.firstFieldStart + (l.fieldPairs - 1) * 2894)) << l.width;
    }
}

TEST(Usb2RegisterWords, ControllerFrameSamples)
{
    EXPECT_EQ(ControllerFrameSamples(1700), 3890176);  // 1700 x 2288 = 3889600, next 1024
    EXPECT_EQ(ControllerFrameSamples(64), 64 * 2288);  // already whole blocks
}
