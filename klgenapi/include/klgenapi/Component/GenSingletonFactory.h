#pragma once

// Factories of components that exist once per key: create returns the live
// object with an equal key, or makes and tables a new one. An object leaves
// its table by itself when its last reference goes.

#include "klgenapi/Component/ObjectTable.h"

#include <new>

namespace Corvane {
namespace Component {

template <class Tag, class T, class Key>
class TSingletonFactory {
public:
    // The caller owns one reference of the result.
    static T* create(Key const& key)
    {
        Detail::CObjectTable& table = objectTable();
        table.lock();
        Detail::key_wrapper<T, Key> const wrapped(key);
        IUnknown* obj = table.find(wrapped);
        if (!obj) {
            obj = new (std::nothrow) T(key);
            if (obj)
                table.insert(obj);
        }
        table.unlock();
        if (!obj)
            return NULL;
        typedef T object_type;
        VEDOV_ASSERT(dynamic_cast<object_type*>(obj));
        return dynamic_cast<object_type*>(obj);
    }

    static Detail::CObjectTable& objectTable()
    {
        static Detail::CObjectTable* const table = new Detail::CObjectTable;
        return *table;
    }
};

}  // namespace Component
}  // namespace Corvane
