/*
 * Runs the measuring view: a child window with its own Direct3D 9 device that draws the current
 * picture, the drag rectangle, the info lines and the grid. Messages enter through WindowProc;
 * HandleMessage passes input to OnInput and deals with painting, sizing and lifetime itself. Most
 * setters pack a DTCommand that SendCommand delivers to the window's thread, where DoCommand
 * changes the state; before a window exists many of them write the fields directly. The device is
 * made in WM_CREATE, reset after a resize or loss, and released in WM_DESTROY, and pictures must
 * let go of it first.
 */
#include "measure/elements/DirectUI.h"
#include "measure/geometry/FTFontFactory.h"

#include "measure/elements/DTDraw.h"
#include "measure/elements/Direct3DWarmUp.h"
#include "measure/elements/DTElementKinds.h"
#include "measure/elements/DTGrid.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTLabel.h"
#include "measure/elements/DTText.h"
#include "measure/settings/ProgramCodes.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

const wchar_t* const ClassName = L"DirectUI";
const int ToolHandCode = 14;
// Must stay equal to ToolRegion in the input code, which starts the drag rectangle only under that
// code.
const int ToolRegionCode = 15;
// Distances are measured from the eye, which SetupDeviceState puts at z = -8, so world depths from
// -7 to 992 are visible.
const float NearPlane = 1.0f;
const float FarPlane = 1000.0f;

// D3DXMATRIX derives from the plain D3DMATRIX, so the return copies just the sixteen floats, and
// the constructor can use it in its initialiser list.
D3DMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

}  // namespace

// Windows gives the same number for the same string throughout the session; the static keeps it
// from being asked for more than once.
UINT DirectUICommandMessage()
{
    static const UINT message = RegisterWindowMessageW(L"816A3E54-201D-46ae-942D-F4A4349EF7EB");
    return message;
}

CDirectUI::CDirectUI()
    : m_pObserver(nullptr), m_hWnd(nullptr), m_hParent(nullptr), m_hFull(nullptr), m_hInstance(nullptr),
      m_bMultisample(true), m_clrBackground(0xFF000000u), m_viewport(), m_world(Identity()), m_view(Identity()),
      m_projection(Identity()), m_pp(), m_pTile(nullptr), m_pBlank(nullptr), m_pDevice(nullptr), m_pD3D(nullptr),
      m_hD3D9(nullptr), m_nTool(13), m_pImage(nullptr), m_pCaptured(nullptr), m_pHovered(nullptr),
      m_bMouseCaptured(false), m_cursor(), m_prefixes(DTNextElementKind), m_fonts(std::make_shared<FTFontFactory>()),
      m_info(new CDTInfoLine[4]), m_grid(new CDTGrid()), m_region(new CDTDragRectangle())
{
    DirectUICommandMessage();
}

CDirectUI::~CDirectUI()
{
    // A host may delete the view before its parent window: the window must
    // not outlive the object its messages are handed to.
    if (m_hWnd && IsWindow(m_hWnd)) {
        // A copy is needed because DestroyWindow delivers WM_NCDESTROY, where WindowProc sets
        // m_hWnd to null. DestroyWindow works only on the thread that made the window, hence the
        // test.
        HWND hwnd = m_hWnd;
        if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
            DestroyWindow(hwnd);
        if (IsWindow(hwnd)) {
            // Another thread's window: cut it loose and let its own thread
            // close it.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
        }
    }
    m_hWnd = nullptr;
    // Pictures go before the device they draw with. If WM_DESTROY has already run, the list is
    // empty and this does nothing.
    for (CDTImage* image : m_images)
        image->DestroyTree();
    m_images.clear();
    m_pImage = nullptr;
    // d3d9.dll stays loaded: labels and other device objects may be
    // released after the view.
    ReleaseDevice();
}

// m_hWnd is not set here but in WindowProc, while CreateWindowExW is still running, because
// WM_CREATE already needs it to build the device. Returns null when the class, the window or the
// device cannot be made.
HWND CDirectUI::Create(HINSTANCE instance, HWND parent)
{
    if (!instance)
        instance = GetModuleHandleW(nullptr);
    m_hInstance = instance;
    m_hParent = parent;
    RECT rc{0, 0, 0, 0};
    if (parent)
        GetWindowRect(parent, &rc);
    WNDCLASSW wc{};
    // Without this style the window would get no WM_LBUTTONDBLCLK, which OnInput uses to switch
    // the zoom.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.hCursor = m_hCursor ? m_hCursor : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_CROSS));
    wc.lpszClassName = ClassName;
    // A second view in the process finds the class already there, which is fine.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    HWND hwnd = CreateWindowExW(0, ClassName, L"Render", WS_CHILD | WS_VISIBLE, 0, 0, rc.right - rc.left,
                                rc.bottom - rc.top, parent, nullptr, instance, this);
    if (!hwnd)
        m_hWnd = nullptr;
    return hwnd;
}

LRESULT CALLBACK CDirectUI::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CDirectUI* view = nullptr;
    // The object arrives as the last argument of CreateWindowExW and is kept in the window's user
    // data. Messages sent before WM_NCCREATE find null there and get the default treatment.
    if (msg == WM_NCCREATE || msg == WM_CREATE) {
        view = static_cast<CDirectUI*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
        if (view && !view->m_hWnd)
            view->m_hWnd = hwnd;
    } else {
        view = reinterpret_cast<CDirectUI*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (view && msg == WM_NCDESTROY) {
        // The last message of the window: the view no longer has one.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (view->m_hWnd == hwnd)
            view->m_hWnd = nullptr;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (view) {
        // Unless the handler sets this, the default procedure runs as well and its result is the
        // one returned.
        bool handled = false;
        LRESULT r = view->HandleMessage(msg, wParam, lParam, &handled);
        if (handled)
            return r;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CDirectUI::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled)
{
    if (msg == DirectUICommandMessage()) {
        // The message is registered for the whole desktop: any process can
        // post one. Only a command this view is sending right now is read.
        *handled = true;
        const DTCommand* cmd = reinterpret_cast<const DTCommand*>(lParam);
        return IsPendingCommand(cmd) ? DoCommand(cmd) : 0;
    }
    // The mouse range includes the wheel. Lost focus, lost capture and enabling go the same way
    // because they must end hovers and drags.
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
        msg == WM_KILLFOCUS || msg == WM_CAPTURECHANGED || msg == WM_ENABLE)
        return OnInput(msg, wParam, lParam, handled);
    switch (msg) {
    case WM_CREATE:
        // Returning -1 from WM_CREATE makes Windows destroy the window and CreateWindowExW return
        // null. The flag must be set, or the default procedure's 0 would report success.
        if (FAILED(CreateDevice()) || FAILED(OnCreate(wParam, lParam))) {
            ReleaseDevice();
            m_hWnd = nullptr;
            *handled = true;
            return -1;
        }
        return 0;
    // Claiming the erase as done keeps the class's black brush from being painted between frames,
    // which would flicker.
    case WM_ERASEBKGND: *handled = true; return 1;
    case WM_SIZE: {
        // The device keeps its old buffers when the size is zero, as it is for a minimised window.
        if (!m_pDevice)
            return 0;
        const int w = LOWORD(lParam), h = HIWORD(lParam);
        if (w > 0 && h > 0)
            ResetDevice(w, h);
        return OnSize(wParam, lParam);
    }
    case WM_PAINT:
        if (m_pDevice) {
            if (m_pDevice->TestCooperativeLevel() == D3DERR_DEVICENOTRESET)
                ResetDevice(GetBackBufferWidth(), GetBackBufferHeight());
            Redraw();
        }
        // Left unhandled on purpose of the validation: the default procedure validates the window,
        // and without that WM_PAINT would keep coming.
        return 0;
    case WM_EXITSIZEMOVE:
        if (m_pDevice)
            Redraw();
        return 0;
    case WM_DESTROY:
        // With no device, as after a failed WM_CREATE, there is nothing to take down and OnDestroy
        // is not called. The pictures are destroyed while the device is still alive.
        if (m_pDevice) {
            for (CDTImage* image : m_images)
                image->DestroyTree();
            m_images.clear();
            m_pImage = nullptr;
            ReleaseDevice();
            OnDestroy(wParam, lParam);
        }
        return 0;
    default: return 0;
    }
}

// Gets the Direct3D object, picks the multisampling, tries the kinds of vertex processing in turn,
// then sets the state and builds the view's own device objects. Once the Direct3D object exists, a
// failure goes through ReleaseDevice, so nothing half made is left behind.
HRESULT CDirectUI::CreateDevice()
{
    // The object made beside the window's creation, when the program
    // started one; otherwise made here.
    if (!m_pD3D)
        m_pD3D = TakeWarmDirect3D();
    // When the warm-up has supplied the object, m_hD3D9 stays null and the library is not loaded
    // here.
    if (!m_pD3D && !m_hD3D9)
        // From the system folder only: a d3d9.dll planted beside the program
        // or in the working folder must not be run.
        m_hD3D9 = LoadLibraryExW(L"d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m_pD3D) {
        if (!m_hD3D9)
            return E_FAIL;
        using CreateFn = IDirect3D9*(WINAPI*)(UINT);
        CreateFn create =
            reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(m_hD3D9, "Direct3DCreate9")));
        if (!create)
            return E_FAIL;
        m_pD3D = create(D3D_SDK_VERSION);
        if (!m_pD3D)
            return E_FAIL;
    }
    D3DDISPLAYMODE mode;
    if (FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        ReleaseDevice();
        return E_FAIL;
    }
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // An empty client area gets a 32 pixel buffer; a height of zero would also spoil the aspect
    // ratio worked out in SetupDeviceState.
    if (w < 1)
        w = 32;
    if (h < 1)
        h = 32;

    D3DMULTISAMPLE_TYPE ms = D3DMULTISAMPLE_NONE;
    DWORD quality = 0;
    if (m_bMultisample) {
        // The first type the adapter supports is used. Valid qualities run from 0 to levels - 1,
        // so 4 levels give quality 3, the highest. If neither type is supported, the device is
        // made without multisampling.
        const D3DMULTISAMPLE_TYPE tries[2] = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_NONMASKABLE};
        for (D3DMULTISAMPLE_TYPE t : tries) {
            DWORD levels = 0;
            if (SUCCEEDED(m_pD3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, TRUE, t,
                                                             &levels))) {
                ms = t;
                quality = levels ? levels - 1 : 0;
                break;
            }
        }
    }
    m_pp = D3DPRESENT_PARAMETERS{};
    m_pp.BackBufferWidth = static_cast<UINT>(w);
    m_pp.BackBufferHeight = static_cast<UINT>(h);
    m_pp.BackBufferFormat = mode.Format;
    m_pp.BackBufferCount = 1;
    m_pp.MultiSampleType = ms;
    m_pp.MultiSampleQuality = quality;
    // Multisampled back buffers require the discard effect, and its price is that their contents
    // are undefined after a present.
    m_pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_pp.hDeviceWindow = m_hWnd;
    m_pp.Windowed = TRUE;
    m_pp.EnableAutoDepthStencil = TRUE;
    m_pp.AutoDepthStencilFormat = D3DFMT_D16;
    m_pp.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    // Present does not wait for the screen's refresh, so redraws during a drag are not held back
    // by it.
    m_pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    // Ordered from the fastest to the most widely supported; the first that yields a device ends
    // the loop.
    const DWORD processing[3] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    for (DWORD p : processing) {
        // FPU_PRESERVE: the device must not set this thread's x87 unit to
        // single precision.
        if (SUCCEEDED(m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd, p | D3DCREATE_FPU_PRESERVE,
                                           &m_pp, &m_pDevice)))
            break;
        m_pDevice = nullptr;
    }
    if (!m_pDevice || FAILED(SetupDeviceState())) {
        ReleaseDevice();
        return E_FAIL;
    }
    // These need the finished device, so they come after the state has been set successfully.
    CreateTiles();
    for (int i = 0; i < 4; ++i)
        m_info[static_cast<size_t>(i)].CreateDeviceObjects(this);
    m_region->SetColor(m_clrRuler);
    m_region->Create(this);
    m_grid->SetView(this);
    return S_OK;
}

// Runs after creation and after each reset, because Reset puts transforms, render states and
// sampler states back to their defaults. A new permanent state belongs here, or it is lost at the
// first resize.
HRESULT CDirectUI::SetupDeviceState()
{
    const D3DXVECTOR3 eye(0.0f, 0.0f, -8.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view, proj;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The angle is 45 degrees from top to bottom. At z = 0, 8 units from the eye, the view is 2 *
    // 8 * tan(22.5 degrees), about 6.63 world units high; the width follows from the aspect ratio.
    D3DXMatrixPerspectiveFovLH(&proj, 0.7853982f, static_cast<float>(m_pp.BackBufferWidth) / m_pp.BackBufferHeight,
                               NearPlane, FarPlane);
    HRESULT hr = m_pDevice->SetTransform(D3DTS_VIEW, &view);
    if (SUCCEEDED(hr))
        hr = m_pDevice->SetTransform(D3DTS_PROJECTION, &proj);
    if (FAILED(hr))
        return hr;
    // ViewToWorld works from these copies and from m_viewport, so they must match what the device
    // really uses.
    m_pDevice->GetTransform(D3DTS_VIEW, &m_view);
    m_pDevice->GetTransform(D3DTS_PROJECTION, &m_projection);
    m_world = Identity();
    m_pDevice->SetTransform(D3DTS_WORLD, &m_world);
    m_pDevice->GetViewport(&m_viewport);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Colour comes from the texture alone and opacity from the vertex colour alone: alpha stored
    // in the texture is ignored, and a vertex alpha of half fades the whole textured surface by
    // half.
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    m_pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    // Enlarged picture pixels keep hard edges, while the linear filter above smooths a picture
    // that is shrunk.
    m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    SetAntialias(FALSE);
    return OnDeviceReset();
}

// Makes whichever of the two 256 by 256 surfaces is absent. The texture lives in the default pool
// and must be made anew after each reset; the blank one is in system memory and outlasts resets. A
// failure leaves null, which UploadToTexture checks for.
void CDirectUI::CreateTiles()
{
    if (!m_pDevice)
        return;
    if (!m_pTile &&
        FAILED(m_pDevice->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &m_pTile, nullptr)))
        m_pTile = nullptr;
    if (!m_pBlank) {
        if (FAILED(m_pDevice->CreateOffscreenPlainSurface(256, 256, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &m_pBlank,
                                                          nullptr))) {
            m_pBlank = nullptr;
            return;
        }
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(m_pBlank->LockRect(&lr, nullptr, D3DLOCK_DISCARD))) {
            // Cleared row by row because Pitch, the distance between rows, may be larger than the
            // 1024 bytes of pixels in a row.
            for (int y = 0; y < 256; ++y)
                std::memset(static_cast<char*>(lr.pBits) + y * lr.Pitch, 0, 256 * 4);
            m_pBlank->UnlockRect();
        }
    }
}

// Frees only the default-pool texture, since a living one would make Reset fail. m_pBlank is left
// to ReleaseDevice.
void CDirectUI::ReleaseTiles()
{
    if (m_pTile) {
        m_pTile->Release();
        m_pTile = nullptr;
    }
}

// An index outside 0 to 3 gives null.
CDTInfoLine* CDirectUI::GetInfoLine(int i) const { return i >= 0 && i < 4 ? &m_info[static_cast<size_t>(i)] : nullptr; }

// Objects made from the device go first, then the device, then the Direct3D object. Pointers are
// set to null because this runs in WM_DESTROY and again in the destructor.
void CDirectUI::ReleaseDevice()
{
    for (int i = 0; i < 4; ++i)
        m_info[static_cast<size_t>(i)].Release();
    m_region->Release();
    ReleaseTiles();
    if (m_pBlank) {
        m_pBlank->Release();
        m_pBlank = nullptr;
    }
    if (m_pDevice) {
        m_pDevice->Release();
        m_pDevice = nullptr;
    }
    if (m_pD3D) {
        m_pD3D->Release();
        m_pD3D = nullptr;
    }
}

// Finds the world point that lies under a view pixel at a given z. The pixel is unprojected at the
// near and far ends of the depth range, and the line through both is cut with the plane z = depth.
// The middle of the viewport gives (0, 0, depth), as the eye looks straight along z.
void CDirectUI::ViewToWorld(D3DVECTOR* out, float x, float y, float depth) const
{
    const D3DXVECTOR3 nearPt(x, y, 0.0f), farPt(x, y, 1.0f);
    D3DXVECTOR3 a, b;
    const D3DXMATRIX proj(m_projection), view(m_view), world(m_world);
    D3DXVec3Unproject(&a, &nearPt, &m_viewport, &proj, &view, &world);
    D3DXVec3Unproject(&b, &farPt, &m_viewport, &proj, &view, &world);
    D3DXPLANE plane;
    const D3DXVECTOR3 point(0.0f, 0.0f, depth), normal(0.0f, 0.0f, 1.0f);
    D3DXPlaneFromPointNormal(&plane, &point, &normal);
    D3DXVECTOR3 hit(0.0f, 0.0f, depth);
    D3DXPlaneIntersectLine(&hit, &plane, &a, &b);
    *out = hit;
}

// Draws a frame into the back buffer without presenting it, so that SaveSurfaceToFile can still
// read the pixels. EndScene must only follow a BeginScene that succeeded, hence the early returns.
HRESULT CDirectUI::RenderScene()
{
    HRESULT hr = m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, m_clrBackground, 1.0f, 0);
    if (FAILED(hr))
        return hr;
    hr = m_pDevice->BeginScene();
    if (FAILED(hr))
        return hr;
    if (m_pImage)
        m_pImage->DrawTree();
    m_region->Draw();
    if (m_pImage)
        for (int i = 0; i < 4; ++i)
            m_info[static_cast<size_t>(i)].Draw(m_pImage);
    m_grid->Draw();
    return m_pDevice->EndScene();
}

// Draws and presents at once when called on the window's thread. The result 1 means nothing was
// drawn now; it is still a success code, so FAILED does not catch it.
HRESULT CDirectUI::Redraw()
{
    if (!m_pDevice)
        return 1;
    // The device belongs to the window's thread; from elsewhere the frame is
    // left to the window's own paint message.
    if (m_hWnd && GetWindowThreadProcessId(m_hWnd, nullptr) != GetCurrentThreadId()) {
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return 1;
    }
    HRESULT hr = RenderScene();
    if (SUCCEEDED(hr))
        hr = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    // A successful reset is not followed by another drawing here, and the caller still receives
    // the failure of this frame.
    if (hr == D3DERR_DEVICELOST || hr == D3DERR_DEVICENOTRESET)
        ResetLostDevice();
    return hr;
}

// D3DERR_DEVICELOST means the device cannot be reset yet, so only D3DERR_DEVICENOTRESET leads to
// an attempt. Returns 1 if the device was brought back, and 0 also when it needed nothing.
int CDirectUI::ResetLostDevice()
{
    if (!m_pDevice || m_pDevice->TestCooperativeLevel() != D3DERR_DEVICENOTRESET)
        return 0;
    return SUCCEEDED(ResetDevice(GetBackBufferWidth(), GetBackBufferHeight())) ? 1 : 0;
}

// Reset fails while default-pool resources are alive, so the tile is released and the pictures are
// told to drop theirs first. If Reset itself fails they stay dropped, and a later successful call
// builds them again.
HRESULT CDirectUI::ResetDevice(int width, int height)
{
    if (!m_pDevice)
        return E_FAIL;
    ReleaseTiles();
    for (CDTImage* image : m_images)
        image->InvalidateTree();
    m_pp.BackBufferWidth = static_cast<UINT>(width);
    m_pp.BackBufferHeight = static_cast<UINT>(height);
    HRESULT hr = m_pDevice->Reset(&m_pp);
    if (FAILED(hr))
        return hr;
    hr = SetupDeviceState();
    CreateTiles();
    // Runs even when the state setup failed; that failure is still what the caller gets.
    for (CDTImage* image : m_images)
        image->RestoreTree();
    return hr;
}

// Writes the current view as a BMP file and returns 1 only if every step worked.
int CDirectUI::SaveSurfaceToFile(const wchar_t* path)
{
    if (!m_pDevice || !m_pImage || !path)
        return 0;
    // With a discarding swap chain the back buffer is undefined after a
    // present: draw the frame again and read it before presenting.
    if (FAILED(RenderScene()))
        return 0;
    IDirect3DSurface9* back = nullptr;
    if (FAILED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return 0;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    IDirect3DSurface9* resolved = nullptr;
    IDirect3DSurface9* system = nullptr;
    int ok = 0;
    // A multisampled buffer cannot be copied to system memory directly, so StretchRect first
    // resolves it into a plain target. GetRenderTargetData then needs a system surface of the same
    // size and format. The chain stops at the first failure, and the releases below free whatever
    // was made.
    if (SUCCEEDED(m_pDevice->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                &resolved, nullptr)) &&
        SUCCEEDED(m_pDevice->StretchRect(back, nullptr, resolved, nullptr, D3DTEXF_NONE)) &&
        SUCCEEDED(m_pDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                         &system, nullptr)) &&
        SUCCEEDED(m_pDevice->GetRenderTargetData(resolved, system)) &&
        SUCCEEDED(D3DXSaveSurfaceToFileW(path, D3DXIFF_BMP, system, nullptr, nullptr)))
        ok = 1;
    if (system)
        system->Release();
    if (resolved)
        resolved->Release();
    back->Release();
    // Shows the frame that was drawn for the file, successful or not.
    m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    return ok;
}

// Copies part of a system-memory surface into the shared tile at (x, y); a null rect takes the
// whole source. UpdateSurface does not scale or convert, so the source must have the tile's format
// and fit inside 256 by 256 from that position.
void CDirectUI::UploadToTexture(IDirect3DSurface9* source, int x, int y, const RECT* rect, bool clear)
{
    if (!m_pDevice || !m_pTile || !source)
        return;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(m_pTile->GetSurfaceLevel(0, &target)))
        return;
    // Wipes the previous contents where the new piece does not reach: a 100 by 50 source at (0, 0)
    // leaves the rest of the tile zero.
    if (clear && m_pBlank)
        m_pDevice->UpdateSurface(m_pBlank, nullptr, target, nullptr);
    const POINT at{x, y};
    m_pDevice->UpdateSurface(source, rect, target, &at);
    // GetSurfaceLevel added a reference, which has to be given back.
    target->Release();
}

void CDirectUI::SetAntialias(BOOL on)
{
    if (!m_pDevice)
        return;
    m_pDevice->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, on);
    m_pDevice->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, on);
}

// The old element is deactivated while it is still the captured one, and the new one activated
// once it is. Capturing the same element again does nothing, so it is not activated twice.
void CDirectUI::SetCapturedElement(CDTElement* element)
{
    if (element == m_pCaptured)
        return;
    if (m_pCaptured)
        m_pCaptured->Deactivate();
    m_pCaptured = element;
    if (m_pCaptured)
        m_pCaptured->Activate();
}

// Drops the view's raw pointers to an element that is going away, without calling its Deactivate
// or OnMouseLeave. m_pPointPress is not cleared here; the input code checks it with Holds before
// use.
void CDirectUI::ForgetElement(CDTElement* element)
{
    if (m_pCaptured == element)
        m_pCaptured = nullptr;
    if (m_pHovered == element)
        m_pHovered = nullptr;
    if (element && m_pDragLabel && m_pDragLabel == element->GetLabelPosition())
        m_pDragLabel = nullptr;
    if (m_pObserver)
        m_pObserver->OnElementRemoved(element);
}

// SendMessageW returns only after the window's thread has dealt with the command, so the record
// can live on this stack, and strings passed by pointer need to last only for the call.
LRESULT CDirectUI::SendCommand(CDTElement* target, int code, int flag, intptr_t argument)
{
    DTCommand cmd{target, code, flag, argument};
    {
        // The lock is held just for the list and not during the send: IsPendingCommand takes the
        // same mutex while the message is handled, and would otherwise wait for ever.
        std::lock_guard<std::mutex> lock(m_commandLock);
        m_pendingCommands.push_back(&cmd);
    }
    const LRESULT r = SendMessageW(m_hWnd, DirectUICommandMessage(), 0, reinterpret_cast<LPARAM>(&cmd));
    std::lock_guard<std::mutex> lock(m_commandLock);
    m_pendingCommands.erase(std::find(m_pendingCommands.begin(), m_pendingCommands.end(), &cmd));
    return r;
}

// Compares the address with the listed ones and never reads through it, so a made-up pointer in a
// posted message is refused without being touched.
bool CDirectUI::IsPendingCommand(const DTCommand* cmd) const
{
    std::lock_guard<std::mutex> lock(m_commandLock);
    return cmd && std::find(m_pendingCommands.begin(), m_pendingCommands.end(), cmd) != m_pendingCommands.end();
}

// A command with a target goes to that element. Otherwise the code decides what argument holds: a
// picture, an element, a string or a number.
LRESULT CDirectUI::DoCommand(const DTCommand* cmd)
{
    if (!cmd)
        return 0;
    if (cmd->target) {
        int handled = 0;
        return cmd->target->OnCommand(cmd->code, cmd->flag, reinterpret_cast<void*>(cmd->argument), &handled);
    }
    // Meaningful only for the commands that carry a picture; the others read the argument in their
    // own way.
    CDTImage* image = reinterpret_cast<CDTImage*>(cmd->argument);
    switch (cmd->code) {
    case DTCmdAddImage:
        if (!image)
            return E_INVALIDARG;
        // One entry a picture: one removal takes it away.
        if (std::find(m_images.begin(), m_images.end(), image) != m_images.end())
            return S_FALSE;
        // A picture enters the list only after its device objects could be made.
        if (FAILED(image->InitDevice()))
            return E_INVALIDARG;
        m_images.push_back(image);
        return 0;
    case DTCmdRemoveImage: {
        if (!image)
            return E_INVALIDARG;
        auto it = std::find(m_images.begin(), m_images.end(), image);
        // SetImage can show a picture that was never added, so the current one is accepted here
        // even if it is not in the list.
        if (it == m_images.end() && image != m_pImage)
            return S_FALSE;
        image->DestroyTree();
        if (it != m_images.end())
            m_images.erase(it);
        if (image == m_pImage) {
            // Whoever shows the picture's panels lets go of it.
            if (m_pObserver)
                m_pObserver->OnImageDetached(image);
            // The observer hears of the detaching while m_pImage is still set, and of the empty
            // view only after it has been cleared.
            m_pImage = nullptr;
            if (m_pObserver)
                m_pObserver->OnImageAttached(nullptr);
            Redraw();
        }
        return 0;
    }
    case DTCmdSetBackgroundColor:
        // The top byte is forced to opaque: 0x00336699 becomes 0xFF336699.
        m_clrBackground = static_cast<uint32_t>(cmd->argument) | 0xFF000000u;
        Redraw();
        return 0;
    case DTCmdSetImage:
        ResetLostDevice();
        // Choosing the picture already shown tells the observer nothing. On a real change the old
        // picture may be null, so OnImageDetached can receive null.
        if (image != m_pImage) {
            if (m_pObserver)
                m_pObserver->OnImageDetached(m_pImage);
            m_pImage = image;
            if (m_pObserver)
                m_pObserver->OnImageAttached(image);
        }
        if (cmd->flag)
            Redraw();
        return 0;
    case DTCmdSetTool:
        // An unfinished shape belongs to the old tool, so it is completed or removed before the
        // code changes.
        EndBuilding();
        m_nTool = cmd->flag;
        // The ruler is not drawn anew by its tool if the picture already has one: it is shown when
        // hidden, and selected.
        if (m_nTool == lensmark::kToolCodeRuler && m_pImage && m_pImage->GetRuler()) {
            CDTElement* ruler = reinterpret_cast<CDTElement*>(m_pImage->GetRuler());
            if (!ruler->IsVisible()) {
                int handled = 0;
                ruler->OnCommand(0, 1, nullptr, &handled);
                Redraw();
            }
            m_pImage->SetCurrentElement(ruler);
        }
        if (m_nTool == ToolRegionCode) {
            // Choosing the region tool works as a switch. The first choice turns the rectangle on;
            // the next turns it off and leaves the hand tool active.
            m_region->SetEnabled(!m_region->IsEnabled());
            Redraw();
            if (!m_region->IsEnabled())
                m_nTool = ToolHandCode;
        }
        {
            HCURSOR cursor =
                m_nTool == ToolHandCode ? LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)) : m_hCursor;
            if (!cursor)
                cursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_CROSS));
            // The cursor belongs to the window class, so every window of that class in the process
            // gets it.
            SetClassLongPtrW(m_hWnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
        }
        return 0;
    case DTCmdSetSolid:
        // The argument was made from a CDTElement pointer and must be turned back into exactly
        // that type before the cast down. Null, or an element that is not a CDTDraw, changes the
        // default for new shapes instead; the similar commands below follow the same pattern.
        if (CDTDraw* shape = dynamic_cast<CDTDraw*>(reinterpret_cast<CDTElement*>(cmd->argument)))
            shape->SetSolid(cmd->flag);
        else
            m_bDefaultSolid = cmd->flag;
        return 0;
    case DTCmdSetTextColor:
        if (CDTDraw* shape = dynamic_cast<CDTDraw*>(reinterpret_cast<CDTElement*>(cmd->argument))) {
            // The ruler's text colour is also remembered in the view.
            if (m_pImage && shape == reinterpret_cast<CDTDraw*>(m_pImage->GetRuler()))
                m_clrRulerText = static_cast<uint32_t>(cmd->flag);
            shape->SetTextColor(static_cast<uint32_t>(cmd->flag));
        } else {
            m_clrDefaultText = static_cast<uint32_t>(cmd->flag);
        }
        return 0;
    case DTCmdSetFont:
        // The size is taken in any case, while a null file name keeps the present font.
        m_nDefaultTextSize = cmd->flag;
        if (cmd->argument) {
            m_fontFile = reinterpret_cast<const wchar_t*>(cmd->argument);
            for (CDTImage* image : m_images)
                image->RefreshCrossFonts();
            // The shown picture need not be in the list; the search keeps it from being refreshed
            // twice when it is.
            if (m_pImage && std::find(m_images.begin(), m_images.end(), m_pImage) == m_images.end())
                m_pImage->RefreshCrossFonts();
            Redraw();
        }
        return 0;
    case DTCmdSetTextSize:
        if (CDTDraw* shape = dynamic_cast<CDTDraw*>(reinterpret_cast<CDTElement*>(cmd->argument)))
            shape->SetTextSize(cmd->flag);
        else
            m_nDefaultTextSize = cmd->flag;
        return 0;
    case DTCmdSetClipartFile:
        if (cmd->argument)
            m_clipartFile = reinterpret_cast<const wchar_t*>(cmd->argument);
        return 0;
    case DTCmdSetToolText: {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(cmd->argument);
        if (text && *text)
            m_toolText.assign(text, std::min<size_t>(std::wcslen(text), 255));
        // A selected text element shows the new text too.
        CDTText* selected = m_pImage ? dynamic_cast<CDTText*>(m_pImage->GetSelected()) : nullptr;
        // A CDTText of another type keeps its own text.
        if (text && *text && selected && selected->GetType() == lensmark::kToolCodeText)
            selected->SetText(m_toolText.c_str());
        return 0;
    }
    case DTCmdSetLineCap:
        if (CDTDraw* shape = dynamic_cast<CDTDraw*>(reinterpret_cast<CDTElement*>(cmd->argument)))
            shape->SetLineCap(cmd->flag);
        else
            m_nDefaultLineCap = cmd->flag;
        return 0;
    case DTCmdSetShowResult:
        if (CDTDraw* shape = dynamic_cast<CDTDraw*>(reinterpret_cast<CDTElement*>(cmd->argument)))
            shape->m_bShowResult = cmd->flag;
        else
            m_bDefaultShowResult = cmd->flag;
        Redraw();
        return 0;
    case DTCmdSetPenWeight:
        if (CDTDraw* shape = dynamic_cast<CDTDraw*>(reinterpret_cast<CDTElement*>(cmd->argument)))
            shape->SetPenWeight(cmd->flag);
        else
            m_nDefaultPenWeight = cmd->flag;
        return 0;
    case DTCmdSetColor:
        if (CDTDraw* shape = dynamic_cast<CDTDraw*>(reinterpret_cast<CDTElement*>(cmd->argument))) {
            if (m_pImage && shape == reinterpret_cast<CDTDraw*>(m_pImage->GetRuler())) {
                // The drag rectangle shares the ruler's colour, so both change together.
                m_clrRuler = static_cast<uint32_t>(cmd->flag);
                m_region->SetColor(m_clrRuler);
            }
            shape->SetColor(static_cast<uint32_t>(cmd->flag));
        } else
            m_clrDefault = static_cast<uint32_t>(cmd->flag);
        return 0;
    case DTCmdShowGrid:
        // The grid commands carry their value in argument, not in flag, and the setters below must
        // pack it the same way.
        m_grid->SetMode(static_cast<int>(cmd->argument));
        Redraw();
        return 0;
    case DTCmdSetGridWeight:
        m_grid->SetWeight(static_cast<int>(cmd->argument));
        Redraw();
        return 0;
    case DTCmdSetGridColor:
        m_grid->SetColor(static_cast<uint32_t>(cmd->argument));
        Redraw();
        return 0;
    default: return 0;
    }
}

// Needs the window, since adding a picture makes its device objects. S_FALSE means it was already
// in the list.
HRESULT CDirectUI::AddImage(CDTImage* image)
{
    if (!m_hWnd)
        return E_FAIL;
    return static_cast<HRESULT>(SendCommand(nullptr, DTCmdAddImage, 0, reinterpret_cast<intptr_t>(image)));
}

HRESULT CDirectUI::RemoveImage(CDTImage* image)
{
    if (!m_hWnd)
        return E_FAIL;
    return static_cast<HRESULT>(SendCommand(nullptr, DTCmdRemoveImage, 0, reinterpret_cast<intptr_t>(image)));
}

HRESULT CDirectUI::SetBackgroundColor(uint32_t color)
{
    if (!m_hWnd) {
        m_clrBackground = color;
        return 0;
    }
    return static_cast<HRESULT>(SendCommand(nullptr, DTCmdSetBackgroundColor, 0, color));
}

// Without a window there is no device to restore and no frame to draw, so the picture is just
// remembered and the observer told. The redraw argument matters only with a window.
HRESULT CDirectUI::SetImage(CDTImage* image, int redraw)
{
    if (!m_hWnd) {
        if (image != m_pImage) {
            m_pImage = image;
            if (m_pObserver)
                m_pObserver->OnImageAttached(image);
        }
        return 0;
    }
    return static_cast<HRESULT>(SendCommand(nullptr, DTCmdSetImage, redraw, reinterpret_cast<intptr_t>(image)));
}

HRESULT CDirectUI::SetTool(int tool)
{
    // Only the code is stored; the ruler, region and cursor handling belongs to the command.
    if (!m_hWnd) {
        m_nTool = tool;
        return 0;
    }
    return static_cast<HRESULT>(SendCommand(nullptr, DTCmdSetTool, tool, 0));
}

// Acts directly and not through a command, so it runs on the caller's thread.
void CDirectUI::SetZoom(int mode, float factor)
{
    if (m_pImage)
        m_pImage->SetZoom(mode, factor);
}

// Changes the given element, if any, and also makes the weight the default for shapes created
// later. SetColor and SetSolid work alike.
HRESULT CDirectUI::SetPenWeight(int weight, CDTElement* element)
{
    if (m_hWnd)
        SendCommand(nullptr, DTCmdSetPenWeight, weight, reinterpret_cast<intptr_t>(element));
    m_nDefaultPenWeight = weight;
    return 0;
}

HRESULT CDirectUI::SetColor(uint32_t color, CDTElement* element)
{
    // The colour passes through a signed int and back without losing bits, so 0xFF0000FF arrives
    // unchanged.
    if (m_hWnd)
        SendCommand(nullptr, DTCmdSetColor, static_cast<int>(color), reinterpret_cast<intptr_t>(element));
    m_clrDefault = color;
    return 0;
}

// Takes effect for elements created afterwards, as CreateElement reads the prefix when it builds a
// name. Kinds without a prefix of their own, and empty texts, are ignored.
void CDirectUI::SetElementNamePrefix(int kind, const wchar_t* text)
{
    const DTElementKind* row = DTFindElementKind(kind);
    if (!row || !row->prefix || !text || !*text)
        return;
    m_prefixes[static_cast<size_t>(kind)] = text;
}

namespace {

// Sizes run from 8 to 64: 5 becomes 8 and 100 becomes 64.
int ClampTextSize(int size) { return std::min(std::max(size, 8), 64); }

}  // namespace

HRESULT CDirectUI::SetSolid(int solid, CDTElement* element)
{
    if (m_hWnd)
        SendCommand(nullptr, DTCmdSetSolid, solid, reinterpret_cast<intptr_t>(element));
    m_bDefaultSolid = solid;
    return 0;
}

// Unlike SetColor, this leaves the default alone when a shape is given; DoCommand changes one or
// the other.
HRESULT CDirectUI::SetTextColor(uint32_t color, CDTElement* element)
{
    if (m_hWnd)
        return static_cast<HRESULT>(
            SendCommand(nullptr, DTCmdSetTextColor, static_cast<int>(color), reinterpret_cast<intptr_t>(element)));
    m_clrDefaultText = color;
    return 0;
}

// The file name is copied into m_fontFile before the call returns, so the caller may free its
// string afterwards.
HRESULT CDirectUI::SetFont(int size, const wchar_t* fontFile)
{
    size = ClampTextSize(size);
    if (m_hWnd)
        return static_cast<HRESULT>(SendCommand(nullptr, DTCmdSetFont, size, reinterpret_cast<intptr_t>(fontFile)));
    m_nDefaultTextSize = size;
    if (fontFile)
        m_fontFile = fontFile;
    return 0;
}

HRESULT CDirectUI::SetTextSize(int size, CDTElement* element)
{
    size = ClampTextSize(size);
    if (m_hWnd)
        return static_cast<HRESULT>(SendCommand(nullptr, DTCmdSetTextSize, size, reinterpret_cast<intptr_t>(element)));
    // A shape can be changed without a window too, following the same choice as the command.
    if (CDTDraw* shape = dynamic_cast<CDTDraw*>(element))
        shape->SetTextSize(size);
    else
        m_nDefaultTextSize = size;
    return 0;
}

HRESULT CDirectUI::SetClipartFile(const wchar_t* path)
{
    if (m_hWnd && path)
        return static_cast<HRESULT>(SendCommand(nullptr, DTCmdSetClipartFile, 0, reinterpret_cast<intptr_t>(path)));
    return 0;
}

// Both paths ignore null and empty texts and keep at most 255 characters.
HRESULT CDirectUI::SetToolText(const wchar_t* text)
{
    if (m_hWnd) {
        if (text)
            SendCommand(nullptr, DTCmdSetToolText, 0, reinterpret_cast<intptr_t>(text));
        return 0;
    }
    if (text && *text)
        m_toolText.assign(text, std::min<size_t>(std::wcslen(text), 255));
    return 0;
}

HRESULT CDirectUI::SetLineCap(int cap, CDTElement* element)
{
    if (m_hWnd)
        return static_cast<HRESULT>(SendCommand(nullptr, DTCmdSetLineCap, cap, reinterpret_cast<intptr_t>(element)));
    m_nDefaultLineCap = cap;
    return 0;
}

HRESULT CDirectUI::SetShowResult(int show, CDTElement* element)
{
    // The command also redraws, so the change is visible at once.
    if (m_hWnd)
        return static_cast<HRESULT>(
            SendCommand(nullptr, DTCmdSetShowResult, show, reinterpret_cast<intptr_t>(element)));
    m_bDefaultShowResult = show;
    return 0;
}

HRESULT CDirectUI::ShowGrid(int mode)
{
    // The mode goes in argument, where DTCmdShowGrid looks for it.
    if (m_hWnd)
        return static_cast<HRESULT>(SendCommand(nullptr, DTCmdShowGrid, 0, mode));
    m_grid->SetMode(mode);
    return 0;
}

HRESULT CDirectUI::SetGridWeight(int weight)
{
    if (m_hWnd)
        return static_cast<HRESULT>(SendCommand(nullptr, DTCmdSetGridWeight, 0, weight));
    m_grid->SetWeight(weight);
    return 0;
}

HRESULT CDirectUI::SetGridColor(uint32_t color)
{
    if (m_hWnd)
        return static_cast<HRESULT>(SendCommand(nullptr, DTCmdSetGridColor, 0, color));
    m_grid->SetColor(color);
    return 0;
}

// Moves the view into a borderless popup as large as the first adapter's display mode. The device
// stays windowed: the resize sends WM_SIZE, which resets it to the new size. A set m_hFull marks
// the state, so a second call does nothing.
void CDirectUI::EnterFullScreen()
{
    if (m_hFull || !m_hWnd || !m_pD3D)
        return;
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    // The popup only holds the view and needs no handling of its own; input goes to the child
    // window.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = m_hInstance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_CROSS));
    wc.lpszClassName = L"DirectUIFull";
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return;
    D3DDISPLAYMODE mode;
    if (FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
        return;
    const int w = static_cast<int>(mode.Width), h = static_cast<int>(mode.Height);
    m_hFull = CreateWindowExW(0, L"DirectUIFull", L"RenderFull", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr,
                              m_hInstance, nullptr);
    if (!m_hFull)
        return;
    SetParent(m_hWnd, m_hFull);
    MoveWindow(m_hWnd, 0, 0, w, h, TRUE);
    // MoveWindow has already delivered WM_SIZE by now, so the picture is centred for the new size.
    if (m_pImage)
        m_pImage->Recentre();
    // Escape leaves full screen only if the view receives the key press.
    SetFocus(m_hWnd);
}

void CDirectUI::LeaveFullScreen()
{
    if (!m_hFull)
        return;
    RECT rc{0, 0, 0, 0};
    if (m_hParent)
        GetClientRect(m_hParent, &rc);
    // The view must leave the popup before that is destroyed, because destroying a window destroys
    // its children too.
    SetParent(m_hWnd, m_hParent);
    MoveWindow(m_hWnd, 0, 0, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    if (m_pImage)
        m_pImage->Recentre();
    HWND full = m_hFull;
    // Cleared before DestroyWindow, so messages sent during the destruction find the view already
    // out of full screen.
    m_hFull = nullptr;
    DestroyWindow(full);
}
