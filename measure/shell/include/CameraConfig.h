#pragma once
// The settings of one camera: the values a camera kind sends to its device,
// kept under "Software\Mirel\Lensmark Delta\Cameras\<name>-<index>" with the
// camera's effect chain and pattern plug-in below it.
#include <windows.h>

#include <cstdint>

class CVelCamera;
namespace Quadrel {
class CEffectFactory;
class CPatternFactory;
}

// The plug-in factories the program loaded (owned by the main frame); the
// effect chain and pattern of a camera are restored from them.
extern Quadrel::CEffectFactory* g_pEffectFactory;
extern Quadrel::CPatternFactory* g_pPatternFactory;

class CCameraConfig {
 public:
  CCameraConfig();
  virtual ~CCameraConfig();

  int Load(CVelCamera* camera, int index);
  int Save(CVelCamera* camera, int index);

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
