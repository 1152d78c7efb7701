/*
 * Checks delegates of one, two, three and five arguments: what they call, when they refuse to,
 * when two compare equal and how long they keep a held object alive. Counter's running total shows
 * that a call reached the right object, and its destructor flag shows when that object dies.
 * callOrThrow turns the int thrown by an unbound delegate into an ordinary return value, so a
 * refused call can be checked like any other result.
 */
#include "Vedov/Function.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Corvane::Vedov;

namespace {

int twice(int value) { return 2 * value; }
int negate(int value) { return -value; }

struct Counter {
    explicit Counter(bool* gone = nullptr) : gone(gone) {}
    ~Counter()
    {
        // Null for counters whose lifetime is not under test; a flag that is given must outlive
        // the counter.
        if (gone)
            *gone = true;
    }
    int add(int value) { return total += value; }
    int sub(int value) { return total -= value; }
    int peek(int offset) const { return total + offset; }

    bool* gone;
    int total = 0;
};

// Adds nothing of its own: it lets a member of the base be bound to a pointer of a derived type.
struct Derived : Counter {};

int callOrThrow(TFunction1<int, int> const& function, int argument)
{
    try {
        return function(argument);
    } catch (int thrown) {
        // An unbound delegate throws -1, which comes out as 999, well away from the small results
        // of the test functions.
        return 1000 + thrown;
    }
}

}  // namespace

TEST(Delegate, EmptyOrUnboundCannotBeCalled)
{
    TFunction1<void, unsigned long> empty;
    EXPECT_FALSE(empty);
    EXPECT_FALSE((empty == TFunction1<void, unsigned long>()));
    // An empty delegate does not even equal itself, so emptiness has to be tested through the
    // conversion to bool.
    EXPECT_FALSE(empty == empty);
    try {
        empty(7ul);
        FAIL() << "an empty delegate was called";
    } catch (int thrown) {
        EXPECT_EQ(thrown, -1);
    }

    // A member delegate without an object, or a free one without a function,
    // must not reach the call.
    TFunction1<int, int> noObject(&Counter::add, static_cast<Counter*>(nullptr));
    TFunction1<int, int> noFunction(static_cast<int (*)(int)>(nullptr));
    std::shared_ptr<Counter> noHolder;
    TFunction1<int, int> noHeldObject(&Counter::add, noHolder);
    for (auto const* unbound : {&noObject, &noFunction, &noHeldObject}) {
        EXPECT_FALSE(*unbound);
        EXPECT_EQ(callOrThrow(*unbound, 1), 999);
    }
}

TEST(Delegate, CallsEachKindWithItsArguments)
{
    Counter plain;
    auto held = std::make_shared<Counter>();
    Derived derived;
    TFunction1<int, int> const free(&twice);
    TFunction1<int, int> const onObject(&Counter::add, &plain);
    TFunction1<int, int> const onHolder(&Counter::add, held);
    TFunction1<int, int> const onConst(&Counter::peek, &plain);
    TFunction1<int, int> const onDerived(&Counter::add, &derived);

    EXPECT_EQ(free(21), 42);
    EXPECT_EQ(onObject(5), 5);
    EXPECT_EQ(onObject(5), 10);
    EXPECT_EQ(plain.total, 10);
    EXPECT_EQ(onHolder(3), 3);
    EXPECT_EQ(held->total, 3);
    // peek reads the 10 that the two onObject calls left in the same counter, so the result is 10
    // + 1.
    EXPECT_EQ(onConst(1), 11);
    EXPECT_EQ(onDerived(4), 4);
    for (auto const* bound : {&free, &onObject, &onHolder, &onConst, &onDerived})
        EXPECT_TRUE(*bound);

    std::string seen;
    struct Joiner {
        std::string* out;
        void join3(char a, std::string const& b, int c) { *out += a + b + std::to_string(c); }
        void join5(int a, int b, int c, int d, std::string e)
        {
            *out += std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) + e;
        }
    } joiner{&seen};
    TFunction3<void, char, std::string const&, int>(&Joiner::join3, &joiner)('a', "b", 3);
    TFunction5<void, int, int, int, int, std::string>(&Joiner::join5, &joiner)(1, 2, 3, 4, "e");
    // The unary plus turns the lambda into a plain function pointer.
    TFunction2<unsigned, void*, unsigned int> sized(+[](void*, unsigned int size) { return size + 1; });
    // Both joiners append to one string, so it shows the order of arguments as well as of calls:
    // "ab3", then "1234e".
    EXPECT_EQ(seen, "ab31234e");
    EXPECT_EQ(sized(nullptr, 9u), 10u);
}

TEST(Delegate, EqualityFollowsTheLeftKind)
{
    Counter first, second;
    auto held = std::make_shared<Counter>();
    auto otherHeld = std::make_shared<Counter>();
    typedef TFunction1<int, int> F;
    struct Case {
        char const* what;
        F left, right;
        bool equal;
    } const cases[] = {
        {"same object, same member", F(&Counter::add, &first), F(&Counter::add, &first), true},
        {"other object", F(&Counter::add, &first), F(&Counter::add, &second), false},
        {"other member", F(&Counter::add, &first), F(&Counter::sub, &first), false},
        {"same free function", F(&twice), F(&twice), true},
        {"other free function", F(&twice), F(&negate), false},
        {"same holder, same member", F(&Counter::add, held), F(&Counter::add, held), true},
        {"other holder", F(&Counter::add, held), F(&Counter::add, otherHeld), false},
        {"free against empty", F(&twice), F(), false},
        {"empty against free", F(), F(&twice), false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.what;
        // The second operator is checked on its own, so it must stay the exact opposite of the
        // first for these pairs.
        EXPECT_EQ(c.left != c.right, !c.equal) << c.what;
    }
}

TEST(Delegate, SharedHolderKeepsTheObjectAlive)
{
    bool gone = false;
    auto object = std::make_shared<Counter>(&gone);
    auto first = std::make_unique<TFunction1<int, int>>(&Counter::add, object);
    // From here on only the delegate's own share keeps the counter alive.
    object.reset();
    EXPECT_FALSE(gone);
    {
        TFunction1<int, int> copy(*first);
        TFunction1<int, int> assigned;
        assigned = copy;
        EXPECT_EQ(assigned(2), 2);
    }
    EXPECT_FALSE(gone);
    // Copies of the delegate share one counter: the 2 added through assigned is still there, and 2
    // + 3 gives 5.
    EXPECT_EQ((*first)(3), 5);
    first.reset();
    EXPECT_TRUE(gone);

    // Replacing a held delegate by one of another kind lets the object go.
    gone = false;
    // The temporary shared pointer is gone after this statement, which leaves the delegate as sole
    // owner.
    TFunction1<int, int> replaced(&Counter::add, std::make_shared<Counter>(&gone));
    replaced = TFunction1<int, int>(&twice);
    EXPECT_TRUE(gone);
    EXPECT_EQ(replaced(4), 8);
}
