#pragma once

// A camera's entry to event subscription. It keeps no callbacks: every
// subscription goes to the process-wide event factory, keyed by the
// camera's device, so all managers of one camera reach the same lists and a
// manager's end leaves its subscriptions in force.

#include "klsdk/EventFactory.h"
#include "klsdk/KLSDKConfig.h"

#include "Memory/ScopedPtr.h"
#include "Memory/SharedPtr.h"

namespace Corvane {
namespace GenIVoz {

class CInternalCamera;

class KLSDK_API CInternalEventManager {
public:
    class KLSDK_LOCAL Impl;

    explicit CInternalEventManager(Memory::TSharedPtr<CInternalCamera> const& camera);
    ~CInternalEventManager();
    CInternalEventManager(CInternalEventManager const&) = delete;
    CInternalEventManager& operator=(CInternalEventManager const&) = delete;

    bool subscribeParamUpdate(ParamUpdateProc const& proc);
    bool unsubscribeParamUpdate(ParamUpdateProc const& proc);
    bool subscribeConnectArgs(ConnectArgProc const& proc);
    bool unsubscribeConnectArgs(ConnectArgProc const& proc);
    bool subscribeStreamArg(StreamArgProc const& proc);
    bool unsubscribeStreamArg(StreamArgProc const& proc);
    bool subscribeMsgChannel(MsgChannelProc const& proc);
    bool unsubscribeMsgChannel(MsgChannelProc const& proc);

private:
    template <class Proc>
    bool subscribe(Proc const& proc, char const* function);
    template <class Proc>
    bool unsubscribe(Proc const& proc, char const* function);

    Memory::TScopedPtr<Impl> m_impl;
};

class CInternalEventManager::Impl {
public:
    explicit Impl(Memory::TSharedPtr<CInternalCamera> const& camera);

    Memory::TWeakPtr<CTLDeviceWrap> device;
    Memory::TWeakPtr<CGenProtocol> nodeTable;
};

}  // namespace GenIVoz
}  // namespace Corvane
