#include "measure/imaging/fusion/FusionPlane.h"

#include "FusionParallel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace FUSION {

namespace {

// Fusing a series allocates and drops planes of the same few sizes for every
// picture; handing fresh pages to each costs more than the filtering. Large
// blocks are therefore kept for reuse, a bounded number of them.
constexpr size_t kCachedMinimumBytes = size_t(1) << 20;
constexpr size_t kCachedBlocks = 12;

struct CachedBlock {
    size_t count;
    float* data;
};

void FreeBlock(size_t count, float* data);

std::mutex g_cacheLock;
std::vector<CachedBlock> g_cache;

float* TakeCached(size_t count)
{
    if (count * sizeof(float) < kCachedMinimumBytes)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_cacheLock);
    for (size_t i = 0; i < g_cache.size(); ++i) {
        if (g_cache[i].count == count) {
            float* data = g_cache[i].data;
            g_cache.erase(g_cache.begin() + static_cast<std::ptrdiff_t>(i));
            return data;
        }
    }
    return nullptr;
}

void GiveBack(size_t count, float* data)
{
    if (count * sizeof(float) >= kCachedMinimumBytes) {
        std::lock_guard<std::mutex> hold(g_cacheLock);
        if (g_cache.size() < kCachedBlocks) {
            g_cache.push_back(CachedBlock{count, data});
            return;
        }
    }
    FreeBlock(count, data);
}

void ZeroFill(float* data, size_t count)
{
    const int chunks = static_cast<int>((count + (1 << 18) - 1) >> 18);
    ParallelFor(chunks, 4, [&](int begin, int end) {
        const size_t first = static_cast<size_t>(begin) << 18;
        const size_t last = std::min(count, static_cast<size_t>(end) << 18);
        std::memset(data + first, 0, (last - first) * sizeof(float));
    });
}

// The column passes step down a plane a row at a time, each row on another
// small page: on Linux, large planes are mapped apart on huge-page
// boundaries and ask for huge pages, which also spares most of the page
// faults of fresh storage. Fresh mappings come zeroed from the system, so
// they are never cleared again here. Whether a block is mapped follows from
// its size alone.
#if defined(__linux__)
constexpr size_t kHugePage = size_t(2) << 20;

bool IsMapped(size_t count) { return count * sizeof(float) >= 4 * kHugePage; }

size_t MappedBytes(size_t count) { return (count * sizeof(float) + kHugePage - 1) & ~(kHugePage - 1); }

float* MapLarge(size_t count)
{
    const size_t bytes = MappedBytes(count);
    // Room to move the start to a huge-page boundary; the rest is given back.
    void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const size_t tail = start + bytes + kHugePage - (aligned + bytes))
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<float*>(aligned);
}
#else
bool IsMapped(size_t) { return false; }
float* MapLarge(size_t) { return nullptr; }
#endif

void FreeBlock(size_t count, float* data)
{
#if defined(__linux__)
    if (IsMapped(count)) {
        munmap(data, MappedBytes(count));
        return;
    }
#else
    (void)count;
#endif
    std::free(data);
}

}  // namespace

void ReleaseCachedPlanes()
{
    std::vector<CachedBlock> blocks;
    {
        std::lock_guard<std::mutex> hold(g_cacheLock);
        blocks.swap(g_cache);
    }
    for (const CachedBlock& block : blocks)
        FreeBlock(block.count, block.data);
#if defined(__GLIBC__)
    // The smaller planes come from the heap, whose freed space the C library
    // keeps beside the ones in use: hand its whole free pages back as well.
    malloc_trim(0);
#endif
}

CPlaneBuffer* CPlaneBuffer::Create(int width, int height, bool zeroed)
{
    const int64_t count = static_cast<int64_t>(width) * height;
    if (width < 0 || height < 0 || count >= (int64_t(1) << 30))
        throw std::bad_alloc();
    auto* buffer = static_cast<CPlaneBuffer*>(std::malloc(sizeof(CPlaneBuffer)));
    if (!buffer)
        throw std::bad_alloc();
    const size_t elements = count > 0 ? static_cast<size_t>(count) : 1;
    // Each block is cleared once at most: a kept one by ZeroFill, a fresh one
    // by the system (mapped) or by calloc.
    float* data = TakeCached(elements);
    if (data && zeroed)
        ZeroFill(data, elements);
    if (!data && IsMapped(elements)) {
        try {
            data = MapLarge(elements);
        } catch (const std::bad_alloc&) {
            std::free(buffer);
            throw;
        }
    }
    if (!data)
        data =
            static_cast<float*>(zeroed ? std::calloc(elements, sizeof(float)) : std::malloc(elements * sizeof(float)));
    if (!data) {
        std::free(buffer);
        throw std::bad_alloc();
    }
    buffer->width = width;
    buffer->height = height;
    buffer->refCount = 0;
    buffer->data = data;
    return buffer;
}

void CPlaneBuffer::Release()
{
    if (--refCount > 0)
        return;
    const int64_t count = static_cast<int64_t>(width) * height;
    GiveBack(count > 0 ? static_cast<size_t>(count) : 1, data);
    std::free(this);
}

CPlane::CPlane(const CPlane& other)
    : m_width(other.m_width), m_height(other.m_height), m_data(other.m_data), m_buffer(other.m_buffer)
{
    if (m_buffer)
        m_buffer->AddRef();
}

CPlane& CPlane::operator=(const CPlane& other)
{
    if (other.m_buffer)
        other.m_buffer->AddRef();
    CPlaneBuffer* old = m_buffer;
    m_width = other.m_width;
    m_height = other.m_height;
    m_data = other.m_data;
    m_buffer = other.m_buffer;
    if (old)
        old->Release();
    return *this;
}

CPlane::~CPlane() { Reset(); }

void CPlane::Reset()
{
    CPlaneBuffer* old = m_buffer;
    m_buffer = nullptr;
    m_data = nullptr;
    m_width = m_height = 0;
    if (old)
        old->Release();
}

int MarginSource(int i, int size, int planeSize)
{
    const int margin = planeSize - size;
    const int source = i - size < (margin + 1) / 2 ? 2 * size - 1 - i : planeSize - 1 - i;
    return std::min(std::max(source, 0), size - 1);
}

void CPlane::Create(int width, int height) { Allocate(width, height, true); }

void CPlane::Allocate(int width, int height, bool zeroed)
{
    CPlaneBuffer* buffer = CPlaneBuffer::Create(width, height, zeroed);
    buffer->AddRef();
    Reset();
    m_buffer = buffer;
    m_data = buffer->data;
    m_width = width;
    m_height = height;
}

void CPlane::Unshare()
{
    if (m_buffer && m_buffer->refCount > 1)
        *this = Clone();
}

CPlane CPlane::Clone() const
{
    CPlane copy;
    if (!m_buffer)
        return copy;
    copy.Allocate(m_width, m_height, false);  // every element is written below
    const size_t rowBytes = static_cast<size_t>(m_width) * sizeof(float);
    const bool whole = m_width == m_buffer->width && m_height == m_buffer->height && m_data == m_buffer->data;
    // Large copies go in row bands over the cores; a whole buffer is one
    // block per band.
    float* target = copy.m_data;
    const float* source = m_data;
    const int stride = Stride();
    ParallelFor(m_height, std::max(1, (1 << 16) / std::max(m_width, 1)), [&](int begin, int end) {
        if (whole) {
            std::memcpy(target + static_cast<size_t>(begin) * m_width, source + static_cast<size_t>(begin) * m_width,
                        rowBytes * (end - begin));
            return;
        }
        for (int y = begin; y < end; ++y)
            std::memcpy(target + static_cast<size_t>(y) * m_width, source + static_cast<std::ptrdiff_t>(y) * stride,
                        rowBytes);
    });
    return copy;
}

void CPlane::Clear()
{
    for (int y = 0; y < m_height; ++y)
        std::memset(RowPtr(y), 0, static_cast<size_t>(m_width) * sizeof(float));
}

CPlane CPlane::View(int x, int y, int width, int height) const
{
    if (!m_buffer)
        return CPlane();
    CPlane view(*this);
    view.m_data = m_data + x + static_cast<std::ptrdiff_t>(y) * Stride();
    view.m_width = width;
    view.m_height = height;
    return view;
}

void CPlane::Scale(float factor)
{
    for (int y = 0; y < m_height; ++y) {
        float* row = RowPtr(y);
        for (int x = 0; x < m_width; ++x)
            row[x] *= factor;
    }
}

}  // namespace FUSION
