// The two overlays the view owns outside the element tree: the guide-line
// grid and the region rectangle that the region tool drags.
#pragma once

#include "DTMarkMath.h"

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

class CDirectUI;

class CDTGrid {
public:
    struct Vertex {
        float x, y, z;
        uint32_t color;
    };

    CDTGrid();
    virtual ~CDTGrid() = default;
    CDTGrid(const CDTGrid&) = delete;
    CDTGrid& operator=(const CDTGrid&) = delete;

    void SetView(CDirectUI* view) { m_pView = view; }
    HRESULT Draw();

    void SetMode(int mode) { m_nMode = mode; }
    // Kept for the settings panel; the lines are drawn one pixel wide.
    void SetWeight(int weight) { m_nWeight = weight; }
    void SetColor(uint32_t color);
    int GetMode() const { return m_nMode; }
    int GetWeight() const { return m_nWeight; }
    uint32_t GetColor() const { return m_clr; }

private:
    CDirectUI* m_pView;
    int m_nMode;
    int m_nWeight;
    uint32_t m_clr;
    Vertex m_line[2];
};

class CDTDragRectangle {
public:
    CDTDragRectangle();
    virtual ~CDTDragRectangle() { Release(); }
    CDTDragRectangle(const CDTDragRectangle&) = delete;
    CDTDragRectangle& operator=(const CDTDragRectangle&) = delete;

    HRESULT Create(CDirectUI* view);
    // Writes the outline into the vertex buffer and tells the observer
    // whether the region is in use.
    void Update();
    void SetColor(uint32_t color);
    void SetEnabled(int enabled);
    void Release();
    HRESULT Draw();

    // Read by the view and by the shell, which crops saved pictures to the
    // region: the point count is 1 while the region is in use.
    int GetPointCount() const { return m_bEnabled; }
    const RECT& GetRect() const { return m_rc; }
    void SetTarget(int dragging) { m_bDragging = dragging; }
    int IsEnabled() const { return m_bEnabled; }
    int IsDragging() const { return m_bDragging; }
    uint32_t GetColor() const { return m_clr; }
    bool HasBuffer() const { return m_pVertexBuffer != nullptr; }

    // The view's input moves the corners while the user drags.
    void StartAt(int x, int y);
    void DragTo(int x, int y);

private:
    CDirectUI* m_pView;
    IDirect3DDevice9* m_pDevice;
    IDirect3DVertexBuffer9* m_pVertexBuffer;
    int m_bEnabled;
    RECT m_rc;
    uint32_t m_clr;
    int m_bDragging;
};
