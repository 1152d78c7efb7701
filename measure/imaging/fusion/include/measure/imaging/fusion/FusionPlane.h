#pragma once

#include <cstddef>
#include <cstdint>

namespace FUSION {

// Zero-filled float storage shared by every plane that views it. Its width is
// the row stride of all those planes.
struct CPlaneBuffer {
    int32_t width;
    int32_t height;
    int32_t refCount;
    float* data;

    // Throws std::bad_alloc when the storage cannot be had, including sizes of
    // 2^30 elements and more, which the engine never asks for.
    static CPlaneBuffer* Create(int width, int height, bool zeroed = true);
    void AddRef() { ++refCount; }
    void Release();
};

// The plane around a picture continues the picture mirrored at its edges:
// the first half of the margin mirrors the last rows (or columns), the rest
// the first ones, which the filters reach across the plane's wrap-around.
// A margin of zeros stood for a border of deep green below black, the same
// in every picture, which outweighed their own detail there: near the edges
// the sharpest picture no longer won. The index within the picture's size
// elements that element i (size <= i < planeSize) of the margin repeats.
int MarginSource(int i, int size, int planeSize);

// Lets go of the large plane buffers kept for reuse (see FusionPlane.cpp).
void ReleaseCachedPlanes();

// One row or column of a plane.
struct CPlaneLine {
    float* first;
    int32_t step;

    float& operator[](int k) const { return first[static_cast<std::ptrdiff_t>(k) * step]; }
    void Advance() { first += step; }
};

// A rectangular view of a plane buffer. Copies and views share the buffer;
// only Clone copies elements.
class CPlane {
public:
    CPlane() = default;
    CPlane(const CPlane& other);
    CPlane& operator=(const CPlane& other);
    ~CPlane();

    void Create(int width, int height);
    // A new buffer whose elements are left for the caller to write.
    void CreateUninitialised(int width, int height) { Allocate(width, height, false); }
    CPlane Clone() const;
    // Takes a copy of its own when another plane shares the buffer, so that
    // writing through this plane leaves the others as they are.
    void Unshare();
    void Clear();
    // No bounds check: callers keep views inside the buffer.
    CPlane View(int x, int y, int width, int height) const;
    CPlane TopLeftQuarter() const { return View(0, 0, m_width / 2, m_height / 2); }
    CPlaneLine Row(int y) const { return CPlaneLine{RowPtr(y), 1}; }
    CPlaneLine Column(int x) const { return CPlaneLine{m_data + x, Stride()}; }
    void Scale(float factor);
    void Reset();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_buffer ? m_buffer->width : 0; }
    bool IsEmpty() const { return m_buffer == nullptr; }
    float* Data() const { return m_data; }
    const CPlaneBuffer* Buffer() const { return m_buffer; }
    float* RowPtr(int y) const { return m_data + static_cast<std::ptrdiff_t>(y) * Stride(); }
    float& At(int x, int y) const { return RowPtr(y)[x]; }

private:
    void Allocate(int width, int height, bool zeroed);

    int32_t m_width = 0;
    int32_t m_height = 0;
    float* m_data = nullptr;
    CPlaneBuffer* m_buffer = nullptr;
};

// Empties a plane when it goes out of scope.
struct CPlaneRelease {
    CPlane& plane;
    ~CPlaneRelease() { plane.Reset(); }
};

}  // namespace FUSION
