/*
 * Filters a float plane in place with line filters that halve, expand, split into low and high
 * bands, or merge those bands again. The 2-D calls pack their kernels into two LineFilter values,
 * and Run2D applies one along the rows and the other along the columns. With a progress callback a
 * pass goes line by line on the calling thread; without one it gathers blocks of lines and spreads
 * them over threads. Both routes end in ApplyLanes, so the arithmetic is shared. The plane keeps
 * its size throughout: a reduction fills the leading half of each line and leaves the rest in
 * place.
 */
#include "FusionFilter.h"

#include "FusionParallel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace FUSION {

namespace {

// Lines are filtered a block at a time: the block is gathered into a
// contiguous buffer of interleaved lanes, so the inner loops run across
// lines (and along memory for columns instead of striding down the plane),
// and every element still gets exactly the same sums in the same order as
// when filtered alone.
constexpr int kColumnBlock = 16;
// Lines per thread below which splitting the work costs more than it saves.
constexpr int kElementsPerTask = 1 << 15;

// Periodic index. The methods need at most one correction; the loop form
// keeps short lines safe too.
inline int Wrap(int b, int n)
{
    // With n = 8, -2 becomes 6 and 9 becomes 1 after one correction. With n = 2, -5 is still -3
    // after it, and the remainder form gives 1. n must be positive.
    if (b < 0) {
        b += n;
        if (b < 0)
            b = ((b % n) + n) % n;
    } else if (b >= n) {
        b -= n;
        if (b >= n)
            b %= n;
    }
    return b;
}

// Working lines of the threads that filter in parallel, kept between passes.
std::vector<float>& ThreadScratch(size_t size)
{
    // Each thread has its own buffer, so ranges running at once don't share working lines. It only
    // grows and keeps old contents, so callers must fill what they read.
    thread_local std::vector<float> scratch;
    if (scratch.size() < size)
        scratch.resize(size);
    return scratch;
}

// Number of samples written back to a line of n; a reduction of 7 samples gives 3.
int OutLength(CFilter::Op op, int n) { return op == CFilter::Op::Reduce ? n / 2 : n; }

// Output i is the kernel centred on input 2 * i, with the line treated as periodic. For n = 8 and
// 5 taps, output 0 sums inputs 6, 7, 0, 1 and 2. Sample x of lane l sits at x * lanes + l, here
// and in the three functions below.
void ReduceLanes(const float* in, float* out, int n, int lanes, const float* kernel, int taps)
{
    const int t = taps / 2;
    for (int i = 0; i < n / 2; ++i) {
        float* o = out + static_cast<size_t>(i) * lanes;
        std::fill(o, o + lanes, 0.0f);
        for (int j = 0; j < taps; ++j) {
            const float k = kernel[j];
            const float* s = in + static_cast<size_t>(Wrap(2 * i + j - t, n)) * lanes;
            for (int l = 0; l < lanes; ++l)
                o[l] += k * s[l];
        }
    }
}

// Outputs 2 * i and 2 * i + 1 read the same inputs, centred on input i, so they come out equal.
// Only the first half of the line is read as input.
void ExpandLanes(const float* in, float* out, int n, int lanes, const float* kernel, int taps)
{
    const int t = taps / 2;
    const int half = n / 2;
    // Sample 2 stands in for every index outside the first half; on a line
    // too short to have one, the last sample does.
    const int substitute = std::min(2, n - 1);
    for (int i = 0; i < n; ++i) {
        float* o = out + static_cast<size_t>(i) * lanes;
        std::fill(o, o + lanes, 0.0f);
        for (int j = 0; j < taps; ++j) {
            int b = i / 2 - t + j;
            // With n = 16 and 5 taps, output 15 asks for inputs 5 to 9; 8 and 9 lie past the first
            // half and are both replaced by sample 2.
            if (b < 0 || b >= half)
                b = substitute;
            const float k = kernel[j];
            const float* s = in + static_cast<size_t>(b) * lanes;
            for (int l = 0; l < lanes; ++l)
                o[l] += k * s[l];
        }
    }
}

// Writes the low band to the first half of the line and the high band to the second, both from the
// same inputs. The kernels run backwards over the input: for n = 8 and 4 taps, output 0 of each
// band pairs taps 0 to 3 with inputs 2, 1, 0 and 7.
void AnalyzeLanes(const float* in, float* out, int n, int lanes, const float* low, const float* high, int taps)
{
    const int t = taps / 2;
    const int half = n / 2;
    for (int k = 0; k < half; ++k) {
        float* lo = out + static_cast<size_t>(k) * lanes;
        float* hi = out + static_cast<size_t>(half + k) * lanes;
        std::fill(lo, lo + lanes, 0.0f);
        std::fill(hi, hi + lanes, 0.0f);
        for (int j = 0; j < taps; ++j) {
            const float a = low[j], b = high[j];
            const float* s = in + static_cast<size_t>(Wrap(2 * k - j + t, n)) * lanes;
            for (int l = 0; l < lanes; ++l) {
                lo[l] += a * s[l];
                hi[l] += b * s[l];
            }
        }
    }
}

// Takes the layout AnalyzeLanes leaves, low band first and high band from half on, and treats band
// sample i as standing at position 2 * i of the full line. For n = 8, 4 taps and m = 3, the
// positions are 4, 3, 2 and 1, so only taps 0 and 2 count, reading band samples 2 and 1.
void SynthesizeLanes(const float* in, float* out, int n, int lanes, const float* low, const float* high, int taps)
{
    const int t = taps / 2;
    const int half = n / 2;
    for (int m = 0; m < n; ++m) {
        float* o = out + static_cast<size_t>(m) * lanes;
        std::fill(o, o + lanes, 0.0f);
        for (int j = 0; j < taps; ++j) {
            const int d = Wrap(m + t - 1 - j, n);
            // The upsampled bands are zero at odd positions: those taps add
            // nothing.
            if (d & 1)
                continue;
            const float a = low[j], b = high[j];
            const float* ls = in + static_cast<size_t>(d / 2) * lanes;
            const float* hs = in + static_cast<size_t>(half + d / 2) * lanes;
            for (int l = 0; l < lanes; ++l)
                o[l] += a * ls[l] + b * hs[l];
        }
    }
}

// The buffers must not overlap, because an output sample is written while later ones still need
// the inputs around it. Reduce and Expand use only the first kernel, so their second may be null.
void ApplyLanes(const CFilter::LineFilter& f, const float* in, float* out, int n, int lanes)
{
    switch (f.op) {
    case CFilter::Op::Reduce: ReduceLanes(in, out, n, lanes, f.first, f.taps); break;
    case CFilter::Op::Expand: ExpandLanes(in, out, n, lanes, f.first, f.taps); break;
    case CFilter::Op::Analyze: AnalyzeLanes(in, out, n, lanes, f.first, f.second, f.taps); break;
    case CFilter::Op::Synthesize: SynthesizeLanes(in, out, n, lanes, f.first, f.second, f.taps); break;
    }
}

} // namespace

// Spaces the reports of one 2-D step over its lines and carries the stop
// request out of it.
class CFilter::Reporter
{
public:
    Reporter(CProgressCallback* callback, int width, int height) : m_callback(callback)
    {
        if (!m_callback || width + height <= 0)
            return;
        const float quotient = static_cast<float>(m_callback->GetRange()) / static_cast<float>(width + height);
        const float interval = std::ceil(quotient);
        // The interval is a divisor in AfterLine, so a range of zero has to end up as 1. The upper
        // bound keeps the conversion from float within what an int holds.
        m_interval = interval >= 1.0f && interval < 1.0e9f ? static_cast<int>(interval) : 1;
    }
    bool Active() const { return m_callback != nullptr; }
    // False when the callback asked to stop.
    bool AfterLine()
    {
        bool goOn = true;
        // The first line reports at once, since the counter starts at zero. The callback receives
        // the running number of reports, 1, 2, 3, and not a line number. Call this only while
        // Active() is true, as the callback is used unchecked.
        if (m_lineCounter % m_interval == 0) {
            ++m_reportCounter;
            goOn = m_callback->OnProgress(m_reportCounter);
        }
        ++m_lineCounter;
        return goOn;
    }

private:
    CProgressCallback* m_callback;
    int m_interval = 1;
    int m_lineCounter = 0;
    int m_reportCounter = 0;
};

CFilter::~CFilter() { std::free(m_scratch); }

// Grows the member buffer to at least n floats. Old contents are dropped, so call it before
// gathering a line.
void CFilter::ReserveScratch(int n)
{
    if (m_scratchCapacity >= n)
        return;
    std::free(m_scratch);
    // Pointer and capacity are cleared before the allocation: if it throws, the destructor won't
    // free the old block twice and the next call will try again.
    m_scratch = nullptr;
    m_scratchCapacity = 0;
    m_scratch = static_cast<float*>(std::malloc(static_cast<size_t>(n) * sizeof(float)));
    if (!m_scratch)
        throw std::bad_alloc();
    m_scratchCapacity = n;
}

// Gathers the line, filters it as a single lane and writes it back, which lets one routine serve
// rows and columns alike. It works in the object's own m_scratch, so one CFilter must not run two
// lines at once.
void CFilter::FilterLine(CPlaneLine line, int n, const LineFilter& filter)
{
    if (n <= 0)
        return;
    // The first n floats hold the input copy and the next n the result.
    ReserveScratch(2 * n);
    float* in = m_scratch;
    float* out = m_scratch + n;
    for (int k = 0; k < n; ++k)
        in[k] = line[k];
    ApplyLanes(filter, in, out, n, 1);
    const int length = OutLength(filter.op, n);
    for (int k = 0; k < length; ++k)
        line[k] = out[k];
}

void CFilter::ReduceLine(CPlaneLine line, int n, const float* kernel, int taps)
{
    FilterLine(line, n, LineFilter{Op::Reduce, kernel, nullptr, taps});
}

void CFilter::ExpandLine(CPlaneLine line, int n, const float* kernel, int taps)
{
    FilterLine(line, n, LineFilter{Op::Expand, kernel, nullptr, taps});
}

// Leaves the low band in the first half of the line and the high band in the second, the layout
// SynthesizeLine expects.
void CFilter::AnalyzeLine(CPlaneLine line, int n, const float* low, const float* high, int taps)
{
    FilterLine(line, n, LineFilter{Op::Analyze, low, high, taps});
}

void CFilter::SynthesizeLine(CPlaneLine line, int n, const float* low, const float* high, int taps)
{
    FilterLine(line, n, LineFilter{Op::Synthesize, low, high, taps});
}

// Returns false only when the callback asks to stop; rows done by then stay filtered.
bool CFilter::RowPass(CPlane& plane, const LineFilter& filter, Reporter& reporter)
{
    const int w = plane.Width(), h = plane.Height();
    if (reporter.Active()) {
        for (int y = 0; y < h; ++y) {
            FilterLine(plane.Row(y), w, filter);
            if (!reporter.AfterLine())
                return false;
        }
        return true;
    }
    // Rows are filtered a block at a time too, gathered across the rows, so
    // the arithmetic runs over lanes as it does for columns.
    const int length = OutLength(filter.op, w);
    // Rounded up so that a partial block is included: 40 rows make 3 blocks, the last with 8
    // lanes.
    const int blocks = (h + kColumnBlock - 1) / kColumnBlock;
    // For w = 512 a block holds 8192 samples, so a range gets at least 4 blocks; from w = 4096 on
    // the division gives 0 and is raised to 1.
    const int grain = std::max(1, kElementsPerTask / std::max(w * kColumnBlock, 1));
    ParallelFor(blocks, grain, [&](int begin, int end) {
        std::vector<float>& scratch = ThreadScratch(2 * static_cast<size_t>(w) * kColumnBlock);
        float* in = scratch.data();
        float* out = in + static_cast<size_t>(w) * kColumnBlock;
        for (int block = begin; block < end; ++block) {
            const int y0 = block * kColumnBlock;
            const int lanes = std::min(kColumnBlock, h - y0);
            // The spacing is the actual lane count and not kColumnBlock, so a short last block is
            // packed without gaps, as ApplyLanes expects.
            for (int l = 0; l < lanes; ++l) {
                const float* from = plane.RowPtr(y0 + l);
                for (int x = 0; x < w; ++x)
                    in[static_cast<size_t>(x) * lanes + l] = from[x];
            }
            ApplyLanes(filter, in, out, w, lanes);
            for (int l = 0; l < lanes; ++l) {
                float* to = plane.RowPtr(y0 + l);
                for (int x = 0; x < length; ++x)
                    to[x] = out[static_cast<size_t>(x) * lanes + l];
            }
        }
    });
    return true;
}

// Same contract as RowPass, along the columns.
bool CFilter::ColumnPass(CPlane& plane, const LineFilter& filter, Reporter& reporter)
{
    const int w = plane.Width(), h = plane.Height();
    if (reporter.Active()) {
        for (int x = 0; x < w; ++x) {
            FilterLine(plane.Column(x), h, filter);
            if (!reporter.AfterLine())
                return false;
        }
        return true;
    }
    const int length = OutLength(filter.op, h);
    const int blocks = (w + kColumnBlock - 1) / kColumnBlock;
    const int grain = std::max(1, kElementsPerTask / std::max(h * kColumnBlock, 1));
    // Ranges touch the same rows but separate spans of columns, so no two threads write the same
    // sample.
    ParallelFor(blocks, grain, [&](int begin, int end) {
        std::vector<float>& scratch = ThreadScratch(2 * static_cast<size_t>(h) * kColumnBlock);
        float* in = scratch.data();
        float* out = in + static_cast<size_t>(h) * kColumnBlock;
        for (int block = begin; block < end; ++block) {
            const int x0 = block * kColumnBlock;
            const int lanes = std::min(kColumnBlock, w - x0);
            for (int y = 0; y < h; ++y) {
                // Neighbouring columns are neighbours in memory, so each row's share of the block
                // is copied as one contiguous run.
                const float* from = plane.RowPtr(y) + x0;
                float* to = in + static_cast<size_t>(y) * lanes;
                for (int l = 0; l < lanes; ++l)
                    to[l] = from[l];
            }
            ApplyLanes(filter, in, out, h, lanes);
            for (int y = 0; y < length; ++y) {
                const float* from = out + static_cast<size_t>(y) * lanes;
                float* to = plane.RowPtr(y) + x0;
                for (int l = 0; l < lanes; ++l)
                    to[l] = from[l];
            }
        }
    });
    return true;
}

// Returns 0 when both passes finish or the plane is empty, and 1 when the callback stopped the
// work. A stop in the first pass skips the second, and the plane is left partly filtered.
int32_t CFilter::Run2D(CPlane& plane, const LineFilter& firstPass, bool rowsFirst, const LineFilter& secondPass)
{
    if (plane.IsEmpty() || plane.Width() <= 0 || plane.Height() <= 0)
        return 0;
    // One reporter serves both passes, so its count runs on over height plus width lines.
    Reporter reporter(m_callback.Get(), plane.Width(), plane.Height());
    const bool done = rowsFirst ? RowPass(plane, firstPass, reporter) && ColumnPass(plane, secondPass, reporter)
                                : ColumnPass(plane, firstPass, reporter) && RowPass(plane, secondPass, reporter);
    return done ? 0 : 1;
}

// Rows go first here and in Analyze2D, although the column kernel comes first in the arguments.
int32_t CFilter::Reduce2D(CPlane& plane, const float* columnKernel, const float* rowKernel, int taps)
{
    return Run2D(plane, LineFilter{Op::Reduce, rowKernel, nullptr, taps}, true,
                 LineFilter{Op::Reduce, columnKernel, nullptr, taps});
}

// Columns go first, the reverse of Reduce2D.
int32_t CFilter::Expand2D(CPlane& plane, const float* columnKernel, const float* rowKernel, int taps)
{
    return Run2D(plane, LineFilter{Op::Expand, columnKernel, nullptr, taps}, false,
                 LineFilter{Op::Expand, rowKernel, nullptr, taps});
}

int32_t CFilter::Analyze2D(CPlane& plane, const float* columnLow, const float* columnHigh, const float* rowLow,
                           const float* rowHigh, int taps)
{
    return Run2D(plane, LineFilter{Op::Analyze, rowLow, rowHigh, taps}, true,
                 LineFilter{Op::Analyze, columnLow, columnHigh, taps});
}

// Undoes the passes in the opposite order to Analyze2D: columns first, then rows.
int32_t CFilter::Synthesize2D(CPlane& plane, const float* columnLow, const float* columnHigh, const float* rowLow,
                              const float* rowHigh, int taps)
{
    return Run2D(plane, LineFilter{Op::Synthesize, columnLow, columnHigh, taps}, false,
                 LineFilter{Op::Synthesize, rowLow, rowHigh, taps});
}

} // namespace FUSION
