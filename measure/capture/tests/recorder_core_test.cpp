// The recorder's pure parts: which frames buffered mode keeps and in what
// order it writes them, sample times, the row copies and the time text.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "measure/capture/RecorderCore.h"

using namespace recorder;

namespace {

// Stores frames at the given times, each frame's pixels holding its index.
std::vector<int> Keep(FrameStore& store, const std::vector<int64_t>& times, int64_t duration)
{
    std::vector<int> dropped;
    for (size_t i = 0; i < times.size(); ++i) {
        HeldFrame* f = store.ChooseBuffered(times[i], duration);
        if (f == nullptr) {
            dropped.push_back(static_cast<int>(i));
            continue;
        }
        f->time = times[i];
        std::memcpy(f->pixels, &i, sizeof(int));
    }
    return dropped;
}

int IndexOf(const HeldFrame& f)
{
    int v;
    std::memcpy(&v, f.pixels, sizeof v);
    return v;
}

// The indices in the order the writer hands them on (the newest only ends
// the one before it).
std::vector<int> WriteOrder(FrameStore& store)
{
    std::vector<int> order;
    size_t n = store.Count(), p = static_cast<size_t>(store.RingPosition());
    for (size_t i = 0; i + 1 < n; ++i)
        order.push_back(IndexOf(store.At((p + i) % n)));
    return order;
}

std::vector<int64_t> Times(int count, int64_t step)
{
    std::vector<int64_t> t;
    for (int i = 0; i < count; ++i)
        t.push_back(i * step);
    return t;
}

TEST(RecorderFrameStore, KeepsTheDurationAndWritesOldestFirst)
{
    FrameStore store;
    store.SetSampleBytes(sizeof(int));
    EXPECT_TRUE(Keep(store, Times(111, 100), 10000).empty());  // 0 .. 11000 ms
    ASSERT_EQ(store.Count(), 101u);
    EXPECT_EQ(store.RingPosition(), 10);
    std::vector<int> want;
    for (int i = 10; i < 110; ++i)
        want.push_back(i);
    EXPECT_EQ(WriteOrder(store), want);
    EXPECT_EQ(store.Span(), 10000);
    // Each written frame ends where the next begins.
    size_t n = store.Count(), p = static_cast<size_t>(store.RingPosition());
    for (size_t i = 0; i + 1 < n; ++i) {
        EXPECT_EQ(store.At((p + i + 1) % n).time - store.At((p + i) % n).time, 100);
    }
}

TEST(RecorderFrameStore, AfterSeveralWrapsCaptureOrderStartsAtTheOldest)
{
    FrameStore store;
    store.SetSampleBytes(sizeof(int));
    Keep(store, Times(25, 100), 500);  // 6 frames kept, the ring wrapped three times
    ASSERT_EQ(store.Count(), 6u);
    EXPECT_EQ(WriteOrder(store), (std::vector<int>{19, 20, 21, 22, 23}));
    EXPECT_EQ(store.Span(), 500);
}

TEST(RecorderFrameStore, FewerThanTwoFramesHaveNoSpan)
{
    FrameStore store;
    store.SetSampleBytes(4);
    EXPECT_EQ(store.Span(), 0);
    Keep(store, {700}, 10000);
    EXPECT_EQ(store.Span(), 0);
    EXPECT_EQ(store.FirstTime(), 700);
    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
}

// A 5-megapixel stream at 30 frames a second for 60 s would ask for about
// 36 GB; the budget stops growth as an allocation failure would.
TEST(RecorderFrameStore, TheMemoryBudgetCapsTheHeldFrames)
{
    FrameStore store;
    store.SetSampleBytes(1000);
    store.SetMemoryBudget(4500);
    EXPECT_TRUE(Keep(store, Times(10, 100), 60000).empty());
    ASSERT_EQ(store.Count(), 4u);
    EXPECT_TRUE(store.MemoryFull());
    EXPECT_EQ(WriteOrder(store), (std::vector<int>{6, 7, 8}));
}

int g_allocations_left = 0;
uint8_t* FailingAllocate(size_t bytes)
{
    if (g_allocations_left-- <= 0)
        return nullptr;
    return new uint8_t[bytes];
}

TEST(RecorderFrameStore, AllocationFailuresOverwriteOrDropTheFirst)
{
    struct Restore {
        ~Restore() { SetFrameAllocator(nullptr); }
    } restore;
    SetFrameAllocator(FailingAllocate);
    {
        g_allocations_left = 0;
        FrameStore store;
        store.SetSampleBytes(sizeof(int));
        EXPECT_EQ(Keep(store, {0, 100}, 10000), (std::vector<int>{0, 1}));
        EXPECT_EQ(store.Count(), 0u);
    }
    {
        g_allocations_left = 3;
        FrameStore store;
        store.SetSampleBytes(sizeof(int));
        EXPECT_TRUE(Keep(store, Times(7, 100), 10000).empty());
        ASSERT_EQ(store.Count(), 3u);
        EXPECT_TRUE(store.MemoryFull());
        EXPECT_EQ(WriteOrder(store), (std::vector<int>{4, 5}));
    }
}

TEST(RecorderFrameStore, LiveModeHoldsOneFrame)
{
    FrameStore store;
    store.SetSampleBytes(16);
    HeldFrame* a = store.LiveFrame();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(store.LiveFrame(), a);
    EXPECT_EQ(store.Count(), 1u);
}

TEST(RecorderTimes, LiveEndAndReferenceTimes)
{
    EXPECT_EQ(LiveEndTime(1000, 1040), 1040);
    EXPECT_EQ(LiveEndTime(1000, 1000), 1034);  // equal times: 34 ms
    EXPECT_EQ(LiveEndTime(1000, 900), 1034);
    EXPECT_EQ(ReferenceTime(5000, 0, 5000), 0);
    EXPECT_EQ(ReferenceTime(5040, 0, 5000), 400000);
    EXPECT_EQ(ReferenceTime(5040, 20, 5000), 600000);
    EXPECT_EQ(ReferenceTime(0, 0, 3000), -30000000);
    EXPECT_EQ(WriteProgress(0, 101), 0);
    EXPECT_EQ(WriteProgress(99, 101), 99);
    EXPECT_EQ(WriteProgress(1, 3), 50);
    EXPECT_EQ(WriteProgress(1, 4), 33);
    EXPECT_EQ(WriteProgress(2, 4), 67);
    EXPECT_EQ(Stride(753, 24), 2260);
    EXPECT_EQ(Stride(16, 32), 64);
}

TEST(RecorderRows, StoringReversesTheRowsUnlessTopDown)
{
    const int w = 3, h = 4, src_stride = 16, dst_stride = 12;
    std::vector<uint8_t> src(src_stride * h, 0xEE);
    for (int y = 0; y < h; ++y)
        std::memset(&src[y * src_stride], y + 1, w * 4);
    std::vector<uint8_t> dst(dst_stride * h, 0);
    StoreRows(dst.data(), dst_stride, src.data(), src_stride, h, w * 4, false);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(dst[y * dst_stride], h - y) << y;
    StoreRows(dst.data(), dst_stride, src.data(), src_stride, h, w * 4, true);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(dst[y * dst_stride + w * 4 - 1], y + 1) << y;
}

TEST(RecorderRows, A24BitRowOf753PixelsCopies2259Bytes)
{
    const int w = 753, h = 3, stride = Stride(w, 24);
    std::vector<uint8_t> src(static_cast<size_t>(stride) * h);
    for (int y = 0; y < h; ++y)
        std::memset(&src[static_cast<size_t>(y) * stride], 10 + y, stride);
    std::vector<uint8_t> sample(static_cast<size_t>(stride) * h, 0x77);
    CopyToSample(sample.data(), stride, w, h, src.data(), stride, w, h, 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &sample[static_cast<size_t>(h - 1 - y) * stride];
        EXPECT_EQ(row[0], 10 + y);
        EXPECT_EQ(row[2258], 10 + y);
        EXPECT_EQ(row[2259], 0x77) << "the row's padding byte is not part of the copy";
    }
}

// A 12 x 12 region at the frame's bottom edge fills a 16 x 16 sample: only
// its own rows and columns are read (the frame ends right after them, so
// AddressSanitizer sees any read beyond), the rest of the sample is black.
TEST(RecorderRows, ASmallRegionIsCopiedWithoutReadingBeyondTheFrame)
{
    const int fw = 40, fh = 30, stride = fw * 4, rx = 28, ry = 18, rw = 12, rh = 12;
    std::unique_ptr<uint8_t[]> frame(new uint8_t[static_cast<size_t>(stride) * fh]);
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
            std::memset(&frame[y * stride + x * 4], 100 + (y % 50), 4);
    const int ss = 16 * 4;
    std::vector<uint8_t> sample(ss * 16, 0x55);
    CopyToSample(sample.data(), ss, 16, 16, &frame[ry * stride + rx * 4], stride, rw, rh, 4);
    for (int sy = 0; sy < 16; ++sy) {
        int y = 15 - sy;  // the picture row this sample row shows
        for (int x = 0; x < 16; ++x) {
            uint8_t want = (y < rh && x < rw) ? static_cast<uint8_t>(100 + ry + y) : 0;
            ASSERT_EQ(sample[sy * ss + x * 4 + 1], want) << x << "," << y;
        }
    }
}

TEST(RecorderTimeStamp, FieldsArePaddedToTwoAndThreeDigits)
{
    struct Case {
        CaptureTime t;
        const wchar_t* text;
    } cases[] = {
        {{1, 2, 5, 7}, L"01:02:05:007"},     {{0, 0, 0, 0}, L"00:00:00:000"},      {{9, 10, 59, 99}, L"09:10:59:099"},
        {{23, 59, 9, 100}, L"23:59:09:100"}, {{12, 30, 45, 999}, L"12:30:45:999"},
    };
    for (const Case& c : cases) {
        wchar_t out[32];
        FormatTimeStamp(c.t, out);
        EXPECT_EQ(std::wcscmp(out, c.text), 0) << c.t.hour << ":" << c.t.milliseconds;
    }
}

// An AVI's header lists the way a multiplexer lays them out: the main
// header, a stream list with the video stream header, padding between.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> c(id, id + 4);
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        c.push_back(static_cast<uint8_t>(n >> (8 * i)));
    c.insert(c.end(), body.begin(), body.end());
    if (n & 1)
        c.push_back(0);
    return c;
}

std::vector<uint8_t> List(const char* type, std::vector<std::vector<uint8_t>> chunks)
{
    std::vector<uint8_t> body(type, type + 4);
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    return Chunk("LIST", body);
}

std::vector<uint8_t> Words(std::vector<uint32_t> words, const char* fourcc = nullptr)
{
    std::vector<uint8_t> b;
    if (fourcc != nullptr)
        b.assign(fourcc, fourcc + 4);
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

// 30 frames a second as stamped before recording, `frames` long; the
// stream header is preceded by an audio stream and padding.
std::vector<uint8_t> Avi(uint32_t frames, bool audio_first)
{
    std::vector<uint8_t> avih = Words({33333, 0, 0, 0, frames, 0, 1, 0, 30, 20, 0, 0, 0, 0});
    std::vector<uint8_t> vids = Words({0, 0, 0, 0, 333333, 10000000, 0, frames, 0, 0, 0, 0, 0}, "vids");
    std::vector<uint8_t> auds = Words({0, 0, 0, 0, 1, 8000, 0, 999, 0, 0, 0, 0, 0}, "auds");
    std::vector<std::vector<uint8_t>> lists = {Chunk("avih", avih)};
    if (audio_first)
        lists.push_back(List("strl", {Chunk("strh", auds), Chunk("strf", {1, 2, 3})}));
    lists.push_back(Chunk("JUNK", std::vector<uint8_t>(7, 0)));
    lists.push_back(List("strl", {Chunk("strh", vids), Chunk("strf", std::vector<uint8_t>(40, 0))}));
    std::vector<uint8_t> body = {'A', 'V', 'I', ' '};
    std::vector<uint8_t> hdrl = List("hdrl", lists);
    body.insert(body.end(), hdrl.begin(), hdrl.end());
    std::vector<uint8_t> movi = List("movi", {Chunk("00dc", {9, 9, 9, 9})});
    body.insert(body.end(), movi.begin(), movi.end());
    return Chunk("RIFF", body);
}

TEST(RecorderAviTiming, TheFramesLastTheSpanTheyWereRecordedIn)
{
    struct Case {
        uint32_t frames;
        bool audio_first;
        int64_t span_us;
        uint32_t per_frame;
    } cases[] = {
        {9, false, 3000000, 333333},   // 3 frames a second, not 30
        {12, true, 4000000, 333333},   // the video stream after a sound stream
        {100, false, 8620000, 86200},  // 11.6 frames a second
        {3, false, 1, 1},              // never a rate of zero
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> avi = Avi(c.frames, c.audio_first);
        ASSERT_TRUE(StampAviFrameTime(avi.data(), avi.size(), c.span_us)) << c.frames;
        AviTiming t;
        ASSERT_TRUE(ReadAviTiming(avi.data(), avi.size(), &t));
        EXPECT_EQ(t.microseconds_per_frame, c.per_frame) << c.frames;
        EXPECT_EQ(t.scale, c.per_frame) << c.frames;
        EXPECT_EQ(t.rate, 1000000u) << c.frames;
        EXPECT_EQ(t.length, c.frames);
        // What a player makes of it: length x scale / rate seconds.
        if (c.span_us > 1000) {
            double seconds = static_cast<double>(t.length) * t.scale / t.rate;
            EXPECT_NEAR(seconds, c.span_us / 1e6, 1e-3) << c.frames;
        }
    }
}

TEST(RecorderAviTiming, ForeignOrDamagedFilesAreLeftAlone)
{
    std::vector<uint8_t> good = Avi(9, true);
    std::vector<uint8_t> empty = Avi(0, false);
    std::vector<uint8_t> wave = good;
    std::memcpy(wave.data() + 8, "WAVE", 4);
    std::vector<uint8_t> no_video = good;
    for (size_t i = 0; i + 4 <= no_video.size(); ++i)
        if (std::memcmp(&no_video[i], "vids", 4) == 0)
            std::memcpy(&no_video[i], "txts", 4);
    std::vector<uint8_t> huge_list = good;
    huge_list[16] = huge_list[17] = huge_list[18] = huge_list[19] = 0xFF;  // hdrl claims 4 GB
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t size;
    } cases[] = {
        {"no frame", empty, empty.size()},
        {"not an AVI", wave, wave.size()},
        {"no video stream", no_video, no_video.size()},
        {"cut inside the stream header", good, 120},
        {"too short for a RIFF header", good, 8},
    };
    for (Case& c : cases) {
        std::vector<uint8_t> before = c.bytes;
        EXPECT_FALSE(StampAviFrameTime(c.bytes.data(), c.size, 1000000)) << c.what;
        EXPECT_EQ(c.bytes, before) << c.what;
    }
    // A list that claims more than the file holds is read as far as it goes.
    EXPECT_TRUE(StampAviFrameTime(huge_list.data(), huge_list.size(), 900000));
    EXPECT_FALSE(StampAviFrameTime(good.data(), good.size(), 0));
}

}  // namespace
