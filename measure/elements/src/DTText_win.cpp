/*
 * A text box element: the text is wrapped into a system memory surface, which is cut into cells
 * and drawn through the view's tile texture. Two handles hold the top left and bottom right
 * corners; bounds, frame and surface size follow from them. ResizeSurface is the centre of it: a
 * new size or a missing surface leads to new cells and a new RenderText, while a plain move only
 * needs ShiftFrame and LayoutCells. The bounds must be up to date before the cells are laid out.
 */
#include "measure/elements/DTText.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DTTextMath.h"
#include "measure/elements/DirectUI.h"
#include "measure/geometry/FTFontFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace {

const DWORD FrameFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// The member order has to match FrameFvf, position first and then the colour.
struct FrameVertex {
    float x, y, z;
    DWORD color;
};

// Tells the user through the labels' handler (a message box unless a test
// replaced it).
void ReportFontMissing()
{
    // Setting a handler returns the one it replaces, so the current one is read by swapping in
    // null and putting it straight back.
    const DTFontMissingHandler handler = DTSetFontMissingHandler(nullptr);
    DTSetFontMissingHandler(handler);
    if (handler)
        handler();
}

// Wraps the text with the element's font into its line buffer and copies
// each finished line, centred, into the locked box surface.
class LineRenderer : public DTTextSink {
public:
    // The line buffer is held by reference and must be as wide as the box, with 4 bytes a pixel
    // and lineRows rows.
    LineRenderer(FTFont* font, std::vector<uint8_t>& line, int lineRows, uint8_t* box, int boxPitch, int boxWidth,
                 int boxHeight)
        : m_font(font), m_line(line), m_rows(lineRows), m_box(box), m_pitch(boxPitch), m_width(boxWidth),
          m_height(boxHeight)
    {}

    void Measure(const wchar_t* text, int count, int* width, int* height) override
    {
        *width = *height = 0;
        m_font->MeasureText(text, count, width, height);
    }
    // Words are drawn at the top of the line buffer; their row in the box is settled only in
    // Flush.
    int Draw(const wchar_t* text, int count, int x) override { return m_font->DrawText(text, count, x, 0); }
    void Flush(int y, int used) override
    {
        DTLineCopy copy;
        if (DTLineCopyPlace(m_width, m_height, m_rows, y, used, &copy)) {
            for (int r = 0; r < copy.rows; ++r)
                std::memcpy(m_box + static_cast<ptrdiff_t>(y + r) * m_pitch + copy.offset * 4,
                            m_line.data() + static_cast<size_t>(r) * static_cast<size_t>(m_width) * 4,
                            static_cast<size_t>(copy.columns) * 4);
        }
        // Cleared even when the line lay outside the box, or its pixels would show through the
        // next line.
        std::fill(m_line.begin(), m_line.end(), 0);
    }

private:
    FTFont* m_font;
    std::vector<uint8_t>& m_line;
    int m_rows;
    uint8_t* m_box;
    int m_pitch;
    int m_width;
    int m_height;
};

}  // namespace

CDTText::CDTText()
    : m_pFrameBuffer(nullptr), m_pSurface(nullptr), m_nSurfaceWidth(0), m_nSurfaceHeight(0), m_nLineRows(32),
      m_nCellsX(0), m_nCellsY(0), m_pszText(nullptr), m_pFont(nullptr), m_nAlign(1),
      m_nFrameVertices(0), m_ptCentre{0, 0}, m_bSavedBox(false)
{
    m_outline.assign(5, DTPointF{0, 0});
}

CDTText::CDTText(POINT pt, const wchar_t* text) : CDTText()
{
    // Points and handles all start on the pressed spot, which serves as the centre until
    // CreateDeviceObjects spreads the handles to the size of the text.
    AddPoint(static_cast<float>(pt.x), static_cast<float>(pt.y));
    CopyText(text);
    AddPoint(static_cast<float>(pt.x), static_cast<float>(pt.y));
    m_handles.push_back(new CDTHandle(static_cast<float>(pt.x), static_cast<float>(pt.y)));
    m_handles.push_back(new CDTHandle(static_cast<float>(pt.x), static_cast<float>(pt.y)));
}

// Only with the tool's text.
CDTDraw* CDTText::Create(DTPress& press)
{
    const std::wstring& text = press.view.GetToolText();
    if (text.empty())
        return nullptr;
    return new CDTText(press.pt, text.c_str());
}

CDTText::~CDTText()
{
    // Has to run while m_fonts is still alive, since the font is given back through it.
    ReleaseDeviceObjects();
    delete[] m_pszText;
}

void CDTText::CopyText(const wchar_t* text)
{
    // The old text goes first, so the new one must not point into it; SetText turns away the same
    // pointer for this reason.
    delete[] m_pszText;
    m_pszText = nullptr;
    if (!text)
        return;
    const size_t n = std::wcslen(text);
    m_pszText = new wchar_t[n + 1];
    std::wmemcpy(m_pszText, text, n + 1);
}

// The box keeps its size; the new text is wrapped into the surface as it is.
void CDTText::SetText(const wchar_t* text)
{
    if (!text || text == m_pszText)
        return;
    CopyText(text);
    RenderText();
    Redraw();
}

void CDTText::BoundsFromHandles() { UpdateBounds(); }

HRESULT CDTText::CreateDeviceObjects()
{
    // The font is fetched once and kept until ReleaseDeviceObjects. If it can't be had, the user
    // is told and nothing else is created.
    if (!m_pFont && m_pView && m_pszFont && *m_pszFont) {
        m_fonts = m_pView->GetFontFactory();
        m_pFont = m_fonts ? m_fonts->GetFont(m_pszFont, m_nTextSize, 0, 0, 0) : nullptr;
        if (!m_pFont) {
            ReportFontMissing();
            return E_FAIL;
        }
    }
    if (m_handles.size() >= 2 && m_bSavedBox) {
        // The box as it was saved: its corners are the handles already.
        BoundsFromHandles();
        // Adding 0.5 rounds to the nearest pixel, so a width of 99.6 becomes 100.
        ResizeSurface(static_cast<int>(m_handles[1]->x() - m_handles[0]->x() + 0.5f),
                      static_cast<int>(m_handles[1]->y() - m_handles[0]->y() + 0.5f));
        m_bComplete = 1;
    } else if (m_pFont && m_pszText && m_handles.size() >= 2) {
        int w = 0, h = 0;
        m_pFont->MeasureText(m_pszText, -1, &w, &h);
        // Text without a real size leaves handles and surface as they are, and the element isn't
        // marked complete here.
        if (w > 1 && h > 1) {
            w += 8;
            h += 8;
            DTPointF a, b;
            // Both handles still lie on the centre, so the first one can stand for it. Text of 92
            // by 20 around (200,100) gets a box of 100 by 28 with corners (150,86) and (250,114).
            DTCentredBox(m_handles[0]->x(), m_handles[0]->y(), static_cast<float>(w), static_cast<float>(h), &a, &b);
            m_handles[0]->MoveTo(a.x, a.y);
            m_handles[1]->MoveTo(b.x, b.y);
            // Before ResizeSurface, which lays out the new cells from these bounds.
            BoundsFromHandles();
            ResizeSurface(w, h);
            m_bComplete = 1;
        }
    }
    BuildFrame();
    Recompute();
    return 0;
}

HRESULT CDTText::ReleaseDeviceObjects()
{
    if (m_pSurface) {
        m_pSurface->Release();
        m_pSurface = nullptr;
    }
    if (m_pFrameBuffer) {
        m_pFrameBuffer->Release();
        m_pFrameBuffer = nullptr;
    }
    DestroyCells();
    // An emptied line buffer makes the next RenderText size it anew, as the next font may have
    // another height.
    m_line.clear();
    if (m_pFont && m_fonts)
        m_fonts->ReleaseFont(m_pFont);
    m_pFont = nullptr;
    return CDTDraw::ReleaseDeviceObjects();
}

// Takes the outline from the handles, closes it with a fifth corner and creates the buffer on
// first use. The shift by zero at the end is what writes the vertices.
void CDTText::BuildFrame()
{
    m_nFrameVertices = 5;
    if (m_outline.size() < 5)
        m_outline.assign(5, DTPointF{0, 0});
    if (m_handles.size() >= 2) {
        const float x0 = m_handles[0]->x(), y0 = m_handles[0]->y();
        const float x1 = m_handles[1]->x(), y1 = m_handles[1]->y();
        const DTPointF corners[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        std::copy(corners, corners + 5, m_outline.begin());
    }
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!m_pFrameBuffer && device &&
        FAILED(device->CreateVertexBuffer(5 * sizeof(FrameVertex), D3DUSAGE_WRITEONLY, FrameFvf, D3DPOOL_MANAGED,
                                          &m_pFrameBuffer, nullptr)))
        m_pFrameBuffer = nullptr;
    ShiftFrame(0, 0);
}

// The outline in view pixels is the master copy: the buffer is write-only, so its vertices are
// worked out again from the outline and not read back. Without a buffer the outline stays put too,
// until BuildFrame takes it from the handles again.
void CDTText::ShiftFrame(float dx, float dy)
{
    if (!m_pFrameBuffer)
        return;
    for (int i = 0; i < m_nFrameVertices; ++i) {
        m_outline[static_cast<size_t>(i)].x += dx;
        m_outline[static_cast<size_t>(i)].y += dy;
    }
    void* data = nullptr;
    if (FAILED(m_pFrameBuffer->Lock(0, 0, &data, 0)))
        return;
    FrameVertex* v = static_cast<FrameVertex*>(data);
    for (int i = 0; i < m_nFrameVertices; ++i) {
        const D3DVECTOR w = Unproject(m_outline[static_cast<size_t>(i)].x, m_outline[static_cast<size_t>(i)].y);
        v[i] = FrameVertex{w.x, w.y, w.z, m_clrText};
    }
    m_pFrameBuffer->Unlock();
}

// Does nothing if the size is the same and the surface exists, so it can be called after every
// drag.
void CDTText::ResizeSurface(int width, int height)
{
    if (width < 1 || height < 1)
        return;
    bool changed = false;
    if (width != m_nSurfaceWidth || height != m_nSurfaceHeight) {
        if (m_pSurface) {
            m_pSurface->Release();
            m_pSurface = nullptr;
        }
        m_nSurfaceWidth = width;
        m_nSurfaceHeight = height;
        // The line buffer is as wide as the surface and no longer fits.
        m_line.clear();
        changed = true;
    }
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    // Also reached with an unchanged size, when the surface was released along with the other
    // device objects.
    if (!m_pSurface && device) {
        if (FAILED(device->CreateOffscreenPlainSurface(static_cast<UINT>(width), static_cast<UINT>(height),
                                                       D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &m_pSurface, nullptr))) {
            m_pSurface = nullptr;
            return;
        }
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(m_pSurface->LockRect(&lr, nullptr, 0))) {
            // Cleared row by row, because the pitch may be larger than the width in bytes.
            for (int y = 0; y < height; ++y)
                std::memset(static_cast<uint8_t*>(lr.pBits) + static_cast<ptrdiff_t>(y) * lr.Pitch, 0,
                            static_cast<size_t>(width) * 4);
            m_pSurface->UnlockRect();
        }
        CreateCells();
        changed = true;
    }
    if (changed)
        RenderText();
}

// Draws the whole text again: clears the surface, points the font at the line buffer and lets
// DTWrapText copy finished lines into the locked bits. Without font or surface it does nothing.
void CDTText::RenderText()
{
    if (!m_pFont || !m_pSurface)
        return;
    D3DLOCKED_RECT lr;
    if (FAILED(m_pSurface->LockRect(&lr, nullptr, 0)))
        return;
    uint8_t* bits = static_cast<uint8_t*>(lr.pBits);
    for (int y = 0; y < m_nSurfaceHeight; ++y)
        std::memset(bits + static_cast<ptrdiff_t>(y) * lr.Pitch, 0, static_cast<size_t>(m_nSurfaceWidth) * 4);
    // Allocated only after a change of width or font. RenderText finds it blank on later calls
    // because each flush clears it.
    if (m_line.empty()) {
        m_nLineRows = m_pFont->GetHeight() + 1;
        m_line.assign(static_cast<size_t>(m_nSurfaceWidth) * 4 * static_cast<size_t>(m_nLineRows), 0);
    }
    m_pFont->SetTarget(m_line.data(), m_nSurfaceWidth, m_nLineRows, m_nSurfaceWidth * 4);
    // The colour holds red in bits 16 to 23, green in 8 to 15 and blue in the lowest 8.
    m_pFont->SetColor(static_cast<unsigned char>(m_clrText >> 16), static_cast<unsigned char>(m_clrText >> 8),
                      static_cast<unsigned char>(m_clrText));
    LineRenderer lines(m_pFont, m_line, m_nLineRows, bits, lr.Pitch, m_nSurfaceWidth, m_nSurfaceHeight);
    DTWrapText(m_pszText, m_nSurfaceWidth, lines);
    // The font is shared; never leave it pointing at our line buffer.
    m_pFont->SetTarget(nullptr, 0, 0, 0);
    m_pSurface->UnlockRect();
}

// After true the caller must call UnlockSurface; after false there is nothing to unlock.
bool CDTText::LockSurface(D3DLOCKED_RECT* locked) const
{
    return m_pSurface && locked && SUCCEEDED(m_pSurface->LockRect(locked, nullptr, D3DLOCK_READONLY));
}

void CDTText::UnlockSurface() const
{
    if (m_pSurface)
        m_pSurface->UnlockRect();
}

// The number of cells depends on the surface size, so this runs for each newly created surface.
void CDTText::CreateCells()
{
    DTMakeCells(m_cells, m_nCellsX, m_nCellsY, m_nSurfaceWidth, m_nSurfaceHeight, this,
                m_pView ? m_pView->GetDevice() : nullptr);
    LayoutCells();
}

void CDTText::DestroyCells()
{
    m_cells.reset();
    m_nCellsX = m_nCellsY = 0;
}

// Puts the cells at the top left of the bounds, unscaled. It has to run after each change of the
// bounds, or the text stays behind its frame.
void CDTText::LayoutCells()
{
    if (!m_cells)
        return;
    const std::vector<DTSurfaceCell> cells =
        DTTextCells(m_nSurfaceWidth, m_nSurfaceHeight, m_rcBounds.left, m_rcBounds.top);
    // Stops at the shorter of the two lists, in case the cells were made for another size.
    for (size_t i = 0; i < cells.size() && i < static_cast<size_t>(GetCellCount()); ++i)
        m_cells[i].Place(m_pView, cells[i], 0.0f, m_clrText);
}

HRESULT CDTText::Draw()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device)
        return 0;
    // The text waits until the box is complete, as its surface gets its size only then.
    if (m_bComplete && m_pSurface && m_pView->GetTileTexture()) {
        // The text in its colour, the glyph coverage as alpha.
        device->SetTexture(0, m_pView->GetTileTexture());
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetFVF(DTCellQuadFvf);
        for (int i = 0; i < GetCellCount(); ++i)
            m_cells[static_cast<size_t>(i)].Draw(m_pView, m_pSurface);
    }
    // The frame shows while the box is being drawn and under the mouse, the handles only under the
    // mouse.
    if (!m_bComplete || m_bHover) {
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        if (m_pFrameBuffer) {
            device->SetFVF(FrameFvf);
            device->SetStreamSource(0, m_pFrameBuffer, 0, sizeof(FrameVertex));
            device->DrawPrimitive(D3DPT_LINESTRIP, 0, 4);
        }
        if (m_bHover) {
            // Handles only: the text element draws no selection frame.
            device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            for (const CDTHandle* h : m_handles) {
                const DTTVertex* v = h->Vertices();
                device->DrawPrimitiveUP(D3DPT_LINESTRIP, 4, v, sizeof(DTTVertex));
                const DTTVertex d1[2] = {v[0], v[2]}, d2[2] = {v[1], v[3]};
                device->DrawPrimitiveUP(D3DPT_LINELIST, 1, d1, sizeof(DTTVertex));
                device->DrawPrimitiveUP(D3DPT_LINELIST, 1, d2, sizeof(DTTVertex));
            }
        }
    }
    // Sets stage 0 back to colour from the texture and alpha from the vertices, so that the text's
    // settings don't carry over into what is drawn next.
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    return 0;
}

// Ends a drag of one corner or of the whole box. Without a point nothing moves, but the element is
// still completed and the capture released.
HRESULT CDTText::OnLButtonUp(int, POINT* pt)
{
    if (pt) {
        const float dx = pt->x - m_ptAnchor[0], dy = pt->y - m_ptAnchor[1];
        if (m_nDragPoint >= 0) {
            SetPoint(m_nDragPoint, dx, dy);
            m_nDragPoint = -1;
            Recompute();
        } else if (m_bDragAll) {
            m_bDragAll = 0;
            for (CDTHandle* h : m_handles)
                h->MoveTo(h->x() + dx, h->y() + dy);
            // MoveBy lays out the cells from the bounds, so these are updated first.
            UpdateBounds();
            MoveBy(dx, dy);
            // The offset is used up; with the old anchor it would be applied again.
            m_ptAnchor[0] = static_cast<float>(pt->x);
            m_ptAnchor[1] = static_cast<float>(pt->y);
            Recompute();
        }
    }
    m_bComplete = 1;
    // Gives up the capture only if this element holds it.
    if (m_pView && m_pView->GetCapturedElement() == this)
        m_pView->SetCapturedElement(nullptr);
    // A new box size wraps the text again; after a plain move this usually changes nothing.
    ResizeSurface(m_rcBounds.right - m_rcBounds.left, m_rcBounds.bottom - m_rcBounds.top);
    // The cells follow the box also when its size stayed.
    LayoutCells();
    Redraw();
    return 0;
}

void CDTText::UpdateGeometry(int, float, float) { BuildFrame(); }

// Shifts only frame and cells; the caller has already moved handles and bounds.
void CDTText::MoveBy(float dx, float dy)
{
    ShiftFrame(dx, dy);
    LayoutCells();
}

// On a zoom the box keeps its size in pixels and is placed around its centre in the image, so the
// text doesn't grow with the picture. Otherwise the handles just move by the offset.
void CDTText::MoveHandles(float dx, float dy, int rezoomed)
{
    if (m_handles.size() >= 2 && rezoomed) {
        float cx, cy;
        ImageToView(m_ptCentre.x, m_ptCentre.y, &cx, &cy);
        DTPointF a, b;
        DTCentredBox(cx, cy, static_cast<float>(m_nSurfaceWidth), static_cast<float>(m_nSurfaceHeight), &a, &b);
        m_handles[0]->MoveTo(a.x, a.y);
        m_handles[1]->MoveTo(b.x, b.y);
    } else {
        for (CDTHandle* h : m_handles)
            h->MoveTo(h->x() + dx, h->y() + dy);
    }
    BuildFrame();
    // Frame and bounds both come from the handles, and the cells from the bounds, so the cells go
    // last.
    BoundsFromHandles();
    LayoutCells();
}

// Stores the centre and both corners in image coordinates; MoveHandles needs the centre to place
// the box after a zoom.
void CDTText::Recompute()
{
    ViewToImage((m_rcBounds.left + m_rcBounds.right) / 2.0f, (m_rcBounds.top + m_rcBounds.bottom) / 2.0f, &m_ptCentre.x,
                &m_ptCentre.y);
    // Fills up to two points, so that the corners below have a place to go.
    while (m_points.size() < 2)
        AddPoint(0, 0);
    for (size_t i = 0; i < 2 && i < m_handles.size(); ++i)
        ViewToImage(m_handles[i]->x(), m_handles[i]->y(), &m_points[i].x, &m_points[i].y);
}

void CDTText::CreateHandles()
{
    HandlesFromPoints(2);
    m_bComplete = 1;
    if (m_handles.size() < 2)
        return;
    // A saved box keeps its corners; one that was never laid out starts on
    // its centre and takes the size of its text.
    const float x0 = std::min(m_handles[0]->x(), m_handles[1]->x());
    const float x1 = std::max(m_handles[0]->x(), m_handles[1]->x());
    const float y0 = std::min(m_handles[0]->y(), m_handles[1]->y());
    const float y1 = std::max(m_handles[0]->y(), m_handles[1]->y());
    // Both sides must be longer than 1 to count as a laid out box; two equal points don't.
    m_bSavedBox = x1 - x0 > 1 && y1 - y0 > 1;
    if (m_bSavedBox) {
        // Sorted so that handle 0 is the top left corner, since CreateDeviceObjects subtracts it
        // from handle 1 to get the size.
        m_handles[0]->MoveTo(x0, y0);
        m_handles[1]->MoveTo(x1, y1);
    } else {
        // CreateDeviceObjects takes handle 0 as the centre of a new box, so both handles are put
        // in the middle.
        const float mx = (m_handles[0]->x() + m_handles[1]->x()) / 2;
        const float my = (m_handles[0]->y() + m_handles[1]->y()) / 2;
        m_handles[0]->MoveTo(mx, my);
        m_handles[1]->MoveTo(mx, my);
    }
}
