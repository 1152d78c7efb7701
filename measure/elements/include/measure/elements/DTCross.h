// A cross-hair marker laid over the picture: a "+" with arms of adjustable
// length at a picture position, with a caption naming it and its place.
// Not an element: it has no handles and is never hit or dragged.
#pragma once

#include "DTLabel.h"
#include "DTMarkMath.h"

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

class CDirectUI;
class CDTImage;

class CDTCross {
public:
    struct Vertex {
        float x, y, z;
        uint32_t color;
    };

    CDTCross();
    virtual ~CDTCross() = default;
    CDTCross(const CDTCross&) = delete;
    CDTCross& operator=(const CDTCross&) = delete;

    void Init(CDTImage* image, int index);
    void SetX(uint32_t x);
    void SetY(uint32_t y);
    void SetColor(uint32_t color);
    void ReleaseDeviceObjects();
    HRESULT Draw();
    // Puts the caption's top-left corner on the marker's centre again,
    // after the picture moved or zoomed.
    void UpdateLabelPosition();
    // Makes the caption again with the view's current font.
    void RefreshFont();

    const wchar_t* GetText() const { return m_szText; }
    const CDTLabel& GetLabel() const { return m_label; }
    uint32_t GetX() const { return m_x; }
    uint32_t GetY() const { return m_y; }
    uint32_t GetColor() const { return m_clr; }
    int GetIndex() const { return m_nIndex; }

    // The image writes these directly.
    int m_bShow;
    int m_nRadiusX;
    int m_nRadiusY;
    int m_bShowText;

private:
    void UpdateText();
    void DrawLine(float x0, float y0, float x1, float y1);

    CDirectUI* m_pView;
    CDTImage* m_pImage;
    CDTLabel m_label;
    uint32_t m_x;
    uint32_t m_y;
    uint32_t m_clr;
    Vertex m_line[2];
    wchar_t m_szText[32];
    int m_nIndex;
};
