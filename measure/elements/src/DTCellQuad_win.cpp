/*
 * Keeps one cell of a larger surface as a textured quad in a four-vertex Direct3D buffer. Init has
 * to create the buffer before Place can write positions, colour and texture coordinates; Recolor
 * then changes the colour alone. Draw hands the cell's source rectangle to the view for upload and
 * draws the quad straight after.
 */
#include "measure/elements/DTCellQuad.h"

#include "measure/elements/DTTextMath.h"
#include "measure/elements/DirectUI.h"

namespace {

struct QuadVertex {
    float x, y, z;
    DWORD color;
    float u, v;
};
// Three position floats, a 4-byte colour and two texture floats make 12 + 4 + 8 = 24 bytes, the
// stride Draw passes to the device.
static_assert(sizeof(QuadVertex) == 24, "quad vertex layout");

}  // namespace

HRESULT CDTCellQuad::Init(IDirect3DDevice9* device)
{
    // Dropping the old buffer first lets Init run again without leaking it.
    Release();
    if (!device)
        return E_FAIL;
    const HRESULT hr = device->CreateVertexBuffer(4 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY, DTCellQuadFvf,
                                                  D3DPOOL_MANAGED, &m_pVertexBuffer, nullptr);
    if (FAILED(hr))
        m_pVertexBuffer = nullptr;
    return hr;
}

void CDTCellQuad::Release()
{
    if (m_pVertexBuffer) {
        m_pVertexBuffer->Release();
        m_pVertexBuffer = nullptr;
    }
}

void CDTCellQuad::Place(CDirectUI* view, const DTSurfaceCell& cell, float depth, uint32_t color)
{
    m_rcSource = RECT{cell.source.left, cell.source.top, cell.source.right, cell.source.bottom};
    m_rcTarget = RECT{cell.target.left, cell.target.top, cell.target.right, cell.target.bottom};
    m_u = cell.u;
    m_v = cell.v;
    void* data = nullptr;
    if (!view || !m_pVertexBuffer || FAILED(m_pVertexBuffer->Lock(0, 0, &data, 0)))
        return;
    // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines texels up
    // with pixels: a target from 0 to 256 spans -0.5 to 255.5.
    const float l = m_rcTarget.left - 0.5f, t = m_rcTarget.top - 0.5f;
    const float r = m_rcTarget.right - 0.5f, b = m_rcTarget.bottom - 0.5f;
    // The order is top left, top right, bottom left, bottom right, as the two-triangle strip in
    // Draw needs.
    const float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
    const float us[4] = {0, m_u, 0, m_u}, vs[4] = {0, 0, m_v, m_v};
    QuadVertex* v = static_cast<QuadVertex*>(data);
    for (int i = 0; i < 4; ++i) {
        D3DVECTOR w;
        view->ViewToWorld(&w, xs[i], ys[i], depth);
        v[i] = QuadVertex{w.x, w.y, w.z, color, us[i], vs[i]};
    }
    m_pVertexBuffer->Unlock();
}

void CDTCellQuad::Recolor(uint32_t color)
{
    void* data = nullptr;
    if (!m_pVertexBuffer || FAILED(m_pVertexBuffer->Lock(0, 0, &data, 0)))
        return;
    QuadVertex* v = static_cast<QuadVertex*>(data);
    for (int i = 0; i < 4; ++i)
        v[i].color = color;
    m_pVertexBuffer->Unlock();
}

void CDTCellQuad::Draw(CDirectUI* view, IDirect3DSurface9* surface) const
{
    IDirect3DDevice9* device = view ? view->GetDevice() : nullptr;
    if (!device || !m_pVertexBuffer || !surface)
        return;
    view->UploadToTexture(surface, 0, 0, &m_rcSource, true);
    device->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(QuadVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}
