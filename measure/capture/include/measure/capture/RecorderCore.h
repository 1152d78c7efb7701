#pragma once
// The recorder's arithmetic and copies that need no DirectShow: the store of
// held frames (live and buffered), sample times, the row copy into a media
// sample and the time-stamp text. The Windows recorder and push source are
// written on these.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recorder {

// Local wall-clock time of a stored frame (the fields of SYSTEMTIME the
// time stamp shows).
struct CaptureTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// One held frame.
struct HeldFrame {
    uint8_t* pixels = nullptr;  // owned
    int64_t time = 0;           // milliseconds, as given to Write
    CaptureTime capture;
};

// Where the next frame goes. Buffered mode keeps frames until their span
// exceeds the duration or the memory budget is spent, then overwrites the
// oldest; live mode keeps the single frame that waits for its end time.
class FrameStore {
public:
    FrameStore() = default;
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    // Forgets every held frame; the next frame is the first again.
    void Clear();
    // Bytes of one held frame and the most all held frames may take together.
    void SetSampleBytes(size_t bytes) { sample_bytes_ = bytes; }
    size_t SampleBytes() const { return sample_bytes_; }
    void SetMemoryBudget(uint64_t bytes) { budget_ = bytes; }

    // The frame a buffered frame at `time` is stored into, or null when it is
    // dropped (no frame held and none can be made).
    HeldFrame* ChooseBuffered(int64_t time, int64_t duration_ms);
    // Live mode: the single held frame, made on the first call (null when it
    // cannot be made).
    HeldFrame* LiveFrame();

    size_t Count() const { return frames_.size(); }
    int RingPosition() const { return ring_; }
    bool MemoryFull() const { return memory_full_; }
    int64_t FirstTime() const { return first_time_; }
    // The held frame at index i (0 .. Count() - 1).
    HeldFrame& At(size_t i) { return *frames_[i]; }
    // Span between the oldest and the newest held frame; 0 with fewer than two.
    int64_t Span() const;

private:
    HeldFrame* Append();
    HeldFrame* Reuse();

    std::vector<HeldFrame*> frames_;
    size_t sample_bytes_ = 0;
    uint64_t budget_ = UINT64_MAX;
    int ring_ = 0;
    bool memory_full_ = false;
    int64_t first_time_ = 0;
};

// Test seam: the allocation of one held frame's pixels (null on failure).
using FrameAllocator = uint8_t* (*)(size_t bytes);
void SetFrameAllocator(FrameAllocator allocate);

// Copies `rows` rows of `row_bytes` from src (advancing by src_stride) into
// dst (advancing by dst_stride); top_down 0 reverses the row order.
void StoreRows(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int rows, int row_bytes,
               bool top_down);

// The end time of a live frame held since `held` when the next arrives at
// `next`: the next frame's time, or 34 ms later when time did not advance.
int64_t LiveEndTime(int64_t held, int64_t next);

// Milliseconds relative to the stream's base, in 100-nanosecond units
// (computed in floating point and truncated).
int64_t ReferenceTime(int64_t ms, int64_t offset, int64_t base);

// Fills a bottom-up media sample of sample_width x sample_height pixels
// (bytes_per_pixel each, sample_stride bytes a row) from a top-down picture
// of width x height pixels: the picture's first row lands in the sample's
// last row; rows and columns of the sample beyond the picture are black.
// Nothing outside the picture's own rows and columns is read.
void CopyToSample(uint8_t* sample, int sample_stride, int sample_width, int sample_height, const uint8_t* pixels,
                  int src_stride, int width, int height, int bytes_per_pixel);

// "HH:MM:SS:mmm" as the time stamp draws it (each field at least two,
// milliseconds at least three digits); writes at most 32 characters.
void FormatTimeStamp(const CaptureTime& t, wchar_t out[32]);

// Progress after writing frame i of n held frames (n - 1 are written).
int WriteProgress(size_t i, size_t n);

// What a finished AVI's headers say about its first video stream's timing.
struct AviTiming {
    uint32_t microseconds_per_frame = 0;  // main header
    uint32_t scale = 0;                   // stream header: rate / scale frames a second
    uint32_t rate = 0;
    uint32_t length = 0;  // frames in the stream
};

// Reads the main header and the first video stream header of the AVI whose
// first `size` bytes are `data`; false when they are not (all) there.
bool ReadAviTiming(const uint8_t* data, size_t size, AviTiming* timing);

// Restamps a finished AVI so that its frames, as many as its video stream
// holds, last `span_us` microseconds together: the multiplexer stamps a
// fixed rate before the first frame is known, while a camera delivers at
// whatever rate its exposure and the machine allow. False (nothing
// changed) when the headers are not found, the stream is empty or the span
// is not positive.
bool StampAviFrameTime(uint8_t* data, size_t size, int64_t span_us);

// Bytes a row of a frame takes: ((bits x width + 31) / 32) x 4.
inline int Stride(int width, int bits) { return ((bits * width + 31) / 32) * 4; }

}  // namespace recorder
