/*
 * Draws text by letting a shared font write glyphs into a system-memory surface, then copying that
 * surface through the view's tile texture onto quads. A label runs from text to pixels in three
 * steps: Render measures and rasterises, Layout writes the quads' vertices, and Draw uploads and
 * draws one cell at a time. Create has to come before the text, since it supplies the view and the
 * font. Labels with an owner also keep an anchor in image coordinates, from which their view
 * position is worked out again. The info line is a simpler fixed strip placed directly in screen
 * coordinates.
 */
#include "measure/elements/DTLabel.h"

#include "measure/elements/DTDraw.h"
#include "measure/elements/DTShapeMath.h"
#include "measure/elements/DirectUI.h"
#include "measure/geometry/FTFontFactory.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

// Must list the same fields as CellVertex: 12 bytes of position, 4 of colour and 8 of texture
// coordinates make the 24 asserted below.
const DWORD CellFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
const int CellSize = 256;

struct CellVertex {
    float x, y, z;
    DWORD color;
    float u, v;
};
static_assert(sizeof(CellVertex) == 24, "cell vertex layout");

void DefaultFontMissing() { MessageBoxW(nullptr, L"Make sure you have the font file", nullptr, MB_OK | MB_ICONERROR); }

DTFontMissingHandler g_fontMissing = &DefaultFontMissing;

void FontMissing()
{
    if (g_fontMissing)
        g_fontMissing();
}

// Colour from the vertices, coverage from the texture.
void SetTextStages(IDirect3DDevice9* device, IDirect3DTexture9* tile)
{
    device->SetTexture(0, tile);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// Leaves stage 0 taking both colour and alpha from the texture. These are fixed values, not the
// ones in force before SetTextStages.
void EndTextStages(IDirect3DDevice9* device)
{
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// The colour is packed as 0xAARRGGBB and its top byte is dropped: 0xFFFF0000 reaches the font as
// 255, 0, 0.
void ApplyColor(FTFont* font, uint32_t color)
{
    font->SetColor(static_cast<unsigned char>(color >> 16), static_cast<unsigned char>(color >> 8),
                   static_cast<unsigned char>(color));
}

// Goes row by row because the pitch of a locked surface may be larger than the bytes its pixels
// take.
void ClearRows(const D3DLOCKED_RECT& lr, int rows, int bytes)
{
    for (int y = 0; y < rows; ++y)
        std::memset(static_cast<unsigned char*>(lr.pBits) + static_cast<ptrdiff_t>(y) * lr.Pitch, 0,
                    static_cast<size_t>(bytes));
}

}  // namespace

// Returns the previous handler so that a caller can put it back. A null handler silences the
// report.
DTFontMissingHandler DTSetFontMissingHandler(DTFontMissingHandler handler)
{
    DTFontMissingHandler previous = g_fontMissing;
    g_fontMissing = handler;
    return previous;
}

// Releases first, so a second call does not leak the old buffer. On failure the pointer stays
// null, which Layout, SetColor and Draw take as a cell to skip.
HRESULT CDTLabel::CCell::Create(IDirect3DDevice9* device)
{
    Release();
    if (!device)
        return E_FAIL;
    const HRESULT hr = device->CreateVertexBuffer(4 * sizeof(CellVertex), D3DUSAGE_WRITEONLY, CellFvf, D3DPOOL_MANAGED,
                                                  &m_pBuffer, nullptr);
    if (FAILED(hr))
        m_pBuffer = nullptr;
    return hr;
}

void CDTLabel::CCell::Release()
{
    if (m_pBuffer) {
        m_pBuffer->Release();
        m_pBuffer = nullptr;
    }
}

CDTLabel::CDTLabel()
    : m_fAnchorX(0), m_fAnchorY(0), m_pView(nullptr), m_fonts(), m_pOwner(nullptr), m_pszFontFile(nullptr), m_nSize(16),
      m_clrText(0), m_pSurface(nullptr), m_nHeight(0), m_nWidth(0), m_nCells(0), m_cells(nullptr), m_szText(),
      m_pFont(nullptr), m_x(0), m_y(0)
{}

// Release leaves the font file name alone, so it is freed here.
CDTLabel::~CDTLabel()
{
    Release();
    delete[] m_pszFontFile;
}

// Null means either that no font was chosen or that loading failed; only the second case is
// reported through the handler.
FTFont* CDTLabel::LoadFont(int size)
{
    // A view without a chosen font has labels without text rather than an
    // error at every new shape.
    if (!m_fonts || !m_pszFontFile || !*m_pszFontFile)
        return nullptr;
    FTFont* font = m_fonts->GetFont(m_pszFontFile, size, 0, 0, 0);
    if (!font)
        FontMissing();
    return font;
}

void CDTLabel::Create(CDirectUI* view, const wchar_t* fontFile, uint32_t color, int size)
{
    // Has to run before m_fonts is replaced, because the old font goes back to the factory it came
    // from.
    Release();
    m_pView = view;
    m_nSize = size;
    m_clrText = color;
    delete[] m_pszFontFile;
    m_pszFontFile = nullptr;
    if (fontFile) {
        const size_t n = std::wcslen(fontFile);
        m_pszFontFile = new wchar_t[n + 1];
        std::wmemcpy(m_pszFontFile, fontFile, n + 1);
    }
    m_fonts = m_pView ? m_pView->GetFontFactory() : nullptr;
    m_pFont = LoadFont(size);
}

void CDTLabel::SetOwner(CDTDraw* owner)
{
    m_pOwner = owner;
    if (owner)
        owner->AttachLabel(this);
}

// A null text leaves the label as it is, while an empty one is rendered like any other.
void CDTLabel::SetText(const wchar_t* text)
{
    if (!text)
        return;
    DTCopyLabelText(m_szText, text);
    Render();
}

// Brings size, cells, surface and pixels in line with the current text and font. Without a font
// the size stays 0, so the cells go and nothing is drawn.
void CDTLabel::Render()
{
    m_nWidth = m_nHeight = 0;
    if (m_pFont)
        m_pFont->MeasureText(m_szText, 0, &m_nWidth, &m_nHeight);
    if (m_nWidth < 0 || m_nHeight < 0)
        m_nWidth = m_nHeight = 0;
    // Rounds up: 256 pixels need one cell, 300 give 555 / 256 = 2, and 0 gives none.
    const int cells = (m_nWidth + CellSize - 1) / CellSize;
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    // Cells are kept while their number holds. A change also drops the surface, so going from 600
    // pixels to 100 (three cells to one) frees the wide one.
    if (cells != m_nCells) {
        ReleaseCells();
        if (m_pSurface) {
            m_pSurface->Release();
            m_pSurface = nullptr;
        }
        if (cells > 0) {
            m_cells = new CCell[static_cast<size_t>(cells)];
            m_nCells = cells;
            for (int i = 0; i < cells; ++i) {
                m_cells[i].m_pLabel = this;
                m_cells[i].Create(device);
            }
        }
    }
    // The surface is as wide and as tall as the text, not its cells: a
    // marker's caption then takes a few kilobytes where a whole cell took a
    // quarter megabyte. It is made again only when the text outgrows it.
    const int columns = std::max(m_nWidth, 1);
    // There is only one row of cells, so text taller than 256 pixels is cut off. The lower limit
    // of 1 avoids asking for an empty surface.
    const int rows = std::min(std::max(m_nHeight, 1), CellSize);
    D3DSURFACE_DESC held;
    if (m_pSurface && SUCCEEDED(m_pSurface->GetDesc(&held)) &&
        (static_cast<int>(held.Width) < columns || static_cast<int>(held.Height) < rows)) {
        m_pSurface->Release();
        m_pSurface = nullptr;
    }
    if (!m_pSurface && cells > 0 && device &&
        FAILED(device->CreateOffscreenPlainSurface(static_cast<UINT>(columns), static_cast<UINT>(rows), D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &m_pSurface, nullptr)))
        m_pSurface = nullptr;
    if (m_pSurface && m_pFont) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(m_pSurface->GetDesc(&desc)) && SUCCEEDED(m_pSurface->LockRect(&lr, nullptr, 0))) {
            const int rows = std::min(m_nHeight, static_cast<int>(desc.Height));
            // Clears the full surface width, which can exceed the new text, so the tail of a
            // longer earlier text does not remain.
            ClearRows(lr, rows, static_cast<int>(desc.Width) * 4);
            m_pFont->SetTarget(static_cast<unsigned char*>(lr.pBits), static_cast<int>(desc.Width),
                               static_cast<int>(desc.Height), lr.Pitch);
            ApplyColor(m_pFont, m_clrText);
            m_pFont->DrawText(m_szText, 0, 0, 0);
            // The font is shared; never leave it pointing at our pixels.
            m_pFont->SetTarget(nullptr, 0, 0, 0);
            m_pSurface->UnlockRect();
        }
    }
    Layout();
}

// Recomputes the cell rectangles and vertices from size and position. The vertices hold world
// coordinates, so this must run again when the label moves or the view's mapping changes.
void CDTLabel::Layout()
{
    const std::vector<DTLabelCell> cells = DTLabelCells(m_nWidth, m_nHeight, m_x, m_y);
    for (int i = 0; i < m_nCells && i < static_cast<int>(cells.size()); ++i) {
        CCell& cell = m_cells[i];
        const DTLabelCell& c = cells[static_cast<size_t>(i)];
        cell.m_rcSource = RECT{c.source.left, c.source.top, c.source.right, c.source.bottom};
        cell.m_rcDest = RECT{c.dest.left, c.dest.top, c.dest.right, c.dest.bottom};
        cell.m_u = c.u;
        cell.m_v = c.v;
        if (!cell.m_pBuffer)
            continue;
        // Direct3D 9 puts pixel centres on whole coordinates but texel centres on halves. Moving
        // the quad by half a pixel, 10 to 9.5, makes texels meet pixels one to one.
        const float l = c.dest.left - 0.5f, t = c.dest.top - 0.5f;
        const float r = c.dest.right - 0.5f, b = c.dest.bottom - 0.5f;
        // Strip order: top left, top right, bottom left, bottom right.
        const float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
        // Each cell starts at 0, 0 because Draw uploads it to that corner of the tile.
        const float us[4] = {0, c.u, 0, c.u}, vs[4] = {0, 0, c.v, c.v};
        void* data = nullptr;
        if (FAILED(cell.m_pBuffer->Lock(0, 0, &data, 0)))
            continue;
        CellVertex* v = static_cast<CellVertex*>(data);
        for (int k = 0; k < 4; ++k) {
            D3DVECTOR w{xs[k], ys[k], 0};
            if (m_pView)
                m_pView->ViewToWorld(&w, xs[k], ys[k], 0.0f);
            v[k] = CellVertex{w.x, w.y, w.z, m_clrText, us[k], vs[k]};
        }
        cell.m_pBuffer->Unlock();
    }
}

void CDTLabel::SetFontSize(int size)
{
    if (size == m_nSize)
        return;
    m_nSize = size;
    if (m_pView && m_pszFontFile) {
        // The new font is fetched before the old one is given back, so a failed load leaves the
        // label with a usable font.
        FTFont* font = LoadFont(size);
        if (font) {
            if (m_pFont && m_fonts)
                m_fonts->ReleaseFont(m_pFont);
            m_pFont = font;
        }
    }
    if (m_szText[0])
        Render();
}

// The surface supplies only coverage, so recolouring rewrites the vertex colours and needs no new
// rasterising. The stored colour serves later Layout calls.
void CDTLabel::SetColor(uint32_t color)
{
    m_clrText = color;
    for (int i = 0; i < m_nCells; ++i) {
        void* data = nullptr;
        if (!m_cells[i].m_pBuffer || FAILED(m_cells[i].m_pBuffer->Lock(0, 0, &data, 0)))
            continue;
        CellVertex* v = static_cast<CellVertex*>(data);
        for (int k = 0; k < 4; ++k)
            v[k].color = color;
        m_cells[i].m_pBuffer->Unlock();
    }
}

void CDTLabel::ReleaseCells()
{
    delete[] m_cells;
    m_cells = nullptr;
    m_nCells = 0;
}

// Keeps the text, position and font file name. Pointers are cleared, so a repeated call does
// nothing more; a font comes back through Create or SetFontSize.
void CDTLabel::Release()
{
    if (m_pSurface) {
        m_pSurface->Release();
        m_pSurface = nullptr;
    }
    ReleaseCells();
    if (m_pFont && m_fonts)
        m_fonts->ReleaseFont(m_pFont);
    m_pFont = nullptr;
}

size_t CDTLabel::GetSurfaceBytes() const
{
    D3DSURFACE_DESC desc;
    if (!m_pSurface || FAILED(m_pSurface->GetDesc(&desc)))
        return 0;
    // Four bytes per pixel: 100 by 20 gives 8000. Vertex buffers are not counted.
    return static_cast<size_t>(desc.Width) * desc.Height * 4;
}

HRESULT CDTLabel::Draw()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device || !m_pSurface || !m_nCells)
        return 0;
    SetTextStages(device, m_pView->GetTileTexture());
    device->SetFVF(CellFvf);
    for (int i = 0; i < m_nCells; ++i) {
        if (!m_cells[i].m_pBuffer)
            continue;
        // All cells share one tile texture, so each upload must come directly before its own draw;
        // uploading them together would leave only the last.
        m_pView->UploadToTexture(m_pSurface, 0, 0, &m_cells[i].m_rcSource, true);
        device->SetStreamSource(0, m_cells[i].m_pBuffer, 0, sizeof(CellVertex));
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
    EndTextStages(device);
    return 0;
}

void CDTLabel::SetPosition(int x, int y)
{
    m_x = x;
    m_y = y;
    Layout();
}

// Once the owner is complete the label stays put and the owner's non-zero state is returned; 0
// means it moved. The anchor is not updated, unlike in MoveTo.
int CDTLabel::Place(int x, int y)
{
    if (m_pOwner && m_pOwner->IsComplete())
        return m_pOwner->IsComplete();
    SetPosition(x, y);
    return 0;
}

void CDTLabel::MoveTo(int x, int y)
{
    SetPosition(x, y);
    Anchor();
}

// Stores the label's centre, not its corner, so it stays centred on the same image point when its
// size changes. At x 100 and width 50 the anchored point is 125.
void CDTLabel::Anchor()
{
    if (!m_pOwner)
        return;
    m_pOwner->ViewToImage(m_x + m_nWidth / 2.0f, m_y + m_nHeight / 2.0f, &m_fAnchorX, &m_fAnchorY);
}

// The arguments are not needed, as the stored anchor already determines the position.
void CDTLabel::Follow(float, float, int) { Reposition(); }

void CDTLabel::Reposition()
{
    if (!m_pOwner)
        return;
    float vx, vy;
    m_pOwner->ImageToView(m_fAnchorX, m_fAnchorY, &vx, &vy);
    // The cast drops the fraction: a centre at 125.7 with width 50 gives 100. The anchor itself is
    // not rewritten, so these losses do not add up over repeated calls.
    SetPosition(static_cast<int>(vx - m_nWidth / 2.0f), static_cast<int>(vy - m_nHeight / 2.0f));
}

bool CDTLabel::HitTest(const POINT* pt) const { return pt && DTLabelHit(m_x, m_y, m_nWidth, m_nHeight, pt->x, pt->y); }

// ---- info line ----

namespace {
// XYZRHW vertices are already in screen space, so the line bypasses the view transform that label
// quads go through.
const DWORD InfoFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(sizeof(CDTInfoLine::Vertex) == 28, "info line vertex layout");
}  // namespace

CDTInfoLine::CDTInfoLine()
    : m_v(), m_pView(nullptr), m_fonts(), m_pSurface(nullptr), m_nHeight(32), m_nWidth(256), m_pFont(nullptr),
      m_x(12.0f), m_y(12.0f), m_bShown(false), m_rcSource{0, 0, 256, 32}, m_pImage(nullptr)
{}

// May be called again: font and surface are made only if absent, but the surface is cleared each
// time, so the text must be set afterwards.
void CDTInfoLine::CreateDeviceObjects(CDirectUI* view)
{
    m_pView = view;
    if (!view)
        return;
    m_fonts = view->GetFontFactory();
    if (!m_pFont && m_fonts && !view->GetFontFile().empty()) {
        m_pFont = m_fonts->GetFont(view->GetFontFile().c_str(), 16, 0, 0, 0);
        if (!m_pFont)
            FontMissing();
    }
    IDirect3DDevice9* device = view->GetDevice();
    if (!m_pSurface && device &&
        FAILED(device->CreateOffscreenPlainSurface(256, static_cast<UINT>(m_nHeight), D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &m_pSurface, nullptr)))
        m_pSurface = nullptr;
    D3DLOCKED_RECT lr;
    if (m_pSurface && SUCCEEDED(m_pSurface->LockRect(&lr, nullptr, 0))) {
        ClearRows(lr, m_nHeight, 256 * 4);
        m_pSurface->UnlockRect();
    }
}

// Rows are 32 pixels apart by default, so row 2 starts at 2 * 32 + 12 = 76. Only the first corner
// is placed here; SetText places all four and must follow.
void CDTInfoLine::Attach(CDTImage* image, int row)
{
    m_pImage = image;
    m_y = static_cast<float>(row * m_nHeight + 12);
    for (Vertex& v : m_v) {
        v.z = 0.5f;
        v.rhw = 1.0f;
        v.color = 0xFFFF0000u;
    }
    m_v[0].x = m_x - 0.5f;
    m_v[0].y = m_y - 0.5f;
    m_v[0].u = m_v[0].v = 0;
    m_bShown = true;
}

void CDTInfoLine::Detach()
{
    m_bShown = false;
    m_pImage = nullptr;
}

void CDTInfoLine::SetText(const wchar_t* text)
{
    // The view's font may have been chosen after the device was made.
    if (!m_pFont && m_pView)
        CreateDeviceObjects(m_pView);
    D3DLOCKED_RECT lr;
    if (!m_pSurface || FAILED(m_pSurface->LockRect(&lr, nullptr, 0)))
        return;
    // Cleared before the text is looked at, so a null text blanks the line.
    ClearRows(lr, m_nHeight, 256 * 4);
    m_text = text != nullptr ? text : L"";
    if (text && m_pFont) {
        int w = 0, h = 0;
        m_pFont->MeasureText(text, 0, &w, &h);
        // The surface is 256 pixels wide, so longer text is cut off there.
        m_nWidth = std::max(0, std::min(w, 256));
        // At least one pixel wide, so the upload rectangle is not empty for empty text.
        m_rcSource.right = std::max(m_nWidth, 1);
        m_pFont->SetTarget(static_cast<unsigned char*>(lr.pBits), 256, m_nHeight, lr.Pitch);
        ApplyColor(m_pFont, 0xFFFF0000u);
        m_pFont->DrawText(text, 0, 0, 0);
        m_pFont->SetTarget(nullptr, 0, 0, 0);
        const float u = m_nWidth < 256 ? m_nWidth / 256.0f : 1.0f;
        const float v = m_nHeight < 256 ? h / 256.0f : 1.0f;
        const float l = m_x - 0.5f, t = m_y - 0.5f;
        const float r = m_x + m_nWidth - 0.5f, b = m_y + m_nHeight - 0.5f;
        const float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
        const float us[4] = {0, u, 0, u}, vs[4] = {0, 0, v, v};
        for (int k = 0; k < 4; ++k) {
            m_v[k].x = xs[k];
            m_v[k].y = ys[k];
            m_v[k].u = us[k];
            m_v[k].v = vs[k];
        }
    }
    m_pSurface->UnlockRect();
}

// Draws only for the image given to Attach, so calls made for other images pass without effect.
void CDTInfoLine::Draw(CDTImage* image)
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!m_bShown || !m_pSurface || !device || image != m_pImage)
        return;
    SetTextStages(device, m_pView->GetTileTexture());
    m_pView->UploadToTexture(m_pSurface, 0, 0, &m_rcSource, true);
    device->SetFVF(InfoFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, m_v, sizeof(Vertex));
    EndTextStages(device);
}

// The view pointer is kept, so a later SetText finds no font and creates the device objects again.
void CDTInfoLine::Release()
{
    if (m_pSurface) {
        m_pSurface->Release();
        m_pSurface = nullptr;
    }
    if (m_pFont && m_fonts)
        m_fonts->ReleaseFont(m_pFont);
    m_pFont = nullptr;
}
