/*
 * Implements reference counting for components and remembers the current client's id for each
 * thread. The count, table, name and flags sit in UnknownInternal, and the last release picks its
 * route from them: an unnamed object leaves its table and is destroyed, while a named one goes
 * through destroyComponent. The helpers decide whether handing an object out adds a reference.
 */
#include "klgenapi/Component/GenClient.h"
#include "klgenapi/Component/ObjectTable.h"
#include "klgenapi/Component/UnknownInternal.h"

#include "Vedov/ThreadSpecific.h"

namespace Corvane {
namespace Component {

using Detail::UnknownInternal;

namespace {

Vedov::CThreadSpecific& currentUser()
{
    static Vedov::CThreadSpecific user;
    return user;
}

}  // namespace

IUnknown::IUnknown() : m_internal(new UnknownInternal) {}

IUnknown::~IUnknown() { delete m_internal; }

int IUnknown::addRef()
{
    // Marks the object as handed out, so a later makeComponentInstance adds a reference and does
    // not take itself for the first.
    m_internal->instance.exchange(1);
    return ++m_internal->count;
}

int IUnknown::release()
{
    Detail::CObjectTable* const table = m_internal->table;
    bool locked = false;
    if (table) {
        // Locked before the decrement. Otherwise a locked find in another thread could pick up the
        // object between the count reaching zero and the erase.
        table->lock();
        locked = true;
    }
    int const count = --m_internal->count;
    if (count == 0) {
        if (m_internal->name.empty()) {
            if (locked) {
                table->erase(this);
                table->unlock();
                locked = false;
            }
            destroy();
        } else {
            // The object may be gone once destroyComponent returns.
            std::string const name = m_internal->name;
            bool const registered = m_internal->registered != 0;
            destroyComponent(this, name.c_str(), registered);
        }
    }
    if (locked)
        table->unlock();
    // Returned from the local copy, since the object and its m_internal may be gone by now.
    return count;
}

IFactoryUnknown::~IFactoryUnknown() = default;

namespace Detail {

int CComponentHelper::addRef(IUnknown* object) { return object ? object->addRef() : 0; }

int CComponentHelper::release(IUnknown* object)
{
    if (!object)
        return 0;
    // Clients are released through ClientFactory and not by the plain count, even when the caller
    // holds just an IUnknown pointer.
    if (IClient* const client = dynamic_cast<IClient*>(object))
        return ClientFactory::releaseClientObject(client);
    return object->release();
}

IUnknown* CComponentHelper::makeComponentObject(IUnknown* object)
{
    if (!object) {
        Vedov::setLastError(errCreateObjectFailed);
        return NULL;
    }
    UnknownInternal& internal = UnknownInternal::of(object);
    if (!internal.table)
        internal.instance.exchange(1);
    return object;
}

IUnknown* CComponentHelper::makeComponentInstance(IUnknown* object)
{
    if (!object) {
        Vedov::setLastError(errGetInstanceFailed);
        return NULL;
    }
    UnknownInternal& internal = UnknownInternal::of(object);
    // exchange returns the old flag: 0 on the first handing out, which leaves the count alone, and
    // 1 afterwards, which adds one. Objects in a table are left out because the table's insert and
    // find do this themselves.
    if (!internal.table && internal.instance.exchange(1) == 1)
        ++internal.count;
    return object;
}

bool CComponentHelper::setAsCurrentUser(IClient* client)
{
    if (!client)
        return false;
    int id = -1;
    client->getClientID(id);
    // The id itself is stored in the pointer-sized slot, so there is nothing to free when the
    // thread ends.
    return currentUser().setValue(reinterpret_cast<void const*>(static_cast<std::intptr_t>(id)));
}

int addRefClient(IClient* client) { return CComponentHelper::addRef(client); }

int releaseClient(IClient* client) { return CComponentHelper::release(client); }

int decreaseRefCount(IUnknown* object)
{
    VEDOV_ASSERT(object);
    // Unlike release, reaching zero here destroys nothing.
    return --UnknownInternal::of(object).count;
}

void setObjectTable(IUnknown* object, CObjectTable* table)
{
    VEDOV_ASSERT(object);
    UnknownInternal::of(object).table = table;
}

void makeInstanceForTable(IUnknown* object)
{
    VEDOV_ASSERT(object);
    UnknownInternal& internal = UnknownInternal::of(object);
    if (internal.instance.exchange(1) == 1)
        ++internal.count;
}

}  // namespace Detail

int IClient::getCurrentUserID()
{
    void* value = NULL;
    if (!currentUser().getValue(&value))
        return 0;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(value));
}

}  // namespace Component
}  // namespace Corvane
