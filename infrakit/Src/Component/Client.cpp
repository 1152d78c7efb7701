#include "ClientAccess.h"
#include "OldUnknown.h"
#include "Component/ComponentHelper.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/ThreadSpecific.h"

#include <cstdint>

namespace Corvane {
namespace Component {

namespace Detail {
// Clients made by a client factory carry their record here; this library
// does not make any yet.
struct ClientInternal {
};
} // namespace Detail

namespace {

Vedov::CThreadSpecific& currentUserSlot()
{
    static Vedov::CThreadSpecific slot;
    return slot;
}

// The slot exists from library load.
const bool g_currentUserLoaded = (currentUserSlot(), true);

} // namespace

IClient::IClient() : m_internal(nullptr) {}

IClient::IClient(IClient const& other) : IUnknown(other), m_internal(nullptr) {}

IClient& IClient::operator=(IClient const& other)
{
    IUnknown::operator=(other);
    return *this;
}

IClient::~IClient() { delete m_internal; }

int IClient::getCurrentUserID()
{
    void* value = nullptr;
    if (!currentUserSlot().getValue(&value))
        return 0;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(value));
}

namespace Detail {

bool CComponentHelper::setAsCurrentUser(IClient* client)
{
    if (!client)
        return false;
    int userId = -1;
    client->getUserID(userId);
    return currentUserSlot().setValue(reinterpret_cast<const void*>(static_cast<std::intptr_t>(userId)));
}

int releaseClient(IClient* client)
{
    VEDOV_ASSERT(client != NULL);
    int const n = decreaseRefCount(client);
    if (n == 0) {
        client->close();
        client->destroy();
    }
    return n;
}

IClient* obtainRemoteClient(char const* interfaceId, ClassID const&, Vedov::CString const&)
{
    // No client factory can be filed yet, so no client can be created.
    Vedov::setLastError(errClientNotFound);
    Vedov::logFilter(2, "Unknown", __FILE__, "Corvane::Component::Detail::CComponentHelper::getComponentFactory",
                     __LINE__, "Unknown",
                     "[%s:%d] tid:%d, iid (%s) could not been got because clientInstance could not be created.\n",
                     __FILE__, __LINE__, Vedov::CThread::getCurrentThreadID(), interfaceId);
    return nullptr;
}

IClient* findClientInstance(ClassID const&, int) { return nullptr; }

bool markClientInUse(IClient*) { return true; }

IFactoryUnknown* clientFactoryWrapper(IFactoryUnknown* factory) { return factory; }

} // namespace Detail
} // namespace Component
} // namespace Corvane
