// The auto-focus engine: its measurement arithmetic, the climb over lens
// positions, and whole searches over a fake lens.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "FakeBus.h"

namespace {

TEST(MirelAutoFocus, MeasureTakesAtLeastNineLargest)
{
    // 20 x 20: k = 16 * 16 / 100 = 2, raised to 9.
    std::vector<int> filtered(20 * 20, 0);
    for (int i = 0; i < 12; ++i)
        filtered[(2 + i) * 20 + 5] = 100 + i;  // inner samples
    filtered[0] = 100000;                      // border: never counted
    EXPECT_EQ(mirel_focus::Measure(filtered, 20, 20), (103 + 111) * 9 / 2 / 9);
    // 40 x 40: k = 36 * 36 / 100 = 12.
    std::vector<int> large(40 * 40, 0);
    for (int i = 0; i < 12; ++i)
        large[(2 + i) * 40 + 5] = 24;
    EXPECT_EQ(mirel_focus::Measure(large, 40, 40), 24);
    EXPECT_EQ(mirel_focus::Measure(std::vector<int>(9, 1), 3, 3), 0);  // nothing inside
}

TEST(MirelAutoFocus, MedianAndNormaliser)
{
    std::vector<int> block(10 * 10, 50);
    block[5 * 10 + 5] = 255;  // a hot pixel
    mirel_focus::MedianFilter(block, 10, 10);
    EXPECT_EQ(block[5 * 10 + 5], 50);
    // Flat 50: t = (50 + 150) / 4 = 50, nothing above it, d = 50 / 1.
    EXPECT_EQ(mirel_focus::Normaliser(block, 10, 10), 3 * 50 - 82);
    EXPECT_EQ(mirel_focus::Normaliser(std::vector<int>(100, 20), 10, 10), 23);  // dark
    EXPECT_EQ(mirel_focus::Normaliser(std::vector<int>(16, 200), 4, 4), 23);    // no inner samples
}

TEST(MirelAutoFocus, FiltersOnAStep)
{
    // A vertical edge from 0 to 100 between columns 4 and 5.
    const int w = 10, h = 8;
    std::vector<int> block(w * h);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            block[i * w + j] = j >= 5 ? 100 : 0;
    const std::vector<int> sobel = mirel_focus::Filter(block, w, h, 0);
    EXPECT_EQ(sobel[3 * w + 4], 400);
    EXPECT_EQ(sobel[3 * w + 2], 0);
    const std::vector<int> laplace = mirel_focus::Filter(block, w, h, 1);
    EXPECT_EQ(laplace[3 * w + 5], 600);  // |6 W - 6 C|
    EXPECT_EQ(laplace[3 * w + 4], 0);
    const std::vector<int> deviation = mirel_focus::Filter(block, w, h, 2);
    // Interior: 8 x 6 samples, half of them 100: mean 2400 / 49 = 48.
    EXPECT_EQ(deviation[3 * w + 2], 5 * 48);
    EXPECT_EQ(deviation[3 * w + 7], 5 * 52);
    EXPECT_EQ(deviation[0], 0);
}

TEST(MirelAutoFocus, ClimbSteps)
{
    CMirelAutoFocus focus;
    focus.ResetSearch(0);
    // Rising measures: steps of 32 from the range minimum.
    const int rising[] = {100, 110, 120};
    int expected = 0;
    for (int u : rising) {
        EXPECT_EQ(focus.GetCurPos(), expected);
        focus.SearchStep(u, 500);
        expected += 32;
    }
    EXPECT_EQ(focus.GetCurPos(), 96);
    EXPECT_EQ(focus.GetStep(), 32);
    // A fall by more than a quarter: back the other way with step 4.
    focus.SearchStep(60, 500);
    EXPECT_EQ(focus.GetStep(), 4);
    EXPECT_EQ(focus.GetDirection(), -1);
    EXPECT_EQ(focus.GetBestPos(), 64);
    EXPECT_EQ(focus.GetCurPos(), 60);

    // A jump by more than a quarter after the first measure also takes step 4.
    CMirelAutoFocus jump;
    jump.ResetSearch(0);
    jump.SearchStep(100, 500);
    jump.SearchStep(200, 500);
    EXPECT_EQ(jump.GetStep(), 4);
    EXPECT_EQ(jump.GetCurPos(), 36);

    // The range holds the next position and turns the direction.
    CMirelAutoFocus edge;
    edge.SetRange(0, 40);
    edge.ResetSearch(0);
    edge.SearchStep(100, 500);
    edge.SearchStep(110, 500);
    EXPECT_EQ(edge.GetCurPos(), 40);
    EXPECT_EQ(edge.GetDirection(), -1);

    // Continuous mode: at step 1 with a low focus level the search starts
    // anew; one-shot mode stays at step 1.
    for (int mode : {0, 1}) {
        CMirelAutoFocus track;
        track.SetMode(mode);
        track.ResetSearch(0);
        for (int u : {100, 10, 5, 5})
            track.SearchStep(u, 500);
        EXPECT_EQ(track.GetStep(), mode ? 32 : 1) << mode;
    }
}

// A picture of vertical bars whose contrast falls with the lens's distance
// from `peak`: every filter finds its sharpest picture there.
struct FakeLensScene {
    int width = 64;
    int height = 48;
    int peak = 100;

    std::vector<uint8_t> Frame(int lens) const
    {
        const double amplitude = 100.0 * 24.0 / (24.0 + std::abs(lens - peak));
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int v = static_cast<int>(120 + ((x / 4) % 2 ? amplitude : -amplitude));
                uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
                p[3] = 255;
            }
        return pixels;
    }
};

// Feeds frames of the lens's current position until the search settles.
void FeedUntilSettled(CMirelAutoFocus& focus, CFakeProperty& property, const FakeLensScene& scene)
{
    for (int i = 0; i < 20000 && focus.IsRunning(); ++i) {
        const std::vector<uint8_t> frame = scene.Frame(property.Lens());
        focus.PushFrame(frame.data());
        Sleep(2);
    }
}

TEST(MirelAutoFocus, SearchEndsAtTheSharpestPosition)
{
    for (int filter = 0; filter < 3; ++filter) {
        SCOPED_TRACE(filter);
        CFakeProperty property;
        FakeLensScene scene;
        property.SetRegion(scene.width, scene.height);
        CMirelAutoFocus& focus = *property.GetAutoFocus();
        ASSERT_EQ(property.SetAutoFocusFilterType(filter), mirel::kOk);
        ASSERT_EQ(property.SetOperatorBlock(4, 4, 40, 30), mirel::kOk);
        focus.AttachProperty(&property);
        ASSERT_EQ(property.StartAutoFocus(), mirel::kOk);
        FeedUntilSettled(focus, property, scene);
        ASSERT_FALSE(focus.IsRunning());
        property.StopAutoFocus();
        EXPECT_EQ(property.Lens(), scene.peak);
        int position = -1, level = -1;
        property.GetAutoFocusCurPos(&position);
        EXPECT_EQ(position, scene.peak);
        property.GetAutoFocusLevel(&level);
        EXPECT_GT(level, 0);
    }
}

// The same search through a playing device: frames go from the bus through
// the image to the engine.
TEST(MirelAutoFocus, SearchOnAPlayingCamera)
{
    FakeLensScene scene;
    CFakeDevice device(scene.width, scene.height, 4);
    CFakeProperty& property = device.m_property;
    device.frameSource = [&](uint8_t* raw) {
        const std::vector<uint8_t> frame = scene.Frame(property.Lens());
        for (size_t i = 0; i < frame.size() / 4; ++i)
            std::memcpy(raw + 3 * i, &frame[4 * i], 3);
    };
    device.OpenCamera(0);
    ASSERT_EQ(property.SetOperatorBlock(4, 4, 40, 30), mirel::kOk);
    ASSERT_EQ(device.Play(), 1);
    ASSERT_EQ(property.StartAutoFocus(), mirel::kOk);
    CMirelAutoFocus& focus = *property.GetAutoFocus();
    for (int i = 0; i < 3000 && focus.IsRunning(); ++i)
        Sleep(10);
    EXPECT_FALSE(focus.IsRunning());
    property.StopAutoFocus();
    EXPECT_EQ(property.Lens(), scene.peak);

    // Paused: no frames come, and stopping a new search still returns.
    ASSERT_EQ(device.Pause(), 1);
    property.StartAutoFocus();
    Sleep(150);
    property.StopAutoFocus();
    EXPECT_FALSE(focus.IsRunning());
    ASSERT_EQ(device.Stop(), 1);
}

TEST(MirelAutoFocus, StopSearchWithoutFramesReturns)
{
    CFakeProperty property;
    property.SetRegion(64, 48);
    CMirelAutoFocus& focus = *property.GetAutoFocus();
    focus.AttachProperty(&property);
    property.StartAutoFocus();
    ASSERT_TRUE(focus.IsRunning());
    Sleep(150);  // the worker now waits for a sample that never comes
    property.StopAutoFocus();
    EXPECT_FALSE(focus.IsRunning());
    // A second search after the first can start and stop again.
    property.StartAutoFocus();
    property.StopAutoFocus();
    EXPECT_FALSE(focus.IsRunning());
}

TEST(MirelAutoFocus, PropertyGoesWhileSearching)
{
    auto* property = new CFakeProperty;
    property->SetRegion(64, 48);
    property->GetAutoFocus()->AttachProperty(property);
    property->StartAutoFocus();
    Sleep(150);
    delete property;  // shuts the engine down; must not wait for a frame
    SUCCEED();
}

TEST(MirelAutoFocus, BlockOutsideTheFrameIsNotSampled)
{
    CFakeProperty property;
    FakeLensScene scene;
    property.SetRegion(scene.width, scene.height);
    CMirelAutoFocus& focus = *property.GetAutoFocus();
    // Sampling starts one column right of x: the block's last column is
    // x + 30 = 64, just past the frame's last one.
    ASSERT_EQ(property.SetOperatorBlock(scene.width - 30, 0, 30, 30), mirel::kOk);
    focus.AttachProperty(&property);
    property.StartAutoFocus();
    int sampled = 0;
    // Frames until the worker has asked four times (a lens move each tenth
    // of a second; on a loaded machine later), within a hang guard.
    for (int i = 0; i < 4000 && property.LensWrites() < 4; ++i) {
        const std::vector<uint8_t> frame = scene.Frame(property.Lens());
        sampled += focus.PushFrame(frame.data());
        Sleep(5);
    }
    EXPECT_EQ(sampled, 0);
    EXPECT_GE(property.LensWrites(), 2);  // the worker kept asking
    EXPECT_EQ(focus.GetLevel(), 0);
    property.StopAutoFocus();
}

}  // namespace
