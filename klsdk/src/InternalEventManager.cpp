/*
 * Passes callers' event procs on to the shared event factory, tied to one camera. The constructor
 * resolves the camera once into a device and a node table and tries to open message channel 0.
 * After that, subscribe and unsubscribe calls run through one of two templates, which hand the
 * stored handles and the proc to the factory; the proc's type is what tells the event kinds apart
 * there.
 */
#include "klsdk/InternalEventManager.h"
#include "klsdk/InternalCameraImpl.h"

#include "klsdk/GenProtocol.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCamera.h"
#include "klsdk/SdkLog.h"
#include "klsdk/TLDeviceWrap.h"

namespace Corvane {
namespace GenIVoz {

namespace {

void logError(char const* function, char const* message)
{
    Vedov::logFilter(2, "Unknown", Detail::sourceBaseName(__FILE__), function, 0, "Unknown", "%s%s", function, message);
}

}  // namespace

CInternalEventManager::Impl::Impl(Memory::TSharedPtr<CInternalCamera> const& camera)
{
    // A bad camera raises no exception: both handles stay empty, and the lock in the manager's
    // constructor then yields null, so no channel is opened.
    if (!camera || !implOf(camera)) {
        logError("Corvane::GenIVoz::CInternalEventManager::Impl::Impl", ", camera is invalid.");
        return;
    }
    device = implOf(camera)->getTLDevice();
    nodeTable = implOf(camera)->getNodeTable();
}

CInternalEventManager::CInternalEventManager(Memory::TSharedPtr<CInternalCamera> const& camera)
    : m_impl(new Impl(camera))
{
    // A channel already open, or one the bus cannot open, leaves the
    // manager usable for the other kinds of events.
    if (Memory::TSharedPtr<CTLDeviceWrap> wrap = m_impl->device.lock())
        wrap->openMessageChannel(0);
}

CInternalEventManager::~CInternalEventManager() {}

// The function argument serves only the log line, so one body covers all four kinds of event.
template <class Proc>
bool CInternalEventManager::subscribe(Proc const& proc, char const* function)
{
    if (!m_impl) {
        logError(function, " invalid.");
        return false;
    }
    return CEventFactory::instance().attach(m_impl->device, m_impl->nodeTable, proc);
}

// Detaching goes by device and proc alone; the node table is needed just for attaching.
template <class Proc>
bool CInternalEventManager::unsubscribe(Proc const& proc, char const* function)
{
    if (!m_impl) {
        logError(function, " invalid.");
        return false;
    }
    return CEventFactory::instance().detach(m_impl->device, proc);
}

// The # operator quotes the name and the compiler joins the literals, so subscribeStreamArg
// becomes "Corvane::GenIVoz::CInternalEventManager::subscribeStreamArg" at compile time.
#define KLEVT_NAME(op) "Corvane::GenIVoz::CInternalEventManager::" #op

bool CInternalEventManager::subscribeParamUpdate(ParamUpdateProc const& proc)
{
    return subscribe(proc, KLEVT_NAME(subscribeParamUpdate));
}

bool CInternalEventManager::unsubscribeParamUpdate(ParamUpdateProc const& proc)
{
    return unsubscribe(proc, KLEVT_NAME(unsubscribeParamUpdate));
}

bool CInternalEventManager::subscribeConnectArgs(ConnectArgProc const& proc)
{
    return subscribe(proc, KLEVT_NAME(subscribeConnectArgs));
}

bool CInternalEventManager::unsubscribeConnectArgs(ConnectArgProc const& proc)
{
    return unsubscribe(proc, KLEVT_NAME(unsubscribeConnectArgs));
}

bool CInternalEventManager::subscribeStreamArg(StreamArgProc const& proc)
{
    return subscribe(proc, KLEVT_NAME(subscribeStreamArg));
}

bool CInternalEventManager::unsubscribeStreamArg(StreamArgProc const& proc)
{
    return unsubscribe(proc, KLEVT_NAME(unsubscribeStreamArg));
}

bool CInternalEventManager::subscribeMsgChannel(MsgChannelProc const& proc)
{
    return subscribe(proc, KLEVT_NAME(subscribeMsgChannel));
}

bool CInternalEventManager::unsubscribeMsgChannel(MsgChannelProc const& proc)
{
    return unsubscribe(proc, KLEVT_NAME(unsubscribeMsgChannel));
}

}  // namespace GenIVoz
}  // namespace Corvane
