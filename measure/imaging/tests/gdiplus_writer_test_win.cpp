/*
 * Checks the GDI+ picture writers: encoder lookup, encoder parameters, the pixels in the written
 * files and what is left on disk after a failure. Gradient paints a small picture, and Expected
 * works out in memory the bytes a reader should get back from it, so the files are judged against
 * values that never went through GDI+. The fixture keeps GDI+ running from before the first test
 * until after the last, since looking up encoders and saving both need it.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Quadrel/Decode.h"
#include "Quadrel/Image.h"
#include "gdiplus_writer_win.h"
#include "imaging_test_util.h"

using namespace imaging_test;
using Quadrel::CImage;

namespace {

// Shutdown needs the token that startup filled in. It is static because the suite-wide hooks run
// once for all the tests, with no test object to hold it.
class GdiplusWriterTest : public ::testing::Test {
protected:
    // The program starts GDI+ through the widget library; the writers only
    // need it running.
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(token_); }
    static inline ULONG_PTR token_ = 0;
};

// 13 x 5: a smooth gradient (JPEG-friendly) with odd row lengths for the DIB padding.
void Gradient(CImage& image)
{
    image.Create(13, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) {
            uint8_t* p = image.GetBits() + y * image.GetPitch() + x * 4;
            // Blue runs from 40 to 76, green from 60 to 100 and red from 200 down to 164, so no
            // cast wraps.
            p[0] = static_cast<uint8_t>(40 + x * 3);
            p[1] = static_cast<uint8_t>(60 + y * 10);
            p[2] = static_cast<uint8_t>(200 - x * 2 - y * 3);
            p[3] = 17;  // dropped by the writers
        }
}

// Returns tightly packed BGRA, top row first. With flip, rows come from the other end: at height
// 5, i = 0 reads row 4. Alpha is 255 whatever the image holds, so a writer that let the gradient's
// 17 through would be noticed.
std::vector<uint8_t> Expected(const CImage& image, bool gray, bool flip)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < image.GetHeight(); ++i) {
        const int y = flip ? image.GetHeight() - 1 - i : i;
        for (int x = 0; x < image.GetWidth(); ++x) {
            const uint8_t* p = image.GetBits() + y * image.GetPitch() + x * 4;
            const uint8_t g = Quadrel::GrayOf(p);
            out.insert(out.end(), {gray ? g : p[0], gray ? g : p[1], gray ? g : p[2], 255});
        }
    }
    return out;
}

}  // namespace

TEST_F(GdiplusWriterTest, EncodersAreFoundByExactMimeType)
{
    CLSID clsid{};
    // A found encoder gives its index, which depends on the system, so only its sign is checked.
    EXPECT_GE(Quadrel::GetEncoderClsid(L"image/png", &clsid), 0);
    EXPECT_GE(Quadrel::GetEncoderClsid(L"image/jpeg", &clsid), 0);
    EXPECT_EQ(Quadrel::GetEncoderClsid(L"IMAGE/PNG", &clsid), -1);
    EXPECT_EQ(Quadrel::GetEncoderClsid(L"image/none", &clsid), -1);
}

TEST_F(GdiplusWriterTest, JpegWritersPassQuality100AndPngWritersNothing)
{
    Quadrel::WriterParameters parameters{};
    EXPECT_EQ(parameters.Get(false), nullptr);
    const Gdiplus::EncoderParameters* jpeg = parameters.Get(true);
    ASSERT_NE(jpeg, nullptr);
    ASSERT_EQ(jpeg->Count, 1u);
    const GUID quality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
    EXPECT_TRUE(IsEqualGUID(jpeg->Parameter[0].Guid, quality));
    EXPECT_EQ(jpeg->Parameter[0].NumberOfValues, 1u);
    EXPECT_EQ(jpeg->Parameter[0].Type, static_cast<ULONG>(Gdiplus::EncoderParameterValueTypeLong));
    EXPECT_EQ(*static_cast<ULONG*>(jpeg->Parameter[0].Value), 100u);
}

// Each file is read back by our decoders here and by pngcheck and
// ImageMagick afterwards (the expected pixels are left beside it).
TEST_F(GdiplusWriterTest, WrittenFilesHoldThePicture)
{
    CImage image;
    Gradient(image);
    // PNG must give back the exact bytes, while JPEG is lossy even at quality 100, so each byte
    // may be off by up to 12. With bottomUp 1, image row 0 is the picture's bottom.
    struct Case {
        const char* file;
        int (CImage::*save)(const wchar_t*, int) const;
        bool gray;
        int bottomUp;
        int tolerance;
    } cases[] = {
        {"gdiplus_colour.png", &CImage::SavePNG, false, 0, 0},
        {"gdiplus_bottomup.png", &CImage::SavePNG, false, 1, 0},
        {"gdiplus_grey.png", &CImage::SavePNGGray, true, 0, 0},
        {"gdiplus_colour.jpg", &CImage::SaveJPEG, false, 0, 12},
        {"gdiplus_grey.jpg", &CImage::SaveJPEGGray, true, 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ((image.*c.save)(Wide(c.file).c_str(), c.bottomUp), 1);
        const std::vector<uint8_t> expected = Expected(image, c.gray, c.bottomUp != 0);
        WriteBytes(std::string(c.file) + ".expect.bgra", expected);
        CImage back;
        ASSERT_EQ(back.Load(Wide(c.file).c_str()), 1);
        ASSERT_EQ(back.GetWidth(), 13);
        ASSERT_EQ(back.GetHeight(), 5);
        int worst = 0;
        // One index runs over all 13 * 5 * 4 = 260 bytes, alpha included. That relies on loaded
        // rows of exactly 52 bytes, and the size checks above keep it inside the picture.
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(back.GetBits()[i] - static_cast<int>(expected[i])));
        EXPECT_LE(worst, c.tolerance);
    }
    CImage empty;
    EXPECT_EQ(empty.SavePNG(L"gdiplus_empty.png", 0), 0);
    EXPECT_EQ(image.SavePNG(L"no_such_folder\\x.png", 0), 0);
}

// JPEG holds at most 65,500 pixels a side, so GDI+ fails this one after it
// has created its file: nothing is left where none was, and a file that was
// there keeps its bytes.
TEST_F(GdiplusWriterTest, AFailedWriteLeavesNoFileAndKeepsAnOlderOne)
{
    RemoveFile("gdiplus_failed.jpg");
    CImage wide(70000, 1);
    const std::vector<uint8_t> older = {'o', 'l', 'd'};
    WriteBytes("gdiplus_kept.jpg", older);
    for (const char* file : {"gdiplus_failed.jpg", "gdiplus_kept.jpg"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(wide.SaveJPEG(Wide(file).c_str(), 0), 0);
        EXPECT_FALSE(FileExists(std::string(file) + ".partial"));
    }
    EXPECT_FALSE(FileExists("gdiplus_failed.jpg"));
    EXPECT_EQ(ReadBytes("gdiplus_kept.jpg"), older);
    RemoveFile("gdiplus_kept.jpg");
}
