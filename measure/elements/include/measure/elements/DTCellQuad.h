// One 256 x 256 cell of a system-memory surface (a text box, a clip-art
// picture) drawn as a textured quad through the view's shared tile texture.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <memory>

class CDirectUI;
struct DTSurfaceCell;

class CDTCellQuad {
public:
    CDTCellQuad() = default;
    virtual ~CDTCellQuad() { Release(); }
    CDTCellQuad(const CDTCellQuad&) = delete;
    CDTCellQuad& operator=(const CDTCellQuad&) = delete;

    // Creates the quad's vertex buffer (4 vertices, position, colour and
    // texture coordinates, 96 bytes, managed).
    HRESULT Init(IDirect3DDevice9* device);
    void Release();
    // Takes the cell's rectangles and texture extent and writes its four
    // corners, shifted half a pixel, unprojected onto z = depth.
    void Place(CDirectUI* view, const DTSurfaceCell& cell, float depth, uint32_t color);
    void Recolor(uint32_t color);
    // Copies the cell into the tile texture and draws it; the caller has
    // set the texture stages and the vertex format.
    void Draw(CDirectUI* view, IDirect3DSurface9* surface) const;

    IDirect3DVertexBuffer9* m_pVertexBuffer = nullptr;
    RECT m_rcSource{0, 0, 0, 0};
    RECT m_rcTarget{0, 0, 0, 0};
    float m_u = 0;
    float m_v = 0;
};

// Makes the 256 x 256 cells that cover a width x height surface, each knowing
// its owner and holding its quad; none for an empty surface.
template <class Cell, class Owner>
void DTMakeCells(std::unique_ptr<Cell[]>& cells, int& cellsX, int& cellsY, int width, int height, Owner* owner,
                 IDirect3DDevice9* device)
{
    cells.reset();
    cellsX = cellsY = 0;
    if (width <= 0 || height <= 0)
        return;
    cellsX = (width + 255) / 256;
    cellsY = (height + 255) / 256;
    cells.reset(new Cell[static_cast<size_t>(cellsX * cellsY)]);
    for (int i = 0; i < cellsX * cellsY; ++i) {
        cells[static_cast<size_t>(i)].m_pOwner = owner;
        cells[static_cast<size_t>(i)].Init(device);
    }
}

// Vertex format of the quads.
const DWORD DTCellQuadFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
