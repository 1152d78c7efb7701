/*
 * Checks mask-driven transitions between two pictures and the zip reader that supplies their
 * masks. The wipe tests render flat pictures and compare pixels with Mixed, which works out the
 * blend on its own. The archive tests open prepared archives from the test data, or build their
 * own with zlib, write them to the working directory and remove them at the end.
 * TransitionArchive() is one shared archive that GetTransitionCount and CreateTransition draw on,
 * so a test has to open it before it asks for transitions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "Quadrel/Decode.h"
#include "Quadrel/Image.h"
#include "Quadrel/ImageS.h"
#include "Quadrel/Transition.h"
#include "imaging_test_util.h"
#include "zip_file.h"

namespace {

// Fills every pixel with one colour (B, G, R, A).
void Flat(Quadrel::CImage& image, int width, int height, std::array<uint8_t, 4> bgra)
{
    image.Create(width, height);
    // Writes the pixels as one run, which relies on rows without padding, that is, a pitch of
    // width * 4.
    for (int i = 0; i < width * height; ++i)
        std::memcpy(image.m_pBits + i * 4, bgra.data(), 4);
}

// The alphas 7 and 9 differ from the 255 that Mixed expects, so an alpha copied from either
// picture shows up as a difference.
const std::array<uint8_t, 4> kFrom = {200, 150, 100, 7};
const std::array<uint8_t, 4> kTo = {10, 20, 30, 9};

// The pixel a weight w gives: from weighs w, to 255 - w, over 256.
std::array<uint8_t, 4> Mixed(int w)
{
    // The weights add up to 255 but the sum is divided by 256, so even an unmixed colour drops by
    // one: blue is 200 * 255 / 256 = 199 at w = 255, and 10 * 255 / 256 = 9 at w = 0. At w = 171
    // it is (10 * 84 + 200 * 171) / 256 = 136.
    std::array<uint8_t, 4> p;
    for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>((kTo[c] * (255 - w) + kFrom[c] * w) / 256);
    p[3] = 255;
    return p;
}

// Counts output pixels that are not `expected`.
int Differing(const Quadrel::CImage& image, const std::array<uint8_t, 4>& expected)
{
    int count = 0;
    for (int y = 0; y < image.m_nHeight; ++y) {
        for (int x = 0; x < image.m_nWidth; ++x) {
            // Rows are found through the pitch and all four bytes are compared, so a wrong alpha
            // counts as well.
            count += std::memcmp(image.m_pBits + y * image.m_nPitch + x * 4, expected.data(), 4) != 0;
        }
    }
    return count;
}

TEST(TransitionWipeTest, WeightsAndSoftEdge)
{
    struct Case {
        int progress;
        int mask;
        int weight;
    };
    // The level is progress * 255 / 100, rounded down: 102 at progress 40. Masks at or above it
    // keep weight 255. Below it the weight falls by 42 a grey and is 0 from six greys on: mask 100
    // gives 255 - 2 * 42 = 171, mask 97 gives 255 - 5 * 42 = 45. At progress 99 the level is 252,
    // only 3 short of 255, and the step is 85, so mask 251 gives 170.
    const Case cases[] = {
        {0, 0, 255},    {0, 200, 255},                                                // nothing has turned yet
        {40, 100, 171}, {40, 102, 255}, {40, 103, 255}, {40, 97, 45},  {40, 96, 0},   // level 102
        {42, 100, 0},                                                                 // level 107, d = 7
        {50, 128, 255}, {50, 127, 255}, {50, 122, 45},  {50, 121, 0},                 // level 127
        {99, 253, 255}, {99, 252, 255}, {99, 251, 170}, {99, 250, 85}, {99, 249, 0},  // edge 3
        {100, 255, 0},  {100, 0, 0},                                                  // all shows `to`
        {-5, 0, 255},   {140, 255, 0},                                                // out of range: clamped
    };
    for (const Case& c : cases) {
        // 13 columns: three groups of four and one left over.
        CTransitionWipe wipe;
        wipe.m_pMask = new Quadrel::CImage();
        // The grey stands only in the green byte and the other channels are 0, so a wipe that read
        // another channel would fail. The mask has the output's size, which keeps scaling out of
        // these cases.
        Flat(*wipe.m_pMask, 13, 2, {0, static_cast<uint8_t>(c.mask), 0, 0});
        Quadrel::CImage from, to, output;
        Flat(from, 13, 2, kFrom);
        Flat(to, 13, 2, kTo);
        output.Create(13, 2);
        wipe.Render(&output, &from, &to, c.progress);
        EXPECT_EQ(Differing(output, Mixed(c.weight)), 0)
            << "progress " << c.progress << " mask " << c.mask << " weight " << c.weight;
    }
}

TEST(TransitionWipeTest, MaskFollowsTheOutputSize)
{
    // Left half dark, right half light: at progress 50 the left half shows
    // `to`, the right half still `from`.
    CTransitionWipe wipe;
    wipe.m_pMask = new Quadrel::CImage();
    wipe.m_pMask->Create(2, 1);
    // Bytes 1 and 5 are the green bytes of the two mask pixels.
    wipe.m_pMask->m_pBits[1] = 0;
    wipe.m_pMask->m_pBits[5] = 255;
    // One wipe renders all three widths, growing and then shrinking, so a scaled mask kept from
    // the previous size would be caught.
    for (int width : {8, 13, 6}) {
        Quadrel::CImage from, to, output;
        Flat(from, width, 3, kFrom);
        Flat(to, width, 3, kTo);
        output.Create(width, 3);
        wipe.Render(&output, &from, &to, 50);
        ASSERT_NE(wipe.m_pMaskCache, nullptr);
        EXPECT_EQ(wipe.m_pMaskCache->m_nWidth, width);
        EXPECT_EQ(wipe.m_pMaskCache->m_nHeight, 3);
        // Only the first and last columns are compared, because scaling two pixels up may leave
        // greys in between. At level 127 the dark end is far below the soft edge (weight 0) and
        // the light end above it (weight 255).
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(std::memcmp(output.m_pBits + y * output.m_nPitch, Mixed(0).data(), 4), 0) << width;
            EXPECT_EQ(std::memcmp(output.m_pBits + y * output.m_nPitch + (width - 1) * 4, Mixed(255).data(), 4), 0)
                << width;
        }
    }
}

TEST(TransitionWipeTest, ImagesOfOtherSizesAreLeftAlone)
{
    CTransitionWipe wipe;
    wipe.m_pMask = new Quadrel::CImage();
    Flat(*wipe.m_pMask, 4, 4, {0, 0, 0, 0});
    Quadrel::CImage from, to, output;
    Flat(from, 4, 4, kFrom);
    Flat(to, 2, 2, kTo);
    // The output starts with a pattern that neither picture contains. The mask is 0, so at
    // progress 50 a wipe that went ahead would write `to` over it.
    Flat(output, 4, 4, {1, 2, 3, 4});
    wipe.Render(&output, &from, &to, 50);
    EXPECT_EQ(Differing(output, {1, 2, 3, 4}), 0);
}

TEST(ExtractGreenTest, CopiesGreenRowByRow)
{
    std::vector<uint8_t> pixels(3 * 20, 0);  // 3 rows of 5 pixels
    // Each pixel gets its own green value, row times ten plus column, so a shifted row or a
    // mixed-up pitch cannot pass unnoticed.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            pixels[y * 20 + x * 4 + 1] = static_cast<uint8_t>(y * 10 + x);
    }
    Quadrel::CImage source;
    source.Attach(5, 3, 20, pixels.data());
    Quadrel::CImageS target;
    Quadrel::ExtractGreen(source, target);
    ASSERT_EQ(target.m_nWidth, 5);
    // Five one-byte pixels are padded to a multiple of four, so the target's rows start 8 bytes
    // apart while the source's start 20 apart.
    ASSERT_EQ(target.m_nPitch, 8);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(target.m_pBits[y * 8 + x], y * 10 + x);
    }
}

std::string Archive(const char* name) { return imaging_test::DataPath(std::string("transitions/") + name); }

TEST(TransitionArchiveTest, EntriesInDirectoryOrderFoundIgnoringCase)
{
    CZipFile& archive = TransitionArchive();
    ASSERT_TRUE(archive.Open(Archive("masks.zip").c_str()));
    // The names keep their stored case, and a name's position here is the index that
    // CreateTransition takes.
    EXPECT_EQ(archive.m_names, (std::vector<std::string>{"Left_To_Right.PNG", "ramp.bmp", "flat100.png"}));
    EXPECT_EQ(GetTransitionCount(), 3);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(archive.ReadEntry("left_to_right.png", bytes));
    EXPECT_EQ(bytes.size(), 156u);
    EXPECT_FALSE(archive.ReadEntry("missing.png", bytes));

    // Transition 2 is the even grey 100 (4 x 4, so no scaling blurs it): at
    // progress 40 every pixel weighs 171.
    EXPECT_EQ(CreateTransition(3), nullptr);
    // With three entries the valid indexes are 0 to 2; one past the end and a negative index both
    // give null.
    EXPECT_EQ(CreateTransition(-1), nullptr);
    Quadrel::CTransition* flat = CreateTransition(2);
    ASSERT_NE(flat, nullptr);
    Quadrel::CImage from, to, output;
    Flat(from, 4, 4, kFrom);
    Flat(to, 4, 4, kTo);
    output.Create(4, 4);
    flat->Render(&output, &from, &to, 40);
    EXPECT_EQ(Differing(output, Mixed(171)), 0);
    DestroyTransition(flat);
    // Destroying null has to be harmless.
    DestroyTransition(nullptr);

    // Transition 0 runs dark to light from left to right: half way through,
    // the left edge shows `to` and the right edge still `from`.
    Quadrel::CTransition* ramp = CreateTransition(0);
    output.Create(16, 4);
    Flat(from, 16, 4, kFrom);
    Flat(to, 16, 4, kTo);
    ramp->Render(&output, &from, &to, 50);
    EXPECT_EQ(std::memcmp(output.m_pBits, Mixed(0).data(), 4), 0);
    // Column 15 is the last of the 16 in the first row.
    EXPECT_EQ(std::memcmp(output.m_pBits + 15 * 4, Mixed(255).data(), 4), 0);
    DestroyTransition(ramp);

    // A failed Open also drops the previous listing: the count goes from 3 to 0 instead of still
    // describing masks.zip.
    EXPECT_FALSE(archive.Open(Archive("missing.zip").c_str()));
    EXPECT_EQ(GetTransitionCount(), 0);
}

// The first entry of masks.zip (146 bytes deflated to 156) with the sizes in
// both its local and its central header forged.
TEST(TransitionArchiveTest, ForgedSizesAreRefusedBeforeAnythingIsAllocated)
{
    const std::vector<uint8_t> masks = imaging_test::ReadBytes(Archive("masks.zip"));
    // Looks for the first central directory signature, which belongs to the first entry. The bound
    // keeps the four-byte comparison inside the file, and the assertion after the loop tells a
    // match from running out of bytes.
    size_t central = 0;
    while (central + 4 < masks.size() && std::memcmp(&masks[central], "PK\1\2", 4) != 0)
        ++central;
    ASSERT_LT(central + 4, masks.size());
    // The first case writes the true sizes back and so proves that the right fields are patched.
    // Deflate expands at most about 1032 to one; 146 * 1032 + 1033 = 151705 is one more than even
    // 147 bytes could give at that rate.
    struct Case {
        const char* name;
        uint32_t compressed, size;
        bool readable;
    } cases[] = {
        {"as stored", 146, 156, true},
        {"1 GiB from 146 bytes", 146, 0x40000000u, false},
        {"more than deflate can expand to", 146, 146 * 1032 + 1033, false},
        {"compressed size beyond the archive", 0x10000000u, 0x40000000u, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> forged = masks;
        // The compressed size lies 18 bytes into a local header and 20 into a central one, with
        // the full size four bytes later in both. The first local header starts the file, so its
        // offset needs no base.
        for (size_t at : {size_t{18}, central + 20}) {
            imaging_test::PutLe32(forged, at, c.compressed);
            imaging_test::PutLe32(forged, at + 4, c.size);
        }
        imaging_test::WriteBytes("forged.zip", forged);
        CZipFile archive;
        // Opening is expected to succeed even with forged sizes; the refusal has to come from
        // ReadEntry.
        ASSERT_TRUE(archive.Open("forged.zip")) << c.name;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(archive.ReadEntry("Left_To_Right.PNG", bytes), c.readable) << c.name;
        EXPECT_LE(bytes.size(), 156u) << c.name;
        // The other entries stay readable.
        EXPECT_TRUE(archive.ReadEntry("ramp.bmp", bytes)) << c.name;
    }
    imaging_test::RemoveFile("forged.zip");
}

TEST(TransitionArchiveTest, UnreadableMasksCutHalfWay)
{
    ASSERT_TRUE(TransitionArchive().Open(Archive("broken.zip").c_str()));
    ASSERT_EQ(GetTransitionCount(), 2);
    // Both masks are unreadable, yet CreateTransition still has to return a transition, one that
    // switches pictures at progress 50 without a soft edge.
    for (int index : {0, 1}) {
        Quadrel::CTransition* cut = CreateTransition(index);
        ASSERT_NE(cut, nullptr);
        Quadrel::CImage from, to, output;
        Flat(from, 5, 2, kFrom);
        Flat(to, 5, 2, kTo);
        output.Create(5, 2);
        cut->Render(&output, &from, &to, 49);
        // The colours must come through exactly, blue as 200 and not the 199 that Mixed(255)
        // gives, so the cut may not go through the weighted blend. Alpha is still 255.
        EXPECT_EQ(Differing(output, {kFrom[0], kFrom[1], kFrom[2], 255}), 0) << index;
        cut->Render(&output, &from, &to, 50);
        EXPECT_EQ(Differing(output, {kTo[0], kTo[1], kTo[2], 255}), 0) << index;
        DestroyTransition(cut);
    }
    // The archive is shared by the whole process, so it is closed here rather than left open for
    // whichever test runs next.
    TransitionArchive().Close();
}

// A zip archive of deflated entries, written for one test.
struct ZipEntry {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes)
{
    z_stream z{};
    // Negative window bits make zlib write a raw deflate stream without its own header and
    // checksum, which is the form a zip entry holds.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives room for the worst case, so the single Z_FINISH call below can end the
    // stream. It is asked after deflateInit2 because the bound depends on the stream's settings.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())));
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// An entry as it lies in the archive.
struct PackedEntry {
    std::string name;
    std::vector<uint8_t> packed;
    // Both describe the contents before deflating; the compressed size is taken from `packed` when
    // the archive is put together.
    uint32_t crc, size;
};

PackedEntry Packed(const ZipEntry& e)
{
    return {e.name, Deflated(e.bytes),
            static_cast<uint32_t>(crc32(0, e.bytes.data(), static_cast<uInt>(e.bytes.size()))),
            static_cast<uint32_t>(e.bytes.size())};
}

// An entry of `size` zeros, deflated piece by piece: a zip bomb without the
// memory of its contents.
PackedEntry PackedZeros(const std::string& name, uint32_t size)
{
    // The same 1 MiB block of zeros is fed again and again, and the output passes through a 64 KiB
    // buffer, so only the deflated bytes add up in memory.
    const std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> out(1 << 16);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    PackedEntry e{name, {}, 0, size};
    uLong crc = crc32(0, nullptr, 0);
    uint32_t left = size;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // New input is given only once zlib has used up the last piece. The checksum takes in each
        // piece once, as it is handed over, however many calls it takes to deflate.
        if (z.avail_in == 0 && left > 0) {
            const uInt piece = static_cast<uInt>(std::min<uint32_t>(left, static_cast<uint32_t>(zeros.size())));
            z.next_in = const_cast<Bytef*>(zeros.data());
            z.avail_in = piece;
            crc = crc32(crc, zeros.data(), piece);
            left -= piece;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // Z_FINISH may be passed only when no input is left to hand over, and is then repeated
        // until zlib reports the stream's end, since the closing bytes may need more than one
        // buffer.
        status = deflate(&z, left == 0 && z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        EXPECT_TRUE(status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR) << status;
        // What zlib left free in the buffer is subtracted, so just the bytes of this turn are
        // appended.
        e.packed.insert(e.packed.end(), out.data(), out.data() + (out.size() - z.avail_out));
    }
    e.crc = static_cast<uint32_t>(crc);
    deflateEnd(&z);
    return e;
}

std::vector<uint8_t> ZipOfPacked(const std::vector<PackedEntry>& entries)
{
    // Local headers and data go straight into `zip`, while the central records gather in
    // `directory` and are appended after the last entry.
    std::vector<uint8_t> zip, directory;
    // Writes each field low byte first in as many bytes as the matching width says. Both lists
    // must have the same length, as the widths are stepped through without a check.
    auto put = [](std::vector<uint8_t>& b, std::initializer_list<uint32_t> fields, std::initializer_list<int> widths) {
        auto w = widths.begin();
        for (uint32_t f : fields) {
            for (int i = 0; i < *w; ++i)
                b.push_back(static_cast<uint8_t>(f >> (8 * i)));
            ++w;
        }
    };
    for (const PackedEntry& e : entries) {
        const uint32_t crc = e.crc, size = e.size, csize = static_cast<uint32_t>(e.packed.size());
        // The offset is taken before the local header is written, since the central record has to
        // point at that header's first byte.
        const uint32_t name = static_cast<uint32_t>(e.name.size()), offset = static_cast<uint32_t>(zip.size());
        // Written low byte first, 0x04034b50 becomes "PK\3\4". The 8 is the deflate method, and
        // the widths add up to the 30 bytes of a local header; those of the central record below
        // make 46.
        put(zip, {0x04034b50, 20, 0, 8, 0, 0, crc, csize, size, name, 0}, {4, 2, 2, 2, 2, 2, 4, 4, 4, 2, 2});
        zip.insert(zip.end(), e.name.begin(), e.name.end());
        zip.insert(zip.end(), e.packed.begin(), e.packed.end());
        put(directory, {0x02014b50, 20, 20, 0, 8, 0, 0, crc, csize, size, name, 0, 0, 0, 0, 0, offset},
            {4, 2, 2, 2, 2, 2, 2, 4, 4, 4, 2, 2, 2, 2, 2, 4, 4});
        directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    // The directory's start must be noted before it is appended. The end record holds the count in
    // two bytes, so more than 65535 entries would not be recorded correctly.
    const uint32_t at = static_cast<uint32_t>(zip.size()), count = static_cast<uint32_t>(entries.size());
    zip.insert(zip.end(), directory.begin(), directory.end());
    put(zip, {0x06054b50, 0, 0, count, count, static_cast<uint32_t>(directory.size()), at, 0},
        {4, 2, 2, 2, 2, 4, 4, 2});
    return zip;
}

std::vector<uint8_t> ZipOf(const std::vector<ZipEntry>& entries)
{
    std::vector<PackedEntry> packed;
    for (const ZipEntry& e : entries)
        packed.push_back(Packed(e));
    return ZipOfPacked(packed);
}

TEST(TransitionArchiveTest, NamesAreFoundExactlyFirstAndHeldWhole)
{
    // At 3004 characters the name is longer than a 2048-byte buffer. The last lookup below asks
    // for its first 2048 characters, which would be found if names were cut there.
    const std::string longName = std::string(3000, 'n') + ".png";
    imaging_test::WriteBytes("names.zip", ZipOf({{"Mask.png", {1}}, {"mask.png", {2, 2}}, {longName, {3, 3, 3}}}));
    CZipFile archive;
    ASSERT_TRUE(archive.Open("names.zip"));
    ASSERT_EQ(archive.m_names.size(), 3u);
    EXPECT_EQ(archive.m_names[2], longName);
    // Each entry has a different length, so the size shows which one was read. "MASK.PNG" matches
    // no name exactly and falls back to the first that matches without case, the one-byte
    // "Mask.png".
    const struct {
        std::string name;
        size_t size;  // 0: not found
    } cases[] = {{"Mask.png", 1}, {"mask.png", 2}, {"MASK.PNG", 1}, {longName, 3}, {longName.substr(0, 2048), 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(archive.ReadEntry(c.name.c_str(), bytes), c.size != 0) << c.name.size();
        EXPECT_EQ(bytes.size(), c.size) << c.name.size();
    }
    std::vector<uint8_t> bytes;
    // Reading by index skips the name lookup, so the second of two names that differ only in case
    // is reached directly.
    EXPECT_TRUE(archive.ReadEntryAt(1, bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>({2, 2}));
    archive.Close();
    imaging_test::RemoveFile("names.zip");
}

TEST(TransitionArchiveTest, EntriesInflateNoFurtherThanAMaskCanBe)
{
    // The limit is a 4096 x 4096 mask at four bytes a pixel and its headers;
    // lowered here so that 1 MiB of zeros (about 1 KiB deflated) lies beyond it.
    EXPECT_EQ(CZipFile::MaxEntryBytes(), uint64_t{4096} * 4096 * 4 + 65536);
    imaging_test::WriteBytes("bomb.zip", ZipOf({{"bomb.bmp", std::vector<uint8_t>(1 << 20, 0)}, {"small.bmp", {7}}}));
    CZipFile archive;
    ASSERT_TRUE(archive.Open("bomb.zip"));
    // Half the size of the zeros. The limit is changed after opening, so it has to take effect
    // when an entry is read.
    archive.m_nEntryLimit = 1 << 19;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(archive.ReadEntry("bomb.bmp", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(archive.ReadEntry("small.bmp", bytes));
    // A limit equal to the entry's size still lets it through; only a larger entry is refused.
    archive.m_nEntryLimit = 1 << 20;
    EXPECT_TRUE(archive.ReadEntry("bomb.bmp", bytes));
    EXPECT_EQ(bytes.size(), size_t{1} << 20);
    archive.Close();
    imaging_test::RemoveFile("bomb.zip");
}

// Archives of a few hundred kilobytes that list or inflate more than a
// slide show can use are refused at opening, with the reason, before any
// entry is inflated; one entry beyond the largest mask is refused when read.
TEST(TransitionArchiveTest, HostileArchivesAreRefusedWithTheirReason)
{
    // The one-byte entry is deflated once and captured, then copied and renamed for each place in
    // the list.
    auto many = [one = Packed({"", {1}})](size_t count) {
        std::vector<PackedEntry> entries(count, one);
        for (size_t i = 0; i < count; ++i)
            entries[i].name = "m" + std::to_string(i) + ".bmp";
        return entries;
    };
    // Zeros deflate about a thousand to one: each of these is some 60 KB.
    const PackedEntry sixty = PackedZeros("z.bmp", 60u << 20);
    // Each 60 MB entry is below the limit for a single entry, so only the total decides: four make
    // 240 MB and open, five make 300 MB and are refused. Their equal names must not stop an
    // archive from opening.
    const struct Case {
        const char* name;
        std::vector<PackedEntry> entries;
        const char* refusal;  // null: the archive opens
    } cases[] = {
        {"as many entries as allowed", many(CZipFile::kMaxEntries), nullptr},
        {"one entry more", many(CZipFile::kMaxEntries + 1), "entries"},
        {"four entries of 60 MB", std::vector<PackedEntry>(4, sixty), nullptr},
        {"five entries of 60 MB", std::vector<PackedEntry>(5, sixty), "inflates to more than 256 MB"},
    };
    for (const Case& c : cases) {
        imaging_test::WriteBytes("hostile.zip", ZipOfPacked(c.entries));
        CZipFile archive;
        EXPECT_EQ(archive.Open("hostile.zip"), c.refusal == nullptr) << c.name;
        if (c.refusal != nullptr) {
            // A refused archive must list nothing, and its error has to name both the file and the
            // reason.
            EXPECT_TRUE(archive.m_names.empty()) << c.name;
            EXPECT_NE(archive.m_error.find("hostile.zip"), std::string::npos) << archive.m_error;
            EXPECT_NE(archive.m_error.find(c.refusal), std::string::npos) << archive.m_error;
        } else {
            EXPECT_EQ(archive.m_names.size(), c.entries.size()) << c.name;
            EXPECT_TRUE(archive.m_error.empty()) << archive.m_error;
        }
    }

    // This entry is a single byte over the limit. It does not stop the archive from opening, and
    // the small entry beside it stays readable.
    imaging_test::WriteBytes(
        "hostile.zip", ZipOfPacked({PackedZeros("beyond.bmp", static_cast<uint32_t>(CZipFile::MaxEntryBytes() + 1)),
                                    Packed({"small.bmp", {7}})}));
    CZipFile archive;
    ASSERT_TRUE(archive.Open("hostile.zip"));
    std::vector<uint8_t> bytes;
    // Asked for in capitals, the entry is still found, and the message quotes the name as it is
    // stored.
    EXPECT_FALSE(archive.ReadEntry("BEYOND.BMP", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(archive.m_error.find("'beyond.bmp' is larger than"), std::string::npos) << archive.m_error;
    EXPECT_TRUE(archive.ReadEntry("small.bmp", bytes));
    // A successful read clears the error that the refused one left.
    EXPECT_TRUE(archive.m_error.empty());
    archive.Close();
    imaging_test::RemoveFile("hostile.zip");
}

#ifdef _WIN32
TEST(TransitionArchiveTest, LoadsThroughAWidePath)
{
    const std::wstring path = imaging_test::Wide(Archive("masks.zip"));
    EXPECT_EQ(LoadTransitionArchive(path.c_str()), 3);
    EXPECT_EQ(LoadTransitionArchive(L"Z:\\no\\such\\transition.dll"), 0);
    // Loading again after the failed path shows that a failure, which returns 0, does not block a
    // later load.
    EXPECT_EQ(LoadTransitionArchive(path.c_str()), 3);
    TransitionArchive().Close();
}
#endif

}  // namespace
