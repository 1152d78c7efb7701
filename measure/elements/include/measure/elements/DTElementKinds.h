// Every kind of measurement element in one row: the number it is stored
// under (project files hold it, and it is also the measuring view's tool
// code that draws it: lensmark::ToolCode), the settings panel its selection
// opens, the skin text that names new elements of it, and how a project
// file's record of it is made into an element.
//
// Adding a kind: a new enumerator in lensmark::ToolCode taking
// DTNextElementKind (13 to 15 are the tools that draw nothing), its row
// here, and DTNextElementKind raised by one.
#pragma once

#include "measure/settings/ProgramCodes.h"

class CDTDraw;

struct DTElementKind {
    int kind;               // lensmark::ToolCode
    int panel;              // lensmark::PanelId
    const wchar_t* prefix;  // the skin text naming new elements; null for none
    CDTDraw* (*make)();     // the element a project record becomes; null for none
};

// The row of a kind; null for a number no element has.
const DTElementKind* DTFindElementKind(int kind);

// The kinds, in the order of their numbers, and how many there are.
extern const DTElementKind DTElementKinds[];
extern const int DTElementKindCount;

// The number a new kind takes: the first that is neither a kind nor a tool.
// Every kind is below it.
constexpr int DTNextElementKind = 16;
static_assert(DTNextElementKind > lensmark::kToolCodeRegion, "a new kind takes no tool's number");
