/*
 * Keeps the process's list of server clients, each with a private record of its class, server,
 * state and last attempt. A factory makes the client, clientCreateInternal attaches the record,
 * and only then is the client appended, because the list's timer reads that record. Lookups
 * compare the records with a wanted class and server, or with a client id. clientLogin and
 * clientUpdateBroken move the state on; a client that stays in its first state can be dropped by
 * the timer's sweep. One mutex guards the list's creation and end, another its contents.
 */
#include "klgenapi/Component/GenClient.h"
#include "klgenapi/Component/UnknownInternal.h"

#include "klgenapi/GenError.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Signal.h"
#include "Vedov/Thread.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace Corvane {
namespace Component {

namespace {

// Pointers to members let the constructor and clientIsSameAs loop over tables of fields instead of
// naming each one in code.
typedef char const* ServerInfo::*TextField;
typedef int ServerInfo::*NumberField;
typedef bool ServerInfo::*FlagField;

// The fields that identify a client's server; note, retries and extra do not.
TextField const kTexts[] = {&ServerInfo::address,       &ServerInfo::userName,     &ServerInfo::password,
                            &ServerInfo::service,       &ServerInfo::proxyAddress, &ServerInfo::proxyUser,
                            &ServerInfo::proxyPassword, &ServerInfo::note,         &ServerInfo::protocol,
                            &ServerInfo::peerId,        &ServerInfo::domain,       &ServerInfo::extra};
// A field left out of these three tables does not tell clients apart: servers that differ only in
// note share one client. A new field that matters to identity has to be added here as well as to
// kTexts if it is a text.
TextField const kComparedTexts[] = {&ServerInfo::address,       &ServerInfo::userName,     &ServerInfo::password,
                                    &ServerInfo::service,       &ServerInfo::proxyAddress, &ServerInfo::proxyUser,
                                    &ServerInfo::proxyPassword, &ServerInfo::protocol,     &ServerInfo::peerId,
                                    &ServerInfo::domain};
NumberField const kComparedNumbers[] = {&ServerInfo::port, &ServerInfo::proxyPort, &ServerInfo::timeout};
FlagField const kComparedFlags[] = {&ServerInfo::secure, &ServerInfo::compressed, &ServerInfo::multicast};

// Null stands for the real clock. setClientClock puts another source in its place, atomically,
// since other threads may be reading it.
std::atomic<Vedov::UInt64 (*)()> g_clock{nullptr};

Vedov::UInt64 nowMilliseconds()
{
    // The pointer is loaded once, so that the one tested is also the one called even if
    // setClientClock runs in between.
    Vedov::UInt64 (*const clock)() = g_clock.load();
    return clock ? clock() : Vedov::CTime::getCurrentMilliSecond();
}

char const* textOf(char const* text) { return text ? text : ""; }

// "Remote.Main" gives "Remote". Without a dot, find returns npos and substr keeps the whole name;
// a null name gives an empty class.
std::string clientClassOf(ClassID const& classId)
{
    std::string const name = textOf(classId.name);
    return name.substr(0, name.find('.'));
}

int threadId() { return Vedov::CThread::getCurrentThreadID(); }

int refCount(IClient* client) { return Detail::UnknownInternal::of(client).count.load(); }

}  // namespace

namespace Detail {

struct ClientInternal {
    ClientInternal(ClassID const& id, ServerInfo const& server, bool keepClient)
        : classId(textOf(id.name)), info(server), keep(keepClient)
    {
        // The record owns its texts; info points into them.
        std::size_t i = 0;
        for (TextField field : kTexts) {
            // A null text becomes an empty one, so the texts in info can be dereferenced and
            // compared without a null test. texts[i] belongs to the field at kTexts[i].
            texts[i] = textOf(server.*field);
            info.*field = texts[i].c_str();
            ++i;
        }
        // Idle time counts from creation, so a client nobody has tried to log in yet gets its full
        // waiting time.
        lastAttempt = nowMilliseconds();
    }

    static ClientInternal& of(IClient* client) { return *client->m_internal; }

    std::string classId;
    std::string texts[sizeof kTexts / sizeof kTexts[0]];
    ServerInfo info;
    bool userNameSaved = false;
    // 0 is created, 1 logged in, 2 broken. clientLogin sets 1 and clientUpdateBroken sets 2;
    // nothing sets 0 again, so a client that has once logged in is no longer open to the idle
    // sweep.
    std::atomic<int> state{0};
    Vedov::CTime loginTime;
    std::atomic<Vedov::UInt64> lastAttempt{0};
    // True exempts the client from the idle sweep. IClientFactoryWrap::create passes true,
    // ClientFactory::createClient false.
    bool keep;
    std::atomic<long> inUse{0};
    void* customData = nullptr;
    Vedov::TSignal<IClient::StatusProc, 8> statusSignal;
};

void setClientClock(Vedov::UInt64 (*now)()) { g_clock.store(now); }

}  // namespace Detail

using Detail::ClientInternal;

// The record comes later, from clientCreateInternal. Until then the methods that read m_internal
// must not be called, which includes calls from a derived class's constructor.
IClient::IClient() : m_internal(NULL) {}

IClient::~IClient() { delete m_internal; }

// The base answer for an operation that a client does not provide: false, with errNotImplemented
// as the last error so that a caller can tell it from a failed attempt. The five methods that
// follow answer alike.
bool IClient::getCurrentTime(Vedov::CTime&)
{
    Vedov::setLastError(errNotImplemented);
    return false;
}

bool IClient::setCurrentTime(Vedov::CTime const&, int)
{
    Vedov::setLastError(errNotImplemented);
    return false;
}

bool IClient::loginAgain(Vedov::CString const&)
{
    Vedov::setLastError(errNotImplemented);
    return false;
}

bool IClient::checkAuthorityString(char const*)
{
    Vedov::setLastError(errNotImplemented);
    return false;
}

bool IClient::loginFirst()
{
    Vedov::setLastError(errNotImplemented);
    return false;
}

bool IClient::getChallenge(ServerChallenge&)
{
    Vedov::setLastError(errNotImplemented);
    return false;
}

bool IClient::attachStatusProc(StatusProc proc) { return m_internal->statusSignal.attach(proc) > 0; }

// The limits differ: a result of 0 counts as success when detaching but as failure when attaching.
bool IClient::detachStatusProc(StatusProc proc) { return m_internal->statusSignal.detach(proc, false) >= 0; }

bool IClient::getServerInfo(ServerInfo& server)
{
    // The copied text pointers lead into the client's own record. They are valid no longer than
    // the client, and saveUserName may invalidate the one for userName.
    server = m_internal->info;
    if (!*m_internal->info.userName)
        Vedov::logWarn("[%s:%d] this:%p tid:%d, userName of client is a null string!\n",
                       KLGenApi::Detail::sourceBaseName(__FILE__), __LINE__, static_cast<void*>(this), threadId());
    return true;
}

bool IClient::saveUserName(char const* userName)
{
    // The first name stays. After saveUserName("a"), a call with "b" only logs a warning, yet
    // returns true.
    if (m_internal->userNameSaved) {
        Vedov::logWarn("[%s:%d] this:%p tid:%d, username of client has already saved.\n",
                       KLGenApi::Detail::sourceBaseName(__FILE__), __LINE__, static_cast<void*>(this), threadId());
        return true;
    }
    m_internal->userNameSaved = true;
    // Index 1 is the place of userName in kTexts; reordering that table would make this overwrite
    // another text.
    m_internal->texts[1] = textOf(userName);
    // The assignment may have moved the string's characters, so the pointer in info has to be
    // fetched again. From here on clientIsSameAs compares against the new name.
    m_internal->info.userName = m_internal->texts[1].c_str();
    return true;
}

bool IClient::getLoginTime(Vedov::CTime& time)
{
    time = m_internal->loginTime;
    return true;
}

// Only the pointer is kept and the client does not free it. abort passes it to the status
// callbacks.
void IClient::setCustomData(void* data) { m_internal->customData = data; }

void* IClient::getCustomData() { return m_internal->customData; }

bool IClient::abort(int reason)
{
    // The pointer handed to the callbacks owns a reference of its own.
    addRef();
    TComPtr<IClient> self(this);
    // The callbacks run before disconnect, so they still see the client as it was. self is
    // released only after disconnect has returned, which keeps the client alive even if a callback
    // gives up its own reference.
    m_internal->statusSignal(m_internal->customData, ClassID(m_internal->classId.c_str()), self, statusAbort, reason);
    return disconnect();
}

bool clientLogin(IClient* client)
{
    VEDOV_ASSERT(client != NULL && client->m_internal != NULL);
    ClientInternal& internal = ClientInternal::of(client);
    // Set before the attempt, so a failed login also restarts the idle time.
    internal.lastAttempt = nowMilliseconds();
    if (!client->login())
        return false;
    // Time and state change only after a successful login, the time first, so that code which sees
    // state 1 after a first login also finds the time set.
    internal.loginTime = Vedov::CTime::getCurrentTime();
    internal.state = 1;
    return true;
}

bool clientUpdateBroken(IClient* client)
{
    VEDOV_ASSERT(client != NULL && client->m_internal != NULL);
    ClientInternal& internal = ClientInternal::of(client);
    internal.lastAttempt = nowMilliseconds();
    // True means broken. If checkBroken finds nothing wrong the state stays as it is, but the
    // check has still renewed lastAttempt. A broken client gets back to state 1 through
    // clientLogin.
    if (!client->checkBroken())
        return false;
    internal.state = 2;
    return true;
}

bool clientIsCreated(IClient* client)
{
    VEDOV_ASSERT(client != NULL && client->m_internal != NULL);
    return client->m_internal->state == 0;
}

bool clientIsLogined(IClient* client)
{
    VEDOV_ASSERT(client != NULL && client->m_internal != NULL);
    return client->m_internal->state == 1;
}

bool clientIsBroken(IClient* client)
{
    VEDOV_ASSERT(client != NULL && client->m_internal != NULL);
    return client->m_internal->state == 2;
}

bool clientIsSameAs(IClient* client, ClassID const& classId, ServerInfo const& server)
{
    VEDOV_ASSERT(client != NULL && client->m_internal != NULL);
    ClientInternal const& internal = ClientInternal::of(client);
    // A prefix comparison: "Remote" also accepts a client of class "RemoteX".
    if (internal.classId.rfind(clientClassOf(classId), 0) != 0)
        return false;
    for (TextField field : kComparedTexts) {
        // The contents are compared, not the pointers, and a null text in the wanted server equals
        // an empty one in the record.
        if (std::string(internal.info.*field) != textOf(server.*field))
            return false;
    }
    for (NumberField field : kComparedNumbers) {
        if (internal.info.*field != server.*field)
            return false;
    }
    for (FlagField field : kComparedFlags) {
        if (internal.info.*field != server.*field)
            return false;
    }
    return true;
}

bool clientIsSameAs(IClient* client, ClassID const& classId, int id)
{
    VEDOV_ASSERT(client != NULL && client->m_internal != NULL);
    // Here the full id must be equal, with no prefix rule and no cut at the dot: "Remote" does not
    // find "Remote.Main".
    if (client->m_internal->classId != textOf(classId.name))
        return false;
    // If getClientID leaves the variable alone, the client counts as having the id -1.
    int clientId = -1;
    client->getClientID(clientId);
    return clientId == id;
}

bool clientIsIdle(IClient* client)
{
    VEDOV_ASSERT(client != NULL && client->m_internal != NULL);
    ClientInternal const& internal = ClientInternal::of(client);
    // The limit is 300000 ms, five minutes, and must be exceeded: after an attempt at 1000000 the
    // client is not yet idle at 1300000 but is at 1300001. Logged-in, broken and kept clients are
    // never idle.
    return internal.state == 0 && !internal.keep && nowMilliseconds() - internal.lastAttempt > 300000;
}

long clientGetAndMarkUsing(IClient* client)
{
    VEDOV_ASSERT(client != NULL && client->m_internal != NULL);
    // Returns the previous mark and sets it in one atomic step, so just one caller gets 0 and each
    // later one gets 1.
    return client->m_internal->inUse.exchange(1);
}

void clientCreateInternal(IClient* client, ClassID const& classId, ServerInfo const& server, bool keep)
{
    // A client gets its record exactly once; a second call would lose the first record along with
    // its attached callbacks.
    VEDOV_ASSERT(client != NULL && client->m_internal == NULL);
    client->m_internal = new ClientInternal(classId, server, keep);
}

IClientFactoryWrap::IClientFactoryWrap(IClient::IFactory* original) : m_original(original) {}

char const* IClientFactoryWrap::getClassID() { return m_original->getClassID(); }

IClient* IClientFactoryWrap::create(ServerInfo const& server)
{
    IClient* const client = m_original->create(server);
    if (!client)
        return NULL;
    // The record has to exist before append: once the client is in the list, the timer's sweep may
    // call clientIsIdle on it, which reads the record.
    clientCreateInternal(client, m_original->getClassID(), server, true);
    clientGetAndMarkUsing(client);
    CClientInstanceList::instance()->append(client);
    Detail::CComponentHelper::setAsCurrentUser(client);
    return client;
}

IClient* ClientFactory::createClient(ClassID const& classId, ServerInfo const& server)
{
    std::string const clientClass = clientClassOf(classId);
    IClient* lookupClient = NULL;
    // The dynamic_cast gives null both for a missing factory and for one that is not a client
    // wrapper, so the two end in the same error.
    IClientFactoryWrap* const wrap = dynamic_cast<IClientFactoryWrap*>(
        Detail::CComponentHelper::getComponentFactory("Client", clientClass.c_str(), ServerInfo::none, lookupClient));
    if (!wrap) {
        Vedov::setLastError(errClientNotFound);
        return NULL;
    }
    // The wrapped factory is called directly. The wrapper's own create would already attach a
    // record with keep set and append the client, and the steps below would then do both again.
    IClient* const client = wrap->original()->create(server);
    if (!client) {
        Vedov::setLastError(errClientNotExist);
        return NULL;
    }
    // The record takes the factory's class id, not the one the caller asked for.
    clientCreateInternal(client, wrap->getClassID(), server, false);
    Detail::CComponentHelper::makeComponentObject(client);
    // The sweep passes over clients with a count above 1, so the references taken before append
    // decide whether it may remove this one.
    Detail::CComponentHelper::addRef(client);
    CClientInstanceList::instance()->append(client);
    Detail::CComponentHelper::setAsCurrentUser(client);
    return client;
}

IClient* ClientFactory::findClient(ClassID const& classId, ServerInfo const& server)
{
    CClientInstanceList* const list = CClientInstanceList::instance();
    IClient* found = NULL;
    list->find([&](IClient* client) {
        if (!clientIsSameAs(client, classId, server))
            return false;
        found = client;
        // This happens inside the predicate, at the moment of the match, not after find has
        // returned, so no gap lies between finding the client and making the instance. Without a
        // match the result stays NULL.
        Detail::CComponentHelper::makeComponentInstance(client);
        return true;
    });
    return found;
}

IClient* ClientFactory::findClient(ClassID const& classId, int id)
{
    CClientInstanceList* const list = CClientInstanceList::instance();
    IClient* found = NULL;
    list->find([&](IClient* client) {
        if (!clientIsSameAs(client, classId, id))
            return false;
        found = client;
        Detail::CComponentHelper::makeComponentInstance(client);
        return true;
    });
    return found;
}

IClient* ClientFactory::findClientNoRef(ClassID const& classId, int id)
{
    // The makeComponentInstance step of findClient is missing here, so the caller must know by
    // other means that the client stays alive.
    return CClientInstanceList::instance()->find([&](IClient* client) { return clientIsSameAs(client, classId, id); });
}

int ClientFactory::releaseClientObject(IClient* client)
{
    VEDOV_ASSERT(client != NULL);
    return CClientInstanceList::instance()->releaseClientInstance(client);
}

namespace {

Vedov::CMutex& instanceMutex()
{
    // Allocated and never deleted, so that the mutex still works when destroyInstance runs at
    // exit, whatever the order in which static objects are destroyed.
    static Vedov::CMutex* const mutex = new Vedov::CMutex;
    return *mutex;
}

CClientInstanceList* g_clientList = NULL;

}  // namespace

CClientInstanceList* CClientInstanceList::instance()
{
    Vedov::CMutexGuard guard(instanceMutex());
    if (!g_clientList) {
        g_clientList = new CClientInstanceList;
        // Registered when a list is created, so a list made again after destroyInstance gets its
        // own exit call.
        if (std::atexit(&CClientInstanceList::destroyInstance) != 0)
            Vedov::logInfo("%s:%s atexit failed, line : %d\n", KLGenApi::Detail::sourceBaseName(__FILE__), __FUNCTION__,
                           __LINE__);
    }
    return g_clientList;
}

void CClientInstanceList::destroyInstance()
{
    Vedov::CMutexGuard guard(instanceMutex());
    // The destructor waits for the timer while the instance mutex is held. Code that the timer
    // runs must therefore not call instance(): each side would wait for the other.
    delete g_clientList;
    g_clientList = NULL;
}

CClientInstanceList::CClientInstanceList() : m_timer("ClientCheck")
{
    // Started in the constructor's body, when the mutex and the list of clients already exist,
    // because the callback uses both through this.
    m_timer.start(Vedov::TFunction1<void, unsigned long>(&CClientInstanceList::removeIdleClientInstance, this), 0, 60,
                  0, 60000);
}

// Waiting matters: the members are destroyed right after this, and a sweep still running would use
// them.
CClientInstanceList::~CClientInstanceList() { m_timer.stopAndWait(); }

void CClientInstanceList::append(IClient* client)
{
    Vedov::CRecursiveMutexGuard guard(m_mutex);
    // No reference is added here; the caller has to have arranged the count beforehand.
    m_clients.push_back(client);
}

int CClientInstanceList::releaseClientInstance(IClient* client)
{
    int count = 0;
    {
        Vedov::CRecursiveMutexGuard guard(m_mutex);
        // Count and removal change under one lock, so the sweep, which takes the same lock, cannot
        // meet a listed client whose count has already dropped to 0.
        count = Detail::decreaseRefCount(client);
        if (count == 0)
            m_clients.remove(client);
    }
    // Done after the lock is released, so that a slow disconnect does not hold up other users of
    // the list. Releasing at a count of 2 returns 1 and leaves the client listed; the next release
    // returns 0, and the pointer is then no longer valid.
    if (count == 0) {
        client->disconnect();
        client->destroy();
    }
    return count;
}

void CClientInstanceList::removeIdleClientInstance(unsigned long)
{
    std::vector<IClient*> idle;
    {
        Vedov::CRecursiveMutexGuard guard(m_mutex);
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            // A count above 1 means somebody besides the list still holds the client, so it stays
            // even when idle.
            if (clientIsIdle(*it) && refCount(*it) <= 1) {
                idle.push_back(*it);
                // erase returns the next position, so the iterator advances only in the other
                // branch.
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (IClient* client : idle) {
        // The count is tested again because a reference may have been added after the lock was
        // released. In that case the client lives on outside the list until its holder releases
        // it.
        if (Detail::decreaseRefCount(client) == 0) {
            client->disconnect();
            client->destroy();
        }
    }
}

}  // namespace Component
}  // namespace Corvane
