#pragma once
// Arithmetic of the FX3 camera models: the region a binned frame reports,
// frame buffer sizes, the Bayer phase of a delivered frame and the steps of
// the automatic exposure that runs in the frame read. Free of Windows
// headers so that the native sanitizer build checks it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/models/common/MirelModelMath.h"

namespace mirel {

// How much a binning mode shrinks the reported width and height.
int Fx3BinningDivisor(int mode);

// Bytes of each frame buffer for a window: two bytes a sample with a
// margin of 128 lines and columns, raised to a multiple of 8192.
int64_t Fx3FrameBufferSize(int width, int height);

// The phase of a frame that the sensor reads mirrored: an odd first row and
// a vertical flip of an even height change the row phase, a horizontal flip
// of an even width the column phase.
int Fx3ComputeBayerMode(int basePhase, const BayerWindow& window);

// The mean of the centre ninth of a frame of `height` lines of `width`
// bytes: the rows from height/3 and the bytes from width/3 of each, a third
// of each extent, truncated. 0 for a frame too small to have a centre.
int Fx3CentreMean(const uint8_t* frame, int width, int height);

struct Fx3AeSteps {
    int shutter;
    int gain;
};

// The exposure and gain steps for a distance from the target; zero steps
// inside the dead band of 3.
Fx3AeSteps Fx3AeStepsFor(int distance);

struct Fx3AeLimits {
    int shutterMin;
    int shutterMax;
    int gainMin;
    int gainMax;
};

// What one round of the loop changes: at most one setting, exposure first.
struct Fx3AeChange {
    enum Kind { kNone, kShutter, kGain } kind = kNone;
    int value = 0;
};

Fx3AeChange Fx3AutoExposureStep(int mean, int target, int shutter, int gain, bool aec, bool agc,
                                const Fx3AeLimits& limits);

// The same loop with a dead band and step table of its own.
Fx3AeChange Fx3AutoExposureStep(int mean, int target, int shutter, int gain, bool aec, bool agc,
                                const Fx3AeLimits& limits, int deadBand, Fx3AeSteps (*steps)(int distance));

// The finer steps of the 1280 x 728 camera; zero steps inside its dead band
// of 5.
Fx3AeSteps Fx3FineAeStepsFor(int distance);

// The window of the sensors with 16-bit registers and values: the area
// behind 24 dark columns and 4 dark rows, binned in the sensor by the read
// mode, with the line and frame lengths that the output size needs.
struct Fx3Sensor16Window {
    int columnStart, columnEnd, rowStart, rowEnd;
    int outputWidth, outputHeight;
    int lineLength, frameLength;
    int readMode;
};

// `width` and `height` are the undivided region, `binning` the mode and
// `readMode` the read-mode register as read.
Fx3Sensor16Window Fx3Sensor16WindowFor(int x, int y, int width, int height, int binning, int readMode);

// One command of the command-processor camera: the frame length, a fixed
// preamble, category `category` and 16-bit `address` twice, `count` (1, 2
// or 4) data bytes of `value` least significant first, and the sum of all
// bytes before it modulo 256. Empty for another count.
std::vector<uint8_t> Fx3CommandFrame(int category, int address, uint32_t value, int count);

// The gamma curve of the command-processor camera for a setting `gamma`:
// 2047 x (x / 4096) ^ ((gamma + 60) / 200), truncated, for x on a 12-bit
// scale.
int Fx3GammaCurve(int gamma, int x);

// The data of the 14 curve commands, for addresses 0, 4, ... 52: pairs of
// curve points (the upper one in the high half), the last the curve's end.
std::vector<uint32_t> Fx3GammaCommands(int gamma);

}  // namespace mirel
