// Random frames of every Bayer type, gains, matrices and gamma values
// against the independent numpy reference of the kernels and of the 2 x 2
// interpolation (native only: the reference is a Linux program).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "image_test_util.h"

#ifndef SABLON_REFERENCE_SCRIPT
#error "SABLON_REFERENCE_SCRIPT names the numpy reference"
#endif

using namespace sablontest;

namespace {

// Compares the filter and the full raw conversion byte for byte with an external Python program. A
// test draws random cases, runs this library on them and keeps the output in the Case, then
// RunReference writes the inputs to files, starts the script once for the whole batch and reads
// the results back. The random seeds are fixed, so a failing case can be repeated from its number.
// The binary layout written by WriteCase and the 12 bytes expected after the pixels are the
// contract with the script; a change to either needs the same change there.
struct Case {
    // The second test continues the numbering: 3 is the 32-bit buffer with the SSE word, 4 the
    // same with SSE2, 5 its grey form and 6 the 24-bit buffer.
    int width, height, type, variant;  // variant: 0 colour, 1 grey, 2 colour with matrix
    // Red, green, blue, in 128ths.
    int gains[3];
    int gamma;
    // Random 64ths when drawn; RunOurs replaces them with the values the filter really holds.
    int matrix[16];
    std::vector<uint8_t> samples;
    std::vector<uint8_t> output;
    bool measured;
    int measuredGains[3];
};

// Runs one kernel case and stores both the pixels and the measured gains in it. The value in
// fourth prefills the output, since the gamma path leaves the fourth byte alone; the reference
// receives the same value.
void RunOurs(Case& c, uint8_t fourth)
{
    CFilterBayer filter;
    if (c.variant == 2)
        SetFixedMatrix(filter, c.matrix);
    else
        filter.SetColorCorrection(0);
    LoadPlane(filter, c.width, c.height, c.samples);
    // Reads the composed matrix back so that the reference works with the same integers, whatever
    // the float conversion did. For variants 0 and 1 this overwrites the random elements with the
    // filter's own.
    for (int k = 0; k < 16; ++k)
        c.matrix[k] = filter.GetColorMatrix().Fixed()[k];
    filter.SetChannelGains(c.gains[0], c.gains[1], c.gains[2]);
    filter.SelectGammaTable(c.gamma);
    // No guard bytes here: the size must be exactly 4 * width * height to match the reference.
    c.output = Demosaic(filter, c.type, c.variant == 1, fourth, 0);
    c.measuredGains[0] = c.measuredGains[1] = c.measuredGains[2] = -1;
    c.measured = filter.MeasureWhiteBalance(0, nullptr, c.type, 0, &c.measuredGains[0], &c.measuredGains[1],
                                            &c.measuredGains[2]);
}

// A case file is 25 native 32-bit integers, nine settings and then the 16 matrix elements,
// followed by width * height sample bytes without row padding.
void WriteCase(const Case& c, uint8_t fourth, const std::string& path)
{
    int32_t head[25] = {c.width, c.height, c.type, c.variant, c.gains[0], c.gains[1], c.gains[2], c.gamma, fourth};
    for (int k = 0; k < 16; ++k)
        head[9 + k] = c.matrix[k];
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out.write(reinterpret_cast<const char*>(c.samples.data()), static_cast<std::streamsize>(c.samples.size()));
}

// Writes the cases, runs the reference over all of them at once and gives
// back what it wrote for each.
std::vector<std::vector<uint8_t>> RunReference(const std::vector<Case>& cases, uint8_t fourth, const std::string& tag)
{
    // Debian's interpreter, the one python3-numpy installs into.
    std::string command = std::string("/usr/bin/python3 ") + SABLON_REFERENCE_SCRIPT;
    // The script takes pairs of input and output names. The tag keeps the two tests from
    // overwriting each other's files in the working folder.
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string in = "reference_" + tag + "_case_" + std::to_string(i) + ".bin";
        WriteCase(cases[i], fourth, in);
        command += " " + in + " reference_" + tag + "_out_" + std::to_string(i) + ".bin";
    }
    std::vector<std::vector<uint8_t>> results;
    if (std::system(command.c_str()) != 0) {
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded here and the empty result stops the caller at its size check.
        ADD_FAILURE() << command;
        return results;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        // An output file that cannot be opened gives an empty entry, keeping the results in step
        // with the cases; the size check for that case then fails.
        std::ifstream in("reference_" + tag + "_out_" + std::to_string(i) + ".bin", std::ios::binary);
        results.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return results;
}

std::string Describe(const Case& c, size_t i)
{
    return "case " + std::to_string(i) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height) + " type " +
           std::to_string(c.type) + " variant " + std::to_string(c.variant) + " gains " + std::to_string(c.gains[0]) +
           "/" + std::to_string(c.gains[1]) + "/" + std::to_string(c.gains[2]) + " gamma " + std::to_string(c.gamma);
}

TEST(Reference, KernelsMatchTheNumpyReference)
{
    std::mt19937 rng(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Zero is listed twice to make runs without a gamma table more frequent, and -7 tries a
    // negative value.
    const int gammas[] = {0, 0, 45, 100, 180, 250, -7};
    const uint8_t fourth = 0x3C;
    std::vector<Case> cases;
    for (int type = 0; type < 4; ++type)
        for (int variant = 0; variant < 3; ++variant)
            for (int repeat = 0; repeat < 3; ++repeat) {
                Case c = {};
                // Mostly frames with mirrored borders, some too small for them.
                c.width = repeat == 2 ? pick(1, 9) : pick(8, 70);
                c.height = repeat == 2 ? pick(1, 9) : pick(8, 30);
                c.type = type;
                c.variant = variant;
                // One gain in four is drawn from up to 70000, which goes past 16 bits and tests
                // that both sides cut it alike.
                for (int& g : c.gains)
                    g = pick(0, 3) == 0 ? pick(0, 70000) : pick(64, 320);
                c.gamma = gammas[pick(0, 6)];
                // Large enough elements that the 16-bit accumulators wrap.
                for (int& m : c.matrix)
                    m = pick(0, 2) == 0 ? pick(-600, 600) : pick(-90, 90);
                c.samples.resize(static_cast<size_t>(c.width) * c.height);
                const int top = pick(0, 3) == 0 ? 40 : 255;  // dark frames too
                for (auto& s : c.samples)
                    s = static_cast<uint8_t>(pick(0, top));
                // Must run before the case is moved into the list, and before RunReference,
                // because it settles the matrix that is written out.
                RunOurs(c, fourth);
                cases.push_back(std::move(c));
            }

    const auto results = RunReference(cases, fourth, "kernel");
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(Describe(c, i));
        const std::vector<uint8_t>& want = results[i];
        // Counts bytes, four to a pixel, which is why the message below divides by 4.
        const size_t pixels = c.output.size();
        // The reference appends three 32-bit gains, 12 bytes, to its pixels.
        ASSERT_EQ(want.size(), pixels + 12);
        for (size_t k = 0; k < pixels; ++k)
            ASSERT_EQ(c.output[k], want[k]) << "pixel " << k / 4 << " byte " << k % 4;
        int32_t gains[3];
        std::memcpy(gains, want.data() + pixels, sizeof gains);
        // A negative first gain is the reference's sign that nothing could be measured; the gains
        // are compared just when both sides have some.
        EXPECT_EQ(c.measured, gains[0] >= 0);
        if (c.measured) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(c.measuredGains[k], gains[k]) << "gain " << k;
        }
    }
}

// The 2 x 2 interpolation through the whole raw chain of both buffers: the
// scalar and the SSE2 arithmetic of the 32-bit buffer (chosen by the
// processor word), its grey form, and the 24-bit path.
TEST(Reference, TwoByTwoMatchesTheNumpyReference)
{
    std::mt19937 rng(777);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    CSablonImageImpl32 image32(1);
    CSablonImageImpl24 image24(1);
    // The processor word is shared state, so it is put back after the loop. The loop has no fatal
    // assertion that could return before that.
    const int saved = GetCpuFeatures();
    std::vector<Case> cases;
    for (int variant = 3; variant <= 6; ++variant)
        for (int type = 0; type < 4; ++type)
            for (int repeat = 0; repeat < 2; ++repeat) {
                Case c = {};
                // Widths of whole vector steps (w - 4 a multiple of 16) too.
                c.width = repeat ? pick(5, 12) : (variant == 6 && type < 2 ? 16 * pick(1, 3) + 4 : pick(13, 60));
                c.height = pick(4, 20);
                c.type = type;
                c.variant = variant;
                for (int& g : c.gains)
                    g = pick(0, 2) == 0 ? pick(0, 40000) : pick(60, 300);
                c.samples.resize(static_cast<size_t>(c.width) * c.height);
                for (auto& s : c.samples)
                    s = static_cast<uint8_t>(pick(0, 255));
                // The two images serve the whole loop, so a case has to set again whatever an
                // earlier one changed.
                CSablonImageImpl& image = variant == 6 ? static_cast<CSablonImageImpl&>(image24) : image32;
                image.SetColorful(variant != 5);
                image.SetBayerDecodingMethod(1);
                image.SetBayerMode(type);
                image.SetRedGain(c.gains[0]);
                image.SetGreenGain(c.gains[1]);
                image.SetBlueGain(c.gains[2]);
                OverrideCpuFeaturesForTest(variant == 3 ? kCpuSse : kCpuSse2);
                SetRawGeometry(image, c.width, c.height, variant == 6 ? 4 : 5);
                // ConvertRawFrame takes a writable pointer; working on a copy keeps the samples
                // for the reference as they were drawn.
                std::vector<uint8_t> raw = c.samples;
                image.ConvertRawFrame(raw.data());
                // The 24-bit output includes its row padding, so the reference must produce it
                // too: width 13 takes 39 bytes, stored as 40. The 32-bit rows have no gaps.
                const size_t bytes =
                    variant == 6 ? static_cast<size_t>(image.GetStride()) * c.height : 4 * c.samples.size();
                c.output.assign(image.GetBits(), image.GetBits() + bytes);
                cases.push_back(std::move(c));
            }
    OverrideCpuFeaturesForTest(saved);

    const auto results = RunReference(cases, 0, "twobytwo");
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(Describe(c, i));
        // The trailing 12 bytes of gains are present here as well but are not compared, since this
        // test measures nothing.
        ASSERT_EQ(results[i].size(), c.output.size() + 12);
        for (size_t k = 0; k < c.output.size(); ++k)
            ASSERT_EQ(c.output[k], results[i][k]) << "byte " << k;
    }
}

}  // namespace
