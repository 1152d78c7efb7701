#pragma once

// A locked table of live objects, each found again by its key.

#include "klgenapi/Component/GenComponent.h"

namespace Corvane {
namespace Component {
namespace Detail {

class key_base {
public:
    virtual ~key_base() = default;
    virtual bool same_as(IUnknown* object) const = 0;
};

template <class T, class Key>
class key_wrapper : public key_base {
public:
    explicit key_wrapper(Key const& key) : m_key(key) {}

    bool same_as(IUnknown* object) const override
    {
        T* const typed = dynamic_cast<T*>(object);
        VEDOV_ASSERT(dynamic_cast<T*>(object));
        Key const key = typed->getKey();
        return key == m_key;
    }

private:
    Key m_key;
};

class CObjectTable {
public:
    CObjectTable();
    ~CObjectTable();
    CObjectTable(CObjectTable const&) = delete;
    CObjectTable& operator=(CObjectTable const&) = delete;

    void lock();
    void unlock();
    // The rest is called with the lock held.
    void insert(IUnknown* object);
    IUnknown* find(key_base const& key) const;
    void erase(IUnknown* object);
    IUnknown* get(std::size_t index) const;
    std::size_t size() const;

private:
    struct Internal;
    Internal* m_internal;
};

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
