#pragma once
// The settings of one camera: the values a camera kind sends to its device,
// kept under "Software\Mirel\Lensmark Delta\Cameras\<name>-<index>" (the
// camera keeps its effect chain and pattern plug-in below the same key).
#include <windows.h>

#include <cstdint>

class CCameraConfig {
public:
    CCameraConfig();
    virtual ~CCameraConfig();

    // The camera named so with that index; 0 when nothing was stored (the
    // record then keeps its defaults) or the name or index is unusable.
    int Load(const wchar_t* name, int index);
    int Save(const wchar_t* name, int index);

    int32_t m_bLoaded;
    int32_t ImageX, ImageY, ImageW, ImageH;
    int32_t SubSample, Trigger, SaveTrigger, Timeout;
    int32_t SyncH, SyncV, DoubleTrans, TransBits, HalfClock, VGA;
    int32_t Awb, MirrorH, MirrorV, Colorful, ColorCorrection;
    int32_t Red, Green, Blue;
    int32_t Saturation, Brightness, Contrast, Hue, Sharpness;
    int32_t Gamma, GammaEnabled, Shutter, Gain, AGC, AEC;
    int32_t EnablePreview, BayerDecode, DotFilterThreshold, DotFilterEnabled, SericalNum;
};

// "Software\Mirel\Lensmark Delta\Cameras\<name>-<index>" with the name made
// safe for one key level; empty without a name or for a negative index.
bool MakeCameraKeyPath(const wchar_t* name, int index, wchar_t* out, size_t count);
