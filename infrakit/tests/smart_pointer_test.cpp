/*
 * Exercises shared, weak and scoped pointers, the pool allocator and the vector, largely by
 * counting live objects. Several cases pass the address of a local int to Tracked, whose
 * constructors and destructor move it up and down, so a missed or doubled delete shows as a wrong
 * number. That int has to outlive every object pointing at it, which is why owners usually sit in
 * an inner block and the count is read again after the block closes.
 */
#include "Memory/EnableSharedFromThis.h"
#include "Memory/PoolAllocator.h"
#include "Memory/ScopedPtr.h"
#include "Memory/SharedPtr.h"
#include "Vedov/Vector.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Memory;
using Corvane::Vedov::TVector;

namespace {

// The virtual destructor lets a Derived be deleted through a Tracked pointer. Assignment is left
// to the compiler and would repoint `alive` without changing either count.
struct Tracked {
    explicit Tracked(int* alive) : alive(alive) { ++*alive; }
    // Declaring the copy constructor also suppresses the implicit move, so a temporary handed to a
    // container is counted as a copy.
    Tracked(Tracked const& other) : alive(other.alive) { ++*alive; }
    virtual ~Tracked() { --*alive; }
    int* alive;
};

struct Derived : Tracked {
    using Tracked::Tracked;
};

struct Self : EnableSharedFromThis<Self> {
    int value = 7;
};

// Other modules change the counts of blocks made here: table pointer, use
// count, weak count, object pointer; the handles are two pointers.
static_assert(sizeof(Detail::CCountedPointer<int>) == 2 * sizeof(void*) + 8, "counted block");
static_assert(sizeof(TSharedPtr<int>) == 2 * sizeof(void*), "shared pointer");
static_assert(sizeof(TWeakPtr<int>) == 2 * sizeof(void*), "weak pointer");
static_assert(sizeof(TVector<int>) == 3 * sizeof(void*), "vector");

}  // namespace

TEST(SharedPtr, CountsOwnersAndEndsTheObjectWithTheLast)
{
    int alive = 0;
    {
        TSharedPtr<Tracked> a(new Derived(&alive));
        EXPECT_EQ(a.use_count(), 1);
        TSharedPtr<Tracked> b = a;
        TSharedPtr<Derived> other(new Derived(&alive));
        // Converting from the Derived handle shares its count, so the second object has two owners
        // until `c` is reassigned.
        TSharedPtr<Tracked> c(other);
        EXPECT_EQ(alive, 2);
        // `c` leaves the second object, whose count falls from 2 to 1, and joins the first, whose
        // count rises from 2 to 3.
        c = a;
        EXPECT_EQ(other.use_count(), 1);
        other.reset();
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(a.use_count(), 3);
        EXPECT_TRUE(a == c);
        a = a;
        EXPECT_EQ(a.use_count(), 3);
        b.reset();
        c.reset();
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
    TSharedPtr<int> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.use_count(), 0);
}

TEST(SharedPtr, DeleterRunsOnceWithThePointer)
{
    // Static so that the captureless lambda can reach it, and therefore cleared first in case the
    // test is repeated in one process.
    static std::vector<int*> seen;
    seen.clear();
    int object = 0;
    {
        // The int lives on the stack, so the deleter only records the address; a plain delete
        // would be undefined.
        TSharedPtr<int> a(&object, [](int* p) { seen.push_back(p); });
        TSharedPtr<int> b(a);
        a.reset();
        EXPECT_TRUE(seen.empty());
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], &object);
}

TEST(SharedPtr, WeakReferencesLockOnlyWhileTheObjectLives)
{
    int alive = 0;
    TWeakPtr<Tracked> weak;
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(weak.lock());
    {
        TSharedPtr<Tracked> owner(new Tracked(&alive));
        weak = owner;
        TWeakPtr<Tracked> copy(weak);
        EXPECT_FALSE(weak.expired());
        TSharedPtr<Tracked> locked = copy.lock();
        EXPECT_EQ(locked.get(), owner.get());
        EXPECT_EQ(owner.use_count(), 2);
    }
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(weak.lock());
}

// Owners released on one thread while others lock weak references: an object
// is ended exactly once and never handed out after that.
TEST(SharedPtr, LockRacingTheLastRelease)
{
    for (int round = 0; round < 200; ++round) {
        int alive = 0;
        TSharedPtr<Tracked> owner(new Tracked(&alive));
        TWeakPtr<Tracked> weak(owner);
        // The lambda holds its own weak reference, so the locker never touches the local `weak`.
        std::thread locker([weak] {
            for (int i = 0; i < 50; ++i) {
                TSharedPtr<Tracked> locked = weak.lock();
                if (locked) {
                    // A successful lock is itself an owner, so the destructor cannot change the
                    // counter during this read.
                    ASSERT_EQ(*locked->alive, 1);
                }
            }
        });
        owner.reset();
        // Join before reading `alive`: the locker may hold the last owner and run the destructor
        // on its own thread.
        locker.join();
        ASSERT_EQ(alive, 0);
    }
}

TEST(SharedPtr, SharedFromThisSharesTheOwnersCount)
{
    TSharedPtr<Self> owner(new Self);
    TSharedPtr<Self> again = owner->sharedFromThis();
    EXPECT_EQ(again.get(), owner.get());
    EXPECT_EQ(owner.use_count(), 2);
    Self const& constant = *owner;
    EXPECT_EQ(constant.sharedFromThis()->value, 7);
}

TEST(SharedPtrDeathTest, EmptyAccessEndsTheProcess)
{
    TSharedPtr<Tracked> empty;
    EXPECT_DEATH((void)empty->alive, "assertion \\(px != 0\\)");
    TScopedPtr<int> scoped;
    EXPECT_DEATH((void)*scoped, "assertion \\(m_ptr != 0\\)");
    // Lives on the stack and was never given to a TSharedPtr, so there is no owner whose count
    // could be shared.
    Self unowned;
    EXPECT_DEATH(unowned.sharedFromThis(), "assertion \\(p.get\\(\\) == this\\)");
    PoolAllocator<int> allocator;
    EXPECT_DEATH(allocator.allocate(2), "assertion \\(n == 1\\)");
}

TEST(ScopedPtr, DeletesWhatItOwns)
{
    int alive = 0;
    {
        TScopedPtr<Tracked> p(new Tracked(&alive));
        EXPECT_TRUE(p);
        p.reset(new Tracked(&alive));
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(p->alive, &alive);
    }
    EXPECT_EQ(alive, 0);
}

TEST(PoolAllocator, ServesNodeContainers)
{
    // The map rebinds the allocator to its node type and asks for one node at a time, which fits
    // the allocator's n == 1 rule.
    std::map<int, std::string, std::less<int>, PoolAllocator<std::pair<int const, std::string>>> table;
    for (int i = 0; i < 300; ++i)
        table[i] = std::to_string(i);
    for (int i = 0; i < 300; i += 2)
        table.erase(i);
    ASSERT_EQ(table.size(), 150u);
    for (auto const& entry : table)
        EXPECT_EQ(entry.second, std::to_string(entry.first));
    auto copy = table;
    table.clear();
    EXPECT_EQ(copy.size(), 150u);
}

TEST(Vector, GrowsByDoublingAndCopiesItsElements)
{
    int alive = 0;
    {
        TVector<Tracked> vector;
        EXPECT_TRUE(vector.empty());
        std::vector<std::size_t> capacities;
        for (int i = 0; i < 5; ++i) {
            // The temporary adds one, the stored copy adds one and the temporary's end takes one
            // away, so `alive` equals the size after each append.
            vector.push_back(Tracked(&alive));
            capacities.push_back(vector.capacity());
        }
        EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 4, 4, 8}));
        EXPECT_EQ(alive, 5);
        // Appending one of its own elements while it must grow.
        vector.push_back(vector[0]);
        vector.push_back(vector[5]);
        vector.push_back(vector[6]);
        // The ninth append finds all 8 places taken, so its source element sits in the very
        // storage that is being replaced.
        vector.push_back(vector[7]);
        EXPECT_EQ(vector.size(), 9u);
        EXPECT_EQ(alive, 9);
        TVector<Tracked> copy(vector);
        TVector<Tracked> assigned;
        assigned = copy;
        // Three vectors of nine separate copies make 27; clearing one of them leaves 18.
        EXPECT_EQ(alive, 27);
        copy.clear();
        EXPECT_EQ(alive, 18);
        std::size_t walked = 0;
        for (Tracked const& element : assigned)
            walked += element.alive == &alive;
        EXPECT_EQ(walked, 9u);
    }
    EXPECT_EQ(alive, 0);
}
