/*
 * Keeps the process-wide table of component factories and answers lookups in it, first obtaining a
 * logged-in client when a lookup names a server. Factories enter themselves under an interface id
 * and their own class id, and both getComponentFactory overloads end in lookUp, which reads the
 * table under its mutex. With a server URI a client is reused or created before that; with a user
 * id a client is searched for. The reference on that client travels with the call, so a lookup
 * that fails after this step releases it.
 */
#include "ClientAccess.h"
#include "ClientFactory.h"
#include "ClientRecord.h"
#include "OldUnknown.h"
#include "Component/Client.h"
#include "Component/ComponentHelper.h"
#include "Component/Factory.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/ProcessServices.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace Corvane {
namespace Component {

namespace {

// Byte-wise ordered; entries are never removed, unregistering leaves null.
typedef std::map<std::string, IFactoryUnknown*> ClassMap;
// Interface id first, then class id; both keys are copies, so the ids passed in need not outlive
// the call.
typedef std::map<std::string, ClassMap> InterfaceMap;

struct Registry {
    Vedov::CRecursiveMutex mutex;
    InterfaceMap interfaces;
};

// Built on the first call, so a factory that registers from another source file's static
// initializer finds a ready table whatever the initialization order.
Registry& registry()
{
    static Registry instance;
    return instance;
}

const bool g_registryLoaded = (registry(), true);

// The texts follow the error codes in order: texts[0] belongs to errInterfaceNotFound, texts[1] to
// the next code. Inserting a text shifts the later ones, and the array size and loop bound must
// change with it.
void recordErrorTexts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static char const* const texts[16] = {
            "Component error: interface not found!",
            "Component error: class not found!",
            "Component error: client not found!",
            "Component error: client not exist!",
            "Component error: not login yet!",
            "Component error: tring login!",
            "Component error: user's name not valid!",
            "Component error: password not valid!",
            "Component error: peer has been blocked!",
            "Component error: peer in blacklist!",
            "Component error: user's name has been used!",
            "Component error: too many connections!",
            "Component error: no authority!",
            "Component error: creating object failed!",
            "Component error: getting instance failed!",
            "Component error: login challenge!",
        };
        for (int i = 0; i < 16; ++i)
            Vedov::setErrMsg(errInterfaceNotFound + i, texts[i]);
    });
}

}  // namespace

const ClassID ClassID::local("Local");

IFactoryUnknown::~IFactoryUnknown() {}

// A second factory with the same interface and class id replaces the first. The table holds a
// plain pointer and the base destructor does not unregister, so a factory must be unregistered
// before it ends.
bool IFactoryUnknown::registerFactory(char const* interfaceId)
{
    recordErrorTexts();
    char const* const classId = getClassID();
    VEDOV_ASSERT(interfaceId && classId);
    Registry& r = registry();
    r.mutex.enter();
    r.interfaces[interfaceId][classId] = this;
    r.mutex.leave();
    return true;
}

// getClassID is virtual, so this has to be called while the derived part still exists. The entry
// stays with a null factory, and the class therefore keeps its place in ClassIDList.
bool IFactoryUnknown::unregisterFactory(char const* interfaceId)
{
    char const* const classId = getClassID();
    VEDOV_ASSERT(interfaceId && classId);
    Registry& r = registry();
    r.mutex.enter();
    r.interfaces[interfaceId][classId] = nullptr;
    r.mutex.leave();
    return true;
}

struct ClassIDList::ClassIDListInternal {
    std::vector<Vedov::CString> ids;
};

// Takes a snapshot of the class ids under the lock, in byte order; later registrations do not show
// up in it. An unknown interface gives an empty list, and find is used so that asking does not add
// it.
ClassIDList::ClassIDList(char const* interfaceId) : m_internal(new (std::nothrow) ClassIDListInternal)
{
    VEDOV_ASSERT(m_internal);
    VEDOV_ASSERT(interfaceId);
    m_internal->ids.reserve(8);
    Registry& r = registry();
    r.mutex.enter();
    auto const it = r.interfaces.find(interfaceId);
    if (it != r.interfaces.end()) {
        m_internal->ids.reserve(it->second.size());
        for (auto const& entry : it->second)
            m_internal->ids.push_back(Vedov::CString(entry.first.c_str()));
    }
    r.mutex.leave();
}

ClassIDList::~ClassIDList() { delete m_internal; }

std::size_t ClassIDList::count() const { return m_internal->ids.size(); }

Vedov::CString ClassIDList::operator[](int index) const
{
    // The cast turns a negative index into a huge value, so one comparison covers both ends of the
    // range.
    VEDOV_ASSERT((size_t)index < m_internal->ids.size());
    return m_internal->ids[static_cast<std::size_t>(index)];
}

namespace Detail {

int CComponentHelper::addRef(IUnknown* object) { return object ? object->addRef() : 0; }

int CComponentHelper::release(IUnknown* object)
{
    if (!object)
        return 0;
    // A client has to leave the client list when its last reference goes, which IUnknown::release
    // does not do.
    if (IClient* client = dynamic_cast<IClient*>(object))
        return releaseClient(client);
    return object->release();
}

IUnknown* CComponentHelper::makeComponentObject(IUnknown* object)
{
    if (!object) {
        Vedov::setLastError(errCreateObjectFailed);
        return nullptr;
    }
    // Claims the initial reference for the caller: the count stays 1, and a later
    // makeInstanceForTable adds to it.
    markClaimed(object);
    return object;
}

IUnknown* CComponentHelper::makeComponentInstance(IUnknown* object)
{
    if (!object) {
        Vedov::setLastError(errGetInstanceFailed);
        return nullptr;
    }
    // Here a repeated claim counts: for a new object the first hand-out leaves the count at 1, the
    // second makes it 2.
    makeInstanceForTable(object);
    return object;
}

namespace {

char const* const lookupFunction = "Corvane::Component::Detail::CComponentHelper::getComponentFactory";

// Ends a remote step that cannot give a client: the client it holds is
// released first.
IClient* refuseClient(IClient* client, int level, char const* format, char const* interfaceId)
{
    CComponentHelper::release(client);
    Vedov::logFilter(level, "Unknown", __FILE__, lookupFunction, __LINE__, "Unknown", format, __FILE__, __LINE__,
                     Vedov::CThread::getCurrentThreadID(), interfaceId);
    return nullptr;
}

}  // namespace

// Gives a client whose reference now belongs to the caller, or null with that reference already
// dropped. A created or broken client is logged in; a logged-in one is logged in again only when
// clientUpdateBroken reports true.
IClient* obtainRemoteClient(char const* interfaceId, ClassID const& classId, Vedov::CString const& serverUri)
{
    IClient* client = ClientFactory::getClientInstance(classId, serverUri);
    if (client) {
        if (clientIsCreated(client)) {
            if (!clientLogin(client))
                return refuseClient(client, 6, "[%s:%d] tid:%d, iid=%s could not been got because login failed.\n",
                                    interfaceId);
        } else if (clientIsLogined(client)) {
            if (clientUpdateBroken(client) && !clientLogin(client))
                return refuseClient(client, 6, "[%s:%d] tid:%d, iid=%s could not been got because re-login failed.\n",
                                    interfaceId);
        } else if (clientIsBroken(client)) {
            if (!clientLogin(client))
                return refuseClient(client, 6, "[%s:%d] tid:%d, iid=%s could not been got because log failed.\n",
                                    interfaceId);
        } else {
            Vedov::logFilter(2, "Unknown", __FILE__, lookupFunction, __LINE__, "Unknown",
                             "[%s:%d] tid:%d, Vedov.getComponentFactory(): client state is unknown!\n", __FILE__,
                             __LINE__, Vedov::CThread::getCurrentThreadID());
            CComponentHelper::release(client);
            return nullptr;
        }
        return client;
    }
    client = ClientFactory::createClient(classId, serverUri);
    if (!client) {
        Vedov::logFilter(2, "Unknown", __FILE__, lookupFunction, __LINE__, "Unknown",
                         "[%s:%d] tid:%d, iid (%s) could not been got because clientInstance could not be created.\n",
                         __FILE__, __LINE__, Vedov::CThread::getCurrentThreadID(), interfaceId);
        return nullptr;
    }
    if (!clientLogin(client))
        return refuseClient(client, 6, "[%s:%d] tid:%d, iid=%s could not been generated because log failed.\n",
                            interfaceId);
    return client;
}

namespace {

bool isClientInterface(char const* interfaceId) { return std::strcmp(interfaceId, "Client") == 0; }

// The registry part of both lookups, after the remote step.
IFactoryUnknown* lookUp(char const* interfaceId, ClassID const& classId, IClient* remote, IClient*& client)
{
    Registry& r = registry();
    r.mutex.enter();
    auto const iface = r.interfaces.find(interfaceId);
    if (iface == r.interfaces.end()) {
        // Drops the reference that came in with remote; release accepts null, so local lookups can
        // pass here too.
        CComponentHelper::release(remote);
        Vedov::setLastError(errInterfaceNotFound);
        r.mutex.leave();
        return nullptr;
    }
    auto const entry = iface->second.find(classId.name);
    if (entry == iface->second.end()) {
        CComponentHelper::release(remote);
        Vedov::setLastError(errClassNotFound);
        r.mutex.leave();
        return nullptr;
    }
    if (remote)
        CComponentHelper::setAsCurrentUser(remote);
    // Written only after both finds succeed, so a failed lookup leaves the null that the caller
    // stored there.
    client = remote;
    // remote is null in this branch, since both callers skip the remote step for the client
    // interface.
    if (isClientInterface(interfaceId)) {
        IFactoryUnknown* const wrapper = clientFactoryWrapper(entry->second);
        r.mutex.leave();
        return wrapper;
    }
    if (remote && !markClientInUse(remote))
        CComponentHelper::release(remote);
    IFactoryUnknown* const factory = entry->second;
    r.mutex.leave();
    return factory;
}

}  // namespace

IFactoryUnknown* CComponentHelper::getComponentFactory(char const* interfaceId, ClassID const& classId,
                                                       Vedov::CString const& serverUri, IClient*& client)
{
    VEDOV_ASSERT(interfaceId && classId.name);
    client = nullptr;
    IClient* remote = nullptr;
    if (!isClientInterface(interfaceId) && !serverUri.empty()) {
        remote = obtainRemoteClient(interfaceId, classId, serverUri);
        if (!remote)
            return nullptr;
    }
    return lookUp(interfaceId, classId, remote, client);
}

IFactoryUnknown* CComponentHelper::getComponentFactory(char const* interfaceId, ClassID const& classId, int userId,
                                                       IClient*& client)
{
    VEDOV_ASSERT(interfaceId && classId.name);
    client = nullptr;
    IClient* remote = nullptr;
    // -1 stands for no user. Unlike the URI overload, there is no creation or login step here:
    // without a match the lookup ends with null.
    if (!isClientInterface(interfaceId) && userId != -1) {
        remote = findClientInstance(classId, userId);
        if (!remote)
            return nullptr;
    }
    return lookUp(interfaceId, classId, remote, client);
}

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
