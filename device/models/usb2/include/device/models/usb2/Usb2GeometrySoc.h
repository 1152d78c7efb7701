#pragma once
// Transfer geometry of the USB 2 models whose sensors process the picture
// themselves: the two-byte frames of the byte-register sensors and the
// skipped and binned frames of the paged-register sensors. Free of Windows
// headers so that the native sanitizer build checks it.

#include "Usb2Geometry.h"

namespace mirel {

// Two bytes a pixel, no blanking: the region shrunk by the subsampling
// codes of both directions.
struct Usb2TwoByteFrame {
    int width = 0;
    int height = 0;
    Usb2FrameGeometry geometry;
};
Usb2TwoByteFrame TwoByteFrame(int roiWidth, int roiHeight, int codeX, int codeY);

// The 1600x1200 paged sensor: readout-mode bits 7-0 that skip rows and
// columns for a subsampling code (0 for none), and the frame of a w x h
// output with its fixed horizontal blanking.
constexpr int kPaged1600Blanking = 162;
int Paged1600SkipBits(int code);
Usb2FrameGeometry Paged1600Geometry(int width, int height);

// The 1668x1248 paged sensor bins by 2 or 4 for codes 1 and 2; its readout
// mode carries the factor in bits 5-2.
struct Paged1668Binning {
    int factor = 1;
    int bits = 0;
};
Paged1668Binning Paged1668BinningOf(int code);
Usb2FrameGeometry Paged1668Geometry(int factor, int width, int height);

}  // namespace mirel
