#pragma once

// Callbacks for a camera's connection changes, parameter updates and stream
// events; they run on the SDK's event threads. Callers outside the library
// reach the operations by their position in the table, so the order below
// is fixed.

#include "klsdk/EventArgs.h"
#include "klsdk/KLSDKConfig.h"

#include "Vedov/Function.h"

namespace Corvane {
namespace GenIVoz {

class KLSDK_API IEventSubscribe {
public:
    virtual ~IEventSubscribe();
    IEventSubscribe() {}
    IEventSubscribe(IEventSubscribe const&) {}
    IEventSubscribe& operator=(IEventSubscribe const&) { return *this; }

    virtual bool subscribeConnectArgs(Vedov::TFunction1<void, SConnectArg const&> const& proc) = 0;
    virtual bool unsubscribeConnectArgs(Vedov::TFunction1<void, SConnectArg const&> const& proc) = 0;
    virtual bool subscribeParamUpdate(Vedov::TFunction1<void, SParamUpdataArg const&> const& proc) = 0;
    virtual bool unsubscribeParamUpdate(Vedov::TFunction1<void, SParamUpdataArg const&> const& proc) = 0;
    virtual bool subscribeStreamArg(Vedov::TFunction1<void, SStreamArg const&> const& proc) = 0;
    virtual bool unsubscribeStreamArg(Vedov::TFunction1<void, SStreamArg const&> const& proc) = 0;
};

}  // namespace GenIVoz
}  // namespace Corvane
