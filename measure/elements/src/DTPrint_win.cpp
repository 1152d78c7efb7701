#include "measure/elements/DTPrint.h"

#include "measure/elements/DTDraw.h"
#include "DTReplaceFile_win.h"
#include "measure/settings/ProgramCodes.h"

#include <algorithm>
#include <cstring>

namespace {

const int Tile = 256;
const wchar_t* const PrintClass = L"directprintwindow";

// Copies the rendered back buffer, resolved from multisampling, into a
// picture of its size; the alpha byte of an X8R8G8B8 buffer is made opaque.
bool ReadBackBuffer(IDirect3DDevice9* device, Quadrel::CImage& tile)
{
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return false;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    IDirect3DSurface9* resolved = nullptr;
    IDirect3DSurface9* system = nullptr;
    bool ok = false;
    D3DLOCKED_RECT lr;
    if ((desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
        SUCCEEDED(device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                             &resolved, nullptr)) &&
        SUCCEEDED(device->StretchRect(back, nullptr, resolved, nullptr, D3DTEXF_NONE)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &system,
                                                      nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(resolved, system)) &&
        SUCCEEDED(system->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        const int w = static_cast<int>(desc.Width), h = static_cast<int>(desc.Height);
        tile.Create(w, h);
        if (tile.IsValid()) {
            for (int y = 0; y < h; ++y) {
                uint8_t* d = tile.GetBits() + static_cast<ptrdiff_t>(y) * tile.GetPitch();
                std::memcpy(d, static_cast<const uint8_t*>(lr.pBits) + static_cast<ptrdiff_t>(y) * lr.Pitch,
                            static_cast<size_t>(w) * 4);
                if (desc.Format == D3DFMT_X8R8G8B8)
                    for (int x = 0; x < w; ++x)
                        d[4 * x + 3] = 0xFF;
            }
            ok = true;
        }
        system->UnlockRect();
    }
    if (system)
        system->Release();
    if (resolved)
        resolved->Release();
    back->Release();
    return ok;
}

}  // namespace

CDTPrint::CDTPrint()
    : m_pSourceView(nullptr), m_nHeight(0), m_nWidth(0), m_nTileRows(0),
      m_nTileCols(0), m_ptRulerA{0, 0}, m_ptRulerB{0, 0}
{
    SetBackgroundColor(0xFFFFFFFFu);
}

CDTPrint::~CDTPrint() { DestroyWindow(); }

HWND CDTPrint::Create(CDirectUI* sourceView, const wchar_t* projectFile, const wchar_t* outputFile, int)
{
    m_pSourceView = sourceView;
    m_pszProject = projectFile ? projectFile : L"";
    m_pszOutput = outputFile ? outputFile : L"";
    if (!projectFile || m_picture.Load(projectFile) != 1 || !m_picture.IsValid() || m_picture.GetWidth() <= 0 ||
        m_picture.GetHeight() <= 0)
        return nullptr;
    m_nHeight = m_picture.GetHeight();
    m_nWidth = m_picture.GetWidth();
    m_nTileRows = (m_nHeight + Tile - 1) / Tile;
    m_nTileCols = (m_nWidth + Tile - 1) / Tile;
    const DWORD style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    RECT rc{0, 0, Tile, Tile};
    AdjustWindowRect(&rc, style, FALSE);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = PrintClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    // A hidden top-level window that is never shown. Under Wine a Direct3D
    // device on a message-only window leaves the next view's device release
    // hanging once it is gone, so the print view does without one.
    return CreateWindowExW(0, PrintClass, L"print d3d window", style, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                           nullptr, nullptr, instance, this);
}

LRESULT CDTPrint::OnCreate(WPARAM, LPARAM)
{
    // Every tile is exactly 256 x 256, whatever client area the window got.
    if (GetBackBufferWidth() != Tile || GetBackBufferHeight() != Tile)
        ResetDevice(Tile, Tile);
    if (m_pSourceView)
        SetFont(m_pSourceView->m_nRulerTextSize,
                m_pSourceView->GetFontFile().empty() ? nullptr : m_pSourceView->GetFontFile().c_str());
    const RECT rc{0, 0, 1280, 1024};
    m_image.Attach(this, nullptr, nullptr, &rc);
    m_image.ShowImage(m_picture.GetBits(), m_nWidth, m_nHeight, m_picture.GetPitch(), nullptr);
    // At full size before the elements come: a text box takes its size in
    // view pixels when it is made, and made at the fitted zoom of a 256
    // pixel tile it would shrink to a few pixels.
    m_image.SetZoom(lensmark::kZoomActualSize, 1.0f);
    m_image.LoadProjectAppend(m_pszProject.c_str());
    SetImage(&m_image, 0);
    m_image.SetZoom(lensmark::kZoomActualSize, 1.0f);
    return 0;
}

int CDTPrint::Render(const RECT*)
{
    IDirect3DDevice9* device = GetDevice();
    CDTRuler* ruler = m_image.GetRuler();
    if (!device || m_nWidth <= 0 || m_nHeight <= 0)
        return 0;
    Quadrel::CImage output(m_nWidth, m_nHeight);
    if (!output.IsValid())
        return 0;
    const float length = ruler ? static_cast<float>(ruler->GetPixelLength()) : 200.0f;
    m_ptRulerB = DTPointF{static_cast<float>(m_nWidth - 50), static_cast<float>(m_nHeight - 50)};
    m_ptRulerA = DTPointF{m_ptRulerB.x - length, m_ptRulerB.y};
    bool ok = true;
    Quadrel::CImage tile;
    for (int r = 0; r < m_nTileRows && ok; ++r) {
        for (int c = 0; c < m_nTileCols && ok; ++c) {
            const int x = Tile * c, y = Tile * r;
            m_image.SetOrigin(-x, -y);
            if (ruler) {
                ruler->SetImagePoint(0, m_ptRulerA.x, m_ptRulerA.y);
                ruler->SetImagePoint(1, m_ptRulerB.x, m_ptRulerB.y);
                ruler->CreateHandles();
                ruler->Recompute();
            }
            ok = SUCCEEDED(
                     device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, GetBackgroundColor(), 1.0f, 0)) &&
                 SUCCEEDED(device->BeginScene());
            if (!ok)
                break;
            m_image.DrawTree();
            device->EndScene();
            // The tile is read straight from the device: no lossy file in
            // between.
            ok = ReadBackBuffer(device, tile) && tile.GetWidth() > 0 && tile.GetHeight() > 0;
            device->Present(nullptr, nullptr, nullptr, nullptr);
            if (!ok)
                break;
            const int cols = std::min({tile.GetWidth(), Tile, m_nWidth - x});
            const int rows = std::min({tile.GetHeight(), Tile, m_nHeight - y});
            for (int i = 0; i < rows; ++i)
                std::memcpy(output.GetBits() + static_cast<ptrdiff_t>(y + i) * output.GetPitch() + x * 4,
                            tile.GetBits() + static_cast<ptrdiff_t>(i) * tile.GetPitch(),
                            static_cast<size_t>(cols) * 4);
        }
    }
    if (!ok)
        return 0;
    // Written beside the output first, so that a failed write leaves any
    // earlier output in place.
    const std::wstring temporary = DTTemporaryNameFor(m_pszOutput.c_str());
    if (!output.SaveBitmap(temporary.c_str(), 1))
        return 0;
    return DTCommitTemporary(temporary, m_pszOutput.c_str()) ? 1 : 0;
}

void CDTPrint::DestroyWindow()
{
    if (HWND hwnd = GetWindow()) {
        ::DestroyWindow(hwnd);
        ForgetWindow();
    }
}
