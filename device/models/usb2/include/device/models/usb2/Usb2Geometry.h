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

// The 752x480 sensor family: the capture set-up of each model.
struct Sensor752Frame {
    Usb2FrameGeometry geometry;
    RawWindow raw;
    int blanking = 0;  // horizontal blanking register value
    int binBits = 0;   // binning bits 3-0 of register 13
};
// Q009: region records x, y, width W and height H, the width w and height h
// its window getter reported, the subsampling code and the chip version.
Sensor752Frame Sensor752FrameQ009(int code, int x, int y, int W, int H, int w, int h, int version);
// Q010: the reported window w x h and the subsampling code.
Sensor752Frame Sensor752FrameQ010(int code, int w, int h);
// Q036 (the frame on its side) and Q038: fixed lines.
Usb2FrameGeometry Sensor752GeometryQ036(int h);
Usb2FrameGeometry Sensor752GeometryQ038(int h);
// The binning factor of a subsampling code: 2, 4 or none, and the
// binning bits of register 13 that select it.
int Sensor752BinFactor(int code);
int Sensor752BinBits(int code);

// The 1280x720 camera: lines padded by 240 samples after a lead-in of 240,
// the transfer in whole 2048-sample blocks.
Usb2FrameGeometry Sensor720Geometry(int width, int height);
// Its gain in 120 steps of 0.3 dB: a fine word of 4096 down to about 0.6
// of it, repeated over four coarse steps of 6 dB.
int Sensor720GainWord(int step);
struct Sensor720GainRegisters {
    int fineLow = 0;   // register 28: word bits 7-0
    int fineHigh = 0;  // register 29: word bits 12-8
    int coarse = 0;    // register 30: the coarse step in each of three fields
};
// The registers for a step, limited to 1-119 first.
Sensor720GainRegisters Sensor720Gain(int step);

// The 2- to 5-megapixel sensor family: frames whose transfer is two lines
// and two columns a line shorter than the buffers hold.
struct Usb2ShortGeometry {
    Usb2FrameGeometry frame;
    int64_t transferCount = 0;
};
// 1600x1200 sensors.
Usb2ShortGeometry Sensor2MGeometry(int width, int height);
// 2048x1536 sensors.
Usb2ShortGeometry Sensor3MGeometry(int width, int height);
// 2560x1920 sensors: `leadIn` depends on the chip, `factor` is the
// subsampling factor.
Usb2ShortGeometry Sensor5MGeometry(int width, int height, int factor, int leadIn);
// Readout registers 30 and 32 of the 1600x1200 sensors for a subsampling
// code.
ReadoutRegisters Sensor2MSubsample(int code, ReadoutRegisters current);
// The skip field of readout registers 34 and 35: `keep` masks what stays.
int SkipField(int code, int value, int keep);
// The IO lines of two cameras that wire them their own way: the command
// byte for a caller's value, and the caller's value for an answer byte.
int IoPinMapAOut(int value);
int IoPinMapAIn(int lines);
int IoPinMapBOut(int value);
int IoPinMapBIn(int lines);

}  // namespace mirel
