#pragma once

// One object per key: create finds the listed object for the key or makes
// and lists a new one. Tag only keeps instantiations apart.

#include "Component/Detail/SingletonFactory.h"
#include "Component/Unknown.h"
#include "Vedov/SystemCall.h"

namespace Corvane {
namespace Component {

template <class Tag, class T, class Key>
class TSingletonFactory {
public:
    typedef T object_type;

    // The object comes claimed once by the table; callers claim it again
    // with makeComponentInstance.
    static T* create(Key const& key)
    {
        Detail::CObjectTable& table = objectTable();
        table.lock();
        IUnknown* obj = table.find(Detail::key_wrapper<T, Key>(key));
        if (!obj) {
            obj = T::create(key);
            if (obj)
                table.insert(obj);
        }
        table.unlock();
        if (!obj)
            return nullptr;
        VEDOV_ASSERT(dynamic_cast<object_type*>(obj));
        return dynamic_cast<object_type*>(obj);
    }

    // Never ended: a listed object may take its last release from another
    // static object's destructor, after this one would have gone.
    static Detail::CObjectTable& objectTable()
    {
        static Detail::CObjectTable* const table = new Detail::CObjectTable;
        return *table;
    }
};

}  // namespace Component
}  // namespace Corvane
