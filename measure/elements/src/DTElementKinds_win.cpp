#include "measure/elements/DTElementKinds.h"

#include "measure/elements/DTAngle.h"
#include "measure/elements/DTCircle.h"
#include "measure/elements/DTClipart.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTFigure.h"
#include "measure/elements/DTPoints.h"
#include "measure/elements/DTText.h"

namespace {

// How a row's element is made: by its class's Create at a press, by its
// default constructor from a project record. The ruler (void) is the image's
// own, made by neither.
template <class Element>
struct Makers {
    static CDTDraw* Make() { return new Element(); }
    static constexpr CDTDraw* (*create)(DTPress&) = &Element::Create;
    static constexpr CDTDraw* (*make)() = &Make;
};

template <>
struct Makers<void> {
    static constexpr CDTDraw* (*create)(DTPress&) = nullptr;
    static constexpr CDTDraw* (*make)() = nullptr;
};

}  // namespace

using namespace lensmark;

const DTElementKind DTElementKinds[] = {
#define LENSMARK_ELEMENT_KIND(Name, number, Element, panel, button, drag, name, prefix)                                \
    {number, panel, prefix, Makers<Element>::create, Makers<Element>::make},
#include "measure/settings/ElementKindRows.h"
#undef LENSMARK_ELEMENT_KIND
};
const int DTElementKindCount = static_cast<int>(sizeof(DTElementKinds) / sizeof(DTElementKinds[0]));

const DTElementKind* DTFindElementKind(int kind)
{
    for (const DTElementKind& row : DTElementKinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}
