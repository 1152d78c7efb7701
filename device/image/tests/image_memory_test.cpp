// What images hold beside their picture's buffers: every byte they take
// through new is counted, so that a table made for every image, or shared
// by them for the program's life, shows at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "device/image/SablonImageImpl.h"

namespace {
std::atomic<long long> g_newBytes{0};
}  // namespace

void* operator new(std::size_t bytes)
{
    g_newBytes += static_cast<long long>(bytes);
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(ImageMemory, ImagesTakeNoLargeTablesBesideTheirPicture)
{
    const long long before = g_newBytes;
    {
        // The three images a device makes at Play, and frames of every
        // converting source format through one of them.
        CSablonImageImpl32 picture(1), first(0), second(0);
        CSablonImageImpl24 narrow(1);
        picture.SetOutputFormat(5);
        picture.SetWidth(4);
        picture.SetHeight(2);
        picture.SetFullWidth(8);
        const std::vector<uint8_t> frame(64, 100);
        for (int source : {0, 6, 7}) {
            picture.SetSourceFormat(source);
            picture.AllocateBuffers();
            std::vector<uint8_t> raw = frame;
            picture.ConvertRawFrame(raw.data());
        }
        picture.CopyTo(&first);
    }
    // The images themselves are objects of tens of kilobytes.
    EXPECT_LT(g_newBytes - before, 1 << 20);
}

}  // namespace
