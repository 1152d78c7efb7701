// Renders a project's picture with its measurements at full resolution into
// a bitmap file, tile by tile through a hidden 256 x 256 Direct3D view,
// with the calibration ruler as a scale bar in the bottom-right corner.
#pragma once

#include "DTImage.h"
#include "DTShapeMath.h"
#include "DirectUI.h"

#include <Quadrel/Image.h>

#include <string>

class CDTPrint : public CDirectUI {
public:
    CDTPrint();
    ~CDTPrint() override;

    // Loads the project's picture and makes the hidden view, which reads the
    // project's elements; the window, or null on failure.
    HWND Create(CDirectUI* sourceView, const wchar_t* projectFile, const wchar_t* outputFile, int);
    // Writes the output bitmap: 1 when written, 0 otherwise. The region is
    // not used; callers crop the result themselves.
    int Render(const RECT* region);
    void DestroyWindow();

    LRESULT OnCreate(WPARAM, LPARAM) override;

    CDTImage* GetPrintImage() { return &m_image; }
    int GetTileRows() const { return m_nTileRows; }
    int GetTileColumns() const { return m_nTileCols; }

private:
    std::wstring m_pszProject;
    std::wstring m_pszOutput;
    CDTImage m_image;
    Quadrel::CImage m_picture;
    CDirectUI* m_pSourceView;
    int m_nHeight;
    int m_nWidth;
    int m_nTileRows;
    int m_nTileCols;
    DTPointF m_ptRulerA;
    DTPointF m_ptRulerB;
};
