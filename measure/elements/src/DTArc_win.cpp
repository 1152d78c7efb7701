// The arc element: the part of the fitted circle from the first point, in
// the increasing-angle direction, to the farthest point, closed by the two
// radii, with the radius and the arc length.
#include "measure/elements/DTCircle.h"

#include "measure/elements/DTCircleMath.h"
#include "measure/geometry/PArc.h"
#include "measure/geometry/PPath.h"

#include <memory>

namespace {

const double Pi = 3.141592653589793;

struct PathDeleter {
    void operator()(PPath* p) const { DestroyPath(p); }
};
struct PolygonDeleter {
    void operator()(PPolygon* p) const { DestroyPolygon(p); }
};

}  // namespace

double CDTArc::PointAngle(double cx, double cy, double x, double y) { return DTPointAngle(cx, cy, x, y); }

void CDTArc::GetArcAngles(double* start, double* end) const
{
    DTArcAngles(DTPointF{m_ptCentre.x, m_ptCentre.y}, HandleCentres(), start, end);
}

void CDTArc::BuildGeometry()
{
    if (m_handles.size() < 3)
        return;
    ResetGeometry();
    if (!m_bFitted)
        return;
    double start = 0, end = 0;
    GetArcAngles(&start, &end);
    const double cx = m_ptCentre.x, cy = m_ptCentre.y;
    PArc arc;
    arc.Init(cx, cy, m_fRadius, m_fRadius, start, end);
    arc.Rewind();
    if (m_bSolid) {
        std::unique_ptr<PPolygon, PolygonDeleter> sector(CreatePolygon());
        if (!sector)
            return;
        sector->StartNewPath();
        sector->MoveTo(cx, cy);
        sector->JoinPath(arc);
        sector->LineTo(cx, cy);
        TakeTriangles(sector.get());
    } else if (m_nPenWeight <= 1) {
        // End point, centre, start point and along the arc back to the end.
        DTPointF last{0, 0};
        CountVertices(arc, &last);
        TakeHairline(arc, {last, DTPointF{m_ptCentre.x, m_ptCentre.y}});
    } else {
        std::unique_ptr<PPath, PathDeleter> outline(CreatePath());
        if (!outline)
            return;
        outline->StartNewPath();
        outline->MoveTo(cx, cy);
        outline->JoinPath(arc);
        outline->LineTo(cx, cy);
        outline->SetLineCap(2);
        outline->SetLineJoin(2);
        outline->SetWidth(m_nPenWeight);
        TakeTriangles(outline.get());
    }
}

void CDTArc::ComputeValue()
{
    float r = 0;
    // The length runs around the handles' fitted centre: without a fit of
    // the handles there is no arc to measure either.
    if (!FitPoints(&r) || (m_handles.size() >= 3 && !m_bFitted)) {
        m_dRadius = 0;
        DTFormatUndefined(m_szValue, 256);
        return;
    }
    const double R = ToUnit(r);
    m_dRadius = R;
    double start = 0, end = 0;
    GetArcAngles(&start, &end);
    double sweep = end - start;
    if (sweep < 0)
        sweep += 2 * Pi;
    DTFormatArcValue(m_szValue, 256, R, sweep * R, ShownUnit());
}

void CDTArc::FormatValue(wchar_t* buffer, int size)
{
    ComputeValue();
    CopyValue(buffer, size);
}
