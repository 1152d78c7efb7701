#include "measure/imaging/fusion/FusionImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const int kMethods[] = {CFusionImage::METHOD_LAPLACE, CFusionImage::METHOD_DWT, CFusionImage::METHOD_CDWT};

size_t RowsOf24(int width) { return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4; }

std::vector<unsigned char> Fill(int width, int height, int bytesPerPixel, unsigned char b0, unsigned char b1,
                                unsigned char b2)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * bytesPerPixel, 0x5A);
    for (size_t i = 0; i < pixels.size(); i += bytesPerPixel) {
        pixels[i] = b0;
        pixels[i + 1] = b1;
        pixels[i + 2] = b2;
    }
    return pixels;
}

// A colour scene with texture at every scale the fusion splits into.
std::vector<unsigned char> TexturedScene(int n)
{
    std::mt19937 random(21);
    std::uniform_int_distribution<int> value(0, 255);
    std::vector<float> noise(static_cast<size_t>(n) * n * 3);
    for (float& v : noise)
        v = static_cast<float>(value(random));
    std::vector<unsigned char> scene(static_cast<size_t>(n) * n * 4, 255);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c) {
                // Fine noise over a coarse pattern, kept inside the byte range.
                const float coarse = 60.0f * std::sin(x * 0.09f + c) * std::cos(y * 0.07f - c);
                const float fine = 0.5f * (noise[(static_cast<size_t>(y) * n + x) * 3 + c] - 128.0f);
                scene[(static_cast<size_t>(y) * n + x) * 4 + c] = static_cast<unsigned char>(128.0f + coarse + fine);
            }
    return scene;
}

// The scene seen out of focus where blurLeft says: a 7 x 7 box blur.
std::vector<unsigned char> BlurHalf(const std::vector<unsigned char>& scene, int n, bool blurLeft)
{
    std::vector<unsigned char> out = scene;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if ((x < n / 2) != blurLeft)
                continue;
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx) {
                        const int sx = std::min(std::max(x + dx, 0), n - 1);
                        const int sy = std::min(std::max(y + dy, 0), n - 1);
                        sum += scene[(static_cast<size_t>(sy) * n + sx) * 4 + c];
                    }
                out[(static_cast<size_t>(y) * n + x) * 4 + c] = static_cast<unsigned char>(sum / 49);
            }
        }
    return out;
}

// Sum of squared differences to the right and below, over columns [x0, x1).
double GradientEnergy(const std::vector<unsigned char>& picture, int n, int x0, int x1)
{
    double energy = 0;
    for (int y = 0; y + 1 < n; ++y)
        for (int x = x0; x < x1 && x + 1 < n; ++x)
            for (int c = 0; c < 3; ++c) {
                const double p = picture[(static_cast<size_t>(y) * n + x) * 4 + c];
                const double right = picture[(static_cast<size_t>(y) * n + x + 1) * 4 + c];
                const double below = picture[(static_cast<size_t>(y + 1) * n + x) * 4 + c];
                energy += (right - p) * (right - p) + (below - p) * (below - p);
            }
    return energy;
}

double RmsDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int n, int x0, int x1)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < n; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c, ++count) {
                const double d =
                    double(a[(static_cast<size_t>(y) * n + x) * 4 + c]) - b[(static_cast<size_t>(y) * n + x) * 4 + c];
                sum += d * d;
            }
    return std::sqrt(sum / count);
}

}  // namespace

TEST(FusionImage, PlaneSizesAreTheNextPowersOfTwo)
{
    const struct {
        int w, h, planeW, planeH;
        bool ok;
    } cases[] = {
        {1000, 600, 1024, 1024, true},   {1, 1, 2, 2, true},  {16, 17, 16, 32, true},
        {2048, 1536, 2048, 2048, true},  {0, 5, 0, 0, false}, {5, -1, 0, 0, false},
        {1 << 20, 1 << 20, 0, 0, false},
    };
    for (const auto& c : cases) {
        CFusionImage fusion;
        EXPECT_EQ(fusion.SetSize(c.w, c.h), c.ok) << c.w << "x" << c.h;
        EXPECT_EQ(fusion.GetPlaneWidth(), c.planeW);
        EXPECT_EQ(fusion.GetPlaneHeight(), c.planeH);
    }
}

TEST(FusionImage, ColourConversionBothWays)
{
    const struct {
        unsigned char in, out;
        float y, cb, cr;
    } cases[] = {
        {0, 0, 16.0f, 128.0f, 128.0f},
        {255, 255, 234.999865f, 128.0f, 128.000255f},
    };
    for (int method : kMethods)
        for (const auto& c : cases) {
            SCOPED_TRACE("method " + std::to_string(method) + " grey " + std::to_string(c.in));
            const int w = 5, h = 3;
            std::vector<unsigned char> picture = Fill(w, h, 4, c.in, c.in, c.in);
            CFusionImage fusion;
            ASSERT_TRUE(fusion.SetMethod(method));
            ASSERT_TRUE(fusion.SetSize(w, h));
            fusion.AddImage(32, picture.data());
            fusion.AddImage(32, picture.data());
            std::vector<unsigned char> out(picture.size(), 0x77);
            fusion.GetResult(32, out.data());
            for (size_t i = 0; i < out.size(); i += 4) {
                EXPECT_EQ(out[i], c.out);
                EXPECT_EQ(out[i + 1], c.out);
                EXPECT_EQ(out[i + 2], c.out);
                EXPECT_EQ(out[i + 3], 0x77);  // the fourth byte is left alone
            }

            CFusionImage planes;
            planes.SetMethod(method);
            planes.SetSize(w, h);
            planes.AddImage(32, picture.data());
            std::vector<float> y(w * h), cb(w * h), cr(w * h);
            planes.GetPlanesFloat(y.data(), cb.data(), cr.data());
            EXPECT_NEAR(y[7], c.y, 1e-4f);
            EXPECT_NEAR(cb[7], c.cb, 1e-4f);
            EXPECT_NEAR(cr[7], c.cr, 1e-4f);
        }
}

TEST(FusionImage, BytePositionsKeepTheirColour)
{
    // b0 is weighted as red and b2 as blue both ways, so pure colours come
    // back in place.
    const unsigned char colours[][3] = {{200, 30, 40}, {10, 220, 60}, {20, 50, 230}};
    for (const auto& colour : colours) {
        std::vector<unsigned char> picture = Fill(4, 4, 4, colour[0], colour[1], colour[2]);
        CFusionImage fusion;
        fusion.SetSize(4, 4);
        fusion.AddImage(32, picture.data());
        std::vector<unsigned char> out(picture.size());
        fusion.GetResult(32, out.data());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], colour[c], 2) << "byte " << c;
    }
}

TEST(FusionImage, AnEmptySeriesGivesTheZeroPlanesColour)
{
    CFusionImage fusion;
    fusion.SetSize(3, 2);
    std::vector<unsigned char> out(RowsOf24(3) * 2, 0xEE);
    fusion.GetResult(24, out.data());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const unsigned char* p = &out[y * RowsOf24(3) + x * 3];
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[1], 136);
            EXPECT_EQ(p[2], 0);
        }
}

TEST(FusionImage, RowPaddingIsNeitherReadNorWritten)
{
    const int w = 3, h = 4;  // 9 bytes of pixels in each 12-byte row
    const size_t stride = RowsOf24(w);
    std::vector<unsigned char> clean(stride * h, 0), dirty(stride * h, 0xFF);
    std::mt19937 random(2);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 3; ++i)
            clean[y * stride + i] = dirty[y * stride + i] = static_cast<unsigned char>(random());
    std::vector<unsigned char> fromClean(stride * h, 0xAB), fromDirty(stride * h, 0xAB);
    for (auto* run : {&clean, &dirty}) {
        CFusionImage fusion;
        fusion.SetSize(w, h);
        fusion.AddImage(24, run->data());
        fusion.GetResult(24, (run == &clean ? fromClean : fromDirty).data());
    }
    EXPECT_EQ(fromClean, fromDirty);
    for (int y = 0; y < h; ++y)
        for (size_t i = w * 3; i < stride; ++i)
            EXPECT_EQ(fromClean[y * stride + i], 0xAB);
}

// A series of copies of one picture has nothing to choose between: every
// method gives the picture back, every byte, through the colour planes (as
// 32-bit and as 24-bit rows) and through the 8-bit planes alike.
TEST(FusionImage, CopiesOfOnePictureFuseToThatPicture)
{
    const int n = 40;  // not a power of two: padded planes
    const std::vector<unsigned char> scene = TexturedScene(n);
    const size_t pitch = RowsOf24(n);
    std::vector<unsigned char> rows(pitch * n, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            std::memcpy(&rows[pitch * y + 3 * x], &scene[(static_cast<size_t>(y) * n + x) * 4], 3);
    std::vector<unsigned char> planes[3];
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < scene.size(); i += 4)
            planes[c].push_back(scene[i + c]);
    for (int method : kMethods)
        for (int copies : {1, 2, 5}) {
            SCOPED_TRACE("method " + std::to_string(method) + ", " + std::to_string(copies) + " copies");
            std::vector<unsigned char> bgra(scene.size());
            ASSERT_TRUE(FuseBgraPictures(
                method, n, n, copies, [&](int) { return scene.data(); }, bgra.data()));
            for (size_t i = 0; i < scene.size(); i += 4)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(bgra[i + c], scene[i + c]) << "pixel " << i / 4 << " byte " << c;

            std::vector<unsigned char> bitmap(rows.size(), 0);
            ASSERT_EQ(FuseBitmapRows(
                          method, n, n, copies, [&](int) { return rows.data(); }, bitmap.data()),
                      copies);
            EXPECT_EQ(bitmap, rows);

            CFusionImage fusion;
            ASSERT_TRUE(fusion.SetMethod(method));
            ASSERT_TRUE(fusion.SetSize(n, n));
            for (int i = 0; i < copies; ++i)
                fusion.AddPlanes8(planes[0].data(), planes[1].data(), planes[2].data());
            std::vector<unsigned char> back[3];
            for (auto& plane : back)
                plane.assign(planes[0].size(), 0);
            fusion.GetPlanes8(back[0].data(), back[1].data(), back[2].data());
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(back[c], planes[c]) << "plane " << c;
        }
}

TEST(FusionImage, EachHalfComesFromThePictureWhereItIsSharp)
{
    const int n = 256;
    const std::vector<unsigned char> scene = TexturedScene(n);
    const std::vector<unsigned char> leftBlurred = BlurHalf(scene, n, true);
    const std::vector<unsigned char> rightBlurred = BlurHalf(scene, n, false);
    const double sharpLeft = GradientEnergy(scene, n, 0, n / 2);
    const double sharpRight = GradientEnergy(scene, n, n / 2, n);
    // The blur must matter for the test to mean anything.
    ASSERT_LT(GradientEnergy(leftBlurred, n, 0, n / 2), 0.5 * sharpLeft);

    for (int method : kMethods) {
        SCOPED_TRACE("method " + std::to_string(method));
        std::vector<unsigned char> fused(scene.size());
        const unsigned char* series[] = {leftBlurred.data(), rightBlurred.data()};
        ASSERT_TRUE(FuseBgraPictures(method, n, n, series, 2, fused.data()));
        EXPECT_GE(GradientEnergy(fused, n, 0, n / 2), 0.95 * sharpLeft);
        EXPECT_GE(GradientEnergy(fused, n, n / 2, n), 0.95 * sharpRight);
        // Sharp, and sharp with the scene's own detail: no halos or noise.
        EXPECT_LT(RmsDifference(fused, scene, n, 8, n / 2 - 8), 6.0);
        EXPECT_LT(RmsDifference(fused, scene, n, n / 2 + 8, n - 8), 6.0);
    }
}

// A picture whose sides are not powers of two sits in larger planes; what
// fills the rest must not decide the fusion near the picture's edges: there
// the result stays about as near the sharp scene as in the middle, for every
// method. (A margin of zeros left the edge rows four to six times as far.)
TEST(FusionImage, ThePictureEdgesFuseAsWellAsItsMiddle)
{
    const int n = 80;  // in planes of 128 x 128
    const std::vector<unsigned char> scene = TexturedScene(n);
    const std::vector<unsigned char> leftBlurred = BlurHalf(scene, n, true);
    const std::vector<unsigned char> rightBlurred = BlurHalf(scene, n, false);
    // Squared differences in rows [y0, y1), away from the seam between the
    // halves and the left and right edges.
    const auto rms = [&](const std::vector<unsigned char>& fused, int y0, int y1) {
        double sum = 0;
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < n; ++x) {
                if (x < 8 || x >= n - 8 || std::abs(x - n / 2) < 8)
                    continue;
                for (int c = 0; c < 3; ++c, ++count) {
                    const double d = double(fused[(static_cast<size_t>(y) * n + x) * 4 + c]) -
                                     scene[(static_cast<size_t>(y) * n + x) * 4 + c];
                    sum += d * d;
                }
            }
        return std::sqrt(sum / count);
    };
    for (int method : kMethods) {
        SCOPED_TRACE("method " + std::to_string(method));
        std::vector<unsigned char> fused(scene.size());
        const unsigned char* series[] = {leftBlurred.data(), rightBlurred.data()};
        ASSERT_TRUE(FuseBgraPictures(method, n, n, series, 2, fused.data()));
        const double middle = rms(fused, 24, n - 24);
        EXPECT_LT(rms(fused, 0, 8), 2 * middle) << "top rows against " << middle;
        EXPECT_LT(rms(fused, n - 8, n), 2 * middle) << "bottom rows against " << middle;
    }
}

TEST(FusionImage, PicturesHandedInOneAtATimeFuseAsAWholeSeries)
{
    const int n = 64;
    const std::vector<unsigned char> scene = TexturedScene(n);
    const std::vector<unsigned char> series[] = {BlurHalf(scene, n, true), BlurHalf(scene, n, false), scene};
    const unsigned char* all[] = {series[0].data(), series[1].data(), series[2].data()};
    for (int method : kMethods) {
        SCOPED_TRACE("method " + std::to_string(method));
        std::vector<unsigned char> whole(scene.size(), 7), streamed(scene.size(), 7);
        ASSERT_TRUE(FuseBgraPictures(method, n, n, all, 3, whole.data()));
        // One buffer holds each picture in turn: the fusion must have taken a
        // picture in before it asks for the next.
        std::vector<unsigned char> buffer;
        std::vector<int> asked;
        ASSERT_TRUE(FuseBgraPictures(
            method, n, n, 3,
            [&](int i) {
                asked.push_back(i);
                buffer = series[i];
                return buffer.data();
            },
            streamed.data()));
        EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(streamed, whole);

        // A caller that can give the pictures again (as the array does): the
        // dual tree asks for them once per colour plane, each time in order,
        // instead of keeping copies, and fuses the same bytes.
        asked.clear();
        std::vector<unsigned char> again(scene.size(), 7);
        ASSERT_TRUE(FuseBgraPicturesAgain(
            method, n, n, 3,
            [&](int i) {
                asked.push_back(i);
                buffer = series[i];
                return buffer.data();
            },
            again.data()));
        const std::vector<int> each{0, 1, 2}, perPlane{0, 1, 2, 0, 1, 2, 0, 1, 2};
        EXPECT_EQ(asked, method == CFusionImage::METHOD_CDWT ? perPlane : each);
        EXPECT_EQ(again, whole);
        // One there the first time and gone when asked again ends the fusion
        // and writes nothing.
        int asks = 0;
        std::vector<unsigned char> gone(scene.size(), 7);
        const bool fusedWithoutIt = FuseBgraPicturesAgain(
            method, n, n, 3, [&](int i) { return ++asks > 4 ? nullptr : all[i]; }, gone.data());
        EXPECT_EQ(fusedWithoutIt, method != CFusionImage::METHOD_CDWT);
        if (!fusedWithoutIt) {
            EXPECT_EQ(gone, std::vector<unsigned char>(scene.size(), 7));
        }

        // A picture that cannot be had ends the fusion and writes nothing.
        std::vector<unsigned char> untouched(scene.size(), 7);
        EXPECT_FALSE(FuseBgraPictures(
            method, n, n, 3, [&](int i) { return i == 1 ? nullptr : all[i]; }, untouched.data()));
        EXPECT_EQ(untouched, std::vector<unsigned char>(scene.size(), 7));
    }
}

TEST(FusionImage, TheBgraHelperGivesTheFusionObjectsBytes)
{
    // The helper takes the channels in one at a time through one plane; its
    // bytes must be those of a fusion object fed whole pictures, whether the
    // planes pad the picture or fit it.
    const struct {
        int w, h;
    } sizes[] = {{64, 64}, {37, 21}, {130, 3}, {1, 1}};
    for (const auto& size : sizes) {
        std::mt19937 random(size.w * 1000 + size.h);
        std::uniform_int_distribution<int> value(0, 255);
        std::vector<unsigned char> series[3];
        for (auto& picture : series) {
            picture.resize(static_cast<size_t>(size.w) * size.h * 4);
            for (unsigned char& v : picture)
                v = static_cast<unsigned char>(value(random));
        }
        const unsigned char* all[] = {series[0].data(), series[1].data(), series[2].data()};
        for (int method : kMethods) {
            SCOPED_TRACE("method " + std::to_string(method) + " " + std::to_string(size.w) + "x" +
                         std::to_string(size.h));
            std::vector<unsigned char> expected(series[0].size(), 0x33), helper(series[0].size(), 0x33);
            CFusionImage fusion;
            ASSERT_TRUE(fusion.SetMethod(method));
            ASSERT_TRUE(fusion.SetSize(size.w, size.h));
            for (const unsigned char* picture : all)
                fusion.AddImage(32, picture);
            fusion.GetResult(32, expected.data());
            ASSERT_TRUE(FuseBgraPictures(method, size.w, size.h, all, 3, helper.data()));
            EXPECT_EQ(helper, expected);
        }
    }
}

TEST(FusionImage, TheBitmapRowsHelperGivesTheFusionObjectsBytesUpToAMissingPicture)
{
    // 24-bit rows padded to 4 bytes (37 x 3 is not a multiple of 4), handed
    // in through one buffer. A picture that cannot be had ends the series:
    // the bytes are those of a fusion object fed the pictures before it.
    const int w = 37, h = 21;
    const size_t pitch = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(0, 255);
    std::vector<unsigned char> series[3];
    for (auto& picture : series) {
        picture.assign(pitch * h, 0);
        for (int y = 0; y < h; ++y)
            for (size_t x = 0; x < static_cast<size_t>(w) * 3; ++x)
                picture[pitch * y + x] = static_cast<unsigned char>(value(random));
    }
    for (int method : kMethods)
        for (int available : {3, 2, 1}) {
            SCOPED_TRACE("method " + std::to_string(method) + ", " + std::to_string(available) + " of 3");
            std::vector<unsigned char> expected(pitch * h, 0x33), helper(pitch * h, 0x33);
            CFusionImage fusion;
            ASSERT_TRUE(fusion.SetMethod(method));
            ASSERT_TRUE(fusion.SetSize(w, h));
            for (int i = 0; i < available; ++i)
                fusion.AddImage(24, series[i].data());
            fusion.GetResult(24, expected.data());
            std::vector<unsigned char> buffer;
            std::vector<int> asked;
            EXPECT_EQ(FuseBitmapRows(
                          method, w, h, 3,
                          [&](int i) -> const unsigned char* {
                              asked.push_back(i);
                              if (i >= available)
                                  return nullptr;
                              buffer = series[i];
                              return buffer.data();
                          },
                          helper.data()),
                      available);
            EXPECT_EQ(asked.size(), static_cast<size_t>(std::min(3, available + 1)));
            EXPECT_EQ(helper, expected);
        }
    // Without a first picture nothing is fused or written.
    std::vector<unsigned char> untouched(pitch * h, 0x33);
    EXPECT_EQ(FuseBitmapRows(
                  0, w, h, 3, [](int) -> const unsigned char* { return nullptr; }, untouched.data()),
              0);
    EXPECT_EQ(untouched, std::vector<unsigned char>(pitch * h, 0x33));
}

TEST(FusionImage, UnknownFormatsAndMethodsChangeNothing)
{
    CFusionImage fusion;
    EXPECT_FALSE(fusion.SetMethod(3));
    EXPECT_FALSE(fusion.SetMethod(-1));
    EXPECT_EQ(fusion.GetMethod(), CFusionImage::METHOD_LAPLACE);

    ASSERT_TRUE(fusion.SetSize(2, 2));
    std::vector<unsigned char> picture = Fill(2, 2, 4, 255, 255, 255);
    fusion.AddImage(16, picture.data());  // fuses the zero planes as they stand
    std::vector<unsigned char> untouched(16, 0x33);
    fusion.GetResult(16, untouched.data());
    EXPECT_EQ(untouched, std::vector<unsigned char>(16, 0x33));

    CFusionImage unsized;
    unsized.AddImage(32, picture.data());  // no planes: nothing happens
    unsized.GetResult(32, untouched.data());
    EXPECT_EQ(untouched, std::vector<unsigned char>(16, 0x33));
    const unsigned char* none[] = {nullptr};
    EXPECT_FALSE(FuseBgraPictures(0, 2, 2, none, 1, untouched.data()));
    EXPECT_FALSE(FuseBgraPictures(7, 2, 2, nullptr, 0, untouched.data()));
}

TEST(FusionImage, PlanesInAndOut)
{
    // Pictures too small to split fuse to the mean of the planes.
    const float y[] = {-5.0f, 300.0f, 12.7f, NAN}, cb[] = {1, 2, 3, 4}, cr[] = {5, 6, 7, 8};
    CFusionImage fusion;
    fusion.SetSize(2, 2);
    fusion.AddPlanesFloat(y, cb, cr);
    unsigned char y8[4], cb8[4], cr8[4];
    fusion.GetPlanes8(y8, cb8, cr8);
    EXPECT_EQ(std::vector<unsigned char>(y8, y8 + 4), (std::vector<unsigned char>{0, 255, 13, 0}));
    EXPECT_EQ(std::vector<unsigned char>(cr8, cr8 + 4), (std::vector<unsigned char>{5, 6, 7, 8}));

    const unsigned char a[] = {10, 20, 30, 40}, b[] = {30, 40, 50, 60};
    CFusionImage bytes;
    bytes.SetSize(2, 2);
    bytes.AddPlanes8(a, a, b);
    bytes.AddPlanes8(b, a, b);
    float yf[4], cbf[4], crf[4];
    bytes.GetPlanesFloat(yf, cbf, crf);
    EXPECT_EQ(std::vector<float>(yf, yf + 4), (std::vector<float>{20, 30, 40, 50}));
    EXPECT_EQ(std::vector<float>(cbf, cbf + 4), (std::vector<float>{10, 20, 30, 40}));

    // A NaN plane still becomes pixels without undefined conversions.
    CFusionImage odd;
    odd.SetSize(2, 2);
    const float nan4[] = {NAN, NAN, INFINITY, -INFINITY};
    odd.AddPlanesFloat(nan4, nan4, nan4);
    std::vector<unsigned char> pixels(16, 0);
    odd.GetResult(32, pixels.data());
}

TEST(FusionImage, ChangingTheSizeMidSeriesNeverReadsPastThePlanes)
{
    std::vector<unsigned char> small = Fill(4, 4, 4, 10, 20, 30);
    CFusionImage fusion;
    fusion.SetSize(4, 4);
    fusion.AddImage(32, small.data());
    ASSERT_TRUE(fusion.SetSize(100, 100));
    std::vector<unsigned char> big = Fill(100, 100, 4, 10, 20, 30);
    fusion.AddImage(32, big.data());  // refused by the fusion objects: another size
    std::vector<unsigned char> out(big.size(), 0x44);
    fusion.GetResult(32, out.data());
    EXPECT_EQ(out, std::vector<unsigned char>(big.size(), 0x44));
    std::vector<float> y(100 * 100, -1.0f), cb(y), cr(y);
    fusion.GetPlanesFloat(y.data(), cb.data(), cr.data());
    EXPECT_EQ(y[100 * 100 - 1], -1.0f);
}

// A picture fused after GetResult goes through the planes' own copies: the
// fusion objects' composed state is not written over by the conversion.
TEST(FusionImage, APictureAfterTheResultFusesAsWithTheFusionObjectsAlone)
{
    const int n = 64;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    std::vector<float> pictures[3];
    for (std::vector<float>& p : pictures) {
        p.resize(static_cast<size_t>(n) * n);
        for (float& v : p)
            v = value(random);
    }
    auto plane = [n](const std::vector<float>& values) {
        FUSION::CPlane p;
        p.Create(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                p.At(x, y) = values[static_cast<size_t>(y) * n + x];
        return p;
    };
    for (int method : kMethods) {
        SCOPED_TRACE("method " + std::to_string(method));
        // The same series through one plane's fusion object.
        CFusionImageContainer reference;
        ASSERT_TRUE(reference.CreateFusions(method));
        FUSION::CFusion* alone = reference.m_yFusion;
        alone->AddPlane(plane(pictures[0]));
        alone->AddPlane(plane(pictures[1]));
        FUSION::CPlane first;
        alone->GetPlaneResult(first);
        alone->AddPlane(plane(pictures[2]));
        FUSION::CPlane expected;
        alone->GetPlaneResult(expected);

        CFusionImage fusion;
        ASSERT_TRUE(fusion.SetMethod(method));
        ASSERT_TRUE(fusion.SetSize(n, n));
        std::vector<float> y(static_cast<size_t>(n) * n), cb(y.size()), cr(y.size());
        fusion.AddPlanesFloat(pictures[0].data(), pictures[0].data(), pictures[0].data());
        fusion.AddPlanesFloat(pictures[1].data(), pictures[1].data(), pictures[1].data());
        fusion.GetPlanesFloat(y.data(), cb.data(), cr.data());
        fusion.AddPlanesFloat(pictures[2].data(), pictures[2].data(), pictures[2].data());
        fusion.GetPlanesFloat(y.data(), cb.data(), cr.data());
        float worst = 0.0f;
        for (int row = 0; row < n; ++row)
            for (int x = 0; x < n; ++x)
                worst = std::max(worst, std::fabs(y[static_cast<size_t>(row) * n + x] - expected.At(x, row)));
        EXPECT_LT(worst, 1e-3f);
    }
}
