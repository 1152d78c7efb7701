/*
 * Keeps captured frames in memory and does the arithmetic and byte work around recording them.
 * FrameStore adds frames until the wanted duration or the memory budget is reached, then
 * overwrites the oldest ones in a ring. Free functions copy and flip rows, turn milliseconds into
 * stream times, and format time stamps and progress. The last part walks the chunks of an AVI held
 * in memory to find its headers, so that the timing fields can be read or rewritten in place.
 */
#include "measure/capture/RecorderCore.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

namespace recorder {

namespace {

uint8_t* DefaultAllocate(size_t bytes) { return new (std::nothrow) uint8_t[bytes]; }

FrameAllocator g_allocate = DefaultAllocate;

}  // namespace

// Pixels are released with delete[], so a replacement has to return memory from new uint8_t[].
// Null brings the default back.
void SetFrameAllocator(FrameAllocator allocate) { g_allocate = allocate != nullptr ? allocate : DefaultAllocate; }

FrameStore::~FrameStore() { Clear(); }

void FrameStore::Clear()
{
    for (HeldFrame* f : frames_) {
        delete[] f->pixels;
        delete f;
    }
    frames_.clear();
    ring_ = 0;
    memory_full_ = false;
    first_time_ = 0;
}

HeldFrame* FrameStore::Append()
{
    // The budget stands in for an allocation failure: with overcommit the
    // allocation itself succeeds long after the machine ran out of memory.
    uint64_t held = static_cast<uint64_t>(frames_.size()) * sample_bytes_;
    // The second test catches a sum that wraps around. With 100-byte samples and a budget of 250,
    // two frames fit and the third, which would make 300, is refused.
    if (held + sample_bytes_ > budget_ || held + sample_bytes_ < held)
        return nullptr;
    auto* frame = new (std::nothrow) HeldFrame;
    if (frame == nullptr)
        return nullptr;
    frame->pixels = g_allocate(sample_bytes_ > 0 ? sample_bytes_ : 1);
    if (frame->pixels == nullptr) {
        delete frame;
        return nullptr;
    }
    try {
        frames_.push_back(frame);
    } catch (const std::bad_alloc&) {
        delete[] frame->pixels;
        delete frame;
        return nullptr;
    }
    return frame;
}

// Returns the oldest frame for overwriting and moves ring_ to the next oldest, wrapping at the
// end. The store must not be empty.
HeldFrame* FrameStore::Reuse()
{
    HeldFrame* frame = frames_[static_cast<size_t>(ring_)];
    ++ring_;
    if (static_cast<size_t>(ring_) >= frames_.size())
        ring_ = 0;
    return frame;
}

// Grows the store until a frame lies more than duration_ms after the first, then reuses. With 1000
// ms and a first frame at 5000, the one at 6000 is still added and the one at 6001 replaces the
// oldest. Null means that not even one frame could be held.
HeldFrame* FrameStore::ChooseBuffered(int64_t time, int64_t duration_ms)
{
    if (frames_.empty())
        first_time_ = time;
    int64_t elapsed = time - first_time_;
    if ((!frames_.empty() && elapsed > duration_ms) || memory_full_) {
        if (frames_.empty())
            return nullptr;
        return Reuse();
    }
    if (HeldFrame* frame = Append())
        return frame;
    // Stays set until Clear, so growth is not tried again for each later frame.
    memory_full_ = true;
    if (frames_.empty())
        return nullptr;
    ring_ = 0;
    return Reuse();
}

// Live view needs one frame only, so the first is overwritten each time.
HeldFrame* FrameStore::LiveFrame()
{
    if (!frames_.empty())
        return frames_[0];
    return Append();
}

int64_t FrameStore::Span() const
{
    size_t n = frames_.size();
    if (n < 2)
        return 0;
    // ring_ marks the oldest frame, and the newest sits just before it, wrapping around. With 4
    // frames, ring_ 1 gives newest 0, and ring_ 0 gives 3.
    size_t oldest = static_cast<size_t>(ring_) % n;
    size_t newest = (oldest + n - 1) % n;
    return frames_[newest]->time - frames_[oldest]->time;
}

void StoreRows(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int rows, int row_bytes, bool top_down)
{
    if (rows <= 0 || row_bytes <= 0)
        return;
    // Without top_down the rows are flipped: three rows with a stride of 8 are written at offsets
    // 16, 8 and 0. Only row_bytes of each row are copied, so stride padding is left alone.
    uint8_t* d = top_down ? dst : dst + static_cast<ptrdiff_t>(rows - 1) * dst_stride;
    ptrdiff_t step = top_down ? dst_stride : -static_cast<ptrdiff_t>(dst_stride);
    for (int y = 0; y < rows; ++y) {
        std::memcpy(d, src, static_cast<size_t>(row_bytes));
        d += step;
        src += src_stride;
    }
}

// Keeps the end after the start: held 100 gives 140 when the next is 140, but 134 when the next is
// also 100.
int64_t LiveEndTime(int64_t held, int64_t next) { return held < next ? next : held + 34; }

int64_t ReferenceTime(int64_t ms, int64_t offset, int64_t base)
{
    // Stream times count 100 ns units, 10000 to the millisecond; 1500 ms with base 1000 and no
    // offset gives 5,000,000.
    return static_cast<int64_t>(static_cast<double>(ms + offset - base) * 10000.0);
}

void CopyToSample(uint8_t* sample, int sample_stride, int sample_width, int sample_height, const uint8_t* pixels,
                  int src_stride, int width, int height, int bytes_per_pixel)
{
    // The picture is cropped or padded with zeros, not scaled. 640 by 480 in an 800 by 600 sample
    // leaves 160 zeroed pixels at the right, and sample rows 119 down to 0 are zeroed whole.
    int rows = height < sample_height ? height : sample_height;
    int cols = width < sample_width ? width : sample_width;
    if (rows < 0)
        rows = 0;
    if (cols < 0)
        cols = 0;
    size_t copy = static_cast<size_t>(cols) * bytes_per_pixel;
    size_t line = static_cast<size_t>(sample_width) * bytes_per_pixel;
    for (int y = 0; y < sample_height; ++y) {
        // The picture's row y goes to the sample's row sample_height - 1 - y.
        uint8_t* d = sample + static_cast<ptrdiff_t>(sample_height - 1 - y) * sample_stride;
        if (y < rows) {
            std::memcpy(d, pixels + static_cast<ptrdiff_t>(y) * src_stride, copy);
            if (line > copy)
                std::memset(d + copy, 0, line - copy);
        } else {
            std::memset(d, 0, line);
        }
    }
}

namespace {

void TwoDigits(int v, wchar_t out[6]) { std::swprintf(out, 6, v < 10 ? L"0%d" : L"%d", v); }

}  // namespace

void FormatTimeStamp(const CaptureTime& t, wchar_t out[32])
{
    wchar_t h[6], m[6], s[6], ms[6];
    TwoDigits(t.hour, h);
    TwoDigits(t.minute, m);
    TwoDigits(t.second, s);
    std::swprintf(ms, 6, t.milliseconds < 10 ? L"00%d" : t.milliseconds < 100 ? L"0%d" : L"%d", t.milliseconds);
    std::swprintf(out, 32, L"%ls:%ls:%ls:%ls", h, m, s, ms);
}

int WriteProgress(size_t i, size_t n)
{
    // Avoids dividing by zero for a single frame. Otherwise the last index gives 100, and i = 1 of
    // n = 5 gives 25.
    if (n < 2)
        return 100;
    return static_cast<int>(std::lround(static_cast<double>(i) * 100.0 / static_cast<double>(n - 1)));
}

namespace {

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Is(const uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

// Where the timing fields lie: the main header's and the first video
// stream header's data, each with at least the bytes read here.
struct AviHeaders {
    uint8_t* avih = nullptr;
    uint8_t* strh = nullptr;
};

constexpr size_t kAvihBytes = 20;  // up to dwTotalFrames
constexpr size_t kStrhBytes = 36;  // up to dwLength

// Walks the chunks of [begin, end), descending into the header list and
// its stream lists.
void FindHeaders(uint8_t* begin, uint8_t* end, AviHeaders* found)
{
    uint8_t* p = begin;
    while (end - p >= 8) {
        uint32_t bytes = Le32(p + 4);
        uint8_t* body = p + 8;
        size_t room = static_cast<size_t>(end - body);
        // The declared size is cut to the bytes really there, so a chunk that claims more than the
        // buffer holds is not read past its end.
        size_t used = bytes < room ? bytes : room;
        if (Is(p, "LIST") && used >= 4 && (Is(body, "hdrl") || Is(body, "strl"))) {
            FindHeaders(body + 4, body + used, found);
        } else if (Is(p, "avih") && found->avih == nullptr && used >= kAvihBytes) {
            found->avih = body;
        } else if (Is(p, "strh") && found->strh == nullptr && used >= kStrhBytes && Is(body, "vids")) {
            found->strh = body;
        }
        if (found->avih != nullptr && found->strh != nullptr)
            return;
        // A chunk that reaches the end is the last one. Testing before the step also keeps p
        // inside the range.
        if (bytes >= room)
            return;
        // Chunks are padded to an even size.
        size_t step = static_cast<size_t>(bytes) + (bytes & 1);
        if (step >= room)
            return;
        p = body + step;
    }
}

bool LocateHeaders(uint8_t* data, size_t size, AviHeaders* found)
{
    if (data == nullptr || size < 12 || !Is(data, "RIFF") || !Is(data + 8, "AVI "))
        return false;
    FindHeaders(data + 12, data + size, found);
    return found->avih != nullptr && found->strh != nullptr;
}

}  // namespace

bool ReadAviTiming(const uint8_t* data, size_t size, AviTiming* timing)
{
    AviHeaders found;
    // Only read: the walk takes a writable pointer for the stamping below.
    if (!LocateHeaders(const_cast<uint8_t*>(data), size, &found))
        return false;
    timing->microseconds_per_frame = Le32(found.avih);
    timing->scale = Le32(found.strh + 20);
    timing->rate = Le32(found.strh + 24);
    timing->length = Le32(found.strh + 32);
    return true;
}

bool StampAviFrameTime(uint8_t* data, size_t size, int64_t span_us)
{
    AviHeaders found;
    if (span_us <= 0 || !LocateHeaders(data, size, &found))
        return false;
    uint32_t frames = Le32(found.strh + 32);
    if (frames == 0)
        return false;
    // Spreads the span evenly, rounded to the nearest microsecond: 1,000,000 over 30 frames gives
    // 33,333.
    int64_t per_frame = (span_us + frames / 2) / frames;
    if (per_frame < 1)
        per_frame = 1;
    if (per_frame > 0x7FFFFFFF)
        per_frame = 0x7FFFFFFF;
    PutLe32(found.avih, static_cast<uint32_t>(per_frame));
    // Frames per second are rate divided by scale, so microseconds per frame over a rate of
    // 1,000,000 match the main header.
    PutLe32(found.strh + 20, static_cast<uint32_t>(per_frame));
    PutLe32(found.strh + 24, 1000000);
    return true;
}

}  // namespace recorder
