#pragma once

#include "Component/Unknown.h"
#include "Vedov/SystemCall.h"

namespace Corvane {
namespace Component {
namespace Detail {

// Tells whether a listed object is the one a lookup wants.
class key_base {
public:
    virtual ~key_base() {}
    virtual bool same_as(IUnknown* object) const = 0;
};

// Matches objects of class T whose getKey() equals the held key.
template <class T, class Key>
class key_wrapper : public key_base {
public:
    explicit key_wrapper(Key const& key) : m_key(key) {}

    bool same_as(IUnknown* object) const override
    {
        VEDOV_ASSERT(dynamic_cast<T*>(object));
        return static_cast<T const*>(dynamic_cast<T*>(object))->getKey() == m_key;
    }

private:
    Key m_key;
};

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
