// A picture file placed on the image (element kind 11): shown at its own
// size at first, stretched by its two corner handles, its opacity the alpha
// of the line colour. Like the text element it keeps its size on the screen
// when the picture zooms.
#pragma once

#include "DTCellQuad.h"
#include "DTDraw.h"

#include <memory>

class CDTClipart : public CDTDraw {
public:
    class CCell : public CDTCellQuad {
    public:
        CDTClipart* m_pOwner = nullptr;
    };

    CDTClipart();
    CDTClipart(POINT pt, const wchar_t* file);
    static CDTDraw* Create(DTPress& press);
    ~CDTClipart() override;

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    void UpdateGeometry(int index, float x, float y) override;
    void MoveBy(float dx, float dy) override;
    void MoveHandles(float dx, float dy, int rezoomed) override;
    void Recompute() override;
    void CreateHandles() override;
    void RecolorVertices() override;

    void SetFile(const wchar_t* file);
    const wchar_t* GetFile() const { return m_pszFile; }
    void SetScaleX(float scale) { m_fScaleX = scale; }
    void SetScaleY(float scale) { m_fScaleY = scale; }
    float GetScaleX() const { return m_fScaleX; }
    float GetScaleY() const { return m_fScaleY; }
    DTPointF GetCentre() const { return m_ptCentre; }
    int GetPictureWidth() const { return m_nPictureWidth; }
    int GetPictureHeight() const { return m_nPictureHeight; }
    int GetCellCount() const { return m_nCellsX * m_nCellsY; }
    const CCell* GetCell(int i) const
    {
        return i >= 0 && i < GetCellCount() ? &m_cells[static_cast<size_t>(i)] : nullptr;
    }

private:
    void CopyPicture(const uint8_t* pixels, int width, int height, int pitch);
    void CreateCells();
    void DestroyCells();
    void LayoutCells();

    IDirect3DSurface9* m_pSurface;
    int m_nPictureHeight;
    int m_nPictureWidth;
    int m_nCellsX;
    int m_nCellsY;
    std::unique_ptr<CCell[]> m_cells;
    float m_fScaleX;
    float m_fScaleY;
    wchar_t* m_pszFile;
    DTPointF m_ptCentre;
};
