/*
 * Tests how clients are created, shared, logged in, judged idle and ended, with fake client and
 * device factories behind the real lookup code. The fakes register on construction and unregister
 * on destruction, so a class name can be looked up only while its test's factory lives. Lookups
 * return a device factory together with a client reference that the test has to release. Closing
 * and destroying a fake client adds to one shared event log, which the fixture clears before each
 * test, and reference counts show who still holds a client.
 */
#include "log_capture.h"

#include "Component/ClientFactory.h"
#include "Component/ClientRecord.h"
#include "Component/ComPtr.h"
#include "Component/ComponentHelper.h"
#include "Component/Factory.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvane {
namespace Component {
namespace {

using Detail::CComponentHelper;

int getRefCount(IUnknown* object)
{
    // addRef returns the raised count, so one less is the count before the call. The answer holds
    // only while no other thread takes or drops references.
    int const count = object->addRef() - 1;
    object->release();
    return count;
}

// A pinned client claimed by its creator, as callers of a factory do.
IClient* createPinned(IClientFactoryWrap* wrap, char const* uri)
{
    // The object claim keeps the reference the client was made with instead of adding one, so a
    // newly made client has a count of 1 and a single release ends it.
    return static_cast<IClient*>(CComponentHelper::makeComponentObject(wrap->create(uri)));
}

// What the clients of one test did, in order ("close 7", "destroy 7").
std::vector<std::string>& events()
{
    static std::vector<std::string> log;
    return log;
}

// A client steered through its public fields: a test sets what login, checkBroken and close will
// answer and reads back how often login was tried. The user number identifies it in the event log.
// A client whose count may reach zero must come from new, because destroy deletes it.
class FakeClient : public IClient {
public:
    FakeClient(int user, bool loginOk) : user(user), loginOk(loginOk) {}
    void destroy() override
    {
        // The entry is built from a member, so it has to be made before the object deletes itself.
        events().push_back("destroy " + std::to_string(user));
        delete this;
    }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("FakeClient", 1, 0, 0, "", ""); }
    bool checkBroken() override { return broken; }
    bool login() override
    {
        // Attempts are counted whether or not they succeed. Only a successful login clears broken,
        // so a failed one leaves checkBroken reporting the same as before.
        ++logins;
        if (loginOk)
            broken = false;
        return loginOk;
    }
    bool close() override
    {
        events().push_back("close " + std::to_string(user));
        return closeResult;
    }
    bool getUserID(int& userId) override
    {
        userId = user;
        return true;
    }

    int user;
    bool loginOk;
    bool broken = false;
    bool closeResult = true;
    int logins = 0;
};

// A client factory filed under "Client" for the test's client class.
class FakeClientFactory : public IClient::IFactory {
public:
    // The class ID pointer is kept without copying the text, so the text must outlive the factory;
    // the tests pass literals.
    explicit FakeClientFactory(char const* classId) : m_classId(classId) { registerFactory(IClient::IFactory::iid()); }
    ~FakeClientFactory() override { unregisterFactory(IClient::IFactory::iid()); }
    char const* getClassID() override { return m_classId; }
    IClient* create(Vedov::CString const&) override
    {
        // Returning null lets a test tell a factory that makes nothing apart from a class with no
        // factory. last keeps its earlier value in that case.
        if (!makes)
            return nullptr;
        // Users are numbered from 1 in order of creation, which is why tests can expect entries
        // such as "close 2" for the second client. last does not own the client and is usable only
        // while that client lives.
        last = new FakeClient(nextUser++, loginOk);
        return last;
    }

    bool makes = true;
    bool loginOk = true;
    int nextUser = 1;
    FakeClient* last = nullptr;

private:
    char const* m_classId;
};

// The remote component the lookups ask for.
class DeviceFactory : public IFactoryUnknown {
public:
    // Every device factory registers under the same "Device" name, so a lookup has to tell them
    // apart by class ID.
    explicit DeviceFactory(char const* classId) : m_classId(classId) { registerFactory("Device"); }
    ~DeviceFactory() override { unregisterFactory("Device"); }
    char const* getClassID() override { return m_classId; }

private:
    char const* m_classId;
};

struct Lookup {
    IFactoryUnknown* factory;
    IClient* client;
};

// Asks for the "Device" factory of a class on a server. A non-null client in the result carries a
// reference that the caller must release; the factory is only borrowed.
Lookup lookUp(char const* classId, char const* uri)
{
    Lookup result{nullptr, nullptr};
    result.factory =
        CComponentHelper::getComponentFactory("Device", ClassID(classId), Vedov::CString(uri), result.client);
    return result;
}

CClientInstanceList& clients() { return *CClientInstanceList::instance(); }

// Far enough ahead that every unpinned client not logged in is idle.
Vedov::UInt64 farFuture() { return Vedov::CTime::getCurrentMilliSecond() + 10 * 300000ull; }

class ClientTest : public ::testing::Test {
protected:
    // The log is a static that outlives each test, so entries from an earlier test would otherwise
    // break the exact comparisons.
    void SetUp() override { events().clear(); }
};

// Walks three lookups: the first creates and logs in user 1, the second shares it because the
// class prefix "Share" and the server match, and the third gets user 2 because the server differs.
TEST_F(ClientTest, LookupCreatesLogsInAndSharesByClassPrefixAndServer)
{
    FakeClientFactory clientFactory("Share");
    DeviceFactory device("Share.Camera");
    DeviceFactory other("Share.Lens");

    Lookup const first = lookUp("Share.Camera", "srv://a");
    ASSERT_EQ(first.factory, &device);
    FakeClient* const a = clientFactory.last;
    ASSERT_EQ(first.client, a);
    EXPECT_EQ(a->logins, 1);
    EXPECT_TRUE(clientIsLogined(a));
    EXPECT_TRUE(clients().contains(a));
    // The lookup also makes the client's user the current one.
    EXPECT_EQ(IClient::getCurrentUserID(), a->user);
    // The first lookup hands the list's reference on to its caller.
    EXPECT_EQ(getRefCount(a), 1);

    // Another class of the same client class, same server: shared, no new login.
    Lookup const second = lookUp("Share.Lens", "srv://a");
    EXPECT_EQ(second.factory, &other);
    EXPECT_EQ(second.client, a);
    EXPECT_EQ(a->logins, 1);
    EXPECT_EQ(getRefCount(a), 2);

    Lookup const third = lookUp("Share.Camera", "srv://b");
    ASSERT_NE(third.client, nullptr);
    EXPECT_NE(third.client, a);

    // Two lookups took two references, so the first release leaves 1 and nothing may be closed
    // yet. The second ends the client, which must be closed, destroyed and gone from the list.
    EXPECT_EQ(CComponentHelper::release(second.client), 1);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(CComponentHelper::release(first.client), 0);
    EXPECT_FALSE(clients().contains(a));
    EXPECT_EQ(CComponentHelper::release(third.client), 0);
    EXPECT_EQ(events(), (std::vector<std::string>{"close 1", "destroy 1", "close 2", "destroy 2"}));
}

// Drives one client through a series of lookups with changing login results. The client must stay
// listed with a count of 1 throughout, whatever the outcome of each lookup.
TEST_F(ClientTest, LoginFailuresEndTheLookupAndKeepTheState)
{
    FakeClientFactory clientFactory("Login");
    DeviceFactory device("Login.Camera");

    FakeClient* c = nullptr;
    {
        // A new client whose login fails stays listed, not logged in.
        LogCapture log(6);
        // New clients copy this setting when they are made, so the first login inside the lookup
        // fails. Later rows change the client's own field instead.
        clientFactory.loginOk = false;
        Lookup const result = lookUp("Login.Camera", "srv://a");
        EXPECT_EQ(result.factory, nullptr);
        EXPECT_EQ(result.client, nullptr);
        c = clientFactory.last;
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(clientIsCreated(c));
        EXPECT_EQ(getRefCount(c), 1);
        EXPECT_NE(log.text().find("iid=Device could not been generated because log failed."), std::string::npos);
    }

    struct Step {
        bool loginOk;
        bool broken;
        bool found;
        // 0 is created, 1 is logged in and 2 is broken, as the three state checks below read it.
        int state;
        int logins;  // login calls the lookup makes
        // Null means that the lookup must log nothing apart from thread announcements.
        char const* logged;
    };
    // The rows depend on their order, since each starts in the state the previous one left. Row
    // three succeeds although logins would fail, because a working logged-in client is used
    // without a new login. Rows four and five have the same inputs but different messages: the
    // first finds a logged-in client that broke, the second one already marked broken. The last
    // row recovers it.
    Step const steps[] = {
        {false, false, false, 0, 1, "could not been got because login failed."},
        {true, false, true, 1, 1, nullptr},
        {false, false, true, 1, 0, nullptr},
        {false, true, false, 2, 1, "could not been got because re-login failed."},
        {false, true, false, 2, 1, "could not been got because log failed."},
        {true, true, true, 1, 1, nullptr},
    };
    bool first = true;
    for (Step const& step : steps) {
        SCOPED_TRACE(&step - steps);
        LogCapture log(6);
        c->loginOk = step.loginOk;
        c->broken = step.broken;
        // The counter runs over the client's whole life, so the difference gives the calls made by
        // this row alone.
        int const logins = c->logins;
        Lookup const result = lookUp("Login.Camera", "srv://a");
        EXPECT_EQ(result.client != nullptr, step.found);
        EXPECT_EQ(c->logins - logins, step.logins);
        EXPECT_EQ(clientIsCreated(c), step.state == 0);
        EXPECT_EQ(clientIsLogined(c), step.state == 1);
        EXPECT_EQ(clientIsBroken(c), step.state == 2);
        // Threads the client set-up starts may announce themselves meanwhile.
        std::string text = log.text(), others;
        // Copies the log line by line, leaving out the thread announcements. Each line keeps its
        // newline, and a last line without one ends at the end of the text, so the position moves
        // forward on every pass.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string const line = text.substr(at, end - at);
            if (line.find("ThreadBody Enter") == std::string::npos)
                others += line;
            at = end;
        }
        if (step.logged)
            EXPECT_NE(others.find(step.logged), std::string::npos) << text;
        else
            EXPECT_EQ(others, "");
        // The first lookup that succeeds hands on the reference the client
        // was made with; later ones hand out one of their own.
        if (result.client && !first)
            CComponentHelper::release(result.client);
        // Stays true until a lookup returns a client, which happens in the second row. That row's
        // reference is kept, and the release after the loop gives it up.
        first = first && !result.client;
        EXPECT_EQ(getRefCount(c), 1);
        EXPECT_TRUE(clients().contains(c));
    }
    EXPECT_EQ(CComponentHelper::release(c), 0);
    EXPECT_FALSE(clients().contains(c));
}

// Checks both sides of the 300000 millisecond limit and which clients are exempt from it: pinned,
// logged in and broken ones are not idle however late the clock.
TEST_F(ClientTest, IdleAfterMoreThanFiveMinutesWithoutActivity)
{
    FakeClientFactory clientFactory("Idle");
    IClientFactoryWrap* const wrap = ClientFactory::getFactoryWrap(&clientFactory);
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(ClientFactory::getFactoryWrap(&clientFactory), wrap);

    // The client's last activity lies somewhere between these two readings. Measured from before,
    // 300000 is therefore at most the limit, and measured from after, 300001 is certainly beyond
    // it, however long the creation took.
    Vedov::UInt64 const before = Vedov::CTime::getCurrentMilliSecond();
    IClient* const made = wrap->createAndMake("srv://a");
    Vedov::UInt64 const after = Vedov::CTime::getCurrentMilliSecond();
    ASSERT_NE(made, nullptr);
    // One reference belongs to the list and one to the caller, unlike the pinned client below,
    // which has just one.
    EXPECT_EQ(getRefCount(made), 2);
    EXPECT_FALSE(clientIsIdle(made, before + 300000));
    EXPECT_TRUE(clientIsIdle(made, after + 300001));
    // A check that read the clock just before a login touched the client
    // must not see it as idle.
    EXPECT_FALSE(clientIsIdle(made, before - 1));

    IClient* const pinned = createPinned(wrap, "srv://pinned");
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(getRefCount(pinned), 1);
    EXPECT_FALSE(clientIsIdle(pinned, farFuture()));

    IClient* const logged = wrap->createAndMake("srv://logged");
    ASSERT_TRUE(clientLogin(logged));
    EXPECT_FALSE(clientIsIdle(logged, farFuture()));
    static_cast<FakeClient*>(logged)->broken = true;
    // The fake's flag alone changes nothing; this call makes the client's recorded state follow
    // it.
    ASSERT_TRUE(clientUpdateBroken(logged));
    EXPECT_FALSE(clientIsIdle(logged, farFuture()));
    EXPECT_EQ(CComponentHelper::release(logged), 1);
    EXPECT_TRUE(clients().contains(logged));

    // The remaining reference is the list's own, which the test gives up here to end the client.
    // The same holds for the second release of made.
    EXPECT_EQ(CComponentHelper::release(logged), 0);
    EXPECT_EQ(CComponentHelper::release(pinned), 0);
    EXPECT_EQ(CComponentHelper::release(made), 1);
    EXPECT_EQ(CComponentHelper::release(made), 0);
}

// The sweep may end a client only if it is idle, not pinned and referenced by nobody but the list.
// Users 1 to 4 are held, first, second and pinned, in that order.
TEST_F(ClientTest, SweepEndsIdleClientsWithoutOtherReferences)
{
    FakeClientFactory clientFactory("Sweep");
    IClientFactoryWrap* const wrap = ClientFactory::getFactoryWrap(&clientFactory);
    IClient* const held = wrap->createAndMake("srv://held");
    IClient* const first = wrap->createAndMake("srv://1");
    IClient* const second = wrap->createAndMake("srv://2");
    IClient* const pinned = createPinned(wrap, "srv://pinned");
    // Dropping the caller's references leaves these two with the list's alone, while held keeps
    // both of its own.
    CComponentHelper::release(first);
    CComponentHelper::release(second);

    clients().removeIdleClientInstanceAt(farFuture());
    // Neighbours go in one pass, each closed before it is destroyed.
    EXPECT_EQ(events(), (std::vector<std::string>{"close 2", "destroy 2", "close 3", "destroy 3"}));
    EXPECT_TRUE(clients().contains(held));
    EXPECT_TRUE(clients().contains(pinned));
    EXPECT_EQ(getRefCount(held), 2);

    // Ending the pinned client logs entries for user 4, so the log is cleared before the second
    // sweep. Releasing held once leaves only the list's reference, which makes it removable now.
    EXPECT_EQ(CComponentHelper::release(pinned), 0);
    EXPECT_EQ(CComponentHelper::release(held), 1);
    events().clear();
    clients().removeIdleClientInstanceAt(farFuture());
    EXPECT_EQ(events(), (std::vector<std::string>{"close 1", "destroy 1"}));
}

// Runs the same steps for an ordinary class and for "Local", whose clients are made anew on every
// request even when the server is the same.
TEST_F(ClientTest, WrapperSharesByServerExceptForLocalClients)
{
    struct Case {
        char const* classId;
        bool shared;
    };
    for (Case const& c : {Case{"Wrap", true}, Case{"Local", false}}) {
        SCOPED_TRACE(c.classId);
        events().clear();
        // Built inside the loop so that one case's factory is unregistered before the next begins,
        // and user numbers start at 1 again.
        FakeClientFactory clientFactory(c.classId);
        IClientFactoryWrap* const wrap = ClientFactory::getFactoryWrap(&clientFactory);
        EXPECT_STREQ(wrap->getClassID(), c.classId);
        IClient* const one = createPinned(wrap, "srv://a");
        IClient* const two = createPinned(wrap, "srv://a");
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one == two, c.shared);
        EXPECT_TRUE(clients().contains(two));
        EXPECT_EQ(IClient::getCurrentUserID(), static_cast<FakeClient*>(two)->user);
        Vedov::CString uri;
        EXPECT_TRUE(two->getServerURI(uri));
        EXPECT_STREQ(uri.c_str(), "srv://a");
        // A broken client is not handed to a new creator.
        static_cast<FakeClient*>(one)->broken = true;
        // The wrapper must now pass over this client. In the shared case one and two are the same
        // object, so the next request has to make a new one.
        ASSERT_TRUE(clientUpdateBroken(one));
        IClient* const fresh = createPinned(wrap, "srv://a");
        EXPECT_NE(fresh, one);
        EXPECT_NE(fresh, two);
        CComponentHelper::release(fresh);
        CComponentHelper::release(two);
        CComponentHelper::release(one);
        EXPECT_FALSE(clients().contains(one));
        EXPECT_FALSE(clients().contains(two));
        // Each client that ends logs a close and a destroy. The shared case made two clients,
        // giving 4 entries; the local case made three, giving 6.
        EXPECT_EQ(events().size(), c.shared ? 4u : 6u);
    }
}

TEST_F(ClientTest, FindsListedClientsByUserId)
{
    FakeClientFactory clientFactory("User");
    DeviceFactory device("User");
    IClientFactoryWrap* const wrap = ClientFactory::getFactoryWrap(&clientFactory);
    IClient* const one = createPinned(wrap, "srv://a");
    IClient* const two = createPinned(wrap, "srv://b");

    // Finding a client by user adds no reference, as the count of 1 below shows, so these results
    // must not be released.
    EXPECT_EQ(clientFactory.instance(2), two);
    EXPECT_EQ(clientFactory.instance(1), one);
    EXPECT_EQ(clientFactory.instance(99), nullptr);
    EXPECT_EQ(getRefCount(two), 1);

    IClient* client = nullptr;
    // The lookup by user ID, unlike instance, hands out a reference of its own: the count rises to
    // 2 and needs the matching release.
    EXPECT_EQ(CComponentHelper::getComponentFactory("Device", ClassID("User"), 2, client), &device);
    EXPECT_EQ(client, two);
    EXPECT_EQ(getRefCount(two), 2);
    CComponentHelper::release(client);

    Vedov::setLastError(0);
    // client still points at the second client here, so the null check below shows that a failed
    // lookup resets its output.
    EXPECT_EQ(CComponentHelper::getComponentFactory("Device", ClassID("User"), 99, client), nullptr);
    EXPECT_EQ(client, nullptr);

    CComponentHelper::release(one);
    CComponentHelper::release(two);
}

// "Nobody" has no registered factory, whereas the one for "Empty" returns null. Creation must
// leave a different error code for each, while the lookup logs the same message for both.
TEST_F(ClientTest, CreationFailuresSetTheirErrors)
{
    FakeClientFactory empty("Empty");
    empty.makes = false;
    struct Case {
        char const* classId;
        unsigned code;
    };
    for (Case const& c : {Case{"Nobody.Camera", 0x10030002u}, Case{"Empty.Camera", 0x10030003u}}) {
        SCOPED_TRACE(c.classId);
        // Clearing the error first makes sure that the code read afterwards was set by this call.
        Vedov::setLastError(0);
        EXPECT_EQ(ClientFactory::createClient(ClassID(c.classId), "srv://a"), nullptr);
        EXPECT_EQ(static_cast<unsigned>(Vedov::getLastError()), c.code);

        LogCapture log(2);
        Lookup const result = lookUp(c.classId, "srv://a");
        EXPECT_EQ(result.factory, nullptr);
        EXPECT_NE(log.text().find("iid (Device) could not been got because clientInstance could not be created."),
                  std::string::npos);
    }

    // A client factory that was unregistered leaves nothing to wrap.
    {
        // The closing brace destroys the factory at once, so the class has been registered and
        // withdrawn again before the lookups below.
        FakeClientFactory gone("Gone");
    }
    Vedov::setLastError(0);
    IClient* client = nullptr;
    EXPECT_EQ(CComponentHelper::getComponentFactory("Client", ClassID("Gone"), Vedov::CString(), client), nullptr);
    EXPECT_EQ(static_cast<unsigned>(Vedov::getLastError()), 0x10030002u);
    EXPECT_EQ(ClientFactory::createClient(ClassID("Gone.Camera"), "srv://a"), nullptr);
    EXPECT_EQ(static_cast<unsigned>(Vedov::getLastError()), 0x10030002u);
}

// The fake overrides none of these operations, so the IClient defaults run; each must return false
// and leave the same error code.
TEST_F(ClientTest, OptionalOperationsAreNotImplemented)
{
    // This client may live on the stack because its count is never brought to zero, so destroy and
    // its delete are not reached.
    FakeClient client(1, true);
    Vedov::CTime time;
    ServerChallenge challenge;
    // Lambdas without captures convert to plain function pointers, which lets operations with
    // different parameters share one table and one loop.
    std::vector<std::pair<char const*, bool (*)(IClient&, Vedov::CTime&, ServerChallenge&)>> const ops = {
        {"getCurrentTime", [](IClient& c, Vedov::CTime& t, ServerChallenge&) { return c.getCurrentTime(t); }},
        {"setCurrentTime", [](IClient& c, Vedov::CTime& t, ServerChallenge&) { return c.setCurrentTime(t, 1); }},
        {"loginAgain", [](IClient& c, Vedov::CTime&, ServerChallenge&) { return c.loginAgain("x"); }},
        {"checkAuthorityString",
         [](IClient& c, Vedov::CTime&, ServerChallenge&) { return c.checkAuthorityString("x"); }},
        {"loginFirst", [](IClient& c, Vedov::CTime&, ServerChallenge&) { return c.loginFirst(); }},
        {"getChallenge", [](IClient& c, Vedov::CTime&, ServerChallenge& s) { return c.getChallenge(s); }},
    };
    for (auto const& op : ops) {
        SCOPED_TRACE(op.first);
        Vedov::setLastError(0);
        EXPECT_FALSE(op.second(client, time, challenge));
        EXPECT_EQ(static_cast<unsigned>(Vedov::getLastError()), 0x10030010u);
    }
    EXPECT_FALSE(client.saveUserName("user"));

    // The second challenge is seen to hold 0 at this index before the assignment, so the 7 found
    // there afterwards must come from the copy.
    challenge.words[26] = 7;
    ServerChallenge copy;
    EXPECT_EQ(copy.words[26], 0u);
    copy = challenge;
    EXPECT_EQ(copy.words[26], 7u);
}

struct Call {
    int slot;
    void* data;
    std::string classId;
    IClient* client;
    int status;
    int reason;
};
std::vector<Call>& calls()
{
    static std::vector<Call> list;
    return list;
}

// Each Slot value yields a separate function with its own address, so procedures can be attached,
// detached and recognised one by one. The client is recorded as a bare pointer, so the call list
// holds no reference to it.
template <int Slot>
void statusProc(void* data, ClassID classId, TComPtr<IClient> client, IClient::Status status, int reason)
{
    calls().push_back(Call{Slot, data, classId.name, client.get(), status, reason});
}

// Attaches up to the limit of eight procedures, replaces one and checks that abort tells each of
// them once, in slot order. abort closes the client but does not destroy it, and it returns what
// close returned.
TEST_F(ClientTest, StatusProceduresAndAbort)
{
    FakeClientFactory clientFactory("Status.Remote");
    IClient* const client = createPinned(ClientFactory::getFactoryWrap(&clientFactory), "srv://a");
    ASSERT_NE(client, nullptr);
    int data = 0;
    client->setCustomData(&data);
    EXPECT_EQ(client->getCustomData(), &data);

    typedef IClient::StatusProc Proc;
    Proc const procs[] = {&statusProc<0>, &statusProc<1>, &statusProc<2>, &statusProc<3>,
                          &statusProc<4>, &statusProc<5>, &statusProc<6>, &statusProc<7>};
    // Nobody to tell: only the client's close runs.
    static_cast<FakeClient*>(client)->closeResult = false;
    EXPECT_FALSE(client->abort(3));
    EXPECT_EQ(getRefCount(client), 1);
    EXPECT_EQ(events(), std::vector<std::string>{"close 1"});

    EXPECT_FALSE(client->attachStatusProc(Proc()));
    EXPECT_FALSE(client->detachStatusProc(procs[0]));
    for (Proc const& proc : procs)
        EXPECT_TRUE(client->attachStatusProc(proc));
    // All eight places are taken, so a ninth procedure is refused until a detach frees one.
    EXPECT_FALSE(client->attachStatusProc(&statusProc<8>));
    EXPECT_TRUE(client->detachStatusProc(procs[1]));
    EXPECT_FALSE(client->detachStatusProc(procs[1]));
    EXPECT_TRUE(client->attachStatusProc(&statusProc<8>));
    EXPECT_FALSE(client->attachStatusProc(procs[0]));

    // The first abort already logged a close, so both records start empty for the exact counts
    // below.
    calls().clear();
    events().clear();
    static_cast<FakeClient*>(client)->closeResult = true;
    EXPECT_TRUE(client->abort(42));
    // The procedures received counted pointers by value; a count back at 1 shows that none of
    // those references was left behind.
    EXPECT_EQ(getRefCount(client), 1);
    EXPECT_EQ(events(), std::vector<std::string>{"close 1"});
    ASSERT_EQ(calls().size(), 8u);
    // The freed second slot was taken by the late procedure.
    int const order[] = {0, 8, 2, 3, 4, 5, 6, 7};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(calls()[i].slot, order[i]);
        EXPECT_EQ(calls()[i].data, &data);
        EXPECT_EQ(calls()[i].classId, "Status.Remote");
        EXPECT_EQ(calls()[i].client, client);
        EXPECT_EQ(calls()[i].status, 2);
        EXPECT_EQ(calls()[i].reason, 42);
    }
    CComponentHelper::release(client);
}

using ClientDeathTest = ClientTest;

TEST_F(ClientDeathTest, WrapperOfAnotherKindOfFactoryAsserts)
{
    // The style flag applies to the whole process, so it is saved and put back for later tests.
    // The threadsafe style runs the test afresh in a new process, which avoids forking while other
    // threads are running.
    std::string const style = ::testing::FLAGS_gtest_death_test_style;
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    DeviceFactory device("NotAClient");
    EXPECT_DEATH(ClientFactory::getFactoryWrap(&device), "m_original != NULL");
    ::testing::FLAGS_gtest_death_test_style = style;
}

}  // namespace
}  // namespace Component
}  // namespace Corvane
