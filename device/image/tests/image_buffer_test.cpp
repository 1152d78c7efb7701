// The image buffer: defaults, setting tables, allocation and copies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "image_test_util.h"

using namespace sablontest;

namespace {

// Checks the image buffers' settings and memory without converting a frame. Geometry and format
// setters come first, AllocateBuffers then derives strides, header fields and raw storage from
// them, and the expected sizes are worked out by hand. CopyTo is checked for carrying size, pixels
// and raw data into a buffer of another size. The last test swaps the image's lock for one owned
// by the caller and uses a second thread to show that setters wait for it.
TEST(ImageBuffer, NewBufferDefaults)
{
    std::unique_ptr<CSablonImage> image(CreateSablonImage32());
    auto* impl = static_cast<CSablonImageImpl*>(image.get());
    EXPECT_EQ(image->GetOutputFormat(), 5);
    EXPECT_EQ(image->GetWidth(), 752);
    EXPECT_EQ(image->GetHeight(), 400);
    EXPECT_EQ(impl->GetRedGain(), 128);
    EXPECT_EQ(impl->GetGreenGain(), 128);
    EXPECT_EQ(impl->GetBlueGain(), 128);
    EXPECT_TRUE(image->IsValid());
    EXPECT_EQ(image->GetBits(), nullptr);

    EXPECT_FALSE(image->SetOutputFormat(2));
    EXPECT_EQ(image->GetOutputFormat(), 5);
    for (int format : {0, 1, 4, 5})
        EXPECT_TRUE(image->SetOutputFormat(format));

    // YUV pixels (Y, U, V): 0xFFrrggbb, clamped, then truncated.
    EXPECT_EQ(SablonYuvPixel(128, 128, 128), 0xFF808080u);
    // V is 127 above neutral: red and blue end at 255, while green drops to 0xA4 = 164. With three
    // zeros red and blue clamp to 0 and green rises to 0x87 = 135.
    EXPECT_EQ(SablonYuvPixel(255, 128, 255), 0xFFFFA4FFu);
    EXPECT_EQ(SablonYuvPixel(0, 0, 0), 0xFF008700u);
}

TEST(ImageBuffer, ContrastAndSharpnessTables)
{
    CSablonImageImpl32 image(1);
    image.SetContrast(0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(image.GetContrastTable()[i], i);
    image.SetContrast(128);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(image.GetContrastTable()[i], 0);
    image.SetContrast(64);
    // These points fit a line of slope 2 through 128: index 63 gives -2, clamped to 0, and 192
    // gives 256, clamped to 255.
    EXPECT_EQ(image.GetContrastTable()[63], 0);
    EXPECT_EQ(image.GetContrastTable()[128], 128);
    EXPECT_EQ(image.GetContrastTable()[192], 255);
    EXPECT_EQ(image.GetContrast(), 64);

    image.SetSharpness(300);
    // Sharpness is clamped to 0..256, so the table below is built with 256 and not 300.
    EXPECT_EQ(image.GetSharpness(), 256);
    // Index 255 stands for a difference of zero. The entries fit difference * 256 / 10: 10 gives
    // 256, and -7 gives -179.2, stored as -179.
    EXPECT_EQ(image.GetSharpeningTable()[255 + 10], 256);
    EXPECT_EQ(image.GetSharpeningTable()[255 - 7], -179);  // truncated toward zero
    image.SetSharpness(-5);
    EXPECT_EQ(image.GetSharpness(), 0);
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ(image.GetSharpeningTable()[k], 0);
}

TEST(ImageBuffer, AllocationByOutputFormat)
{
    CSablonImageImpl32 image(1);
    image.SetWidth(10);
    image.SetHeight(6);
    image.SetKeepRawData(true);
    image.AllocateBuffers();
    const SablonBitmapInfoHeader* info = image.GetBitmapInfo();
    EXPECT_EQ(image.GetStride(), 40);
    EXPECT_EQ(info->biSize, 40u);
    EXPECT_EQ(info->biWidth, 10);
    EXPECT_EQ(info->biHeight, 6);
    EXPECT_EQ(info->biBitCount, 32);
    EXPECT_EQ(info->biSizeImage, 240u);
    EXPECT_EQ(info->biXPelsPerMeter, 3780);
    // Every picture row preset to 0xFF; the spare row is beyond biSizeImage.
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(image.GetBits()[i], 0xFF);
    EXPECT_EQ(image.GetRawStride(), 10);
    EXPECT_EQ(image.GetRawSize(), 60);
    EXPECT_NE(image.GetRawData(), image.GetBits());

    struct Case {
        int output, source;
        bool eightBit;
        int stride, rawStride;
    } cases[] = {{0, 0, true, 10, 10}, {0, 0, false, 20, 20}, {4, 4, true, 30, 32}, {1, 6, true, 40, 20}};
    // One object runs through the cases, so AllocateBuffers must replace the buffers of the
    // previous format. At width 10 the 24-bit case keeps a 30-byte output row here but rounds its
    // raw row up to 32.
    for (const Case& c : cases) {
        image.SetOutputFormat(c.output);
        image.SetSourceFormat(c.source);
        image.SetEightBitTransfer(c.eightBit);
        image.AllocateBuffers();
        EXPECT_EQ(image.GetStride(), c.stride) << c.output;
        EXPECT_EQ(image.GetRawStride(), c.rawStride) << c.source;
        EXPECT_EQ(image.GetRawSize(), c.rawStride * 6);
    }
    image.FreeBuffers();
    EXPECT_EQ(image.GetBits(), nullptr);
    EXPECT_EQ(image.GetRawSize(), 0);
    EXPECT_EQ(image.GetBitmapInfo()->biSize, 0u);
}

TEST(ImageBuffer, TwentyFourBitRowsAreDwordAligned)
{
    CSablonImageImpl24 image(1);
    image.SetOutputFormat(4);
    image.SetWidth(751);
    image.SetHeight(3);
    image.AllocateBuffers();
    // 751 pixels take 2253 bytes, rounded up to the next multiple of 4. The zero check below
    // covers the 3 padding bytes of the rows too.
    EXPECT_EQ(image.GetStride(), 2256);
    EXPECT_EQ(image.GetBitmapInfo()->biBitCount, 24);
    EXPECT_EQ(image.GetBitmapInfo()->biSizeImage, 2256u * 3);
    for (int i = 0; i < 2256 * 3; ++i)
        ASSERT_EQ(image.GetBits()[i], 0);
}

TEST(ImageBuffer, CopyToReallocatesAndCopies)
{
    CSablonImageImpl32 source(1);
    source.SetWidth(12);
    source.SetHeight(4);
    source.SetKeepRawData(true);
    source.AllocateBuffers();
    for (int i = 0; i < 12 * 4 * 4; ++i)
        source.GetBits()[i] = static_cast<uint8_t>(i);
    std::memset(source.GetRawData(), 0x42, 48);

    CSablonImageImpl32 copy(0);
    // The target starts smaller than the source, so a copy without reallocation would run past its
    // buffers.
    copy.SetWidth(3);
    copy.SetHeight(3);
    copy.AllocateBuffers();
    source.CopyTo(&copy);
    ASSERT_EQ(copy.GetWidth(), 12);
    ASSERT_EQ(copy.GetHeight(), 4);
    ASSERT_EQ(copy.GetStride(), 48);
    EXPECT_EQ(0, std::memcmp(copy.GetBits(), source.GetBits(), 12 * 4 * 4));
    ASSERT_EQ(copy.GetRawSize(), 48);
    EXPECT_EQ(copy.GetRawData()[47], 0x42);
    // A buffer without colour processing gets no working plane.
    EXPECT_EQ(copy.GetFilter().GetOrigin(), nullptr);

    // A null target must be accepted and do nothing.
    source.CopyTo(nullptr);
}

TEST(ImageBuffer, LockIsTheDevicesWhileItPlays)
{
    CSablonImageImpl32 image(1);
    CMirelCritSec deviceLock;
    image.SetLock(&deviceLock);
    EXPECT_EQ(image.GetLock(), &deviceLock);
    {
        // The setters enter the lock again on the thread that holds it.
        CMirelAutoLock held(&deviceLock);
        image.SetRedGain(99);
        EXPECT_EQ(image.GetRedGain(), 99);
    }
    // Another thread's setting waits while the device holds its lock.
    std::atomic<bool> stored{false};
    // Declared outside the block so that join runs after the lock is released; joining while
    // holding it would deadlock.
    std::thread setter;
    {
        CMirelAutoLock held(&deviceLock);
        setter = std::thread([&] {
            image.SetBlueGain(77);
            stored = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A non-fatal check on purpose: returning here would destroy a thread that is still
        // joinable and end the program.
        EXPECT_FALSE(stored.load());
    }
    setter.join();
    EXPECT_TRUE(stored.load());
    EXPECT_EQ(image.GetBlueGain(), 77);
    // deviceLock is declared after image and is destroyed first, so the image must let go of it
    // before the test ends.
    image.SetLock(nullptr);
    EXPECT_NE(image.GetLock(), &deviceLock);
}

}  // namespace
