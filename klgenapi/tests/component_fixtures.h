/*
 * Provides reference-counted test components whose lifetimes tests can check. Classes built on the
 * counting template share one set of counters per class, moved by the constructor, the destructor
 * and the destroy override. A factory makes such objects with a chosen tag, and a helper reads an
 * object's current reference count from the framework's internals.
 */
#pragma once

// Small components and factories shared by the framework's tests.

#include "klgenapi/Component/GenComponent.h"
#include "klgenapi/Component/UnknownInternal.h"

#include <atomic>
#include <string>

// Counts the objects of class Self: made, alive and destroyed.
template <class Self>
class TCountedUnknown : public Corvane::Component::IUnknown {
public:
    TCountedUnknown()
    {
        ++made();
        ++alive();
    }
    ~TCountedUnknown() override { --alive(); }

    // The object must come from new, since it deletes itself here.
    void destroy() override
    {
        ++destroyed();
        delete this;
    }

    // Being a static inside a template, the counter is separate for each Self. It runs on across
    // tests, so compare it with a value taken earlier.
    static std::atomic<int>& made()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int>& alive()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int>& destroyed()
    {
        static std::atomic<int> count{0};
        return count;
    }
};

class CountedObject : public TCountedUnknown<CountedObject> {
public:
    explicit CountedObject(int tag = 0) : m_tag(tag) {}

    Corvane::Vedov::CVersion getVersion() override
    {
        return Corvane::Vedov::CVersion("CountedObject", 1, 2, 3, "", "Dec 28 2015");
    }
    int tag() const { return m_tag; }

private:
    int m_tag;
};

inline int refCount(Corvane::Component::IUnknown* object)
{
    return Corvane::Component::Detail::UnknownInternal::of(object).count.load();
}

class CountedFactory : public Corvane::Component::IFactoryUnknown {
public:
    explicit CountedFactory(char const* classId, int tag = 0) : m_classId(classId), m_tag(tag) {}
    char const* getClassID() override { return m_classId.c_str(); }
    virtual Corvane::Component::IUnknown* create() { return new CountedObject(m_tag); }
    int tag() const { return m_tag; }

private:
    std::string m_classId;
    int m_tag;
};
