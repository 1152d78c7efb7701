/*
 * Counts references to component objects in a separate record that starts with one unclaimed
 * reference. The mark tells whether that reference has an owner, so the first claim takes it over
 * and later ones add to the count. An object in a table is released under the table's lock, which
 * keeps a lookup holding that lock from claiming it while it goes.
 */
#include "OldUnknown.h"
#include "Vedov/SystemCall.h"

#include <new>

namespace Corvane {
namespace Component {

namespace {

Detail::UnknownInternal* newRecord()
{
    Detail::UnknownInternal* record = new (std::nothrow) Detail::UnknownInternal;
    VEDOV_ASSERT(record);
    record->count.store(1);
    record->mark.store(0);
    record->table.store(nullptr);
    return record;
}

}  // namespace

IUnknown::IUnknown() : m_internal(newRecord()) {}

// References belong to the object, not to its value, so a copy starts with its own record.
IUnknown::IUnknown(IUnknown const&) : m_internal(newRecord()) {}

IUnknown& IUnknown::operator=(IUnknown const&) { return *this; }

IUnknown::~IUnknown() { delete m_internal; }

int IUnknown::addRef()
{
    // Uses up the first claim, so a later makeInstanceForTable adds a reference.
    m_internal->mark.exchange(1);
    return ++m_internal->count;
}

int IUnknown::release()
{
    Detail::CObjectTable* const table = m_internal->table.load();
    if (table)
        table->lock();
    int const n = --m_internal->count;
    if (n == 0) {
        // Gone from the table before it ends, so no lookup can find it.
        if (table) {
            table->erase(this);
            table->unlock();
        }
        destroy();
        return n;
    }
    if (table)
        table->unlock();
    return n;
}

namespace Detail {

int decreaseRefCount(IUnknown* object)
{
    VEDOV_ASSERT(object);
    return --UnknownAccess::record(object)->count;
}

int getRefCount(IUnknown* object)
{
    VEDOV_ASSERT(object);
    return UnknownAccess::record(object)->count.load();
}

void setObjectTable(IUnknown* object, CObjectTable* table)
{
    VEDOV_ASSERT(object);
    UnknownAccess::record(object)->table.store(table);
}

bool markClaimed(IUnknown* object) { return UnknownAccess::record(object)->mark.exchange(1) == 1; }

void makeInstanceForTable(IUnknown* object)
{
    VEDOV_ASSERT(object);
    if (markClaimed(object))
        ++UnknownAccess::record(object)->count;
}

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
