#pragma once
// The numbers the program's windows hand each other and store: the settings
// panels by identifier, the measuring view's tool codes, an image's zoom
// modes and the unit codes of stored lengths.

namespace lensmark {

// The settings host's panels, by the CommandID of their placeholders in the
// skin; the image strip and the image tool bar follow them.
enum PanelId : int {
    kPanelRuler = 100,
    kPanelLength = 101,
    kPanelAngle = 102,
    kPanelDistance = 103,
    kPanelPoints = 104,
    kPanelCurve = 105,
    kPanelCircle = 106,
    kPanelEllipse = 107,
    kPanelRectangle = 108,
    kPanelArea = 109,
    kPanelClipart = 110,
    kPanelText = 111,
    kPanelGrid = 112,
    kPanelGlobal = 113,
    kPanelAwb = 114,
    kPanelCamera = 115,
    kPanelZoom = 116,
    kPanelVertex = 117,
    kPanelEffect = 118,
    kPanelImageList = 119,
    kPanelImageTool = 120,
};

// A measurement element's kind, which is also the measuring view's tool code
// that draws it (one row each in ElementKindRows.h); the view has three tools
// more that draw nothing.
enum ToolCode : int {
#define LENSMARK_ELEMENT_KIND(Name, number, ...) kToolCode##Name = number,
#include "ElementKindRows.h"
#undef LENSMARK_ELEMENT_KIND
    kToolCodePointer = 13,  // the view's tool at start
    kToolCodeHand = 14,
    kToolCodeRegion = 15,
};

// How an image sits in its view.
enum ZoomMode : int {
    kZoomFit = 0,         // fitted into the view, following its size
    kZoomActualSize = 1,  // one picture pixel a screen pixel, centred
    kZoomFree = 2,        // the factor the user chose
};

}  // namespace lensmark

// The unit of every stored length: an element's value, the calibration
// ruler's real length, a stored ruler of the configuration and the
// configured default of each measuring tool carry one of these codes beside
// the number. Centimetres are the base of every conversion.
enum DTUnit {
    DTUnitCentimetre = 0,
    DTUnitMillimetre = 1,
    DTUnitMicrometre = 2,
    DTUnitInch = 3,
    DTUnitMil = 4,
    DTUnitDecimalDegree = 5,  // angle elements only
    DTUnitDegreeMinSec = 6,   // angle elements only
    // What lengths are shown in while the picture is not calibrated: its
    // own pixels. Never stored with an element.
    DTUnitPixel = 7
};
