/*
 * Draws a two-line cross marker at a picture position, with a caption built from its index and
 * coordinates. Init binds it to an image and that image's view; before that, Draw and the text
 * updates return early and SetX and SetY only store the value. The position is kept in picture
 * pixels and mapped to the view on every Draw, but the caption moves only when UpdateLabelPosition
 * runs, so a change of zoom or origin needs that call.
 */
#include "measure/elements/DTCross.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"

namespace {

const DWORD LineFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
const uint32_t Grey = 0xBF808080u;
const int CaptionSize = 12;
// DrawPrimitiveUP gets this size as its stride and LineFvf describes the same bytes: three floats
// and a 32-bit colour, 12 + 4 = 16.
static_assert(sizeof(CDTCross::Vertex) == 16, "marker vertex layout");

}  // namespace

CDTCross::CDTCross()
    : m_bShow(0), m_nRadiusX(15), m_nRadiusY(15), m_bShowText(1), m_pView(nullptr), m_pImage(nullptr), m_x(1), m_y(1),
      m_clr(Grey), m_line(), m_szText(), m_nIndex(0)
{
    m_line[0].color = m_line[1].color = Grey;
}

void CDTCross::Init(CDTImage* image, int index)
{
    m_pView = image ? image->GetView() : nullptr;
    m_pImage = image;
    m_nIndex = index;
    // An empty font file name is handed to the label as null, not as an empty string.
    const std::wstring font = m_pView ? m_pView->GetFontFile() : std::wstring();
    m_label.Create(m_pView, font.empty() ? nullptr : font.c_str(), m_clr, CaptionSize);
    UpdateText();
}

void CDTCross::RefreshFont()
{
    if (!m_pView)
        return;
    const std::wstring font = m_pView->GetFontFile();
    // The label is created anew, so UpdateText follows to give it its text and position again.
    m_label.Create(m_pView, font.empty() ? nullptr : font.c_str(), m_clr, CaptionSize);
    UpdateText();
}

void CDTCross::UpdateText()
{
    if (!m_pImage)
        return;
    DTCrossCaption(m_szText, sizeof m_szText / sizeof m_szText[0], m_nIndex, m_x, m_y);
    m_label.SetText(m_szText);
    UpdateLabelPosition();
}

void CDTCross::UpdateLabelPosition()
{
    if (!m_pImage)
        return;
    int x = 0, y = 0;
    DTCrossCaptionPosition(m_pImage->GetOriginX(), m_pImage->GetOriginY(), m_pImage->GetZoom(), m_x, m_y, &x, &y);
    m_label.SetPosition(x, y);
}

void CDTCross::SetX(uint32_t x)
{
    m_x = x;
    UpdateText();
}

void CDTCross::SetY(uint32_t y)
{
    m_y = y;
    UpdateText();
}

void CDTCross::SetColor(uint32_t color)
{
    m_clr = color;
    m_line[0].color = m_line[1].color = color;
    m_label.SetColor(color);
}

void CDTCross::ReleaseDeviceObjects() { m_label.Release(); }

void CDTCross::DrawLine(float x0, float y0, float x1, float y1)
{
    D3DVECTOR a, b;
    // The line format holds untransformed coordinates, so both ends go from view pixels to world
    // space at depth 0 first.
    m_pView->ViewToWorld(&a, x0, y0, 0.0f);
    m_pView->ViewToWorld(&b, x1, y1, 0.0f);
    m_line[0].x = a.x;
    m_line[0].y = a.y;
    m_line[0].z = a.z;
    m_line[1].x = b.x;
    m_line[1].y = b.y;
    m_line[1].z = b.z;
    m_pView->GetDevice()->DrawPrimitiveUP(D3DPT_LINELIST, 1, m_line, sizeof(Vertex));
}

HRESULT CDTCross::Draw()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device || !m_pImage || !m_bShow)
        return 0;
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetFVF(LineFvf);
    // The arm ends are worked out in picture pixels and mapped afterwards, so the cross grows and
    // shrinks with the zoom.
    const DTCrossArms arms = DTCrossArmEnds(m_x, m_y, m_nRadiusX, m_nRadiusY);
    const float x = static_cast<float>(m_pImage->ImageToViewX(static_cast<int>(m_x)));
    const float y = static_cast<float>(m_pImage->ImageToViewY(static_cast<int>(m_y)));
    const float top = static_cast<float>(m_pImage->ImageToViewY(arms.top));
    const float bottom = static_cast<float>(m_pImage->ImageToViewY(arms.bottom));
    const float left = static_cast<float>(m_pImage->ImageToViewX(arms.left));
    const float right = static_cast<float>(m_pImage->ImageToViewX(arms.right));
    DrawLine(x, top, x, bottom);
    DrawLine(left, y, right, y);
    // The colour stage goes back to its first argument before the caption is drawn.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    if (m_bShowText)
        m_label.Draw();
    return 0;
}
