#pragma once

/// @file
/// The SDK's own frame source of one camera channel, whose enumeration of
/// grab strategies IStreamSource uses.

#include "klsdk/InternalCamera.h"
#include "klsdk/Interface/Frame.h"

#include "Memory/SharedPtr.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace GenIVoz {

/// The SDK's own frame source of one camera channel, behind IStreamSource.
/// Programs use IStreamSource; they take the grab strategies from here.
class KLSDK_API CInternalStreamSource {
public:
    /// Which frames getFrame hands out when frames wait.
    enum EGrabStrategy {
        grabOneByOne = 0,         ///< every frame, oldest first
        grabLatestImageOnly = 1,  ///< only the newest frame; older ones are dropped
        grabLatestImages = 2      ///< the newest frames, oldest of them first
    };
    /// A frame callback.
    typedef Vedov::TFunction1<void, CFrame const&> FrameProc;
    /// The engine, inside the library.
    class KLSDK_LOCAL Impl;

    /// A frame source of camera's stream channel (the channel opens when grabbing starts).
    CInternalStreamSource(Memory::TSharedPtr<CInternalCamera> const& camera, unsigned short channel);
    /// Stops grabbing and ends the frame thread.
    ~CInternalStreamSource();
    CInternalStreamSource(CInternalStreamSource const&) = delete;
    CInternalStreamSource& operator=(CInternalStreamSource const&) = delete;

    /// As IStreamSource::startGrabbing.
    bool startGrabbing(Vedov::UInt64 maxImagesGrabbed, EGrabStrategy strategy);
    /// As IStreamSource::stopGrabbing.
    bool stopGrabbing();
    /// As IStreamSource::attachGrabbing.
    bool attachGrabbing(FrameProc proc);
    /// As IStreamSource::detachGrabbing.
    bool detachGrabbing(FrameProc proc);
    /// True while grabbing runs.
    bool isGrabbing();
    /// As IStreamSource::getFrame.
    bool getFrame(CFrame& frame, unsigned int timeoutMilliseconds) const;
    /// The frames the transport lost since grabbing started.
    unsigned int getLostFrameCount() const;

    /// The engine, for the library's own use.
    Memory::TSharedPtr<Impl> getImpl() const { return m_impl; }

private:
    Memory::TSharedPtr<Impl> m_impl;
};

}  // namespace GenIVoz
}  // namespace Corvane
