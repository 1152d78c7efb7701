// Camera events from gvcamsim through Gevkit (beside tools/gvcamsim-netns):
// message-channel events name the nodes their id reads, polling announces
// the polled features, and a silent camera's link goes down and comes back.
// Skips unless the camera's address is given.

#include "klsdk/EventFactory.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/InternalEventManager.h"
#include "klsdk/SystemImplWin32.h"

#include "Vedov/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Runs the event managers against a simulated camera that the test steers with shell commands.
// Connecting comes first, then three collectors subscribe, then each command or switch provokes an
// event and the test waits for the one it expects. Events arrive on the SDK's own threads, so the
// collectors guard what they record with a mutex and wake the waiting test through a condition
// variable. The component library is initialised before the system object is made.
extern "C" void initGevkitComponentLibrary();

namespace event_peer_test {

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;
using Corvane::Vedov::CString;

namespace {

std::string env(char const* name)
{
    // getenv returns null for an unset variable, and a std::string cannot be built from null, so
    // unset and empty look the same to callers.
    char const* value = std::getenv(name);
    return value ? value : "";
}

bool ctl(std::string const& line)
{
    // The single quotes keep a line with spaces, such as "fault silent on", one shell argument. So
    // neither the line nor the two variables may contain a single quote.
    std::string const command = "'" + env("GVCAMSIM") + "' ctl '" + env("GVCAMSIM_CTL") + "' '" + line + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

std::string threadName()
{
    CString name;
    Corvane::Vedov::CThreadManager::instance()->getThreadNameByID(Corvane::Vedov::CThread::getCurrentThreadID(), name);
    return name.c_str();
}

// Collects the events of one kind together with the name of the thread each came on. proc() binds
// this object by address, so it must stay in place and alive while it is subscribed.
template <class Arg>
class Seen {
public:
    Corvane::Vedov::TFunction1<void, Arg const&> proc() { return {&Seen::on, this}; }
    void on(Arg const& arg)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Both vectors grow under the same lock, so m_threads[i] belongs to m_got[i]; waitFor
        // relies on that.
        m_got.push_back(arg);
        m_threads.push_back(threadName());
        m_changed.notify_all();
    }
    // The first event after index from that passes the test, waiting for
    // it as long as the peer may take.
    template <class Test>
    bool waitFor(std::size_t from, Test test, Arg& out, std::string& thread)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        // Each wake-up scans again from the given index, so an event that came before the wait
        // began is found too. On a timeout the result is false and out and thread keep their old
        // values.
        return m_changed.wait_for(hold, std::chrono::seconds(60), [&] {
            for (std::size_t i = from; i < m_got.size(); ++i)
                if (test(m_got[i])) {
                    out = m_got[i];
                    thread = m_threads[i];
                    return true;
                }
            return false;
        });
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

bool names(Corvane::Vedov::TVector<CString> const& list, char const* name)
{
    for (auto const& n : list)
        if (std::string(n.c_str()) == name)
            return true;
    return false;
}

}  // namespace

TEST(EventPeer, GvcamsimEventsPollingAndLinkLoss)
{
    // The check comes before any SDK call, so a machine without the simulator touches neither the
    // library nor the network.
    if (env("GVCAMSIM_IP").empty() || env("GVCAMSIM_CTL").empty())
        GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
    initGevkitComponentLibrary();
    std::unique_ptr<CInternalSystem> owned(ImplAccess::newSystem(new CHostSystemImpl));
    CInternalSystem& system = *owned;
    CInternalSystem::CameraList cameras;
    ASSERT_TRUE(system.discovery(cameras, CInternalSystem::typeGigE));
    ASSERT_EQ(cameras.size(), 1u);
    TSharedPtr<CInternalCamera> cam = cameras[0];
    ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
    implOf(cam)->waitRelationTask();

    Seen<SMsgChannelArg> messages;
    Seen<SParamUpdataArg> updates;
    Seen<SConnectArg> link;
    CInternalEventManager events(cam);
    ASSERT_TRUE(events.subscribeMsgChannel(messages.proc()));
    ASSERT_TRUE(events.subscribeParamUpdate(updates.proc()));
    ASSERT_TRUE(events.subscribeConnectArgs(link.proc()));

    SMsgChannelArg message;
    SParamUpdataArg update;
    std::string messageThread, updateThread;
    {
        // Delivery takes no lock of a system's: a caller holding one while
        // it waits for the camera's handlers must not stall them.
        std::lock_guard<std::mutex> hold(implOf(system)->getMutex());
        ASSERT_TRUE(ctl("eventdata 0x9001 0000002A"));
        ASSERT_TRUE(messages.waitFor(
            0, [](SMsgChannelArg const& m) { return m.eventId == 0x9001; }, message, messageThread));
        // The isPoll test keeps a polled update from being taken for the one the message event
        // raised.
        ASSERT_TRUE(updates.waitFor(
            0, [](SParamUpdataArg const& u) { return !u.isPoll; }, update, updateThread));
    }
    EXPECT_TRUE(names(message.paramNames, "EventExposureEndFrameID"));
    EXPECT_TRUE(names(update.paramNames, "EventExposureEndFrameID"));
    EXPECT_EQ(messageThread, updateThread);

    // Waiting starts at this index, so an update recorded before polling was switched on cannot
    // satisfy the wait.
    std::size_t const before = updates.count();
    cam->setPollingTimeUpdateParamSwitch(true);
    ASSERT_TRUE(updates.waitFor(
        before, [](SParamUpdataArg const& u) { return u.isPoll; }, update, updateThread));
    cam->setPollingTimeUpdateParamSwitch(false);
    EXPECT_EQ(updateThread, "paramUpdater");
    EXPECT_TRUE(names(update.paramNames, "DeviceTemperature"));

    SConnectArg state;
    std::string stateThread;
    ASSERT_TRUE(ctl("fault silent on"));
    // The result is kept rather than asserted here, because a failed assertion would leave the
    // test with the simulated camera still silent.
    bool const down = link.waitFor(
        0, [](SConnectArg const& a) { return a.event == 0; }, state, stateThread);
    ASSERT_TRUE(ctl("fault silent off"));
    ASSERT_TRUE(down);
    // Event 0 is the lost link and event 1 its return, so searching from index 0 again cannot
    // match the loss found above.
    EXPECT_TRUE(link.waitFor(
        0, [](SConnectArg const& a) { return a.event == 1; }, state, stateThread));

    // Each proc() call builds a new callback, yet it removes the earlier one because both hold the
    // same object and method. This happens before the collectors go out of scope.
    EXPECT_TRUE(events.unsubscribeMsgChannel(messages.proc()));
    EXPECT_TRUE(events.unsubscribeParamUpdate(updates.proc()));
    EXPECT_TRUE(events.unsubscribeConnectArgs(link.proc()));
    cam->disConnect();
}

}  // namespace event_peer_test
