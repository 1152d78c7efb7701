#include "FusionFilter.h"
#include "FusionParallel.h"
#include "measure/imaging/fusion/FusionPlane.h"
#include "FusionWavelet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace FUSION;

namespace {

// A line whose sample k holds k + 1, so a one-tap kernel shows which sample
// an output read.
std::vector<float> Ramp(int n)
{
    std::vector<float> line(n);
    for (int k = 0; k < n; ++k)
        line[k] = static_cast<float>(k + 1);
    return line;
}

CPlaneLine LineOf(std::vector<float>& values) { return CPlaneLine{values.data(), 1}; }

CPlane RandomPlane(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    CPlane plane;
    plane.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane.At(x, y) = value(random);
    return plane;
}

void ExpectSamePlanes(const CPlane& a, const CPlane& b)
{
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            ASSERT_EQ(a.At(x, y), b.At(x, y)) << x << "," << y;
}

class CScriptedCallback : public CProgressCallback {
public:
    CScriptedCallback(int range, int stopAtCall) : m_range(range), m_stopAtCall(stopAtCall) {}
    bool OnProgress(int value) override
    {
        values.push_back(value);
        return m_stopAtCall < 0 || static_cast<int>(values.size()) < m_stopAtCall;
    }
    int GetRange() const override { return m_range; }
    CProgressCallback* Clone() const override { return new CScriptedCallback(m_range, m_stopAtCall); }
    std::vector<int> values;

private:
    int m_range, m_stopAtCall;
};

const float kLaplace5[5] = {0.0413f, 0.2414f, 0.4346f, 0.2414f, 0.0413f};
const float kLaplace3[3] = {0.25f, 0.5f, 0.25f};
const float kHaarLow[2] = {0.70710678f, 0.70710678f};
const float kHaarHigh[2] = {-0.70710678f, 0.70710678f};
const float kHaarLowSynthesis[2] = {0.70710678f, 0.70710678f};
const float kHaarHighSynthesis[2] = {0.70710678f, -0.70710678f};

}  // namespace

TEST(FilterLine, ReadsTheDocumentedSamples)
{
    // Expected: the (zero-based) samples read by taps 0, 1, ... for one output.
    const struct {
        const char* name;
        int n, taps, output;
        std::vector<int> samples;
    } cases[] = {
        {"reduce wraps at the start", 16, 5, 0, {14, 15, 0, 1, 2}},
        {"reduce wraps at the end", 16, 5, 7, {12, 13, 14, 15, 0}},
        {"expand substitutes sample 2 (even)", 16, 5, 0, {2, 2, 0, 1, 2}},
        {"expand substitutes sample 2 (odd)", 16, 5, 1, {2, 2, 0, 1, 2}},
        {"expand substitutes at the end", 16, 5, 14, {5, 6, 7, 2, 2}},
        {"expand substitutes at the end (odd)", 16, 5, 15, {5, 6, 7, 2, 2}},
        {"analyze low band", 16, 10, 0, {5, 4, 3, 2, 1, 0, 15, 14, 13, 12}},
        {"analyze high band", 16, 10, 8, {5, 4, 3, 2, 1, 0, 15, 14, 13, 12}},
    };
    CFilter filter;
    for (const auto& c : cases) {
        for (int tap = 0; tap < c.taps; ++tap) {
            std::vector<float> kernel(c.taps, 0.0f), zero(c.taps, 0.0f);
            kernel[tap] = 1.0f;
            std::vector<float> line = Ramp(c.n);
            const std::string name(c.name);
            if (name.rfind("reduce", 0) == 0)
                filter.ReduceLine(LineOf(line), c.n, kernel.data(), c.taps);
            else if (name.rfind("expand", 0) == 0)
                filter.ExpandLine(LineOf(line), c.n, kernel.data(), c.taps);
            else if (c.output < c.n / 2)
                filter.AnalyzeLine(LineOf(line), c.n, kernel.data(), zero.data(), c.taps);
            else
                filter.AnalyzeLine(LineOf(line), c.n, zero.data(), kernel.data(), c.taps);
            EXPECT_EQ(line[c.output], static_cast<float>(c.samples[tap] + 1)) << c.name << ", tap " << tap;
        }
    }
}

TEST(FilterLine, ReduceLeavesTheSecondHalfAndExpandFillsPairs)
{
    CFilter filter;
    std::vector<float> ones(16, 1.0f);
    const float kernel[5] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};  // sums to exactly 1
    filter.ReduceLine(LineOf(ones), 16, kernel, 5);
    EXPECT_EQ(ones, std::vector<float>(16, 1.0f));
    std::vector<float> line = Ramp(16);
    filter.ReduceLine(LineOf(line), 16, kernel, 5);
    for (int k = 8; k < 16; ++k)
        EXPECT_EQ(line[k], k + 1.0f);
    EXPECT_EQ(line[3], 7.0f);  // 6, 7, 8 weighted symmetrically around sample 6

    std::vector<float> ramp = Ramp(16);
    filter.ExpandLine(LineOf(ramp), 16, kLaplace5, 5);
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ(ramp[2 * m], ramp[2 * m + 1]) << m;
}

TEST(FilterLine, SynthesisPlacesTheBandsAtEvenPositions)
{
    // With a one-tap low filter, y(m) = L(d / 2) for even d = (m + t - 1 - j) mod n, else 0.
    CFilter filter;
    const int n = 16, taps = 4, t = 2;
    for (int tap = 0; tap < taps; ++tap) {
        std::vector<float> low(taps, 0.0f), high(taps, 0.0f);
        low[tap] = 1.0f;
        std::vector<float> line = Ramp(n);
        filter.SynthesizeLine(LineOf(line), n, low.data(), high.data(), taps);
        for (int m = 0; m < n; ++m) {
            const int d = ((m + t - 1 - tap) % n + n) % n;
            EXPECT_EQ(line[m], d % 2 ? 0.0f : static_cast<float>(d / 2 + 1)) << "tap " << tap << " m " << m;
        }
    }
}

TEST(FilterLine, SynthesisUndoesAnalysis)
{
    CFilter filter;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    std::vector<float> line(32), original;
    for (float& v : line)
        v = value(random);
    original = line;
    filter.AnalyzeLine(LineOf(line), 32, kHaarLow, kHaarHigh, 2);
    filter.SynthesizeLine(LineOf(line), 32, kHaarLowSynthesis, kHaarHighSynthesis, 2);
    for (int k = 0; k < 32; ++k)
        EXPECT_NEAR(line[k], original[k], 1e-3f) << k;
}

TEST(Filter2D, BlockedAndThreadedPassesEqualLineByLineFiltering)
{
    // Wide enough to be split over threads, with a partial block of columns
    // and of rows, and row lengths that no vector width divides.
    const int w = 522, h = 262;
    const CPlane source = RandomPlane(w, h, 3);
    const struct {
        const char* name;
        int op;
    } ops[] = {{"reduce", 0}, {"expand", 1}, {"analyze", 2}, {"synthesize", 3}};
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        CPlane expected = source.Clone();
        CFilter reference;
        auto lines = [&](bool rows, int count, int length) {
            for (int i = 0; i < count; ++i) {
                CPlaneLine line = rows ? expected.Row(i) : expected.Column(i);
                switch (op.op) {
                case 0: reference.ReduceLine(line, length, kLaplace5, 5); break;
                case 1: reference.ExpandLine(line, length, kLaplace5, 5); break;
                case 2: reference.AnalyzeLine(line, length, kHaarLow, kHaarHigh, 2); break;
                default: reference.SynthesizeLine(line, length, kHaarLowSynthesis, kHaarHighSynthesis, 2); break;
                }
            }
        };
        const bool rowsFirst = op.op == 0 || op.op == 2;
        if (rowsFirst) {
            lines(true, h, w);
            lines(false, w, h);
        } else {
            lines(false, w, h);
            lines(true, h, w);
        }

        const int widest = SetFilterVectorLevel(99);
        for (int level = 1; level <= widest + 1; ++level) {
            // The last round: line by line for the reports.
            const bool withCallback = level > widest;
            SetFilterVectorLevel(level);
            SCOPED_TRACE(withCallback ? "with callback" : "vector level " + std::to_string(level));
            CFilter filter;
            if (withCallback)
                filter.SetCallback(CRef<CProgressCallback>(new CScriptedCallback(100, -1)));
            CPlane plane = source.Clone();
            int32_t result = 0;
            switch (op.op) {
            case 0: result = filter.Reduce2D(plane, kLaplace5, kLaplace5, 5); break;
            case 1: result = filter.Expand2D(plane, kLaplace5, kLaplace5, 5); break;
            case 2: result = filter.Analyze2D(plane, kHaarLow, kHaarHigh, kHaarLow, kHaarHigh, 2); break;
            default:
                result = filter.Synthesize2D(plane, kHaarLowSynthesis, kHaarHighSynthesis, kHaarLowSynthesis,
                                             kHaarHighSynthesis, 2);
                break;
            }
            EXPECT_EQ(result, 0);
            ExpectSamePlanes(plane, expected);
        }
    }
}

TEST(Filter2D, DualTreeFiltersMatchLineByLineWithOrWithoutInfinities)
{
    // Ten taps with zeros among them, in every vector form: a NaN or an
    // infinity spreads through the zero taps exactly as line by line.
    CWaveletKingsbury kingsbury;
    const int analysis = WAVELET_TREE_A | WAVELET_ANALYSIS, synthesis = WAVELET_TREE_B | WAVELET_SYNTHESIS;
    const float* lowA = kingsbury.GetFilter(analysis | WAVELET_LOWPASS);
    const float* highA = kingsbury.GetFilter(analysis | WAVELET_HIGHPASS);
    const float* lowS = kingsbury.GetFilter(synthesis | WAVELET_LOWPASS);
    const float* highS = kingsbury.GetFilter(synthesis | WAVELET_HIGHPASS);
    const int w = 64, h = 48;
    for (bool special : {false, true}) {
        CPlane source = RandomPlane(w, h, 8);
        if (special) {
            source.At(5, 7) = NAN;
            source.At(40, 30) = INFINITY;
            source.At(63, 47) = -INFINITY;
        }
        for (bool analyze : {true, false}) {
            SCOPED_TRACE(std::string(special ? "special " : "finite ") + (analyze ? "analysis" : "synthesis"));
            CPlane expected = source.Clone();
            CFilter reference;
            auto pass = [&](bool rows) {
                for (int i = 0; i < (rows ? h : w); ++i) {
                    CPlaneLine line = rows ? expected.Row(i) : expected.Column(i);
                    if (analyze)
                        reference.AnalyzeLine(line, rows ? w : h, lowA, highA, 10);
                    else
                        reference.SynthesizeLine(line, rows ? w : h, lowS, highS, 10);
                }
            };
            pass(analyze);
            pass(!analyze);
            const int widest = SetFilterVectorLevel(99);
            for (int level = 1; level <= widest; ++level) {
                SetFilterVectorLevel(level);
                CFilter filter;
                CPlane plane = source.Clone();
                if (analyze)
                    filter.Analyze2D(plane, lowA, highA, lowA, highA, 10);
                else
                    filter.Synthesize2D(plane, lowS, highS, lowS, highS, 10);
                // Which NaN comes out depends on the order of an addition's
                // operands, which the compiler may choose: NaN is NaN here.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const float got = plane.At(x, y), want = expected.At(x, y);
                        if (std::isnan(want))
                            ASSERT_TRUE(std::isnan(got)) << x << "," << y << " vector level " << level;
                        else
                            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                                << x << "," << y << " vector level " << level;
                    }
            }
        }
    }
}

TEST(Filter2D, ReportsSpacedOverTheLinesAndStopsOnRequest)
{
    const struct {
        int range, stopAt;
        int32_t result;
        std::vector<int> values;
    } cases[] = {
        // 32 lines, ceil(100 / 32) = 4: reports after lines 0, 4, ..., 28.
        {100, -1, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        // A range of 2 (w + h) reports every second line.
        {64, -1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {100, 1, 1, {1}},
        {100, 3, 1, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        CRef<CScriptedCallback> callback(new CScriptedCallback(c.range, c.stopAt));
        CFilter filter;
        filter.SetCallback(callback);
        CPlane plane = RandomPlane(16, 16, 5);
        const CPlane before = plane.Clone();
        EXPECT_EQ(filter.Reduce2D(plane, kLaplace5, kLaplace5, 5), c.result);
        EXPECT_EQ(callback->values, c.values);
        if (c.stopAt == 1) {
            // Stopped after the first row: the rest of the plane is untouched.
            EXPECT_NE(plane.At(0, 0), before.At(0, 0));
            for (int y = 1; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(plane.At(x, y), before.At(x, y));
        }
    }
}

TEST(Filter2D, QuartersHoldTheBandsAfterAnalysis)
{
    // A plane constant along the rows and alternating along the columns has
    // energy only in the band high-pass along the columns (bottom-left).
    CPlane plane;
    plane.Create(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            plane.At(x, y) = (y % 2) ? 1.0f : -1.0f;
    CFilter filter;
    EXPECT_EQ(filter.Analyze2D(plane, kHaarLow, kHaarHigh, kHaarLow, kHaarHigh, 2), 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool bottomLeft = y >= 8 && x < 8;
            EXPECT_EQ(std::fabs(plane.At(x, y)) > 1e-5f, bottomLeft) << x << "," << y;
        }
}

// The reduce into a plane of half the width and the expansion subtracted from
// the plane give the bits of Reduce2D and Expand2D on the plane itself, in
// every vector form and with either of the pyramid's kernels, with row counts
// that fill no block of rows and a width whose half fills no block of columns.
TEST(Filter2D, ReduceIntoAndExpandSubtractEqualThePassesInPlace)
{
    // Odd sides, sides near the kernel's reach, and a plane whose rows are
    // split over several threads (at one thread and at several).
    const struct {
        int w, h, threads;
    } sizes[] = {{16, 8, 0},  {40, 22, 0}, {64, 64, 0},   {130, 36, 0},  {10, 10, 0},  {11, 13, 0},
                 {21, 19, 0}, {37, 90, 0}, {523, 301, 1}, {523, 301, 3}, {523, 301, 0}};
    const struct {
        const float* kernel;
        int taps;
    } kernels[] = {{kLaplace5, 5}, {kLaplace3, 3}};
    const int widest = SetFilterVectorLevel(99);
    for (const auto& size : sizes)
        for (const auto& [kernel, taps] : kernels)
            for (int level = 1; level <= widest; ++level) {
                SetFilterVectorLevel(level);
                Quadrel::SetWorkerLimit(size.threads);
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " taps " + std::to_string(taps) +
                             " vector level " + std::to_string(level) + " threads " + std::to_string(size.threads));
                const CPlane source = RandomPlane(size.w, size.h, 11);
                CFilter filter;
                // In place: the reduced quarter, then the plane less its expansion.
                CPlane inPlace = source.Clone();
                ASSERT_EQ(filter.Reduce2D(inPlace, kernel, kernel, taps), 0);
                const CPlane reducedInPlace = inPlace.TopLeftQuarter().Clone();
                ASSERT_EQ(filter.Expand2D(inPlace, kernel, kernel, taps), 0);
                CPlane detail = source.Clone();
                for (int y = 0; y < size.h; ++y)
                    for (int x = 0; x < size.w; ++x)
                        detail.At(x, y) -= inPlace.At(x, y);

                CPlane work = source.Clone(), half;
                half.Create(size.w / 2, size.h);
                ASSERT_EQ(filter.ReduceInto(work, half, kernel, taps), 0);
                ExpectSamePlanes(work, source);
                ExpectSamePlanes(half.View(0, 0, size.w / 2, size.h / 2).Clone(), reducedInPlace);
                ASSERT_EQ(filter.ExpandSubtract(half, work, kernel, taps), 0);
                ExpectSamePlanes(work, detail);
            }
    Quadrel::SetWorkerLimit(0);
    SetFilterVectorLevel(widest);
}

// A source beyond the caches is reduced two rows at a time: the reduce into
// half the width still gives the bits of Reduce2D, with odd sides (the first
// output's five rows, two of them the bottom's, go as two pairs and one row
// alone), at one thread and at several.
TEST(Filter2D, ReduceIntoOfALargePlaneEqualsThePassInPlace)
{
    const int w = 4099, h = 4097;
    const CPlane source = RandomPlane(w, h, 5);
    CPlane inPlace = source.Clone();
    CFilter filter;
    ASSERT_EQ(filter.Reduce2D(inPlace, kLaplace5, kLaplace5, 5), 0);
    const CPlane reducedInPlace = inPlace.TopLeftQuarter().Clone();
    const int widest = SetFilterVectorLevel(99);
    for (int level = 1; level <= widest; ++level)
        for (int threads : {1, 0}) {
            SetFilterVectorLevel(level);
            Quadrel::SetWorkerLimit(threads);
            SCOPED_TRACE("vector level " + std::to_string(level) + " threads " + std::to_string(threads));
            CPlane half;
            half.Create(w / 2, h / 2);
            ASSERT_EQ(filter.ReduceInto(source, half, kLaplace5, 5), 0);
            ExpectSamePlanes(half, reducedInPlace);
        }
    Quadrel::SetWorkerLimit(0);
    SetFilterVectorLevel(widest);
}

// The analysis's row pass (in place, or from a source into another plane)
// and its column pass over groups of columns, into planes of their own, give
// the bits of Analyze2D, in every vector form: groups that fill no block of
// 16, a last group narrower than the others, and the taps of Haar and of
// the dual tree's first stage.
TEST(Filter2D, AnalysisPassesApartEqualAnalyze2D)
{
    CWaveletKingsbury kingsbury;
    const int flags = WAVELET_TREE_A | WAVELET_ANALYSIS;
    const float* lowA = kingsbury.GetFilter(flags | WAVELET_LOWPASS);
    const float* highA = kingsbury.GetFilter(flags | WAVELET_HIGHPASS);
    const struct {
        int w, h, group, taps;
    } cases[] = {{64, 48, 24, 10}, {40, 22, 16, 10}, {130, 36, 50, 2}, {32, 64, 32, 10}, {18, 20, 7, 2}};
    const int widest = SetFilterVectorLevel(99);
    for (const auto& c : cases)
        for (int level = 1; level <= widest; ++level)
            for (bool inPlace : {true, false}) {
                SetFilterVectorLevel(level);
                SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " group " + std::to_string(c.group) +
                             " vector level " + std::to_string(level) + (inPlace ? " in place" : " from source"));
                const float* low = c.taps == 2 ? kHaarLow : lowA;
                const float* high = c.taps == 2 ? kHaarHigh : highA;
                const CPlane source = RandomPlane(c.w, c.h, 5);
                CFilter filter;
                CPlane expected = source.Clone();
                ASSERT_EQ(filter.Analyze2D(expected, low, high, low, high, c.taps), 0);
                CPlane rows = source.Clone();
                if (!inPlace)
                    rows.Create(c.w, c.h);
                filter.AnalyzeRows(inPlace ? nullptr : &source, rows, low, high, c.taps);
                const CPlane rowPass = rows.Clone();
                CPlane got;
                got.Create(c.w, c.h);
                for (int x0 = 0; x0 < c.w; x0 += c.group) {
                    CPlane out;
                    out.Create(std::min(c.group, c.w - x0), c.h);
                    filter.AnalyzeColumns(rows, x0, out, low, high, c.taps);
                    for (int y = 0; y < c.h; ++y)
                        std::memcpy(got.RowPtr(y) + x0, out.RowPtr(y),
                                    static_cast<size_t>(out.Width()) * sizeof(float));
                }
                ExpectSamePlanes(got, expected);
                // The column pass reads the row pass and leaves it, and the
                // row pass from a source leaves the source.
                ExpectSamePlanes(rows, rowPass);
                ExpectSamePlanes(source, RandomPlane(c.w, c.h, 5));
            }
    SetFilterVectorLevel(widest);
}
