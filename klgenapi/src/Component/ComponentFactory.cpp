/*
 * Maps an interface id and a class name to the factory registered for them, and hands that factory
 * to callers together with a client where one is asked for. Both getComponentFactory forms settle
 * the client first, by connection description or by client id, and then share lookUp. That step
 * searches under the registry mutex, sets the thread's current user and settles who holds the
 * client reference. Factories enter and leave the map through registerFactory and
 * unregisterFactory, and ClassIDList copies out the class names of one interface.
 */
#include "klgenapi/Component/GenClient.h"
#include "klgenapi/Component/UnknownInternal.h"

#include "klgenapi/GenError.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "Vedov/ProcessServices.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Corvane {
namespace Component {

// Recognized by its address and not by its content. Passing this very object means that no client
// is wanted, while another description with equal fields still asks for one.
ServerInfo const ServerInfo::none = {};

namespace {

// A null factory marks a class that was unregistered. That differs from a missing key: the class
// is still found, and the lookup returns null without setting errClassNotFound.
typedef std::map<std::string, IFactoryUnknown*> ClassMap;
typedef std::map<std::string, ClassMap> InterfaceMap;

struct Registry {
    Vedov::CRecursiveMutex mutex;
    InterfaceMap interfaces;
    // One wrapper per client factory, kept for the process.
    std::map<IFactoryUnknown*, IClientFactoryWrap*> clientWraps;
};

Registry& registry()
{
    // Never deleted, so a factory that unregisters during static destruction still has a registry
    // to write to.
    static Registry* const instance = new Registry;
    return *instance;
}

// The registry exists from library load.
bool const g_registryBuilt = (registry(), true);

char const* baseName(char const* path) { return KLGenApi::Detail::sourceBaseName(path); }

int threadId() { return Vedov::CThread::getCurrentThreadID(); }

// The client part of a lookup with a connection description: a logged-in
// client of that class and server, or null with the reason logged.
IClient* clientForLookup(char const* iid, ClassID const& classId, ServerInfo const& server)
{
    // A client found here comes with a reference that this function must either pass on by
    // returning it or give back. That is why each failing branch below releases it.
    IClient* client = ClientFactory::findClient(classId, server);
    if (client) {
        // Neither state has a usable login, so one is tried before the client is handed out.
        if (clientIsCreated(client) || clientIsBroken(client)) {
            if (!clientLogin(client)) {
                Detail::CComponentHelper::release(client);
                Vedov::logError("[%s:%d] tid:%d, iid=%s could not been got because log failed.\n", baseName(__FILE__),
                                __LINE__, threadId(), iid);
                return NULL;
            }
        } else if (clientIsLogined(client)) {
            // A client marked as logged in may have lost its connection since. It logs in again
            // only if clientUpdateBroken reports true, and otherwise it is returned as it is.
            if (clientUpdateBroken(client) && !clientLogin(client)) {
                Detail::CComponentHelper::release(client);
                Vedov::logError("[%s:%d] tid:%d, iid=%s could not been got because re-log failed.\n",
                                baseName(__FILE__), __LINE__, threadId(), iid);
                return NULL;
            }
        } else {
            Vedov::logError("[%s:%d] tid:%d, Vedov.getComponentFactory(): client state is unknown!\n",
                            baseName(__FILE__), __LINE__, threadId());
            Detail::CComponentHelper::release(client);
            return NULL;
        }
        return client;
    }
    // No client exists yet for this class and server. The new one must pass the same login before
    // the caller sees it, and is released if it fails.
    client = ClientFactory::createClient(classId, server);
    if (!client) {
        Vedov::logError("[%s:%d] tid:%d, iid (%s) could not been got because clientInstance could not be "
                        "created.\n",
                        baseName(__FILE__), __LINE__, threadId(), iid);
        return NULL;
    }
    if (!clientLogin(client)) {
        Detail::CComponentHelper::release(client);
        Vedov::logError("[%s:%d] tid:%d, iid=%s could not been generated because log failed.\n", baseName(__FILE__),
                        __LINE__, threadId(), iid);
        return NULL;
    }
    return client;
}

// Steps shared by both forms once the client part is done.
IFactoryUnknown* lookUp(char const* iid, ClassID const& classId, bool clientIid, IClient* found, IClient*& client)
{
    // Takes over the reference held by found, which may be null. If the interface or the class is
    // missing, that reference is given back and client keeps the NULL its caller set.
    Registry& reg = registry();
    Vedov::CRecursiveMutexGuard guard(reg.mutex);
    auto const byIid = reg.interfaces.find(iid);
    if (byIid == reg.interfaces.end()) {
        Detail::CComponentHelper::release(found);
        Vedov::setLastError(errInterfaceNotFound);
        return NULL;
    }
    // A std::string key cannot be built from a null pointer, so a null class name is looked up as
    // an empty one.
    auto const byClass = byIid->second.find(classId.name ? classId.name : "");
    if (byClass == byIid->second.end()) {
        Detail::CComponentHelper::release(found);
        Vedov::setLastError(errClassNotFound);
        return NULL;
    }
    // Done only once the entry is found, so a failed lookup leaves the thread's current user
    // alone. A null client changes nothing here either.
    Detail::CComponentHelper::setAsCurrentUser(found);
    // Set before the factory is examined, so a null result from a nulled entry can still come with
    // a client.
    client = found;
    IFactoryUnknown* const factory = byClass->second;
    if (clientIid) {
        // A nulled entry has nothing to wrap.
        if (!factory)
            return NULL;
        // Indexing yields a null pointer for a factory not seen before. The first lookup therefore
        // makes the wrapper and later ones return the same one.
        IClientFactoryWrap*& wrap = reg.clientWraps[factory];
        if (!wrap)
            wrap = new IClientFactoryWrap(static_cast<IClient::IFactory*>(factory));
        return wrap;
    }
    // The first lookup that marks a client hands the client's own reference
    // to the caller; later lookups leave theirs with the caller.
    if (found && clientGetAndMarkUsing(found) == 0)
        Detail::decreaseRefCount(found);
    return factory;
}

}  // namespace

namespace Detail {

void registerComponentErrorTexts()
{
    // Registration runs at library load, before other threads use the
    // framework.
    static bool s_registered = false;
    // Every registerFactory call comes through here, and the flag makes only the first one set the
    // texts.
    if (s_registered)
        return;
    s_registered = true;
    static struct {
        int code;
        char const* text;
    } const texts[] = {
        {errInterfaceNotFound, "Component error: interface not found!"},
        {errClassNotFound, "Component error: class not found!"},
        {errClientNotFound, "Component error: client not found!"},
        {errClientNotExist, "Component error: client not exist!"},
        {errNotLogin, "Component error: not login yet!"},
        {errTringLogin, "Component error: tring login!"},
        {errUserNameInvalid, "Component error: user's name not valid!"},
        {errPasswordInvalid, "Component error: password not valid!"},
        {errPeerBlocked, "Component error: peer has been blocked!"},
        {errPeerInBlacklist, "Component error: peer in blacklist!"},
        {errUserNameUsed, "Component error: user's name has been used!"},
        {errTooManyConnections, "Component error: too many connections!"},
        {errNoAuthority, "Component error: no authority!"},
        {errCreateObjectFailed, "Component error: creating object failed!"},
        {errGetInstanceFailed, "Component error: getting instance failed!"},
        {errLoginChallenge, "Component error: login challenge!"},
    };
    for (auto const& entry : texts)
        Vedov::setErrMsg(entry.code, entry.text);
}

IFactoryUnknown* CComponentHelper::getComponentFactory(char const* iid, ClassID const& classId,
                                                       ServerInfo const& server, IClient*& client)
{
    // Cleared first, so each failing return leaves the caller with NULL and not with an old
    // pointer.
    client = NULL;
    // Asking for the "Client" interface skips the client step whatever description is passed, and
    // makes lookUp return the wrapped factory.
    bool const clientIid = std::strcmp(iid, "Client") == 0;
    IClient* found = NULL;
    if (!clientIid && &server != &ServerInfo::none) {
        found = clientForLookup(iid, classId, server);
        if (!found)
            return NULL;
    }
    return lookUp(iid, classId, clientIid, found, client);
}

IFactoryUnknown* CComponentHelper::getComponentFactory(char const* iid, ClassID const& classId, int clientId,
                                                       IClient*& client)
{
    client = NULL;
    bool const clientIid = std::strcmp(iid, "Client") == 0;
    IClient* found = NULL;
    // An id of -1 means no client is wanted. Unlike the description form, this one accepts only a
    // client that already exists: it creates none and tries no login.
    if (!clientIid && clientId != -1) {
        found = ClientFactory::findClient(classId, clientId);
        if (!found)
            return NULL;
    }
    return lookUp(iid, classId, clientIid, found, client);
}

}  // namespace Detail

bool IFactoryUnknown::registerFactory(char const* iid)
{
    Detail::registerComponentErrorTexts();
    Registry& reg = registry();
    Vedov::CRecursiveMutexGuard guard(reg.mutex);
    // The registry keeps the bare pointer and does not own the factory. A second registration for
    // the same interface and class replaces the first.
    reg.interfaces[iid][getClassID()] = this;
    return true;
}

bool IFactoryUnknown::unregisterFactory(char const* iid)
{
    Registry& reg = registry();
    Vedov::CRecursiveMutexGuard guard(reg.mutex);
    // The entry is nulled and not erased, so the class name still appears in ClassIDList. A
    // factory must do this before it goes away, or lookups would return a dangling pointer.
    reg.interfaces[iid][getClassID()] = NULL;
    return true;
}

// A copy taken once by the constructor. Factories registered later do not show up, and reading the
// list needs no registry lock.
struct ClassIDList::Internal {
    std::vector<Vedov::CString> ids;
};

ClassIDList::ClassIDList(char const* iid) : m_internal(new Internal)
{
    m_internal->ids.reserve(8);
    Registry& reg = registry();
    Vedov::CRecursiveMutexGuard guard(reg.mutex);
    // find is used because indexing would add the interface. An unknown one simply gives an empty
    // list.
    auto const byIid = reg.interfaces.find(iid);
    if (byIid == reg.interfaces.end())
        return;
    // The names come out in the map's sorted order and include classes whose factory has been
    // nulled.
    for (auto const& entry : byIid->second)
        m_internal->ids.push_back(Vedov::CString(entry.first.c_str()));
}

ClassIDList::~ClassIDList() { delete m_internal; }

std::size_t ClassIDList::size() const { return m_internal->ids.size(); }

Vedov::CString ClassIDList::operator[](int index) const
{
    // The cast turns a negative index into a huge one, -1 becoming the largest size_t, so one
    // comparison checks both ends.
    VEDOV_ASSERT((size_t)index < m_internal->ids.size());
    return m_internal->ids[index];
}

}  // namespace Component
}  // namespace Corvane
