// The function interface's records: counts, creation over a camera record,
// the error log, and the library-owned camera array across discoveries.

#include "klsdk/CAPI/CameraRecords.h"
#include "klsdk/CAPI/EventRecords.h"
#include "klsdk/CAPI/FrameRecords.h"
#include "klsdk/CAPI/NodeRecords.h"
#include "klsdk/Interface/ApiObjects.h"
#include "infrakit/tests/log_lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace flat_test {

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;
using Corvane::Vedov::CString;
using Corvane::Vedov::TVector;

namespace {

// A record built the way every control record is built, with one
// operation slot behind the counts.
struct TestArg {
    // The camera record a creator reads its key from. The tests mostly pass the one from
    // noCamera(), so that no device is needed.
    GENIVOZ_Camera* pCamera;
};
// The first three slots, body, addRef and release, are the head that the shared record code fills
// and uses. Their order and types have to stay; an operation of a record's own comes after them.
struct TestRecord {
    void* priv;
    std::int32_t (*addRef)(TestRecord*);
    std::int32_t (*release)(TestRecord*);
    std::int32_t (*probe)(TestRecord*);
    void* reserved[4];
};

// Gives the test a view of the reference count. It answers -1 for a record without a body or a
// body without an object, and it reads through the body, so it may be called on a live record
// only.
std::int32_t probe(TestRecord* thiz)
{
    auto* body = static_cast<Flat::RecordBody<IUserSetControl>*>(thiz->priv);
    return body && body->object ? body->refCount.load() : -1;
}

std::int32_t createTest(TestArg const* arg, TestRecord** pp)
{
    static Flat::CreatorMessages const messages = {"pArg or ppTest is null.", "pArg or ppTest is null.",
                                                   "malloc memory fail."};
    // The shared code does the checks, the allocation and the counts; the two functions passed in
    // supply what differs. The first fills the operation slot, the second makes the class object
    // for the camera found.
    return Flat::createRecord<IUserSetControl>(
        arg, pp, messages, [](TestRecord* r) { r->probe = &probe; },
        [](CSystem& system, TSharedPtr<ICamera> const& camera) { return system.createUserSetControl(camera); },
        __FILE__, "createTest", __LINE__);
}

// A camera without hardware. It grants control access and refuses other permissions, and it counts
// each connect call that reaches it, so a test can tell a refusal by the camera from one made
// before the camera was asked.
class FakeCamera : public ICamera {
public:
    explicit FakeCamera(std::string key) : m_key(std::move(key)) {}
    ~FakeCamera() override {}
    CInternalCamera::ECameraType getType() override { return CInternalCamera::cameraUsb3; }
    char const* getName() override { return "fake"; }
    char const* getKey() override { return m_key.c_str(); }
    bool connect(CInternalCamera::ECameraAccessPermission p) override
    {
        ++connects;
        // The comparison is stored and returned in one step, so a refused permission also marks a
        // connected camera as not connected.
        return m_connected = p == CInternalCamera::accessControl;
    }
    // The assignment yields false and the negation turns it into success, whether or not the
    // camera was connected.
    bool disConnect() override { return !(m_connected = false); }
    bool isConnected() override { return m_connected; }
    char const* getInterfaceName() override { return "if0"; }
    int getInterfaceType() override { return 1; }
    bool downLoadGenIVozXML(char const*) override { return false; }
    Corvane::Vedov::UInt64 readUserPrivateData(void*, Corvane::Vedov::UInt64) override { return 0; }
    Corvane::Vedov::UInt64 writeUserPrivateData(void const*, Corvane::Vedov::UInt64) override { return 0; }

    int connects = 0;

private:
    std::string m_key;
    bool m_connected = false;
};

// New camera objects are made on each call, even for keys used before. A table that keeps
// something across two such lists must therefore match by key, not by object address.
TVector<TSharedPtr<ICamera>> camerasOf(std::vector<std::string> const& keys)
{
    TVector<TSharedPtr<ICamera>> list;
    for (auto const& key : keys)
        list.push_back(TSharedPtr<ICamera>(new FakeCamera(key)));
    return list;
}

std::string keyAt(GENIVOZ_Camera* records, std::uint32_t i)
{
    // The key is asked through the record's own slot, as a C caller would. A null answer becomes a
    // marker, because a std::string must not be built from a null pointer.
    char const* key = records[i].getKey(&records[i]);
    return key ? key : "<null>";
}

// A record with one working slot, the key. Creating a control over it looks up a key that no
// listed camera has, so the control exists but has no camera behind it. The other slots are null
// and must not be called. The caller keeps the returned record in a variable whose address goes
// into the argument.
GENIVOZ_Camera noCamera()
{
    GENIVOZ_Camera record;
    std::memset(&record, 0, sizeof record);
    record.getKey = [](GENIVOZ_Camera*) -> char const* { return "no such camera"; };
    return record;
}

}  // namespace

TEST(FlatRecord, CountsFromOneAndTheLastReleaseFrees)
{
    GENIVOZ_Camera camera = noCamera();
    TestArg arg = {&camera};
    TestRecord* record = nullptr;
    ASSERT_EQ(createTest(&arg, &record), 0);
    // A key that names no camera still gives a record with a class object.
    EXPECT_EQ(record->probe(record), 1);
    // The count runs 1, 2, 1. probe shows it, while addRef and release themselves answer 0 for
    // success rather than the new count.
    EXPECT_EQ(record->addRef(record), 0);
    EXPECT_EQ(record->probe(record), 2);
    EXPECT_EQ(record->release(record), 0);
    EXPECT_EQ(record->probe(record), 1);

    TestRecord* other = nullptr;
    ASSERT_EQ(createTest(&arg, &other), 0);
    // A second creation over the same camera gives a record and a body of its own, so releasing
    // the first leaves the second's count at 1.
    EXPECT_NE(other, record);
    EXPECT_NE(other->priv, record->priv);
    // ASan answers a use or a second free of the freed record.
    EXPECT_EQ(record->release(record), 0);
    EXPECT_EQ(other->probe(other), 1);
    EXPECT_EQ(other->release(other), 0);
}

TEST(FlatRecord, NullArgumentsTouchNothingAndAreLogged)
{
    GENIVOZ_Camera camera = noCamera();
    TestArg arg = {&camera};
    // A made-up address that is compared but not dereferenced. If a refused creation wrote to the
    // result pointer, even a null, the comparison would show it.
    TestRecord* const untouched = reinterpret_cast<TestRecord*>(0x1234);
    TestRecord* record = untouched;
    LogLines log(2);
    EXPECT_EQ(createTest(nullptr, &record), -1);
    EXPECT_EQ(record, untouched);
    EXPECT_EQ(createTest(&arg, nullptr), -1);
    EXPECT_TRUE(log.contains("flat_test.cpp(createTest["));
    // One creator message serves two refusals; the text added behind it tells which of the two
    // arguments was null.
    EXPECT_TRUE(log.contains("]),  pArg or ppTest is null. pArg is NULL.\n"));
    EXPECT_TRUE(log.contains("]),  pArg or ppTest is null. the result pointer is NULL.\n"));

    // A record whose body is gone: both counts refuse it.
    TestRecord empty = {};
    // The count functions are templates over the object type and take a record type of their own,
    // so their addresses are cast to fit this slot. That works because the leading slots of the
    // records have the same layout.
    empty.addRef = reinterpret_cast<std::int32_t (*)(TestRecord*)>(&Flat::addRefRecord<IUserSetControl>);
    empty.release = reinterpret_cast<std::int32_t (*)(TestRecord*)>(&Flat::releaseRecord<IUserSetControl>);
    log.clear();
    EXPECT_EQ(empty.addRef(&empty), -1);
    EXPECT_EQ(empty.release(&empty), -1);
    EXPECT_EQ(Flat::addRefRecord<IUserSetControl>(nullptr), -1);
    // Three refused calls, three lines: two on the record without a body and one on a null record.
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_TRUE(log.contains("]),  input param is invalid. thiz has no body.\n"));
}

TEST(FlatRecord, RacingReleasesOfTheLastTwoReferencesFreeOnce)
{
    GENIVOZ_Camera camera = noCamera();
    TestArg arg = {&camera};
    // One round may run the two releases one after the other by chance; 200 rounds give them many
    // chances to overlap. The count is 2 when the threads start, so exactly one of them must bring
    // it to 0 and free the record.
    for (int round = 0; round < 200; ++round) {
        TestRecord* record = nullptr;
        ASSERT_EQ(createTest(&arg, &record), 0);
        record->addRef(record);
        // The pointer is captured by value. Both threads are joined before the round ends, so no
        // release of this round runs into the next.
        std::thread a([record] { record->release(record); });
        std::thread b([record] { record->release(record); });
        a.join();
        b.join();
    }
}

TEST(FlatCameras, ListsAtMostTheArrayAndKeepsBodiesByKey)
{
    std::unique_ptr<Flat::CameraTable> table(new Flat::CameraTable);
    std::vector<std::string> keys;
    // Keys cam0 to cam100 are 101 cameras for an array of 100: the last index kept is 99, and
    // cam100 must be neither counted nor found.
    for (int i = 0; i < 101; ++i)
        keys.push_back("cam" + std::to_string(i));
    // ASan answers a write past the array, which ends the table's object.
    EXPECT_EQ(table->update(camerasOf(keys)), 100u);
    EXPECT_EQ(table->count(), 100u);
    EXPECT_EQ(keyAt(table->records(), 99), "cam99");
    EXPECT_EQ(table->find("cam100"), nullptr);

    {
        // Guard bytes behind the object catch the same write where no
        // sanitizer watches (under Wine).
        std::vector<unsigned char> storage(sizeof(Flat::CameraTable) + 64 + alignof(Flat::CameraTable));
        void* place = storage.data();
        std::size_t room = storage.size();
        // std::align moves place up to the next suitable address, or gives null when the room is
        // too small. The guard address is therefore computed after this call and not from
        // storage.data().
        ASSERT_TRUE(std::align(alignof(Flat::CameraTable), sizeof(Flat::CameraTable) + 64, place, room));
        unsigned char* guard = static_cast<unsigned char*>(place) + sizeof(Flat::CameraTable);
        std::memset(guard, 0xA5, 64);
        // Built inside the byte buffer, so its destructor is called by hand below; the vector
        // frees the memory. The guard is read after the destructor, which covers writes made while
        // the table is taken down too.
        Flat::CameraTable* guarded = new (place) Flat::CameraTable;
        EXPECT_EQ(guarded->update(camerasOf(keys)), 100u);
        guarded->~CameraTable();
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(guard[i], 0xA5) << "guard byte " << i;
    }

    // The array does not move between updates: this pointer is taken once and used through all the
    // lists that follow, as a C caller may hold on to it.
    GENIVOZ_Camera* records = table->records();
    EXPECT_EQ(table->update(camerasOf({"a", "b", "c"})), 3u);
    // The next update brings a new camera object under the same key b, yet the body must be the
    // same one. That is what keeps records and connections usable when a program discovers again.
    void* bodyOfB = records[1].priv;
    EXPECT_EQ(table->update(camerasOf({"a", "b", "c"})), 3u);
    EXPECT_EQ(records[1].priv, bodyOfB);
    EXPECT_EQ(table->find("c"), &records[2]);

    // c goes, b moves up: the first records describe the new list, b keeps
    // its body, and a record behind the count that held a vanished camera
    // now fails instead of reaching a freed body.
    EXPECT_EQ(table->update(camerasOf({"b", "d"})), 2u);
    EXPECT_EQ(keyAt(records, 0), "b");
    EXPECT_EQ(keyAt(records, 1), "d");
    EXPECT_EQ(records[0].priv, bodyOfB);
    EXPECT_EQ(table->find("c"), nullptr);
    LogLines log(2);
    // Index 2 held camera c and lies behind the new count of 2. The record can still be called,
    // but its body is gone, so it answers -1 and logs the reason.
    EXPECT_EQ(records[2].getType(&records[2]), -1);
    EXPECT_TRUE(log.contains("]),  pCameraBody is null.\n"));

    // An empty list empties the table as well, so the key b no longer leads to a record.
    EXPECT_EQ(table->update(camerasOf({})), 0u);
    EXPECT_EQ(table->find("b"), nullptr);
}

TEST(FlatCameras, OperationsForwardAndFailOnNullRecords)
{
    std::unique_ptr<Flat::CameraTable> table(new Flat::CameraTable);
    ASSERT_EQ(table->update(camerasOf({"k1"})), 1u);
    GENIVOZ_Camera* cam = &table->records()[0];
    // 1 is the number of cameraUsb3, the type the fake reports.
    EXPECT_EQ(cam->getType(cam), 1);
    EXPECT_STREQ(cam->getName(cam), "fake");
    EXPECT_STREQ(cam->getInterfaceName(cam), "if0");
    EXPECT_EQ(cam->getInterfaceType(cam), 1);
    EXPECT_EQ(cam->isConnected(cam), -1);
    // Exclusive access is a permission the interface knows, so this call does reach the camera,
    // and it is the fake that refuses it. Values the interface does not know are stopped earlier
    // and have their own test.
    EXPECT_EQ(cam->connect(cam, GENIVOZ_accessExclusive), -1);
    EXPECT_EQ(cam->connect(cam, GENIVOZ_accessControl), 0);
    EXPECT_EQ(cam->isConnected(cam), 0);
    EXPECT_EQ(cam->disConnect(cam), 0);
    EXPECT_EQ(cam->addRef(cam), 0);
    EXPECT_EQ(cam->release(cam), 0);

    // A copy keeps the working operation slots and loses just the body, which separates the
    // refusal for a missing body from the one for a null record.
    GENIVOZ_Camera empty = *cam;
    empty.priv = nullptr;
    struct Case {
        char const* what;
        bool failed;
        char const* message;
    };
    LogLines log(2);
    // The calls are made while this array is initialised. The elements of a braced list are
    // evaluated from left to right, so the log lines arrive in the order of the rows, and the loop
    // can compare line i with row i.
    Case const cases[] = {
        {"getType", cam->getType(nullptr) == -1, "thiz is null."},
        {"getName", cam->getName(nullptr) == nullptr, "thiz is null."},
        {"getKey", cam->getKey(&empty) == nullptr, "pCameraBody is null."},
        {"connect", cam->connect(&empty, 0) == -1, "pCameraBody is nullptr."},
        {"isConnected", cam->isConnected(&empty) == -1, "pCameraBody is null."},
        {"getInterfaceType", cam->getInterfaceType(&empty) == -1, "pCameraBody is null."},
        {"downLoadGenIVozXML", cam->downLoadGenIVozXML(cam, nullptr) == -1,
         "input param is invalid. fileName is NULL."},
    };
    std::vector<std::string> const lines = log.lines();
    // Fatal, because the loop below uses the number of lines as an index into cases. It also
    // proves that each failed call wrote one line.
    ASSERT_EQ(lines.size(), sizeof cases / sizeof cases[0]);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(cases[i].failed) << cases[i].what;
        EXPECT_NE(lines[i].find(std::string("CSystem.cpp(") + cases[i].what + "["), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(std::string("]),  ") + cases[i].message + "\n"), std::string::npos) << lines[i];
    }
}

// Values outside the interface's enumerations are refused before anything
// reaches the camera, and a C caller learns why from the last error.
TEST(FlatCameras, OutOfEnumerationValuesRefusedWithTheirLastError)
{
    std::unique_ptr<Flat::CameraTable> table(new Flat::CameraTable);
    TVector<TSharedPtr<ICamera>> list = camerasOf({"k1"});
    // The raw pointer stays usable because list keeps a reference to the camera for the whole
    // test.
    FakeCamera* fake = static_cast<FakeCamera*>(list[0].get());
    ASSERT_EQ(table->update(list), 1u);
    GENIVOZ_Camera* cam = &table->records()[0];

    char text[256];
    // The first value outside the enumeration, one further away, and the largest 32-bit number,
    // which the text has to print as unsigned.
    for (std::uint32_t permission : {3u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(permission);
        EXPECT_EQ(cam->connect(cam, permission), -1);
        // Still 0: the value was refused before the camera's own connect was reached.
        EXPECT_EQ(fake->connects, 0);
        EXPECT_EQ(cam->isConnected(cam), -1);
        EXPECT_EQ(GENIVOZ_getLastError(text, sizeof text), 0x10000004u);
        EXPECT_NE(std::string(text).find("access permission " + std::to_string(permission) + " is none of"),
                  std::string::npos)
            << text;
    }
    // A permitted value on the same record goes through and raises the counter to 1, so the
    // refusals above were not caused by a table that forwards nothing.
    EXPECT_EQ(cam->connect(cam, GENIVOZ_accessControl), 0);
    EXPECT_EQ(fake->connects, 1);

    GENIVOZ_Camera camera = noCamera();
    GENIVOZ_StreamSourceArg arg = {&camera, 0};
    GENIVOZ_StreamSource* source = nullptr;
    ASSERT_EQ(GENIVOZ_createStreamSource(&arg, &source), 0);
    // This source has no camera behind it, yet the text must name the strategy: the range of the
    // arguments is checked first.
    EXPECT_EQ(source->startGrabbing(source, 0, 3), -1);
    EXPECT_EQ(GENIVOZ_getLastError(text, sizeof text), 0x10000004u);
    EXPECT_NE(std::string(text).find("startGrabbing: grab strategy 3 is none of"), std::string::npos) << text;

    // The text is cut to the caller's buffer and always ends; no buffer
    // still gives the code.
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(GENIVOZ_getLastError(small, sizeof small), 0x10000004u);
    // Seven characters and the terminator fill the 8 bytes. The buffer was filled with x before,
    // so a missing terminator would show in the comparison.
    EXPECT_EQ(std::string(small), "startGr");
    EXPECT_EQ(GENIVOZ_getLastError(nullptr, 0), 0x10000004u);
    // With size 0 the buffer must not be written, yet the code is returned. Reading the error does
    // not clear it, as these repeated reads show.
    EXPECT_EQ(GENIVOZ_getLastError(small, 0), 0x10000004u);
    EXPECT_EQ(source->isGrabbing(source), -1);
    EXPECT_EQ(source->release(source), 0);
}

TEST(FlatSystem, OneRecordAndNullArgumentsRefused)
{
    GENIVOZ_System* first = nullptr;
    GENIVOZ_System* second = nullptr;
    ASSERT_EQ(GENIVOZ_getSystemInstance(&first), 0);
    ASSERT_EQ(GENIVOZ_getSystemInstance(&second), 0);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first->getVersion(first), CSystem::getInstance().getVersion());

    LogLines log(2);
    GENIVOZ_Camera* list = nullptr;
    // A value that a refused discovery must leave as it is; list stays null for the same reason.
    // Both are checked after the calls below.
    std::uint32_t count = 7;
    EXPECT_EQ(GENIVOZ_getSystemInstance(nullptr), -1);
    EXPECT_EQ(first->discovery(first, &list, nullptr, GENIVOZ_typeGigE), -1);
    // With the list pointer null there is nowhere to put the array, so the count that could be
    // written must not be written either.
    EXPECT_EQ(first->discovery(first, nullptr, &count, GENIVOZ_typeGigE), -1);
    EXPECT_EQ(first->getCamera(first, nullptr), nullptr);
    EXPECT_EQ(first->getVersion(nullptr), nullptr);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(log.contains("]),  ppSystem is null.\n"));
    EXPECT_TRUE(log.contains("(discovery["));
    EXPECT_TRUE(log.contains("]),  thiz is null.\n"));
}

namespace {

std::string env(char const* name)
{
    // getenv gives null for a variable that is not set. It is turned into an empty text here, so
    // unset and empty are treated alike.
    char const* value = std::getenv(name);
    return value ? value : "";
}

// Node records over gvcamsim's features, through the SDK's own system.
class FlatPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so the tests of this fixture report
        // as skipped on a machine without the simulator.
        if (env("GVCAMSIM_IP").empty())
            GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
        TVector<TSharedPtr<ICamera>> cameras;
        ASSERT_TRUE(CSystem::getInstance().discovery(cameras, CSystem::typeGigE));
        // The loop does not stop at a match, so with several GigE cameras the last one in the list
        // is used.
        for (TSharedPtr<ICamera> const* c = cameras.begin(); c != cameras.end(); ++c) {
            if ((*c)->getType() == CInternalCamera::cameraGigE)
                cam = *c;
        }
        ASSERT_TRUE(cam);
        ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
    }
    // GoogleTest calls TearDown after a skipped or failed SetUp too, when no camera may have been
    // chosen, hence the test of cam.
    void TearDown() override
    {
        if (cam)
            cam->disConnect();
    }

    TSharedPtr<ICamera> cam;
};

// A null camera pointer with static lifetime. Nodes built over it can be made and put into records
// without a device, and their operations then fail.
TSharedPtr<ICamera> const kNoCamera;

// Filling writes slots 0 to the last operation and not one byte behind.
template <class Record, class Node>
void expectFillKeepsReserved(Node* node, std::size_t operationsEnd)
{
    Record record;
    // The whole record is filled with a pattern first, so each byte from operationsEnd on must
    // still hold 0xA5 after filling. A write into the reserved part would break callers that rely
    // on the published layout.
    std::memset(&record, 0xA5, sizeof record);
    Flat::fillNodeRecord(&record, node);
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(&record);
    for (std::size_t i = operationsEnd; i < sizeof record; ++i)
        ASSERT_EQ(bytes[i], 0xA5) << "byte " << i;
    // The record holds the node's own address and makes no copy, so the node object has to outlive
    // the record. Counting references on such a record just answers success.
    EXPECT_EQ(record.priv, node);
    EXPECT_EQ(record.addRef(&record), 0);
    EXPECT_EQ(record.release(&record), 0);
}

}  // namespace

TEST(FlatNodes, RecordsHaveTheirSizesAndLeaveTheReservedBytes)
{
    TSharedPtr<ICamera> const& cam = kNoCamera;
    CIntNode width(cam, "Width");
    CDoubleNode ratio(cam, "Ratio");
    CEnumNode mode(cam, "Mode");
    CBoolNode flag(cam, "Flag");
    CCmdNode reset(cam, "Reset");
    CStringNode label(cam, "Label");
    static_assert(sizeof(GENIVOZ_IntNode) == 160 && sizeof(GENIVOZ_DoubleNode) == 160 &&
                      sizeof(GENIVOZ_EnumNode) == 160,
                  "160-byte node records");
    static_assert(sizeof(GENIVOZ_BoolNode) == 152 && sizeof(GENIVOZ_CmdNode) == 152 &&
                      sizeof(GENIVOZ_StringNode) == 152,
                  "152-byte node records");
    // The second number is where the operations end. An integer node has the body, two counts and
    // five operations, 8 slots or 64 bytes; an enumeration has 7 slots (56), boolean and string
    // nodes have 6 (48), a command has 5 (40).
    expectFillKeepsReserved<GENIVOZ_IntNode>(&width, 64);
    expectFillKeepsReserved<GENIVOZ_DoubleNode>(&ratio, 64);
    expectFillKeepsReserved<GENIVOZ_EnumNode>(&mode, 56);
    expectFillKeepsReserved<GENIVOZ_BoolNode>(&flag, 48);
    expectFillKeepsReserved<GENIVOZ_CmdNode>(&reset, 40);
    expectFillKeepsReserved<GENIVOZ_StringNode>(&label, 48);
}

TEST_F(FlatPeer, NumbersAndBooleansThroughTheirRecords)
{
    CIntNode width(cam, "Width");
    GENIVOZ_IntNode w;
    Flat::fillNodeRecord(&w, &width);
    std::int64_t value = 0, low = 0, high = 0;
    // Through a record 0 means success, and the value itself comes back through the pointer.
    EXPECT_EQ(w.setValue(&w, 256), 0);
    ASSERT_EQ(w.getValue(&w, &value), 0);
    EXPECT_EQ(value, 256);
    EXPECT_EQ(w.getMinVal(&w, &low), 0);
    EXPECT_EQ(w.getMaxVal(&w, &high), 0);
    EXPECT_LT(low, high);
    EXPECT_EQ(w.isValid(&w), 0);

    CDoubleNode gamma(cam, "Gamma");
    GENIVOZ_DoubleNode g;
    Flat::fillNodeRecord(&g, &gamma);
    double lowest = 0, highest = 0, real = 0;
    ASSERT_EQ(g.getMinVal(&g, &lowest), 0);
    ASSERT_EQ(g.getMaxVal(&g, &highest), 0);
    // The upper bound is itself a permitted value: it is written and has to come back unchanged.
    EXPECT_EQ(g.setValue(&g, highest), 0);
    EXPECT_EQ(g.getValue(&g, &real), 0);
    EXPECT_DOUBLE_EQ(real, highest);

    CBoolNode reverse(cam, "ReverseX");
    GENIVOZ_BoolNode f;
    Flat::fillNodeRecord(&f, &reverse);
    // 7 is neither of the two results, so a getter that wrote nothing would be noticed. Writing 2
    // must read back as 1: a number other than 0 counts as true and is normalised on the way.
    std::uint32_t truth = 7;
    EXPECT_EQ(f.setValue(&f, 2), 0);
    EXPECT_EQ(f.getValue(&f, &truth), 0);
    EXPECT_EQ(truth, 1u);
    EXPECT_EQ(f.setValue(&f, 0), 0);
    EXPECT_EQ(f.getValue(&f, &truth), 0);
    EXPECT_EQ(truth, 0u);
}

TEST_F(FlatPeer, TextsGoOutWholeWithoutTerminator)
{
    CEnumNode sets(cam, "UserSetSelector");
    GENIVOZ_EnumNode m;
    Flat::fillNodeRecord(&m, &sets);
    ASSERT_EQ(m.setValueBySymbol(&m, "UserSet1"), 0);
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    // UserSet1 has 8 characters, so a size of 8 is just enough. No terminator is written, and the
    // ninth byte is still the # put there before.
    std::uint32_t count = 8;
    ASSERT_EQ(m.getValueSymbol(&m, buffer, &count), 0);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(std::string(buffer, 9), "UserSet1#");

    std::memset(buffer, '#', sizeof buffer);
    // One byte less than the text needs: the call fails as a whole and does not deliver a cut
    // text.
    count = 7;
    {
        LogLines log(2);
        EXPECT_EQ(m.getValueSymbol(&m, buffer, &count), -1);
        EXPECT_TRUE(log.contains("]),  lenth is not enough. pMaxCnt = 7.\n"));
    }
    // The buffer as it was, the count the length needed.
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(buffer[0], '#');

    // The buffers start as zeros, so what is written into them ends as a C string. The list needs
    // one buffer for each symbol the feature has, three here, and the 99 has to be replaced by
    // that number.
    char a[16] = {}, b[16] = {}, c[16] = {};
    char* list[] = {a, b, c};
    count = 99;
    ASSERT_EQ(m.getEnumSymbolList(&m, list, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(a, "Default");
    EXPECT_STREQ(b, "UserSet1");
    EXPECT_STREQ(c, "UserSet2");
    // Puts the selector back, because the camera keeps its settings after this test.
    EXPECT_EQ(m.setValueBySymbol(&m, "Default"), 0);

    CStringNode vendor(cam, "DeviceVendorName");
    GENIVOZ_StringNode s;
    Flat::fillNodeRecord(&s, &vendor);
    CString expected;
    ASSERT_TRUE(vendor.getValue(expected));
    std::size_t const length = std::strlen(expected.c_str());
    // Strictly less, so that at least one # stays behind the text to show that no terminator was
    // written.
    ASSERT_LT(length, sizeof buffer);
    std::memset(buffer, '#', sizeof buffer);
    count = sizeof buffer;
    ASSERT_EQ(s.getValue(&s, buffer, &count), 0);
    EXPECT_EQ(count, length);
    EXPECT_EQ(std::string(buffer, length + 1), std::string(expected.c_str()) + "#");

    CCmdNode stop(cam, "AcquisitionStop");
    GENIVOZ_CmdNode x;
    Flat::fillNodeRecord(&x, &stop);
    EXPECT_EQ(x.execute(&x), 0);
    EXPECT_EQ(x.isValid(&x), 0);
}

// Every call of the function interface that succeeds leaves 0 as the last
// error, whatever an earlier call left behind; questions that answer yes
// or no leave it as it was.
// Features by name over gvcamsim: each row a call, its result, the code it
// leaves and what its text names.
TEST_F(FlatPeer, FeaturesByName)
{
    GENIVOZ_System* system = nullptr;
    GENIVOZ_Camera* list = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(GENIVOZ_getSystemInstance(&system), 0);
    ASSERT_EQ(system->discovery(system, &list, &count, GENIVOZ_typeGigE), 0);
    std::string const key = cam->getKey();
    // The flat record is found by the key of the camera the fixture connected through the classes,
    // so the calls below act on a connected camera without connecting through the record.
    GENIVOZ_Camera* camera = system->getCamera(system, key.c_str());
    ASSERT_NE(camera, nullptr);
    std::int64_t value = 0, low = 0, high = 0, step = 0;
    double real = 0, lowest = 0, highest = 0;
    std::uint32_t flag = 7, access = 0, size = 0;
    char text[64];
    // A row holds its call as a function, so nothing runs until the loop reaches it. The rows
    // share the variables above and depend on their order: one that reads the bounds comes before
    // the one that steps outside them.
    struct Case {
        char const* what;
        std::function<std::int32_t()> call;
        std::int32_t result;
        std::uint32_t code;
        char const* names;
    } const cases[] = {
        {"set an integer", [&] { return GENIVOZ_setIntFeature(camera, "Width", 256); }, 0, 0, ""},
        {"read it back", [&] { return GENIVOZ_getIntFeature(camera, "Width", &value) == 0 && value == 256 ? 0 : -1; },
         0, 0, ""},
        {"bounds and increment",
         [&] {
             // Leaves high and step for the next row, which writes high + step, the first value
             // above the range that still fits the increment. It is thus refused for its range.
             return GENIVOZ_getIntFeatureBounds(camera, "Width", &low, &high) == 0 &&
                            GENIVOZ_getIntFeatureIncrement(camera, "Width", &step) == 0 && low < high && step > 0
                        ? 0
                        : -1;
         },
         0, 0, ""},
        {"outside the bounds", [&] { return GENIVOZ_setIntFeature(camera, "Width", high + step); }, -1, 0x10000004,
         "GENIVOZ_setIntFeature: value("},
        {"a float as an integer", [&] { return GENIVOZ_getIntFeature(camera, "ExposureTime", &value); }, -1, 0x10000007,
         "GENIVOZ_getIntFeature: feature(ExposureTime) is a floating-point feature, not an integer one."},
        {"no such feature", [&] { return GENIVOZ_getFloatFeature(camera, "NoSuchFeature", &real); }, -1, 0x10000007,
         "GENIVOZ_getFloatFeature of feature(NoSuchFeature)"},
        {"a float",
         [&] {
             return GENIVOZ_getFloatFeatureBounds(camera, "ExposureTime", &lowest, &highest) == 0 &&
                            GENIVOZ_setFloatFeature(camera, "ExposureTime", 5000.0) == 0 &&
                            GENIVOZ_getFloatFeature(camera, "ExposureTime", &real) == 0 && lowest < highest
                        ? 0
                        : -1;
         },
         0, 0, ""},
        {"an enumeration",
         [&] {
             // The size goes in as room and comes out as length, so it is set again before each
             // use. text has not been cleared, so comparing it as a C string needs a terminator
             // from this getter, unlike the texts of the node records.
             size = sizeof text;
             return GENIVOZ_setEnumFeature(camera, "PixelFormat", "Mono8") == 0 &&
                            GENIVOZ_getEnumFeature(camera, "PixelFormat", text, &size) == 0 &&
                            std::string(text) == "Mono8" && size == 5
                        ? 0
                        : -1;
         },
         0, 0, ""},
        {"a text too long for its buffer",
         [&] {
             // Two bytes cannot hold the vendor name, and the text of the error must repeat the
             // size that was offered.
             size = 2;
             return GENIVOZ_getStringFeature(camera, "DeviceVendorName", text, &size);
         },
         -1, 0x10000004, "pMaxCnt(2) is too small"},
        {"a text",
         [&] {
             size = sizeof text;
             return GENIVOZ_getStringFeature(camera, "DeviceVendorName", text, &size) == 0 && size == std::strlen(text)
                        ? 0
                        : -1;
         },
         0, 0, ""},
        {"a boolean",
         [&] {
             // Writes 2, expects 1 back, and then returns the feature to 0 so that the camera's
             // images are left as they were.
             return GENIVOZ_setBoolFeature(camera, "ReverseX", 2) == 0 &&
                            GENIVOZ_getBoolFeature(camera, "ReverseX", &flag) == 0 && flag == 1 &&
                            GENIVOZ_setBoolFeature(camera, "ReverseX", 0) == 0
                        ? 0
                        : -1;
         },
         0, 0, ""},
        {"a command", [&] { return GENIVOZ_executeCommandFeature(camera, "TriggerSoftware"); }, 0, 0, ""},
        {"access read-write",
         [&] {
             // Compared for equality, not for a set bit, so a further flag would fail the row as
             // well.
             return GENIVOZ_getFeatureAccess(camera, "Width", &access) == 0 &&
                            access == (GENIVOZ_featureReadable | GENIVOZ_featureWriteable)
                        ? 0
                        : -1;
         },
         0, 0, ""},
        {"access read-only",
         [&] {
             // Equality matters here too: a write flag next to the read flag would be an error for
             // this feature.
             return GENIVOZ_getFeatureAccess(camera, "DeviceVendorName", &access) == 0 &&
                            access == GENIVOZ_featureReadable
                        ? 0
                        : -1;
         },
         0, 0, ""},
        {"a null camera", [&] { return GENIVOZ_getIntFeature(nullptr, "Width", &value); }, -1, 0x1000000C, "pCamera"},
        {"a null name", [&] { return GENIVOZ_setIntFeature(camera, nullptr, 1); }, -1, 0x10000004, "pName"},
        {"a null result", [&] { return GENIVOZ_getIntFeature(camera, "Width", nullptr); }, -1, 0x10000004, "pVal"},
        {"disconnected",
         [&] {
             // Has to be the last row, since the rows before it need the connection. The fixture
             // disconnects once more in TearDown.
             cam->disConnect();
             return GENIVOZ_getIntFeature(camera, "Width", &value);
         },
         -1, 0x1000000D, "GENIVOZ_getIntFeature of feature(Width): the camera is not connected"},
    };
    for (auto const& c : cases) {
        // An old failure is planted before each call. A successful call must replace it with 0,
        // and a failing one with its own code. The null-camera row expects the very code planted
        // here, so for that row it is the text that proves a new error.
        Corvane::Vedov::setLastError(0x1000000C);
        EXPECT_EQ(c.call(), c.result) << c.what;
        char message[512] = {};
        EXPECT_EQ(GENIVOZ_getLastError(message, sizeof message), c.code) << c.what;
        if (c.code != 0) {
            EXPECT_NE(std::string(message).find(c.names), std::string::npos) << c.what << ": " << message;
        }
    }
}

// What a programmer met through the flat interface, one row each over
// gvcamsim: the result, the code and what the text names.
TEST_F(FlatPeer, AnswersAProgrammerReliesOn)
{
    GENIVOZ_System* system = nullptr;
    GENIVOZ_Camera* list = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(GENIVOZ_getSystemInstance(&system), 0);
    ASSERT_EQ(system->discovery(system, &list, &count, GENIVOZ_typeGigE), 0);
    std::string const key = cam->getKey();
    GENIVOZ_Camera* camera = system->getCamera(system, key.c_str());
    ASSERT_NE(camera, nullptr);
    GENIVOZ_StreamSourceArg streamArg = {camera, 0};
    GENIVOZ_StreamSource* first = nullptr;
    GENIVOZ_StreamSource* second = nullptr;
    // Two sources over the same camera and the same channel 0, so that one can hold the channel
    // while the other tries to open it.
    ASSERT_EQ(GENIVOZ_createStreamSource(&streamArg, &first), 0);
    ASSERT_EQ(GENIVOZ_createStreamSource(&streamArg, &second), 0);
    GENIVOZ_EventSubscribeArg eventArg = {camera};
    GENIVOZ_EventSubscribe* events = nullptr;
    GENIVOZ_EventSubscribe* others = nullptr;
    ASSERT_EQ(GENIVOZ_createEventSubscribe(&eventArg, &events), 0);
    ASSERT_EQ(GENIVOZ_createEventSubscribe(&eventArg, &others), 0);
    // The callback receives a reference on the frame and has to give it back, even though it does
    // nothing with the image.
    GENIVOZ_FrameProc const frames = [](GENIVOZ_Frame* frame) { frame->release(frame); };
    GENIVOZ_ConnectArgProc const links = [](GENIVOZ_ConnectArg const*) {};
    // The rows tell one story and cannot be reordered: the second source is refused because the
    // first is grabbing, and a callback can be detached from the first source only after the row
    // that attaches it there.
    struct Case {
        char const* what;
        std::function<std::int32_t()> call;
        std::int32_t result;
        std::uint32_t code;
        char const* names;
    } const cases[] = {
        {"connected: yes is 0", [&] { return camera->isConnected(camera); }, 0, 0x1000000C, ""},
        {"stop of a source never started", [&] { return first->stopGrabbing(first); }, 0, 0, ""},
        {"a start", [&] { return first->startGrabbing(first, 0, 0); }, 0, 0, ""},
        {"a second source of the grabbed channel", [&] { return second->startGrabbing(second, 0, 0); }, -1, 0x1000000D,
         "stream channel(0) of the camera is open already"},
        {"grabbing: yes is 0", [&] { return first->isGrabbing(first); }, 0, 0x1000000C, ""},
        {"not grabbing: no is -1", [&] { return second->isGrabbing(second); }, -1, 0x1000000C, ""},
        {"the stop", [&] { return first->stopGrabbing(first); }, 0, 0, ""},
        {"a second stop", [&] { return first->stopGrabbing(first); }, 0, 0, ""},
        {"a null frame callback", [&] { return first->attachGrabbing(first, nullptr); }, -1, 0x10000004, "proc"},
        {"detaching a null callback", [&] { return first->detachGrabbing(first, nullptr); }, -1, 0x10000004, "proc"},
        {"detaching a callback never attached", [&] { return first->detachGrabbing(first, frames); }, -1, 0x1000000D,
         "proc"},
        {"attaching it", [&] { return first->attachGrabbing(first, frames); }, 0, 0, ""},
        {"detaching it where it was never attached", [&] { return second->detachGrabbing(second, frames); }, -1,
         0x1000000D, "detachGrabbing"},
        {"detaching it", [&] { return first->detachGrabbing(first, frames); }, 0, 0, ""},
        {"a null event callback", [&] { return events->subscribeConnectArgs(events, nullptr); }, -1, 0x10000004,
         "proc"},
        {"unsubscribing a null callback", [&] { return events->unsubscribeConnectArgs(events, nullptr); }, -1,
         0x10000004, "proc"},
        {"subscribing", [&] { return events->subscribeConnectArgs(events, links); }, 0, 0, ""},
        {"unsubscribing where it was never subscribed", [&] { return others->unsubscribeConnectArgs(others, links); },
         -1, 0x1000000D, "proc was not subscribed through this record"},
        {"unsubscribing", [&] { return events->unsubscribeConnectArgs(events, links); }, 0, 0, ""},
    };
    for (auto const& c : cases) {
        // Rows that expect 0x1000000C with no text are the yes-or-no questions, which must leave
        // this planted error in place. Successful operations clear it to 0, stopping a source that
        // was not started included.
        Corvane::Vedov::setLastError(0x1000000C);
        EXPECT_EQ(c.call(), c.result) << c.what;
        char message[512] = {};
        EXPECT_EQ(GENIVOZ_getLastError(message, sizeof message), c.code) << c.what << ": " << message;
        // Rows without a text to look for skip this comparison, as a question leaves behind
        // whatever was there.
        if (*c.names) {
            EXPECT_NE(std::string(message).find(c.names), std::string::npos) << c.what << ": " << message;
        }
    }
    // The records are released by hand, as a C program has to do it, and each of these releases is
    // the last one for its record.
    EXPECT_EQ(others->release(others), 0);
    EXPECT_EQ(events->release(events), 0);
    EXPECT_EQ(second->release(second), 0);
    EXPECT_EQ(first->release(first), 0);
}

TEST_F(FlatPeer, SuccessfulCallsLeaveNoEarlierFailure)
{
    GENIVOZ_System* system = nullptr;
    GENIVOZ_Camera* list = nullptr;
    GENIVOZ_Camera* camera = nullptr;
    GENIVOZ_ImageFormatControl* format = nullptr;
    GENIVOZ_AcquisitionControl* acquisition = nullptr;
    GENIVOZ_StreamSource* source = nullptr;
    GENIVOZ_Frame* frame = nullptr;
    GENIVOZ_IntNode width = {};
    GENIVOZ_DoubleNode exposure = {};
    // This node is a local object that the selector record points to, so it has to stay in place
    // until the last row that uses the record.
    CEnumNode sets(cam, "UserSetSelector");
    GENIVOZ_EnumNode selector;
    Flat::fillNodeRecord(&selector, &sets);
    std::uint32_t count = 0;
    std::int64_t value = 0;
    double real = 0;
    char text[64];
    char a[32] = {}, b[32] = {}, c[32] = {}, d[32] = {};
    char* symbols[] = {a, b, c, d};
    std::string const key = cam->getKey();
    // Later rows use the pointers and nodes that earlier rows store, from the system through the
    // camera and its controls to the frame. The names are used in the failure message.
    struct Case {
        char const* call;
        std::function<bool()> run;
    } const cases[] = {
        {"GENIVOZ_getSystemInstance", [&] { return GENIVOZ_getSystemInstance(&system) == 0; }},
        {"getVersion", [&] { return system->getVersion(system) != nullptr; }},
        {"discovery", [&] { return system->discovery(system, &list, &count, GENIVOZ_typeGigE) == 0 && count > 0; }},
        {"getCamera", [&] { return (camera = system->getCamera(system, key.c_str())) != nullptr; }},
        {"getKey", [&] { return camera->getKey(camera) != nullptr; }},
        {"getType", [&] { return camera->getType(camera) >= 0; }},
        {"setValueBySymbol", [&] { return selector.setValueBySymbol(&selector, "Default") == 0; }},
        {"getValueSymbol",
         [&] {
             // The same variable received the number of cameras in an earlier row, so it is set to
             // the size of the buffer before it serves as room for the text.
             count = sizeof text;
             return selector.getValueSymbol(&selector, text, &count) == 0;
         }},
        {"getEnumSymbolList", [&] { return selector.getEnumSymbolList(&selector, symbols, &count) == 0; }},
        {"disConnect", [&] { return camera->disConnect(camera) == 0; }},
        {"connect", [&] { return camera->connect(camera, GENIVOZ_accessControl) == 0; }},
        {"GENIVOZ_createImageFormatControl",
         [&] {
             // The argument is a local of the row; the record made from it is used in later rows,
             // after the argument is gone.
             GENIVOZ_ImageFormatControlArg arg = {camera};
             return GENIVOZ_createImageFormatControl(&arg, &format) == 0;
         }},
        {"width", [&] { return (width = format->width(format)).priv != nullptr; }},
        {"getValue", [&] { return width.getValue(&width, &value) == 0; }},
        {"setValue", [&] { return width.setValue(&width, value) == 0; }},
        {"getMaxVal", [&] { return width.getMaxVal(&width, &value) == 0; }},
        {"GENIVOZ_createAcquisitionControl",
         [&] {
             GENIVOZ_AcquisitionControlArg arg = {camera};
             return GENIVOZ_createAcquisitionControl(&arg, &acquisition) == 0;
         }},
        {"exposureTime", [&] { return (exposure = acquisition->exposureTime(acquisition)).priv != nullptr; }},
        {"getMinVal", [&] { return exposure.getMinVal(&exposure, &real) == 0; }},
        {"GENIVOZ_createStreamSource",
         [&] {
             GENIVOZ_StreamSourceArg arg = {camera, 0};
             return GENIVOZ_createStreamSource(&arg, &source) == 0;
         }},
        {"startGrabbing", [&] { return source->startGrabbing(source, 0, 0) == 0; }},
        {"getFrame", [&] { return source->getFrame(source, &frame, 5000) == 0; }},
        {"frame getImage", [&] { return frame->getImage(frame) != nullptr; }},
        {"frame getImageWidth", [&] { return frame->getImageWidth(frame) > 0; }},
        {"frame release", [&] { return frame->release(frame) == 0; }},
        {"stopGrabbing", [&] { return source->stopGrabbing(source) == 0; }},
        {"source release", [&] { return source->release(source) == 0; }},
    };
    for (auto const& c : cases) {
        // Planted before each row. A call that succeeds without clearing the error would leave
        // this code and fail the comparison with 0 below.
        Corvane::Vedov::setLastError(0x10000007);
        // Fatal, because a failed row may leave a null pointer that the next row would call
        // through.
        ASSERT_TRUE(c.run()) << c.call << ": " << GENIVOZ_getLastError(nullptr, 0);
        EXPECT_EQ(GENIVOZ_getLastError(nullptr, 0), 0u) << c.call;
    }
    // Questions leave the failure that a program may still want to read.
    Corvane::Vedov::setLastError(0x10000007);
    // isConnected and isValid succeed as well, but they do not reset the error, which is why they
    // stand outside the table.
    EXPECT_EQ(camera->isConnected(camera), 0);
    EXPECT_EQ(width.isValid(&width), 0);
    EXPECT_EQ(GENIVOZ_getLastError(nullptr, 0), 0x10000007u);
    // The releases do count as operations: after them the planted failure has been cleared.
    EXPECT_EQ(format->release(format), 0);
    EXPECT_EQ(acquisition->release(acquisition), 0);
    EXPECT_EQ(GENIVOZ_getLastError(nullptr, 0), 0u);
}

TEST(FlatNodes, FailuresAnswerMinusOneWithTheirMessages)
{
    TSharedPtr<ICamera> const& cam = kNoCamera;
    CIntNode width(cam, "Width");
    // Both integer nodes lack a camera; this one serves the rows where the arguments are valid and
    // the node itself has to fail.
    CIntNode missing(cam, "NoSuchFeature");
    CStringNode label(cam, "Label");
    CCmdNode reset(cam, "Reset");
    GENIVOZ_IntNode w, gone;
    GENIVOZ_StringNode s;
    GENIVOZ_CmdNode x;
    Flat::fillNodeRecord(&w, &width);
    Flat::fillNodeRecord(&gone, &missing);
    Flat::fillNodeRecord(&s, &label);
    Flat::fillNodeRecord(&x, &reset);
    std::int64_t value = 0;
    std::uint32_t count = 4;
    struct Case {
        char const* what;
        std::function<std::int32_t()> call;
        char const* message;
    };
    Case const cases[] = {
        {"int getValue, null result", [&] { return w.getValue(&w, nullptr); }, "input param is invalid. pVal is NULL."},
        {"int setValue, null record", [&] { return w.setValue(nullptr, 1); }, "thiz is null."},
        {"no camera isValid", [&] { return gone.isValid(&gone); }, "isValid fail."},
        {"no camera getValue", [&] { return gone.getValue(&gone, &value); }, "getValue fail."},
        {"string getValue, null buffer", [&] { return s.getValue(&s, nullptr, &count); },
         "input param is invalid. pVal is NULL."},
        {"string setValue, null text", [&] { return s.setValue(&s, nullptr); },
         "input param is invalid. pVal is NULL."},
        {"execute, null record", [&] { return x.execute(nullptr); }, "thiz is null."},
        {"execute without a camera", [&] { return x.execute(&x); }, "execute fail."},
    };
    for (auto const& c : cases) {
        // A new collector for each row, so a message written by an earlier row cannot satisfy this
        // one.
        LogLines log(2);
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_TRUE(log.contains(std::string("]),  ") + c.message + "\n")) << c.what;
    }
}

namespace {

// Looks at the whole record, the reserved slots included, and stops at the first byte that is not
// zero.
bool allZero(void const* record, std::size_t size)
{
    unsigned char const* bytes = static_cast<unsigned char const*>(record);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

}  // namespace

TEST(FlatControls, RecordSizesAndCreatorsRefusingNullArguments)
{
    static_assert(sizeof(GENIVOZ_AcquisitionControl) == 192 && sizeof(GENIVOZ_AnalogControl) == 176 &&
                      sizeof(GENIVOZ_DeviceControl) == 144 && sizeof(GENIVOZ_ImageFormatControl) == 168 &&
                      sizeof(GENIVOZ_ISPControl) == 168 && sizeof(GENIVOZ_TransportLayerControl) == 144,
                  "control record sizes");
    // Together with the sizes above, these offsets pin the published layout: a slot inserted
    // before the last operation would move it and stop the build. The plain C client calls
    // triggerSoftware as slot 14, which is byte 112 here.
    static_assert(offsetof(GENIVOZ_AcquisitionControl, triggerSoftware) == 14 * 8 &&
                      offsetof(GENIVOZ_AnalogControl, balanceRatio) == 11 * 8 &&
                      offsetof(GENIVOZ_ImageFormatControl, reverseY) == 9 * 8 &&
                      offsetof(GENIVOZ_ISPControl, saturation) == 9 * 8,
                  "last operation slots");

    GENIVOZ_Camera camera = noCamera();
    GENIVOZ_AnalogControlArg arg = {&camera};
    // Compared and not dereferenced. A refused creation has to leave the caller's pointer at this
    // value.
    GENIVOZ_AnalogControl* const untouched = reinterpret_cast<GENIVOZ_AnalogControl*>(0x10);
    GENIVOZ_AnalogControl* analog = untouched;
    LogLines log(2);
    EXPECT_EQ(GENIVOZ_createAnalogControl(nullptr, &analog), -1);
    EXPECT_EQ(analog, untouched);
    EXPECT_TRUE(log.contains("(GENIVOZ_createAnalogControl["));
    EXPECT_TRUE(log.contains("]),  input param is invalid. pArg is NULL.\n"));
    log.clear();
    EXPECT_EQ(GENIVOZ_createAnalogControl(&arg, nullptr), -1);
    EXPECT_TRUE(log.contains("]),  input ppAnalogControl is null. ppAnalogControl is NULL.\n"));

    struct Case {
        char const* what;
        std::function<std::int32_t()> call;
    };
    // Both arguments are null in these rows, and the message expected below names pArg, so the
    // argument record is checked before the result pointer.
    Case const cases[] = {
        {"acquisition", [] { return GENIVOZ_createAcquisitionControl(nullptr, nullptr); }},
        {"device", [] { return GENIVOZ_createDeviceControl(nullptr, nullptr); }},
        {"image format", [] { return GENIVOZ_createImageFormatControl(nullptr, nullptr); }},
        {"image processing", [] { return GENIVOZ_createISPControl(nullptr, nullptr); }},
        {"transport layer", [] { return GENIVOZ_createTransportLayerControl(nullptr, nullptr); }},
    };
    for (auto const& c : cases) {
        log.clear();
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_TRUE(log.contains("]),  input param is invalid. pArg is NULL.\n")) << c.what;
    }
    // An argument without a camera record gives no record.
    GENIVOZ_ImageFormatControlArg noCameraArg = {nullptr};
    GENIVOZ_ImageFormatControl* unset = reinterpret_cast<GENIVOZ_ImageFormatControl*>(0x1234);
    log.clear();
    EXPECT_EQ(GENIVOZ_createImageFormatControl(&noCameraArg, &unset), -1);
    EXPECT_EQ(unset, reinterpret_cast<GENIVOZ_ImageFormatControl*>(0x1234));
    EXPECT_TRUE(log.contains("]),  camera is NULL. pArg->pCamera is NULL.\n"));
}

TEST(FlatControls, FailedOperationsReturnAllZeroNodeRecords)
{
    GENIVOZ_Camera camera = noCamera();
    GENIVOZ_AcquisitionControlArg arg = {&camera};
    GENIVOZ_AcquisitionControl* acquisition = nullptr;
    ASSERT_EQ(GENIVOZ_createAcquisitionControl(&arg, &acquisition), 0);
    LogLines log(2);
    // The operation returns its node by value and so has no result code. An all-zero record, with
    // a null body in slot 0, is how it reports failure.
    GENIVOZ_IntNode count = acquisition->acquisitionFrameCount(nullptr);
    EXPECT_TRUE(allZero(&count, sizeof count));
    EXPECT_EQ(sizeof count, 160u);
    GENIVOZ_CmdNode software = acquisition->triggerSoftware(nullptr);
    EXPECT_TRUE(allZero(&software, sizeof software));
    EXPECT_EQ(sizeof software, 152u);
    EXPECT_TRUE(log.contains("(acquisitionFrameCount["));
    EXPECT_TRUE(log.contains("]),  thiz is null.\n"));

    // The copy shares the operation functions and not the body. Only the original is released
    // below, since the copy holds no reference.
    GENIVOZ_AcquisitionControl bodiless = *acquisition;
    bodiless.priv = nullptr;
    log.clear();
    GENIVOZ_DoubleNode rate = bodiless.acquisitionFrameRate(&bodiless);
    EXPECT_TRUE(allZero(&rate, sizeof rate));
    EXPECT_TRUE(log.contains("]),  pAcquisitionCtrlBody is null.\n"));
    EXPECT_EQ(acquisition->release(acquisition), 0);

    GENIVOZ_ISPControlArg ispArg = {&camera};
    GENIVOZ_ISPControl* isp = nullptr;
    ASSERT_EQ(GENIVOZ_createISPControl(&ispArg, &isp), 0);
    GENIVOZ_ISPControl ispBodiless = *isp;
    ispBodiless.priv = nullptr;
    log.clear();
    GENIVOZ_IntNode hue = ispBodiless.hue(&ispBodiless);
    GENIVOZ_IntNode saturation = ispBodiless.saturation(&ispBodiless);
    EXPECT_TRUE(allZero(&hue, sizeof hue) && allZero(&saturation, sizeof saturation));
    std::vector<std::string> const lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("(hue["), std::string::npos);
    // The two operations word the same refusal differently, and a program may look for either
    // text, so both are compared.
    EXPECT_NE(lines[0].find("]),  pISPControlBody is null."), std::string::npos);
    EXPECT_NE(lines[1].find("]),  pCameraBody is null."), std::string::npos);
    EXPECT_EQ(isp->release(isp), 0);
}

TEST(FlatControls, UnknownCameraGivesFilledRecordsWithInvalidNodes)
{
    GENIVOZ_Camera camera = noCamera();
    GENIVOZ_ImageFormatControlArg arg = {&camera};
    GENIVOZ_ImageFormatControl* format = nullptr;
    ASSERT_EQ(GENIVOZ_createImageFormatControl(&arg, &format), 0);
    // Asking for a feature succeeds without a camera: the record is filled and its body is not
    // null. The missing camera shows when the node is used, as the isValid calls below do.
    GENIVOZ_IntNode width = format->width(format);
    GENIVOZ_IntNode again = format->width(format);
    GENIVOZ_BoolNode reverse = format->reverseX(format);
    ASSERT_NE(width.priv, nullptr);
    // One node object per record and feature, kept by the record.
    EXPECT_EQ(again.priv, width.priv);
    EXPECT_NE(reverse.priv, width.priv);
    LogLines log(2);
    EXPECT_EQ(width.isValid(&width), -1);
    EXPECT_EQ(reverse.isValid(&reverse), -1);
    EXPECT_TRUE(log.contains("]),  isValid fail.\n"));

    // Racing first calls of one feature make one node object.
    GENIVOZ_ImageFormatControl* fresh = nullptr;
    ASSERT_EQ(GENIVOZ_createImageFormatControl(&arg, &fresh), 0);
    // One place for each thread, so the threads write without a lock and share nothing but the
    // control record.
    void* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([fresh, &seen, i] { seen[i] = fresh->height(fresh).priv; });
    for (auto& t : threads)
        t.join();
    // The places are read after all four threads have been joined; equal pointers mean that a
    // single node object was made.
    for (void* p : seen)
        EXPECT_EQ(p, seen[0]);
    // ASan answers a node object left behind or freed twice.
    EXPECT_EQ(fresh->release(fresh), 0);
    EXPECT_EQ(format->release(format), 0);
}

TEST(FlatUserSets, RefusalsOfNullRecordsAndOfAnUnknownCamera)
{
    static_assert(sizeof(GENIVOZ_UserSetControl) == 160, "user-set record size");
    GENIVOZ_Camera camera = noCamera();
    GENIVOZ_UserSetControlArg arg = {&camera};
    GENIVOZ_UserSetControl* sets = nullptr;
    ASSERT_EQ(GENIVOZ_createUserSetControl(&arg, &sets), 0);
    GENIVOZ_UserSetControl bodiless = *sets;
    bodiless.priv = nullptr;
    {
        LogLines log(2);
        // The result is an unsigned number with no room for -1, so 3 is its failure answer. The
        // null record and the unknown camera further down both lead to it.
        EXPECT_EQ(sets->getCurrentUserSet(nullptr), 3u);
        EXPECT_TRUE(log.contains("(getCurrentUserSet["));
        EXPECT_TRUE(log.contains("]),  thiz is null.\n"));
        log.clear();
        EXPECT_EQ(bodiless.isAvailable(&bodiless), -1);
        EXPECT_TRUE(log.contains("]),  input param is invalid. thiz has no object.\n"));
        log.clear();
        // The result pointer passed here is the live record. A refused creation must not overwrite
        // it, as the calls below still use it and the last one releases it.
        EXPECT_EQ(GENIVOZ_createUserSetControl(nullptr, &sets), -1);
        EXPECT_TRUE(log.contains("]),  input param is invalid. pArg is NULL.\n"));
    }
    // No camera behind the key: every operation fails in the control object.
    EXPECT_EQ(sets->restoreDefault(sets), -1);
    EXPECT_EQ(sets->setCurrentUserSet(sets, 1), -1);
    EXPECT_EQ(sets->saveUserSet(sets, 2), -1);
    EXPECT_EQ(sets->isAvailable(sets), -1);
    EXPECT_EQ(sets->getCurrentUserSet(sets), 3u);
    EXPECT_EQ(sets->release(sets), 0);
}

TEST(FlatFrames, RecordOfAnEmptyFrameAndNullArguments)
{
    static_assert(sizeof(GENIVOZ_Frame) == 200 && sizeof(GENIVOZ_StreamSource) == 168, "stream record sizes");
    // A frame record is made straight from an empty frame object, which lets its refusals be
    // tested without a stream.
    GENIVOZ_Frame* frame = Flat::newFrameRecord(CFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->valid(frame), -1);
    EXPECT_EQ(frame->getImage(frame), nullptr);
    // Clone returns the same record, so no second pointer has to be released for it.
    EXPECT_EQ(frame->clone(frame), frame);
    // Filled with 7 so that a write into the array is noticed, as the capacity passed in is 0.
    std::uint32_t types[2] = {7, 7};
    std::uint32_t count = 0;
    LogLines log(2);
    // Capacity 0 writes nothing; an empty frame tells no payload at all.
    std::int32_t const answer = frame->getPayLoadTypes(frame, types, &count);
    EXPECT_TRUE(answer == -1 || count == 0);
    EXPECT_EQ(types[0], 7u);
    char values[2][256];
    std::uint32_t chunkId = 0;
    // count is the capacity on the way in, two texts of 256 bytes. It is set again because the
    // call above had it as 0.
    count = 2;
    EXPECT_EQ(frame->getChunkDataByIndex(frame, 0, &chunkId, values, &count), -1);
    EXPECT_EQ(frame->getChunkDataByIndex(frame, 0, nullptr, values, &count), -1);
    EXPECT_TRUE(log.contains("]),  input param is null. pChunkID is NULL.\n"));
    EXPECT_EQ(frame->getImageWidth(nullptr), 0u);
    // Unsigned results have no -1. The width fails with 0, while the pixel format fails with all
    // bits set.
    EXPECT_EQ(frame->getImagePixelFormat(nullptr), 0xFFFFFFFFu);
    EXPECT_TRUE(log.contains("]),  thiz is null.\n"));
    EXPECT_EQ(frame->release(nullptr), -1);
    // The two spaces in this text belong to the message of release; the other operations log it
    // with one.
    EXPECT_TRUE(log.contains("]),  thiz  is null.\n"));
    // One reference from the creation and one from this call make the two releases below, and the
    // second of them frees the record.
    EXPECT_EQ(frame->addRef(frame), 0);
    EXPECT_EQ(frame->release(frame), 0);
    EXPECT_EQ(frame->release(frame), 0);

    GENIVOZ_StreamSource source = {};
    GENIVOZ_StreamSource* created = nullptr;
    EXPECT_EQ(GENIVOZ_createStreamSource(nullptr, &created), -1);
    EXPECT_EQ(created, nullptr);
    GENIVOZ_Camera camera = noCamera();
    GENIVOZ_StreamSourceArg arg = {&camera, 0};
    ASSERT_EQ(GENIVOZ_createStreamSource(&arg, &created), 0);
    // A copy of a live source whose body is then removed, so that the operation slot works and the
    // missing body is what it meets.
    source = *created;
    source.priv = nullptr;
    log.clear();
    EXPECT_EQ(created->getFrame(created, nullptr, 0), -1);
    EXPECT_TRUE(log.contains("]),  input param is invalid. ppFrame is NULL.\n"));
    EXPECT_EQ(source.isGrabbing(&source), -1);
    EXPECT_TRUE(log.contains("]),  pStreamSourceBody is null.\n"));
    EXPECT_EQ(created->stopGrabbing(nullptr), -1);
    EXPECT_TRUE(log.contains("]),  thiz is invalid.\n"));
    EXPECT_EQ(created->release(created), 0);
}

TEST(FlatEvents, RecordsKeepInsideTheirBounds)
{
    static_assert(sizeof(GENIVOZ_EventSubscribe) == 168 && sizeof(GENIVOZ_GigECamera) == 160 &&
                      sizeof(GENIVOZ_GigEInterface) == 160,
                  "record sizes");
    // 44 + 1000 * 256 = 256044 is where the count sits, and its 4 bytes bring the record to
    // 256048. The plain C client reads the count and the names at these positions.
    static_assert(sizeof(GENIVOZ_ParamUpdateArg) == 256048 && offsetof(GENIVOZ_ParamUpdateArg, paramNames) == 44 &&
                      offsetof(GENIVOZ_ParamUpdateArg, nParamCnt) == 256044,
                  "parameter-update record");
    static_assert(sizeof(GENIVOZ_StreamArg) == 72 && offsetof(GENIVOZ_StreamArg, blockId) == 8 &&
                      offsetof(GENIVOZ_StreamArg, eStreamEventStatus) == 24,
                  "stream record");

    // On the heap at its exact size, so that ASan sees a write past the end.
    std::unique_ptr<GENIVOZ_ParamUpdateArg> record(new GENIVOZ_ParamUpdateArg);
    SParamUpdataArg few;
    few.isPoll = true;
    for (char const* name : {"Width", "Height", "OffsetX"})
        few.paramNames.push_back(CString(name));
    // Filled with a pattern so that the zeros checked below, in the name behind the last one and
    // in the reserved bytes, must have been written by the fill.
    std::memset(record.get(), 0x5A, sizeof *record);
    Flat::fillParamUpdateArg(record.get(), few);
    EXPECT_EQ(record->isPoll, 1u);
    EXPECT_EQ(record->nParamCnt, 3u);
    EXPECT_STREQ(record->paramNames[2], "OffsetX");
    EXPECT_EQ(record->paramNames[3][0], '\0');
    EXPECT_EQ(record->reserved[0], 0);

    SParamUpdataArg many;
    many.isPoll = false;
    // Longer than a name's 256 bytes, so it has to be cut to 255 characters and a terminator.
    std::string const longName(300, 'n');
    many.paramNames.push_back(CString(longName.c_str()));
    // The long name and P1 to P1000 are 1001 names, one more than the record can hold. Name i sits
    // at index i.
    for (int i = 1; i < 1001; ++i)
        many.paramNames.push_back(CString(("P" + std::to_string(i)).c_str()));
    struct Guarded {
        GENIVOZ_ParamUpdateArg record;
        unsigned char guard[64];
    };
    std::unique_ptr<Guarded> guarded(new Guarded);
    // The guard directly follows the record, so a 1001st name or a count written too far would
    // change it, even in a build without a sanitizer.
    std::memset(guarded->guard, 0xA5, sizeof guarded->guard);
    Flat::fillParamUpdateArg(&guarded->record, many);
    for (unsigned char byte : guarded->guard)
        ASSERT_EQ(byte, 0xA5);
    // The same record as before, now with the long list, so the result must not keep anything of
    // the three names it held.
    Flat::fillParamUpdateArg(record.get(), many);
    EXPECT_EQ(record->nParamCnt, 1000u);
    EXPECT_EQ(std::string(record->paramNames[0]), longName.substr(0, 255));
    // Index 999 is the last place and holds P999; P1000 is dropped and not counted.
    EXPECT_STREQ(record->paramNames[999], "P999");

    struct {
        char text[256];
        unsigned char guard[16];
    } gige;
    std::memset(gige.guard, 0xA5, sizeof gige.guard);
    // 300 characters go into 256 bytes: 255 are kept, the last byte is the terminator, and the
    // guard behind the text must stay unchanged.
    Flat::copyGigEText(gige.text, CString(std::string(300, 'd').c_str()));
    EXPECT_EQ(std::string(gige.text), std::string(255, 'd'));
    for (unsigned char byte : gige.guard)
        ASSERT_EQ(byte, 0xA5);
}

TEST(FlatEvents, RefusedSubscriptionsAndGigERecordsWithoutCamera)
{
    GENIVOZ_Camera camera = noCamera();
    GENIVOZ_EventSubscribeArg arg = {&camera};
    GENIVOZ_EventSubscribe* events = nullptr;
    // Creating the subscription record succeeds with an unknown camera; the refusals come when it
    // is used.
    ASSERT_EQ(GENIVOZ_createEventSubscribe(&arg, &events), 0);
    GENIVOZ_ConnectArgProc const proc = [](GENIVOZ_ConnectArg const*) {};
    LogLines log(2);
    // No camera, no subscription object: nothing to subscribe to.
    EXPECT_EQ(events->subscribeConnectArgs(events, proc), -1);
    EXPECT_EQ(events->unsubscribeConnectArgs(events, proc), -1);
    EXPECT_TRUE(log.contains("]),  input param is invalid. thiz has no object.\n"));
    EXPECT_EQ(events->release(nullptr), -1);
    EXPECT_TRUE(log.contains("]),  thiz  is null.\n"));
    EXPECT_EQ(events->release(events), 0);

    GENIVOZ_GigECameraArg gigeArg = {&camera};
    GENIVOZ_GigECamera* gige = nullptr;
    ASSERT_EQ(GENIVOZ_createGigECamera(&gigeArg, &gige), 0);
    log.clear();
    EXPECT_EQ(gige->getIpAddress(gige), nullptr);
    // The addresses are well formed, so it is the missing camera that refuses the call, as the
    // message below confirms.
    EXPECT_EQ(gige->forceIpAddress(gige, "10.0.0.9", "255.255.255.0", "0.0.0.0"), -1);
    EXPECT_TRUE(log.contains("]),  input param is invalid. thiz names no GigE camera.\n"));
    EXPECT_EQ(gige->release(gige), 0);
}

// Misuse of records after their last release: refused with its reason,
// never a read of freed memory (the sanitizer build would stop on one).
TEST(FlatMisuse, CallsOnReleasedRecordsAreRefusedWithTheirReason)
{
    GENIVOZ_Camera camera = noCamera();
    GENIVOZ_StreamSourceArg sourceArg = {&camera, 0};
    GENIVOZ_AcquisitionControlArg controlArg = {&camera};
    GENIVOZ_UserSetControlArg setsArg = {&camera};
    GENIVOZ_EventSubscribeArg eventsArg = {&camera};
    GENIVOZ_StreamSource* source = nullptr;
    GENIVOZ_AcquisitionControl* control = nullptr;
    GENIVOZ_UserSetControl* sets = nullptr;
    GENIVOZ_EventSubscribe* events = nullptr;
    ASSERT_EQ(GENIVOZ_createStreamSource(&sourceArg, &source), 0);
    ASSERT_EQ(GENIVOZ_createAcquisitionControl(&controlArg, &control), 0);
    ASSERT_EQ(GENIVOZ_createUserSetControl(&setsArg, &sets), 0);
    ASSERT_EQ(GENIVOZ_createEventSubscribe(&eventsArg, &events), 0);
    // The node is taken while its control lives and is used after the control has been released.
    // The copy of the record is still here then, but the object it refers to is gone.
    GENIVOZ_DoubleNode exposure = control->exposureTime(control);
    ASSERT_NE(exposure.priv, nullptr);
    GENIVOZ_Frame* frame = Flat::newFrameRecord(CFrame());
    ASSERT_NE(frame, nullptr);
    // Each of these is the one reference from the creation, so the records are dead from here on
    // and the rows below call through them again.
    EXPECT_EQ(source->release(source), 0);
    EXPECT_EQ(control->release(control), 0);
    EXPECT_EQ(sets->release(sets), 0);
    EXPECT_EQ(events->release(events), 0);
    EXPECT_EQ(frame->release(frame), 0);

    struct Case {
        char const* call;
        // Results that are pointers, numbers or nodes are turned into 0 or -1 in the rows, so that
        // one comparison serves them all.
        std::function<std::int32_t()> run;
    } const cases[] = {
        {"release", [&] { return source->release(source); }},
        {"addRef", [&] { return source->addRef(source); }},
        {"startGrabbing", [&] { return source->startGrabbing(source, 0, 0); }},
        {"stopGrabbing", [&] { return source->stopGrabbing(source); }},
        {"release", [&] { return control->release(control); }},
        {"exposureTime", [&] { return control->exposureTime(control).priv ? 0 : -1; }},
        {"setValue", [&] { return exposure.setValue(&exposure, 5000.0); }},
        {"release", [&] { return sets->release(sets); }},
        {"restoreDefault", [&] { return sets->restoreDefault(sets); }},
        {"release", [&] { return events->release(events); }},
        {"subscribeConnectArgs", [&] { return events->subscribeConnectArgs(events, nullptr); }},
        {"release", [&] { return frame->release(frame); }},
        {"getImage", [&] { return frame->getImage(frame) ? 0 : -1; }},
        {"getImageWidth", [&] { return frame->getImageWidth(frame) ? 0 : -1; }},
    };
    for (auto const& c : cases) {
        // Cleared so that the code read afterwards must come from this call. subscribeConnectArgs
        // also gets a null callback, yet its row expects the code of a dead record: the record is
        // checked before its arguments.
        Corvane::Vedov::setLastError(0);
        EXPECT_EQ(c.run(), -1) << c.call;
        char text[256] = "";
        EXPECT_EQ(GENIVOZ_getLastError(text, sizeof text), 0x1000000Cu) << c.call;
        // rfind with position 0 matches at the start of the text or not at all, which makes this a
        // test for the prefix with the name of the call.
        EXPECT_EQ(std::string(text).rfind(std::string(c.call) + ": ", 0), 0u) << c.call << ": " << text;
        EXPECT_NE(std::string(text).find("released"), std::string::npos) << c.call << ": " << text;
    }
}

// Every refusal of the interface's own leaves a code and a text that names
// the call; null records and null arguments are told apart.
TEST(FlatMisuse, NullRecordsAndArgumentsLeaveTheirCode)
{
    GENIVOZ_Camera camera = noCamera();
    GENIVOZ_StreamSourceArg sourceArg = {&camera, 0};
    GENIVOZ_StreamSource* source = nullptr;
    ASSERT_EQ(GENIVOZ_createStreamSource(&sourceArg, &source), 0);
    GENIVOZ_System* system = nullptr;
    ASSERT_EQ(GENIVOZ_getSystemInstance(&system), 0);
    // The rows fall into two codes: 0x1000000C when the record itself is null, 0x10000004 when an
    // argument is null or outside its range.
    struct Case {
        char const* call;
        std::function<std::int32_t()> run;
        std::uint32_t code;
    } const cases[] = {
        {"startGrabbing", [&] { return source->startGrabbing(nullptr, 0, 0); }, 0x1000000C},
        {"release", [&] { return source->release(nullptr); }, 0x1000000C},
        {"getFrame", [&] { return source->getFrame(source, nullptr, 10); }, 0x10000004},
        {"startGrabbing", [&] { return source->startGrabbing(source, 0, 9); }, 0x10000004},
        {"GENIVOZ_createStreamSource", [&] { return GENIVOZ_createStreamSource(&sourceArg, nullptr); }, 0x10000004},
        {"GENIVOZ_getSystemInstance", [&] { return GENIVOZ_getSystemInstance(nullptr); }, 0x10000004},
        {"discovery", [&] { return system->discovery(system, nullptr, nullptr, 0); }, 0x10000004},
    };
    for (auto const& c : cases) {
        Corvane::Vedov::setLastError(0);
        EXPECT_EQ(c.run(), -1) << c.call;
        char text[256] = "";
        EXPECT_EQ(GENIVOZ_getLastError(text, sizeof text), c.code) << c.call;
        EXPECT_EQ(std::string(text).rfind(std::string(c.call) + ": ", 0), 0u) << c.call << ": " << text;
    }
    // The refused calls did not use up the source's reference, so this release still succeeds.
    EXPECT_EQ(source->release(source), 0);
}

namespace {

// Callbacks of each type the interface takes, doing nothing.
template <class Proc>
struct DummyProc;
// The partial specialisation takes the argument types out of a function pointer type. The general
// template has no definition, so a type that is not such a pointer stops the build.
template <class... Args>
struct DummyProc<void (*)(Args...)> {
    static void call(Args...) {}
};

// What the rows of null arguments (generated from the header) call on: one
// live record of each kind over a camera the system does not know, usable
// pointers for the other arguments, a callback of each type.
class NullRecords {
public:
    NullRecords() : m_table(new Flat::CameraTable)
    {
        // The library owns the system record, so it is not among those released in the destructor.
        GENIVOZ_getSystemInstance(&m_system);
        // The camera is put into this table alone. The controls made over its record look the key
        // up in the system, which does not list it.
        m_table->update(camerasOf({"Null:Rows"}));
        GENIVOZ_Camera* camera = &m_table->records()[0];
        add(m_system);
        add(camera);
        add(create(&GENIVOZ_createAcquisitionControl, camera));
        add(create(&GENIVOZ_createAnalogControl, camera));
        add(create(&GENIVOZ_createDeviceControl, camera));
        add(create(&GENIVOZ_createImageFormatControl, camera));
        add(create(&GENIVOZ_createISPControl, camera));
        add(create(&GENIVOZ_createTransportLayerControl, camera));
        add(create(&GENIVOZ_createUserSetControl, camera));
        add(create(&GENIVOZ_createEventSubscribe, camera));
        add(create(&GENIVOZ_createGigECamera, camera));
        add(create(&GENIVOZ_createGigEInterface, camera));
        // A stream argument has a channel behind the camera, so it is written out here instead of
        // going through create().
        GENIVOZ_StreamSourceArg streamArg = {camera, 0};
        GENIVOZ_StreamSource* source = nullptr;
        GENIVOZ_createStreamSource(&streamArg, &source);
        add(source);
        add(Flat::newFrameRecord(CFrame()));
        // These lookups need the records added above. The controls are then asked for one node of
        // each kind, which stays usable as long as its control does.
        GENIVOZ_ImageFormatControl* format = record<GENIVOZ_ImageFormatControl>();
        GENIVOZ_AcquisitionControl* acquisition = record<GENIVOZ_AcquisitionControl>();
        GENIVOZ_DeviceControl* device = record<GENIVOZ_DeviceControl>();
        m_int = format->width(format);
        m_double = acquisition->exposureTime(acquisition);
        m_enum = format->pixelFormat(format);
        m_bool = format->reverseX(format);
        m_cmd = acquisition->triggerSoftware(acquisition);
        m_string = device->deviceUserID(device);
        // The body is the first slot of a node record, so reading the record as a pointer gives
        // it. A null there would mean that the operation failed.
        for (void* node : {static_cast<void*>(&m_int), static_cast<void*>(&m_double), static_cast<void*>(&m_enum),
                           static_cast<void*>(&m_bool), static_cast<void*>(&m_cmd), static_cast<void*>(&m_string)})
            EXPECT_NE(*static_cast<void**>(node), nullptr);
        add(&m_int);
        add(&m_double);
        add(&m_enum);
        add(&m_bool);
        add(&m_cmd);
        add(&m_string);
    }
    ~NullRecords()
    {
        // The node records go with their controls, the others by their release.
        for (RecordHead* head : m_counted)
            head->release(head);
    }
    // A copy would release the same records a second time, and its map would still point to the
    // node records inside the original.
    NullRecords(NullRecords const&) = delete;
    NullRecords& operator=(NullRecords const&) = delete;

    template <class Record>
    Record* record()
    {
        // at() throws for a type that was not added, and the check below reports one whose
        // creation failed and left null.
        Record* found = static_cast<Record*>(m_records.at(std::type_index(typeid(Record))));
        EXPECT_NE(found, nullptr) << typeid(Record).name();
        return found;
    }
    // Zeroed memory for any other pointer: a row's call must refuse its null
    // argument before it reads or writes through the others.
    template <class Pointer>
    Pointer scratch()
    {
        // There is one buffer for all uses: two pointers taken in the same call are the same
        // memory, and each use clears what the previous one left.
        std::memset(m_scratch, 0, sizeof m_scratch);
        return reinterpret_cast<Pointer>(m_scratch);
    }
    template <class Proc>
    Proc proc()
    {
        return &DummyProc<Proc>::call;
    }

private:
    // The leading slots that the counted records share. It lets the destructor release records of
    // different types through one pointer type.
    struct RecordHead {
        void* priv;
        std::int32_t (*addRef)(RecordHead*);
        std::int32_t (*release)(RecordHead*);
    };
    template <class Arg, class Record>
    static Record* create(std::int32_t (*creator)(Arg const*, Record**), GENIVOZ_Camera* camera)
    {
        // Only the first field is given, the camera; this fits the arguments that have nothing
        // else to set.
        Arg arg = {camera};
        Record* made = nullptr;
        EXPECT_EQ(creator(&arg, &made), 0) << typeid(Record).name();
        return made;
    }
    template <class Record>
    void add(Record* made)
    {
        m_records[std::type_index(typeid(Record))] = made;
        // The system and camera records belong to the library and the table, and the node records
        // to their controls, so none of them may be released here. Node records are recognised by
        // their type name, whose exact form depends on the compiler but contains the declared name
        // on the usual ones.
        bool const counted = !std::is_same<Record, GENIVOZ_System>::value &&
                             !std::is_same<Record, GENIVOZ_Camera>::value &&
                             std::string(typeid(Record).name()).find("Node") == std::string::npos;
        // A failed creation stays in the map as null, where record() reports it, and is kept out
        // of the list to release.
        if (made && counted)
            m_counted.push_back(reinterpret_cast<RecordHead*>(made));
    }

    std::unique_ptr<Flat::CameraTable> m_table;
    GENIVOZ_System* m_system = nullptr;
    // The node records are members because the map stores their addresses, which must stay valid
    // as long as the rows run.
    GENIVOZ_IntNode m_int;
    GENIVOZ_DoubleNode m_double;
    GENIVOZ_EnumNode m_enum;
    GENIVOZ_BoolNode m_bool;
    GENIVOZ_CmdNode m_cmd;
    GENIVOZ_StringNode m_string;
    std::map<std::type_index, void*> m_records;
    std::vector<RecordHead*> m_counted;
    alignas(16) unsigned char m_scratch[4096];
};

// refused makes the call with one argument null and tells whether the answer was the failure
// value. code and argument are what the last error must then hold.
struct NullRow {
    char const* call;
    char const* argument;
    std::uint32_t code;
    bool (*refused)(NullRecords&);
};

NullRow const kNullRows[] = {
#include "flat_null_rows.inc"
};

}  // namespace

// Every function of the interface, and every slot of its records, with each
// of its pointer arguments null in turn: it answers its failure value,
// leaves the code of a dead record (thiz, a camera record) or of a refused
// argument, and its text names the argument.
TEST(FlatNullArguments, EveryPointerArgumentOfTheHeaderIsRefusedByName)
{
    // One set of records serves all rows, so a row must not release or change what the next one
    // uses.
    NullRecords records;
    // The rows are generated, so a list that came out empty or short would otherwise pass without
    // testing much.
    EXPECT_GT(sizeof kNullRows / sizeof kNullRows[0], 200u);
    for (NullRow const& row : kNullRows) {
        // Without this an error left by the previous row could pass for this one's.
        Corvane::Vedov::setLastError(0);
        EXPECT_TRUE(row.refused(records)) << row.call;
        char text[512] = {};
        // Read straight after the call, before anything else can replace the error.
        std::uint32_t const code = GENIVOZ_getLastError(text, sizeof text);
        EXPECT_EQ(code, row.code) << row.call << ": " << text;
        EXPECT_NE(std::string(text).find(row.argument), std::string::npos) << row.call << ": " << text;
    }
}

}  // namespace flat_test
