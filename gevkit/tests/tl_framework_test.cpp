// The transport-layer record, the default bodies of the interfaces, the
// callback lists and the stream-event queue.

#include "GenTL/CallbackList.h"
#include "GenTL/MsgQue.h"
#include "GenTL/TLInfo.h"
#include "GenTL/TLInterfaces.h"
#include "infrakit/tests/log_capture.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

using namespace Corvane;
using namespace Corvane::VQGenTL;

namespace {

// Pins down what callers may rely on in the transport-layer framework: metadata records, the
// answers of interface methods a transport leaves alone, callback lists and the stream-event
// queue. The failure checks of records and interfaces share a pattern: plant known values in the
// output variables, set the last error, make the call, then see what changed. That error outlives
// a call, so it is set again before a check that reads it. The callback tests use small delegates
// that note their calls; one test adds threads, ordered by atomic flags. Queue tests read messages
// back in order on the test's own thread.
CTLInfo record(std::vector<std::pair<std::string, std::string>> const& pairs)
{
    CTLInfo info;
    for (auto const& p : pairs)
        info.addMeta(p.first, p.second);
    return info;
}

}  // namespace

TEST(TLInfo, LookupsAndFailures)
{
    LogCapture log(3);
    CTLInfo info = record({{"MAC", "a"}, {"IP", "1"}, {"MAC", "b"}});
    ASSERT_EQ(3, info.getCount());

    // Planted values show that a failed lookup leaves both outputs alone. Index 3 is the first bad
    // one for three entries.
    std::string name = "keep", value = "keep";
    Vedov::setLastError(0);
    EXPECT_FALSE(info.getMeta(3, name, value));
    EXPECT_EQ("keep", name);
    EXPECT_EQ("keep", value);
    EXPECT_EQ(1, Vedov::getLastError());
    EXPECT_STREQ("metaIndex(3) invalid\n", Vedov::getErrMsg(1));
    EXPECT_NE(std::string::npos, log.text().find("CTLInfo::getMeta[")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("metaIndex(3) invalid")) << log.text();

    EXPECT_TRUE(info.getMeta(2, name, value));
    EXPECT_EQ("MAC", name);
    EXPECT_EQ("b", value);

    // Duplicated names: lookups and updates take the first.
    EXPECT_TRUE(info.getMetaValue("MAC", value));
    EXPECT_EQ("a", value);
    EXPECT_TRUE(info.updateMetaValue("MAC", "c"));
    info.getMeta(0, name, value);
    EXPECT_EQ("c", value);
    info.getMeta(2, name, value);
    EXPECT_EQ("b", value);

    // The first pass looks the name up, the second updates it. Lower-case "mac" does not match
    // "MAC", so names are case-sensitive.
    for (int update = 0; update < 2; ++update) {
        Vedov::setLastError(0);
        value = "keep";
        bool ok = update ? info.updateMetaValue("mac", "x") : info.getMetaValue("mac", value);
        EXPECT_FALSE(ok);
        EXPECT_EQ(2, Vedov::getLastError());
        EXPECT_STREQ("aName(mac) not exist\n", Vedov::getErrMsg(2));
    }
    // A failed update must not add the missing name as a new entry.
    EXPECT_EQ(3, info.getCount());

    // The names are appended behind what the vector already holds, and the repeated MAC is listed
    // twice.
    std::vector<std::string> names = {"first"};
    info.getMetaNames(names);
    EXPECT_EQ((std::vector<std::string>{"first", "MAC", "IP", "MAC"}), names);

    // A copy has its own entries: changing IP to 2 in it leaves 1 in the original.
    CTLInfo copy = info;
    copy.updateMetaValue("IP", "2");
    info.getMetaValue("IP", value);
    EXPECT_EQ("1", value);
}

TEST(TLInfo, Equality)
{
    // The rows with repeated names catch a one-way comparison. With a=1, a=1 against a=1, b=2,
    // each left entry is found on the right, yet b=2 has no partner on the left.
    struct Case {
        std::vector<std::pair<std::string, std::string>> a, b;
        bool equal;
    } const cases[] = {
        {{{"a", "1"}, {"b", "2"}}, {{"b", "2"}, {"a", "1"}}, true},
        {{{"a", "1"}, {"b", "2"}}, {{"a", "1"}, {"b", "3"}}, false},
        {{{"a", "1"}}, {{"a", "1"}, {"b", "2"}}, false},
        {{{"a", "1"}, {"b", "2"}}, {{"a", "1"}, {"c", "2"}}, false},
        {{}, {}, true},
        // Repeated names: a record equals its copy, and both ways agree.
        {{{"a", "1"}, {"a", "2"}}, {{"a", "1"}, {"a", "2"}}, true},
        {{{"a", "2"}, {"a", "1"}}, {{"a", "1"}, {"a", "2"}}, true},
        {{{"a", "1"}, {"a", "1"}}, {{"a", "1"}, {"b", "2"}}, false},
        {{{"a", "1"}, {"b", "2"}}, {{"a", "1"}, {"a", "1"}}, false},
    };
    // Each pair is compared in both directions, and once with a const left side, so the operator
    // must stay callable on a const record.
    for (auto const& c : cases) {
        CTLInfo a = record(c.a), b = record(c.b);
        CTLInfo const& constA = a;
        EXPECT_EQ(c.equal, a == b);
        EXPECT_EQ(c.equal, constA == b);
        EXPECT_EQ(c.equal, b == a);
    }
    // Unequal counts answer without looking anything up.
    CTLInfo a = record({{"x", "1"}}), b = record({{"y", "1"}, {"z", "2"}});
    // A lookup of a name that does not exist leaves error 2, so an error still at 0 shows that x
    // was not searched for.
    Vedov::setLastError(0);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(0, Vedov::getLastError());
}

namespace {

// A device that supplies only what every transport must.
class BareDevice : public ITLDevice {
public:
    void destroy() override {}
    Vedov::CVersion getVersion() override { return Vedov::CVersion("Bare", 0, 0, 1, "", __DATE__); }
    std::string getName() override { return "bare"; }
    void getInformation(CTLInfo&) override {}
};

class BareStream : public ITLStream {
public:
    void destroy() override {}
    Vedov::CVersion getVersion() override { return Vedov::CVersion("Bare", 0, 0, 1, "", __DATE__); }
};

}  // namespace

TEST(TLInterfaces, DefaultsReportNotProvided)
{
    BareDevice device;
    BareStream stream;
    ITLDevice::ECameraType type = ITLDevice::cameraUsb3;
    Component::TComPtr<ITLStream> none;
    unsigned int length = 4;
    Vedov::UInt64 value = 77;
    // Wrapping each call in a function without arguments lets one loop check methods of different
    // signatures. The name tells which one failed.
    struct Call {
        char const* name;
        std::function<bool()> call;
    } const calls[] = {
        {"getType", [&] { return device.getType(type); }},
        {"openStreamChannel", [&] { return device.openStreamChannel(none, 0); }},
        {"getRegister", [&] { return device.getRegister(0x934, &value, length, true); }},
        {"attachState", [&] { return device.attachState(ITLDevice::StateProc()); }},
        {"rev_func1", [&] { return device.rev_func1(); }},
        {"acquisitionStop", [&] { return stream.acquisitionStop(); }},
        {"stream rev_func26", [&] { return stream.rev_func26(); }},
    };
    for (auto const& c : calls) {
        // Cleared for each call, or the code left by the call before would hide a default that
        // sets none.
        Vedov::setLastError(0);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(0x10030010, Vedov::getLastError()) << c.name;
    }
    // The defaults must not write to their output parameters: type, value and length keep what
    // they held before the loop.
    EXPECT_EQ(ITLDevice::cameraUsb3, type);
    EXPECT_EQ(77u, value);
    EXPECT_EQ(4u, length);
    // The private-data defaults differ from those above: they return 0 bytes and leave the last
    // error as it was, here 5.
    Vedov::setLastError(5);
    char buffer[8];
    EXPECT_EQ(0u, device.readUserPrivateData(buffer, sizeof buffer));
    EXPECT_EQ(0u, device.writeUserPrivateData(buffer, sizeof buffer));
    EXPECT_EQ(5, Vedov::getLastError());
    EXPECT_STREQ("VQGenTL::Device", ITLDevice::interfaceId());
    EXPECT_STREQ("VQGenTL::FrameBuffer", ITLFrameBuffer::interfaceId());
}

namespace {

// One shared vector keeps the order in which delegates ran, which separate counters would lose.
struct Recorder {
    std::vector<std::string> seen;
    void first(std::string const& s) { seen.push_back("first:" + s); }
    void second(std::string const& s) { seen.push_back("second:" + s); }
    void third(std::string const& s) { seen.push_back("third:" + s); }
};

typedef TCallbackList1<std::string const&> StateList;

}  // namespace

TEST(CallbackList, AttachDetachResults)
{
    Recorder r;
    StateList::Proc first(&Recorder::first, &r), second(&Recorder::second, &r), third(&Recorder::third, &r), empty;
    StateList one(1);
    EXPECT_EQ(1, one.attach(first, 0));
    EXPECT_EQ(-3, one.attach(second, 0));
    // The list is full here too, yet the answer is -2: a delegate already attached is told apart
    // from a lack of room.
    EXPECT_EQ(-2, one.attach(first, 0));
    EXPECT_EQ(-4, one.attach(empty, 0));
    EXPECT_EQ(-1, one.detach(second, false));
    EXPECT_EQ(-4, one.detach(empty, false));
    EXPECT_FALSE(one.isAttached(empty));
    EXPECT_TRUE(one.isAttached(first));
    EXPECT_EQ(0, one.detach(first, true));
    EXPECT_FALSE(one.isAttached(first));

    // Positions: first free, at the end, at the front; a bad position is -3.
    StateList three(3);
    // Position 1 puts second at the end, 2 puts first at the front, and 0 gives third the free
    // place between them. The results 1, 2, 3 grow with the delegates attached and do not name the
    // place, as the emit order first, third, second shows.
    EXPECT_EQ(1, three.attach(second, 1));
    EXPECT_EQ(2, three.attach(first, 2));
    EXPECT_EQ(-3, three.attach(third, 7));
    EXPECT_EQ(3, three.attach(third, 0));
    three.emit("x");
    EXPECT_EQ((std::vector<std::string>{"first:x", "third:x", "second:x"}), r.seen);
    Recorder other;
    // Same method, other object: this counts as a new delegate, so the full list answers -3 and
    // not -2.
    StateList::Proc fourth(&Recorder::first, &other);
    EXPECT_EQ(-3, three.attach(fourth, 1));
    EXPECT_EQ(-3, three.attach(fourth, 2));
}

namespace {

struct SelfDetacher {
    StateList* list = nullptr;
    StateList::Proc self;
    int calls = 0;
    // A value that detach does not return in these tests, so a delegate that never ran cannot pass
    // for a successful detach.
    int detached = 99;
    void call(std::string const&)
    {
        ++calls;
        // Asks to wait for running calls from inside such a call. Waiting for itself here would
        // never end.
        detached = list->detach(self, true);
    }
};

typedef TCallbackList5<unsigned int, EStackEventType, EStackStreamEventStatus, Vedov::UInt64, Vedov::UInt64> StreamList;

struct SlowDelegate {
    std::atomic<bool> inside{false}, release{false}, returned{false};
    void call(unsigned int, EStackEventType, EStackStreamEventStatus, Vedov::UInt64, Vedov::UInt64)
    {
        inside = true;
        while (!release)
            std::this_thread::yield();
        // Keeps a gap between release and returned. A detach that came back as soon as release was
        // set would find returned still false.
        Vedov::CThread::sleep(20);
        returned = true;
    }
};

}  // namespace

TEST(CallbackList, SelfDetachDoesNotWait)
{
    StateList list(2);
    SelfDetacher d;
    // The delegate uses both list and self when it runs, so they are set before the first emit.
    d.list = &list;
    d.self = StateList::Proc(&SelfDetacher::call, &d);
    ASSERT_EQ(1, list.attach(d.self, 0));
    list.emit("once");
    list.emit("twice");
    // The first emit ran the delegate and removed it, so the second finds nobody to call.
    EXPECT_EQ(1, d.calls);
    EXPECT_EQ(0, d.detached);
}

TEST(CallbackList, DetachWaitsForRunningDelegate)
{
    StreamList list(1);
    SlowDelegate d;
    StreamList::Proc proc(&SlowDelegate::call, &d);
    ASSERT_EQ(1, list.attach(proc, 0));
    std::thread emitter([&] { list.emit(0, stackEventStreamFrame, streamStatusFrameReady, 1, 2); });
    // Detaching before the delegate is inside could remove it before it ran, and there would be no
    // running call to wait for.
    while (!d.inside)
        std::this_thread::yield();
    // The release needs its own thread, since this one blocks in detach until the delegate
    // returns. The sleep gives detach time to start waiting first.
    std::thread releaser([&] {
        Vedov::CThread::sleep(30);
        d.release = true;
    });
    EXPECT_EQ(0, list.detach(proc, true));
    EXPECT_TRUE(d.returned.load());
    // Both threads use locals of this test, so they must end before those go out of scope.
    emitter.join();
    releaser.join();
}

TEST(StreamEventQueue, OrderLimitsAndWaits)
{
    TMsgQue<structStreamEventInfo> queue(1024, 1);
    structStreamEventInfo info{};
    for (unsigned int i = 0; i < 1024; ++i) {
        info.value1 = i;
        ASSERT_TRUE(queue.putMessage(info, 0));
    }
    // The 1025th message is refused without displacing an older one: the drain below still starts
    // at 0.
    EXPECT_FALSE(queue.putMessage(info, 0));
    EXPECT_FALSE(queue.putMessage(info, 1));
    structStreamEventInfo got{};
    // With the last argument false the message is read but stays queued, so the next read sees 0
    // again.
    EXPECT_TRUE(queue.getMessage(&got, false, false));
    EXPECT_EQ(0u, got.value1);
    EXPECT_TRUE(queue.getMessage(&got, true, false));
    EXPECT_EQ(0u, got.value1);
    // Alternates waiting and non-waiting reads. Both take from the same end, so the values run
    // from 0 to 1023 without a break.
    for (unsigned int i = 0; i < 1024; ++i) {
        ASSERT_TRUE(queue.getMessage(&got, i % 2 == 0, true));
        ASSERT_EQ(i, got.value1);
    }
    EXPECT_FALSE(queue.getMessage(&got, false, true));
    // A waiting read on an empty queue gives up by itself, but not before 400000 microseconds.
    // Only this lower bound is checked, as a busy machine may take longer.
    Vedov::UInt64 start = Vedov::CTime::getCurrentMicroSecond();
    EXPECT_FALSE(queue.getMessage(&got, true, true));
    EXPECT_GE(Vedov::CTime::getCurrentMicroSecond() - start, 400000u);
    // A reader woken for a stop returns with nothing, and the wake-up is
    // spent: it neither invents a message nor hides the next one.
    queue.wakeReader();
    EXPECT_FALSE(queue.getMessage(&got, true, true));
    info.value1 = 5;
    queue.putMessage(info, 0);
    EXPECT_TRUE(queue.getMessage(&got, true, true));
    EXPECT_EQ(5u, got.value1);
    EXPECT_FALSE(queue.getMessage(&got, false, true));

    // Two messages, so that clearing must drop them all and not just the front one.
    queue.putMessage(info, 0);
    queue.putMessage(info, 0);
    queue.clearMessage();
    EXPECT_FALSE(queue.getMessage(&got, false, true));
    // A new value, 9, shows that the queue still works after clearing and that the read does not
    // return an old 5.
    info.value1 = 9;
    queue.putMessage(info, 0);
    EXPECT_TRUE(queue.getMessage(&got, false, true));
    EXPECT_EQ(9u, got.value1);
}

TEST(StreamEventQueue, HigherLevelsGoFirst)
{
    TMsgQue<int> queue(16, 3);
    int const puts[][2] = {{1, 0}, {2, 0}, {3, 2}, {4, 1}, {5, 2}, {6, 1}, {7, 0}};
    for (auto const& p : puts)
        ASSERT_TRUE(queue.putMessage(p[0], static_cast<unsigned int>(p[1])));
    std::vector<int> order;
    int value = 0;
    while (queue.getMessage(&value, false, true)) {
        // Message 8 is put while the queue is being drained, right after 3 is read. It goes behind
        // 5, already waiting at level 2, but ahead of 4 and 6 at level 1 and of 1, 2 and 7 at
        // level 0.
        order.push_back(value);
        if (value == 3)
            queue.putMessage(8, 2);
    }
    EXPECT_EQ((std::vector<int>{3, 5, 8, 4, 6, 1, 2, 7}), order);
}
