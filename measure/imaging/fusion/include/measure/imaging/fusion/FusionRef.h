#pragma once

#include <cstdint>

namespace FUSION {

// Base of every shared engine object. The count is a plain integer: one
// fusion object and everything it holds is used by one thread at a time.
class CRefTarget {
public:
    CRefTarget() = default;
    // A copy is a new object: it starts without holders of its own.
    CRefTarget(const CRefTarget&) {}
    CRefTarget& operator=(const CRefTarget&) { return *this; }
    virtual ~CRefTarget() = default;

    void AddRef() { ++m_refCount; }
    void Release()
    {
        if (m_refCount-- == 1)
            delete this;
    }
    int32_t RefCount() const { return m_refCount; }

private:
    int32_t m_refCount = 0;
};

template <class T>
class CRef {
public:
    CRef() = default;
    CRef(T* object) : m_object(object) { Hold(); }
    CRef(const CRef& other) : m_object(other.m_object) { Hold(); }
    template <class U>
    CRef(const CRef<U>& other) : m_object(other.Get())
    {
        Hold();
    }
    ~CRef() { Drop(); }

    CRef& operator=(const CRef& other) { return Assign(other.m_object); }
    CRef& operator=(T* object) { return Assign(object); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool IsNull() const { return m_object == nullptr; }

private:
    CRef& Assign(T* object)
    {
        if (object == m_object)
            return *this;
        // Take the new object before letting go of the old one: the old one
        // may be what keeps the new one alive.
        if (object)
            object->AddRef();
        Drop();
        m_object = object;
        return *this;
    }
    void Hold()
    {
        if (m_object)
            m_object->AddRef();
    }
    void Drop()
    {
        T* old = m_object;
        m_object = nullptr;
        if (old)
            old->Release();
    }

    T* m_object = nullptr;
};

}  // namespace FUSION
