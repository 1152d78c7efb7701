#pragma once

// Component objects: every object that one library of the stack hands to
// another carries its own reference count and ends itself through its
// destroy slot, so its memory is freed by the library that allocated it.

#include "Vedov/Config.h"
#include "Vedov/Version.h"

#include <cstddef>

namespace Corvane {
namespace Component {

namespace Detail {
class CObjectTable;
struct UnknownInternal;
struct UnknownAccess;
}  // namespace Detail

class VEDOV_API IUnknown {
public:
    // A new object holds one reference that nobody has claimed yet.
    IUnknown();
    // A copy is a new object with its own count; it shares nothing with
    // the original.
    IUnknown(IUnknown const& other);
    // Each object keeps its own count and table.
    IUnknown& operator=(IUnknown const& other);
    virtual ~IUnknown();

    // Called exactly once, when the last reference goes.
    virtual void destroy() = 0;
    virtual Vedov::CVersion getVersion() = 0;
    // Both return the new count.
    virtual int addRef();
    virtual int release();

private:
    friend struct Detail::UnknownAccess;
    Detail::UnknownInternal* m_internal;
};

namespace Detail {

class key_base;

// The objects of which there is one per key. The caller holds the table's
// lock around find, insert, erase, count and get. A table must outlive the
// objects entered into it: their last release locks it.
class VEDOV_API CObjectTable {
public:
    CObjectTable();
    ~CObjectTable();
    CObjectTable(CObjectTable const&) = delete;
    // Tables are not copied: each keeps its own lock and list.
    CObjectTable& operator=(CObjectTable const&) = delete;

    void lock();
    void unlock();

    // First listed object that key accepts, claimed for the caller; null
    // when none matches.
    IUnknown* find(key_base const& key) const;
    // Lists object and claims it; its last release removes it again.
    void insert(IUnknown* object);
    // Removes every entry equal to object.
    void erase(IUnknown* object);
    std::size_t count() const;
    IUnknown* get(std::size_t index) const;

private:
    struct ObjectTableInternal;
    ObjectTableInternal* m_internal;
};

}  // namespace Detail

}  // namespace Component
}  // namespace Corvane
