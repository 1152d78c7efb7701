/*
 * Draws two overlays of the view: the grid lines and the draggable region rectangle. The grid
 * computes its lines afresh on each draw from the client size and sends them from memory, whereas
 * the rectangle keeps its outline in a vertex buffer that Update rewrites. Both switch the texture
 * stages to vertex colours and put them back afterwards. The rectangle also tells the view's
 * observer when it changes, and its Create must succeed before it can be drawn.
 */
#include "measure/elements/DTGrid.h"

#include "measure/elements/DirectUI.h"

#include <cstring>

namespace {

const DWORD LineFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
const DWORD RegionFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
// Direct3D reads the vertices by format flags and stride alone, so a changed structure would be
// misread without any error; these checks stop the build instead.
static_assert(sizeof(CDTGrid::Vertex) == 16, "grid vertex layout");
static_assert(sizeof(DTTVertex) == 20, "region vertex layout");
static_assert(LineFvf == 0x42 && RegionFvf == 0x44, "vertex formats");

// Untextured drawing: colour and alpha come from the vertices.
void UseVertexColour(IDirect3DDevice9* device)
{
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// Back to the view's own stage set-up: colour from the texture, alpha from
// the vertices.
void RestoreStages(IDirect3DDevice9* device)
{
    // Alpha is left on the diffuse colour, where UseVertexColour put it.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
}

}  // namespace

CDTGrid::CDTGrid() : m_pView(nullptr), m_nMode(0), m_nWeight(25), m_clr(0xBF808080u), m_line()
{
    m_line[0].color = m_line[1].color = m_clr;
}

void CDTGrid::SetColor(uint32_t color)
{
    m_clr = color;
    // Draw rewrites just the positions, so the colour has to be stored in both vertices here.
    m_line[0].color = m_line[1].color = color;
}

HRESULT CDTGrid::Draw()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (m_nMode == DTGridNone || !device)
        return 0;
    RECT client{0, 0, m_pView->GetBackBufferWidth(), m_pView->GetBackBufferHeight()};
    // The window's client area replaces the back buffer size when there is a window, so the lines
    // divide what is visible.
    if (m_pView->GetWindow())
        GetClientRect(m_pView->GetWindow(), &client);
    DTLineF lines[3];
    const int count = DTGridLines(m_nMode, static_cast<float>(client.right - client.left),
                                  static_cast<float>(client.bottom - client.top), lines);
    if (count == 0)
        return 0;
    UseVertexColour(device);
    device->SetFVF(LineFvf);
    for (int i = 0; i < count; ++i) {
        const DTPointF ends[2] = {lines[i].from, lines[i].to};
        for (int k = 0; k < 2; ++k) {
            D3DVECTOR w;
            m_pView->ViewToWorld(&w, ends[k].x, ends[k].y, 0.0f);
            m_line[k].x = w.x;
            m_line[k].y = w.y;
            m_line[k].z = w.z;
        }
        // The call takes the vertices from memory before it returns, so m_line can be reused for
        // the next line. It also unsets stream 0, so later drawing must set its own source.
        device->DrawPrimitiveUP(D3DPT_LINELIST, 1, m_line, sizeof(Vertex));
    }
    RestoreStages(device);
    return 0;
}

CDTDragRectangle::CDTDragRectangle()
    : m_pView(nullptr), m_pDevice(nullptr), m_pVertexBuffer(nullptr), m_bEnabled(0), m_rc{0, 0, 0, 0},
      m_clr(0xFFFFFFFFu), m_bDragging(0)
{}

HRESULT CDTDragRectangle::Create(CDirectUI* view)
{
    Release();
    m_pView = view;
    // The device pointer is borrowed without a reference, and Release merely forgets it.
    m_pDevice = view ? view->GetDevice() : nullptr;
    if (!m_pDevice)
        return E_FAIL;
    // Five vertices give a strip of four lines, the region's outline.
    const HRESULT hr = m_pDevice->CreateVertexBuffer(5 * sizeof(DTTVertex), D3DUSAGE_WRITEONLY, RegionFvf,
                                                     D3DPOOL_MANAGED, &m_pVertexBuffer, nullptr);
    if (FAILED(hr)) {
        m_pVertexBuffer = nullptr;
        return hr;
    }
    Update();
    return 0;
}

void CDTDragRectangle::Update()
{
    void* data = nullptr;
    if (m_pVertexBuffer && SUCCEEDED(m_pVertexBuffer->Lock(0, 0, &data, 0))) {
        DTTVertex v[5];
        DTRegionOutline(DTRect{m_rc.left, m_rc.top, m_rc.right, m_rc.bottom}, m_clr, v);
        std::memcpy(data, v, sizeof v);
        m_pVertexBuffer->Unlock();
    }
    // The observer hears of the change even when there is no buffer to fill.
    if (m_pView && m_pView->GetObserver())
        m_pView->GetObserver()->OnRegionChanged(m_bEnabled);
}

void CDTDragRectangle::SetColor(uint32_t color)
{
    m_clr = color;
    if (m_pVertexBuffer)
        Update();
}

void CDTDragRectangle::SetEnabled(int enabled)
{
    m_bEnabled = enabled;
    if (m_pView && m_pView->GetObserver())
        m_pView->GetObserver()->OnRegionChanged(m_bEnabled);
}

void CDTDragRectangle::StartAt(int x, int y)
{
    m_bDragging = 1;
    // The buffer is not rewritten here; the outline changes with the first DragTo.
    m_rc = RECT{x, y, x, y};
}

void CDTDragRectangle::DragTo(int x, int y)
{
    // The corners are not sorted: starting at (50, 40) and dragging to (20, 10) stores a right
    // edge left of the left one.
    m_rc.right = x;
    m_rc.bottom = y;
    Update();
}

void CDTDragRectangle::Release()
{
    if (m_pVertexBuffer) {
        m_pVertexBuffer->Release();
        m_pVertexBuffer = nullptr;
    }
    m_pDevice = nullptr;
}

HRESULT CDTDragRectangle::Draw()
{
    if (!m_pVertexBuffer || !m_bEnabled || !m_pDevice)
        return 0;
    UseVertexColour(m_pDevice);
    // The vertices are already in screen coordinates, so no projection is needed.
    m_pDevice->SetFVF(RegionFvf);
    m_pDevice->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(DTTVertex));
    const HRESULT hr = m_pDevice->DrawPrimitive(D3DPT_LINESTRIP, 0, 4);
    RestoreStages(m_pDevice);
    return hr;
}
