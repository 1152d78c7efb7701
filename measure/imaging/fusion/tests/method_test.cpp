/*
 * Puts three fusion implementations through the same checks by way of the shared CFusion calls:
 * make an object, Init it, add one plane per picture, then ask for the composed result. Further
 * tests look inside the Laplace pyramid and the wavelet and dual-tree coefficient sets for level
 * counts, layout, inversion and reduced copies. Input comes from seeded random planes, so a test
 * can build the same picture again to see whether its source was altered. Comparisons use a small
 * tolerance where a transform is inverted in floating point, and exact equality where two routes
 * must do identical arithmetic.
 */
#include "measure/imaging/fusion/Fusion.h"
#include "DwtTransform.h"
#include "FusionCDWT.h"
#include "FusionDWT.h"
#include "FusionLaplace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace FUSION;

namespace {

// The same size and seed give the same plane, which lets tests regenerate an input instead of
// keeping a copy. Values are drawn row by row, so the width decides where each one lands: planes
// of equal width and seed but different height agree in their common rows.
CPlane RandomPlane(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    CPlane plane;
    plane.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane.At(x, y) = value(random);
    return plane;
}

// Largest absolute difference over all pixels, so a result of 0 leaves no pixel that differs in
// value. A size mismatch is recorded as a failure but does not stop the loops, which run over the
// size of a.
float MaxDifference(const CPlane& a, const CPlane& b)
{
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    float worst = 0.0f;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            worst = std::max(worst, std::fabs(a.At(x, y) - b.At(x, y)));
    return worst;
}

// Pairs a label for failure traces with a factory. Tests need a new object each time because a
// fusion accumulates the pictures it is given; the caller of make owns the result and wraps it in
// a CRef.
struct Method {
    const char* name;
    std::function<CFusion*()> make;
};

// Built on the first call and shared by the tests. The names are more than labels: the last test
// compares against "dual-tree" to know how many rewrites to expect, so renaming that entry would
// break it.
const std::vector<Method>& Methods()
{
    static const std::vector<Method> methods = {
        {"laplace", [] { return static_cast<CFusion*>(new CFusionLaplace()); }},
        {"wavelet", [] { return static_cast<CFusion*>(new CFusionDWT()); }},
        {"dual-tree", [] { return static_cast<CFusion*>(new CFusionCDWT()); }},
    };
    return methods;
}

// Fuses the planes with a fresh object of the method; empty on failure.
CPlane Fuse(const Method& method, const std::vector<CPlane>& planes)
{
    // The CRef lets go of the fusion on return, while the returned plane keeps its own hold on its
    // buffer. The checks here are EXPECT because the ASSERT forms can only be used in functions
    // that return void.
    CRef<CFusion> fusion(method.make());
    EXPECT_TRUE(fusion->Init());
    for (const CPlane& plane : planes)
        EXPECT_EQ(fusion->AddPlane(plane), FUSION_OK);
    CPlane out;
    EXPECT_EQ(fusion->GetPlaneResult(out), FUSION_OK);
    return out;
}

// Refuses from the given call onward and counts every call it receives. The count is public so
// that a test can tell whether the fusion kept on reporting after it was told to stop.
class CStopAfter : public CProgressCallback {
public:
    explicit CStopAfter(int calls) : m_calls(calls) {}
    // The count goes up before the comparison: with m_calls 1 the very first report is refused,
    // with 3 the first two pass and the third is refused.
    bool OnProgress(int) override { return ++seen < m_calls; }
    // The copy takes over the limit but starts counting from zero.
    CProgressCallback* Clone() const override { return new CStopAfter(m_calls); }
    int seen = 0;

private:
    int m_calls;
};

}  // namespace

// A single picture makes the round trip through split and recomposition, so it must return within
// rounding error, here 0.001 on a 0 to 255 scale. Adding the same picture twice offers equal
// candidates everywhere, so neither selecting nor averaging may shift the result.
TEST(FusionMethods, OnePictureComesBackAndFusingItWithItselfChangesNothing)
{
    for (const Method& method : Methods()) {
        SCOPED_TRACE(method.name);
        const CPlane source = RandomPlane(256, 256, 11);
        const CPlane alone = Fuse(method, {source});
        EXPECT_LT(MaxDifference(alone, source), 1e-3f);
        const CPlane twice = Fuse(method, {source, source});
        EXPECT_LT(MaxDifference(twice, alone), 1e-3f);
        // The caller's plane is not touched by the fusion.
        EXPECT_EQ(MaxDifference(source, RandomPlane(256, 256, 11)), 0.0f);
    }
}

// Sides of 2 and 8 are below the size at which a plane is split, so no detail bands exist in which
// one picture could win. All of the plane is then base, and two pictures meet at their average:
// 100 and 200 give 150.
TEST(FusionMethods, PlanesTooSmallToSplitFuseToTheMean)
{
    for (const Method& method : Methods()) {
        for (int size : {2, 8}) {
            SCOPED_TRACE(std::string(method.name) + " " + std::to_string(size));
            const CPlane a = RandomPlane(size, size, 1), b = RandomPlane(size, size, 2);
            const CPlane fused = Fuse(method, {a, b});
            // Fatal, since the loops below read fused up to size and a smaller result would be
            // read out of bounds.
            ASSERT_EQ(fused.Width(), size);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    EXPECT_NEAR(fused.At(x, y), (a.At(x, y) + b.At(x, y)) / 2, 1e-3f);
        }
    }
}

TEST(FusionMethods, TheStrongerDetailWinsInEachRegion)
{
    // Left half textured in a, right half textured in b, flat elsewhere: the
    // fusion keeps the texture on both sides.
    const int n = 128;
    const CPlane texture = RandomPlane(n, n, 9);
    CPlane a, b;
    a.Create(n, n);
    b.Create(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // With n = 128, columns 0 to 63 of a and 64 to 127 of b carry the texture. The flat
            // value 128 lies about midway in the random range, so the textured and flat halves
            // have a similar mean and differ mainly in detail.
            a.At(x, y) = x < n / 2 ? texture.At(x, y) : 128.0f;
            b.At(x, y) = x >= n / 2 ? texture.At(x, y) : 128.0f;
        }
    for (const Method& method : Methods()) {
        SCOPED_TRACE(method.name);
        const CPlane fused = Fuse(method, {a, b});
        // Away from the seam and the periodic borders the texture is back.
        double error = 0, energy = 0;
        for (int y = 16; y < n - 16; ++y)
            for (int x = 0; x < n; ++x) {
                // Filters mix pixels across the seam at column 64 and, by wrapping, across the
                // borders. Skipping 16 pixels around both leaves columns 16 to 48 and 80 to 111,
                // in rows 16 to 111.
                if (std::abs(x - n / 2) < 16 || x < 16 || x >= n - 16)
                    continue;
                error += std::pow(fused.At(x, y) - texture.At(x, y), 2);
                energy += std::pow(texture.At(x, y) - 128.0f, 2);
            }
        // The bound is relative: the squared error must stay below 5% of the texture's own squared
        // deviation from 128 over the same pixels. A fusion that averaged the two halves would
        // keep only half of each deviation, an error of 25%, and fail.
        EXPECT_LT(error, 0.05 * energy);
    }
}

// The two steps answer a refusal differently: adding a picture gives FUSION_FAILED, composing
// gives FUSION_STOPPED.
TEST(FusionMethods, AStopRequestFailsTheStepAndKeepsTheCount)
{
    for (const Method& method : Methods()) {
        SCOPED_TRACE(method.name);
        CRef<CFusion> fusion(method.make());
        fusion->Init();
        CRef<CStopAfter> stop(new CStopAfter(1));
        fusion->SetProgressCallback(stop);
        const CPlane plane = RandomPlane(64, 64, 4);
        EXPECT_EQ(fusion->AddPlane(plane), FUSION_FAILED);
        EXPECT_EQ(fusion->GetImageCount(), 0);
        // Exactly one call shows two things: the fusion reports to this very object rather than to
        // a clone, and it stops asking after the first refusal.
        EXPECT_EQ(stop->seen, 1);

        // Without the callback the next picture starts the accumulation afresh.
        fusion->SetProgressCallback(nullptr);
        EXPECT_EQ(fusion->AddPlane(plane), FUSION_OK);
        CRef<CStopAfter> stopCompose(new CStopAfter(1));
        fusion->SetProgressCallback(stopCompose);
        CPlane out;
        EXPECT_EQ(fusion->GetPlaneResult(out), FUSION_STOPPED);
        // A stopped composition must not hand out a half-built plane.
        EXPECT_TRUE(out.IsEmpty());
    }
}

// Compares an unwatched fusion with two others, one watched throughout and one stopped in its
// second picture and then resumed. Each must reach the unwatched result without any tolerance, so
// both the reporting path and the undoing of a stopped picture have to reproduce the same
// arithmetic.
TEST(FusionMethods, ACallbackChangesNoCoefficientAndAStoppedPictureLeavesNoTrace)
{
    class CCounter : public CProgressCallback {
    public:
        explicit CCounter(int stopAt = 0) : m_stopAt(stopAt) {}
        // Refuses only the call numbered m_stopAt and accepts those before and after it. The
        // default 0 never matches, because the count is already 1 at the first comparison.
        bool OnProgress(int) override { return ++seen != m_stopAt; }
        CProgressCallback* Clone() const override { return new CCounter(m_stopAt); }
        int seen = 0;

    private:
        int m_stopAt;
    };
    const CPlane a = RandomPlane(128, 64, 5), b = RandomPlane(128, 64, 6);
    for (const Method& method : Methods()) {
        SCOPED_TRACE(method.name);
        const CPlane quiet = Fuse(method, {a, b});

        // Filtered line by line for the reports, the planes come out the same
        // to the last bit.
        CRef<CFusion> watched(method.make());
        watched->Init();
        CRef<CCounter> counter(new CCounter());
        watched->SetProgressCallback(counter);
        ASSERT_EQ(watched->AddPlane(a), FUSION_OK);
        // Drops the reports of the first picture, so that the number read below belongs to the
        // second picture alone.
        counter->seen = 0;
        ASSERT_EQ(watched->AddPlane(b), FUSION_OK);
        const int reports = counter->seen;
        CPlane out;
        ASSERT_EQ(watched->GetPlaneResult(out), FUSION_OK);
        EXPECT_EQ(MaxDifference(out, quiet), 0.0f);

        // Stopped late in the second picture, when most of its coefficients
        // exist: fusing it again afterwards gives what fusing it once gives.
        CRef<CFusion> stopped(method.make());
        stopped->Init();
        ASSERT_EQ(stopped->AddPlane(a), FUSION_OK);
        // Installed only after the first picture, so its count starts with the second. If that
        // picture makes 10 reports, the ninth is refused, when nearly all its work is done. The
        // method has to report at least twice per picture, since a stop number of 0 would never
        // refuse.
        stopped->SetProgressCallback(CRef<CProgressCallback>(new CCounter(reports - 1)));
        ASSERT_EQ(stopped->AddPlane(b), FUSION_FAILED);
        stopped->SetProgressCallback(nullptr);
        ASSERT_EQ(stopped->AddPlane(b), FUSION_OK);
        CPlane again;
        ASSERT_EQ(stopped->GetPlaneResult(again), FUSION_OK);
        EXPECT_EQ(MaxDifference(again, quiet), 0.0f);
        // Neither the reporting passes nor the stopped one touch the caller's planes.
        EXPECT_EQ(MaxDifference(a, RandomPlane(128, 64, 5)), 0.0f);
        EXPECT_EQ(MaxDifference(b, RandomPlane(128, 64, 6)), 0.0f);
    }
}

// Records the reported values to check their order and range. The sort check accepts repeated
// values but no step back.
TEST(FusionMethods, ProgressRunsFromStartToEnd)
{
    class CRecorder : public CProgressCallback {
    public:
        bool OnProgress(int value) override
        {
            values.push_back(value);
            return true;
        }
        CProgressCallback* Clone() const override { return new CRecorder(); }
        std::vector<int> values;
    };
    for (const Method& method : Methods()) {
        SCOPED_TRACE(method.name);
        CRef<CFusion> fusion(method.make());
        fusion->Init();
        CRef<CRecorder> recorder(new CRecorder());
        fusion->SetProgressCallback(recorder);
        const CPlane plane = RandomPlane(64, 64, 4);
        // Two rounds, because the second picture is merged into what the first one left, and its
        // progress must again end at 100 rather than carry on from the first run.
        for (int picture = 0; picture < 2; ++picture) {
            recorder->values.clear();
            ASSERT_EQ(fusion->AddPlane(plane), FUSION_OK);
            // Every picture's run reports rising values up to the whole range.
            ASSERT_FALSE(recorder->values.empty());
            EXPECT_TRUE(std::is_sorted(recorder->values.begin(), recorder->values.end()));
            EXPECT_EQ(recorder->values.back(), 100) << "picture " << picture;
        }
        // Composing reports within the range too.
        recorder->values.clear();
        CPlane out;
        ASSERT_EQ(fusion->GetPlaneResult(out), FUSION_OK);
        ASSERT_FALSE(recorder->values.empty());
        EXPECT_TRUE(std::is_sorted(recorder->values.begin(), recorder->values.end()));
        // Composing need not end on 100 exactly: a last value from 90 to 100 passes.
        EXPECT_LE(recorder->values.back(), 100);
        EXPECT_GE(recorder->values.back(), 90);
    }
}

// Only the width differs, 32 against 64, which is enough for a refusal. The count stays at 1, so
// the refused picture is not taken for a fused one.
TEST(FusionMethods, PicturesOfAnotherSizeAreRefused)
{
    for (const Method& method : Methods()) {
        SCOPED_TRACE(method.name);
        CRef<CFusion> fusion(method.make());
        fusion->Init();
        EXPECT_EQ(fusion->AddPlane(RandomPlane(64, 64, 1)), FUSION_OK);
        EXPECT_EQ(fusion->AddPlane(RandomPlane(32, 64, 1)), FUSION_FAILED);
        EXPECT_EQ(fusion->GetImageCount(), 1);
    }
}

// A plane is halved as long as its shorter side is at least 16. 1024 reaches 8 after 7 halvings;
// 2048 x 512 stops after 6, when 512 has become 8 and 2048 has become 32; 64 x 8 is not split at
// all, however wide it is.
TEST(LaplaceFusion, PyramidLevels)
{
    const struct {
        int w, h, levels, baseW, baseH;
    } cases[] = {
        {1024, 1024, 7, 8, 8}, {2048, 512, 6, 32, 8}, {16, 16, 1, 8, 8}, {8, 8, 0, 8, 8}, {64, 8, 0, 64, 8},
    };
    for (const auto& c : cases) {
        // Lives on the stack, so it must not be put into a CRef, which would delete it once the
        // count reached zero.
        CFusionLaplace fusion;
        fusion.Init();
        CPlane plane;
        plane.Create(c.w, c.h);
        ASSERT_EQ(fusion.AddPlane(plane), FUSION_OK);
        int levels = 0, w = c.w, h = c.h;
        const CFusionLaplace::CPyramid* node = fusion.GetPyramid().Get();
        // Walks from the finest level to the base, the one node without a next. Level count and
        // expected size move on together with the node, so after the loop they describe the base.
        // The node pointers are borrowed from the fusion and hold only while it lives.
        for (; node->next; node = node->next, ++levels, w /= 2, h /= 2) {
            EXPECT_EQ(node->plane.Width(), w);
            EXPECT_EQ(node->plane.Height(), h);
            EXPECT_EQ(node->next->previous, node);
        }
        EXPECT_EQ(levels, c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(node->plane.Width(), c.baseW);
        EXPECT_EQ(node->plane.Height(), c.baseH);
    }
}

TEST(LaplaceFusion, ThreeTapKernelAlsoInvertsAndReducedCopiesKeepCoarseLevels)
{
    CFusionLaplace fusion;
    fusion.Init();
    // An unknown kernel number leaves the current one in place, which the next check finds to be
    // 1.
    fusion.SetKernel(7);  // ignored
    EXPECT_EQ(fusion.GetKernel(), 1);
    fusion.SetKernel(0);
    const CPlane source = RandomPlane(64, 64, 3);
    ASSERT_EQ(fusion.AddPlane(source), FUSION_OK);

    // Levels are numbered from 1, the full size. Starting at level 2 drops the finest level, so
    // the copy of a 64 pixel pyramid begins at 32 pixels, keeps the kernel and has a new head with
    // nothing before it.
    CRef<CFusion> reduced(fusion.CreateReduced(2));
    ASSERT_TRUE(reduced);
    auto* coarse = static_cast<CFusionLaplace*>(reduced.Get());
    EXPECT_EQ(coarse->GetKernel(), 0);
    EXPECT_EQ(coarse->GetPyramid()->plane.Width(), 32);
    EXPECT_EQ(coarse->GetPyramid()->previous, nullptr);
    // Both ends of the range are refused with a null pointer: 0 lies below the first level, and 9
    // lies beyond a 64 pixel plane, which halves only three times before reaching 8.
    EXPECT_EQ(fusion.CreateReduced(0), nullptr);
    EXPECT_EQ(fusion.CreateReduced(9), nullptr);

    CPlane out;
    // Composed after the reduced copy was made, so this also shows that reducing left the original
    // pyramid intact.
    ASSERT_EQ(fusion.GetPlaneResult(out), FUSION_OK);
    EXPECT_LT(MaxDifference(out, source), 1e-3f);
}

// The approximation measures the plane's size divided by 2 to the power of levels: 1024 x 512 with
// 6 levels gives 16 x 8. The region expected in the table covers at least that much and never
// exceeds the plane.
TEST(WaveletFusion, BaseRegionCoversTheApproximation)
{
    const struct {
        int w, h, levels, baseW, baseH;
    } cases[] = {
        {1024, 1024, 7, 16, 16},  // twice the 8 x 8 approximation
        {1024, 512, 6, 16, 16},   // also covers the coarsest band below the 16 x 8 approximation
        {2048, 512, 6, 32, 16},   // as wide as the 32 x 8 approximation
        {8, 8, 0, 8, 8},          // nothing split: all of it is base
        {64, 8, 0, 64, 8},
    };
    for (const auto& c : cases) {
        int w0 = 0, h0 = 0;
        DwtBaseRegion(c.w, c.h, c.levels, 16, w0, h0);
        EXPECT_EQ(w0, c.baseW) << c.w << "x" << c.h;
        EXPECT_EQ(h0, c.baseH) << c.w << "x" << c.h;
    }
}

// Runs the plain and the dual-tree transform on the same sources and inverts both. The shorter
// side decides the depth: 256 x 64 splits 3 times, until 64 has become 8.
TEST(WaveletFusion, TransformsSplitToTheMinimumBandAndInvert)
{
    CDwt transform;
    CWaveletFarras farras;
    CWaveletKingsbury kingsbury;
    const struct {
        int w, h, levels;
    } cases[] = {{1024, 1024, 7}, {256, 64, 3}, {8, 8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const CPlane source = RandomPlane(c.w, c.h, 5);
        // The forward transform overwrites the plane it is given, so it works on a clone and the
        // source stays available for comparison.
        CPlane plane = source.Clone();
        CDwtSet set;
        ASSERT_EQ(transform.Forward(set, plane, farras, farras, 16, 16), 0);
        EXPECT_EQ(set.levels, c.levels);
        EXPECT_EQ(set.plane.Buffer(), plane.Buffer());  // in place
        CPlane back;
        ASSERT_EQ(transform.Inverse(back, set, farras, farras), 0);
        EXPECT_LT(MaxDifference(back, source), 1e-3f);

        // A new clone is needed, because the first one now holds coefficients instead of pixels.
        CPlane dual = source.Clone();
        CDualTreeSet trees;
        ASSERT_EQ(transform.ForwardDualTree(trees, dual, kingsbury, kingsbury, 16, 16), 0);
        EXPECT_EQ(trees[1].levels, c.levels);
        // The four trees differ: each pair of filters sees the plane its own way.
        if (c.levels > 0) {
            EXPECT_GT(MaxDifference(trees[0].planes[1], trees[1].planes[0]), 1.0f);
        }
        ASSERT_EQ(transform.InverseDualTree(back, trees, kingsbury, kingsbury), 0);
        EXPECT_LT(MaxDifference(back, source), 1e-3f);
    }
}

TEST(WaveletFusion, ReducedCopiesKeepTheCoarseLevels)
{
    CFusionDWT dwt;
    CFusionCDWT cdwt;
    // The stack objects are used through plain base pointers and never handed to a CRef. Both
    // methods must refuse the same levels, one below the first and one past the coarsest.
    for (CFusion* fusion : {static_cast<CFusion*>(&dwt), static_cast<CFusion*>(&cdwt)}) {
        fusion->Init();
        ASSERT_EQ(fusion->AddPlane(RandomPlane(64, 64, 8)), FUSION_OK);  // 3 levels
        EXPECT_EQ(fusion->CreateReduced(0), nullptr);
        EXPECT_EQ(fusion->CreateReduced(5), nullptr);
    }
    CRef<CFusion> same(dwt.CreateReduced(1)), coarse(dwt.CreateReduced(2));
    // These references point into the fusion objects, so dwt and the CRef named coarse must
    // outlive them.
    const CDwtSet& whole = dwt.GetAccumulated();
    const CDwtSet& half = static_cast<CFusionDWT*>(coarse.Get())->GetAccumulated();
    EXPECT_EQ(static_cast<CFusionDWT*>(same.Get())->GetAccumulated().levels, 3);
    EXPECT_EQ(half.levels, 2);
    ASSERT_EQ(half.plane.Width(), 32);
    // Position (3, 4) lies in the top left quarter that the reduced copy keeps, so the same
    // coordinates name the same coefficient in both. The copy's value is divided by the level
    // number given to CreateReduced, 2 here and 3 for the dual tree below.
    EXPECT_FLOAT_EQ(half.plane.At(3, 4), whole.plane.At(3, 4) / 2);

    CRef<CFusion> coarseTrees(cdwt.CreateReduced(3));
    const CDualTreeSet& trees = static_cast<CFusionCDWT*>(coarseTrees.Get())->GetAccumulated();
    // Starting at level 3 drops two of the three levels: one is left, and the width goes from 64
    // to 64 / 4 = 16.
    EXPECT_EQ(trees[1].levels, 1);
    EXPECT_EQ(trees[1].planes[1].Width(), 16);
    EXPECT_FLOAT_EQ(trees[1].planes[1].At(2, 2), cdwt.GetAccumulated()[1].planes[1].At(2, 2) / 3);
}

// Coefficients kept only where the picture's reconstruction reads them give
// that part of the result to the bit, from padded planes and from planes of
// only the picture's rows; pictures far smaller than their planes wrap the
// filters' reach around the bands' ends.
TEST(WaveletFusion, DualTreeKeptForThePictureAloneGivesItsPartToTheBit)
{
    const struct {
        int planeWidth, planeHeight, width, height, pictures;
    } cases[] = {
        {64, 64, 64, 64, 3},     {64, 64, 33, 17, 3},   {128, 32, 65, 31, 2},    {256, 128, 129, 100, 4},
        {512, 64, 300, 33, 3},   {16, 16, 9, 3, 2},     {128, 128, 1, 1, 2},     {256, 256, 200, 130, 1},
        {1024, 32, 1000, 17, 2}, {32, 512, 20, 257, 3}, {128, 256, 128, 255, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.planeWidth << "x" << c.planeHeight
                                        << ", " << c.pictures << " pictures");
        // The first object keeps every coefficient and serves as the reference. The second knows
        // the picture's area but still gets full planes; the third gets planes with only the
        // picture's rows.
        CFusionCDWT whole, part, rows;
        whole.Init();
        part.Init();
        rows.Init();
        // The result tells whether planes of only the picture's rows are accepted, which needs the
        // picture to fill at least half of the plane's height. 17 rows of 64 do not (34 < 64),
        // while 257 of 512 do (514 >= 512).
        EXPECT_EQ(part.SetPictureArea(c.width, c.height, c.planeWidth, c.planeHeight), 2 * c.height >= c.planeHeight);
        const bool rowsOnly = rows.SetPictureArea(c.width, c.height, c.planeWidth, c.planeHeight);
        for (int k = 0; k < c.pictures; ++k) {
            // The rows below the picture's repeat them, as the picture's
            // planes have them.
            const CPlane picture = RandomPlane(c.planeWidth, c.height, 40 + static_cast<unsigned>(k));
            CPlane padded;
            padded.Create(c.planeWidth, c.planeHeight);
            for (int y = 0; y < c.planeHeight; ++y)
                std::copy_n(picture.RowPtr(y < c.height ? y : MarginSource(y, c.height, c.planeHeight)), c.planeWidth,
                            padded.RowPtr(y));
            ASSERT_EQ(whole.AddPlane(padded), FUSION_OK);
            ASSERT_EQ(part.AddPlane(padded), FUSION_OK);
            if (rowsOnly) {
                ASSERT_EQ(rows.AddPlane(picture), FUSION_OK);
            }
        }
        CPlane expected;
        ASSERT_EQ(whole.GetPlaneResult(expected), FUSION_OK);
        for (CFusionCDWT* fusion : {&part, &rows}) {
            // This object was given no pictures when rows-only planes are not accepted, so it has
            // no result to compare.
            if (fusion == &rows && !rowsOnly)
                continue;
            CPlane got;
            ASSERT_EQ(fusion->GetPlaneResult(got), FUSION_OK);
            ASSERT_EQ(got.Width(), c.width);
            ASSERT_EQ(got.Height(), c.height);
            int differing = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    differing += std::memcmp(&got.At(x, y), &expected.At(x, y), sizeof(float)) != 0;
            EXPECT_EQ(differing, 0) << (fusion == &rows ? "rows only" : "padded");
            // An object that kept only part of its coefficients cannot supply a reduced copy, not
            // even from level 1.
            EXPECT_EQ(fusion->CreateReduced(1), nullptr);
            // Composing used the kept coefficients up: a picture after it
            // is refused rather than merged into nothing.
            EXPECT_EQ(fusion->AddPlane(RandomPlane(c.planeWidth, c.planeHeight, 1)), FUSION_FAILED);
        }
    }
}

TEST(FusionMethods, APictureAddedAfterTheResultLeavesTheCallersResultAlone)
{
    for (const Method& method : Methods()) {
        SCOPED_TRACE(method.name);
        CRef<CFusion> fusion(method.make());
        ASSERT_TRUE(fusion->Init());
        ASSERT_EQ(fusion->AddPlane(RandomPlane(64, 64, 1)), FUSION_OK);
        ASSERT_EQ(fusion->AddPlane(RandomPlane(64, 64, 2)), FUSION_OK);
        CPlane result;
        ASSERT_EQ(fusion->GetPlaneResult(result), FUSION_OK);
        // A deep copy is needed as the reference: a plain copy would share the buffer and change
        // along with the result.
        const CPlane kept = result.Clone();
        // The return value is left unchecked on purpose: whether the method accepts or refuses
        // another picture, the plane already handed out must not change.
        fusion->AddPlane(RandomPlane(64, 64, 3));
        EXPECT_EQ(MaxDifference(result, kept), 0.0f);
    }
}

// A caller that can write a picture again hands its planes over with a way to
// do so: every method gives the same bits as from copies, whether it asks for
// the picture again or not, and a plane that others still see stays as it was.
TEST(FusionMethods, PlanesTakenWithARewriteGiveTheSameResult)
{
    const std::vector<CPlane> pictures = {RandomPlane(64, 32, 4), RandomPlane(64, 32, 5), RandomPlane(64, 32, 6)};
    for (const Method& method : Methods()) {
        SCOPED_TRACE(method.name);
        const CPlane expected = Fuse(method, pictures);
        CRef<CFusion> fusion(method.make());
        ASSERT_TRUE(fusion->Init());
        // Counts how often a method asks for a picture again. For the dual tree the three pictures
        // give 0 + 1 + 0: the first needs no second reading, the second is rewritten, and the
        // third is still shared with the test.
        int rewrites = 0;
        for (size_t i = 0; i < pictures.size(); ++i) {
            // Captures the loop index by reference, so it is valid only during its own iteration
            // and TakePlane must not keep it for later.
            const std::function<void(CPlane&)> rewrite = [&](CPlane& target) {
                ++rewrites;
                for (int y = 0; y < target.Height(); ++y)
                    for (int x = 0; x < target.Width(); ++x)
                        target.At(x, y) = pictures[i].At(x, y);
            };
            CPlane plane = pictures[i].Clone();
            // The last picture's plane is still seen by the test.
            const CPlane seen = i + 1 == pictures.size() ? plane : CPlane();
            ASSERT_EQ(fusion->TakePlane(plane, rewrite), FUSION_OK);
            // The plane has been moved into the fusion, so the caller's handle must come back
            // empty.
            EXPECT_TRUE(plane.IsEmpty());
            if (!seen.IsEmpty()) {
                EXPECT_EQ(MaxDifference(seen, pictures[i]), 0.0f);
            }
        }
        CPlane out;
        ASSERT_EQ(fusion->GetPlaneResult(out), FUSION_OK);
        EXPECT_EQ(MaxDifference(out, expected), 0.0f);
        // The dual tree reads each later picture twice, from the plane it
        // has taken over: the one still seen elsewhere is not rewritten.
        EXPECT_EQ(rewrites, std::string(method.name) == "dual-tree" ? 1 : 0);
    }
}
