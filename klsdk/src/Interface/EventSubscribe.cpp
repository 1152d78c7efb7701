// The exported event subscription: every call goes to the event manager
// that this object alone holds.

#include "klsdk/Interface/ApiObjects.h"

namespace Corvane {
namespace GenIVoz {

IEventSubscribe::~IEventSubscribe() {}

CEventSubscribe::~CEventSubscribe() {}

// Defines one forwarding method. The pasted name is used both for the method here and for the one
// called on the manager, so the two must stay spelled alike. Without a manager the answer is false
// and the callback is not passed on.
#define KLSDK_EVENT_CALL(name, Arg)                                                                                    \
    bool CEventSubscribe::name(Vedov::TFunction1<void, Arg const&> const& proc)                                        \
    {                                                                                                                  \
        if (!m_manager)                                                                                                \
            return false;                                                                                              \
        return m_manager->name(proc);                                                                                  \
    }

// Subscribe and unsubscribe come in pairs with the same argument type, one pair for each of the
// three kinds of event.
KLSDK_EVENT_CALL(subscribeConnectArgs, SConnectArg)
KLSDK_EVENT_CALL(unsubscribeConnectArgs, SConnectArg)
KLSDK_EVENT_CALL(subscribeParamUpdate, SParamUpdataArg)
KLSDK_EVENT_CALL(unsubscribeParamUpdate, SParamUpdataArg)
KLSDK_EVENT_CALL(subscribeStreamArg, SStreamArg)
KLSDK_EVENT_CALL(unsubscribeStreamArg, SStreamArg)

}  // namespace GenIVoz
}  // namespace Corvane
