#pragma once

// The record that a client factory wrapper gives each client it makes, and
// the operations on it.

#include "Component/Client.h"
#include "Vedov/CString.h"
#include "Vedov/Mutex.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Time.h"

#include <atomic>
#include <string>

namespace Corvane {
namespace Component {
namespace Detail {

enum { clientSlotCount = 8 };

struct ClientInternal {
    std::string classId;
    Vedov::CString serverUri;
    // 0 created, 1 logged in, 2 broken.
    std::atomic<int> state;
    Vedov::CTime loginTime;
    std::atomic<Vedov::UInt64> lastActivity;
    bool pinned;
    std::atomic<long> inUse;
    std::atomic<void*> customData;

    struct Slot {
        IClient::StatusProc proc;
        bool running;
    };
    // Guards the slots and the login time.
    Vedov::CMutex mutex;
    Slot slots[clientSlotCount];

    ClientInternal(char const* classId_, Vedov::CString const& serverUri_, bool pinned_)
        : classId(classId_), serverUri(serverUri_), state(0), loginTime(), lastActivity(0), pinned(pinned_), inUse(0),
          customData(nullptr), mutex(), slots()
    {}
};

struct ClientRecordAccess {
    static ClientInternal*& record(IClient* client) { return client->m_internal; }
    // The record of a client made by a factory wrapper.
    static ClientInternal* made(IClient* client)
    {
        VEDOV_ASSERT(client != NULL && client->m_internal != NULL);
        return client->m_internal;
    }
    static void setNew(IClient* client, ClientInternal* record)
    {
        VEDOV_ASSERT(client != NULL && client->m_internal == NULL);
        client->m_internal = record;
    }
};

// A client not logged in that has seen no activity for longer than this is
// ended by the idle check.
const Vedov::UInt64 clientIdleMilliseconds = 300000;

}  // namespace Detail

void clientCreateInternal(IClient* client, ClassID const& classId, Vedov::CString const& serverUri, bool pinned);
bool clientIsCreated(IClient* client);
bool clientIsLogined(IClient* client);
bool clientIsBroken(IClient* client);
bool clientIsIdle(IClient* client);
// As above, with now the reading of CTime::getCurrentMilliSecond to judge by.
bool clientIsIdle(IClient* client, Vedov::UInt64 now);
bool clientIsSameAs(IClient* client, ClassID const& classId, Vedov::CString const& serverUri);
bool clientIsSameAs(IClient* client, ClassID const& classId, int userId);
bool clientLogin(IClient* client);
bool clientUpdateBroken(IClient* client);
// Exchanges the in-use mark with 1; gives the previous mark.
long clientGetAndMarkUsing(IClient* client);

}  // namespace Component
}  // namespace Corvane
