/*
 * Manages float planes as rectangles onto reference-counted sample buffers. Copying a CPlane or
 * taking a View shares the samples, while Create and Clone allocate new ones. The buffer is freed
 * when the last plane holding it is reset, reassigned or destroyed.
 */
#include "FusionPlane.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace FUSION {

CPlaneBuffer* CPlaneBuffer::Create(int width, int height)
{
    const int64_t count = static_cast<int64_t>(width) * height;
    // The 64-bit count keeps a size such as 65536 x 65536 from wrapping round before this test.
    if (width < 0 || height < 0 || count >= (int64_t(1) << 30))
        throw std::bad_alloc();
    auto* buffer = static_cast<CPlaneBuffer*>(std::malloc(sizeof(CPlaneBuffer)));
    if (!buffer)
        throw std::bad_alloc();
    // calloc hands large blocks out as fresh zero pages, which is what a new
    // plane needs and costs nothing until the plane is written.
    float* data = static_cast<float*>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(float)));
    if (!data) {
        std::free(buffer);
        throw std::bad_alloc();
    }
    buffer->width = width;
    buffer->height = height;
    // Starts with no owner; the caller has to add its own reference, as CPlane::Create does.
    buffer->refCount = 0;
    buffer->data = data;
    return buffer;
}

void CPlaneBuffer::Release()
{
    if (--refCount > 0)
        return;
    std::free(data);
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
    // The new buffer is referenced before the old one is released, so self-assignment can't free
    // the samples.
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

void CPlane::Create(int width, int height)
{
    // Allocating before Reset leaves the plane as it was if the allocation throws.
    CPlaneBuffer* buffer = CPlaneBuffer::Create(width, height);
    buffer->AddRef();
    Reset();
    m_buffer = buffer;
    m_data = buffer->data;
    m_width = width;
    m_height = height;
}

CPlane CPlane::Clone() const
{
    CPlane copy;
    if (!m_buffer)
        return copy;
    copy.Create(m_width, m_height);
    const size_t rowBytes = static_cast<size_t>(m_width) * sizeof(float);
    // Only a plane covering its whole buffer is copied in one piece; a smaller view has other
    // samples between its rows and goes row by row.
    if (m_width == m_buffer->width && m_height == m_buffer->height && m_data == m_buffer->data) {
        std::memcpy(copy.m_data, m_data, rowBytes * m_height);
        return copy;
    }
    for (int y = 0; y < m_height; ++y)
        std::memcpy(copy.RowPtr(y), RowPtr(y), rowBytes);
    return copy;
}

// Goes by rows so that a view clears only its own rectangle.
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
    // With a stride of 100, x = 3 and y = 2 move the origin by 203 samples. The caller must keep
    // the rectangle inside this plane.
    view.m_data = m_data + x + static_cast<std::ptrdiff_t>(y) * Stride();
    view.m_width = width;
    view.m_height = height;
    return view;
}

// Works in place, so planes sharing these samples see the change.
void CPlane::Scale(float factor)
{
    for (int y = 0; y < m_height; ++y) {
        float* row = RowPtr(y);
        for (int x = 0; x < m_width; ++x)
            row[x] *= factor;
    }
}

} // namespace FUSION
