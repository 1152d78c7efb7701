/*
 * Turns I420 frames into a picture on a window through a Direct3D 9 device that is thrown away and
 * rebuilt whenever it no longer fits. init builds the device and picks a surface format; render
 * compares the frame size and client area with those recorded there and goes through reopen when
 * either differs. It then converts the frame into the locked surface, stretches that onto the back
 * buffer, lets the callback draw and presents. Window, callback and user pointer outlive a
 * rebuild, while the COM objects do not. The test hooks are globals shared by all renderers in the
 * process.
 */
#include "D3DRender.h"

#include "YuvConvert.h"

namespace {

SD3DRenderHooks g_hooks{};
bool g_hooked = false;

// The real call has already been made when its result gets here; a hook can only replace what
// render sees, for example S_OK by D3DERR_DEVICELOST.
HRESULT Hook(HRESULT (*hook)(HRESULT), HRESULT result) { return g_hooked && hook ? hook(result) : result; }

// Nulling the pointer lets release() run again without harm, as when close() is followed by the
// destructor.
template <class T>
void Release(T*& p)
{
    if (!p)
        return;
    p->Release();
    p = nullptr;
}

// d3d9.dll from the system folder only, never from the program's or the
// current folder, where a planted copy could stand.
IDirect3D9* CreateDirect3D()
{
    using CreateFn = IDirect3D9*(WINAPI*)(UINT);
    // Looked up once per process, and a failure is remembered too. The module is not freed,
    // because the function pointer kept here points into it.
    static CreateFn create = [] {
        HMODULE d3d9 = LoadLibraryExW(L"d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return d3d9 ? reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9")))
                    : nullptr;
    }();
    return create ? create(D3D_SDK_VERSION) : nullptr;
}

// Listed in order of preference; the position is also the bit number in formatMask, so a mask of 8
// leaves just X8R8G8B8.
const D3DFORMAT kSurfaceFormats[] = {static_cast<D3DFORMAT>(Renderkit::kFormatYUY2),
                                     static_cast<D3DFORMAT>(Renderkit::kFormatUYVY),
                                     static_cast<D3DFORMAT>(Renderkit::kFormatYV12), D3DFMT_X8R8G8B8};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void SetD3DRenderHooks(const SD3DRenderHooks* hooks)
{
    // The hooks are copied, so the caller's structure need not outlive this call.
    g_hooked = hooks != nullptr;
    g_hooks = hooks ? *hooks : SD3DRenderHooks{};
}

CD3DRender::~CD3DRender() { release(); }

// Children go before their parents: the surface belongs to the device, and the device was made by
// the Direct3D object.
void CD3DRender::release()
{
    Release(m_surface);
    Release(m_device);
    Release(m_d3d);
}

// Window, size and callback are left alone, because reopen and later frames still need them.
int32_t CD3DRender::close()
{
    release();
    m_reinitFailed = false;
    return VR_OK;
}

int32_t CD3DRender::setDrawCallback(VR_DrawCallback callback, void* user)
{
    m_callback = callback;
    m_user = user;
    return VR_OK;
}

// Overwrites the interface pointers without releasing them, so an object that is already open must
// go through close() first, as reopen does.
int32_t CD3DRender::init(HWND window, int32_t width, int32_t height)
{
    m_d3d = CreateDirect3D();
    if (!m_d3d)
        return VR_ERR_INIT;

    // The adapter that shows the window; the default one when none reports its
    // monitor (the adapter count is no adapter).
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    UINT adapter = D3DADAPTER_DEFAULT;
    const UINT count = m_d3d->GetAdapterCount();
    for (UINT i = 0; i < count; ++i) {
        if (m_d3d->GetAdapterMonitor(i) == monitor) {
            adapter = i;
            break;
        }
    }

    D3DCAPS9 caps{};
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    // Hardware first, then the reference device. If neither reports its capabilities, the zeroed
    // caps select software vertex processing and CreateDevice has the last word.
    HRESULT hr = m_d3d->GetDeviceCaps(adapter, type, &caps);
    if (FAILED(hr)) {
        type = D3DDEVTYPE_REF;
        hr = m_d3d->GetDeviceCaps(adapter, type, &caps);
        if (FAILED(hr)) {
            caps = D3DCAPS9{};
            RenderkitTrace("%s, errcode=%d\n", "GetDeviceCaps failed", static_cast<int>(hr));
        }
    }
    const DWORD vertexProcessing = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                       ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                       : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    D3DDISPLAYMODE mode{};
    hr = m_d3d->GetAdapterDisplayMode(adapter, &mode);
    if (FAILED(hr))
        RenderkitTrace("%s, errcode=%d\n", "GetAdapterDisplayMode failed", static_cast<int>(hr));

    // Kept to size the back buffer here and to let render notice a resized window.
    GetClientRect(window, &m_client);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = static_cast<UINT>(m_client.right - m_client.left);
    pp.BackBufferHeight = static_cast<UINT>(m_client.bottom - m_client.top);
    pp.BackBufferFormat = mode.Format;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = nullptr;
    pp.Windowed = IsWindow(window);
    pp.EnableAutoDepthStencil = FALSE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Without this flag GetDC on the back buffer fails, and the draw callback would not be called.
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.FullScreen_RefreshRateInHz = 0;
    // Present does not wait for the vertical retrace, so the caller sets the pace.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    // FPU_PRESERVE: the caller's thread keeps its x87 precision.
    hr = m_d3d->CreateDevice(adapter, type, window, vertexProcessing | D3DCREATE_FPU_PRESERVE, &pp, &m_device);
    if (FAILED(hr)) {
        // m_d3d is still held at this point; the next close() or the destructor releases it.
        m_device = nullptr;
        RenderkitTrace("%s, errcode=%d\n", "CreateDevice failed", static_cast<int>(hr));
        return VR_ERR_INIT;
    }

    // Set before the format search, which creates its surfaces in this size.
    m_width = width;
    m_height = height;
    if (!chooseSurfaceFormat(adapter, type, mode.Format)) {
        RenderkitTrace("find no appropriate format\n");
        close();
        return VR_ERR_INIT;
    }
    m_window = window;
    return VR_OK;
}

// A format has to pass two tests: the device can create a surface in it, and the adapter can
// convert it to the display format. A surface that passes only the first is released before the
// next format is tried.
bool CD3DRender::chooseSurfaceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat)
{
    const uint32_t mask = g_hooked ? g_hooks.formatMask : ~0u;
    for (size_t i = 0; i < sizeof kSurfaceFormats / sizeof kSurfaceFormats[0]; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const D3DFORMAT format = kSurfaceFormats[i];
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(m_device->CreateOffscreenPlainSurface(static_cast<UINT>(m_width), static_cast<UINT>(m_height),
                                                         format, D3DPOOL_DEFAULT, &surface, nullptr)))
            continue;
        if (SUCCEEDED(m_d3d->CheckDeviceFormatConversion(adapter, type, format, displayFormat))) {
            m_surface = surface;
            m_format = format;
            return true;
        }
        surface->Release();
    }
    return false;
}

// Rebuilds everything instead of resetting the device, so no surface from the old device can be
// left over.
bool CD3DRender::reopen(int32_t width, int32_t height)
{
    close();
    return init(m_window, width, height) == VR_OK;
}

int32_t CD3DRender::render(const VR_Frame* frame)
{
    const int32_t w = frame->width[0];
    const int32_t h = frame->height[0];
    // Reached after a failed rebuild or after a conversion failure closed the device. Each new
    // frame tries once more, so rendering recovers by itself when the device can be had again.
    if (m_reinitFailed || !m_device) {
        if (!reopen(w, h)) {
            m_reinitFailed = true;
            return VR_ERR_INIT;
        }
    }
    // The off-screen surface has the size of the frame, so a change from 1280x720 to 1920x1080
    // needs a new one.
    if (w != m_width || h != m_height) {
        if (!reopen(w, h))
            return VR_ERR_INIT;
    }
    RECT client{};
    GetClientRect(m_window, &client);
    // The back buffer got its size from the client area in init; a rebuild keeps the two equal.
    if (!SameRect(client, m_client)) {
        if (!reopen(w, h))
            return VR_ERR_INIT;
    }

    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    if (SUCCEEDED(m_device->BeginScene())) {
        D3DLOCKED_RECT locked{};
        if (FAILED(m_surface->LockRect(&locked, nullptr, D3DLOCK_DISCARD))) {
            // Closes the scene on the early way out, since each successful BeginScene needs its
            // EndScene.
            m_device->EndScene();
            return VR_OK;  // not shown, not an error
        }
        const Renderkit::SYuvFrame yuv{{frame->plane[0], frame->plane[1], frame->plane[2]},
                                       {frame->pitch[0], frame->pitch[1], frame->pitch[2]},
                                       w,
                                       h};
        const bool converted = Renderkit::ConvertToSurface(static_cast<uint32_t>(m_format),
                                                           static_cast<uint8_t*>(locked.pBits), locked.Pitch, yuv);
        // Unlocked whether or not the conversion worked: StretchRect cannot read a locked surface.
        m_surface->UnlockRect();
        if (!converted) {
            m_device->EndScene();
            close();  // the next frame sets everything up again
            return VR_OK;
        }
        IDirect3DSurface9* backBuffer = nullptr;
        if (SUCCEEDED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
            // Null rectangles mean whole surface to whole back buffer, so the picture fills the
            // window and its proportions follow the client area.
            m_device->StretchRect(m_surface, nullptr, backBuffer, nullptr, D3DTEXF_NONE);
            HDC dc = nullptr;
            // Drawing goes to the back buffer, so it appears together with the frame. The context
            // must be given back before the buffer is presented.
            if (m_callback && SUCCEEDED(backBuffer->GetDC(&dc))) {
                m_callback(m_window, dc, m_user);
                backBuffer->ReleaseDC(dc);
            }
            backBuffer->Release();
        }
        m_device->EndScene();
    }

    const HRESULT presented = Hook(g_hooks.present, m_device->Present(nullptr, nullptr, nullptr, nullptr));
    // A lost device can be rebuilt only once it reports D3DERR_DEVICENOTRESET. This frame is then
    // dropped with VR_OK and the next one is drawn. While the device is still lost, control falls
    // through to VR_ERR_PRESENT.
    if (presented == D3DERR_DEVICELOST) {
        OutputDebugStringW(L"TestCooperativeLeval returned D3DERR_DEVICELOST.\n");
        if (Hook(g_hooks.testCooperativeLevel, m_device->TestCooperativeLevel()) == D3DERR_DEVICENOTRESET) {
            OutputDebugStringW(L"TestCooperativeLeval returned D3DERR_DEVICENOTRESET.\n");
            if (reopen(w, h))
                return VR_OK;
            m_reinitFailed = true;
            return VR_ERR_INIT;
        }
    }
    if (FAILED(presented)) {
        RenderkitTrace("%s, errcode=%d\n", "Present failed", static_cast<int>(presented));
        return VR_ERR_PRESENT;
    }
    return VR_OK;
}
