/*
 * Creates, recolours and releases the vertex buffers of the shapes and draws handles and frame
 * straight from memory. Buffers hold world vertices in DTShapeFvf, while the marks are already in
 * screen coordinates, so the two need different vertex formats.
 */
#include "DTShapeVertex.h"

IDirect3DVertexBuffer9* DTCreateShapeBuffer(IDirect3DDevice9* device, int count)
{
    if (!device || count <= 0)
        return nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The managed pool lets Direct3D keep its own copy, so the buffer outlives a device reset.
    if (FAILED(device->CreateVertexBuffer(static_cast<UINT>(count) * sizeof(DTShapeVertex), D3DUSAGE_WRITEONLY,
                                          DTShapeFvf, D3DPOOL_MANAGED, &buffer, nullptr)))
        return nullptr;
    return buffer;
}

// Clears the caller's pointer as well, so a second call does nothing.
void DTReleaseShapeBuffer(IDirect3DVertexBuffer9*& buffer)
{
    if (buffer) {
        buffer->Release();
        buffer = nullptr;
    }
}

void DTBeginShapeStages(IDirect3DDevice9* device)
{
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetFVF(DTShapeFvf);
}

void DTDrawHandleMarks(IDirect3DDevice9* device, const std::vector<CDTHandle*>& list, bool handles, bool frame,
                       const RECT& bounds)
{
    if (!device || (!handles && !frame))
        return;
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    if (handles) {
        for (const CDTHandle* h : list) {
            const DTTVertex* v = h->Vertices();
            device->DrawPrimitiveUP(D3DPT_LINESTRIP, 4, v, sizeof(DTTVertex));
            // The diagonals of the square make the cross; the corners run round it, so 0 faces 2
            // and 1 faces 3.
            const DTTVertex d1[2] = {v[0], v[2]}, d2[2] = {v[1], v[3]};
            device->DrawPrimitiveUP(D3DPT_LINELIST, 1, d1, sizeof(DTTVertex));
            device->DrawPrimitiveUP(D3DPT_LINELIST, 1, d2, sizeof(DTTVertex));
        }
    }
    if (frame) {
        const float l = static_cast<float>(bounds.left), t = static_cast<float>(bounds.top);
        const float r = static_cast<float>(bounds.right), b = static_cast<float>(bounds.bottom);
        const DWORD c = 0x803399FFu;
        const DTTVertex f[5] = {{l, t, 0, 1, c}, {r, t, 0, 1, c}, {r, b, 0, 1, c}, {l, b, 0, 1, c}, {l, t, 0, 1, c}};
        device->DrawPrimitiveUP(D3DPT_LINESTRIP, 4, f, sizeof(DTTVertex));
    }
    // Only the colour operation goes back to its first argument. Vertex format and alpha operation
    // stay as set here, so later drawing has to set its own.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
}

// The buffer must hold at least count vertices; positions are left as they are.
void DTRecolorBuffer(IDirect3DVertexBuffer9* buffer, int count, DWORD color)
{
    void* data = nullptr;
    if (!buffer || count <= 0 || FAILED(buffer->Lock(0, 0, &data, 0)))
        return;
    DTShapeVertex* v = static_cast<DTShapeVertex*>(data);
    for (int i = 0; i < count; ++i)
        v[i].color = color;
    buffer->Unlock();
}
