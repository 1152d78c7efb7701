#pragma once

/// @file
/// Callbacks for a camera's connection changes, parameter updates and stream events.

#include "klsdk/EventArgs.h"
#include "klsdk/KLSDKConfig.h"

#include "Vedov/Function.h"

namespace Corvane {
namespace GenIVoz {

/// The event callbacks of one camera (CSystem::createEventSubscribe). The
/// callbacks run on the SDK's event threads: keep them short and do not
/// disconnect their camera from them. Each call returns false, with the last
/// error, when the camera is gone, the callback is empty or the table is
/// full (subscribe) or the callback is not subscribed (unsubscribe).
/// Programs reach the operations by their position in the table.
class KLSDK_API IEventSubscribe {
public:
    /// Ends the subscriptions made through this object.
    virtual ~IEventSubscribe();
    /// @name Construction and copying
    ///@{

    /// For the SDK's implementations; the base holds no state.
    IEventSubscribe() {}
    IEventSubscribe(IEventSubscribe const&) {}
    IEventSubscribe& operator=(IEventSubscribe const&) { return *this; }
    ///@}

    /// Calls proc when the camera's connection is lost and when it is back.
    virtual bool subscribeConnectArgs(Vedov::TFunction1<void, SConnectArg const&> const& proc) = 0;
    /// Stops the calls subscribeConnectArgs started.
    virtual bool unsubscribeConnectArgs(Vedov::TFunction1<void, SConnectArg const&> const& proc) = 0;
    /// Calls proc with the features the camera reports changed.
    virtual bool subscribeParamUpdate(Vedov::TFunction1<void, SParamUpdataArg const&> const& proc) = 0;
    /// Stops the calls subscribeParamUpdate started.
    virtual bool unsubscribeParamUpdate(Vedov::TFunction1<void, SParamUpdataArg const&> const& proc) = 0;
    /// Calls proc with the stream's events (frame dropped, packets lost,
    /// image error: the codes of GenTL/StreamEvents.h).
    virtual bool subscribeStreamArg(Vedov::TFunction1<void, SStreamArg const&> const& proc) = 0;
    /// Stops the calls subscribeStreamArg started.
    virtual bool unsubscribeStreamArg(Vedov::TFunction1<void, SStreamArg const&> const& proc) = 0;
};

}  // namespace GenIVoz
}  // namespace Corvane
