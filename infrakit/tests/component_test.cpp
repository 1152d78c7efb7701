/*
 * Tests reference counting, the one-object-per-key factory, the object table and the counted
 * pointer. A new object starts with one unclaimed reference, and most tests check what claims,
 * lookups and copies do to it by comparing the counts that successive releases report. Probe and
 * TestClient raise a shared counter when they end, which shows when an object is really gone. The
 * last tests cover the per-thread current user and the assertions that stop wrong use.
 */
#include "Component/ComPtr.h"
#include "Component/SingletonFactory.h"
#include "Vedov/SystemCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Corvane {
namespace Component {
namespace {

using Detail::CComponentHelper;
using Detail::CObjectTable;

// Atomic because the race test ends objects on several threads at once.
std::atomic<int> g_destroyed{0};

class Probe : public IUnknown {
public:
    explicit Probe(int key = 0) : m_key(key) {}
    void destroy() override
    {
        ++g_destroyed;
        delete this;
    }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("Probe", 1, 0, 0, "", "Jan  1 2020"); }
    int getKey() const { return m_key; }

    static IUnknown* create(int key) { return new Probe(key); }

private:
    int m_key;
};

// Shares nothing with Probe but IUnknown, so conversions and key checks between the two must fail.
// Its end is not counted in g_destroyed.
class OtherProbe : public IUnknown {
public:
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("Other", 1, 0, 0, "", ""); }
};

// Drops references until the object ends; the counts release reports on
// the way down, the last being 0.
std::vector<int> releaseAll(IUnknown* object)
{
    std::vector<int> counts;
    // The loop stops when the counter moves, so it suits only objects whose destroy raises
    // g_destroyed, and no other thread may be ending counted objects meanwhile.
    int const before = g_destroyed.load();
    while (g_destroyed.load() == before)
        counts.push_back(object->release());
    return counts;
}

TEST(ComponentReferenceTest, ClaimsAndCounts)
{
    struct Case {
        char const* what;
        void (*claim)(IUnknown*);
        std::vector<int> releases;
    };
    // Each list holds the counts reported on the way down, so {1, 0} means the object had two
    // references after its claim. An instance claim adds a reference only if the object was
    // already marked as claimed.
    std::vector<Case> const cases = {
        {"unclaimed", [](IUnknown*) {}, {0}},
        {"object claim keeps the first reference", [](IUnknown* o) { CComponentHelper::makeComponentObject(o); }, {0}},
        {"first instance claim takes over the first reference",
         [](IUnknown* o) { CComponentHelper::makeComponentInstance(o); },
         {0}},
        {"second instance claim adds one",
         [](IUnknown* o) {
             CComponentHelper::makeComponentInstance(o);
             CComponentHelper::makeComponentInstance(o);
         },
         {1, 0}},
        {"object claims never add",
         [](IUnknown* o) {
             CComponentHelper::makeComponentObject(o);
             CComponentHelper::makeComponentObject(o);
         },
         {0}},
        {"addRef marks, so the next instance claim adds",
         [](IUnknown* o) {
             // The count goes from 1 to 2 here and to 3 with the claim, hence the releases 2, 1
             // and 0.
             EXPECT_EQ(CComponentHelper::addRef(o), 2);
             CComponentHelper::makeComponentInstance(o);
         },
         {2, 1, 0}},
        {"object claim marks as well",
         [](IUnknown* o) {
             CComponentHelper::makeComponentObject(o);
             CComponentHelper::makeComponentInstance(o);
         },
         {1, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Probe* const object = new Probe;
        c.claim(object);
        EXPECT_EQ(releaseAll(object), c.releases);
    }
}

// Both claims pass null through but leave different error codes, so a caller can tell which one
// failed.
TEST(ComponentReferenceTest, NullObjects)
{
    Vedov::setLastError(0);
    EXPECT_EQ(CComponentHelper::makeComponentObject(nullptr), nullptr);
    EXPECT_EQ(Vedov::getLastError(), 0x1003000D);
    EXPECT_EQ(CComponentHelper::makeComponentInstance(nullptr), nullptr);
    EXPECT_EQ(Vedov::getLastError(), 0x1003000E);
    EXPECT_EQ(CComponentHelper::addRef(nullptr), 0);
    EXPECT_EQ(CComponentHelper::release(nullptr), 0);
    EXPECT_FALSE(CComponentHelper::setAsCurrentUser(nullptr));
}

// The original is raised to 3 references. Its copy still starts at 1, and assigning another Probe
// to the original replaces the key but leaves the 3 in place.
TEST(ComponentReferenceTest, CopiesHaveTheirOwnCount)
{
    Probe* const original = new Probe(1);
    original->addRef();
    original->addRef();
    Probe* const copy = new Probe(*original);
    EXPECT_EQ(releaseAll(copy), std::vector<int>{0});
    *original = Probe(2);
    EXPECT_EQ(releaseAll(original), (std::vector<int>{2, 1, 0}));
}

// The tags are never defined; they only make the two factories distinct types, so that each test
// counts in a table of its own.
struct TagA;
struct TagB;
typedef TSingletonFactory<TagA, Probe, int> ProbeFactory;
typedef TSingletonFactory<TagB, Probe, int> ConcurrentProbeFactory;

TEST(SingletonFactoryTest, OneObjectPerKey)
{
    CObjectTable& table = ProbeFactory::objectTable();
    Probe* const first = ProbeFactory::create(7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(table.count(), 1u);
    // The same key returns the listed object with one more reference, which the caller has to
    // release like the first.
    Probe* const again = ProbeFactory::create(7);
    EXPECT_EQ(again, first);
    Probe* const other = ProbeFactory::create(8);
    EXPECT_NE(other, first);
    EXPECT_EQ(table.count(), 2u);

    // The second lookup added a reference; the last release unlists.
    EXPECT_EQ(releaseAll(first), (std::vector<int>{1, 0}));
    // The lock keeps the count and the entry read after it consistent with each other.
    table.lock();
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.get(0), other);
    table.unlock();

    // A key looked up after its object ended gets a new object.
    Probe* const fresh = ProbeFactory::create(7);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getKey(), 7);
    EXPECT_EQ(releaseAll(fresh), std::vector<int>{0});
    EXPECT_EQ(releaseAll(other), std::vector<int>{0});
    EXPECT_EQ(table.count(), 0u);
}

// Checks, when it ends, that no lookup of its table can find it any more.
class ListedProbe : public Probe {
public:
    ListedProbe(CObjectTable& table, int* foundAtEnd) : Probe(1), m_table(table), m_foundAtEnd(foundAtEnd) {}
    void destroy() override
    {
        // Reads the table at the very end of the object's life. Since the final release must
        // unlist the object before calling destroy, the count seen here no longer includes it.
        m_table.lock();
        *m_foundAtEnd = static_cast<int>(m_table.count());
        m_table.unlock();
        delete this;
    }

private:
    CObjectTable& m_table;
    int* m_foundAtEnd;
};

TEST(ObjectTableTest, EraseAndUnlistBeforeTheEnd)
{
    CObjectTable table;
    // Starts at a value no count can have, so an object that never ended would be noticed.
    int foundAtEnd = -1;
    ListedProbe* const a = new ListedProbe(table, &foundAtEnd);
    Probe* const b = new Probe(2);
    table.lock();
    table.insert(a);
    table.insert(b);
    table.insert(a);  // listed twice: the second claim adds a reference
    EXPECT_EQ(table.count(), 3u);
    // find hands out a reference too, which is why b later needs two releases.
    EXPECT_EQ(table.find(Detail::key_wrapper<Probe, int>(2)), b);
    // Removes both entries of a but gives back neither reference. Its count stays at 2, and the
    // insert below raises it to 3, hence the releases 2, 1 and 0.
    table.erase(a);
    ASSERT_EQ(table.count(), 1u);
    EXPECT_EQ(table.get(0), b);
    table.insert(a);
    table.unlock();

    EXPECT_EQ(a->release(), 2);
    EXPECT_EQ(a->release(), 1);
    EXPECT_EQ(a->release(), 0);
    EXPECT_EQ(foundAtEnd, 1);
    table.lock();
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.get(0), b);
    table.unlock();
    EXPECT_EQ(releaseAll(b), (std::vector<int>{1, 0}));
    EXPECT_EQ(table.count(), 0u);
}

// Four threads look up and release the same three keys 2000 times each, so a final release often
// meets a lookup of the same key. A lookup must then return a live object with the right key,
// either the listed one or a new one.
TEST(ObjectTableTest, FinalReleaseRacesWithLookups)
{
    int const threads = 4;
    int const rounds = 2000;
    int const before = g_destroyed.load();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                Probe* const p = ConcurrentProbeFactory::create(i % 3);
                // A failed ASSERT returns from this worker's lambda only; the other threads carry
                // on and are still joined.
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->getKey(), i % 3);
                p->release();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(ConcurrentProbeFactory::objectTable().count(), 0u);
    // Each of the three keys had at least one object that ended. How many more were made depends
    // on timing, so only the lower bound is checked.
    EXPECT_GE(g_destroyed.load() - before, 3);
}

class TestClient : public IClient {
public:
    explicit TestClient(int user) : m_user(user) {}
    void destroy() override
    {
        ++g_destroyed;
        delete this;
    }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("Client", 1, 0, 0, "", ""); }
    bool checkBroken() override { return false; }
    bool login() override { return true; }
    bool close() override
    {
        ++closed;
        return true;
    }
    bool getUserID(int& userId) override
    {
        userId = m_user;
        return true;
    }
    // Static, so that the number of closes can still be read after the client has deleted itself.
    static int closed;

private:
    int m_user;
};
int TestClient::closed = 0;

class Extended : public Probe {
public:
    int extra() const { return 42; }
};

// Three pointers share the object and the client, so both counts must be 3 inside the inner block,
// and addRef shows 4. The self-assignment must neither add nor drop a reference.
TEST(ComPtrTest, CopiesCountBothMembers)
{
    Probe* const object = new Probe(1);
    TestClient* const client = new TestClient(5);
    int const destroyedBefore = g_destroyed.load();
    int const closedBefore = TestClient::closed;
    {
        TComPtr<Probe> a(object, client);
        {
            TComPtr<Probe> b(a);
            TComPtr<Probe> c;
            c = b;
            c = c;
            EXPECT_EQ(object->addRef(), 4);
            EXPECT_EQ(object->release(), 3);
            EXPECT_EQ(client->addRef(), 4);
            EXPECT_EQ(client->release(), 3);
        }
        // Two of the three pointers are gone, but the outer one still keeps both alive.
        EXPECT_EQ(g_destroyed.load(), destroyedBefore);
    }
    // The last pointer ended both; the client was closed first.
    EXPECT_EQ(g_destroyed.load(), destroyedBefore + 2);
    EXPECT_EQ(TestClient::closed, closedBefore + 1);
}

// A pointer adopts what a factory gave, null included: the factory's own
// error stays the thread's last error.
TEST(ComPtrTest, AdoptsWithoutClaimingOrTouchingTheLastError)
{
    // A claim on null would set an error code of its own, so finding this value unchanged shows
    // that the pointer made no claim.
    Vedov::setLastError(0x20000005);
    TComPtr<Probe> const empty(nullptr);
    EXPECT_FALSE(empty);
    EXPECT_EQ(Vedov::getLastError(), 0x20000005);

    Probe* const object = new Probe;
    TComPtr<Probe> const held(object);
    // Unclaimed: the first claim takes over the pointer's reference.
    EXPECT_EQ(CComponentHelper::makeComponentInstance(object), object);
    EXPECT_EQ(object->addRef(), 2);
    // Gives back the reference just taken, so that the pointer's own is the last and its end ends
    // the object.
    object->release();
}

// Converting to a type the object really has shares the reference; converting to an unrelated type
// gives an empty pointer that holds none. With two holders, addRef therefore reports 3.
TEST(ComPtrTest, ConvertsBetweenInterfaces)
{
    TComPtr<Probe> base(new Extended, nullptr);
    TComPtr<Extended> derived(base);
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->extra(), 42);
    TComPtr<OtherProbe> unrelated(base);
    EXPECT_FALSE(unrelated);
    EXPECT_EQ(base->addRef(), 3);
    base->release();
}

TEST(ComPtrTest, CallsRunAsTheClientsUser)
{
    // A new thread starts with user 0, whatever earlier tests left on the main thread. A call
    // through a pointer with a client switches the thread to that client's user; one without a
    // client leaves the user as it is, so 31 remains after the last call.
    std::thread([] {
        EXPECT_EQ(IClient::getCurrentUserID(), 0);
        TComPtr<Probe> local(new Probe, nullptr);
        TComPtr<Probe> remote(new Probe, new TestClient(31));
        local->getKey();
        EXPECT_EQ(IClient::getCurrentUserID(), 0);
        remote->getKey();
        EXPECT_EQ(IClient::getCurrentUserID(), 31);
        local->getKey();
        EXPECT_EQ(IClient::getCurrentUserID(), 31);
    }).join();
    // Another thread's user is its own.
    std::thread([] { EXPECT_EQ(IClient::getCurrentUserID(), 0); }).join();
}

using ComponentDeathTest = ::testing::Test;
typedef Detail::key_wrapper<Probe, int> ProbeKey;

TEST(ComponentDeathTest, BrokenContracts)
{
    // Each block runs in a child process that must stop with the given message. The messages are
    // regular expressions, hence the escaped brackets and asterisk.
    EXPECT_DEATH(
        {
            TComPtr<Probe> empty;
            empty->getKey();
        },
        "assertion \\(m_ptr != NULL\\) failed");
    // The table is empty, so even index 0 is out of range.
    EXPECT_DEATH(
        {
            CObjectTable table;
            table.get(0);
        },
        "assertion \\(index < m_internal->objects.size\\(\\)\\) failed");
    EXPECT_DEATH(
        {
            OtherProbe other;
            ProbeKey key(1);
            key.same_as(&other);
        },
        "assertion \\(dynamic_cast<T\\*>\\(object\\)\\) failed");
}

}  // namespace
}  // namespace Component
}  // namespace Corvane
