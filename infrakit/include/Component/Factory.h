#pragma once

// The process-wide factory registry: each library files its factories under
// (interface id, class id), and the others find them there without linking
// to their classes.

#include "Vedov/CString.h"
#include "Vedov/Config.h"

#include <cstddef>

namespace Corvane {
namespace Component {

// Error codes of the component framework (last error of the calling thread).
enum {
    errInterfaceNotFound = 0x10030000,
    errClassNotFound = 0x10030001,
    errClientNotFound = 0x10030002,
    errClientNotExist = 0x10030003,
    errNotLogin = 0x10030004,
    errTryingLogin = 0x10030005,
    errInvalidUserName = 0x10030006,
    errInvalidPassword = 0x10030007,
    errPeerBlocked = 0x10030008,
    errPeerInBlacklist = 0x10030009,
    errUserNameUsed = 0x1003000A,
    errTooManyConnections = 0x1003000B,
    errNoAuthority = 0x1003000C,
    errCreateObjectFailed = 0x1003000D,
    errGetInstanceFailed = 0x1003000E,
    errLoginChallenge = 0x1003000F,
    // The object does not implement an optional operation; no text.
    errNotImplemented = 0x10030010
};

// Names an implementation. The text is not copied and must outlive the id.
struct ClassID {
    ClassID(char const* name_) : name(name_) {}
    ClassID(ClassID const& other) : name(other.name) {}
    ClassID& operator=(ClassID const& other)
    {
        name = other.name;
        return *this;
    }

    // Objects that live in the calling process.
    static const ClassID local;

    char const* name;
};

class VEDOV_API IFactoryUnknown {
public:
    IFactoryUnknown() {}
    IFactoryUnknown(IFactoryUnknown const&) {}
    IFactoryUnknown& operator=(IFactoryUnknown const&) { return *this; }
    // Does not unregister: concrete factories do so in their own destructors.
    virtual ~IFactoryUnknown();

    virtual char const* getClassID() = 0;

    // Files this factory under (interfaceId, getClassID()), replacing any
    // factory there. Always true.
    bool registerFactory(char const* interfaceId);
    // Leaves a null entry for (interfaceId, getClassID()). Always true.
    bool unregisterFactory(char const* interfaceId);
};

// The class ids registered for one interface, in ascending byte order,
// unregistered ones included.
class ClassIDList {
public:
    explicit ClassIDList(char const* interfaceId);
    ~ClassIDList();
    ClassIDList(ClassIDList const&) = delete;
    ClassIDList& operator=(ClassIDList const&) = delete;

    std::size_t count() const;
    Vedov::CString operator[](int index) const;

private:
    struct ClassIDListInternal;
    ClassIDListInternal* m_internal;
};

}  // namespace Component
}  // namespace Corvane
