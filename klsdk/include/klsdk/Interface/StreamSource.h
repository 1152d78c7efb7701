#pragma once

/// @file
/// The frame source of one camera and stream channel.

#include "klsdk/Interface/Frame.h"
#include "klsdk/KLSDKConfig.h"

#include "Vedov/Config.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace GenIVoz {

/// The enumeration of grab strategies; programs name it through
/// IStreamSource (IStreamSource::grabOneByOne).
struct StreamEnums {
    /// Which frames getFrame hands out when frames wait.
    enum EGrabStrategy {
        grabOneByOne = 0,         ///< every frame, oldest first
        grabLatestImageOnly = 1,  ///< only the newest frame; older ones are dropped
        grabLatestImages = 2      ///< the newest frames, oldest of them first
    };
};

/// The frames of one camera's stream channel (CSystem::createStreamSource).
/// Programs reach the operations by their position in the table, so their
/// order is fixed. A failing call returns false and leaves the last error.
class KLSDK_API IStreamSource : public StreamEnums {
protected:
    /// Only the SDK destroys stream sources, when the last shared pointer goes.
    virtual ~IStreamSource();

public:
    /// A frame callback: runs on the stream's frame thread for each frame.
    typedef Vedov::TFunction1<void, CFrame const&> FrameProc;

    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    IStreamSource() {}
    IStreamSource(IStreamSource const&) {}
    IStreamSource& operator=(IStreamSource const&) { return *this; }
    ///@}

    /// Opens the stream channel, queues the frame buffers and starts the
    /// camera's acquisition; stops by itself after maxImagesGrabbed frames
    /// (0: no limit). False when the camera is not connected, grabbing runs
    /// already, the channel cannot be opened or the strategy is none of the
    /// enumeration.
    virtual bool startGrabbing(Vedov::UInt64 maxImagesGrabbed, EGrabStrategy strategy) = 0;
    /// Stops the camera's acquisition and frees the buffers not held in
    /// frames. True also when grabbing does not run (there is nothing to
    /// stop); false when the camera is gone or refuses the stop.
    virtual bool stopGrabbing() = 0;
    /// True while grabbing runs.
    virtual bool isGrabbing() = 0;
    /// Waits up to timeoutMilliseconds for the next frame and puts it in
    /// frame. False, frame left as it was, when none came in time, grabbing
    /// does not run or the camera's link is lost.
    virtual bool getFrame(CFrame& frame, unsigned int timeoutMilliseconds) = 0;
    /// Adds a callback for every frame, run on the stream's frame thread
    /// while grabbing; keep it short. A callback that throws is caught on
    /// the frame thread: the throw is logged with its message, the first
    /// one of each grab, and the frames go on to every callback. False for
    /// an empty callback or a full table.
    virtual bool attachGrabbing(FrameProc proc) = 0;
    /// Removes a callback attachGrabbing added. False when it is not attached.
    virtual bool detachGrabbing(FrameProc proc) = 0;
};

}  // namespace GenIVoz
}  // namespace Corvane
