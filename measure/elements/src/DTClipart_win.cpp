/*
 * Shows a picture file as an element stretched between two corner handles. Loading copies the
 * pixels into a system-memory surface and splits the picture into cells, each a textured quad; the
 * handles then give the bounds, and the bounds place the cells. That order matters, because
 * LayoutCells reads m_rcBounds and not the handles. The scale factors and the centre in image
 * coordinates carry size and position through a change of zoom.
 */
#include "measure/elements/DTClipart.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DTTextMath.h"
#include "measure/elements/DirectUI.h"

#include <Quadrel/Image.h>

#include <cstring>
#include <cwchar>

CDTClipart::CDTClipart()
    : m_pSurface(nullptr), m_nPictureHeight(0), m_nPictureWidth(0), m_nCellsX(0), m_nCellsY(0), m_fScaleX(1.0f),
      m_fScaleY(1.0f), m_pszFile(nullptr), m_ptCentre{0, 0}
{}

CDTClipart::CDTClipart(POINT pt, const wchar_t* file) : CDTClipart()
{
    AddPoint(static_cast<float>(pt.x), static_cast<float>(pt.y));
    m_points.push_back(DTPoint{static_cast<float>(pt.x), static_cast<float>(pt.y), 0, 0xFFFFFFFFu});
    // Both handles start on the pressed point because the picture's size is not known until
    // CreateDeviceObjects has loaded it.
    m_handles.push_back(new CDTHandle(static_cast<float>(pt.x), static_cast<float>(pt.y)));
    m_handles.push_back(new CDTHandle(static_cast<float>(pt.x), static_cast<float>(pt.y)));
    SetFile(file);
}

// Only with a picture file. The picture keeps its own colours; the default
// colour gives its opacity.
CDTDraw* CDTClipart::Create(DTPress& press)
{
    const std::wstring& file = press.view.GetClipartFile();
    if (file.empty())
        return nullptr;
    // Sets the colour bytes to white and keeps the top alpha byte: 0x80123456 becomes 0x80FFFFFF.
    press.color |= 0x00FFFFFFu;
    return new CDTClipart(press.pt, file.c_str());
}

CDTClipart::~CDTClipart()
{
    ReleaseDeviceObjects();
    delete[] m_pszFile;
}

void CDTClipart::SetFile(const wchar_t* file)
{
    delete[] m_pszFile;
    m_pszFile = nullptr;
    if (!file)
        return;
    const size_t n = std::wcslen(file);
    // The element owns this copy, terminator included, and frees it in the destructor or on the
    // next SetFile.
    m_pszFile = new wchar_t[n + 1];
    std::wmemcpy(m_pszFile, file, n + 1);
}

HRESULT CDTClipart::CreateDeviceObjects()
{
    if (!m_pszFile)
        return E_INVALIDARG;
    // A clipart has no construction phase, so it counts as complete even if the picture then fails
    // to load.
    m_bComplete = 1;
    Quadrel::CImage picture;
    picture.Load(m_pszFile);
    if (!picture.IsValid() || picture.GetWidth() <= 0 || picture.GetHeight() <= 0 || m_handles.empty())
        return E_INVALIDARG;
    const int w = picture.GetWidth(), h = picture.GetHeight();
    CopyPicture(picture.GetBits(), w, h, picture.GetPitch());
    DTPointF a, b;
    // The first handle goes in as the centre of the box and comes out as one of its corners, so
    // this step expects the handles to be still together on one spot.
    DTCentredBox(m_handles[0]->x(), m_handles[0]->y(), w * m_fScaleX, h * m_fScaleY, &a, &b);
    m_handles[0]->MoveTo(a.x, a.y);
    if (m_handles.size() > 1)
        m_handles[1]->MoveTo(b.x, b.y);
    UpdateBounds();
    LayoutCells();
    Recompute();
    return 0;
}

HRESULT CDTClipart::ReleaseDeviceObjects()
{
    if (m_pSurface) {
        m_pSurface->Release();
        m_pSurface = nullptr;
    }
    DestroyCells();
    return CDTDraw::ReleaseDeviceObjects();
}

void CDTClipart::CopyPicture(const uint8_t* pixels, int width, int height, int pitch)
{
    // A new size discards the surface and makes new cells, while the same size keeps them and only
    // overwrites the pixels.
    if (width != m_nPictureWidth || height != m_nPictureHeight) {
        if (m_pSurface) {
            m_pSurface->Release();
            m_pSurface = nullptr;
        }
        m_nPictureWidth = width;
        m_nPictureHeight = height;
        CreateCells();
    }
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!m_pSurface && device && width >= 1 && height >= 1 &&
        FAILED(device->CreateOffscreenPlainSurface(static_cast<UINT>(width), static_cast<UINT>(height), D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &m_pSurface, nullptr)))
        m_pSurface = nullptr;
    D3DLOCKED_RECT lr;
    if (!m_pSurface || !pixels || FAILED(m_pSurface->LockRect(&lr, nullptr, 0)))
        return;
    // Rows are copied one at a time, 4 bytes per pixel, because the surface and the picture may
    // pad their rows differently.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + static_cast<ptrdiff_t>(y) * lr.Pitch,
                    pixels + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(width) * 4);
    m_pSurface->UnlockRect();
}

void CDTClipart::CreateCells()
{
    DTMakeCells(m_cells, m_nCellsX, m_nCellsY, m_nPictureWidth, m_nPictureHeight, this,
                m_pView ? m_pView->GetDevice() : nullptr);
    // The bounds may still predate the loaded picture at this point; CreateDeviceObjects lays the
    // cells out again after updating them.
    LayoutCells();
}

void CDTClipart::DestroyCells()
{
    m_cells.reset();
    m_nCellsX = m_nCellsY = 0;
}

void CDTClipart::LayoutCells()
{
    if (!m_cells)
        return;
    const DTRect bounds{m_rcBounds.left, m_rcBounds.top, m_rcBounds.right, m_rcBounds.bottom};
    const std::vector<DTSurfaceCell> cells =
        DTClipartCells(m_nPictureWidth, m_nPictureHeight, bounds, m_fScaleX, m_fScaleY);
    // Checking both counts keeps the loop inside the cell array even if the layout returns a
    // different number of cells.
    for (size_t i = 0; i < cells.size() && i < static_cast<size_t>(GetCellCount()); ++i)
        m_cells[i].Place(m_pView, cells[i], m_fDepth, m_clrLine);
}

void CDTClipart::UpdateGeometry(int, float, float)
{
    std::vector<DTPointF> corners;
    for (const CDTHandle* h : m_handles)
        corners.push_back(DTPointF{h->x(), h->y()});
    DTRect b{};
    const bool any = DTClipartStretch(corners, m_nPictureWidth, m_nPictureHeight, &b, &m_fScaleX, &m_fScaleY);
    // The bounds are stored even when the stretch reports false; only the cells and the stored
    // points are then left as they were.
    m_rcBounds = RECT{b.left, b.top, b.right, b.bottom};
    if (!any)
        return;
    LayoutCells();
    Recompute();
}

// The offsets are not used: the cells are placed from m_rcBounds, which must already have moved.
void CDTClipart::MoveBy(float, float) { LayoutCells(); }

void CDTClipart::MoveHandles(float dx, float dy, int rezoomed)
{
    // After a zoom the box is rebuilt round the image-space centre with unchanged scale factors,
    // so the picture follows its place in the image but keeps its size in the view.
    if (rezoomed && m_handles.size() >= 2) {
        float cx, cy;
        ImageToView(m_ptCentre.x, m_ptCentre.y, &cx, &cy);
        DTPointF a, b;
        DTCentredBox(cx, cy, m_nPictureWidth * m_fScaleX, m_nPictureHeight * m_fScaleY, &a, &b);
        m_handles[0]->MoveTo(a.x, a.y);
        m_handles[1]->MoveTo(b.x, b.y);
    } else {
        for (CDTHandle* h : m_handles)
            h->MoveTo(h->x() + dx, h->y() + dy);
    }
    UpdateBounds();
    if (m_handles.empty())
        return;
    LayoutCells();
}

void CDTClipart::Recompute()
{
    // Stores the centre and the two corners in image coordinates; MoveHandles needs the centre to
    // find the place again after a zoom.
    ViewToImage((m_rcBounds.left + m_rcBounds.right) / 2.0f, (m_rcBounds.top + m_rcBounds.bottom) / 2.0f, &m_ptCentre.x,
                &m_ptCentre.y);
    for (size_t i = 0; i < 2 && i < m_handles.size() && i < m_points.size(); ++i)
        ViewToImage(m_handles[i]->x(), m_handles[i]->y(), &m_points[i].x, &m_points[i].y);
}

void CDTClipart::CreateHandles()
{
    for (CDTHandle* h : m_handles)
        delete h;
    m_handles.clear();
    for (const DTPoint& p : m_points)
        m_handles.push_back(new CDTHandle(p.x, p.y));
    if (m_points.empty())
        return;
    // Both handles collapse onto the first point's place in the view, the state
    // CreateDeviceObjects expects before it spreads them.
    float vx, vy;
    ImageToView(m_points[0].x, m_points[0].y, &vx, &vy);
    m_handles[0]->MoveTo(vx, vy);
    if (m_handles.size() > 1)
        m_handles[1]->MoveTo(vx, vy);
}

void CDTClipart::RecolorVertices()
{
    for (int i = 0; i < GetCellCount(); ++i)
        m_cells[static_cast<size_t>(i)].Recolor(m_clrLine);
}

HRESULT CDTClipart::Draw()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device)
        return 0;
    if (m_pSurface && m_pView->GetTileTexture()) {
        // The picture's own colours; its alpha blended with the line
        // colour's, which carries the opacity.
        device->SetTexture(0, m_pView->GetTileTexture());
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // The current alpha weighs the texture's alpha against itself: with a line alpha of 0.5
        // and an opaque texel the result is 1 * 0.5 + 0.5 * 0.5 = 0.75.
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_BLENDCURRENTALPHA);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device->SetFVF(DTCellQuadFvf);
        for (int i = 0; i < GetCellCount(); ++i)
            m_cells[static_cast<size_t>(i)].Draw(m_pView, m_pSurface);
    }
    // Unbinds the tile texture and takes alpha from the vertex colour, so the handles do not
    // inherit the picture's blending.
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    DrawHandles();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    return 0;
}
