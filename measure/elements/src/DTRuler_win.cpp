/*
 * Keeps a two-ended ruler in two coordinate systems: the handles hold its ends in the view,
 * m_points the same ends in the image. Recompute goes from handles to points and on to length,
 * text, geometry and label, while CreateHandles goes from points back to handles. With a fixed
 * length, Recompute first has SetLength pull the second end to the wanted distance. Lengths are
 * kept in centimetres and depend on the image's calibration.
 */
#include "measure/elements/DTDraw.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DTMeasure.h"
#include "measure/elements/DirectUI.h"

#include <cmath>

CDTRuler::CDTRuler() : m_fLength(0.0f), m_bFixedLength(true)
{
    m_bVisible = 0;  // shown by the view's ruler panel
    m_nType = 0;
}

CDTRuler::~CDTRuler() = default;

HRESULT CDTRuler::CreateDeviceObjects()
{
    if (m_pView) {
        m_clrLine = m_pView->m_clrRuler;
        m_clrText = m_pView->m_clrRulerText;
        m_nTextSize = m_pView->m_nRulerTextSize;
        m_nPenWeight = m_pView->m_nRulerPenWeight;
        // The ruler is made by its image, not by the factory, so it takes
        // the view's font here.
        if (!m_pView->GetFontFile().empty())
            SetFont(m_pView->GetFontFile().c_str());
    }
    CreateLabel(false);
    m_points.clear();
    AddPoint(100, 100);
    AddPoint(300, 100);
    for (CDTHandle* h : m_handles)
        delete h;
    m_handles.clear();
    m_handles.push_back(new CDTHandle(100, 100));
    m_handles.push_back(new CDTHandle(300, 100));
    Recompute();
    return 0;
}

HRESULT CDTRuler::ReleaseDeviceObjects()
{
    m_ticks.clear();
    ReleaseBuffer();
    return CDTDraw::ReleaseDeviceObjects();
}

HRESULT CDTRuler::RestoreDeviceObjects()
{
    ShiftBuffer(0, 0);
    Recompute();
    return 0;
}

void CDTRuler::Build()
{
    if (m_handles.size() < 2)
        return;
    const DTPointF h0{m_handles[0]->x(), m_handles[0]->y()};
    const DTPointF h1{m_handles[1]->x(), m_handles[1]->y()};
    double len = 0;
    // This length is in image pixels, while h0 and h1 are view positions; the tick geometry is
    // given both.
    if (m_points.size() >= 2)
        len = std::hypot(static_cast<double>(m_points[1].x) - m_points[0].x,
                         static_cast<double>(m_points[1].y) - m_points[0].y);
    const DTRulerTicks ticks = DTRulerGeometry(h0, h1, len, m_nPenWeight);
    m_ticks = ticks.inner;
    std::vector<std::vector<DTPointF>> runs;
    if (m_nPenWeight < 2)
        runs = {{ticks.endA, h0}, {h0, h1}, {h1, ticks.endB}};
    else
        runs = {{ticks.endA, h0, h1, ticks.endB}};
    // Inner ticks come as pairs of points, each pair a run of its own.
    for (size_t i = 0; i + 1 < m_ticks.size(); i += 2)
        runs.push_back({m_ticks[i], m_ticks[i + 1]});
    BuildBuffer(runs, true);
}

HRESULT CDTRuler::Draw()
{
    if (!m_pVertexBuffer)
        return 0;
    DrawBuffer(true);
    DrawLabel();
    if (m_bHover)
        DrawHandles();
    return 0;
}

void CDTRuler::UpdateGeometry(int, float, float) { Build(); }

// Shifts the built buffer and the ticks along with it instead of rebuilding; the handles and image
// points are not touched here.
void CDTRuler::MoveBy(float dx, float dy)
{
    if (m_pVertexBuffer && m_nVertices)
        ShiftBuffer(dx, dy);
    for (DTPointF& t : m_ticks) {
        t.x += dx;
        t.y += dy;
    }
}

// The ruler keeps its place on the screen when the picture pans or zooms.
void CDTRuler::MoveHandles(float, float, int) { Recompute(); }

void CDTRuler::SetLength(float length)
{
    // Kept even when there are no handles or no image yet, so that a later Recompute of a
    // fixed-length ruler can still apply it.
    m_fLength = length;
    if (m_handles.size() < 2 || !m_pImage)
        return;
    const DTCalibration& cal = m_pImage->GetCalibration();
    const double L = DTRulerPixelLength(length, cal.scale, cal.magnification);
    // The pull is done in image coordinates because L counts image pixels. Only the second end is
    // moved; the first stays where it is.
    DTPointF p0, p1;
    ViewToImage(m_handles[0]->x(), m_handles[0]->y(), &p0.x, &p0.y);
    ViewToImage(m_handles[1]->x(), m_handles[1]->y(), &p1.x, &p1.y);
    if (!DTRulerPullEnd(p0, &p1, L))
        return;
    float vx, vy;
    ImageToView(p1.x, p1.y, &vx, &vy);
    SetPoint(1, vx, vy);
}

double CDTRuler::GetPixelLength() const
{
    DTCalibration cal;
    if (m_pImage)
        cal = m_pImage->GetCalibration();
    const double L = DTRulerPixelLength(m_fLength, cal.scale, cal.magnification);
    // Without a positive length the result is 200, the distance between the two starting points.
    return L > 0 ? L : 200.0;
}

void CDTRuler::PlaceForCalibration()
{
    // Free first: a fixed-length ruler would pull its end back to a length
    // that may be a few pixels on an uncalibrated picture.
    m_bFixedLength = false;
    if (!m_pImage || m_points.size() < 2)
        return;
    DTPointF p0{m_points[0].x, m_points[0].y}, p1{m_points[1].x, m_points[1].y};
    if (DTRulerPlaceForCalibration(&p0, &p1, static_cast<float>(m_pImage->GetWidth()),
                                   static_cast<float>(m_pImage->GetHeight()), m_pImage->GetMapping().zoom)) {
        // The handles must follow the new points before Recompute runs, since it reads the handles
        // and would put the old ends back.
        SetImagePoint(0, p0.x, p0.y);
        SetImagePoint(1, p1.x, p1.y);
        CreateHandles();
    }
    Recompute();
}

// Changes the stored point alone: handles, geometry and value stay as they were until the caller
// runs CreateHandles and Recompute. An index outside the stored points is ignored.
void CDTRuler::SetImagePoint(int index, float x, float y)
{
    if (index < 0 || static_cast<size_t>(index) >= m_points.size())
        return;
    m_points[static_cast<size_t>(index)].x = x;
    m_points[static_cast<size_t>(index)].y = y;
}

double CDTRuler::MeasureLength() const
{
    if (m_points.size() < 2)
        return 0;
    const double d = std::hypot(static_cast<double>(m_points[1].x) - m_points[0].x,
                                static_cast<double>(m_points[1].y) - m_points[0].y);
    DTCalibration cal;
    if (m_pImage)
        cal = m_pImage->GetCalibration();
    // The scale is centimetres per pixel: 200 pixels at 0.01 make 2 cm, and a magnification of 4
    // turns that into 0.5 cm. A magnification near zero is left out to avoid the division.
    double v = d * cal.scale;
    if (!IsNearZero(cal.magnification))
        v /= cal.magnification;
    return v;
}

void CDTRuler::Recompute()
{
    if (m_handles.size() < 2)
        return;
    // A fixed length of zero means no length was given yet; pulling the bar
    // to it would fold the ruler onto its first point.
    if (m_bFixedLength && m_fLength > 0)
        SetLength(m_fLength);
    // Writes to both points without checking their count, so m_points must already hold two.
    for (size_t i = 0; i < 2; ++i)
        ViewToImage(m_handles[i]->x(), m_handles[i]->y(), &m_points[i].x, &m_points[i].y);
    UpdateBounds();
    // Measured again after any pull, so the length matches the ends as they now stand. For a free
    // ruler this is where a moved handle or a new calibration changes the length.
    m_fLength = static_cast<float>(MeasureLength());
    const int unit = ShownUnit();
    // Pixels are taken straight from the points, without calibration; other units are converted
    // from the centimetre length.
    m_dValue = unit == DTUnitPixel ? std::hypot(static_cast<double>(m_points[1].x) - m_points[0].x,
                                                static_cast<double>(m_points[1].y) - m_points[0].y)
                                   : FromCentimetres(m_nUnit, m_fLength);
    DTFormatValue(m_szValue, 256, m_dValue, unit);
    if (m_szValue[0])
        m_label.SetText(m_szValue);
    Build();
    PlaceLabel();
}

// Moves the two existing handles onto the image points and makes none, so without handles it does
// nothing. The length and label text are not refreshed; that takes a Recompute.
void CDTRuler::CreateHandles()
{
    if (m_handles.size() < 2 || m_points.size() < 2)
        return;
    for (size_t i = 0; i < 2; ++i) {
        float vx, vy;
        ImageToView(m_points[i].x, m_points[i].y, &vx, &vy);
        m_handles[i]->MoveTo(vx, vy);
    }
    Build();
}

void CDTRuler::RecolorVertices() { RecolorBuffer(); }

void CDTRuler::ReleaseVertices()
{
    if (m_pVertexBuffer && m_nVertices)
        Build();
}
