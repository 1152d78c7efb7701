#pragma once

// Clients of remote component servers: the client base class, its state
// functions, the client factory wrapper and the process-wide client list.
// No library of this system provides a concrete client; the machinery is
// the contract for such classes.

#include "klgenapi/Component/GenComponent.h"
#include "Vedov/CString.h"
#include "Vedov/Function.h"
#include "Vedov/Mutex.h"
#include "Vedov/Time.h"
#include "Vedov/Timer.h"

#include <list>

namespace Corvane {
namespace Component {

struct ServerChallenge;

namespace Detail {
struct ClientInternal;
// The millisecond clock of the idle rule; a null clock restores the
// infrastructure's own.
void setClientClock(Vedov::UInt64 (*now)());
}  // namespace Detail

class IClient : public IUnknown {
public:
    enum Status { statusAbort = 2 };
    typedef Vedov::TFunction5<void, void*, ClassID, TComPtr<IClient>, Status, int> StatusProc;

    class IFactory : public IFactoryUnknown {
    public:
        virtual IClient* create(ServerInfo const& server) = 0;
    };

    IClient();
    ~IClient() override;

    virtual bool checkBroken() = 0;
    virtual bool login() = 0;
    virtual bool disconnect() = 0;
    virtual void getClientID(int& id) = 0;
    virtual bool getCurrentTime(Vedov::CTime& time);
    virtual bool setCurrentTime(Vedov::CTime const& time, int tolerance);
    virtual bool loginAgain(Vedov::CString const& authority);
    virtual bool checkAuthorityString(char const* authority);
    virtual bool loginFirst();
    virtual bool getChallenge(ServerChallenge& challenge);
    virtual bool attachStatusProc(StatusProc proc);
    virtual bool detachStatusProc(StatusProc proc);

    bool getServerInfo(ServerInfo& server);
    bool saveUserName(char const* userName);
    bool getLoginTime(Vedov::CTime& time);
    void setCustomData(void* data);
    void* getCustomData();
    bool abort(int reason);

    // The client id stored for the calling thread; 0 when none was stored.
    static int getCurrentUserID();

private:
    friend struct Detail::ClientInternal;
    friend bool clientLogin(IClient* client);
    friend bool clientUpdateBroken(IClient* client);
    friend bool clientIsCreated(IClient* client);
    friend bool clientIsLogined(IClient* client);
    friend bool clientIsBroken(IClient* client);
    friend bool clientIsSameAs(IClient* client, ClassID const& classId, ServerInfo const& server);
    friend bool clientIsSameAs(IClient* client, ClassID const& classId, int id);
    friend bool clientIsIdle(IClient* client);
    friend long clientGetAndMarkUsing(IClient* client);
    friend void clientCreateInternal(IClient* client, ClassID const& classId, ServerInfo const& server, bool keep);

    Detail::ClientInternal* m_internal;
};

bool clientLogin(IClient* client);
bool clientUpdateBroken(IClient* client);
bool clientIsCreated(IClient* client);
bool clientIsLogined(IClient* client);
bool clientIsBroken(IClient* client);
bool clientIsSameAs(IClient* client, ClassID const& classId, ServerInfo const& server);
bool clientIsSameAs(IClient* client, ClassID const& classId, int id);
bool clientIsIdle(IClient* client);
long clientGetAndMarkUsing(IClient* client);
void clientCreateInternal(IClient* client, ClassID const& classId, ServerInfo const& server, bool keep);

// The client factory as the registry hands it out for iid "Client": the
// clients it makes are kept and join the client list.
class IClientFactoryWrap : public IClient::IFactory {
public:
    explicit IClientFactoryWrap(IClient::IFactory* original);
    char const* getClassID() override;
    IClient* create(ServerInfo const& server) override;

    IClient::IFactory* original() const { return m_original; }

private:
    IClient::IFactory* m_original;
};

class ClientFactory {
public:
    static IClient* createClient(ClassID const& classId, ServerInfo const& server);
    // The caller gets one more reference of the client found.
    static IClient* findClient(ClassID const& classId, ServerInfo const& server);
    static IClient* findClient(ClassID const& classId, int id);
    // The same search without a new reference.
    static IClient* findClientNoRef(ClassID const& classId, int id);
    static int releaseClientObject(IClient* client);
};

class CClientInstanceList {
public:
    static CClientInstanceList* instance();

    void append(IClient* client);
    int releaseClientInstance(IClient* client);
    void removeIdleClientInstance(unsigned long param);

    template <class Predicate>
    IClient* find(Predicate const& matches)
    {
        Vedov::TLockGuard<Vedov::CRecursiveMutex> guard(m_mutex);
        for (IClient* client : m_clients) {
            if (matches(client))
                return client;
        }
        return NULL;
    }

private:
    CClientInstanceList();
    ~CClientInstanceList();
    static void destroyInstance();

    Vedov::CRecursiveMutex m_mutex;
    std::list<IClient*> m_clients;
    Vedov::CTimer m_timer;
};

}  // namespace Component
}  // namespace Corvane
