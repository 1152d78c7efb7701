// Vertex buffers of the fitted shapes (circle, arc, angle, point set): the
// 16-byte world vertex, buffer creation, and the handles and selection frame
// drawn over a shape, also while it is still under construction.
#pragma once

#include "measure/elements/DTShapeMath.h"

#include <windows.h>
#include <d3d9.h>

#include <vector>

struct DTShapeVertex {
    float x, y, z;
    DWORD color;
};
static_assert(sizeof(DTShapeVertex) == 16, "shape vertex layout");

const DWORD DTShapeFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// A write-only managed buffer of count shape vertices, or null.
IDirect3DVertexBuffer9* DTCreateShapeBuffer(IDirect3DDevice9* device, int count);
void DTReleaseShapeBuffer(IDirect3DVertexBuffer9*& buffer);

// Stage 0 without texture, colour and alpha from the vertices, and the shape
// vertex format.
void DTBeginShapeStages(IDirect3DDevice9* device);

// Handles (squares with a cross) when handles is set, and the frame around
// bounds when frame is set, in transformed vertices.
void DTDrawHandleMarks(IDirect3DDevice9* device, const std::vector<CDTHandle*>& list, bool handles, bool frame,
                       const RECT& bounds);

// Writes the positions of count vertices, keeping their colours.
template <class Unproject>
void DTWritePositions(IDirect3DVertexBuffer9* buffer, const DTPointF* points, int count, Unproject unproject)
{
    void* data = nullptr;
    if (!buffer || count <= 0 || FAILED(buffer->Lock(0, 0, &data, 0)))
        return;
    DTShapeVertex* v = static_cast<DTShapeVertex*>(data);
    for (int i = 0; i < count; ++i) {
        const D3DVECTOR w = unproject(points[i].x, points[i].y);
        v[i].x = w.x;
        v[i].y = w.y;
        v[i].z = w.z;
    }
    buffer->Unlock();
}

// Writes count vertices with their positions and one colour.
template <class Unproject>
void DTFillBuffer(IDirect3DVertexBuffer9* buffer, const DTPointF* points, int count, DWORD color, Unproject unproject)
{
    void* data = nullptr;
    if (!buffer || count <= 0 || FAILED(buffer->Lock(0, 0, &data, 0)))
        return;
    DTShapeVertex* v = static_cast<DTShapeVertex*>(data);
    for (int i = 0; i < count; ++i) {
        const D3DVECTOR w = unproject(points[i].x, points[i].y);
        v[i] = DTShapeVertex{w.x, w.y, w.z, color};
    }
    buffer->Unlock();
}

// Gives count vertices the colour.
void DTRecolorBuffer(IDirect3DVertexBuffer9* buffer, int count, DWORD color);
