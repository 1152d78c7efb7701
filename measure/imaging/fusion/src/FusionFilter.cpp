#include "FusionFilter.h"

#include "FusionParallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#endif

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
// The reduce mostly waits for its source: a thread of its own pays from
// this many source elements on, so small levels stay on fewer threads.
constexpr size_t kReducePixelsPerThread = size_t(1) << 19;
// The reduce asks for the source rows this many output rows ahead.
constexpr int kReduceAheadRows = 2;
// From this many source elements on (well beyond the last level cache) the
// reduce splits its two new rows in one pass: two streams from memory at
// once keep more of it in flight. On a source that the caches hold, one row
// after the other is faster.
constexpr size_t kReducePairPixels = size_t(1) << 24;

// Periodic index. The methods need at most one correction; the loop form
// keeps short lines safe too.
inline int Wrap(int b, int n)
{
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

int OutLength(CFilter::Op op, int n) { return op == CFilter::Op::Reduce ? n / 2 : n; }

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
            if (b < 0 || b >= half)
                b = substitute;
            const float k = kernel[j];
            const float* s = in + static_cast<size_t>(b) * lanes;
            for (int l = 0; l < lanes; ++l)
                o[l] += k * s[l];
        }
    }
}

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

void ApplyLanes(const CFilter::LineFilter& f, const float* in, float* out, int n, int lanes)
{
    switch (f.op) {
    case CFilter::Op::Reduce: ReduceLanes(in, out, n, lanes, f.first, f.taps); break;
    case CFilter::Op::Expand: ExpandLanes(in, out, n, lanes, f.first, f.taps); break;
    case CFilter::Op::Analyze: AnalyzeLanes(in, out, n, lanes, f.first, f.second, f.taps); break;
    case CFilter::Op::Synthesize: SynthesizeLanes(in, out, n, lanes, f.first, f.second, f.taps); break;
    }
}

#if defined(__SSE2__) || defined(_M_X64)
#define FUSION_BLOCK_SSE 1

namespace sse {
#define FUSION_VEC __m128
#define FUSION_LANES 4
#define FUSION_ZERO _mm_setzero_ps
#define FUSION_ADD _mm_add_ps
#define FUSION_MUL _mm_mul_ps
#define FUSION_LOAD _mm_loadu_ps
#define FUSION_STORE _mm_storeu_ps
#define FUSION_SET1 _mm_set1_ps
#include "FusionFilterBlock.inc"
}  // namespace sse

#if defined(__GNUC__) && !defined(__clang__)
// The same kernels eight lanes wide for processors with AVX, chosen at run
// time. AVX alone has no fused multiply-add, so every product is rounded
// before it is added, as in the other forms.
#define FUSION_BLOCK_AVX 1
#pragma GCC push_options
#pragma GCC target("avx")
namespace avx {
#define FUSION_VEC __m256
#define FUSION_LANES 8
#define FUSION_ZERO _mm256_setzero_ps
#define FUSION_ADD _mm256_add_ps
#define FUSION_MUL _mm256_mul_ps
#define FUSION_LOAD _mm256_loadu_ps
#define FUSION_STORE _mm256_storeu_ps
#define FUSION_SET1 _mm256_set1_ps
#include "FusionFilterBlock.inc"
}  // namespace avx
#pragma GCC pop_options
#endif

#ifdef FUSION_BLOCK_AVX
// The pyramid's reduce sixteen lanes wide for processors with AVX-512F
// (level 3); the block kernels stay at eight lanes there. The target brings
// fused multiply-add with it, so contraction is turned off where it is used:
// every product is still rounded before it is added.
#define FUSION_BLOCK_AVX512 1
#endif

int SupportedBlockLevel()
{
#ifdef FUSION_BLOCK_AVX
    static const int level = __builtin_cpu_supports("avx512f") ? 3 : __builtin_cpu_supports("avx") ? 2 : 1;
    return level;
#else
    return 1;
#endif
}

std::atomic<int> g_blockLevel{-1};

int BlockLevel()
{
    const int level = g_blockLevel.load(std::memory_order_relaxed);
    return level < 0 ? SupportedBlockLevel() : level;
}

void ApplyBlock(const CFilter::LineFilter& f, const float* in, float* out, size_t outStride, int n)
{
#ifdef FUSION_BLOCK_AVX
    if (BlockLevel() >= 2) {
        avx::ApplyBlock(f, in, out, outStride, n);
        return;
    }
#endif
    sse::ApplyBlock(f, in, out, outStride, n);
}

// Rows y0 .. y0 + kColumnBlock - 1 of a plane, from x = 0 to w, into the
// interleaved lanes of a block (and back), four by four through registers.
void GatherRows(const CPlane& plane, int y0, int w, float* in)
{
    for (int g = 0; g < kColumnBlock; g += 4) {
        const float* r0 = plane.RowPtr(y0 + g);
        const float* r1 = plane.RowPtr(y0 + g + 1);
        const float* r2 = plane.RowPtr(y0 + g + 2);
        const float* r3 = plane.RowPtr(y0 + g + 3);
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            __m128 a = _mm_loadu_ps(r0 + x), b = _mm_loadu_ps(r1 + x), c = _mm_loadu_ps(r2 + x),
                   d = _mm_loadu_ps(r3 + x);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            float* to = in + static_cast<size_t>(x) * kColumnBlock + g;
            _mm_storeu_ps(to, a);
            _mm_storeu_ps(to + kColumnBlock, b);
            _mm_storeu_ps(to + 2 * kColumnBlock, c);
            _mm_storeu_ps(to + 3 * kColumnBlock, d);
        }
        for (; x < w; ++x) {
            float* to = in + static_cast<size_t>(x) * kColumnBlock + g;
            to[0] = r0[x];
            to[1] = r1[x];
            to[2] = r2[x];
            to[3] = r3[x];
        }
    }
}

void ScatterRows(CPlane& plane, int y0, int length, const float* out)
{
    for (int g = 0; g < kColumnBlock; g += 4) {
        float* r0 = plane.RowPtr(y0 + g);
        float* r1 = plane.RowPtr(y0 + g + 1);
        float* r2 = plane.RowPtr(y0 + g + 2);
        float* r3 = plane.RowPtr(y0 + g + 3);
        int x = 0;
        for (; x + 4 <= length; x += 4) {
            const float* from = out + static_cast<size_t>(x) * kColumnBlock + g;
            __m128 a = _mm_loadu_ps(from), b = _mm_loadu_ps(from + kColumnBlock),
                   c = _mm_loadu_ps(from + 2 * kColumnBlock), d = _mm_loadu_ps(from + 3 * kColumnBlock);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            _mm_storeu_ps(r0 + x, a);
            _mm_storeu_ps(r1 + x, b);
            _mm_storeu_ps(r2 + x, c);
            _mm_storeu_ps(r3 + x, d);
        }
        for (; x < length; ++x) {
            const float* from = out + static_cast<size_t>(x) * kColumnBlock + g;
            r0[x] = from[0];
            r1[x] = from[1];
            r2[x] = from[2];
            r3[x] = from[3];
        }
    }
}
#endif

// Rows [0, h) of from, the first `gather` elements of each, filtered as
// lines of n a block of rows at a time over the threads, as the row pass
// filters them; put(y0, lanes, out) stores a block's results (lane-major:
// element x of row y0 + l at out[x * lanes + l]).
template <class Put>
void FilterRowBlocks(const CPlane& from, int h, int gather, int n, const CFilter::LineFilter& filter, Put put)
{
    const int blocks = (h + kColumnBlock - 1) / kColumnBlock;
    const int grain = std::max(1, kElementsPerTask / std::max(n * kColumnBlock, 1));
    ParallelFor(blocks, grain, [&](int begin, int end) {
        std::vector<float>& scratch = ThreadScratch(2 * static_cast<size_t>(n) * kColumnBlock);
        float* in = scratch.data();
        float* out = in + static_cast<size_t>(n) * kColumnBlock;
        for (int block = begin; block < end; ++block) {
            const int y0 = block * kColumnBlock;
            const int lanes = std::min(kColumnBlock, h - y0);
#ifdef FUSION_BLOCK_SSE
            if (lanes == kColumnBlock) {
                GatherRows(from, y0, gather, in);
                ApplyBlock(filter, in, out, kColumnBlock, n);
                put(y0, lanes, out);
                continue;
            }
#endif
            for (int l = 0; l < lanes; ++l) {
                const float* row = from.RowPtr(y0 + l);
                for (int x = 0; x < gather; ++x)
                    in[static_cast<size_t>(x) * lanes + l] = row[x];
            }
            ApplyLanes(filter, in, out, n, lanes);
            put(y0, lanes, out);
        }
    });
}

}  // namespace

int SetFilterVectorLevel(int level)
{
#ifdef FUSION_BLOCK_SSE
    g_blockLevel.store(std::min(std::max(level, 1), SupportedBlockLevel()), std::memory_order_relaxed);
#else
    (void)level;
#endif
    return FilterVectorLevel();
}

int FilterVectorLevel()
{
#ifdef FUSION_BLOCK_SSE
    return BlockLevel();
#else
    return 0;
#endif
}

// Spaces the reports of one 2-D step over its lines and carries the stop
// request out of it.
class CFilter::Reporter {
public:
    Reporter(CProgressCallback* callback, int width, int height) : m_callback(callback)
    {
        if (!m_callback || width + height <= 0)
            return;
        const float quotient = static_cast<float>(m_callback->GetRange()) / static_cast<float>(width + height);
        const float interval = std::ceil(quotient);
        m_interval = interval >= 1.0f && interval < 1.0e9f ? static_cast<int>(interval) : 1;
    }
    bool Active() const { return m_callback != nullptr; }
    // False when the callback asked to stop.
    bool AfterLine()
    {
        bool goOn = true;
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

void CFilter::ReserveScratch(int n)
{
    if (m_scratchCapacity >= n)
        return;
    std::free(m_scratch);
    m_scratch = nullptr;
    m_scratchCapacity = 0;
    m_scratch = static_cast<float*>(std::malloc(static_cast<size_t>(n) * sizeof(float)));
    if (!m_scratch)
        throw std::bad_alloc();
    m_scratchCapacity = n;
}

void CFilter::FilterLine(CPlaneLine line, int n, const LineFilter& filter)
{
    if (n <= 0)
        return;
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

void CFilter::AnalyzeLine(CPlaneLine line, int n, const float* low, const float* high, int taps)
{
    FilterLine(line, n, LineFilter{Op::Analyze, low, high, taps});
}

void CFilter::SynthesizeLine(CPlaneLine line, int n, const float* low, const float* high, int taps)
{
    FilterLine(line, n, LineFilter{Op::Synthesize, low, high, taps});
}

bool CFilter::RowPass(CPlane& plane, const LineFilter& filter, Reporter& reporter, const CPlane* source)
{
    const int w = plane.Width(), h = plane.Height();
    if (source && reporter.Active()) {
        // Line by line works in place: start from a copy of the source.
        for (int y = 0; y < h; ++y)
            std::memcpy(plane.RowPtr(y), source->RowPtr(y), static_cast<size_t>(w) * sizeof(float));
        source = nullptr;
    }
    const CPlane& from = source ? *source : plane;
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
    const int blocks = (h + kColumnBlock - 1) / kColumnBlock;
    const int grain = std::max(1, kElementsPerTask / std::max(w * kColumnBlock, 1));
    ParallelFor(blocks, grain, [&](int begin, int end) {
        std::vector<float>& scratch = ThreadScratch(2 * static_cast<size_t>(w) * kColumnBlock);
        float* in = scratch.data();
        float* out = in + static_cast<size_t>(w) * kColumnBlock;
        for (int block = begin; block < end; ++block) {
            const int y0 = block * kColumnBlock;
            const int lanes = std::min(kColumnBlock, h - y0);
#ifdef FUSION_BLOCK_SSE
            if (lanes == kColumnBlock) {
                GatherRows(from, y0, w, in);
                ApplyBlock(filter, in, out, kColumnBlock, w);
                ScatterRows(plane, y0, length, out);
                continue;
            }
#endif
            for (int l = 0; l < lanes; ++l) {
                const float* row = from.RowPtr(y0 + l);
                for (int x = 0; x < w; ++x)
                    in[static_cast<size_t>(x) * lanes + l] = row[x];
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
    ParallelFor(blocks, grain, [&](int begin, int end) {
        std::vector<float>& scratch = ThreadScratch(2 * static_cast<size_t>(h) * kColumnBlock);
        float* in = scratch.data();
        float* out = in + static_cast<size_t>(h) * kColumnBlock;
        for (int block = begin; block < end; ++block) {
            const int x0 = block * kColumnBlock;
            const int lanes = std::min(kColumnBlock, w - x0);
#ifdef FUSION_BLOCK_SSE
            if (lanes == kColumnBlock) {
                // The block is a copy: the sums can go straight into the plane.
                for (int y = 0; y < h; ++y)
                    std::memcpy(in + static_cast<size_t>(y) * kColumnBlock, plane.RowPtr(y) + x0,
                                kColumnBlock * sizeof(float));
                ApplyBlock(filter, in, plane.Data() + x0, static_cast<size_t>(plane.Stride()), h);
                continue;
            }
#endif
            for (int y = 0; y < h; ++y) {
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

int32_t CFilter::Run2D(CPlane& plane, const LineFilter& firstPass, bool rowsFirst, const LineFilter& secondPass)
{
    if (plane.IsEmpty() || plane.Width() <= 0 || plane.Height() <= 0)
        return 0;
    Reporter reporter(m_callback.Get(), plane.Width(), plane.Height());
    const bool done = rowsFirst ? RowPass(plane, firstPass, reporter) && ColumnPass(plane, secondPass, reporter)
                                : ColumnPass(plane, firstPass, reporter) && RowPass(plane, secondPass, reporter);
    return done ? 0 : 1;
}

int32_t CFilter::Reduce2D(CPlane& plane, const float* columnKernel, const float* rowKernel, int taps)
{
    return Run2D(plane, LineFilter{Op::Reduce, rowKernel, nullptr, taps}, true,
                 LineFilter{Op::Reduce, columnKernel, nullptr, taps});
}

namespace {

// Lines of two source rows asked from memory one at a time while the reduce
// works on the rows before them, spread over all its loops so that requests
// stay in flight the whole time rather than in bursts as each row is split.
struct Ahead {
    const char* next = nullptr;
    const char* end = nullptr;
    const char* then = nullptr;
    const char* thenEnd = nullptr;

    void Ask(const float* first, const float* second, int length)
    {
        next = LineOf(first);
        end = reinterpret_cast<const char*>(first + length);
        then = LineOf(second);
        thenEnd = reinterpret_cast<const char*>(second + length);
    }

    void Step()
    {
#ifdef FUSION_BLOCK_SSE
        if (next >= end) {
            next = then;
            end = thenEnd;
            then = thenEnd = nullptr;
        }
        if (next < end) {
            _mm_prefetch(next, _MM_HINT_T0);
            next += 64;
        }
#endif
    }

    static const char* LineOf(const float* p)
    {
        return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63));
    }
};

// Samples of a row split by parity, continued periodically past both ends,
// so that every tap of every output reads a plain run of one of them: tap j
// of output x reads sample 2x + j - t, the even run at x + (j - t) / 2 or the
// odd run at x + (j - t - 1) / 2.
struct SplitRow {
    const float* even;
    const float* odd;
};

// Samples of the split reach at most this far beyond either end.
int SplitMargin(int taps) { return taps / 2 / 2 + 1; }

size_t SplitFloats(int w, int taps) { return 2 * (static_cast<size_t>(w + 1) / 2 + 2 * SplitMargin(taps)); }

// Where the even and the odd run of a split row lie in its room.
float* EvenRun(float* room, int taps) { return room + SplitMargin(taps); }
float* OddRun(float* room, int w, int taps) { return room + (w + 1) / 2 + 3 * SplitMargin(taps); }

// Samples from..to - 1 of the even and odd runs in room, continued
// periodically past both ends of the row; returns the runs' starts.
SplitRow SplitPlain(const float* in, int w, int taps, float* room, int from, int to)
{
    float* even = EvenRun(room, taps);
    float* odd = OddRun(room, w, taps);
    for (int k = from; k < to; ++k) {
        even[k] = in[Wrap(2 * k, w)];
        odd[k] = in[Wrap(2 * k + 1, w)];
    }
    return SplitRow{even, odd};
}

#ifdef FUSION_BLOCK_AVX
#pragma GCC push_options
#pragma GCC target("avx")
// Sixteen samples a step from k on, while 2k + 15 < w; returns where it
// stopped. The halves of each load hold samples eight apart, so that one
// in-lane shuffle puts the even and the odd ones in order.
int SplitAvx(const float* in, Ahead& ahead, int w, int k, float* even, float* odd)
{
    for (; 2 * k + 15 < w; k += 8) {
        ahead.Step();
        const float* from = in + 2 * k;
        const __m256 lo = _mm256_loadu2_m128(from + 8, from), hi = _mm256_loadu2_m128(from + 12, from + 4);
        _mm256_storeu_ps(even + k, _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(odd + k, _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return k;
}
// Two rows in one pass, so that both are asked from memory at once.
int SplitAvxPair(const float* inA, const float* inB, Ahead& ahead, int w, int k, float* evenA, float* oddA,
                 float* evenB, float* oddB)
{
    for (; 2 * k + 15 < w; k += 8) {
        ahead.Step();
        const float* a = inA + 2 * k;
        const float* b = inB + 2 * k;
        const __m256 loA = _mm256_loadu2_m128(a + 8, a), hiA = _mm256_loadu2_m128(a + 12, a + 4);
        const __m256 loB = _mm256_loadu2_m128(b + 8, b), hiB = _mm256_loadu2_m128(b + 12, b + 4);
        _mm256_storeu_ps(evenA + k, _mm256_shuffle_ps(loA, hiA, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(oddA + k, _mm256_shuffle_ps(loA, hiA, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm256_storeu_ps(evenB + k, _mm256_shuffle_ps(loB, hiB, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(oddB + k, _mm256_shuffle_ps(loB, hiB, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return k;
}
#pragma GCC pop_options
#endif

SplitRow Split(const float* in, Ahead& ahead, int w, int taps, float* room)
{
    const int margin = SplitMargin(taps);
    const int halves = (w + 1) / 2;
    SplitPlain(in, w, taps, room, -margin, 0);
    [[maybe_unused]] float* even = EvenRun(room, taps);
    [[maybe_unused]] float* odd = OddRun(room, w, taps);
    int k = 0;
#ifdef FUSION_BLOCK_AVX
    if (BlockLevel() >= 2)
        k = SplitAvx(in, ahead, w, k, even, odd);
#endif
#ifdef FUSION_BLOCK_SSE
    for (; 2 * k + 7 < w; k += 4) {
        if ((k & 7) == 0)
            ahead.Step();
        const __m128 a = _mm_loadu_ps(in + 2 * k), b = _mm_loadu_ps(in + 2 * k + 4);
        _mm_storeu_ps(even + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(odd + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    return SplitPlain(in, w, taps, room, k, halves + margin);
}

// Where tap j of output 0 reads.
const float* TapStart(const SplitRow& split, int j, int taps)
{
    const int e = j - taps / 2;
    // Floor division: e = 2q or 2q + 1.
    const int q = e >= 0 ? e / 2 : -((1 - e) / 2);
    return (e - 2 * q) ? split.odd + q : split.even + q;
}

#ifdef FUSION_BLOCK_AVX512
#pragma GCC push_options
#pragma GCC target("avx512f")
#pragma GCC optimize("fp-contract=off")
// low's lanes from LANES on, then high's: the masked form of the shift, as
// GCC 12 warns of the unmasked one's undefined source.
template <int LANES>
__m512 ShiftIn(__m512i high, __m512i low)
{
    return _mm512_castsi512_ps(_mm512_mask_alignr_epi32(high, static_cast<__mmask16>(0xffff), high, low, LANES));
}

// Sixteen outputs of a row reduced along its length, straight from the
// source s (at the first output's centre): two loads hold the 32 samples
// from there, one permutation each puts their even and their odd ones in
// order, and the runs a sample before and after are those shifted by one
// lane, the lane that comes in being before2, before1 (the two samples before
// s) or after (s[32]). Taps 5 or 3; the sums are those of ReduceLanes.
template <int TAPS>
__m512 ReduceSixteen(const float* s, float before2, float before1, float after, const __m512* k)
{
    static_assert(TAPS == 5 || TAPS == 3, "the taps reach one sample pair either side");
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512 a = _mm512_loadu_ps(s), b = _mm512_loadu_ps(s + 16);
    const __m512i even = _mm512_castps_si512(_mm512_permutex2var_ps(a, evens, b));
    const __m512i odd = _mm512_castps_si512(_mm512_permutex2var_ps(a, odds, b));
    const __m512 oddBefore = ShiftIn<15>(odd, _mm512_castps_si512(_mm512_set1_ps(before1)));
    const __m512 evenRun = _mm512_castsi512_ps(even), oddRun = _mm512_castsi512_ps(odd);
    __m512 sum = _mm512_setzero_ps();
    if constexpr (TAPS == 5) {
        const __m512 evenBefore = ShiftIn<15>(even, _mm512_castps_si512(_mm512_set1_ps(before2)));
        const __m512 evenAfter = ShiftIn<1>(_mm512_castps_si512(_mm512_set1_ps(after)), even);
        sum = _mm512_add_ps(sum, _mm512_mul_ps(k[0], evenBefore));
        sum = _mm512_add_ps(sum, _mm512_mul_ps(k[1], oddBefore));
        sum = _mm512_add_ps(sum, _mm512_mul_ps(k[2], evenRun));
        sum = _mm512_add_ps(sum, _mm512_mul_ps(k[3], oddRun));
        sum = _mm512_add_ps(sum, _mm512_mul_ps(k[4], evenAfter));
    } else {
        (void)before2;
        (void)after;
        sum = _mm512_add_ps(sum, _mm512_mul_ps(k[0], oddBefore));
        sum = _mm512_add_ps(sum, _mm512_mul_ps(k[1], evenRun));
        sum = _mm512_add_ps(sum, _mm512_mul_ps(k[2], oddRun));
    }
    return sum;
}

// The last outputs of a row, from x on (at most sixteen): their samples,
// continued periodically, copied first so that the same sums run on them.
template <int TAPS>
void ReduceTailWide(const float* in, int w, int x, int length, float* out, const __m512* k)
{
    float samples[35];
    for (int i = 0; i < 35; ++i)
        samples[i] = in[Wrap(2 * x - 2 + i, w)];
    const __mmask16 keep = static_cast<__mmask16>((1u << std::min(16, length - x)) - 1);
    _mm512_mask_storeu_ps(out + x, keep, ReduceSixteen<TAPS>(samples + 2, samples[0], samples[1], samples[34], k));
}

// ROWS (one or two) rows reduced along their length in one pass, so that two
// are asked from memory at once when there are two.
template <int TAPS, int ROWS>
void ReduceRowsWide(const float* const* in, Ahead& ahead, int w, float* const* out, const float* kernel)
{
    const int length = w / 2;
    __m512 k[TAPS];
    for (int j = 0; j < TAPS; ++j)
        k[j] = _mm512_set1_ps(kernel[j]);
    int x = 0;
    if (w > 32) {
        for (int r = 0; r < ROWS; ++r)
            _mm512_storeu_ps(out[r], ReduceSixteen<TAPS>(in[r], in[r][w - 2], in[r][w - 1], in[r][32], k));
        x = 16;
    }
    for (; 2 * x + 32 < w; x += 16) {
        // Each step reads two lines of every row: two are asked ahead for each.
        for (int r = 0; r < 2 * ROWS; ++r)
            ahead.Step();
        for (int r = 0; r < ROWS; ++r) {
            const float* s = in[r] + 2 * x;
            _mm512_storeu_ps(out[r] + x, ReduceSixteen<TAPS>(s, s[-2], s[-1], s[32], k));
        }
    }
    for (int r = 0; r < ROWS; ++r)
        for (int tail = x; tail < length; tail += 16)
            ReduceTailWide<TAPS>(in[r], w, tail, length, out[r], k);
}

// The column sums of WeightedSum, sixteen lanes wide, to the end of the row.
template <int TAPS>
void WeightedSumWide(const float* const* runs, int length, float* out, const float* kernel, Ahead& ahead)
{
    const float* r[TAPS];
    __m512 k[TAPS];
    for (int j = 0; j < TAPS; ++j) {
        r[j] = runs[j];
        k[j] = _mm512_set1_ps(kernel[j]);
    }
    int x = 0;
    for (; x + 32 <= length; x += 32) {
        ahead.Step();
        __m512 a = _mm512_setzero_ps(), b = _mm512_setzero_ps();
        for (int j = 0; j < TAPS; ++j) {
            a = _mm512_add_ps(a, _mm512_mul_ps(k[j], _mm512_loadu_ps(r[j] + x)));
            b = _mm512_add_ps(b, _mm512_mul_ps(k[j], _mm512_loadu_ps(r[j] + x + 16)));
        }
        _mm512_storeu_ps(out + x, a);
        _mm512_storeu_ps(out + x + 16, b);
    }
    for (; x < length; x += 16) {
        const __mmask16 keep = static_cast<__mmask16>((1u << std::min(16, length - x)) - 1);
        __m512 a = _mm512_setzero_ps();
        for (int j = 0; j < TAPS; ++j)
            a = _mm512_add_ps(a, _mm512_mul_ps(k[j], _mm512_maskz_loadu_ps(keep, r[j] + x)));
        _mm512_mask_storeu_ps(out + x, keep, a);
    }
}
#pragma GCC pop_options

// The wide forms cover the pyramid's kernels.
bool ReducesWide(int taps) { return BlockLevel() >= 3 && (taps == 5 || taps == 3); }

void ReduceRowsWide(const float* const* in, Ahead& ahead, int w, float* const* out, const float* kernel, int taps,
                    int rows)
{
    if (taps == 5)
        rows == 2 ? ReduceRowsWide<5, 2>(in, ahead, w, out, kernel) : ReduceRowsWide<5, 1>(in, ahead, w, out, kernel);
    else
        rows == 2 ? ReduceRowsWide<3, 2>(in, ahead, w, out, kernel) : ReduceRowsWide<3, 1>(in, ahead, w, out, kernel);
}
#endif

// out[x] = 0 + k0 s0[x] + k1 s1[x] + ... for the runs s: the sums of
// ReduceLanes for one element, in the same order, products rounded before
// they are added in every form.
void WeightedSumPlain(const float* const* runs, int from, int length, float* out, const float* kernel, int taps)
{
    for (int x = from; x < length; ++x) {
        float o = 0.0f;
        for (int j = 0; j < taps; ++j)
            o += kernel[j] * runs[j][x];
        out[x] = o;
    }
}

#ifdef FUSION_BLOCK_AVX
#pragma GCC push_options
#pragma GCC target("avx")
// TAPS > 0 fixes the count at compile time, so the taps unroll and their
// runs and weights stay in registers: the stores to out could alias runs and
// kernel as far as the compiler knows, and would otherwise have them read
// again for every vector. Two vectors a step keep two sums in flight.
template <int TAPS>
int WeightedSumAvx(const float* const* runs, int length, float* out, const float* kernel, int taps, Ahead& ahead)
{
    int x = 0;
    if constexpr (TAPS > 0) {
        const float* r[TAPS];
        __m256 k[TAPS];
        for (int j = 0; j < TAPS; ++j) {
            r[j] = runs[j];
            k[j] = _mm256_set1_ps(kernel[j]);
        }
        for (; x + 16 <= length; x += 16) {
            ahead.Step();
            __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
            for (int j = 0; j < TAPS; ++j) {
                a = _mm256_add_ps(a, _mm256_mul_ps(k[j], _mm256_loadu_ps(r[j] + x)));
                b = _mm256_add_ps(b, _mm256_mul_ps(k[j], _mm256_loadu_ps(r[j] + x + 8)));
            }
            _mm256_storeu_ps(out + x, a);
            _mm256_storeu_ps(out + x + 8, b);
        }
        for (; x + 8 <= length; x += 8) {
            __m256 a = _mm256_setzero_ps();
            for (int j = 0; j < TAPS; ++j)
                a = _mm256_add_ps(a, _mm256_mul_ps(k[j], _mm256_loadu_ps(r[j] + x)));
            _mm256_storeu_ps(out + x, a);
        }
    } else {
        for (; x + 8 <= length; x += 8) {
            __m256 acc = _mm256_setzero_ps();
            for (int j = 0; j < taps; ++j)
                acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_set1_ps(kernel[j]), _mm256_loadu_ps(runs[j] + x)));
            _mm256_storeu_ps(out + x, acc);
        }
    }
    return x;
}
#pragma GCC pop_options
#endif

template <int TAPS>
void WeightedSumOf(const float* const* runs, int length, float* out, const float* kernel, int taps, Ahead& ahead)
{
    const int n = TAPS > 0 ? TAPS : taps;
    int x = 0;
#ifdef FUSION_BLOCK_AVX
    if (BlockLevel() >= 2)
        x = WeightedSumAvx<TAPS>(runs, length, out, kernel, taps, ahead);
#endif
#ifdef FUSION_BLOCK_SSE
    if constexpr (TAPS > 0) {
        const float* r[TAPS];
        __m128 k[TAPS];
        for (int j = 0; j < TAPS; ++j) {
            r[j] = runs[j];
            k[j] = _mm_set1_ps(kernel[j]);
        }
        for (; x + 4 <= length; x += 4) {
            if ((x & 15) == 0)
                ahead.Step();
            __m128 acc = _mm_setzero_ps();
            for (int j = 0; j < TAPS; ++j)
                acc = _mm_add_ps(acc, _mm_mul_ps(k[j], _mm_loadu_ps(r[j] + x)));
            _mm_storeu_ps(out + x, acc);
        }
    } else {
        for (; x + 4 <= length; x += 4) {
            __m128 acc = _mm_setzero_ps();
            for (int j = 0; j < n; ++j)
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(kernel[j]), _mm_loadu_ps(runs[j] + x)));
            _mm_storeu_ps(out + x, acc);
        }
    }
#endif
    WeightedSumPlain(runs, x, length, out, kernel, n);
}

// The pyramid's kernels have five taps or three.
void WeightedSum(const float* const* runs, int length, float* out, const float* kernel, int taps, Ahead& ahead)
{
#ifdef FUSION_BLOCK_AVX512
    if (ReducesWide(taps)) {
        taps == 5 ? WeightedSumWide<5>(runs, length, out, kernel, ahead)
                  : WeightedSumWide<3>(runs, length, out, kernel, ahead);
        return;
    }
#endif
    if (taps == 5)
        WeightedSumOf<5>(runs, length, out, kernel, taps, ahead);
    else if (taps == 3)
        WeightedSumOf<3>(runs, length, out, kernel, taps, ahead);
    else
        WeightedSumOf<0>(runs, length, out, kernel, taps, ahead);
}

// One row's outputs from its split samples.
void SumSplit(const SplitRow& split, int w, float* out, const float* kernel, int taps, Ahead& ahead)
{
    const float* runs[32];
    for (int j = 0; j < taps; ++j)
        runs[j] = TapStart(split, j, taps);
    WeightedSum(runs, w / 2, out, kernel, taps, ahead);
}

// One row reduced along its length: out[x] = 0 + k0 s(2x - t) + k1 s(2x + 1 -
// t) + ..., periodic at the ends.
void ReduceRow(const float* in, Ahead& ahead, int w, float* out, const float* kernel, int taps, float* room)
{
#ifdef FUSION_BLOCK_AVX512
    if (ReducesWide(taps)) {
        ReduceRowsWide(&in, ahead, w, &out, kernel, taps, 1);
        return;
    }
#endif
    SumSplit(Split(in, ahead, w, taps, room), w, out, kernel, taps, ahead);
}

#ifdef FUSION_BLOCK_AVX
// Two rows reduced along their length, split in one pass.
void ReduceRowPair(const float* inA, const float* inB, Ahead& ahead, int w, float* outA, float* outB,
                   const float* kernel, int taps, float* room)
{
    const int margin = SplitMargin(taps);
    const int halves = (w + 1) / 2;
    float* roomB = room + SplitFloats(w, taps);
    const SplitRow a = SplitPlain(inA, w, taps, room, -margin, 0);
    const SplitRow b = SplitPlain(inB, w, taps, roomB, -margin, 0);
    const int k = SplitAvxPair(inA, inB, ahead, w, 0, EvenRun(room, taps), OddRun(room, w, taps), EvenRun(roomB, taps),
                               OddRun(roomB, w, taps));
    SplitPlain(inA, w, taps, room, k, halves + margin);
    SplitPlain(inB, w, taps, roomB, k, halves + margin);
    SumSplit(a, w, outA, kernel, taps, ahead);
    SumSplit(b, w, outB, kernel, taps, ahead);
}
#endif

}  // namespace

int32_t CFilter::ReduceInto(const CPlane& source, CPlane& half, const float* kernel, int taps)
{
    const int w = source.Width(), h = source.Height();
    if (taps >= 1 && taps <= 32 && w >= 2 * taps && h >= 2 * taps) {
        // Row by row: each output row combines the reduced rows its taps
        // reach, which are made once into a ring of `taps` rows as the
        // output rows move down, so the source is read once and the work
        // stays in cache. The sums are those of the row pass then the column
        // pass, in the same order.
        //
        // One range of rows for each thread: every range begins by filling
        // its ring and by reading its first rows unannounced, and ranges
        // handed out four to a thread made two threads 1 to 10 % slower on
        // pictures of one to 33 megapixels, and no faster when the second
        // thread's processor was shared with a busy loop.
        const int length = w / 2, outRows = h / 2, t = taps / 2;
        const int grain = std::max(1, kElementsPerTask / w);
        const int threads =
            std::min({WorkerCount(), std::max(1, outRows / grain),
                      Quadrel::ThreadsFor(static_cast<size_t>(w) * static_cast<size_t>(h), kReducePixelsPerThread)});
        // Read only by the vector forms a build may leave out.
        [[maybe_unused]] const bool pair = static_cast<size_t>(w) * static_cast<size_t>(h) >= kReducePairPixels;
        ParallelFor(threads, 1, threads, [&](int firstRange, int endRange) {
            const int begin = static_cast<int>(static_cast<int64_t>(outRows) * firstRange / threads);
            const int end = static_cast<int>(static_cast<int64_t>(outRows) * endRange / threads);
            std::vector<float>& scratch = ThreadScratch(static_cast<size_t>(taps) * length + 2 * SplitFloats(w, taps));
            float* room = scratch.data() + static_cast<size_t>(taps) * length;
            float* ring[32];
            int held[32];
            for (int j = 0; j < taps; ++j) {
                ring[j] = scratch.data() + static_cast<size_t>(j) * length;
                held[j] = -1;
            }
            const float* rows[32];
            Ahead ahead;
            for (int i = begin; i < end; ++i) {
                // The rows the output kReduceAheadRows on will be the first to need.
                const int first = 2 * (i + kReduceAheadRows) + t - 1;
                if (first + 1 < h)
                    ahead.Ask(source.RowPtr(first), source.RowPtr(first + 1), w);
                else
                    ahead = Ahead();
                int missing[32];
                int count = 0;
                for (int j = 0; j < taps; ++j) {
                    // The taps of one output reach consecutive rows, so their
                    // places in the ring differ even where the rows wrap.
                    const int v = 2 * i + j - t;
                    const int r = Wrap(v, h);
                    const int slot = ((v % taps) + taps) % taps;
                    if (held[slot] != r) {
                        held[slot] = r;
                        missing[count++] = slot;
                    }
                    rows[j] = ring[slot];
                }
                int m = 0;
#ifdef FUSION_BLOCK_AVX512
                if (pair && ReducesWide(taps))
                    for (; m + 1 < count; m += 2) {
                        const float* in[2] = {source.RowPtr(held[missing[m]]), source.RowPtr(held[missing[m + 1]])};
                        float* out[2] = {ring[missing[m]], ring[missing[m + 1]]};
                        ReduceRowsWide(in, ahead, w, out, kernel, taps, 2);
                    }
#endif
#ifdef FUSION_BLOCK_AVX
                if (pair && BlockLevel() >= 2)
                    for (; m + 1 < count; m += 2)
                        ReduceRowPair(source.RowPtr(held[missing[m]]), source.RowPtr(held[missing[m + 1]]), ahead, w,
                                      ring[missing[m]], ring[missing[m + 1]], kernel, taps, room);
#endif
                for (; m < count; ++m)
                    ReduceRow(source.RowPtr(held[missing[m]]), ahead, w, ring[missing[m]], kernel, taps, room);
                WeightedSum(rows, length, half.RowPtr(i), kernel, taps, ahead);
            }
        });
        return 0;
    }
    const LineFilter filter{Op::Reduce, kernel, nullptr, taps};
    FilterRowBlocks(source, h, w, w, filter, [&](int y0, int lanes, const float* out) {
#ifdef FUSION_BLOCK_SSE
        if (lanes == kColumnBlock) {
            ScatterRows(half, y0, w / 2, out);
            return;
        }
#endif
        for (int l = 0; l < lanes; ++l) {
            float* to = half.RowPtr(y0 + l);
            for (int x = 0; x < w / 2; ++x)
                to[x] = out[static_cast<size_t>(x) * lanes + l];
        }
    });
    Reporter silent(nullptr, 0, 0);
    ColumnPass(half, LineFilter{Op::Reduce, kernel, nullptr, taps}, silent);
    return 0;
}

int32_t CFilter::ExpandSubtract(CPlane& half, CPlane& target, const float* kernel, int taps)
{
    Reporter silent(nullptr, 0, 0);
    ColumnPass(half, LineFilter{Op::Expand, kernel, nullptr, taps}, silent);
    const int w = target.Width();
    FilterRowBlocks(half, target.Height(), half.Width(), w, LineFilter{Op::Expand, kernel, nullptr, taps},
                    [&](int y0, int lanes, const float* out) {
                        for (int l = 0; l < lanes; ++l) {
                            float* to = target.RowPtr(y0 + l);
                            for (int x = 0; x < w; ++x)
                                to[x] -= out[static_cast<size_t>(x) * lanes + l];
                        }
                    });
    return 0;
}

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

int32_t CFilter::Analyze2D(const CPlane& source, CPlane& plane, const float* columnLow, const float* columnHigh,
                           const float* rowLow, const float* rowHigh, int taps)
{
    if (plane.IsEmpty() || plane.Width() <= 0 || plane.Height() <= 0)
        return 0;
    Reporter reporter(m_callback.Get(), plane.Width(), plane.Height());
    const bool done = RowPass(plane, LineFilter{Op::Analyze, rowLow, rowHigh, taps}, reporter, &source) &&
                      ColumnPass(plane, LineFilter{Op::Analyze, columnLow, columnHigh, taps}, reporter);
    return done ? 0 : 1;
}

void CFilter::AnalyzeRows(const CPlane* source, CPlane& plane, const float* low, const float* high, int taps)
{
    if (plane.IsEmpty() || plane.Width() <= 0 || plane.Height() <= 0)
        return;
    Reporter silent(nullptr, 0, 0);
    RowPass(plane, LineFilter{Op::Analyze, low, high, taps}, silent, source);
}

void CFilter::AnalyzeColumns(const CPlane& plane, int x0, CPlane& out, const float* low, const float* high, int taps)
{
    // As ColumnPass, with the sums going to out.
    const int h = out.Height(), width = out.Width(), rows = plane.Height();
    if (h <= 0 || width <= 0 || rows <= 0)
        return;
    auto row = [&](int y) { return plane.RowPtr(y < rows ? y : MarginSource(y, rows, h)); };
    const LineFilter filter{Op::Analyze, low, high, taps};
    const int blocks = (width + kColumnBlock - 1) / kColumnBlock;
    const int grain = std::max(1, kElementsPerTask / std::max(h * kColumnBlock, 1));
    ParallelFor(blocks, grain, [&](int begin, int end) {
        std::vector<float>& scratch = ThreadScratch(2 * static_cast<size_t>(h) * kColumnBlock);
        float* in = scratch.data();
        float* sums = in + static_cast<size_t>(h) * kColumnBlock;
        for (int block = begin; block < end; ++block) {
            const int x = block * kColumnBlock;
            const int lanes = std::min(kColumnBlock, width - x);
#ifdef FUSION_BLOCK_SSE
            if (lanes == kColumnBlock) {
                for (int y = 0; y < h; ++y)
                    std::memcpy(in + static_cast<size_t>(y) * kColumnBlock, row(y) + x0 + x,
                                kColumnBlock * sizeof(float));
                ApplyBlock(filter, in, out.Data() + x, static_cast<size_t>(out.Stride()), h);
                continue;
            }
#endif
            for (int y = 0; y < h; ++y) {
                const float* from = row(y) + x0 + x;
                float* to = in + static_cast<size_t>(y) * lanes;
                for (int l = 0; l < lanes; ++l)
                    to[l] = from[l];
            }
            ApplyLanes(filter, in, sums, h, lanes);
            for (int y = 0; y < h; ++y) {
                const float* from = sums + static_cast<size_t>(y) * lanes;
                float* to = out.RowPtr(y) + x;
                for (int l = 0; l < lanes; ++l)
                    to[l] = from[l];
            }
        }
    });
}

int32_t CFilter::Synthesize2D(CPlane& plane, const float* columnLow, const float* columnHigh, const float* rowLow,
                              const float* rowHigh, int taps)
{
    return Run2D(plane, LineFilter{Op::Synthesize, columnLow, columnHigh, taps}, false,
                 LineFilter{Op::Synthesize, rowLow, rowHigh, taps});
}

}  // namespace FUSION
