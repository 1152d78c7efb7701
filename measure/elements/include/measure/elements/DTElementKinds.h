// Every kind of measurement element in one row, made from its line in
// ElementKindRows.h: the number it is stored under (project files hold it,
// and it is also the measuring view's tool code that draws it:
// lensmark::ToolCode), the settings panel its selection opens, the skin text
// that names new elements of it, how a press with its tool makes one and how
// a project file's record of it is made into an element.
//
// Adding a kind: its line in ElementKindRows.h, and its own files.
#pragma once

#include "measure/settings/ProgramCodes.h"

#include <algorithm>

class CDTDraw;
struct DTPress;

struct DTElementKind {
    int kind;                      // lensmark::ToolCode
    int panel;                     // lensmark::PanelId
    const wchar_t* prefix;         // the skin text naming new elements; null for none
    CDTDraw* (*create)(DTPress&);  // the element a press makes; null for none
    CDTDraw* (*make)();            // the element a project record becomes; null for none
};

// The row of a kind; null for a number no element has.
const DTElementKind* DTFindElementKind(int kind);

// The kinds, in the order of their numbers, and how many there are.
extern const DTElementKind DTElementKinds[];
extern const int DTElementKindCount;

// The number a new kind takes: the first that is neither a kind nor a tool.
// Every kind is below it.
constexpr int DTNextElementKind = std::max({
#define LENSMARK_ELEMENT_KIND(Name, number, ...) number + 1,
#include "measure/settings/ElementKindRows.h"
#undef LENSMARK_ELEMENT_KIND
    lensmark::kToolCodeRegion + 1});
