/*
 * Delivers a device's connection, stream, message and parameter-update events to subscribed
 * callbacks through one record of callback lists per device. The first attach for a device creates
 * its record, whose link, stream and message parts hook themselves to the device wrapper and turn
 * its callbacks into argument structs for their lists. Parameter updates come by three roads:
 * message events, queued updates passed on by a dispatch thread, and a polling thread. The device
 * table is guarded by m_lock; both threads work on copies of it, so they call subscribers without
 * holding that lock.
 */
#include "klsdk/EventFactory.h"

#include "klsdk/GenProtocol.h"
#include "klsdk/GenValue.h"
#include "klsdk/SdkLog.h"
#include "klsdk/TLDeviceWrap.h"

#include "GenApi/GenApi.h"

#include <set>
#include <vector>

// Error-level lines of the form "<qualified function> message".
#define KLEVT_ERROR(format, ...)                                                                                       \
    ::Corvane::Vedov::logFilter(2, "Unknown", ::Corvane::GenIVoz::Detail::sourceBaseName(__FILE__),                    \
                                functionName(__PRETTY_FUNCTION__).c_str(), __LINE__, "Unknown", "%s " format,          \
                                functionName(__PRETTY_FUNCTION__).c_str(), ##__VA_ARGS__)

// The same for a function whose compiler name would not read as its own
// (the attach and detach templates).
#define KLEVT_ERROR_AS(name, format, ...)                                                                              \
    ::Corvane::Vedov::logFilter(2, "Unknown", ::Corvane::GenIVoz::Detail::sourceBaseName(__FILE__), name, __LINE__,    \
                                "Unknown", "%s " format, name, ##__VA_ARGS__)

namespace Corvane {
namespace GenIVoz {

namespace {

// Returns the string by value: in the log macros the temporary lives until the logging call ends,
// so the c_str() pointers stay valid throughout it.
std::string functionName(char const* signature) { return Detail::qualifiedFunctionName(signature); }

// The 100 ms are slept after each polling sweep, so two sweeps start 100 ms plus the sweep's own
// duration apart.
enum { kListCapacity = 10, kQueueSize = 1024, kPollMilliseconds = 100 };

// Which list of a device's record a callback of each kind goes to.
VQGenTL::TCallbackList1<SConnectArg const&>& listOf(EventSignals& s, ConnectArgProc const*) { return s.link; }
// The second argument only selects the overload by its type: attachProc and detachProc pass &proc,
// and the pointer is not read. A new callback kind needs its own overload here before the
// templates compile for it.
VQGenTL::TCallbackList1<SStreamArg const&>& listOf(EventSignals& s, StreamArgProc const*) { return s.stream; }
VQGenTL::TCallbackList1<SMsgChannelArg const&>& listOf(EventSignals& s, MsgChannelProc const*) { return s.message; }
VQGenTL::TCallbackList1<SParamUpdataArg const&>& listOf(EventSignals& s, ParamUpdateProc const*)
{
    return s.paramUpdate;
}

}  // namespace

// ---- event objects ---------------------------------------------------------

CLinkEvt::CLinkEvt(Memory::TWeakPtr<CTLDeviceWrap> const& device)
    : VQGenTL::TCallbackList1<SConnectArg const&>(kListCapacity), m_device(device), m_hooked(false)
{
    Memory::TSharedPtr<CTLDeviceWrap> wrap = m_device.lock();
    // A failed hook does not stop construction: the list still exists and takes callbacks but gets
    // no state changes, and m_hooked stays false so that the destructor does not detach what was
    // never attached.
    if (!wrap)
        KLEVT_ERROR("device invalid.");
    else if (!(m_hooked = wrap->attachState(VQGenTL::ITLDevice::StateProc(&CLinkEvt::onState, this))))
        KLEVT_ERROR("attach state failed.");
}

CLinkEvt::~CLinkEvt()
{
    // The wrapper may have gone before this record, and then there is nothing to detach from.
    // While it lives, the handler has to be unhooked here, because it was registered with this
    // object's raw address.
    Memory::TSharedPtr<CTLDeviceWrap> wrap = m_device.lock();
    if (!wrap)
        KLEVT_ERROR("device invalid.");
    else if (m_hooked)
        wrap->detachState(VQGenTL::ITLDevice::StateProc(&CLinkEvt::onState, this), true);
}

void CLinkEvt::onState(std::string const& state)
{
    SConnectArg arg = SConnectArg();
    // The comparison is exact, and any other state text ends the handler without telling the
    // subscribers.
    if (state == "disconnected")
        arg.event = 0;
    else if (state == "connected")
        arg.event = 1;
    else
        return;
    emit(arg);
}

CStreamEvt::CStreamEvt(Memory::TWeakPtr<CTLDeviceWrap> const& device)
    : VQGenTL::TCallbackList1<SStreamArg const&>(kListCapacity), m_device(device), m_hooked(false)
{
    Memory::TSharedPtr<CTLDeviceWrap> wrap = m_device.lock();
    if (!wrap)
        KLEVT_ERROR("device invalid.");
    else if (!(m_hooked =
                   wrap->attachStreamEvent(VQGenTL::ITLDevice::StreamEventProc(&CStreamEvt::onStreamEvent, this))))
        KLEVT_ERROR("attach state failed.");
}

CStreamEvt::~CStreamEvt()
{
    Memory::TSharedPtr<CTLDeviceWrap> wrap = m_device.lock();
    if (!wrap)
        KLEVT_ERROR("device invalid.");
    else if (m_hooked)
        wrap->detachStreamEvent(VQGenTL::ITLDevice::StreamEventProc(&CStreamEvt::onStreamEvent, this), true);
}

void CStreamEvt::onStreamEvent(unsigned int channel, EStackEventType, EStackStreamEventStatus status, VQGenTL::uint64 a,
                               VQGenTL::uint64 b)
{
    // The event type is left unnamed in the signature and is not passed on; a goes out as the
    // block id and b as the time stamp.
    SStreamArg arg = SStreamArg();
    arg.channel = channel;
    arg.blockId = a;
    arg.timeStamp = b;
    arg.status = status;
    emit(arg);
}

// The owner is the EventSignals that has this object as a member, so a raw pointer is enough; the
// handler uses it to reach the parameter-update list of the same record.
CMessageEvt::CMessageEvt(Memory::TWeakPtr<CTLDeviceWrap> const& device, Memory::TWeakPtr<CGenProtocol> const& nodeTable,
                         EventSignals* owner)
    : VQGenTL::TCallbackList1<SMsgChannelArg const&>(kListCapacity), m_owner(owner), m_device(device),
      m_nodeTable(nodeTable), m_hooked(false)
{
    Memory::TSharedPtr<CTLDeviceWrap> wrap = m_device.lock();
    if (!wrap)
        KLEVT_ERROR("device invalid.");
    else if (!(m_hooked = wrap->attachEvent(VQGenTL::ITLDevice::EventProc(&CMessageEvt::onMessageEvent, this))))
        KLEVT_ERROR("attach state failed.");
}

CMessageEvt::~CMessageEvt()
{
    Memory::TSharedPtr<CTLDeviceWrap> wrap = m_device.lock();
    if (!wrap)
        KLEVT_ERROR("device invalid.");
    else if (m_hooked)
        wrap->detachEvent(VQGenTL::ITLDevice::EventProc(&CMessageEvt::onMessageEvent, this), true);
}

// Runs on the transport's message-event thread. It takes no SDK-wide lock:
// whoever drops this record waits for the handler to return, perhaps while
// holding such a lock.
void CMessageEvt::onMessageEvent(unsigned int length, unsigned short eventId, unsigned short channelId,
                                 VQGenTL::uint64 timeStamp, char const* data)
{
    Vedov::TVector<Vedov::CString> names;
    // A false result leaves names empty and the event still goes out: subscribers get the id,
    // channel and time stamp even when the node table is gone or has no node for this event.
    parseRawDataParameter(m_device, m_nodeTable, CGenProtocol::idEvent, eventId,
                          reinterpret_cast<unsigned char const*>(data), length, names);
    SMsgChannelArg arg;
    arg.eventId = eventId;
    arg.channelId = channelId;
    arg.timeStamp = timeStamp;
    arg.paramNames = names;
    emit(arg);
    // Message subscribers are served first, then the parameter-update list gets the same names,
    // marked as not polled. The names may be empty here, whereas the polling thread skips empty
    // lists.
    m_owner->raiseParamUpdate(false, names);
}

EventSignals::EventSignals(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                           Memory::TWeakPtr<CGenProtocol> const& nodeTable)
    : paramUpdate(kListCapacity), link(device), stream(device), message(device, nodeTable, this)
{}

// All three update roads end here: isPoll is true from paramUpdaterProc, false from message
// events, and taken from the queued message in dispatchProc.
void EventSignals::raiseParamUpdate(bool isPoll, Vedov::TVector<Vedov::CString> const& names)
{
    SParamUpdataArg arg;
    arg.isPoll = isPoll;
    arg.paramNames = names;
    paramUpdate.emit(arg);
}

// ---- payloads ----------------------------------------------------------------

bool parseRawDataParameter(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                           Memory::TWeakPtr<CGenProtocol> const& nodeTable, int kind, unsigned int id,
                           unsigned char const* data, unsigned int length, Vedov::TVector<Vedov::CString>& names)
{
    // Both pointers are held for the whole call, so the node table cannot go while raw node
    // pointers from it are in use. On either failure the function returns before touching names.
    Memory::TSharedPtr<CTLDeviceWrap> wrap = device.lock();
    Memory::TSharedPtr<CGenProtocol> table = nodeTable.lock();
    if (!wrap || !table)
        return false;
    GenApi::INode* node = table->findIdNode(kind, id);
    if (!node) {
        KLEVT_ERROR("get node id failed. [%d]", static_cast<int>(id));
        return false;
    }
    GenApi::node_vector parents;
    node->GetParents(parents);
    for (std::size_t i = 0; i < parents.size(); ++i) {
        GenApi::INode* parent = parents[i];
        // The new bytes are handed over before the dependants are collected, and also when
        // createGenValue then yields null; in that case only the names of this parent's dependants
        // are missing.
        IGenValue::updateValueByRawData(parent, table.get(), data, length);
        // The dependants are found through the camera's own node table, as
        // its parameter node would find them, without looking the camera up
        // in the system (whose lock a caller may hold while it waits for
        // this handler).
        IGenValue* value = IGenValue::createGenValue(parent, table.get());
        if (!value)
            continue;
        // The set drops repeats within one parent only: if two parents both lead to Gain, names
        // receives Gain twice. It is ordered by node address, so the order of the names must not
        // be relied on.
        std::set<GenApi::INode*> dependants;
        value->getReferenceParameter(dependants, parent);
        for (std::set<GenApi::INode*>::iterator it = dependants.begin(); it != dependants.end(); ++it) {
            // Only features that are not Invisible are reported. They are appended, so names the
            // caller already had are kept.
            if ((*it)->IsFeature() && (*it)->GetVisibility() != GenApi::Invisible)
                names.push_back(Vedov::CString((*it)->GetName(false).c_str()));
        }
    }
    // True means that the id node was found; names may still have gained nothing.
    return true;
}

// ---- factory -----------------------------------------------------------------

CEventFactory::CEventFactory()
    : m_queue(kQueueSize, 1),
      m_dispatch(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CEventFactory::dispatchProc, this), "proc", 64, 0, 0),
      m_updater(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CEventFactory::paramUpdaterProc, this), "paramUpdater",
                64, 0, 0),
      m_stopping(false)
{
    // Both procedures use the queue, the table and the lock, so the threads start in the body,
    // when all members have been constructed.
    m_dispatch.createThread();
    m_updater.createThread();
}

CEventFactory::~CEventFactory()
{
    // The dispatch thread sleeps in the queue until a message comes: the
    // flag ends its loop and the empty message wakes it (a full queue has
    // messages enough to wake it).
    m_stopping = true;
    m_queue.putMessage(Memory::TSharedPtr<ThreadQueArg>(), 0);
    if (!m_dispatch.isThreadOver())
        m_dispatch.destroyThread();
    if (!m_updater.isThreadOver())
        m_updater.destroyThread();
    // The records are swapped out under the lock but released after it, since gone outlives the
    // guard's block. Releasing one waits for its running handlers, and a subscriber called from
    // such a handler may itself need m_lock for attach or detach.
    Table gone;
    {
        Vedov::CMutexGuard hold(m_lock);
        gone.swap(m_table);
    }
}

// The caller must hold m_lock, also for as long as it uses the iterator. The key is the wrapper's
// raw address, so a hit counts only while the entry's weak pointer is alive. For a gone device the
// entry returned may be that of another gone device; attachProc and detachProc take it out and
// report failure.
CEventFactory::Table::iterator CEventFactory::find(Memory::TWeakPtr<CTLDeviceWrap> const& device)
{
    Memory::TSharedPtr<CTLDeviceWrap> wrap = device.lock();
    if (!wrap) {
        // Its address is no longer known; any entry of a gone device stands
        // for it.
        for (Table::iterator it = m_table.begin(); it != m_table.end(); ++it)
            if (it->second.device.expired())
                return it;
        return m_table.end();
    }
    Table::iterator it = m_table.find(wrap.get());
    if (it != m_table.end() && it->second.device.expired()) {
        // A wrapper made where a gone one stood: that entry is not this
        // device's.
        return m_table.end();
    }
    return it;
}

// Runs with m_lock held by attachProc. The out pointer is set only once the record is in the
// table, so null means there is nothing to subscribe to.
void CEventFactory::createSignalsPtr(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                                     Memory::TWeakPtr<CGenProtocol> const& nodeTable,
                                     Memory::TSharedPtr<EventSignals>& out)
{
    out = Memory::TSharedPtr<EventSignals>();
    Memory::TSharedPtr<CTLDeviceWrap> wrap = device.lock();
    if (!wrap) {
        KLEVT_ERROR("device invalid.");
        return;
    }
    Memory::TSharedPtr<EventSignals> signals(new EventSignals(device, nodeTable));
    if (!signals) {
        KLEVT_ERROR("new signals failed.");
        return;
    }
    // A reused address counts as absent in find, yet the old entry still occupies the key and
    // would make the insert fail. Example: a wrapper at address A dies and a new one is made at A;
    // the expired entry is erased here, and the insert below succeeds.
    Table::iterator stale = m_table.find(wrap.get());
    if (stale != m_table.end() && stale->second.device.expired())
        m_table.erase(stale);
    SEntry entry;
    entry.device = device;
    entry.signals = signals;
    if (!m_table.insert(TableValue(wrap.get(), entry)).second) {
        KLEVT_ERROR("add to factory failed.");
        return;
    }
    out = signals;
}

template <class Proc>
bool CEventFactory::attachProc(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                               Memory::TWeakPtr<CGenProtocol> const& nodeTable, Proc const& proc)
{
    // A record taken out of the table is released after the lock: releasing
    // it waits for its running handlers, whose subscribers may come here.
    Memory::TSharedPtr<EventSignals> removed;
    Memory::TSharedPtr<EventSignals> created;
    // The code goes into the log: 1 means no record could be made or the list did not take the
    // callback, 2 that the device is gone, 3 that its entry has no record.
    int result = 1;
    {
        Vedov::CMutexGuard hold(m_lock);
        Table::iterator it = find(device);
        if (it != m_table.end()) {
            if (it->second.device.expired()) {
                removed = it->second.signals;
                m_table.erase(it);
                result = 2;
            } else if (!it->second.signals) {
                result = 3;
            } else {
                // For an existing record -2 counts as success as well; for one created just now,
                // only 1 or more does.
                int const attached = listOf(*it->second.signals, &proc).attach(proc, 0);
                result = attached >= 1 || attached == -2 ? 0 : 1;
            }
        } else {
            // A created record stays in the table even if the attach that follows fails, so the
            // next attach for this device finds it.
            createSignalsPtr(device, nodeTable, created);
            if (created && listOf(*created, &proc).attach(proc, 0) >= 1)
                result = 0;
        }
    }
    if (result != 0) {
        KLEVT_ERROR_AS("Corvane::GenIVoz::CEventFactory::attach", "attach proc failed. [%d]", result);
        return false;
    }
    return true;
}

template <class Proc>
bool CEventFactory::detachProc(Memory::TWeakPtr<CTLDeviceWrap> const& device, Proc const& proc)
{
    Memory::TSharedPtr<EventSignals> removed;
    // Logged codes: 2 means the device is gone and its entry was removed, 4 that there is no
    // record for it, 5 that the list did not detach the callback.
    int result = 0;
    {
        Vedov::CMutexGuard hold(m_lock);
        Table::iterator it = find(device);
        if (it == m_table.end() || !it->second.signals) {
            result = 4;
        } else if (it->second.device.expired()) {
            removed = it->second.signals;
            m_table.erase(it);
            result = 2;
        } else {
            // The record stays in the table, still hooked to the device, even when its last
            // callback has left.
            result = listOf(*it->second.signals, &proc).detach(proc, false) >= 0 ? 0 : 5;
        }
    }
    if (result != 0) {
        KLEVT_ERROR_AS("Corvane::GenIVoz::CEventFactory::detach", "detach proc failed. [%d]", result);
        return false;
    }
    return true;
}

// The attach overloads differ in the callback type alone, which becomes Proc and so picks the list
// through listOf.
bool CEventFactory::attach(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                           Memory::TWeakPtr<CGenProtocol> const& nodeTable, ConnectArgProc const& proc)
{
    return attachProc(device, nodeTable, proc);
}

bool CEventFactory::attach(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                           Memory::TWeakPtr<CGenProtocol> const& nodeTable, ParamUpdateProc const& proc)
{
    return attachProc(device, nodeTable, proc);
}

bool CEventFactory::attach(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                           Memory::TWeakPtr<CGenProtocol> const& nodeTable, StreamArgProc const& proc)
{
    return attachProc(device, nodeTable, proc);
}

bool CEventFactory::attach(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                           Memory::TWeakPtr<CGenProtocol> const& nodeTable, MsgChannelProc const& proc)
{
    return attachProc(device, nodeTable, proc);
}

// No node table is needed to detach, since this path does not create records.
bool CEventFactory::detach(Memory::TWeakPtr<CTLDeviceWrap> const& device, ConnectArgProc const& proc)
{
    return detachProc(device, proc);
}

bool CEventFactory::detach(Memory::TWeakPtr<CTLDeviceWrap> const& device, ParamUpdateProc const& proc)
{
    return detachProc(device, proc);
}

bool CEventFactory::detach(Memory::TWeakPtr<CTLDeviceWrap> const& device, StreamArgProc const& proc)
{
    return detachProc(device, proc);
}

bool CEventFactory::detach(Memory::TWeakPtr<CTLDeviceWrap> const& device, MsgChannelProc const& proc)
{
    return detachProc(device, proc);
}

void CEventFactory::postParamUpdate(Memory::TWeakPtr<CTLDeviceWrap> const& device,
                                    Memory::TWeakPtr<CGenProtocol> const& table, unsigned int length,
                                    unsigned int chunkId, unsigned char const* data,
                                    Vedov::TVector<Vedov::CString>& names)
{
    // Null data skips the parsing, and the names passed in are queued as they are. Otherwise the
    // parsed names are appended to them, which the caller sees too, as names is a reference.
    if (data)
        parseRawDataParameter(device, table, CGenProtocol::idChunk, chunkId, data, length, names);
    Memory::TSharedPtr<ThreadQueArg> message(new ThreadQueArg);
    message->polled = false;
    message->device = device;
    message->names = names;
    // A full queue drops the update rather than hold up the frame thread.
    m_queue.putMessage(message, 0);
}

void CEventFactory::dispatchProc(Vedov::CThreadLite& thread)
{
    while (thread.looping() && !m_stopping) {
        Memory::TSharedPtr<ThreadQueArg> message;
        // The destructor's empty message ends up in this test as well and leads back to the loop
        // condition, where m_stopping ends the thread.
        if (!m_queue.getMessage(message, true, true) || !message)
            continue;
        Table copy;
        {
            Vedov::CMutexGuard hold(m_lock);
            // The copied entries share ownership of their records, so a record outlives its
            // removal from the table while its subscribers are being called. With m_lock free,
            // those subscribers can call attach or detach.
            copy = m_table;
        }
        Memory::TSharedPtr<CTLDeviceWrap> wrap = message->device.lock();
        // The device may have gone while the message waited in the queue; its update is then
        // dropped. The lookup goes to the copy, as find would search m_table, which needs the
        // lock.
        if (wrap) {
            Table::iterator it = copy.find(wrap.get());
            if (it != copy.end() && !it->second.device.expired() && it->second.signals)
                it->second.signals->raiseParamUpdate(message->polled, message->names);
        }
    }
}

void CEventFactory::paramUpdaterProc(Vedov::CThreadLite& thread)
{
    while (thread.looping()) {
        Table copy;
        {
            Vedov::CMutexGuard hold(m_lock);
            copy = m_table;
        }
        for (Table::iterator it = copy.begin(); it != copy.end(); ++it) {
            Memory::TSharedPtr<CTLDeviceWrap> wrap = it->second.device.lock();
            // Devices that are gone or not connected are passed over in this sweep and looked at
            // again in the next one, as are those whose polling switch is off.
            if (!wrap || !it->second.signals || !wrap->isConnected())
                continue;
            Memory::TSharedPtr<CGenProtocol> table = it->second.signals->message.getNodeTable().lock();
            if (!table || !table->getPollingSwitch())
                continue;
            std::vector<SPolledNode> polled;
            table->pollParameters(polled);
            Vedov::TVector<Vedov::CString> names;
            for (std::size_t i = 0; i < polled.size(); ++i)
                names.push_back(Vedov::CString(polled[i].name.c_str()));
            // Without this test subscribers would get an empty update on every sweep.
            if (!names.empty())
                it->second.signals->raiseParamUpdate(true, names);
        }
        // Cleared before the sleep, because the copy would otherwise keep removed records alive,
        // with their hooks still attached, for another 100 ms.
        copy.clear();
        Vedov::CThread::sleep(kPollMilliseconds);
    }
}

}  // namespace GenIVoz
}  // namespace Corvane
