#pragma once

// Camera events on their way to the application: one factory per process
// keeps, per camera device, the subscribers of the four kinds of events and
// the hooks into the device's transport callbacks. Parameter updates from
// chunks and from parameter writes are queued for the factory's thread
// "proc"; polled parameters are announced by its thread "paramUpdater".

#include "klsdk/EventArgs.h"
#include "klsdk/KLSDKConfig.h"

#include "GenTL/CallbackList.h"
#include "GenTL/TLInterfaces.h"
#include "Memory/PoolAllocator.h"
#include "Memory/SharedPtr.h"
#include "Utils/MsgQue.h"
#include "Vedov/CString.h"
#include "Vedov/Function.h"
#include "Vedov/Mutex.h"
#include "Vedov/Thread.h"
#include "Vedov/Vector.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Corvane {
namespace GenIVoz {

class CTLDeviceWrap;
class CGenProtocol;

class EventSignals;

class CLinkEvt : public VQGenTL::TCallbackList1<SConnectArg const&> {
public:
    explicit CLinkEvt(Memory::TWeakPtr<CTLDeviceWrap> const& device);
    ~CLinkEvt();
    CLinkEvt(CLinkEvt const&) = delete;
    CLinkEvt& operator=(CLinkEvt const&) = delete;
    void onState(std::string const& state);

private:
    Memory::TWeakPtr<CTLDeviceWrap> m_device;
    bool m_hooked;
};

class CStreamEvt : public VQGenTL::TCallbackList1<SStreamArg const&> {
public:
    explicit CStreamEvt(Memory::TWeakPtr<CTLDeviceWrap> const& device);
    ~CStreamEvt();
    CStreamEvt(CStreamEvt const&) = delete;
    CStreamEvt& operator=(CStreamEvt const&) = delete;
    void onStreamEvent(unsigned int channel, EStackEventType type, EStackStreamEventStatus status, VQGenTL::uint64 a,
                       VQGenTL::uint64 b);

private:
    Memory::TWeakPtr<CTLDeviceWrap> m_device;
    bool m_hooked;
};

class CMessageEvt : public VQGenTL::TCallbackList1<SMsgChannelArg const&> {
public:
    CMessageEvt(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const& nodeTable,
                EventSignals* owner);
    ~CMessageEvt();
    CMessageEvt(CMessageEvt const&) = delete;
    CMessageEvt& operator=(CMessageEvt const&) = delete;
    void onMessageEvent(unsigned int length, unsigned short eventId, unsigned short channelId,
                        VQGenTL::uint64 timeStamp, char const* data);
    Memory::TWeakPtr<CGenProtocol> getNodeTable() const { return m_nodeTable; }

private:
    EventSignals* m_owner;
    Memory::TWeakPtr<CTLDeviceWrap> m_device;
    Memory::TWeakPtr<CGenProtocol> m_nodeTable;
    bool m_hooked;
};

// The subscribers of one camera device. Building it hooks the device's
// transport callbacks once; destroying it unhooks them and waits for a
// handler that is running.
class EventSignals {
public:
    EventSignals(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const& nodeTable);
    EventSignals(EventSignals const&) = delete;
    EventSignals& operator=(EventSignals const&) = delete;

    void raiseParamUpdate(bool isPoll, Vedov::TVector<Vedov::CString> const& names);

    VQGenTL::TCallbackList1<SParamUpdataArg const&> paramUpdate;
    CLinkEvt link;
    CStreamEvt stream;
    CMessageEvt message;
};

// Kind 0: a message-channel event id; kind 1: a chunk id. Refreshes the
// values read through the payload and appends the names of the visible
// features that depend on them.
bool parseRawDataParameter(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                           Memory::TWeakPtr<CGenProtocol> const& nodeTable, int kind, unsigned int id,
                           unsigned char const* data, unsigned int length, Vedov::TVector<Vedov::CString>& names);

class CEventFactory {
public:
    struct ThreadQueArg {
        bool polled;
        Memory::TWeakPtr<CTLDeviceWrap> device;
        Vedov::TVector<Vedov::CString> names;
    };

    static CEventFactory& instance();

    bool attach(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const& nodeTable,
                ConnectArgProc const& proc);
    bool attach(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const& nodeTable,
                ParamUpdateProc const& proc);
    bool attach(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const& nodeTable,
                StreamArgProc const& proc);
    bool attach(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const& nodeTable,
                MsgChannelProc const& proc);
    bool detach(Memory::TWeakPtr<CTLDeviceWrap> const& device, ConnectArgProc const& proc);
    bool detach(Memory::TWeakPtr<CTLDeviceWrap> const& device, ParamUpdateProc const& proc);
    bool detach(Memory::TWeakPtr<CTLDeviceWrap> const& device, StreamArgProc const& proc);
    bool detach(Memory::TWeakPtr<CTLDeviceWrap> const& device, MsgChannelProc const& proc);

    // Chunk data of a frame (data given) or a parameter's dependants (no
    // data): parses the data into names, then queues the names for "proc".
    void postParamUpdate(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const& table,
                         unsigned int length, unsigned int chunkId, unsigned char const* data,
                         Vedov::TVector<Vedov::CString>& names);

    ~CEventFactory();

private:
    // The table is keyed by the wrapper's address as it was when the entry
    // was made: a key must not change its rank while it is stored, and the
    // weak reference beside it tells whether the device is still there.
    struct SEntry {
        Memory::TWeakPtr<CTLDeviceWrap> device;
        Memory::TSharedPtr<EventSignals> signals;
    };
    typedef std::pair<CTLDeviceWrap const* const, SEntry> TableValue;
    typedef std::map<CTLDeviceWrap const*, SEntry, std::less<CTLDeviceWrap const*>, Memory::PoolAllocator<TableValue>>
        Table;

    CEventFactory();
    CEventFactory(CEventFactory const&) = delete;
    CEventFactory& operator=(CEventFactory const&) = delete;

    template <class Proc>
    bool attachProc(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const& nodeTable,
                    Proc const& proc);
    template <class Proc>
    bool detachProc(Memory::TWeakPtr<CTLDeviceWrap> const& device, Proc const& proc);
    // The entry of the device, or end(); a gone device finds an entry whose
    // device is gone too.
    Table::iterator find(Memory::TWeakPtr<CTLDeviceWrap> const& device);
    void createSignalsPtr(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                          Memory::TWeakPtr<CGenProtocol> const& nodeTable, Memory::TSharedPtr<EventSignals>& out);
    void dispatchProc(Vedov::CThreadLite& thread);
    void paramUpdaterProc(Vedov::CThreadLite& thread);

    Utils::TMsgQue<Memory::TSharedPtr<ThreadQueArg>> m_queue;
    Vedov::CThreadLite m_dispatch;
    Vedov::CThreadLite m_updater;
    Vedov::CMutex m_lock;
    Table m_table;
    std::atomic<bool> m_stopping;
};

}  // namespace GenIVoz
}  // namespace Corvane
