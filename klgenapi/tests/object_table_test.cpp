#include "component_fixtures.h"

#include "klgenapi/Component/GenSingletonFactory.h"
#include "GenTL/TLInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Corvane::Component;
using Corvane::VQGenTL::CTLInfo;

namespace {

// One object per description record, as the transport keeps its cards.
class CardObject : public TCountedUnknown<CardObject> {
public:
    explicit CardObject(CTLInfo const& key) : m_key(key) {}

    Corvane::Vedov::CVersion getVersion() override
    {
        return Corvane::Vedov::CVersion("CardObject", 0, 0, 1, "", "Dec 28 2015");
    }
    CTLInfo getKey() const { return m_key; }

private:
    CTLInfo m_key;
};

struct CardTag {};
struct StressTag {};
typedef TSingletonFactory<CardTag, CardObject, CTLInfo> CardFactory;
typedef TSingletonFactory<StressTag, CardObject, CTLInfo> StressFactory;

CTLInfo card(char const* address)
{
    CTLInfo info;
    info.addMeta("Description", "Card");
    info.addMeta("IP Address", address);
    return info;
}

}  // namespace

TEST(ObjectTable, OneObjectPerKeyUntilItsLastReference)
{
    int const destroyed = CardObject::destroyed();
    CardObject* const first = CardFactory::create(card("10.0.0.1"));
    CardObject* const same = CardFactory::create(card("10.0.0.1"));
    CardObject* const other = CardFactory::create(card("10.0.0.2"));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, same);
    EXPECT_NE(first, other);
    EXPECT_EQ(2, refCount(first));
    EXPECT_EQ(2u, CardFactory::objectTable().size());

    EXPECT_EQ(1, first->release());
    EXPECT_EQ(0, same->release());
    EXPECT_EQ(destroyed + 1, CardObject::destroyed());
    EXPECT_EQ(1u, CardFactory::objectTable().size());

    CardObject* const renewed = CardFactory::create(card("10.0.0.1"));
    EXPECT_EQ(1, refCount(renewed));
    EXPECT_EQ(2u, CardFactory::objectTable().size());
    renewed->release();
    other->release();
    EXPECT_EQ(destroyed + 3, CardObject::destroyed());
    EXPECT_EQ(0u, CardFactory::objectTable().size());

    Detail::CObjectTable empty;
    empty.lock();
    EXPECT_EQ(nullptr, empty.find(Detail::key_wrapper<CardObject, CTLInfo>(card("10.0.0.1"))));
    // Erasing an object that is not in the table changes nothing.
    CountedObject* const stranger = new CountedObject;
    empty.erase(stranger);
    EXPECT_EQ(0u, empty.size());
    empty.unlock();
    stranger->destroy();
}

TEST(ObjectTableDeathTest, IndexAtTheCountStops)
{
    Detail::CObjectTable table;
    EXPECT_DEATH(table.get(0), "assertion \\(index < m_internal->objects.size\\(\\)\\) failed");
}

// Threads that make and drop the same key at once must never see two
// objects for it in the table, and every object must be destroyed exactly
// once. (An object that left the table may still be in its destroy while
// the next one is made.)
TEST(ObjectTable, ConcurrentCreateAndReleaseOfOneKey)
{
    int const threads = 8;
#if defined(_WIN32)
    // Wine's locks are slow under contention; natively the full run.
    int const rounds = 300;
#else
    int const rounds = 2000;
#endif
    CTLInfo const key = card("192.168.7.7");
    int const madeBefore = CardObject::made();
    int const destroyedBefore = CardObject::destroyed();
    int const aliveBefore = CardObject::alive();
    std::atomic<int> wrongObjects{0};
    std::atomic<int> crowdedTables{0};

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            Detail::CObjectTable& table = StressFactory::objectTable();
            for (int i = 0; i < rounds; ++i) {
                CardObject* const object = StressFactory::create(key);
                if (!object || !(object->getKey() == key))
                    ++wrongObjects;
                table.lock();
                if (table.size() != 1 || table.get(0) != object)
                    ++crowdedTables;
                table.unlock();
                if (object)
                    object->release();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(0, wrongObjects.load());
    EXPECT_EQ(0, crowdedTables.load());
    int const made = CardObject::made() - madeBefore;
    EXPECT_GE(made, 1);
    EXPECT_EQ(made, CardObject::destroyed() - destroyedBefore);
    EXPECT_EQ(aliveBefore, CardObject::alive().load());
    EXPECT_EQ(0u, StressFactory::objectTable().size());
}
