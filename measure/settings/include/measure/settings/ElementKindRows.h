// Every kind of measurement element, one row each, in the order of their
// numbers. The file is a list, no header: a reader defines
// LENSMARK_ELEMENT_KIND to take the columns it needs, includes the file and
// undefines the macro again. It names the program codes' tool codes
// (lensmark::kToolCode<Name>), the tool bar's buttons and panels (the panels'
// BodyMath), the element factory's names and drag points (DTShapeMath) and
// each kind's element, made by a press with its tool and from a project
// record (DTElementKinds_win.cpp).
//
//   Name     the kind's name: lensmark::kToolCode<Name>
//   number   what project files store for it, and the measuring view's tool
//            code that draws it; 13 to 15 are the tools that draw nothing
//   Element  its class in measure/elements, with Element::Create making one
//            at a press and a default constructor for project records;
//            void for the ruler, the image's own
//   panel    the settings panel (lensmark::PanelId) its selection opens; the
//            tool button shows it too, unless an earlier kind's panel it is
//   button   the tool bar's button (its CommandID in the skin) that picks it
//   drag     the handle that follows the pointer after the press, -1 none
//   name     what new elements are named when the skin gives no prefix
//   prefix   the skin text naming new elements; null for none
//
// Adding a kind: its row here, at the next number, and its own files.

LENSMARK_ELEMENT_KIND(Ruler, 0, void, kPanelRuler, 7, -1, nullptr, nullptr)
LENSMARK_ELEMENT_KIND(Length, 1, CDTLine, kPanelLength, 8, 2, "length", L"Length")
LENSMARK_ELEMENT_KIND(Angle, 2, CDTAngle, kPanelAngle, 9, -1, "angle", L"Angle")
LENSMARK_ELEMENT_KIND(Distance, 3, CDTDistance, kPanelDistance, 10, 1, "distance", L"Distance")
LENSMARK_ELEMENT_KIND(Points, 4, CDTPoints, kPanelPoints, 11, -1, "distance", L"PointDistance")
LENSMARK_ELEMENT_KIND(Curve, 5, CDTCurve, kPanelCurve, 12, 2, "curve", L"Curve")
LENSMARK_ELEMENT_KIND(Circle, 6, CDTCircle, kPanelCircle, 13, -1, "circle", L"Circle")
LENSMARK_ELEMENT_KIND(Arc, 7, CDTArc, kPanelCircle, 30, -1, "arc", L"Arc")
LENSMARK_ELEMENT_KIND(Ellipse, 8, CDTEllipse, kPanelEllipse, 14, 1, "ellipse", L"Ellipse")
LENSMARK_ELEMENT_KIND(Rectangle, 9, CDTRectangle, kPanelRectangle, 15, 1, "rectangle", L"Rectangle")
LENSMARK_ELEMENT_KIND(Area, 10, CDTArea, kPanelArea, 16, 2, "area", L"Area")
LENSMARK_ELEMENT_KIND(Clipart, 11, CDTClipart, kPanelClipart, 18, -1, "clipart", L"Clipart")
LENSMARK_ELEMENT_KIND(Text, 12, CDTText, kPanelText, 17, -1, "text", L"Text")
