// GDI renderer: the fallback that needs no set-up. Each frame becomes a 24-bit
// bottom-up bitmap that is stretched onto the window with halftoning.
#pragma once

#include <vector>

#include "IRenderkit.h"

class CGDIRender : public IRenderkit {
public:
    int32_t init(HWND window, int32_t width, int32_t height) override;
    int32_t render(const VR_Frame* frame) override;
    int32_t close() override;
    int32_t setDrawCallback(VR_DrawCallback callback, void* user) override;

    const std::vector<uint8_t>& lineBuffer() const { return m_line; }
    const std::vector<uint8_t>& plane() const { return m_plane; }
    static int32_t RowBytes(int32_t width) { return (3 * width + 3) & ~3; }

private:
    HWND m_window = nullptr;
    std::vector<uint8_t> m_plane;
    int32_t m_planeWidth = 0;
    int32_t m_planeHeight = 0;
    std::vector<uint8_t> m_line;
    int32_t m_lineWidth = 0;
    int32_t m_lineHeight = 0;
    VR_DrawCallback m_callback = nullptr;
    void* m_user = nullptr;
};
