// Direct3D 9 renderer: each frame goes into an off-screen surface in a format
// the adapter converts itself, is stretched onto the back buffer and shown.
#pragma once

#include <d3d9.h>

#include "IRenderkit.h"

// A seam for tests: results of Present and TestCooperativeLevel pass through
// these hooks, and the mask limits which surface formats are tried (bit i for
// the i-th of YUY2, UYVY, YV12, X8R8G8B8).
struct SD3DRenderHooks {
    HRESULT (*present)(HRESULT result);
    HRESULT (*testCooperativeLevel)(HRESULT result);
    uint32_t formatMask;
};
void SetD3DRenderHooks(const SD3DRenderHooks* hooks);  // null: none

class CD3DRender : public IRenderkit {
public:
    CD3DRender() = default;
    ~CD3DRender() override;
    CD3DRender(const CD3DRender&) = delete;
    CD3DRender& operator=(const CD3DRender&) = delete;

    int32_t init(HWND window, int32_t width, int32_t height) override;
    int32_t render(const VR_Frame* frame) override;
    int32_t close() override;
    int32_t setDrawCallback(VR_DrawCallback callback, void* user) override;

    D3DFORMAT surfaceFormat() const { return m_format; }

private:
    bool reopen(int32_t width, int32_t height);
    bool chooseSurfaceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat);
    void release();

    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DSurface9* m_surface = nullptr;
    RECT m_client{};
    HWND m_window = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    VR_DrawCallback m_callback = nullptr;
    void* m_user = nullptr;
    bool m_reinitFailed = false;
};
