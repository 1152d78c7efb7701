// d3d_yardstick: a window that shows one picture through Direct3D 9 and
// nothing else. Its title is "D3D yardstick" while it starts and "D3D
// yardstick: presented" once the first picture is on the screen, which is
// what the start-up measurement waits for. It ends when its window closes.
#include <windows.h>

#include <d3d9.h>

#include <cstdint>
#include <cstring>

namespace {

// Starts one window, builds a Direct3D 9 device with one texture, and draws that texture over the
// whole client area. wWinMain sets the order: the window is shown first, CreateDevice then fills
// the three globals, and Draw presents explicitly once before the title changes. Later repaints
// reach Draw through WindowProc on the same thread, so the globals need no lock. A null g_device
// is how Draw knows that start-up has not got that far.
const wchar_t kClassName[] = L"LensmarkD3DYardstick";

// Direct3D reads this as raw bytes laid out as kFvf says: position with rhw, then colour, then one
// texture pair, 28 bytes in all. Changing a field means changing kFvf too.
struct Vertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

IDirect3D9* g_d3d = nullptr;
IDirect3DDevice9* g_device = nullptr;
IDirect3DTexture9* g_texture = nullptr;

// Fills the globals step by step and returns false at the first step that fails.
bool CreateDevice(HWND window)
{
    // From the system folder only, as the program loads it.
    HMODULE library = LoadLibraryExW(L"d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr)
        return false;
    using CreateFn = IDirect3D9*(WINAPI*)(UINT);
    auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate9")));
    if (create == nullptr || (g_d3d = create(D3D_SDK_VERSION)) == nullptr)
        return false;
    D3DDISPLAYMODE mode;
    if (FAILED(g_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
        return false;
    // The back buffer width and height stay zero, which for a windowed device means the client
    // area's size.
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferFormat = mode.Format;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    // Present does not wait for the vertical blank, so the refresh rate adds no delay to the
    // measured time.
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // Tried in order: software vertex processing is the fallback when the hardware kind is
    // refused.
    const DWORD processing[2] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    for (DWORD flags : processing) {
        // Without D3DCREATE_FPU_PRESERVE, Direct3D 9 may lower the calling thread's floating-point
        // precision.
        if (SUCCEEDED(g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, flags | D3DCREATE_FPU_PRESERVE,
                                          &parameters, &g_device)))
            break;
        g_device = nullptr;
    }
    if (g_device == nullptr ||
        FAILED(g_device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &g_texture, nullptr)))
        return false;
    // Stripes of every grey, so that the picture has many colours.
    D3DLOCKED_RECT locked;
    if (FAILED(g_texture->LockRect(0, &locked, nullptr, 0)))
        return false;
    for (int y = 0; y < 256; ++y) {
        // Pitch is in bytes and may exceed 256 * 4 = 1024, so each row is found through it.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < 256; ++x) {
            // The sum wraps at 256: x = 200, y = 100 gives 300, masked to 44 (0x2C), so the pixel
            // is 0xFF2C2C2C.
            const uint32_t grey = static_cast<uint32_t>((x + y) & 0xFF);
            row[x] = 0xFF000000u | grey << 16 | grey << 8 | grey;
        }
    }
    g_texture->UnlockRect(0);
    return true;
}

void Draw(HWND window)
{
    if (g_device == nullptr)
        return;
    RECT client;
    GetClientRect(window, &client);
    const float w = static_cast<float>(client.right);
    const float h = static_cast<float>(client.bottom);
    // Corners in triangle strip order, already in screen pixels. Direct3D 9 puts pixel centres at
    // whole coordinates, hence the half-pixel shift: a client width of 784 spans -0.5 to 783.5.
    const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
                            {w - 0.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
                            {-0.5f, h - 0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f},
                            {w - 0.5f, h - 0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f}};
    // Depth is cleared to the far value 1.0, so the quad at 0.5 passes the depth test.
    g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    if (SUCCEEDED(g_device->BeginScene())) {
        g_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        g_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        g_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        g_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        g_device->SetTexture(0, g_texture);
        // The vertices are white, so multiplying leaves the texture's greys unchanged.
        g_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        g_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        g_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        g_device->SetFVF(kFvf);
        g_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        g_device->SetTexture(0, nullptr);
        g_device->EndScene();
    }
    g_device->Present(nullptr, nullptr, nullptr, nullptr);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        // This pair validates the window; without it Windows would keep sending WM_PAINT.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        Draw(window);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassW(&windowClass))
        return 1;
    HWND window = CreateWindowExW(0, kClassName, L"D3D yardstick", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  800, 600, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    ShowWindow(window, showCommand);
    // Sends WM_PAINT at once, before a device exists; Draw then returns early, which is why it is
    // called again below.
    UpdateWindow(window);
    if (!CreateDevice(window))
        return 1;
    Draw(window);
    SetWindowTextW(window, L"D3D yardstick: presented");
    MSG message;
    // Zero (WM_QUIT) and -1 (an error) both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (g_texture != nullptr)
        g_texture->Release();
    if (g_device != nullptr)
        g_device->Release();
    if (g_d3d != nullptr)
        g_d3d->Release();
    return 0;
}
