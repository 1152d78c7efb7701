// A camera factory observer that lets everything pass: a test's observer
// derives from it and overrides only what it watches.
#pragma once

#include "measure/capture/VelCameraFactory.h"

class QuietFactoryObserver : public CVelCameraFactoryObserver {
public:
    void OnFrame(CVelCamera*, void*, const wchar_t*, int) override {}
    void OnFrameSize(int, int, int) override {}
    void OnStateChanged(int) override {}
    void OnCurrentCameraChanged(CVelCamera*) override {}
    void OnCameraAdded(CVelCamera*) override {}
    void OnCameraRemoved(int) override {}
    void OnEffectAdded(CVelEffectEntry*) override {}
    void OnEffectRemoved(CVelEffectEntry*) override {}
};
