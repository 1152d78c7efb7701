#pragma once
// Line timing and transfer geometry of the USB 2 models whose sensors have
// 16-bit register addresses. Free of Windows headers so that the native
// sanitizer build checks it.

#include "Usb2Geometry.h"

namespace mirel {

// The 3856x2764 sensor: the line length for a subsampling code and an
// output width. Narrow binned lines grow as the width shrinks, which keeps
// the line time the binning needs.
int Sensor4MLineLength(int code, int width);
// Its frame: two lines and five samples of lead-in.
Usb2FrameGeometry Sensor4MGeometry(int lineLength, int height);
// Its readout mode for a subsampling code, with the mirror bits of the
// records kept.
int Sensor4MReadoutMode(int code, bool horMirror, bool verMirror);

// The 3488x2616 sensor: half the line length register for a subsampling
// code, a window of width W and an output width w.
int Sensor3488LineLength(int code, int W, int w);
Usb2FrameGeometry Sensor3488Geometry(int lineLength, int height);

// A 16-bit exposure register: a longer exposure is held at the longest the
// register reaches, never wrapped into a short one.
int WideExposure(int lines);
// Q043's line-timing register for an exposure at window width W.
int Sensor4MExposureTiming(int lines, int W);

}  // namespace mirel

namespace mirel {

// The 4384x3288 sensor: a narrow window still reads lines of at least 1224
// samples, each with 312 of blanking; the picture follows five samples of
// lead-in.
int Sensor4384OutputWidth(int width);
Usb2FrameGeometry Sensor4384Geometry(int lineLength, int height);

}  // namespace mirel
