#pragma once

// The clients of this process: the list of every client a factory wrapper
// made, its idle check, and the wrappers of client factories.

#include "Component/Client.h"
#include "Component/Factory.h"
#include "Vedov/CString.h"
#include "Vedov/Mutex.h"
#include "Vedov/Timer.h"

#include <list>

namespace Corvane {
namespace Component {

// Stands in for a client factory in lookups of the interface "Client", so
// that every client made for it is recorded and listed.
class IClientFactoryWrap : public IClient::IFactory {
public:
    explicit IClientFactoryWrap(IFactoryUnknown* original);
    // The wrapped factory belongs to its library.
    ~IClientFactoryWrap() override;
    IClientFactoryWrap(IClientFactoryWrap const&) = delete;
    IClientFactoryWrap& operator=(IClientFactoryWrap const&) = delete;

    char const* getClassID() override;
    // A pinned client for the caller, who owns its only reference.
    IClient* create(Vedov::CString const& serverUri) override;
    // A client the idle check may end: one reference for the list, one for
    // the caller.
    IClient* createAndMake(Vedov::CString const& serverUri);

private:
    IClient* make(Vedov::CString const& serverUri, bool pinned, char const* function, char const* message);

    IClient::IFactory* m_original;
};

class CClientInstanceList {
public:
    static CClientInstanceList* instance();
    ~CClientInstanceList();
    CClientInstanceList(CClientInstanceList const&) = delete;
    CClientInstanceList& operator=(CClientInstanceList const&) = delete;

    // First listed client that is not broken and serves classId at
    // serverUri; no reference is added.
    IClient* findClientInstance(ClassID const& classId, Vedov::CString const& serverUri);
    // First listed client of classId whose user is userId; no reference added.
    IClient* findClientInstance(ClassID const& classId, int userId);
    // As the finds (broken clients included), claimed for the caller.
    IClient* getClientInstance(ClassID const& classId, Vedov::CString const& serverUri);
    IClient* getClientInstance(ClassID const& classId, int userId);
    // The first unbroken client of classId at serverUri with a reference
    // added while the list is held, so the idle check cannot end it first.
    IClient* findAndAddRef(ClassID const& classId, Vedov::CString const& serverUri);
    void addClientInstance(IClient* client);
    // Drops one reference; at zero unlists, closes and destroys the client.
    int releaseClientInstance(IClient* client);
    // The "ClientCheck" timer procedure.
    void removeIdleClientInstance(unsigned long param);
    // The idle check judged at now (a CTime::getCurrentMilliSecond reading).
    void removeIdleClientInstanceAt(Vedov::UInt64 now);
    // Whether client is listed.
    bool contains(IClient* client);

private:
    CClientInstanceList();

    Vedov::CRecursiveMutex m_mutex;
    std::list<IClient*> m_clients;
    Vedov::CTimer m_timer;
};

namespace ClientFactory {

int releaseClientObject(IClient* client);
IClient* getClientInstance(ClassID const& classId, Vedov::CString const& serverUri);
IClient* getClientInstance(ClassID const& classId, int userId);
// A new client of the class named by classId up to its first '.', made by
// that class's client factory for serverUri.
IClient* createClient(ClassID const& classId, Vedov::CString const& serverUri);
// The one wrapper of factory, made on first use; null for no factory.
IClientFactoryWrap* getFactoryWrap(IFactoryUnknown* factory);

}  // namespace ClientFactory

}  // namespace Component
}  // namespace Corvane
