// One line of text over the measuring view. Text is rasterised into a system-memory surface and
// drawn in 256-pixel cells through the view's shared tile texture, so the
// text can be of any length while video memory stays small.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CDirectUI;
class CDTDraw;
class CDTImage;
class FTFont;
class FTFontFactory;

// Tells the user that a label's font file cannot be opened; the default
// shows a message box. Returns the previous handler.
typedef void (*DTFontMissingHandler)();
DTFontMissingHandler DTSetFontMissingHandler(DTFontMissingHandler handler);

class CDTLabel {
public:
    class CCell {
    public:
        explicit CCell(CDTLabel* label = nullptr) : m_pLabel(label) {}
        virtual ~CCell() { Release(); }
        CCell(const CCell&) = delete;
        CCell& operator=(const CCell&) = delete;

        HRESULT Create(IDirect3DDevice9* device);
        void Release();

        CDTLabel* m_pLabel;
        IDirect3DVertexBuffer9* m_pBuffer = nullptr;
        RECT m_rcSource{};
        RECT m_rcDest{};
        float m_u = 0, m_v = 0;
    };

    CDTLabel();
    virtual ~CDTLabel();
    CDTLabel(const CDTLabel&) = delete;
    CDTLabel& operator=(const CDTLabel&) = delete;

    void Create(CDirectUI* view, const wchar_t* fontFile, uint32_t color, int size);
    void SetOwner(CDTDraw* owner);
    void SetText(const wchar_t* text);
    void SetFontSize(int size);
    void SetColor(uint32_t color);
    void Release();
    HRESULT Draw();

    void SetPosition(int x, int y);
    // Places the label unless its owner is complete; returns that flag.
    int Place(int x, int y);
    // Moves the label while the user drags it, keeping the anchor in step.
    void MoveTo(int x, int y);
    void Anchor();
    void Follow(float dx, float dy, int rezoomed);
    void Reposition();
    bool HitTest(const POINT* pt) const;

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetFontSize() const { return m_nSize; }
    uint32_t GetColor() const { return m_clrText; }
    const wchar_t* GetText() const { return m_szText; }
    bool HasFont() const { return m_pFont != nullptr; }
    int GetCellCount() const { return m_nCells; }
    const CCell* GetCell(int i) const { return i >= 0 && i < m_nCells ? &m_cells[i] : nullptr; }
    // Bytes of the surface the text is rasterised into (0 without one).
    size_t GetSurfaceBytes() const;
    CDTDraw* GetOwner() const { return m_pOwner; }
    float m_fAnchorX, m_fAnchorY;

private:
    void Render();
    void Layout();
    void ReleaseCells();
    FTFont* LoadFont(int size);

    CDirectUI* m_pView;
    // Shared so that a label outliving its view still hands its font back.
    std::shared_ptr<FTFontFactory> m_fonts;
    CDTDraw* m_pOwner;
    wchar_t* m_pszFontFile;
    int m_nSize;
    uint32_t m_clrText;
    IDirect3DSurface9* m_pSurface;
    int m_nHeight;
    int m_nWidth;
    int m_nCells;
    CCell* m_cells;
    wchar_t m_szText[256];
    FTFont* m_pFont;
    int m_x, m_y;
};

// A short text line (at most 256 pixels wide) in one of four rows at the
// view's top-left, such as a picture's caption.
class CDTInfoLine {
public:
    struct Vertex {
        float x, y, z, rhw;
        DWORD color;
        float u, v;
    };

    CDTInfoLine();
    ~CDTInfoLine() { Release(); }
    CDTInfoLine(const CDTInfoLine&) = delete;
    CDTInfoLine& operator=(const CDTInfoLine&) = delete;

    void CreateDeviceObjects(CDirectUI* view);
    void Attach(CDTImage* image, int row);
    void Detach();
    void SetText(const wchar_t* text);
    void Draw(CDTImage* image);
    void Release();

    bool IsShown() const { return m_bShown; }
    // The text the line was last drawn with, and its width in pixels.
    const std::wstring& GetText() const { return m_text; }
    int GetWidth() const { return m_nWidth; }
    CDTImage* GetImage() const { return m_pImage; }
    const Vertex* Vertices() const { return m_v; }

private:
    Vertex m_v[4];
    CDirectUI* m_pView;
    std::shared_ptr<FTFontFactory> m_fonts;
    IDirect3DSurface9* m_pSurface;
    int m_nHeight;
    int m_nWidth;
    FTFont* m_pFont;
    float m_x, m_y;
    bool m_bShown;
    RECT m_rcSource;
    CDTImage* m_pImage;
    std::wstring m_text;
};
