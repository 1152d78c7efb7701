/*
 * Gives handlers their pool id, their open and closing states, a reference count, and calls that
 * pass timers, messages and memory requests on. Close moves an open handler to closing and posts
 * one close message for its id. handle_close runs from DecRef when the last reference goes, at
 * most once. The state and the close mark change under the handler's lock; references and
 * registered sockets are counted atomically.
 */
#include "Netkit/NetHandler.h"

#include "Netkit/TsMemory.h"
#include "NetTimer.h"
#include "Reactor.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "Core/NetLog.h"

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;

CNetHandler::CNetHandler() : m_internal(nullptr) { open_object(0); }

CNetHandler::CNetHandler(int pool) : m_internal(nullptr) { open_object(pool); }

void CNetHandler::open_object(int pool)
{
    m_internal = new HandlerObject;
    m_internal->state = HandlerObject::kOpen;
    m_internal->closeNotified = 0;
    m_internal->entry.id = 0;
    // The entry is filled in before addToPool, since the pool can hand the handler to other
    // threads once it is entered there.
    m_internal->entry.handler = this;
    m_internal->defaultReceiver = 0;
    if (!addToPool(pool, &m_internal->entry)) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CNetHandler::open_object",
                        "Can't find the thread pool %d, create thread pool first!\n", pool);
        // Outside every pool: id 0, and nothing to register with or close.
        m_internal->entry.id = 0;
    }
}

CNetHandler::~CNetHandler()
{
    if (m_internal->socks.load() > 0)
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CNetHandler::~CNetHandler",
                        "some sockets registered on obj %p has not been removed, please remove it "
                        "before close the obj!\n",
                        static_cast<void*>(this));
    delete m_internal;
}

// For the input, output and exception callbacks, CNetSock::Dispatch takes a result of -1 as a wish
// for no further time-out. The socket itself stays registered and watched.
int CNetHandler::handle_input(int) { return -1; }
int CNetHandler::handle_output(int) { return -1; }
int CNetHandler::handle_exception(int) { return -1; }
int CNetHandler::handle_input_timeout(int) { return -1; }
int CNetHandler::handle_output_timeout(int) { return -1; }
int CNetHandler::handle_exception_timeout(int) { return -1; }
Vedov::Int64 CNetHandler::handle_timeout(long) { return -1; }
int CNetHandler::handle_close(CNetHandler*) { return -1; }
int CNetHandler::handle_message(long, unsigned int, long) { return -1; }

void CNetHandler::Close()
{
    long id = GetID();
    {
        CMutexGuard guard(m_internal->lock);
        // A handler outside every pool would never hear back; it stays open.
        if (m_internal->state != HandlerObject::kOpen || id == 0)
            return;
        // Changed under the lock, so of several concurrent calls only one gets past the test and
        // posts the message.
        m_internal->state = HandlerObject::kClosing;
    }
    // Uses the id read at the start, so the handler is not touched once the message is posted.
    CMessage::PostClose(id);
}

long CNetHandler::GetID()
{
    // The id is set once, before the handler can be seen by another thread.
    return static_cast<long>(static_cast<Vedov::Int64>(static_cast<std::int32_t>(m_internal->entry.id)));
}

void CNetHandler::SetDefaultRcer(long id) { m_internal->defaultReceiver = id; }

void CNetHandler::AddRef() { m_internal->refs.fetch_add(1); }

void CNetHandler::DecRef()
{
    // fetch_sub returns the count before the change, so 1 here means that the last reference is
    // gone.
    if (m_internal->refs.fetch_sub(1) - 1 != 0)
        return;
    {
        CMutexGuard guard(m_internal->lock);
        // The count can rise from 0 and fall back again; the mark keeps handle_close from running
        // a second time.
        if (m_internal->closeNotified != 0)
            return;
        m_internal->closeNotified = 1;
    }
    // Called with the lock released, since an override may call methods that take it, such as
    // Close or SetTimer.
    handle_close(this);
}

void CNetHandler::AddSock() { m_internal->socks.fetch_add(1); }

void CNetHandler::DecSock() { m_internal->socks.fetch_sub(1); }

long CNetHandler::SetTimer(Vedov::Int64 interval)
{
    {
        CMutexGuard guard(m_internal->lock);
        if (m_internal->state != HandlerObject::kOpen || m_internal->entry.id == 0)
            return -1;
        // Taken in the same lock scope as the state test; the count then cannot reach 0, and
        // handle_close cannot run from here, before Arm has returned.
        AddRef();
    }
    long const id = CNetTimer::Arm(m_internal->entry.id, interval);
    DecRef();
    return id;
}

void CNetHandler::DestroyTimer(long timerId) { CNetTimer::Destroy(timerId); }

void CNetHandler::Notify(unsigned int msg, long arg)
{
    CMessage::Notify(GetID(), m_internal->defaultReceiver, msg, arg, false);
}

void CNetHandler::Notify(long receiver, unsigned int msg, long arg)
{
    CMessage::Notify(GetID(), receiver, msg, arg, false);
}

void CNetHandler::NotifyIO(unsigned int msg, long arg)
{
    // The last argument is what separates this from Notify: true sends the message by way of the
    // file threads.
    CMessage::Notify(GetID(), m_internal->defaultReceiver, msg, arg, true);
}

void CNetHandler::NotifyIO(long receiver, unsigned int msg, long arg)
{
    CMessage::Notify(GetID(), receiver, msg, arg, true);
}

void* CNetHandler::Malloc(unsigned int size) { return CTsMemory::Malloc(size); }
void CNetHandler::Free(void* p) { CTsMemory::Free(p); }
void* CNetHandler::TsMalloc(unsigned int size) { return CTsMemory::TsMalloc(size); }
void CNetHandler::TsFree(void* p) { CTsMemory::TsFree(p); }

}  // namespace Netkit
}  // namespace Corvane
