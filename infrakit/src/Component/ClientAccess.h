#pragma once

// What the factory registry and the reference helpers need from the client
// components: the client release, the remote step of a lookup and the
// wrapper of client factories.

#include "Component/Client.h"
#include "Component/Factory.h"
#include "Vedov/CString.h"

namespace Corvane {
namespace Component {
namespace Detail {

// Releases a client; at zero the client is closed and destroyed.
int releaseClient(IClient* client);

// Finds or creates the client of classId for serverUri and logs it in;
// null (with a log line) when that fails. The client carries one reference
// for the caller.
IClient* obtainRemoteClient(char const* interfaceId, ClassID const& classId, Vedov::CString const& serverUri);
// The listed client of classId and userId, with a reference for the caller.
IClient* findClientInstance(ClassID const& classId, int userId);
// Sets the client's in-use mark; returns whether it was set before.
bool markClientInUse(IClient* client);
// What a lookup of the interface "Client" hands out for factory.
IFactoryUnknown* clientFactoryWrapper(IFactoryUnknown* factory);

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
