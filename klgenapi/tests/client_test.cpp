/*
 * Tests how component lookups create, log in, share and drop the clients behind remote objects. A
 * fake client and its factory give answers that each test sets, and count log-ins, disconnects and
 * destructions. The fixture registers the factories once per process and replaces the client
 * clock, so idle time passes only when a test advances it. Registry, factories and counters
 * outlive a test, so the tests use different user names and compare counters with values taken
 * beforehand.
 */
#include "component_fixtures.h"
#include "log_lines.h"

#include "klgenapi/Component/GenClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace Corvane::Component;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using Detail::CComponentHelper;

namespace {

// A client whose log-in and connection check answer as the test says.
class TestClient : public IClient {
public:
    explicit TestClient(int id) : m_id(id) {}
    ~TestClient() override { ++destroyed(); }

    // Matches the plain new in TestClientFactory::create; a client built any other way must not
    // come here.
    void destroy() override { delete this; }
    Corvane::Vedov::CVersion getVersion() override
    {
        return Corvane::Vedov::CVersion("TestClient", 0, 0, 1, "", "Dec 28 2015");
    }
    bool checkBroken() override { return broken; }
    bool login() override
    {
        ++logins;
        return loginWorks;
    }
    bool disconnect() override
    {
        ++disconnects();
        return true;
    }
    void getClientID(int& id) override { id = m_id; }

    // Static, because the count is read after the client itself has been deleted.
    static std::atomic<int>& destroyed()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int>& disconnects()
    {
        static std::atomic<int> count{0};
        return count;
    }

    bool broken = false;
    bool loginWorks = true;
    // Kept per client, so a test can tell a repeated log-in from one made by another client.
    int logins = 0;

private:
    int m_id;
};

class TestClientFactory : public IClient::IFactory {
public:
    // Only the pointer is kept, so the text has to outlive the factory; the fixture passes a
    // literal.
    explicit TestClientFactory(char const* classId) : m_classId(classId) {}
    char const* getClassID() override { return m_classId; }
    IClient* create(ServerInfo const&) override
    {
        if (!makeClients)
            return nullptr;
        // The id is incremented first, so the first client gets 101. The raw pointer owns nothing
        // and dangles once the client is destroyed.
        last = new TestClient(++nextId);
        // Copied at creation: changing the factory's switch later affects only clients made after
        // that, while an existing client is steered through its own field.
        last->loginWorks = nextLoginWorks;
        return last;
    }

    bool makeClients = true;
    bool nextLoginWorks = true;
    TestClient* last = nullptr;
    int nextId = 100;

private:
    char const* m_classId;
};

// Fake time in milliseconds, where 300000 makes five minutes. Atomic because the client list's
// timer may read it while a test moves it on.
std::atomic<Corvane::Vedov::UInt64> g_now{1000000};
Corvane::Vedov::UInt64 testClock() { return g_now.load(); }

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any client exists, so that its times come from the fake clock.
        Detail::setClientClock(&testClock);
        // The factories are function statics that live as long as the process, so one registration
        // serves all tests.
        static bool registered = false;
        if (!registered) {
            registered = true;
            factory().registerFactory("Client");
            objects().registerFactory("Test::Remote");
            objects().registerFactory("Test::Other");
        }
        // The factory is shared, so a switch turned off by an earlier test must be turned on
        // again.
        factory().makeClients = true;
        factory().nextLoginWorks = true;
    }
    void TearDown() override { Detail::setClientClock(nullptr); }

    static TestClientFactory& factory()
    {
        static TestClientFactory instance("Remote");
        return instance;
    }
    static CountedFactory& objects()
    {
        static CountedFactory instance("Remote.Camera");
        return instance;
    }

    // The user name is what sets the records of different tests apart. Without that, a lookup
    // could find a client left by another test.
    static ServerInfo server(char const* user)
    {
        ServerInfo info = {};
        info.address = "10.1.1.1";
        info.port = 5000;
        info.userName = user;
        return info;
    }

    static IFactoryUnknown* lookUp(ServerInfo const& info, IClient*& client, char const* iid = "Test::Remote")
    {
        return CComponentHelper::getComponentFactory(iid, "Remote.Camera", info, client);
    }
};

}  // namespace

// Follows the reference count through five lookups: 1 after the first, 2 and 3 after the next two,
// still 3 after the failed one, 4 after the last.
TEST_F(ClientTest, LookupsLogInAndReLogInAfterABreak)
{
    LogLines log(2);
    ServerInfo const info = server("alice");
    IClient* client = nullptr;
    EXPECT_EQ(&objects(), lookUp(info, client));
    ASSERT_NE(nullptr, client);
    TestClient* const made = factory().last;
    EXPECT_EQ(made, client);
    EXPECT_TRUE(clientIsLogined(client));
    EXPECT_EQ(1, made->logins);
    // Holds only while this test makes the first client of the process, since the ids run on from
    // test to test.
    EXPECT_EQ(101, IClient::getCurrentUserID());
    // The creation's second reference went with the first marking.
    EXPECT_EQ(1, refCount(client));

    // A healthy client is found again and only checked.
    IClient* again = nullptr;
    EXPECT_EQ(&objects(), lookUp(info, again));
    EXPECT_EQ(client, again);
    EXPECT_EQ(1, made->logins);
    EXPECT_EQ(2, refCount(client));

    // A broken one logs in again.
    made->broken = true;
    EXPECT_EQ(&objects(), lookUp(info, again));
    EXPECT_EQ(2, made->logins);
    EXPECT_TRUE(clientIsLogined(client));
    EXPECT_EQ(3, refCount(client));

    // ... and when that fails, the lookup fails and the client stays broken.
    made->loginWorks = false;
    // The failed lookup must keep no reference, or the four releases at the end would not destroy
    // the client.
    EXPECT_EQ(nullptr, lookUp(info, again));
    EXPECT_TRUE(clientIsBroken(client));
    EXPECT_EQ(3, refCount(client));
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_NE(std::string::npos, log.lines()[0].find("iid=Test::Remote could not been got because re-log failed."));

    // From broken a successful log-in comes back.
    made->loginWorks = true;
    made->broken = false;
    // The client was marked broken by the failed attempt, so this lookup has to log in again even
    // though checkBroken now answers false.
    EXPECT_EQ(&objects(), lookUp(info, again));
    EXPECT_TRUE(clientIsLogined(client));

    int const destroyed = TestClient::destroyed();
    int const disconnects = TestClient::disconnects();
    // One release for each successful lookup. Only the last may disconnect and destroy, and each
    // just once.
    for (int i = 0; i < 4; ++i)
        CComponentHelper::release(client);
    EXPECT_EQ(destroyed + 1, TestClient::destroyed());
    EXPECT_EQ(disconnects + 1, TestClient::disconnects());
}

TEST_F(ClientTest, FailedFirstLogInAndIdleRemoval)
{
    LogLines log(2);
    factory().nextLoginWorks = false;
    ServerInfo const info = server("bob");
    IClient* client = nullptr;
    EXPECT_EQ(nullptr, lookUp(info, client));
    // The caller gets no client after a failed log-in, so the checks below reach it through the
    // factory's pointer.
    EXPECT_EQ(nullptr, client);
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_NE(std::string::npos, log.lines()[0].find("iid=Test::Remote could not been generated because log failed."));
    TestClient* const made = factory().last;
    EXPECT_TRUE(clientIsCreated(made));
    EXPECT_EQ(1, refCount(made));

    // Created clients that nobody uses go after five minutes of no attempt.
    int const destroyed = TestClient::destroyed();
    // Exactly five minutes is not yet idle; the limit is passed only at 300001, one step further
    // on.
    g_now += 300000;
    CClientInstanceList::instance()->removeIdleClientInstance(0);
    EXPECT_EQ(destroyed, TestClient::destroyed());
    // Has to be asked before the clock moves on, because after that the timer may delete the
    // client at any moment.
    EXPECT_FALSE(clientIsIdle(made));
    // The list's own "ClientCheck" timer may get there first.
    g_now += 1;
    CClientInstanceList::instance()->removeIdleClientInstance(0);
    EXPECT_EQ(destroyed + 1, TestClient::destroyed());
}

TEST_F(ClientTest, KeptClientsAreNeverIdle)
{
    IClient* none = nullptr;
    // What the registry returns for a client class is a wrapper and not the registered factory
    // itself, hence the cast.
    auto* const wrap = dynamic_cast<IClientFactoryWrap*>(
        CComponentHelper::getComponentFactory("Client", "Remote", ServerInfo::none, none));
    ASSERT_NE(nullptr, wrap);
    // The registry itself looks up the whole class id.
    EXPECT_EQ(nullptr, CComponentHelper::getComponentFactory("Client", "Remote.Other", ServerInfo::none, none));
    EXPECT_EQ(0x10030001, getLastError());
    EXPECT_STREQ("Remote", wrap->getClassID());

    IClient* const kept = wrap->create(server("carol"));
    ASSERT_NE(nullptr, kept);
    EXPECT_TRUE(clientIsCreated(kept));
    // Marking the client as in use takes it out of idle removal and leaves one reference, which
    // the release below gives back.
    EXPECT_EQ(1, clientGetAndMarkUsing(kept));
    int const destroyed = TestClient::destroyed();
    // Ten times the limit, so only the marking can keep the client from being removed.
    g_now += 10 * 300000;
    EXPECT_FALSE(clientIsIdle(kept));
    CClientInstanceList::instance()->removeIdleClientInstance(0);
    EXPECT_EQ(destroyed, TestClient::destroyed());
    EXPECT_EQ(0, CComponentHelper::release(kept));
    EXPECT_EQ(destroyed + 1, TestClient::destroyed());

    // A wrapped factory that makes nothing: the lookup's own client creation
    // reports it.
    factory().makeClients = false;
    IClient* client = nullptr;
    EXPECT_EQ(nullptr, lookUp(server("dave"), client));
    EXPECT_EQ(0x10030003, getLastError());
}

TEST_F(ClientTest, RecordComparisonsAndStatusCallbacks)
{
    LogLines log(3);
    IClient* none = nullptr;
    auto* const wrap = dynamic_cast<IClientFactoryWrap*>(
        CComponentHelper::getComponentFactory("Client", "Remote", ServerInfo::none, none));
    ASSERT_NE(nullptr, wrap);
    ServerInfo const info = server("erin");
    IClient* const client = wrap->create(info);
    ASSERT_NE(nullptr, client);
    int id = 0;
    client->getClientID(id);

    // The class part before the first dot is compared as a prefix.
    ServerInfo noted = info;
    noted.note = "not compared";
    ServerInfo moved = info;
    moved.port = 5001;
    // For example, Rem.Camera is cut to Rem, which begins Remote and matches; RemoteX is longer
    // than Remote and does not.
    struct Case {
        char const* classId;
        ServerInfo const* server;
        bool same;
    } const cases[] = {
        {"Remote", &info, true},          {"Remote.Camera", &info, true}, {"Rem.Camera", &info, true},
        {"RemoteX.Camera", &info, false}, {"Other", &info, false},        {"Remote", &noted, true},
        {"Remote", &moved, false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.same, clientIsSameAs(client, c.classId, *c.server)) << c.classId;
    // The lookup by client id needs the whole class id.
    static CountedFactory byId("Remote");
    byId.registerFactory("Test::ById");
    IClient* found = nullptr;
    // This is the first time the client is marked as used, so one reference remains, the one
    // counted and released at the end.
    EXPECT_EQ(&byId, CComponentHelper::getComponentFactory("Test::ById", "Remote", id, found));
    EXPECT_EQ(client, found);
    EXPECT_EQ(id, IClient::getCurrentUserID());
    EXPECT_EQ(nullptr, CComponentHelper::getComponentFactory("Test::ById", "Remote.Camera", id, found));
    EXPECT_EQ(client, ClientFactory::findClientNoRef("Remote", id));

    EXPECT_TRUE(clientIsSameAs(client, "Remote", id));
    // Rem matched together with a server record, but with an id the class must be equal.
    EXPECT_FALSE(clientIsSameAs(client, "Rem", id));
    EXPECT_FALSE(clientIsSameAs(client, "Remote", id + 1));

    ServerInfo copy = {};
    EXPECT_TRUE(client->getServerInfo(copy));
    EXPECT_STREQ("erin", copy.userName);
    EXPECT_STREQ("", copy.note);
    EXPECT_TRUE(client->saveUserName("first"));
    // The second save answers true as well, yet the first name stays and a single log line tells
    // of it.
    EXPECT_TRUE(client->saveUserName("second"));
    client->getServerInfo(copy);
    EXPECT_STREQ("first", copy.userName);
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_NE(std::string::npos, log.lines()[0].find("username of client has already saved."));

    // Cleared so that the code checked below can only come from getCurrentTime, which TestClient
    // does not override.
    setLastError(0);
    Corvane::Vedov::CTime time;
    EXPECT_FALSE(client->getCurrentTime(time));
    EXPECT_EQ(0x10030010, getLastError());
    EXPECT_FALSE(client->loginFirst());

    // Eight callbacks fit; a ninth and a repeated one do not.
    struct Receiver {
        // Keeps the bare pointer and not the smart one. A stored reference would raise the count
        // checked after the abort.
        void onStatus(void* data, ClassID classId, TComPtr<IClient> who, IClient::Status status, int reason)
        {
            ++calls;
            lastData = data;
            lastClass = classId.name;
            lastClient = who.get();
            lastStatus = status;
            lastReason = reason;
        }
        int calls = 0;
        void* lastData = nullptr;
        std::string lastClass;
        IClient* lastClient = nullptr;
        int lastStatus = 0;
        int lastReason = 0;
    } receivers[9];
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(client->attachStatusProc(IClient::StatusProc(&Receiver::onStatus, &receivers[i])));
    EXPECT_FALSE(client->attachStatusProc(IClient::StatusProc(&Receiver::onStatus, &receivers[8])));
    EXPECT_TRUE(client->detachStatusProc(IClient::StatusProc(&Receiver::onStatus, &receivers[7])));
    EXPECT_FALSE(client->detachStatusProc(IClient::StatusProc(&Receiver::onStatus, &receivers[7])));
    // Detaching number 7 has freed a place, so this refusal is due to the repeat and not to a full
    // list.
    EXPECT_FALSE(client->attachStatusProc(IClient::StatusProc(&Receiver::onStatus, &receivers[0])));
    EXPECT_FALSE(client->attachStatusProc(IClient::StatusProc()));

    int dataValue = 0;
    client->setCustomData(&dataValue);
    int const disconnects = TestClient::disconnects();
    // The abort disconnects once and passes the custom data and the reason 17 on to the attached
    // callbacks.
    EXPECT_TRUE(client->abort(17));
    EXPECT_EQ(disconnects + 1, TestClient::disconnects());
    EXPECT_EQ(1, receivers[0].calls);
    EXPECT_EQ(0, receivers[7].calls);
    EXPECT_EQ(&dataValue, receivers[0].lastData);
    EXPECT_EQ("Remote", receivers[0].lastClass);
    EXPECT_EQ(client, receivers[0].lastClient);
    EXPECT_EQ(2, receivers[0].lastStatus);
    EXPECT_EQ(17, receivers[0].lastReason);
    // References held by the smart pointers passed to the callbacks must be gone by now.
    EXPECT_EQ(1, refCount(client));
    // Destroys the client while the receivers still exist, so no callback can reach one that has
    // gone out of scope.
    CComponentHelper::release(client);
}
