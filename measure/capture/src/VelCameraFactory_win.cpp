#include "VelCameraFactory.h"

void CVelCameraFactory::ForwardFrame(CVelCamera* camera, void* data, const wchar_t* title,
                                     int format) {
  CVelCameraFactoryObserver* observer = m_pObserver;
  if (observer != nullptr && m_nState == CameraFactoryPlaying) observer->OnFrame(camera, data, title, format);
}

void CVelCameraFactory::UpdateCaptureRegion(CVelCamera*) {}
