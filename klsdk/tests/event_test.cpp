// Camera events over fake cameras: the hooks a device's first subscriber
// sets, the subscribe and unsubscribe results, the four kinds of events and
// the threads they arrive on, payloads that update nodes, polling, the
// table's keys while devices come and go, and the event managers.

#include "platform/genapi/tests/description_of.h"
#include "klsdk/EventFactory.h"
#include "klsdk/GenProtocol.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/InternalEventManager.h"
#include "klsdk/ParameterNode.h"
#include "infrakit/tests/log_lines.h"
#include "sdk_world.h"

#include "Vedov/Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace event_test {

using namespace SdkWorld;
using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;
using Corvane::Memory::TWeakPtr;
using Corvane::Vedov::CString;
using Corvane::Vedov::TVector;

namespace {

// Gives both fake cameras three features, one for each way a node is refreshed. The ports'
// hexadecimal ids tie payloads to nodes: event 0x9001 feeds EventFrameID from four big-endian
// bytes at offset 2, and chunk 0x101 feeds ChunkCount from four little-endian bytes at offset 0.
// Temperature sits in a device register with a polling time of 1000 ms, so it is the feature the
// polling tests expect to see announced.
std::string const kDescription =
    descriptionOf("<Category Name=\"Root\"><pFeature>EventFrameID</pFeature><pFeature>ChunkCount</pFeature>"
                  "<pFeature>Temperature</pFeature></Category>\n"
                  "<Port Name=\"EventPort\"><EventID>9001</EventID></Port>\n"
                  "<Integer Name=\"EventFrameID\"><pValue>EventFrameIDReg</pValue></Integer>\n"
                  "<IntReg Name=\"EventFrameIDReg\"><Address>2</Address><Length>4</Length><AccessMode>RO</AccessMode>"
                  "<pPort>EventPort</pPort><Endianess>BigEndian</Endianess></IntReg>\n"
                  "<Port Name=\"ChunkPort\"><ChunkID>101</ChunkID></Port>\n"
                  "<Integer Name=\"ChunkCount\"><pValue>ChunkCountReg</pValue></Integer>\n"
                  "<IntReg Name=\"ChunkCountReg\"><Address>0</Address><Length>4</Length><AccessMode>RO</AccessMode>"
                  "<pPort>ChunkPort</pPort><Endianess>LittleEndian</Endianess></IntReg>\n"
                  "<Integer Name=\"Temperature\"><pValue>TempReg</pValue></Integer>\n"
                  "<IntReg Name=\"TempReg\"><Address>0x300</Address><Length>4</Length><AccessMode>RO</AccessMode>"
                  "<pPort>Device</pPort><PollingTime>1000</PollingTime><Cachable>NoCache</Cachable></IntReg>\n",
                  "Events");

// Asks the thread manager for the name of the calling thread. Collectors call it inside the
// callback, so it names the delivering thread and not the test's.
std::string threadName()
{
    CString name;
    Corvane::Vedov::CThreadManager::instance()->getThreadNameByID(Corvane::Vedov::CThread::getCurrentThreadID(), name);
    return name.c_str();
}

// Sorting lets the tests compare sets of names without depending on the order in which the nodes
// were found.
std::vector<std::string> sorted(TVector<CString> const& names)
{
    std::vector<std::string> out;
    for (auto const& n : names)
        out.push_back(n.c_str());
    std::sort(out.begin(), out.end());
    return out;
}

// Records every event of one kind with the thread it came on.
template <class Arg>
class Collector {
public:
    typedef Corvane::Vedov::TFunction1<void, Arg const&> Proc;

    // The callback holds a plain pointer to this collector, so the collector has to outlive its
    // subscription. Two calls give callbacks the factory treats as the same one, which is why
    // tests can detach with a fresh proc().
    Proc proc() { return Proc(&Collector::on, this); }
    void on(Arg const& arg)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Event and thread name are appended under one lock, so equal indexes in the two vectors
        // describe the same delivery.
        m_got.push_back(arg);
        m_threads.push_back(threadName());
        m_changed.notify_all();
    }
    // Waits until n events have come (a stuck delivery fails the test
    // rather than hanging it).
    bool waitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        // More than n events also satisfy the wait; tests that need an exact number check the
        // count afterwards.
        return m_changed.wait_for(hold, std::chrono::seconds(30), [&] { return m_got.size() >= n; });
    }
    // Waits until the events so far pass the test.
    template <class Test>
    bool waitUntil(Test test)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        // The test runs with m_mutex held, so it must use the vectors it is handed. Calling got()
        // or count() from inside it would lock the same non-recursive mutex twice.
        return m_changed.wait_for(hold, std::chrono::seconds(30), [&] { return test(m_got, m_threads); });
    }
    // Returns a copy, so a caller can walk through it while further events are being added.
    std::vector<Arg> got()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_got;
    }
    std::vector<std::string> threads()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_threads;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_got.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Arg> m_got;
    std::vector<std::string> m_threads;
};

// Gives purgeGoneDevices a valid callback to pass; the device it goes with is empty, so it is not
// expected to be called.
void ignoreConnect(SConnectArg const&) {}

// Removes the factory's entries of devices that are gone (earlier tests
// leave them behind), so that a gone device's lookup finds its own.
void purgeGoneDevices()
{
    for (;;) {
        // An attach with an empty device logs result 2 when it came upon the entry of a gone
        // device and removed it. The loop repeats while that happens and ends at the first attach
        // that reports something else.
        LogLines log(2);
        CEventFactory::instance().attach(TWeakPtr<CTLDeviceWrap>(), TWeakPtr<CGenProtocol>(),
                                         ConnectArgProc(&ignoreConnect));
        if (!log.contains("attach proc failed. [2]"))
            return;
    }
}

// Sets up two connected fake cameras, E1 and E2, on one network card. cams[i] and states[i] refer
// to the same camera, so a test can raise an event through the state and watch it arrive through
// the camera's device.
class Events : public FakeTransports {
public:
    std::unique_ptr<FakeHost> host;
    std::vector<TSharedPtr<CInternalCamera>> cams;
    std::vector<DeviceState*> states;

    void SetUp() override
    {
        FakeTransports::SetUp();
        host.reset(new FakeHost);
        host->cards = {card("02:00:00:00:00:01", "10.0.0.1")};
        for (char const* serial : {"E1", "E2"}) {
            DeviceState* state = &world.add("02:00:00:00:00:01", serial, camera("V", serial));
            state->xml.assign(kDescription.begin(), kDescription.end());
            state->xmlName = "Events.xml";
            states.push_back(state);
        }
        CInternalSystem::Impl::CameraList cameras;
        host->discovery(0, cameras);
        host->swapLists();
        ASSERT_EQ(cameras.size(), 2u);
        for (auto const& c : cameras) {
            ASSERT_TRUE(c->connect(CInternalCamera::accessControl));
            implOf(c)->waitRelationTask();
        }
        // The cameras in the order of the states.
        for (char const* serial : {"E1", "E2"})
            for (auto const& c : cameras)
                if (std::string(c->getKey().c_str()).find(serial) != std::string::npos)
                    cams.push_back(c);
        ASSERT_EQ(cams.size(), 2u);
        purgeGoneDevices();
    }
    void TearDown() override
    {
        // The cameras go first, then the host that discovered them, and the base class's fake
        // transports last, since the devices were made from those.
        cams.clear();
        host.reset();
        FakeTransports::TearDown();
    }
    // Hands out a weak pointer, so that a test holding it does not keep the wrapper alive after
    // the camera is dropped.
    TWeakPtr<CTLDeviceWrap> device(int i) { return implOf(cams[i])->getTLDevice(); }
    TWeakPtr<CGenProtocol> table(int i) { return TWeakPtr<CGenProtocol>(implOf(cams[i])->getNodeTable()); }
    // Drops camera i and its device wrapper, as a new discovery without it would.
    void dropCamera(int i)
    {
        // The weak pointer is taken while the camera still exists and then shows whether the
        // wrapper is really gone. Clearing cams[i] is not enough on its own, so the host is
        // replaced as well. The new host has no cards, and a test that wants to discover again
        // must set them first.
        TWeakPtr<CTLDeviceWrap> wrap = device(i);
        cams[i] = TSharedPtr<CInternalCamera>();
        host.reset(new FakeHost);
        ASSERT_TRUE(wrap.expired());
    }
    // Raises a message-channel event on camera i's device.
    void fireEvent(int i, unsigned short id, std::vector<unsigned char> const& entry)
    {
        // Emits straight into the procs hooked on the fake device, on the calling thread. The
        // fixed 77 is the time stamp that subscribers see.
        states[i]->eventProcs.emit(static_cast<unsigned int>(entry.size()), id, 0, 77,
                                   reinterpret_cast<char const*>(entry.data()));
    }
};

}  // namespace

// Covers the subscriber list of one device: hooks set once, a repeated callback stored once, a
// limit of ten subscribers of a kind, and a separate logged result for each refusal.
TEST_F(Events, TheFirstSubscriberHooksTheDeviceOnceAndResultsAreLogged)
{
    CEventFactory& factory = CEventFactory::instance();
    Collector<SParamUpdataArg> update;
    Collector<SStreamArg> stream;
    ASSERT_TRUE(factory.attach(device(0), table(0), update.proc()));
    // The first attach sets three hooks whatever kind of event it asks for; the later attaches for
    // stream events leave the count at 3.
    EXPECT_EQ(states[0]->hooks, 3);
    ASSERT_TRUE(factory.attach(device(0), table(0), stream.proc()));
    // The same callback again counts as attached, and is called once.
    ASSERT_TRUE(factory.attach(device(0), table(0), stream.proc()));
    EXPECT_EQ(states[0]->hooks, 3);
    states[0]->streamProcs.emit(1, Corvane::stackEventStreamFrame, Corvane::streamStatusPacketLost, 42, 99);
    // Read without waiting, since stream events are delivered before emit returns. One event, not
    // two, shows that the second attach of this callback added nothing.
    ASSERT_EQ(stream.count(), 1u);
    SStreamArg const s = stream.got()[0];
    EXPECT_EQ(s.channel, 1u);
    EXPECT_EQ(s.blockId, 42u);
    EXPECT_EQ(s.timeStamp, 99u);
    EXPECT_EQ(s.status, Corvane::streamStatusPacketLost);

    struct Case {
        char const* what;
        std::function<bool()> call;
        char const* line;
    };
    std::vector<std::unique_ptr<Collector<SStreamArg>>> more(10);
    for (auto& c : more)
        c.reset(new Collector<SStreamArg>);
    // With the stream collector already attached, these nine bring the list to ten. more[9] is
    // then the eleventh and is refused with result 1.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(factory.attach(device(0), table(0), more[i]->proc()));
    Collector<SConnectArg> never;
    // The two failing detaches differ in what is missing. Device 0 has a record but not this
    // callback, which gives 5; device 1 was never attached to and has no record, which gives 4.
    std::vector<Case> const cases = {
        {"eleventh subscriber", [&] { return factory.attach(device(0), table(0), more[9]->proc()); },
         "CEventFactory::attach attach proc failed. [1]"},
        {"never subscribed", [&] { return factory.detach(device(0), never.proc()); },
         "CEventFactory::detach detach proc failed. [5]"},
        {"device never seen", [&] { return factory.detach(device(1), never.proc()); },
         "CEventFactory::detach detach proc failed. [4]"},
    };
    for (Case const& c : cases) {
        LogLines log(2);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_TRUE(log.contains(c.line)) << c.what;
    }
    // The factory is shared by the whole process while the collectors are locals, so every
    // callback still attached is taken out before they are destroyed.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(factory.detach(device(0), more[i]->proc()));
    EXPECT_TRUE(factory.detach(device(0), stream.proc()));
    EXPECT_TRUE(factory.detach(device(0), update.proc()));
}

// Follows one device through loss and return: the first call after the loss removes the stale
// entry, the next finds none, and the rediscovered device starts afresh.
TEST_F(Events, AGoneCameraIsRemovedWithResultTwoAndANewOneGetsItsOwnRecord)
{
    CEventFactory& factory = CEventFactory::instance();
    Collector<SConnectArg> link;
    TWeakPtr<CTLDeviceWrap> old = device(0);
    ASSERT_TRUE(factory.attach(old, table(0), link.proc()));
    dropCamera(0);
    {
        LogLines log(2);
        // The weak pointer has expired, so this attach fails with result 2 and removes the entry
        // as it does so. That is why the detach below gets 4 and not 2.
        EXPECT_FALSE(factory.attach(old, TWeakPtr<CGenProtocol>(), link.proc()));
        EXPECT_TRUE(log.contains("attach proc failed. [2]"));
    }
    {
        // No entry left: the camera is simply not there.
        LogLines log(2);
        EXPECT_FALSE(factory.detach(old, link.proc()));
        EXPECT_TRUE(log.contains("detach proc failed. [4]"));
    }
    // The same device discovered again is a new wrapper with a new record.
    CInternalSystem::Impl::CameraList cameras;
    // dropCamera left a host without cards, and discovery needs this one to reach the camera
    // again.
    host->cards = {card("02:00:00:00:00:01", "10.0.0.1")};
    host->discovery(0, cameras);
    host->swapLists();
    TSharedPtr<CInternalCamera> again;
    for (auto const& c : cameras)
        if (std::string(c->getKey().c_str()).find("E1") != std::string::npos)
            again = c;
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->connect(CInternalCamera::accessControl));
    // The DeviceState survives its wrapper and still counts the hooks of the first attach, so the
    // check is on the increase of 3 and not on the total.
    int const hooksBefore = states[0]->hooks;
    ASSERT_TRUE(factory.attach(implOf(again)->getTLDevice(), TWeakPtr<CGenProtocol>(implOf(again)->getNodeTable()),
                               link.proc()));
    EXPECT_EQ(states[0]->hooks, hooksBefore + 3);
    states[0]->stateProcs.emit("connected");
    ASSERT_EQ(link.count(), 1u);
    EXPECT_TRUE(factory.detach(implOf(again)->getTLDevice(), link.proc()));
}

// Sends link texts from a thread of the test's own. Joining that thread is enough before reading
// the results, because delivery happens inside emit.
TEST_F(Events, LinkStatesBecomeConnectArgsOnTheTransportThread)
{
    CEventFactory& factory = CEventFactory::instance();
    Collector<SConnectArg> link;
    ASSERT_TRUE(factory.attach(device(0), table(0), link.proc()));
    std::thread transport([&] {
        for (char const* text : {"disconnected", "reconnecting", "connected", ""})
            states[0]->stateProcs.emit(text);
    });
    transport.join();
    std::vector<SConnectArg> const got = link.got();
    // Four texts give two events: "disconnected" becomes 0 and "connected" becomes 1, while the
    // other two raise nothing.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].event, 0);
    EXPECT_EQ(got[1].event, 1);
    EXPECT_TRUE(factory.detach(device(0), link.proc()));
}

// Checks that one message event reaches both kinds of subscribers on the thread that raised it,
// and that its payload has been written to the node by then.
TEST_F(Events, AMessageEventUpdatesItsNodesAndRaisesMsgChannelThenParamUpdate)
{
    CEventFactory& factory = CEventFactory::instance();
    std::vector<std::string> order;
    std::mutex orderMutex;
    Collector<SMsgChannelArg> message;
    Collector<SParamUpdataArg> update;
    ASSERT_TRUE(factory.attach(device(0), table(0), message.proc()));
    ASSERT_TRUE(factory.attach(device(0), table(0), update.proc()));
    LogLines log(2);
    std::thread transport([&] {
        // Entry: two bytes, then the frame id in network order.
        fireEvent(0, 0x9001, {0, 0, 0, 0, 0x01, 0x02});
        fireEvent(0, 0x1234, {0, 0, 0, 0, 0, 0});
    });
    transport.join();
    // The log prints the id in decimal: 4660 is 0x1234, for which the description has no event
    // port.
    EXPECT_TRUE(log.contains("Corvane::GenIVoz::parseRawDataParameter get node id failed. [4660]"));
    std::vector<SMsgChannelArg> const msgs = message.got();
    std::vector<SParamUpdataArg> const updates = update.got();
    ASSERT_EQ(msgs.size(), 2u);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(msgs[0].eventId, 0x9001);
    EXPECT_EQ(msgs[0].timeStamp, 77u);
    EXPECT_EQ(sorted(msgs[0].paramNames), (std::vector<std::string>{"EventFrameID"}));
    EXPECT_EQ(sorted(updates[0].paramNames), (std::vector<std::string>{"EventFrameID"}));
    EXPECT_FALSE(updates[0].isPoll);
    // An id without a node still raises both, with no names.
    EXPECT_EQ(msgs[1].eventId, 0x1234);
    EXPECT_TRUE(msgs[1].paramNames.empty());
    EXPECT_TRUE(updates[1].paramNames.empty());
    // Both kinds arrive on the raising thread. Updates from postParamUpdate go through the "proc"
    // thread instead, as the next test shows.
    EXPECT_EQ(message.threads()[0], update.threads()[0]);
    EXPECT_NE(update.threads()[0], "proc");

    CInternalParameterNode frameId(cams[0], CString("EventFrameID"));
    CInternalParameterNode::int64 value = 0;
    ASSERT_TRUE(frameId.getIntValue(value));
    // The register begins at offset 2 of the entry, so it reads the bytes 00 00 01 02. In
    // big-endian order that is 0x0102, or 258.
    EXPECT_EQ(value, 0x0102);
    EXPECT_TRUE(factory.detach(device(0), message.proc()));
    EXPECT_TRUE(factory.detach(device(0), update.proc()));
}

// Posts five updates, one of them for a device without a record, and expects the other four on the
// "proc" thread in the order they were posted.
TEST_F(Events, PostedUpdatesArriveInOrderOnProcAndChunksUpdateTheirNodes)
{
    CEventFactory& factory = CEventFactory::instance();
    Collector<SParamUpdataArg> update;
    ASSERT_TRUE(factory.attach(device(0), table(0), update.proc()));

    TVector<CString> given;
    given.push_back(CString("Anything"));
    // With no payload there is no node to look up, and the given names are passed on unchanged.
    factory.postParamUpdate(device(0), table(0), 0, 0, nullptr, given);

    unsigned char const chunk[4] = {0x2A, 0, 0, 0};
    TVector<CString> chunkNames;
    // The names argument is also an output: it starts empty and comes back with the nodes that the
    // chunk id feeds. It is filled by the time the call returns, so no wait is needed before
    // checking it.
    factory.postParamUpdate(device(0), table(0), 4, 0x101, chunk, chunkNames);
    EXPECT_EQ(sorted(chunkNames), (std::vector<std::string>{"ChunkCount"}));
    {
        LogLines log(2);
        TVector<CString> unknown;
        unknown.push_back(CString("Kept"));
        // No chunk port has the id 0x999, which the log shows as 2457. The update is still posted
        // with the name it was given.
        factory.postParamUpdate(device(0), table(0), 4, 0x999, chunk, unknown);
        EXPECT_TRUE(log.contains("get node id failed. [2457]"));
    }
    // An update for a device that has no record is dropped.
    TVector<CString> stray;
    stray.push_back(CString("Stray"));
    factory.postParamUpdate(device(1), table(1), 0, 0, nullptr, stray);
    // Posted after the stray one. As delivery keeps the order, a stray update that had been queued
    // would have arrived before this one and shifted got[3].
    factory.postParamUpdate(device(0), table(0), 0, 0, nullptr, given);

    ASSERT_TRUE(update.waitFor(4));
    std::vector<SParamUpdataArg> const got = update.got();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(sorted(got[0].paramNames), (std::vector<std::string>{"Anything"}));
    EXPECT_EQ(sorted(got[1].paramNames), (std::vector<std::string>{"ChunkCount"}));
    EXPECT_EQ(sorted(got[2].paramNames), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(sorted(got[3].paramNames), (std::vector<std::string>{"Anything"}));
    for (std::string const& t : update.threads())
        EXPECT_EQ(t, "proc");

    CInternalParameterNode count(cams[0], CString("ChunkCount"));
    CInternalParameterNode::int64 value = 0;
    ASSERT_TRUE(count.getIntValue(value));
    // The chunk's bytes 2A 00 00 00 are read in little-endian order, which gives 0x2A, or 42.
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(factory.detach(device(0), update.proc()));
}

// Subscribes to both cameras but polls one, and uses the polled camera's announcements as the
// clock for the silence of the other.
TEST_F(Events, APolledCameraIsAnnouncedOnParamUpdaterAndAnUnpolledOneIsNot)
{
    CEventFactory& factory = CEventFactory::instance();
    Collector<SParamUpdataArg> polled, quiet;
    ASSERT_TRUE(factory.attach(device(0), table(0), polled.proc()));
    ASSERT_TRUE(factory.attach(device(1), table(1), quiet.proc()));
    cams[0]->setPollingTimeUpdateParamSwitch(true);
    cams[1]->setPollingTimeUpdateParamSwitch(false);
    // Two announcements show that polling repeats and is not a single event on switching on. They
    // also give the second camera time in which a wrong announcement could appear.
    ASSERT_TRUE(polled.waitFor(2));
    cams[0]->setPollingTimeUpdateParamSwitch(false);
    for (SParamUpdataArg const& arg : polled.got()) {
        EXPECT_TRUE(arg.isPoll);
        EXPECT_EQ(sorted(arg.paramNames), (std::vector<std::string>{"Temperature"}));
    }
    for (std::string const& t : polled.threads())
        EXPECT_EQ(t, "paramUpdater");
    EXPECT_EQ(quiet.count(), 0u);
    EXPECT_TRUE(factory.detach(device(0), polled.proc()));
    EXPECT_TRUE(factory.detach(device(1), quiet.proc()));
}

// Entries of gone devices must not move the others out of reach.
TEST(EventTable, LiveDevicesStayReachableWhileOthersGo)
{
    CEventFactory& factory = CEventFactory::instance();
    std::vector<TSharedPtr<CTLDeviceWrap>> wraps;
    // Enough devices that a lookup's path crosses entries of gone ones.
    std::vector<DeviceState> states(64);
    // Shared by the fake devices to count how many of them still exist; the end of the test waits
    // on it.
    std::atomic<int> alive{0};
    for (DeviceState& state : states)
        wraps.emplace_back(
            new CTLDeviceWrap(Corvane::Component::TComPtr<ITLDevice>(new SdkDevice(&state, &alive), nullptr)));
    Collector<SConnectArg> link;
    for (auto const& w : wraps)
        ASSERT_TRUE(factory.attach(TWeakPtr<CTLDeviceWrap>(w), TWeakPtr<CGenProtocol>(), link.proc()));
    // Entries made one after the other in address order put the odd ones
    // inside the tree and the even ones at its leaves.
    for (std::size_t i = 1; i < wraps.size(); i += 2)
        wraps[i] = TSharedPtr<CTLDeviceWrap>();
    for (std::size_t i = 0; i < wraps.size(); i += 2) {
        states[i].stateProcs.emit("connected");
        // A successful detach proves that the entry can still be found among those of gone
        // devices. The hook count of 3 shows that no second record was made for the device on the
        // way.
        EXPECT_TRUE(factory.detach(TWeakPtr<CTLDeviceWrap>(wraps[i]), link.proc())) << i;
        EXPECT_EQ(states[i].hooks, 3) << i;
    }
    // One collector serves the 64 devices, and the 32 with even indexes each raised one event.
    EXPECT_EQ(link.count(), 32u);
    wraps.clear();
    // The polling thread may hold a device for a moment.
    while (alive > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Clears out what the dropped devices left in the process-wide factory, so that later tests
    // start without these entries.
    purgeGoneDevices();
}

// Shows that a subscription belongs to the device's record and not to the manager that made it,
// and that a manager does not keep its camera alive.
TEST_F(Events, ManagersOfOneCameraShareTheListsAndOutliveNothing)
{
    states[0]->messageChannelsOpened = 0;
    Collector<SConnectArg> link;
    {
        CInternalEventManager first(cams[0]);
        CInternalEventManager second(cams[0]);
        // Each manager opens the message channel when it is constructed, so two managers on one
        // camera count 2.
        EXPECT_EQ(states[0]->messageChannelsOpened, 2);
        ASSERT_TRUE(first.subscribeConnectArgs(link.proc()));
        LogLines log(2);
        Collector<SStreamArg> stream;
        // This callback was never subscribed through either manager, so there is nothing to remove
        // and the call returns false.
        EXPECT_FALSE(second.unsubscribeStreamArg(stream.proc()));
    }
    // Managers gone, the subscription stays.
    states[0]->stateProcs.emit("connected");
    EXPECT_EQ(link.count(), 1u);
    CInternalEventManager third(cams[0]);
    // A manager made later can remove what the first one subscribed, since both work on the same
    // device's lists. The event raised next therefore leaves the count at 1.
    EXPECT_TRUE(third.unsubscribeConnectArgs(link.proc()));
    states[0]->stateProcs.emit("connected");
    EXPECT_EQ(link.count(), 1u);

    {
        LogLines log(2);
        Collector<SParamUpdataArg> update;
        // The inner parentheses are needed: without them the compiler would read the line as the
        // declaration of a function named none.
        CInternalEventManager none((TSharedPtr<CInternalCamera>()));
        EXPECT_TRUE(log.contains("CInternalEventManager::Impl::Impl, camera is invalid."));
        EXPECT_FALSE(none.subscribeConnectArgs(link.proc()));
        EXPECT_FALSE(none.subscribeParamUpdate(update.proc()));
    }
    Collector<SMsgChannelArg> message;
    CInternalEventManager fourth(cams[0]);
    ASSERT_TRUE(fourth.subscribeMsgChannel(message.proc()));
    // The manager is still in scope here, yet the expiry check inside dropCamera passes, so the
    // manager holds no owning reference to the device wrapper.
    dropCamera(0);
    LogLines log(2);
    // With the camera gone both calls report failure, although the link callback itself is still
    // valid.
    EXPECT_FALSE(fourth.subscribeConnectArgs(link.proc()));
    EXPECT_FALSE(fourth.unsubscribeConnectArgs(link.proc()));
}

namespace {

// A subscriber that leaves from inside its own callback.
struct Leaver {
    CEventFactory* factory;
    TWeakPtr<CTLDeviceWrap> device;
    // Atomic because events reach this subscriber from several threads at once.
    std::atomic<int> calls{0};
    void on(SParamUpdataArg const&)
    {
        // The first call alone detaches, even when several threads enter together, because the
        // increment hands the value 1 to one of them. The detach runs inside a delivery, so the
        // factory must not hold a non-recursive lock on its lists while it calls subscribers.
        if (++calls == 1)
            factory->detach(device, ParamUpdateProc(&Leaver::on, this));
    }
};

}  // namespace

// Runs message events, posted chunks, polling and node reads side by side while four threads keep
// attaching and detaching. It then checks that a steady subscriber lost no chunk update and that a
// detached one stays detached.
TEST_F(Events, SubscribersComeAndGoWhileEventsFlowOnEveryThread)
{
    CEventFactory& factory = CEventFactory::instance();
    Collector<SParamUpdataArg> steady;
    ASSERT_TRUE(factory.attach(device(0), table(0), steady.proc()));
    Leaver leaver;
    leaver.factory = &factory;
    leaver.device = device(0);
    ASSERT_TRUE(factory.attach(device(0), table(0), ParamUpdateProc(&Leaver::on, &leaver)));
    cams[0]->setPollingTimeUpdateParamSwitch(true);

    // Subscribers outlive the run: a detach does not wait for a call that
    // is under way.
    std::vector<std::unique_ptr<Collector<SMsgChannelArg>>> messages(4);
    std::vector<std::unique_ptr<Collector<SParamUpdataArg>>> updates(4);
    for (int i = 0; i < 4; ++i) {
        messages[i].reset(new Collector<SMsgChannelArg>);
        updates[i].reset(new Collector<SParamUpdataArg>);
    }
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        // The counter is cut to one byte and wraps after 255, which does no harm because the value
        // is not checked.
        for (int i = 0; i < 300; ++i)
            fireEvent(0, 0x9001, {0, 0, 0, 0, 0, static_cast<unsigned char>(i)});
    });
    threads.emplace_back([&] {
        unsigned char const chunk[4] = {1, 2, 3, 4};
        for (int i = 0; i < 300; ++i) {
            TVector<CString> names;
            factory.postParamUpdate(device(0), table(0), 4, 0x101, chunk, names);
        }
    });
    threads.emplace_back([&] {
        CInternalParameterNode frameId(cams[0], CString("EventFrameID"));
        CInternalParameterNode::int64 value = 0;
        // Reads the node while the first thread writes event payloads to it. The value depends on
        // timing, so neither it nor the result is checked.
        for (int i = 0; i < 300; ++i)
            frameId.getIntValue(value);
    });
    // Each thread uses collectors of its own, so no two threads add or remove the same callback.
    // At most six subscribers want parameter updates at once, the steady one, the leaver and these
    // four, which stays below the limit of ten.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                factory.attach(device(0), table(0), messages[t]->proc());
                factory.attach(device(0), table(0), updates[t]->proc());
                factory.detach(device(0), messages[t]->proc());
                factory.detach(device(0), updates[t]->proc());
            }
        });
    for (std::thread& t : threads)
        t.join();
    cams[0]->setPollingTimeUpdateParamSwitch(false);

    // Every chunk's update is delivered on "proc" (the queue had room).
    EXPECT_TRUE(steady.waitUntil([](std::vector<SParamUpdataArg> const& got, std::vector<std::string> const& on) {
        int chunks = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (on[i] == "proc" && sorted(got[i].paramNames) == std::vector<std::string>{"ChunkCount"})
                ++chunks;
        return chunks == 300;
    }));
    // The leaver may have been called on several threads at once before
    // its detach; none reaches it afterwards.
    int const leaverCalls = leaver.calls;
    EXPECT_GE(leaverCalls, 1);
    // This event is delivered before fireEvent returns, so the unchanged count can be checked at
    // once.
    fireEvent(0, 0x9001, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(leaver.calls, leaverCalls);
    EXPECT_TRUE(factory.detach(device(0), steady.proc()));
}

}  // namespace event_test
