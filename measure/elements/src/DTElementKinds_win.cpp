#include "measure/elements/DTElementKinds.h"

#include "measure/elements/DTAngle.h"
#include "measure/elements/DTCircle.h"
#include "measure/elements/DTClipart.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTFigure.h"
#include "measure/elements/DTPoints.h"
#include "measure/elements/DTText.h"

namespace {

template <class Element>
CDTDraw* Make()
{
    return new Element();
}

}  // namespace

using namespace lensmark;

// The ruler is the image's own, never a record of the file. An arc shows
// the circle's panel.
const DTElementKind DTElementKinds[] = {
    {kToolCodeRuler, kPanelRuler, nullptr, nullptr},
    {kToolCodeLength, kPanelLength, L"Length", Make<CDTLine>},
    {kToolCodeAngle, kPanelAngle, L"Angle", Make<CDTAngle>},
    {kToolCodeDistance, kPanelDistance, L"Distance", Make<CDTDistance>},
    {kToolCodePoints, kPanelPoints, L"PointDistance", Make<CDTPoints>},
    {kToolCodeCurve, kPanelCurve, L"Curve", Make<CDTCurve>},
    {kToolCodeCircle, kPanelCircle, L"Circle", Make<CDTCircle>},
    {kToolCodeArc, kPanelCircle, L"Arc", Make<CDTArc>},
    {kToolCodeEllipse, kPanelEllipse, L"Ellipse", Make<CDTEllipse>},
    {kToolCodeRectangle, kPanelRectangle, L"Rectangle", Make<CDTRectangle>},
    {kToolCodeArea, kPanelArea, L"Area", Make<CDTArea>},
    {kToolCodeClipart, kPanelClipart, L"Clipart", Make<CDTClipart>},
    {kToolCodeText, kPanelText, L"Text", Make<CDTText>},
};
const int DTElementKindCount = static_cast<int>(sizeof(DTElementKinds) / sizeof(DTElementKinds[0]));

const DTElementKind* DTFindElementKind(int kind)
{
    for (const DTElementKind& row : DTElementKinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}
