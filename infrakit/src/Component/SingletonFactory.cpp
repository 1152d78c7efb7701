/*
 * Lists the live objects of a table so that a lookup can hand out an existing one. find, insert
 * and erase do not lock by themselves: the caller brackets them with lock and unlock, as
 * IUnknown::release does around erase.
 */
#include "Component/Detail/SingletonFactory.h"
#include "Component/Unknown.h"
#include "OldUnknown.h"
#include "Vedov/Mutex.h"
#include "Vedov/SystemCall.h"

#include <algorithm>
#include <new>
#include <vector>

namespace Corvane {
namespace Component {
namespace Detail {

struct CObjectTable::ObjectTableInternal {
    Vedov::CMutex mutex;
    std::vector<IUnknown*> objects;
};

CObjectTable::CObjectTable() : m_internal(new (std::nothrow) ObjectTableInternal) { VEDOV_ASSERT(m_internal); }

CObjectTable::~CObjectTable() { delete m_internal; }

void CObjectTable::lock() { m_internal->mutex.enter(); }

void CObjectTable::unlock() { m_internal->mutex.leave(); }

// A match is claimed before it is returned, so the caller owns one reference; null leaves nothing
// to release.
IUnknown* CObjectTable::find(key_base const& key) const
{
    for (IUnknown* object : m_internal->objects) {
        if (key.same_as(object)) {
            makeInstanceForTable(object);
            return object;
        }
    }
    return nullptr;
}

void CObjectTable::insert(IUnknown* object)
{
    setObjectTable(object, this);
    // The table keeps no reference of its own: a new object still has count 1 after this.
    makeInstanceForTable(object);
    m_internal->objects.push_back(object);
}

void CObjectTable::erase(IUnknown* object)
{
    std::vector<IUnknown*>& objects = m_internal->objects;
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
}

std::size_t CObjectTable::count() const { return m_internal->objects.size(); }

IUnknown* CObjectTable::get(std::size_t index) const
{
    VEDOV_ASSERT(index < m_internal->objects.size());
    return m_internal->objects[index];
}

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
