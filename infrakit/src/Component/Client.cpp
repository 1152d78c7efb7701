/*
 * Keeps a client's bookkeeping in a record that IClient owns through m_internal, and a current
 * user id in a thread-specific slot. clientCreateInternal attaches the record and has to run
 * first, because the callback, abort and query methods assert on it. The free functions then drive
 * the state: a successful clientLogin stores 1, a positive checkBroken stores 2, and the
 * predicates read it back. The record's mutex guards the callback slots and the login time, while
 * state, activity time, custom data and the in-use mark go through single load, store or exchange
 * calls.
 */
#include "ClientAccess.h"
#include "ClientFactory.h"
#include "ClientRecord.h"
#include "OldUnknown.h"
#include "Component/ComPtr.h"
#include "Component/ComponentHelper.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/ThreadSpecific.h"

#include <cstdint>
#include <cstring>

namespace Corvane {
namespace Component {

using Detail::ClientInternal;
using Detail::ClientRecordAccess;

namespace {

Vedov::CThreadSpecific& currentUserSlot()
{
    // A function-local static is built on first use, so other static initialisers can call this in
    // whatever order they run.
    static Vedov::CThreadSpecific slot;
    return slot;
}

// The slot exists from library load.
const bool g_currentUserLoaded = (currentUserSlot(), true);

bool notImplemented()
{
    Vedov::setLastError(errNotImplemented);
    return false;
}

ClientInternal* recordOf(IClient* client) { return ClientRecordAccess::made(client); }

}  // namespace

ServerChallenge::ServerChallenge() : words() {}

ServerChallenge::~ServerChallenge() {}

ServerChallenge& ServerChallenge::operator=(ServerChallenge const& other)
{
    for (std::size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
        words[i] = other.words[i];
    return *this;
}

IClient::IFactory::IFactory() {}

IClient::IFactory::IFactory(IFactory const& other) : IFactoryUnknown(other) {}

IClient::IFactory& IClient::IFactory::operator=(IFactory const& other)
{
    IFactoryUnknown::operator=(other);
    return *this;
}

IClient::IFactory::~IFactory() {}

char const* IClient::IFactory::iid() { return "Client"; }

IClient* IClient::IFactory::instance(int userId)
{
    return CClientInstanceList::instance()->findClientInstance(ClassID(getClassID()), userId);
}

IClient::IClient() : m_internal(nullptr) {}

// A copy starts without a record: sharing the pointer would make two destructors delete the same
// one.
IClient::IClient(IClient const& other) : IUnknown(other), m_internal(nullptr) {}

// m_internal is left alone, so the target keeps its own record, callbacks and state.
IClient& IClient::operator=(IClient const& other)
{
    IUnknown::operator=(other);
    return *this;
}

IClient::~IClient() { delete m_internal; }

// These defaults leave their arguments untouched and report the failure twice, as false and as the
// last error.
bool IClient::getCurrentTime(Vedov::CTime&) { return notImplemented(); }
bool IClient::setCurrentTime(Vedov::CTime const&, int) { return notImplemented(); }
bool IClient::loginAgain(Vedov::CString const&) { return notImplemented(); }
bool IClient::checkAuthorityString(char const*) { return notImplemented(); }
bool IClient::loginFirst() { return notImplemented(); }
bool IClient::getChallenge(ServerChallenge&) { return notImplemented(); }

// Fails for an empty callback, for one already attached and when the slots are full.
bool IClient::attachStatusProc(StatusProc const& proc)
{
    VEDOV_ASSERT(m_internal);
    if (!proc)
        return false;
    ClientInternal& r = *m_internal;
    r.mutex.enter();
    int free = -1;
    for (int i = 0; i < Detail::clientSlotCount; ++i) {
        if (r.slots[i].proc == proc) {
            r.mutex.leave();
            return false;
        }
        // Remembers the first free slot but keeps scanning, since a duplicate may sit further on.
        // With slot 0 empty and proc in slot 1, free becomes 0 and the next pass still returns
        // false.
        if (free < 0 && !r.slots[i].proc)
            free = i;
    }
    if (free >= 0) {
        r.slots[free].proc = proc;
        r.slots[free].running = false;
    }
    r.mutex.leave();
    return free >= 0;
}

bool IClient::detachStatusProc(StatusProc const& proc)
{
    VEDOV_ASSERT(m_internal);
    if (!proc)
        return false;
    ClientInternal& r = *m_internal;
    r.mutex.enter();
    // The first match is enough because attachStatusProc refuses duplicates.
    for (auto& slot : r.slots) {
        if (slot.proc == proc) {
            slot.proc = StatusProc();
            slot.running = false;
            r.mutex.leave();
            return true;
        }
    }
    r.mutex.leave();
    return false;
}

bool IClient::getServerURI(Vedov::CString& serverUri)
{
    VEDOV_ASSERT(m_internal);
    serverUri = m_internal->serverUri;
    return true;
}

bool IClient::getLoginTime(Vedov::CTime& loginTime)
{
    VEDOV_ASSERT(m_internal);
    // clientLogin writes the time under the same mutex, so a half-written value is not read.
    m_internal->mutex.enter();
    loginTime = m_internal->loginTime;
    m_internal->mutex.leave();
    return true;
}

bool IClient::abort(int reason)
{
    VEDOV_ASSERT(m_internal);
    ClientInternal& r = *m_internal;
    // This extra reference keeps the client alive if a callback gives up the others.
    Detail::CComponentHelper::addRef(this);
    bool result = false;
    {
        TComPtr<IClient> self(this, nullptr);
        for (int i = 0; i < Detail::clientSlotCount; ++i) {
            r.mutex.enter();
            // Copied under the mutex and called outside it, so a callback can attach or detach
            // without the mutex being held by this loop.
            StatusProc const proc = r.slots[i].proc;
            if (proc)
                r.slots[i].running = true;
            r.mutex.leave();
            if (!proc)
                continue;
            // customData is loaded anew for each callback, so a change made by one is seen by the
            // next.
            proc(r.customData.load(), ClassID(r.classId.c_str()), self, statusAborted, reason);
            r.mutex.enter();
            // The slot may have been detached, or taken again, meanwhile.
            if (r.slots[i].proc == proc)
                r.slots[i].running = false;
            r.mutex.leave();
        }
        // Closing comes after the callbacks, which still get the client before this call closes
        // it. The result is kept in a local outside the block, so the return needs no member once
        // self is gone.
        result = close();
    }
    return result;
}

void IClient::setCustomData(void* data)
{
    VEDOV_ASSERT(m_internal);
    m_internal->customData.store(data);
}

void* IClient::getCustomData()
{
    VEDOV_ASSERT(m_internal);
    return m_internal->customData.load();
}

bool IClient::saveUserName(char const*) { return false; }

int IClient::getCurrentUserID()
{
    void* value = nullptr;
    if (!currentUserSlot().getValue(&value))
        return 0;
    // The id is stored in the pointer value itself, not behind it: user 42 is the pointer value
    // 42. A null value reads as 0, the same as a failed read.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(value));
}

void clientCreateInternal(IClient* client, ClassID const& classId, Vedov::CString const& serverUri, bool pinned)
{
    VEDOV_ASSERT(client != NULL);
    VEDOV_ASSERT(classId.name != NULL);
    ClientInternal* const record = new ClientInternal(classId.name, serverUri, pinned);
    // Idle time counts from creation, so a new client is not swept away at once.
    record->lastActivity.store(Vedov::CTime::getCurrentMilliSecond());
    ClientRecordAccess::setNew(client, record);
}

// State 0 is created, 1 logged in and 2 broken.
bool clientIsCreated(IClient* client) { return recordOf(client)->state.load() == 0; }
bool clientIsLogined(IClient* client) { return recordOf(client)->state.load() == 1; }
bool clientIsBroken(IClient* client) { return recordOf(client)->state.load() == 2; }

bool clientIsIdle(IClient* client) { return clientIsIdle(client, Vedov::CTime::getCurrentMilliSecond()); }

bool clientIsIdle(IClient* client, Vedov::UInt64 now)
{
    // Only an unpinned client still in state 0 can be idle; one that has logged in or broken is
    // not.
    ClientInternal* const r = recordOf(client);
    if (r->state.load() != 0 || r->pinned)
        return false;
    Vedov::UInt64 const last = r->lastActivity.load();
    // A clock reading before the last activity is not idleness.
    return now > last && now - last > Detail::clientIdleMilliseconds;
}

bool clientIsSameAs(IClient* client, ClassID const& classId, Vedov::CString const& serverUri)
{
    ClientInternal* const r = recordOf(client);
    char const* const name = classId.name;
    char const* const dot = std::strchr(name, '.');
    // Only the part before the dot counts: "Files.Read" gives length 5, and just the first 5
    // characters of the record's class id are compared with "Files".
    std::size_t const length = dot ? static_cast<std::size_t>(dot - name) : std::strlen(name);
    return r->classId.compare(0, length, name, length) == 0 && r->serverUri == serverUri;
}

bool clientIsSameAs(IClient* client, ClassID const& classId, int userId)
{
    ClientInternal* const r = recordOf(client);
    if (r->classId != classId.name)
        return false;
    // Starts at -1 so that a client reporting no id does not match a lookup for user 0 or above.
    int user = -1;
    client->getUserID(user);
    return user == userId;
}

bool clientLogin(IClient* client)
{
    ClientInternal* const r = recordOf(client);
    // Stamped before the login, because the state stays 0 while it runs and a slow login could
    // otherwise look idle.
    r->lastActivity.store(Vedov::CTime::getCurrentMilliSecond());
    bool const ok = client->login();
    if (ok) {
        Vedov::CTime const now = Vedov::CTime::getCurrentTime();
        r->mutex.enter();
        // Stored before the state becomes 1, so whoever sees a logged-in client also finds its
        // login time. A failed login changes neither.
        r->loginTime = now;
        r->mutex.leave();
        r->state.store(1);
    }
    return ok;
}

// Only ever moves the state to 2; a negative check leaves it as it was. The check itself counts as
// activity.
bool clientUpdateBroken(IClient* client)
{
    ClientInternal* const r = recordOf(client);
    r->lastActivity.store(Vedov::CTime::getCurrentMilliSecond());
    bool const broken = client->checkBroken();
    if (broken)
        r->state.store(2);
    return broken;
}

// The exchange sets the mark and returns the old one in a single step, so two callers racing for
// an unmarked client cannot both get 0.
long clientGetAndMarkUsing(IClient* client) { return recordOf(client)->inUse.exchange(1); }

namespace Detail {

// Affects the calling thread's value only. A null client leaves the slot unchanged, and -1 is
// stored if getUserID writes nothing.
bool CComponentHelper::setAsCurrentUser(IClient* client)
{
    if (!client)
        return false;
    int userId = -1;
    client->getUserID(userId);
    return currentUserSlot().setValue(reinterpret_cast<const void*>(static_cast<std::intptr_t>(userId)));
}

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
