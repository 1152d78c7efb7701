/*
 * Draws I420 frames with plain GDI. render converts the frame into m_plane as bottom-up BGR rows,
 * copies that into a DIB section and stretches the section onto the window, after which the
 * callback draws on top. The plane and the line buffer are kept between frames and reallocated
 * when the frame size changes, whereas the GDI objects are made and freed within each call.
 */
#include "GDIRender.h"

#include <new>

#include "YuvConvert.h"

int32_t CGDIRender::init(HWND window, int32_t, int32_t)
{
    m_window = window;  // the frame size comes with each frame
    return VR_OK;
}

int32_t CGDIRender::close()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do. The zeroed
    // size makes the next render allocate the line again.
    std::vector<uint8_t>().swap(m_line);
    m_lineWidth = m_lineHeight = 0;
    return VR_OK;
}

int32_t CGDIRender::setDrawCallback(VR_DrawCallback callback, void* user)
{
    m_callback = callback;
    m_user = user;
    return VR_OK;
}

int32_t CGDIRender::render(const VR_Frame* frame)
{
    // Before init there is no window, and a frame is accepted without being drawn.
    if (!m_window)
        return VR_OK;
    const int32_t w = frame->width[0];
    const int32_t h = frame->height[0];
    // Rows of a 24-bit DIB start on 4-byte boundaries; the plane keeps that
    // layout so that GDI reads exactly the plane.
    const int64_t rowBytes = RowBytes(w);
    try {
        if (w != m_planeWidth || h != m_planeHeight) {
            // Frees the old plane first, so that both need not fit in memory at once. For a width
            // of 5 a row takes (15 + 3) & ~3 = 16 bytes.
            std::vector<uint8_t>().swap(m_plane);
            m_plane.assign(static_cast<size_t>(rowBytes * h), 0);
            m_planeWidth = w;
            m_planeHeight = h;
        }
    } catch (const std::bad_alloc&) {
        // The plane is already empty here; a size left standing would let a later frame of the old
        // size skip the allocation.
        m_planeWidth = m_planeHeight = 0;
        RenderkitTrace("m_rgbPlane.GetLine is null ,have no memory\n");
        return VR_ERR_CREATE;
    }
    try {
        if (w != m_lineWidth || h != m_lineHeight) {
            m_line.assign(static_cast<size_t>(3 * static_cast<int64_t>(w) + 4), 0);
            m_lineWidth = w;
            m_lineHeight = h;
        }
    } catch (const std::bad_alloc&) {
        m_lineWidth = m_lineHeight = 0;
        return VR_ERR_CREATE;
    }

    // The negative height writes the rows bottom-up, to match the positive biHeight below.
    if (!Renderkit::I420ToBGR24(frame->plane[0], frame->pitch[0], frame->plane[1], frame->plane[2], frame->pitch[1],
                                m_plane.data(), w, -h, static_cast<int32_t>(rowBytes), m_line.data(),
                                static_cast<int64_t>(m_line.size())))
        return VR_OK;  // a frame that does not fit its planes is not shown

    RECT client{};
    GetClientRect(m_window, &client);
    HDC windowDC = GetDC(m_window);
    if (!windowDC)
        return VR_ERR_GDI;
    HDC memoryDC = CreateCompatibleDC(windowDC);
    if (!memoryDC) {
        ReleaseDC(m_window, windowDC);
        return VR_ERR_GDI;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(rowBytes * h);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) {
        DeleteDC(memoryDC);
        ReleaseDC(m_window, windowDC);
        return VR_ERR_GDI;
    }
    HGDIOBJ previous = SelectObject(memoryDC, dib);
    SetStretchBltMode(memoryDC, COLORONCOLOR);
    // Copied at its own size, so the stretch mode of the memory context has nothing to scale.
    StretchDIBits(memoryDC, 0, 0, w, h, 0, 0, w, h, m_plane.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(windowDC, HALFTONE);
    // Windows asks for the brush origin to be set again after switching to HALFTONE, or the brush
    // pattern may be misaligned.
    SetBrushOrgEx(windowDC, 0, 0, nullptr);
    StretchBlt(windowDC, client.left, client.top, client.right - client.left, client.bottom - client.top, memoryDC, 0,
               0, w, h, SRCCOPY);
    if (m_callback)
        m_callback(m_window, windowDC, m_user);
    // The bitmap must be deselected first, as DeleteObject fails on one still selected into a
    // context.
    SelectObject(memoryDC, previous);
    DeleteObject(dib);
    DeleteDC(memoryDC);
    ReleaseDC(m_window, windowDC);
    return VR_OK;
}
