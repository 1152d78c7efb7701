/*
 * Creates clients, shares them by class and server, and ends them when their last reference goes.
 * createClient looks up a factory wrapper, whose make either returns a listed client with a new
 * reference or has the real factory build one, attaches its record and adds it to the single
 * CClientInstanceList. Releases count down under the list's mutex, and a timer started by the list
 * drops idle clients. Where both locks are needed, the creation lock is taken before the list's
 * mutex. Closing and destroying happen after the list's mutex is left.
 */
#include "ClientFactory.h"
#include "ClientAccess.h"
#include "ClientRecord.h"
#include "OldUnknown.h"
#include "Component/ComponentHelper.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"

#include <cstring>
#include <map>
#include <string>

namespace Corvane {
namespace Component {

using Detail::CComponentHelper;

namespace {

// Held while a wrapper makes a client, so that two lookups for one server
// cannot both miss the listed client and make one each.
Vedov::CRecursiveMutex& creationLock()
{
    // Recursive, so a factory that makes another client through a wrapper on the same thread does
    // not block itself.
    static Vedov::CRecursiveMutex lock;
    return lock;
}

// Builds the lock during static initialisation instead of at the first create.
const bool g_creationLockLoaded = (creationLock(), true);

// Keyed by the factory's address, so repeated lookups of one factory get the same wrapper.
struct WrapperMap {
    Vedov::CMutex mutex;
    std::map<IFactoryUnknown*, IClientFactoryWrap*> wrappers;
};

WrapperMap& wrapperMap()
{
    // Wrappers stay for the life of the process: lookups hand them out
    // without a reference.
    static WrapperMap* map = new WrapperMap;
    return *map;
}

// The client must already be off the list. It is destroyed whatever close returns.
void endClient(IClient* client)
{
    client->close();
    client->destroy();
}

}  // namespace

// A factory of another kind turns into null in the cast and trips the assertion; the other methods
// use m_original without checking it.
IClientFactoryWrap::IClientFactoryWrap(IFactoryUnknown* original)
    : m_original(dynamic_cast<IClient::IFactory*>(original))
{
    VEDOV_ASSERT(m_original != NULL);
}

IClientFactoryWrap::~IClientFactoryWrap() {}

char const* IClientFactoryWrap::getClassID() { return m_original->getClassID(); }

// Pinned clients are exempt from the idle sweep. A newly made one is marked in use and gets no
// extra reference here.
IClient* IClientFactoryWrap::create(Vedov::CString const& serverUri)
{
    return make(serverUri, true, "Corvane::Component::IClientFactoryWrap::create",
                "[%s:%d] this:%p tid:%d, remote client instance has been in CClientInstanceList");
}

// An unpinned client gets a reference for the caller and may be swept once idle.
IClient* IClientFactoryWrap::createAndMake(Vedov::CString const& serverUri)
{
    return make(serverUri, false, "Corvane::Component::IClientFactoryWrap::createAndMake",
                "[%s:%d] this:%p tid:%d, remote client has been in CClientInstanceList");
}

IClient* IClientFactoryWrap::make(Vedov::CString const& serverUri, bool pinned, char const* function,
                                  char const* message)
{
    Vedov::CRecursiveMutex& lock = creationLock();
    // Held until the new client is listed; each return path below has to leave it.
    lock.enter();
    // Copied: the factory's text is only borrowed.
    std::string const classId = m_original->getClassID();
    ClassID const id(classId.c_str());
    // Local clients are not shared: each call makes a new one.
    bool const local = classId == ClassID::local.name;
    CClientInstanceList* const list = CClientInstanceList::instance();
    if (!local) {
        // A shared client comes back as it is: pinned is not applied to it and the thread's
        // current user stays unchanged.
        if (IClient* shared = list->findAndAddRef(id, serverUri)) {
            lock.leave();
            return shared;
        }
    }
    IClient* const client = m_original->create(serverUri);
    if (!client) {
        lock.leave();
        return nullptr;
    }
    // Must precede the marking and the listing, which both rely on the record.
    clientCreateInternal(client, id, serverUri, pinned);
    if (pinned) {
        clientGetAndMarkUsing(client);
    } else {
        CComponentHelper::makeComponentObject(client);
        // The caller's own reference. The idle sweep takes a count of 1 to mean that nobody
        // outside the list holds the client.
        CComponentHelper::addRef(client);
    }
    // Only logs; the new client is still added. Lookups scan from the front, so the earlier one
    // goes on being found. A broken client does not count here, as the lookup skips it.
    if (!local && list->findClientInstance(id, serverUri))
        Vedov::logFilter(2, "Unknown", __FILE__, function, __LINE__, "Unknown", message, __FILE__, __LINE__,
                         static_cast<void*>(this), Vedov::CThread::getCurrentThreadID());
    list->addClientInstance(client);
    CComponentHelper::setAsCurrentUser(client);
    lock.leave();
    return client;
}

CClientInstanceList* CClientInstanceList::instance()
{
    static CClientInstanceList list;
    return &list;
}

CClientInstanceList::CClientInstanceList() : m_mutex(), m_clients(), m_timer("ClientCheck")
{
    // Started in the body, when the mutex and the list that the callback uses are already built.
    m_timer.start(Vedov::TFunction1<void, unsigned long>(&CClientInstanceList::removeIdleClientInstance, this), 0, 60,
                  0, 60000);
}

// Waiting matters because a running callback still uses m_mutex and m_clients, which are destroyed
// right after this body.
CClientInstanceList::~CClientInstanceList()
{
    // Listed clients are left alone: their libraries may be gone by now.
    m_timer.stopAndWait();
}

// Broken clients are skipped, so that make replaces them instead of handing them out. The result
// carries no new reference; findAndAddRef is for callers that keep it.
IClient* CClientInstanceList::findClientInstance(ClassID const& classId, Vedov::CString const& serverUri)
{
    IClient* found = nullptr;
    m_mutex.enter();
    for (IClient* client : m_clients) {
        if (!clientIsBroken(client) && clientIsSameAs(client, classId, serverUri)) {
            found = client;
            break;
        }
    }
    m_mutex.leave();
    return found;
}

// Unlike the lookup by server, this one also returns broken clients.
IClient* CClientInstanceList::findClientInstance(ClassID const& classId, int userId)
{
    IClient* found = nullptr;
    m_mutex.enter();
    for (IClient* client : m_clients) {
        if (clientIsSameAs(client, classId, userId)) {
            found = client;
            break;
        }
    }
    m_mutex.leave();
    return found;
}

IClient* CClientInstanceList::findAndAddRef(ClassID const& classId, Vedov::CString const& serverUri)
{
    // Held across both steps, since releaseClientInstance counts down under the same mutex and
    // could otherwise end the client between the find and the addRef. findClientInstance enters it
    // again, so it has to be recursive.
    m_mutex.enter();
    IClient* const found = findClientInstance(classId, serverUri);
    if (found)
        found->addRef();
    m_mutex.leave();
    return found;
}

IClient* CClientInstanceList::getClientInstance(ClassID const& classId, Vedov::CString const& serverUri)
{
    IClient* found = nullptr;
    m_mutex.enter();
    for (IClient* client : m_clients) {
        if (clientIsSameAs(client, classId, serverUri)) {
            found = client;
            // Called before the mutex is left, while a release through the list cannot end the
            // client.
            CComponentHelper::makeComponentInstance(client);
            break;
        }
    }
    m_mutex.leave();
    return found;
}

IClient* CClientInstanceList::getClientInstance(ClassID const& classId, int userId)
{
    IClient* found = nullptr;
    m_mutex.enter();
    for (IClient* client : m_clients) {
        if (clientIsSameAs(client, classId, userId)) {
            found = client;
            CComponentHelper::makeComponentInstance(client);
            break;
        }
    }
    m_mutex.leave();
    return found;
}

// Null is ignored but duplicates are not checked. Add a client once, because a release erases just
// its first entry.
void CClientInstanceList::addClientInstance(IClient* client)
{
    if (!client)
        return;
    m_mutex.enter();
    m_clients.push_back(client);
    m_mutex.leave();
}

int CClientInstanceList::releaseClientInstance(IClient* client)
{
    VEDOV_ASSERT(client != NULL);
    m_mutex.enter();
    // Counting and erasing share one hold of the mutex, so no lookup meets a client whose count is
    // 0. A count going from 2 to 1 changes nothing else; from 1 to 0 the client is unlisted here
    // and ended below.
    int const n = Detail::decreaseRefCount(client);
    if (n == 0) {
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
            if (*it == client) {
                m_clients.erase(it);
                break;
            }
        }
    }
    m_mutex.leave();
    // Ended outside the mutex, so other threads can use the list while the client closes.
    if (n == 0)
        endClient(client);
    return n;
}

void CClientInstanceList::removeIdleClientInstance(unsigned long)
{
    removeIdleClientInstanceAt(Vedov::CTime::getCurrentMilliSecond());
}

// Works in two phases: idle clients move to a local list under the mutex, then lose the list's
// reference outside it. The time is passed in, so one pass judges every client by the same clock
// reading.
void CClientInstanceList::removeIdleClientInstanceAt(Vedov::UInt64 now)
{
    std::list<IClient*> idle;
    m_mutex.enter();
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (clientIsIdle(*it, now) && Detail::getRefCount(*it) <= 1) {
            // Taken before the splice, after which the iterator belongs to the idle list and would
            // lead the loop there.
            auto const next = std::next(it);
            idle.splice(idle.end(), m_clients, it);
            it = next;
        } else {
            ++it;
        }
    }
    m_mutex.leave();
    for (IClient* client : idle) {
        VEDOV_ASSERT(client != NULL);
        // A count of 1 falls to 0 here and the client is ended.
        if (Detail::decreaseRefCount(client) == 0)
            endClient(client);
    }
}

// Compares addresses only and does not dereference client. Null is not found, as it cannot be
// added.
bool CClientInstanceList::contains(IClient* client)
{
    m_mutex.enter();
    bool found = false;
    for (IClient* listed : m_clients)
        found = found || listed == client;
    m_mutex.leave();
    return found;
}

namespace ClientFactory {

int releaseClientObject(IClient* client)
{
    VEDOV_ASSERT(client != NULL);
    return CClientInstanceList::instance()->releaseClientInstance(client);
}

IClient* getClientInstance(ClassID const& classId, Vedov::CString const& serverUri)
{
    return CClientInstanceList::instance()->getClientInstance(classId, serverUri);
}

IClient* getClientInstance(ClassID const& classId, int userId)
{
    return CClientInstanceList::instance()->getClientInstance(classId, userId);
}

IClient* createClient(ClassID const& classId, Vedov::CString const& serverUri)
{
    char const* const name = classId.name;
    char const* const dot = std::strchr(name, '.');
    // The part before the dot picks the factory: "Files.Read" looks up "Files".
    std::string const clientClass = dot ? std::string(name, dot) : std::string(name);
    IClient* unused = nullptr;
    IFactoryUnknown* const factory = CComponentHelper::getComponentFactory(
        IClient::IFactory::iid(), ClassID(clientClass.c_str()), Vedov::CString(), unused);
    // The cast also yields null for a null factory, so a missing factory and one of the wrong kind
    // end in the same error.
    IClientFactoryWrap* const wrapper = dynamic_cast<IClientFactoryWrap*>(factory);
    if (!wrapper) {
        Vedov::setLastError(errClientNotFound);
        return nullptr;
    }
    IClient* const client = wrapper->createAndMake(serverUri);
    if (!client) {
        Vedov::setLastError(errClientNotExist);
        return nullptr;
    }
    return client;
}

IClientFactoryWrap* getFactoryWrap(IFactoryUnknown* factory)
{
    if (!factory)
        return nullptr;
    WrapperMap& map = wrapperMap();
    map.mutex.enter();
    // A reference into the map: a new factory gets a null entry, which the assignment below fills.
    // It may be used only while the mutex is held, hence the copy in result.
    IClientFactoryWrap*& wrapper = map.wrappers[factory];
    if (!wrapper)
        wrapper = new IClientFactoryWrap(factory);
    IClientFactoryWrap* const result = wrapper;
    map.mutex.leave();
    return result;
}

}  // namespace ClientFactory

namespace Detail {

int releaseClient(IClient* client) { return ClientFactory::releaseClientObject(client); }

IClient* findClientInstance(ClassID const& classId, int userId)
{
    // Goes through getClientInstance rather than the list's findClientInstance, which would return
    // the client without calling makeComponentInstance.
    return ClientFactory::getClientInstance(classId, userId);
}

bool markClientInUse(IClient* client) { return clientGetAndMarkUsing(client) != 0; }

IFactoryUnknown* clientFactoryWrapper(IFactoryUnknown* factory)
{
    // An unregistered client factory leaves no factory to wrap.
    IClientFactoryWrap* const wrapper = ClientFactory::getFactoryWrap(factory);
    if (!wrapper)
        Vedov::setLastError(errClientNotFound);
    return wrapper;
}

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
