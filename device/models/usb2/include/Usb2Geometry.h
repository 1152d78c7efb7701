#pragma once
// Transfer geometry and readout-register arithmetic of the USB 2 camera
// models. Free of Windows headers so that the native sanitizer build checks
// it.

#include <cstdint>

namespace mirel {

// Every USB 2 transfer is a whole number of these samples.
constexpr int64_t kUsb2SampleBlock = 1024;

struct Usb2FrameGeometry {
    int64_t sampleCount = 0;
    int firstPixelOffset = 0;
    int linePitch = 0;
};

struct RawWindow {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct ReadoutRegisters {
    int r30 = 0;
    int r32 = 0;
};

// The 1280x1024 sensor family: the camera pads every line with blanking;
// narrow windows still take the sensor's shortest line.
Usb2FrameGeometry Sensor1280Geometry(int width, int height);
// The shorter transfer of the model that reads two lines and two columns
// fewer than its buffers hold.
int64_t Sensor1280TransferCount(int width, int height);
// The window the sensor is programmed with: the region shifted past the
// dark margins, extents as last index.
RawWindow Sensor1280RawWindow(int x, int y, int width, int height);
// Readout registers 30 and 32 with the skip bits of a subsampling code.
ReadoutRegisters Sensor1280Subsample(int code, ReadoutRegisters current);
// How much a subsampling code shrinks each extent.
int SubsampleDivisor(int code);

}  // namespace mirel
