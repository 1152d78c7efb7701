#pragma once

// The frame source of one camera and stream channel as a program sees it.
// Callers outside the library reach the operations by their position in
// the table, so the order below is fixed.

#include "klsdk/Interface/Frame.h"
#include "klsdk/InternalStreamSource.h"
#include "klsdk/KLSDKConfig.h"

#include "Vedov/Config.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace GenIVoz {

class KLSDK_API IStreamSource {
protected:
    virtual ~IStreamSource();

public:
    typedef Vedov::TFunction1<void, CFrame const&> FrameProc;

    IStreamSource() {}
    IStreamSource(IStreamSource const&) {}
    IStreamSource& operator=(IStreamSource const&) { return *this; }

    // maxImagesGrabbed 0: no limit.
    virtual bool startGrabbing(Vedov::UInt64 maxImagesGrabbed, CInternalStreamSource::EGrabStrategy strategy) = 0;
    virtual bool stopGrabbing() = 0;
    virtual bool isGrabbing() = 0;
    // Leaves frame as it was when no frame came within the time-out.
    virtual bool getFrame(CFrame& frame, unsigned int timeoutMilliseconds) = 0;
    // Callbacks run on the stream's frame thread.
    virtual bool attachGrabbing(FrameProc proc) = 0;
    virtual bool detachGrabbing(FrameProc proc) = 0;
};

}  // namespace GenIVoz
}  // namespace Corvane
