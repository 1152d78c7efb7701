/*
 * Holds the picture under measurement and shows it in the view: it receives frames, keeps them in
 * a system-memory surface, places them by zoom and origin, and draws them cell by cell. Public
 * setters mostly pack their arguments into a record and send a command through the view, which
 * OnCommand carries out. Changes of size, zoom or position end in UpdateLayout, which recomputes
 * the bounds and cells and then makes the child shapes and markers follow. The image also owns the
 * calibration and the ruler that it is measured with.
 */
#include "measure/elements/DTImage.h"
#include "measure/elements/DTLabel.h"

#include "measure/elements/DTDraw.h"
#include "measure/elements/DTGrid.h"
#include "measure/elements/DirectUI.h"
#include "measure/settings/ProgramCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Edge length in picture pixels of the pieces that the picture is cut into for drawing.
const int Cell = 256;
const float MinZoom = 0.2f;
const float MaxZoom = 10.0f;
const DWORD CellFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct CellVertex {
    float x, y, z;
    DWORD color;
    float u, v;
};

// Adding a half and truncating rounds correctly for values from zero up; the callers pass zoomed
// sizes, which are not negative.
int Round(float v) { return static_cast<int>(v + 0.5f); }

// Bytes per source row of a camera frame of each format.
int PackedPitch(int format, int width)
{
    switch (format) {
    case Quadrel::kFrameBayerRGGB:
    case Quadrel::kFrameGray8:
    case Quadrel::kFrameBayerGBRG: return width;
    case Quadrel::kFrameUYVY: return width * 2;
    default: return width * 4;
    }
}

}  // namespace

CDTImage::CDTImage()
    : m_pRuler(new CDTRuler()), m_bRulerInTree(false), m_bHasRulerLength(false), m_pCurrent(nullptr),
      m_pSurface(nullptr), m_fZoom(1.0f), m_nZoomMode(0), m_nHeight(0), m_nWidth(0), m_nColumns(0), m_nRows(0),
      m_bPanning(false), m_ptGrab{0, 0}, m_nPrevLeft(0), m_nPrevTop(0), m_fPrevZoom(1.0f), m_tileOrigin(), m_nTiles(0),
      m_nTileWidth(0), m_nTileHeight(0)
{
    // The ruler counts as the selected element from the start.
    m_pCurrent = m_pRuler;
}

CDTImage::~CDTImage()
{
    // A ruler that never joined the element tree is still ours.
    if (!m_bRulerInTree)
        delete m_pRuler;
    ReleaseCells();
    ReleaseSurface();
}

int CDTImage::ViewWidth() const { return m_pView ? m_pView->GetBackBufferWidth() : 0; }
int CDTImage::ViewHeight() const { return m_pView ? m_pView->GetBackBufferHeight() : 0; }

DTViewMapping CDTImage::GetMapping() const
{
    DTViewMapping m;
    m.originX = m_rcBounds.left;
    m.originY = m_rcBounds.top;
    m.zoom = m_fZoom;
    return m;
}

void CDTImage::Changed()
{
    if (m_pView)
        m_pView->Redraw();
}

HRESULT CDTImage::CreateDeviceObjects()
{
    UpdateLayout(true);
    if (m_pRuler && !m_bRulerInTree) {
        const RECT rc{100, 100, 400, 100};
        HRESULT hr = m_pRuler->Attach(m_pView, this, L"Ruler", &rc);
        if (FAILED(hr))
            return hr;
        // Set after a successful attach. Until then the destructor deletes the ruler, and a later
        // call tries to attach it again.
        m_bRulerInTree = true;
        // Type 0 marks the ruler, which NextElementNumber leaves out of the numbering.
        m_pRuler->m_nType = 0;
        for (int i = 0; i < DTCrossCount; ++i)
            m_cross[i].Init(this, i + 1);
        // A length given before the ruler was attached was merely stored; now that the ruler is in
        // the tree it can be applied.
        if (m_bHasRulerLength)
            SetRulerLength(m_cal.rulerLength);
    }
    return 0;
}

HRESULT CDTImage::ReleaseDeviceObjects()
{
    // DestroyTree has deleted the ruler with the other children.
    if (m_bRulerInTree && m_children.empty()) {
        // The selection must not keep pointing at the deleted ruler.
        if (m_pCurrent == m_pRuler)
            m_pCurrent = nullptr;
        m_pRuler = nullptr;
    }
    ReleaseCells();
    for (CDTCross& cross : m_cross)
        cross.ReleaseDeviceObjects();
    ReleaseSurface();
    return 0;
}

HRESULT CDTImage::RestoreDeviceObjects()
{
    UpdateLayout(true);
    return 0;
}

HRESULT CDTImage::OnSize(int, int)
{
    UpdateLayout(true);
    return 0;
}

void CDTImage::ReleaseSurface()
{
    if (m_pSurface) {
        m_pSurface->Release();
        m_pSurface = nullptr;
    }
}

// After a true result the caller has to call UnlockSurface before the surface is used for drawing.
bool CDTImage::LockSurface(D3DLOCKED_RECT* locked)
{
    return m_pSurface && locked && SUCCEEDED(m_pSurface->LockRect(locked, nullptr, 0));
}

void CDTImage::UnlockSurface()
{
    if (m_pSurface)
        m_pSurface->UnlockRect();
}

void CDTImage::ReleaseCells()
{
    for (CCell& c : m_cells)
        if (c.buffer)
            c.buffer->Release();
    m_cells.clear();
    // With no columns and rows LayoutCells has nothing to walk, which keeps it away from the
    // emptied vector.
    m_nColumns = m_nRows = 0;
}

void CDTImage::CreateCells()
{
    ReleaseCells();
    // Rounds up, so a width of 1000 gives 4 columns, the last 232 pixels wide, and a width of 1024
    // also gives 4.
    m_nColumns = (m_nWidth + Cell - 1) / Cell;
    m_nRows = (m_nHeight + Cell - 1) / Cell;
    m_cells.resize(static_cast<size_t>(m_nColumns) * static_cast<size_t>(m_nRows));
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (device) {
        // A cell whose buffer could not be made stays in the list, so the indices remain right;
        // layout and drawing skip its vertices.
        for (CCell& c : m_cells)
            if (FAILED(device->CreateVertexBuffer(4 * sizeof(CellVertex), D3DUSAGE_WRITEONLY, CellFvf, D3DPOOL_MANAGED,
                                                  &c.buffer, nullptr)))
                c.buffer = nullptr;
    }
    UpdateLayout(true);
}

// Settles zoom and origin for the current mode, derives the bounds, lays out the cells and then
// moves the shapes and markers along. With clamp set, a freely placed picture is kept from leaving
// the view. An empty picture is left alone, which also avoids dividing by zero below.
void CDTImage::UpdateLayout(bool clamp)
{
    if (m_nWidth == 0 || m_nHeight == 0)
        return;
    const int vw = ViewWidth(), vh = ViewHeight();
    int left = m_rcBounds.left, top = m_rcBounds.top;
    if (m_nZoomMode == lensmark::kZoomFit) {
        const float zh = static_cast<float>(vh) / m_nHeight;
        const float zw = static_cast<float>(vw) / m_nWidth;
        // The smaller ratio lets the whole picture fit. A 1600 by 900 picture in an 800 by 600
        // view has ratios 0.5 and 0.667, so the zoom is 0.5, left is 0 and top is (600 - 450) / 2
        // = 75.
        if (zh < zw) {
            m_fZoom = zh;
            top = 0;
            left = static_cast<int>((vw - m_fZoom * m_nWidth) / 2);
        } else {
            m_fZoom = zw;
            left = 0;
            top = static_cast<int>((vh - m_fZoom * m_nHeight) / 2);
        }
    } else {
        int sw = m_nWidth, sh = m_nHeight;
        if (m_nZoomMode == lensmark::kZoomActualSize) {
            m_fZoom = 1.0f;
        } else {
            m_fZoom = std::min(std::max(m_fZoom, MinZoom), MaxZoom);
            sw = Round(m_fZoom * m_nWidth);
            sh = Round(m_fZoom * m_nHeight);
        }
        if (clamp) {
            // At least two pixels of the picture stay in the view.
            left = std::min(left, vw - 2);
            if (left + sw < 2)
                left = 2 - sw;
            top = std::min(top, vh - 2);
            if (top + sh < 2)
                top = 2 - sh;
        }
    }
    // The far edges are sums of rounded cell sizes, not the rounded total, so that they meet the
    // cells exactly. At zoom 0.3 a width of 1000 gives 3 cells of 77 and a rest of 70, together
    // 301, where rounding the total would give 300.
    const int step = Round(m_fZoom * Cell);
    int right = left + step * (m_nWidth / Cell);
    if (m_nWidth % Cell)
        right += Round(m_fZoom * (m_nWidth % Cell));
    int bottom = top + step * (m_nHeight / Cell);
    if (m_nHeight % Cell)
        bottom += Round(m_fZoom * (m_nHeight % Cell));
    // The bounds have to be stored first because LayoutCells reads them.
    m_rcBounds = RECT{left, top, right, bottom};
    LayoutCells();

    const int dx = left - m_nPrevLeft, dy = top - m_nPrevTop;
    const int rezoomed = m_fZoom != m_fPrevZoom ? 1 : 0;
    // The old mapping is saved before the remembered values are overwritten, so it still describes
    // the previous layout while the shapes follow.
    m_previousMapping.originX = m_nPrevLeft;
    m_previousMapping.originY = m_nPrevTop;
    m_previousMapping.zoom = m_fPrevZoom;
    m_nPrevLeft = left;
    m_nPrevTop = top;
    m_fPrevZoom = m_fZoom;
    for (CDTElement* child : m_children)
        if (CDTDraw* shape = dynamic_cast<CDTDraw*>(child)) {
            shape->MoveHandles(static_cast<float>(dx), static_cast<float>(dy), rezoomed);
            shape->FollowView(static_cast<float>(dx), static_cast<float>(dy), rezoomed);
        }
    // The shapes have moved by now, so the observer finds the new positions.
    if (m_pView && m_pView->GetObserver())
        m_pView->GetObserver()->OnElementChanged(-1);
    for (CDTCross& cross : m_cross)
        cross.UpdateLabelPosition();
}

// Gives each cell its piece of the picture, its place in the view and its four vertices. The cells
// share the same rounded step, so neighbours meet without gaps or overlap.
void CDTImage::LayoutCells()
{
    const int step = Round(m_fZoom * Cell);
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c < m_nColumns; ++c) {
            CCell& cell = m_cells[static_cast<size_t>(r * m_nColumns + c)];
            cell.source =
                RECT{Cell * c, Cell * r, std::min(Cell * c + Cell, m_nWidth), std::min(Cell * r + Cell, m_nHeight)};
            const bool fullCol = Cell * (c + 1) <= m_nWidth;
            const bool fullRow = Cell * (r + 1) <= m_nHeight;
            cell.dest.left = m_rcBounds.left + c * step;
            cell.dest.top = m_rcBounds.top + r * step;
            // A cut-off cell in the last column ends at the picture's bounds, where UpdateLayout
            // has already added its rounded width.
            cell.dest.right = fullCol ? cell.dest.left + step : m_rcBounds.right;
            cell.dest.bottom = fullRow ? cell.dest.top + step : m_rcBounds.bottom;
            // A partly filled cell uses just that part of the texture: with a width of 1000 the
            // fourth column has 232 pixels, so u is 232 / 256 = 0.90625.
            cell.u = fullCol ? 1.0f : static_cast<float>(m_nWidth - Cell * c) / Cell;
            cell.v = fullRow ? 1.0f : static_cast<float>(m_nHeight - Cell * r) / Cell;
            if (!cell.buffer || !m_pView)
                continue;
            void* data = nullptr;
            if (FAILED(cell.buffer->Lock(0, 0, &data, 0)))
                continue;
            CellVertex* v = static_cast<CellVertex*>(data);
            // Direct3D 9 puts pixel centres on whole coordinates and texel centres on halves; the
            // shift by half a pixel lines them up and keeps the picture from blurring.
            const float xs[4] = {cell.dest.left - 0.5f, cell.dest.right - 0.5f, cell.dest.left - 0.5f,
                                 cell.dest.right - 0.5f};
            const float ys[4] = {cell.dest.top - 0.5f, cell.dest.top - 0.5f, cell.dest.bottom - 0.5f,
                                 cell.dest.bottom - 0.5f};
            // The corners run top left, top right, bottom left, bottom right, the order a strip of
            // two triangles needs.
            const float us[4] = {0, cell.u, 0, cell.u};
            const float vs[4] = {0, 0, cell.v, cell.v};
            for (int i = 0; i < 4; ++i) {
                D3DVECTOR w;
                m_pView->ViewToWorld(&w, xs[i], ys[i], m_fDepth);
                v[i] = CellVertex{w.x, w.y, w.z, 0xFFFFFFFFu, us[i], vs[i]};
            }
            cell.buffer->Unlock();
        }
    }
}

// Repeats the rounding of the layout, so a converted position falls on the drawn pixel. At zoom
// 0.3 with the left edge at 0, x = 600 is two cells of 77 plus 26 for the remaining 88 pixels,
// which makes 180. Positions outside the picture go to its nearest edge.
int CDTImage::ImageToViewX(int x) const
{
    if (x >= m_nWidth)
        return m_rcBounds.right;
    if (x <= 0)
        return m_rcBounds.left;
    int v = Round(m_fZoom * Cell) * (x / Cell) + m_rcBounds.left;
    if (x % Cell)
        v += Round(m_fZoom * (x % Cell));
    return v;
}

int CDTImage::ImageToViewY(int y) const
{
    if (y >= m_nHeight)
        return m_rcBounds.bottom;
    if (y <= 0)
        return m_rcBounds.top;
    int v = Round(m_fZoom * Cell) * (y / Cell) + m_rcBounds.top;
    if (y % Cell)
        v += Round(m_fZoom * (y % Cell));
    return v;
}

HRESULT CDTImage::Draw()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device || m_cells.empty() || !m_pSurface || !m_pView->GetTileTexture())
        return 0;
    device->SetTexture(0, m_pView->GetTileTexture());
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Colour comes from the texture, but alpha from the white vertices, so the fourth byte of the
    // pixels does not make the picture transparent.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetFVF(CellFvf);
    for (const CCell& c : m_cells) {
        if (!c.buffer)
            continue;
        const bool partial = c.source.right - c.source.left < Cell || c.source.bottom - c.source.top < Cell;
        // One texture serves all cells in turn, so each upload must be followed by its own draw
        // before the next one replaces the contents.
        m_pView->UploadToTexture(m_pSurface, 0, 0, &c.source, partial);
        device->SetStreamSource(0, c.buffer, 0, sizeof(CellVertex));
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
    device->SetTexture(0, nullptr);
    if (CDTGrid* grid = m_pView->GetGrid())
        grid->Draw();
    // The markers belong to the picture: over it and its grid, under the
    // measurements.
    DrawCrosses();
    return 0;
}

// An existing surface is kept whatever its size, so the code that changes the picture size must
// release it first. With zero set, a new surface starts cleared, so tiles that have not received a
// frame do not show leftover memory.
bool CDTImage::EnsureSurface(bool zero)
{
    if (m_pSurface)
        return true;
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    if (FAILED(device->CreateOffscreenPlainSurface(static_cast<UINT>(m_nWidth), static_cast<UINT>(m_nHeight),
                                                   D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &m_pSurface, nullptr))) {
        m_pSurface = nullptr;
        return false;
    }
    if (zero) {
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(m_pSurface->LockRect(&lr, nullptr, 0))) {
            // Cleared row by row because the surface's pitch may be wider than the picture.
            for (int y = 0; y < m_nHeight; ++y)
                std::memset(static_cast<uint8_t*>(lr.pBits) + static_cast<ptrdiff_t>(y) * lr.Pitch, 0,
                            static_cast<size_t>(m_nWidth) * 4);
            m_pSurface->UnlockRect();
        }
    }
    return true;
}

// Copies a frame into the surface at destX, destY, clipped to the given area and to the picture.
// Camera formats are first converted to 32-bit pixels. The surface must exist, so callers run
// EnsureSurface beforehand.
void CDTImage::WriteRows(const uint8_t* pixels, int width, int height, int pitch, int flip, int format, int destX,
                         int destY, int clipRight, int clipBottom)
{
    const uint8_t* source = pixels;
    int sourcePitch = pitch;
    if (format >= Quadrel::kFrameBayerRGGB && format <= Quadrel::kFrameBayerGBRG) {
        // The row length follows from the format here, and the pitch argument is not used, so
        // camera frames have to come without padding between rows.
        m_frame.Attach(width, height, PackedPitch(format, width), const_cast<uint8_t*>(pixels));
        m_frame.ConvertToRGB32(format);
        // A frame the converter refused still holds raw bytes: showing them
        // as 32-bit pixels would read past the caller's buffer.
        if (m_frame.GetBits() == pixels || !m_frame.GetBits())
            return;
        source = m_frame.GetBits();
        sourcePitch = width * 4;
    }
    // Keep every write inside the destination area and the picture.
    clipRight = std::min(clipRight, m_nWidth);
    clipBottom = std::min(clipBottom, m_nHeight);
    // What lies left of or above the picture is skipped in the source as well. With destX = -10
    // and a width of 100, the copy starts at source column 10, lands at 0 and is at most 90
    // columns wide.
    int skipX = 0, skipY = 0;
    if (destX < 0) {
        skipX = -destX;
        destX = 0;
    }
    if (destY < 0) {
        skipY = -destY;
        destY = 0;
    }
    const int cols = std::min(width - skipX, clipRight - destX);
    const int rows = std::min(height - skipY, clipBottom - destY);
    if (cols <= 0 || rows <= 0)
        return;
    D3DLOCKED_RECT lr;
    if (FAILED(m_pSurface->LockRect(&lr, nullptr, 0)))
        return;
    for (int i = 0; i < rows; ++i) {
        // A flipped frame is read from its last row upwards: with a height of 480, destination row
        // 0 takes source row 479.
        const int sy = flip ? height - 1 - (skipY + i) : skipY + i;
        const uint8_t* s = source + static_cast<ptrdiff_t>(sy) * sourcePitch + skipX * 4;
        uint8_t* d = static_cast<uint8_t*>(lr.pBits) + static_cast<ptrdiff_t>(destY + i) * lr.Pitch + destX * 4;
        std::memcpy(d, s, static_cast<size_t>(cols) * 4);
    }
    m_pSurface->UnlockRect();
}

void CDTImage::UploadPicture(const wchar_t* caption, const void* pixels, int width, int height, int pitch, int flip,
                             int format)
{
    // The caption is shown even if the picture itself is then refused.
    CaptionLine(0, caption);
    if (width < 0 || height < 0)
        return;
    // The surface has to go before the new size is used, because EnsureSurface would otherwise
    // keep the old one and the copy would work with the wrong dimensions. Null pixels still change
    // the size and layout, but leave the contents unwritten.
    if (width != m_nWidth || height != m_nHeight) {
        ReleaseSurface();
        m_nWidth = width;
        m_nHeight = height;
        CreateCells();
        if (m_pView && m_pView->GetObserver())
            m_pView->GetObserver()->OnImageLayoutChanged();
    }
    if (!EnsureSurface(false) || !pixels)
        return;
    if (format < 0 || format > Quadrel::kFrameBayerGBRG)
        format = Quadrel::kFrameBGRA32;
    WriteRows(static_cast<const uint8_t*>(pixels), width, height, pitch, flip, format, 0, 0, width, height);
}

void CDTImage::UploadTile(const DTShowTileRecord& r)
{
    if (r.tile >= m_nTiles)
        return;
    const int tile = r.tile < 0 ? 0 : r.tile;
    // Without a real tile layout the frame is treated as the whole picture, and its offset x, y is
    // not used.
    if (m_nTiles < 2 || m_nTileWidth < 1 || m_nTileHeight < 1) {
        UploadPicture(r.caption, r.pixels, r.width, r.height, r.pitch, r.flip, r.format);
        return;
    }
    CaptionLine(tile, r.caption);
    if (!EnsureSurface(true) || !r.pixels)
        return;
    if (r.width <= 0 || r.height <= 0)
        return;
    // A frame lands at its tile's origin plus its own offset: in a layout of 640 by 480 tiles,
    // tile 3 with an offset of (10, 0) starts at (650, 480).
    const POINT o = m_tileOrigin[tile];
    char trace[160];
    std::snprintf(trace, sizeof trace, "m_Width=%d,width=%d,Pitch=%d,height=%d,format=%d\n", m_nWidth, r.width,
                  m_nWidth * 4, r.height, r.format);
    OutputDebugStringA(trace);
    const int format = r.format < 0 || r.format > Quadrel::kFrameBayerGBRG ? 0 : r.format;
    // A frame larger than its tile is cut at the tile's edges.
    WriteRows(static_cast<const uint8_t*>(r.pixels), r.width, r.height, r.pitch, r.flip, format, o.x + r.x, o.y + r.y,
              o.x + m_nTileWidth, o.y + m_nTileHeight);
}

// Carries out the commands sent by the public methods; argument points to a record or, for a few
// codes, holds a small number itself. The senders pass addresses of local variables, so a record
// must be used up during the call and its pointer not kept.
HRESULT CDTImage::OnCommand(int code, int value, void* argument, int* handled)
{
    if (handled)
        *handled = 1;
    switch (code) {
    case DTImgShowImage: {
        const DTShowImageRecord* r = static_cast<const DTShowImageRecord*>(argument);
        if (r)
            UploadPicture(r->caption, r->pixels, r->width, r->height, r->pitch, 0, 0);
        Changed();
        return 0;
    }
    case DTImgShowImageTile: {
        const DTShowTileRecord* r = static_cast<const DTShowTileRecord*>(argument);
        if (r)
            UploadTile(*r);
        Changed();
        return 0;
    }
    case DTImgSetTileLayout: {
        const DTTileLayoutRecord* r = static_cast<const DTTileLayoutRecord*>(argument);
        if (!r || r->width <= 0 || r->height <= 0)
            return 0;
        const int count = std::min(std::max(r->count, 1), 4);
        // Repeating the current layout keeps the picture on show instead of clearing it.
        if (count == m_nTiles && r->width == m_nTileWidth && r->height == m_nTileHeight)
            return 0;
        ReleaseSurface();
        m_nWidth = m_nHeight = 0;
        if (m_nZoomMode == lensmark::kZoomActualSize)
            m_rcBounds.left = m_rcBounds.top = 0;
        m_nTiles = count;
        m_nTileWidth = r->width;
        m_nTileHeight = r->height;
        const int w = r->width, h = r->height;
        const POINT origins[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        std::copy(origins, origins + 4, m_tileOrigin);
        // Two tiles sit side by side, three or four fill a square of two by two. Three tiles of
        // 640 by 480 make a picture of 1280 by 960 whose last quarter stays empty.
        m_nWidth = count == 1 ? w : 2 * w;
        m_nHeight = count <= 2 ? h : 2 * h;
        CreateCells();
        if (m_pView && m_pView->GetObserver())
            m_pView->GetObserver()->OnImageLayoutChanged();
        return 0;
    }
    case DTImgSetZoom: {
        const DTZoomRecord* r = static_cast<const DTZoomRecord*>(argument);
        if (!r)
            return 0;
        m_nZoomMode = r->mode;
        if (r->mode == 1) {
            m_fZoom = 1.0f;
            m_rcBounds.left = m_rcBounds.top = 0;
            if (m_nWidth && m_nHeight) {
                // Centres the picture; the origin becomes negative when the picture is larger than
                // the view.
                m_rcBounds.left = static_cast<int>((ViewWidth() - m_nWidth) / 2 + 0.5);
                m_rcBounds.top = static_cast<int>((ViewHeight() - m_nHeight) / 2 + 0.5);
            }
        } else if (r->mode == 2) {
            const float z = m_fZoom;
            const float z2 = std::min(std::max(r->factor, MinZoom), MaxZoom);
            const int hw = m_nWidth / 2, hh = m_nHeight / 2;
            // Moves the origin so that the picture's centre stays where it is in the view. A width
            // of 1000 at zoom 1 with left 100 has its centre at 600; at zoom 2 left becomes 500 +
            // 100 - 1000 = -400, and the centre is again at 600.
            m_rcBounds.left = Round(hw * z) + m_rcBounds.left - Round(hw * z2);
            m_rcBounds.top = Round(hh * z) + m_rcBounds.top - Round(hh * z2);
            m_fZoom = z2;
        }
        UpdateLayout(true);
        Changed();
        return 0;
    }
    case DTImgCalibrate: {
        const DTCalibrationRecord* r = static_cast<const DTCalibrationRecord*>(argument);
        if (!r || !m_cal.Calibrate(RulerPixels(), r->unit, r->length, r->magnification))
            return 0;
        // Comes after the new calibration, which it converts with, and before the recomputation,
        // which must find the ruler's new length.
        KeepRulerLength();
        if (m_pRuler)
            m_pRuler->SetUnitCode(r->unit);
        RecomputeAll();
        return 1;
    }
    case DTImgCalibrateFromRuler:
        // The length is in the unit the ruler shows, which the ruler panel
        // sets on the ruler itself.
        if (m_pRuler)
            m_cal.rulerUnit = m_pRuler->GetUnit();
        if (!argument || !m_cal.CalibrateFromRuler(RulerPixels(), *static_cast<const double*>(argument)))
            return 0;
        KeepRulerLength();
        RecomputeAll();
        return 1;
    case DTImgSetRulerLength:
        if (!argument || !m_pRuler || m_pRuler->GetPointCount() < 2)
            return 0;
        // Every caller hands the length in centimetres, the unit the
        // configuration and the stored rulers keep it in.
        m_pRuler->SetLength(static_cast<float>(*static_cast<const double*>(argument)));
        m_pRuler->Recompute();
        Changed();
        return 1;
    case DTImgSetRulerUnit:
        // The unit travels in the pointer itself, so it must not be dereferenced.
        m_cal.rulerUnit = static_cast<int>(reinterpret_cast<intptr_t>(argument));
        if (m_pRuler)
            m_pRuler->SetUnitCode(m_cal.rulerUnit);
        return 1;
    case DTImgSetScale: {
        if (!argument)
            return 0;
        const double scale = *static_cast<const double*>(argument);
        // A nonzero value marks a stored scale, which the calibration takes over by a separate
        // path. The shapes are recomputed when the calibration reports success.
        if (value != 0 ? m_cal.TakeStoredScale(scale) : m_cal.SetScale(scale))
            RecomputeAll();
        return 0;
    }
    case DTImgSetMagnification:
        if (argument && m_cal.SetMagnification(*static_cast<const double*>(argument)))
            RecomputeAll();
        return 0;
    // With an element given, removes that one; with null, removes the children whose remove flag
    // is set. The ruler is spared in both cases.
    case DTImgRemoveElement: {
        CDTElement* element = static_cast<CDTElement*>(argument);
        if (element && element == m_pRuler)
            return 0;
        // The selection is dropped first, so m_pCurrent cannot be left pointing at a deleted
        // element.
        SetCurrentElement(nullptr);
        bool removed = false;
        for (size_t i = 0; i < m_children.size();) {
            CDTElement* child = m_children[i];
            if (child == m_pRuler) {
                ++i;
                continue;
            }
            if (element ? child == element : child->GetRemoveFlag() != 0) {
                // The view must forget the element while it still exists.
                if (m_pView)
                    m_pView->ForgetElement(child);
                child->DestroyTree();
                delete child;
                m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                if (element)
                    break;
                // The scan starts over after each removal. It still ends, because each restart
                // leaves one child fewer.
                i = 0;
                continue;
            }
            ++i;
        }
        if (removed)
            Changed();
        // Removing by flag gives 0 even if elements went; 1 confirms the removal of the element
        // that was named.
        return element && removed ? 1 : 0;
    }
    case DTImgInfoLine: {
        CDTInfoLine* line =
            m_pView
                ? m_pView->GetInfoLine(std::max(0, std::min(3, static_cast<int>(reinterpret_cast<intptr_t>(argument)))))
                : nullptr;
        if (line && value)
            line->Attach(this, std::max(0, std::min(3, static_cast<int>(reinterpret_cast<intptr_t>(argument)))));
        else if (line)
            line->Detach();
        return 0;
    }
    case DTImgSelectElement: return SetCurrentElement(static_cast<CDTElement*>(argument));
    case DTImgShowCross:
    case DTImgSetCrossX:
    case DTImgSetCrossY:
    case DTImgSetCrossColor:
    case DTImgSetCrossRadiusX:
    case DTImgSetCrossRadiusY:
    // For the marker commands value is the marker's index and argument carries the new setting.
    case DTImgShowCrossText: return OnCrossCommand(code, value, reinterpret_cast<intptr_t>(argument));
    case DTImgLoadProjectAppend: return ReadProject(static_cast<const wchar_t*>(argument), true);
    case DTImgSaveProject: return WriteProject(static_cast<const wchar_t*>(argument));
    case DTImgOpenProject: return ReadProject(static_cast<const wchar_t*>(argument), false);
    default: return CDTElement::OnCommand(code, value, argument, handled);
    }
}

// Returns 1 when the selection changed. Selecting the current element again gives 0 and does not
// call the observer, which stops repeated notices.
int CDTImage::SetCurrentElement(CDTElement* element)
{
    if (element == m_pCurrent)
        return 0;
    m_pCurrent = element;
    if (m_pView && m_pView->GetObserver())
        m_pView->GetObserver()->OnElementSelected(element);
    return 1;
}

LRESULT CDTImage::ShowImage(const void* pixels, int width, int height, int pitch, const wchar_t* caption)
{
    if (!m_pView)
        return E_FAIL;
    // This record has no flip or format; OnCommand supplies 0 for both.
    DTShowImageRecord r{pixels, caption, width, height, pitch};
    return m_pView->SendCommand(this, DTImgShowImage, 0, reinterpret_cast<intptr_t>(&r));
}

LRESULT CDTImage::ShowImageTile(const wchar_t* caption, const void* pixels, int width, int height, int pitch, int tile,
                                int x, int y, int flip, int format)
{
    if (!m_pView)
        return E_FAIL;
    DTShowTileRecord r{pixels, width, height, pitch, tile, x, y, flip, caption, format};
    return m_pView->SendCommand(this, DTImgShowImageTile, 0, reinterpret_cast<intptr_t>(&r));
}

LRESULT CDTImage::SetTileLayout(int count, int width, int height)
{
    if (!m_pView)
        return E_FAIL;
    DTTileLayoutRecord r{count, width, height};
    return m_pView->SendCommand(this, DTImgSetTileLayout, 0, reinterpret_cast<intptr_t>(&r));
}

LRESULT CDTImage::SetZoom(int mode, float factor)
{
    if (!m_pView)
        return E_FAIL;
    DTZoomRecord r{mode, factor};
    return m_pView->SendCommand(this, DTImgSetZoom, 0, reinterpret_cast<intptr_t>(&r));
}

// The comparison is written this way round so that NaN is refused along with zero and negative
// values. Without a view the calibration is set directly and no shape is recomputed.
void CDTImage::SetScale(double scale)
{
    if (!(scale > 0))
        return;
    if (m_pView)
        m_pView->SendCommand(this, DTImgSetScale, 0, reinterpret_cast<intptr_t>(&scale));
    else
        m_cal.SetScale(scale);
}

void CDTImage::SetStoredScale(double scale)
{
    if (!(scale > 0))
        return;
    // The 1 leads to TakeStoredScale, where SetScale sends 0.
    if (m_pView)
        m_pView->SendCommand(this, DTImgSetScale, 1, reinterpret_cast<intptr_t>(&scale));
    else
        m_cal.TakeStoredScale(scale);
}

void CDTImage::SetMagnification(double magnification)
{
    if (!(magnification > 0))
        return;
    if (m_pView)
        m_pView->SendCommand(this, DTImgSetMagnification, 0, reinterpret_cast<intptr_t>(&magnification));
    else
        m_cal.SetMagnification(magnification);
}

int CDTImage::RemoveElement(CDTElement* element)
{
    if (!m_pView)
        return 0;
    return static_cast<int>(m_pView->SendCommand(this, DTImgRemoveElement, 0, reinterpret_cast<intptr_t>(element)));
}

void CDTImage::SelectElement(CDTElement* element)
{
    if (m_pView) {
        m_pView->SendCommand(this, DTImgSelectElement, 0, reinterpret_cast<intptr_t>(element));
        m_pView->Redraw();
    } else {
        SetCurrentElement(element);
    }
}

void CDTImage::MoveBy(int dx, int dy)
{
    // In fit mode the layout works out the origin itself, so a shift would be overwritten at once.
    if (m_nZoomMode == lensmark::kZoomFit)
        return;
    m_rcBounds.left += dx;
    m_rcBounds.top += dy;
    UpdateLayout(true);
    Changed();
}

void CDTImage::SetOrigin(int x, int y)
{
    if (m_nZoomMode == lensmark::kZoomFit)
        return;
    m_rcBounds.left = x;
    m_rcBounds.top = y;
    // Places the picture without clamping, so it may lie outside the view, and does not ask for a
    // redraw.
    UpdateLayout(false);
}

void CDTImage::Recentre()
{
    if (m_nZoomMode == lensmark::kZoomActualSize) {
        m_rcBounds.left = static_cast<int>((ViewWidth() - m_nWidth) / 2 + 0.5);
        m_rcBounds.top = static_cast<int>((ViewHeight() - m_nHeight) / 2 + 0.5);
    }
    UpdateLayout(true);
}

HRESULT CDTImage::OnLButtonDown(int keys, POINT* pt)
{
    if (!m_pView || !pt || m_nZoomMode == lensmark::kZoomFit)
        return 0;
    // Panning starts with the hand tool, or with any other tool while Ctrl is held.
    if (m_pView->GetTool() != lensmark::kToolCodeHand && !(keys & MK_CONTROL))
        return 0;
    m_pView->SetCapturedElement(this);
    m_bPanning = true;
    // Remembers where in the picture it was gripped. Pressing at x = 300 with the left edge at 100
    // stores 200; moving to 350 then puts the edge at 150. The grip stays fixed during the drag,
    // so a clamped picture follows again once the mouse comes back.
    m_ptGrab = POINT{pt->x - m_rcBounds.left, pt->y - m_rcBounds.top};
    return 0;
}

HRESULT CDTImage::OnMouseMove(int, POINT* pt)
{
    if (!m_bPanning || !pt)
        return 0;
    m_rcBounds.left = pt->x - m_ptGrab.x;
    m_rcBounds.top = pt->y - m_ptGrab.y;
    UpdateLayout(true);
    Changed();
    return 0;
}

HRESULT CDTImage::OnLButtonUp(int, POINT*)
{
    if (!m_bPanning)
        return 0;
    // Cleared before the capture is given up, so later mouse moves no longer shift the picture.
    m_bPanning = false;
    Changed();
    if (m_pView)
        m_pView->SetCapturedElement(nullptr);
    return 0;
}

// Called after a change of calibration, as the values of the shapes depend on it.
void CDTImage::RecomputeAll()
{
    for (CDTElement* child : m_children)
        if (CDTDraw* shape = dynamic_cast<CDTDraw*>(child))
            shape->Recompute();
    Changed();
    // Every value changed with the calibration: the panels show the new ones.
    if (m_pView && m_pView->GetObserver())
        m_pView->GetObserver()->OnElementChanged(-1);
}

int CDTImage::NextElementNumber() const
{
    std::vector<int> taken;
    for (CDTElement* child : m_children)
        if (const CDTDraw* shape = dynamic_cast<const CDTDraw*>(child))
            if (shape->GetType() != 0)
                taken.push_back(shape->GetIndex());
    return DTNextElementIndex(taken);
}

void CDTImage::KeepRulerLength()
{
    // The ruler that was just measured is, in the new calibration, exactly
    // as long as it was said to be; its length in centimetres must follow,
    // or a fixed-length ruler would be pulled to the old number of
    // centimetres in the new scale.
    const double pixels = RulerPixels();
    if (m_pRuler && pixels > 0)
        m_pRuler->TakeLength(static_cast<float>(m_cal.Display(pixels, DTUnitCentimetre)));
}

// Length of the ruler in picture pixels. The handles are converted from view positions first, so
// the zoom does not affect a calibration. Without a ruler of two points the result is 0.
double CDTImage::RulerPixels() const
{
    if (!m_pRuler || m_pRuler->GetPointCount() < 2)
        return 0;
    float x0, y0, x1, y1;
    const DTViewMapping m = GetMapping();
    m.ViewToImage(m_pRuler->GetHandle(0)->x(), m_pRuler->GetHandle(0)->y(), &x0, &y0);
    m.ViewToImage(m_pRuler->GetHandle(1)->x(), m_pRuler->GetHandle(1)->y(), &x1, &y1);
    return std::hypot(static_cast<double>(x1) - x0, static_cast<double>(y1) - y0);
}

int CDTImage::Calibrate(const DTCalibrationRecord& record)
{
    if (!m_pView)
        return 0;
    return static_cast<int>(m_pView->SendCommand(this, DTImgCalibrate, 0, reinterpret_cast<intptr_t>(&record)));
}

int CDTImage::CalibrateFromRuler(double length)
{
    if (!(length > 0))
        return 0;
    if (m_pView)
        return static_cast<int>(
            m_pView->SendCommand(this, DTImgCalibrateFromRuler, 0, reinterpret_cast<intptr_t>(&length)));
    int handled = 0;
    return static_cast<int>(OnCommand(DTImgCalibrateFromRuler, 0, &length, &handled));
}

void CDTImage::SetRulerLength(double length)
{
    // Stored before anything else, so CreateDeviceObjects can apply it if the ruler is not ready
    // yet. A negative length is remembered but not applied here.
    m_cal.rulerLength = length;
    m_bHasRulerLength = true;
    if (length < 0)
        return;
    int handled = 0;
    if (m_pView && m_pView->GetWindow())
        m_pView->SendCommand(this, DTImgSetRulerLength, 0, reinterpret_cast<intptr_t>(&length));
    else
        OnCommand(DTImgSetRulerLength, 0, &length, &handled);
}

void CDTImage::SetRulerUnit(int unit)
{
    int handled = 0;
    // The unit itself is sent as the argument, not its address, which is how OnCommand reads it.
    if (m_pView)
        m_pView->SendCommand(this, DTImgSetRulerUnit, 0, unit);
    else
        OnCommand(DTImgSetRulerUnit, 0, reinterpret_cast<void*>(static_cast<intptr_t>(unit)), &handled);
}

void CDTImage::CaptionLine(int line, const wchar_t* caption)
{
    CDTInfoLine* info = m_pView ? m_pView->GetInfoLine(line) : nullptr;
    // A hidden line or a null caption leaves the text unchanged.
    if (info && caption && info->IsShown())
        info->SetText(caption);
}

void CDTImage::ShowInfoLine(int line)
{
    if (m_pView)
        m_pView->SendCommand(this, DTImgInfoLine, 1, line);
}

void CDTImage::HideInfoLine(int line)
{
    if (m_pView)
        m_pView->SendCommand(this, DTImgInfoLine, 0, line);
}
