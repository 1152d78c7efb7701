/*
 * Keeps the objects of one table and hands out references to those that match a key. The members
 * do not lock by themselves: a caller brackets them with lock and unlock, as IUnknown::release
 * does around its decrement and erase.
 */
#include "klgenapi/Component/ObjectTable.h"

#include "Vedov/Mutex.h"

#include <algorithm>
#include <vector>

namespace Corvane {
namespace Component {
namespace Detail {

struct CObjectTable::Internal {
    Vedov::CMutex mutex;
    // Bare pointers: deleting the table neither releases nor destroys the objects.
    std::vector<IUnknown*> objects;
};

CObjectTable::CObjectTable() : m_internal(new Internal) {}

CObjectTable::~CObjectTable() { delete m_internal; }

void CObjectTable::lock() { m_internal->mutex.enter(); }

void CObjectTable::unlock() { m_internal->mutex.leave(); }

void CObjectTable::insert(IUnknown* object)
{
    setObjectTable(object, this);
    // Adds a reference only if the object was already handed out before.
    makeInstanceForTable(object);
    m_internal->objects.push_back(object);
}

IUnknown* CObjectTable::find(key_base const& key) const
{
    for (IUnknown* object : m_internal->objects) {
        if (key.same_as(object)) {
            // The reference is added before the pointer is returned, so the caller must release
            // it.
            makeInstanceForTable(object);
            return object;
        }
    }
    return NULL;
}

void CObjectTable::erase(IUnknown* object)
{
    auto& objects = m_internal->objects;
    auto const found = std::find(objects.begin(), objects.end(), object);
    if (found != objects.end())
        objects.erase(found);
}

IUnknown* CObjectTable::get(std::size_t index) const
{
    VEDOV_ASSERT(index < m_internal->objects.size());
    return m_internal->objects[index];
}

std::size_t CObjectTable::size() const { return m_internal->objects.size(); }

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
