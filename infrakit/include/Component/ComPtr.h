#pragma once

// Counted pointer to a component object, with the remote client through
// which the object was obtained (null for objects of this process).

#include "Component/Client.h"
#include "Component/ComponentHelper.h"
#include "Vedov/SystemCall.h"

#include <utility>

namespace Corvane {
namespace Component {

template <class T>
class TComPtr {
public:
    TComPtr() : m_ptr(nullptr), m_client(nullptr) {}

    // Adopts the reference the caller got with object (and with client);
    // adds none and claims none, so a null object leaves the last error as
    // the factory set it.
    explicit TComPtr(IUnknown* object, IClient* client = nullptr) : m_ptr(dynamic_cast<T*>(object)), m_client(client) {}

    TComPtr(TComPtr const& other) : m_ptr(other.m_ptr), m_client(other.m_client)
    {
        Detail::CComponentHelper::addRef(m_ptr);
        Detail::CComponentHelper::addRef(m_client);
    }

    // From a pointer to another interface of the same object: empty when
    // the object does not implement T.
    template <class U>
    TComPtr(TComPtr<U> const& other)
        : m_ptr(dynamic_cast<T*>(other.get())), m_client(m_ptr ? other.getClient() : nullptr)
    {
        Detail::CComponentHelper::addRef(m_ptr);
        Detail::CComponentHelper::addRef(m_client);
    }

    TComPtr& operator=(TComPtr const& other)
    {
        if (this != &other) {
            TComPtr copy(other);
            swap(copy);
        }
        return *this;
    }

    ~TComPtr()
    {
        Detail::CComponentHelper::release(m_ptr);
        Detail::CComponentHelper::release(m_client);
    }

    // Calls through the pointer run as the client's user.
    T* operator->() const
    {
        Detail::CComponentHelper::setAsCurrentUser(m_client);
        VEDOV_ASSERT(m_ptr != NULL);
        return m_ptr;
    }

    T* get() const { return m_ptr; }
    IClient* getClient() const { return m_client; }
    explicit operator bool() const { return m_ptr != nullptr; }

    void swap(TComPtr& other)
    {
        std::swap(m_ptr, other.m_ptr);
        std::swap(m_client, other.m_client);
    }

private:
    T* m_ptr;
    IClient* m_client;
};

}  // namespace Component
}  // namespace Corvane
