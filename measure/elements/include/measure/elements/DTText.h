// Free text on the picture (element kind 12): the view's tool text wrapped
// into a box whose corners are the element's two handles. The box keeps its
// size on the screen when the picture zooms; only its centre is anchored to
// the picture.
#pragma once

#include "DTCellQuad.h"
#include "DTDraw.h"

#include <memory>
#include <vector>

class FTFont;
class FTFontFactory;

class CDTText : public CDTDraw {
public:
    class CCell : public CDTCellQuad {
    public:
        CDTText* m_pOwner = nullptr;
    };

    CDTText();
    CDTText(POINT pt, const wchar_t* text);
    static CDTDraw* Create(DTPress& press);
    ~CDTText() override;

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    HRESULT OnLButtonUp(int keys, POINT* pt) override;
    void UpdateGeometry(int index, float x, float y) override;
    void MoveBy(float dx, float dy) override;
    void MoveHandles(float dx, float dy, int rezoomed) override;
    void Recompute() override;
    void CreateHandles() override;

    void CopyText(const wchar_t* text);
    void SetText(const wchar_t* text);
    const wchar_t* GetText() const { return m_pszText; }
    DTPointF GetCentre() const { return m_ptCentre; }
    int GetSurfaceWidth() const { return m_nSurfaceWidth; }
    int GetSurfaceHeight() const { return m_nSurfaceHeight; }
    int GetCellCount() const { return m_nCellsX * m_nCellsY; }
    const CCell* GetCell(int i) const
    {
        return i >= 0 && i < GetCellCount() ? &m_cells[static_cast<size_t>(i)] : nullptr;
    }
    // Locks the rendered text for reading; false without it.
    bool LockSurface(D3DLOCKED_RECT* locked) const;
    void UnlockSurface() const;

private:
    void BuildFrame();
    void ShiftFrame(float dx, float dy);
    void ResizeSurface(int width, int height);
    void RenderText();
    void CreateCells();
    void DestroyCells();
    void LayoutCells();
    void BoundsFromHandles();

    IDirect3DVertexBuffer9* m_pFrameBuffer;
    IDirect3DSurface9* m_pSurface;
    int m_nSurfaceWidth;
    int m_nSurfaceHeight;
    std::vector<uint8_t> m_line;  // one rendered line, m_nLineRows rows
    int m_nLineRows;
    int m_nCellsX;
    int m_nCellsY;
    std::unique_ptr<CCell[]> m_cells;
    wchar_t* m_pszText;
    FTFont* m_pFont;
    std::shared_ptr<FTFontFactory> m_fonts;
    int m_nAlign;
    int m_nFrameVertices;
    DTPointF m_ptCentre;
    // Read from a project file with the box it was saved with.
    bool m_bSavedBox;
};
