#pragma once
// The camera factory's side that every camera talks to: the observer the
// main frame implements and the hand-off of frames to it. The factory's
// enumeration, list and run-state changes build on this class.
#include <windows.h>

#include <cstdint>

class CVelCamera;
struct CVelEffectEntry;

enum CameraFactoryState {
  CameraFactoryClosed = 0,
  CameraFactoryPlaying = 1,
  CameraFactoryPaused = 2,
  CameraFactoryStopped = 3,
};

class CVelCameraFactoryObserver {
 public:
  virtual ~CVelCameraFactoryObserver() = default;
  virtual void OnFrame(CVelCamera* camera, void* data, const wchar_t* title, int format) = 0;
  virtual void OnFrameSize(int tiles, int width, int height) = 0;
  virtual void OnStateChanged(int state) = 0;
  virtual void OnCurrentCameraChanged(CVelCamera* camera) = 0;
  virtual void OnCameraAdded(CVelCamera* camera) = 0;
  virtual void OnCameraRemoved(int index) = 0;
  virtual void OnEffectAdded(CVelEffectEntry* entry) = 0;
  virtual void OnEffectRemoved(CVelEffectEntry* entry) = 0;
};

class CVelCameraFactory {
 public:
  CVelCameraFactory() = default;
  virtual ~CVelCameraFactory() = default;
  CVelCameraFactory(const CVelCameraFactory&) = delete;
  CVelCameraFactory& operator=(const CVelCameraFactory&) = delete;

  // On the camera's frame thread: to the observer while playing. The state
  // is read without a lock.
  void ForwardFrame(CVelCamera* camera, void* data, const wchar_t* title, int format);
  // Hands the camera's capture region to its recorder; the region comes from
  // the view's selection, so without a view the whole frame is recorded.
  void UpdateCaptureRegion(CVelCamera* camera);

  CVelCameraFactoryObserver* m_pObserver = nullptr;
  volatile int32_t m_nState = CameraFactoryClosed;
};
