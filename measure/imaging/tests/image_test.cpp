/*
 * Pins down how CImage and CImageS manage their pixel buffers. CImage is tested with buffers of
 * its own, with outside buffers it only wraps, and as source and target of a copy; CImageS is
 * tested for row size, zeroed memory and reuse. Several tests plant a marker byte or remember the
 * buffer's address first, so that a needless reallocation or a wrong row step shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Quadrel/Image.h"
#include "Quadrel/ImageS.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

using Quadrel::CImage;
using Quadrel::CImageS;

TEST(ImageTest, CreateKeepsPixelsAtTheSameSizeAndStaysInvalidForEmptySizes)
{
    CImage image(3, 2);
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetPitch(), 12);
    image.GetBits()[5] = 77;
    uint8_t* before = image.GetBits();
    image.Create(3, 2);
    EXPECT_EQ(image.GetBits(), before);
    EXPECT_EQ(image.GetBits()[5], 77);

    // The requested sizes are stored even though no buffer exists, so a height of 5 alone does not
    // mean there are pixels.
    image.Create(0, 5);
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 5);
    EXPECT_EQ(image.GetPitch(), 0);
    EXPECT_EQ(image.GetBits(), nullptr);
}

TEST(ImageTest, AttachWrapsOutsideBuffersAndTakesANewSizeOfTheSamePointer)
{
    std::vector<uint8_t> frame(4 * 4 * 3, 9);
    // The image starts with a 2 x 2 buffer of its own, so Attach has to replace owned memory here.
    CImage image(2, 2);
    image.Attach(4, 3, 16, frame.data());
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(image.m_bOwnsBits, 0);
    EXPECT_EQ(image.GetBits(), frame.data());
    // The camera reuses its buffer for a 2 x 2 region: what lies past it is
    // no longer the frame's (poisoned under AddressSanitizer), so a copy made
    // with the old size would read it.
#ifdef __SANITIZE_ADDRESS__
    __asan_poison_memory_region(frame.data() + 16, frame.size() - 16);
#endif
    image.Attach(2, 2, 8, frame.data());
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetPitch(), 8);
    EXPECT_EQ(image.GetBits(), frame.data());
    CImage copy;
    copy.CopyFrom(image);
    EXPECT_EQ(copy.GetWidth(), 2);
    EXPECT_EQ(copy.GetBits()[15], 9);
#ifdef __SANITIZE_ADDRESS__
    __asan_unpoison_memory_region(frame.data() + 16, frame.size() - 16);
#endif
    image.Clear();
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(frame[0], 9);  // the caller's buffer is left alone
}

TEST(ImageTest, CopyFromUsesEachImagesOwnPitch)
{
    std::vector<uint8_t> source(16 * 2);
    // Each byte holds its own offset. Rows are 16 bytes apart but only 12 are pixels, so the
    // copy's second row must start with 16; a straight block copy would put 12 there.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i);
    CImage attached;
    attached.Attach(3, 2, 16, source.data());
    CImage copy;
    copy.CopyFrom(attached);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetWidth(), 3);
    EXPECT_EQ(copy.GetHeight(), 2);
    EXPECT_EQ(copy.GetPitch(), 12);
    EXPECT_EQ(0, std::memcmp(copy.GetBits(), source.data(), 12));
    EXPECT_EQ(0, std::memcmp(copy.GetBits() + 12, source.data() + 16, 12));
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetBits()[12], 16);
}

TEST(ImageSTest, CreateSizesRowsToWholeWords)
{
    // One byte per pixel, rounded up to a multiple of four: width 9 gives 12, width 8 stays 8.
    struct Case {
        int width, height, pitch;
    } cases[] = {{5, 3, 8}, {8, 3, 8}, {9, 1, 12}, {1, 1, 4}};
    for (const Case& c : cases) {
        CImageS image;
        image.Create(c.width, c.height);
        EXPECT_EQ(image.m_nPitch, c.pitch) << c.width;
        ASSERT_NE(image.m_pBits, nullptr);
        for (int i = 0; i < c.pitch * c.height; ++i)
            ASSERT_EQ(image.m_pBits[i], 0);
    }
}

TEST(ImageSTest, CreateKeepsTheBufferAtTheSameSizeAndDropsItForEmptySizes)
{
    CImageS image;
    image.Create(5, 3);
    // With width 5 and pitch 8, byte 7 is row padding, so even that must survive.
    image.m_pBits[7] = 42;
    uint8_t* before = image.m_pBits;
    image.Create(5, 3);
    EXPECT_EQ(image.m_pBits, before);
    EXPECT_EQ(image.m_pBits[7], 42);
    image.Create(0, 10);
    EXPECT_EQ(image.m_pBits, nullptr);
    image.Create(4, 4);
    image.Create(-2, 4);
    EXPECT_EQ(image.m_pBits, nullptr);
    EXPECT_EQ(image.m_nWidth, -2);
}
