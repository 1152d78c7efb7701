#pragma once

#include "Component/Factory.h"
#include "Component/Unknown.h"
#include "Vedov/CString.h"

namespace Corvane {
namespace Component {

class IClient;

namespace Detail {

class CComponentHelper {
public:
    // Null objects count as nothing and give 0.
    VEDOV_API static int addRef(IUnknown* object);
    VEDOV_API static int release(IUnknown* object);

    // Claims a new object private to the caller: the caller owns its first
    // reference. Null sets the last error and gives null.
    static IUnknown* makeComponentObject(IUnknown* object);
    // Claims an object that may be shared: the first claim takes over the
    // first reference, each later claim adds one. Null sets the last error.
    static IUnknown* makeComponentInstance(IUnknown* object);

    // Stores client's user id as the calling thread's current user.
    VEDOV_API static bool setAsCurrentUser(IClient* client);

    // The factory filed under (interfaceId, classId); null with the last
    // error set when the pair is not registered, null without an error when
    // the factory was unregistered. client receives the remote client, or
    // null for a local lookup (an empty serverUri, or userId -1).
    VEDOV_API static IFactoryUnknown* getComponentFactory(char const* interfaceId, ClassID const& classId,
                                                          Vedov::CString const& serverUri, IClient*& client);
    static IFactoryUnknown* getComponentFactory(char const* interfaceId, ClassID const& classId, int userId,
                                                IClient*& client);
};

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
