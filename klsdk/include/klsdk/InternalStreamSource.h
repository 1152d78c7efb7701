#pragma once

/// @file
/// The SDK's own frame source of one camera channel.

#include "klsdk/Interface/Frame.h"
#include "klsdk/Interface/StreamSource.h"
#include "klsdk/InternalCamera.h"

#include "Memory/SharedPtr.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace GenIVoz {

/// The SDK's own frame source of one camera channel, behind IStreamSource.
/// Programs use IStreamSource and its grab strategies (the older names
/// through this class, CInternalStreamSource::grabOneByOne, still hold).
class KLSDK_API CInternalStreamSource : public StreamEnums {
public:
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

private:
    friend struct ImplAccess;
    Memory::TSharedPtr<Impl> m_impl;
};

}  // namespace GenIVoz
}  // namespace Corvane
