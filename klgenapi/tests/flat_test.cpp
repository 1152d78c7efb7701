// The flat function interface over devices in memory: containers and their
// check, caller buffers, interface and device records, event records and
// parameter functions.
#include "device_fixtures.h"
#include "infrakit/tests/log_lines.h"

#include "klgenapi/CAPIAdapter/Adapter.h"
#include "klgenapi/CAPIAdapter/KLAPI.h"
#include "klgenapi/GenStream.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"
#include "Vedov/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace DeviceTest;
using Corvane::Vedov::setLastError;
using FakeTransport::FakeInterface;

namespace {

// Reads NUL-terminated text out of the container's packed records: the caller gives the record
// size in bytes and the field's offset within one record. Index 11 with size 256 and offset 128
// starts at byte 11 * 256 + 128 = 2944. Nothing is checked here, so items must be filled, index
// must be below count, and size must be the one the library used for that container type.
std::string itemText(SContainer const* container, unsigned int index, unsigned int size, unsigned int offset = 0)
{
    return static_cast<char const*>(container->items) + index * size + offset;
}

// A card whose discovery found one camera with the given metas.
typedef std::vector<std::pair<std::string, std::string>> Metas;

// Keeps a plain pointer to the fake beside the TComPtr given to the card, so a test can still
// reach the fake's own members; nothing here deletes it. The order of the two members matters:
// members are initialized in declaration order, and card's initializer reads fake.
struct Card {
    explicit Card(Metas const& metas)
        : fake(new FakeInterface),
          card(0, Rig::cardInfo(), Corvane::Component::TComPtr<Corvane::VQGenTL::ITLInterface>(fake))
    {
        Corvane::VQGenTL::CTLInfo record;
        for (auto const& meta : metas)
            record.addMeta(meta.first, meta.second);
        fake->devices.push_back(record);
        // The fake hands out the list its discovery found, not the devices member, so the record
        // has to be listed before this call for the card to see it.
        fake->discoveryDeviceList();
    }
    FakeInterface* fake;
    KLGenApi::CGenInterface card;
};

// The three event registers lie at addresses 0, 4 and 8 of EventPort, so a 12-byte event payload
// fills them exactly. Gain is missing from the feature list at the end because it is reached
// through the Analog category, which gives that category its single child. The EventID has no
// prefix and is hexadecimal: it matches the 0x9001 the tests fire.
std::string const kParamXml = description(reg("Width", 0x1010) + reg("Gain", 0x1000) + R"(
<Category Name="Analog"><pFeature>Gain</pFeature></Category>
<IntReg Name="ModeReg"><Address>0x40</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<Enumeration Name="TriggerMode">
  <EnumEntry Name="Off"><Description>No trigger</Description><Value>0</Value></EnumEntry>
  <EnumEntry Name="On"><Value>1</Value></EnumEntry>
  <EnumEntry Name="Burst"><Value>2</Value></EnumEntry>
  <pValue>ModeReg</pValue>
</Enumeration>
<Port Name="EventPort"><EventID>9001</EventID></Port>
<IntReg Name="EventValue"><Address>0</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>EventPort</pPort></IntReg>
<IntReg Name="EventOther"><Address>4</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>EventPort</pPort></IntReg>
<IntReg Name="EventThird"><Address>8</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>EventPort</pPort></IntReg>
)",
                                          "Width Analog TriggerMode EventValue EventOther EventThird");

}  // namespace

// ---------------------------------------------------------------------------
// Containers

TEST(KlgFlatContainer, OnlyAllocatedContainersAreTouched)
{
    LogLines log;
    Card card(Metas{{"Model Name", "M-100"}});
    SContainer* made = KLAPI_allocContainer();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0u, made->count);
    // Type 99 marks a container that nothing has filled yet; the other tests rely on it to see
    // that a failed fill left the container alone.
    EXPECT_EQ(99u, made->type);
    EXPECT_EQ(nullptr, made->items);

    // A caller's own record, with a null and with a garbage validity
    // pointer, is refused without being read through.
    SContainer own{};
    SContainer garbage{};
    garbage.validity = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xDEADBEE0));
    // Both records live on the stack, so reading through the garbage pointer or freeing either of
    // them would damage the test process itself.
    for (SContainer* record : {&own, &garbage}) {
        log.clear();
        EXPECT_FALSE(KLAPI_getInterfaceInfo(&card.card, record));
        EXPECT_TRUE(log.contains("the container was not made by KLAPI_allocContainer, or was freed already"));
        EXPECT_EQ(nullptr, record->items);
        SContainer* pointer = record;
        // Free takes the address of the caller's pointer and nulls it only when it really freed
        // the container, so an unchanged pointer shows the refusal.
        KLAPI_freeContainer(&pointer);
        EXPECT_EQ(record, pointer);
    }

    // Freed: the pointer nulls, and a copy of it is refused afterwards.
    SContainer* copy = made;
    KLAPI_freeContainer(&made);
    EXPECT_EQ(nullptr, made);
    // The pointer is null by now, so freeing through the same variable a second time does nothing.
    KLAPI_freeContainer(&made);
    log.clear();
    // The copy still holds the old address, which the first free could not null. The refusal has
    // to come from knowing which containers are live, since the memory behind the address is gone.
    KLAPI_freeContainer(&copy);
    EXPECT_TRUE(log.contains("the container was not made by KLAPI_allocContainer, or was freed already"));

    // Filling leaves a container unchanged for a zero count or size.
    SContainer* filled = KLAPI_allocContainer();
    // The return value is the container passed in even when nothing was filled, so it does not
    // tell a caller whether items exist; only a null container gives null back.
    EXPECT_EQ(filled, initItemForContainer(filled, 0, 4, containerPayloadType));
    EXPECT_EQ(99u, filled->type);
    EXPECT_EQ(filled, initItemForContainer(filled, 3, 128, containerText));
    EXPECT_EQ(3u, filled->count);
    EXPECT_EQ(1u, filled->type);
    EXPECT_EQ(nullptr, initItemForContainer(nullptr, 3, 128, containerText));
    KLAPI_freeContainer(&filled);
}

TEST(KlgFlatSystem, LastErrorAndInterfaceRecords)
{
    LogLines log;
    KLAPI_initialize();
    // A code with a registered text.
    setLastError(0x10030000);
    // Filled with a visible character so that a missing terminator would show: a length of 4
    // leaves room for three characters and the NUL, hence "Com".
    char text[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(0x10030000u, KLAPI_getLastError(text, 4));
    EXPECT_STREQ("Com", text);
    // With no buffer or no room the call returns the code of its own refusal, 0x10000007, in place
    // of the pending error code.
    EXPECT_EQ(0x10000007u, KLAPI_getLastError(nullptr, 10));
    EXPECT_EQ(0x10000007u, KLAPI_getLastError(text, 0));

    // Longer than the 128-byte value field of a device record, to force a cut.
    std::string const longValue(200, 'v');
    Metas metas;
    // Eleven short metas plus the long one make the 12 records counted below, with "Long" at index
    // 11: the container keeps the order in which the metas were added.
    for (int i = 0; i < 11; ++i)
        metas.push_back({"Meta" + std::to_string(i), std::to_string(i)});
    metas.push_back({"Long", longValue});
    Card card(metas);

    // One byte holds only the terminator, so the call succeeds with an empty text instead of
    // refusing the short buffer.
    char name[1] = {'x'};
    EXPECT_TRUE(KLAPI_getInterfaceName(&card.card, name, 1));
    EXPECT_EQ('\0', name[0]);
    EXPECT_FALSE(KLAPI_getInterfaceName(nullptr, name, 1));
    // Starts at a value other than the expected one, so the check below proves that the call wrote
    // it.
    EInterfaceType type = interfaceCameraLink;
    EXPECT_TRUE(KLAPI_getInterfaceType(&card.card, &type));
    EXPECT_EQ(interfaceGigE, type);

    ASSERT_EQ(1u, KLAPI_getDeviceCount(&card.card));
    SContainer* info = KLAPI_allocContainer();
    // The card has one device, so 0 is the only valid index. The refusal must come before the
    // container is touched, which the type 99 and the null items confirm.
    EXPECT_FALSE(KLAPI_getDeviceInfoByIndex(&card.card, 1, info));
    EXPECT_EQ(99u, info->type);
    EXPECT_EQ(nullptr, info->items);
    ASSERT_TRUE(KLAPI_getDeviceInfoByIndex(&card.card, 0, info));
    EXPECT_EQ(0u, info->type);
    ASSERT_EQ(12u, info->count);
    // A device record is 256 bytes: the name at offset 0 and its value at offset 128, both as
    // terminated text.
    EXPECT_EQ("Meta0", itemText(info, 0, 256));
    EXPECT_EQ("0", itemText(info, 0, 256, 128));
    EXPECT_EQ("Long", itemText(info, 11, 256));
    // The value field has 128 bytes, so the 200 characters are cut to 127 and the terminator takes
    // the last byte.
    EXPECT_EQ(longValue.substr(0, 127), itemText(info, 11, 256, 128));

    // A record the library did not fill, or of another type, makes no device.
    SContainer own{};
    EXPECT_EQ(nullptr, KLAPI_createDevice(&own));
    SContainer* texts = KLAPI_allocContainer();
    // This container did come from the library, so what refuses it is its type, text instead of
    // device records.
    initItemForContainer(texts, 2, 128, containerText);
    EXPECT_EQ(nullptr, KLAPI_createDevice(texts));
    EXPECT_EQ(nullptr, KLAPI_createDevice(nullptr));
    KLAPI_freeContainer(&texts);
    KLAPI_freeContainer(&info);
}

// ---------------------------------------------------------------------------
// Event records

namespace {

std::atomic<int> g_messages{0};
std::atomic<unsigned int> g_messageCount{0};
std::atomic<unsigned int> g_messageType{0};
std::string g_messageNames;  // written on the device's thread before g_messages rises

// Runs on the device's thread. It copies what the test needs into globals as "name=value " pairs,
// reading 256-byte records with the value at offset 128, so that the test thread never has to
// touch the container itself.
void KLAPI_CALL onMessage(unsigned short, unsigned short, uint64_t, SContainer* values)
{
    g_messageCount = values->count;
    g_messageType = values->type;
    std::string names;
    for (unsigned int i = 0; i < values->count; ++i)
        names += itemText(values, i, 256) + "=" + itemText(values, i, 256, 128) + " ";
    g_messageNames = names;
    // Must stay the last step: the test thread polls this counter and then reads g_messageNames, a
    // plain string without a lock. Raising the atomic after the write is what makes that read well
    // defined.
    ++g_messages;
}

// Refuses every registration.
class RefusingDevice : public KLGenApi::CGenDevice {
public:
    using CGenDevice::CGenDevice;
    bool registerEventSink(KLGenApi::IGenEventSink*) override
    {
        ++asked;
        return false;
    }
    // Counts the attempts, which tells a second real request apart from an answer given out of the
    // record.
    int asked = 0;
};

}  // namespace

TEST(KlgFlatEvents, RecordsRegisterOnceAndCarryMessages)
{
    LogLines log;
    Rig rig;
    rig.serveXml(kParamXml);
    ASSERT_TRUE(rig.device->connect());

    SEventSink zeroed{};
    setLastError(0);
    // A zeroed record carries no mark of a registration, so it is refused with the wrong-order
    // code 0x1000000D and not with the one for null handles.
    EXPECT_FALSE(KLAPI_unregisterEventSink(rig.device, &zeroed));
    EXPECT_EQ(0x1000000D, Corvane::Vedov::getLastError());
    EXPECT_STREQ("KLAPI_unregisterEventSink: the sink is not registered\n", Corvane::Vedov::getErrMsg(0x1000000D));

    SEventSink record{};
    record.eventMask = 0x2;
    record.onMessageEvent = &onMessage;
    ASSERT_TRUE(KLAPI_registerEventSink(rig.device, &record));
    EXPECT_NE(nullptr, record.adapter);
    log.clear();
    // Registering a marked record again adds no second sink: the call succeeds, logs the repeat
    // and takes over the changed mask.
    record.eventMask = 0x3;
    EXPECT_TRUE(KLAPI_registerEventSink(rig.device, &record));
    EXPECT_TRUE(log.contains("pEventSink already register"));
    // The record holds its adapter as a void pointer; reading the mask back through the adapter's
    // interface shows that the new value reached the object the device calls, not just the record.
    EXPECT_EQ(0x3, static_cast<KLGenApi::IGenEventSink*>(record.adapter)->getEventMask());

    // The counter is a global, so it is reset before the event is fired; the wait below would
    // otherwise end on an older message.
    g_messages = 0;
    // Twelve payload bytes, read as three big-endian 4-byte registers at 0, 4 and 8: 0,0,0,1 gives
    // EventValue=1, and the next two groups give 2 and 3.
    rig.camera->fireMessage(0x9001, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3});
    // Delivery happens on another thread, so this polls for at most 500 * 10 ms = 5 seconds and
    // ends as soon as the message is in.
    for (int i = 0; i < 500 && g_messages == 0; ++i)
        Corvane::Vedov::CThread::sleep(10);
    // One event gives one call although the record was registered twice. This is an ASSERT because
    // the names may only be read once the counter has risen.
    ASSERT_EQ(1, g_messages.load());
    EXPECT_EQ(0u, g_messageType.load());
    EXPECT_EQ(3u, g_messageCount.load());
    EXPECT_EQ("EventValue=1 EventOther=2 EventThird=3 ", g_messageNames);

    EXPECT_TRUE(KLAPI_unregisterEventSink(rig.device, &record));
    // Unregistering clears both the adapter and the check field, which returns the record to the
    // unregistered state; that is why the second call below is refused.
    EXPECT_EQ(nullptr, record.adapter);
    EXPECT_EQ(0u, record.check);
    EXPECT_FALSE(KLAPI_unregisterEventSink(rig.device, &record));
}

// A callback that throws on the event thread: caught there and told with
// its message, and the next event still reaches it.
TEST(KlgFlatEvents, ThrowingCallbackIsCaughtAndTheEventsGoOn)
{
    LogLines log;
    Rig rig;
    rig.serveXml(kParamXml);
    ASSERT_TRUE(rig.device->connect());
    // The callback is a plain function pointer, so its lambda cannot capture; a static local can
    // be used without a capture. It outlives one run of the test, hence the reset that follows.
    static std::atomic<int> calls{0};
    calls = 0;
    SEventSink record{};
    record.eventMask = 0x2;
    record.onMessageEvent = [](unsigned short, unsigned short, uint64_t, SContainer*) {
        // Only the first call throws, so the second event shows whether the thread and the
        // registration survived.
        if (++calls == 1)
            throw std::runtime_error("sink out of order");
    };
    ASSERT_TRUE(KLAPI_registerEventSink(rig.device, &record));
    // Each event is fired only after the callback was entered for the one before, so a count of 2
    // cannot come from the first event alone.
    for (int fired = 1; fired <= 2; ++fired) {
        rig.camera->fireMessage(0x9001, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3});
        for (int i = 0; i < 500 && calls < fired; ++i)
            Corvane::Vedov::CThread::sleep(10);
        ASSERT_EQ(fired, calls.load());
    }
    // Looked for after the second call on purpose: the counter rises before the throw, so at a
    // count of 1 the log line may not have been written yet.
    EXPECT_TRUE(log.contains("event sink: the onMessageEvent callback threw \"sink out of order\"; the events go on"));
    EXPECT_TRUE(KLAPI_unregisterEventSink(rig.device, &record));
}

TEST(KlgFlatEvents, RefusedRegistrationLeavesTheRecordUnmarked)
{
    LogLines log;
    Camera* camera = new Camera;
    // Declared before the device, which is given the card's address and must not outlive it.
    KLGenApi::CGenInterface card(0, Rig::cardInfo(),
                                 Corvane::Component::TComPtr<Corvane::VQGenTL::ITLInterface>(new FakeInterface));
    RefusingDevice* device =
        new RefusingDevice(Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice>(camera), &card);
    SEventSink record{};
    record.eventMask = 0x1;
    EXPECT_FALSE(KLAPI_registerEventSink(device, &record));
    // A refused registration must leave neither field set. A leftover adapter would make the next
    // call take the record for registered and succeed although the device holds no sink.
    EXPECT_EQ(nullptr, record.adapter);
    EXPECT_EQ(0u, record.check);
    // The next call asks the device again instead of succeeding without it.
    EXPECT_FALSE(KLAPI_registerEventSink(device, &record));
    // Two attempts reached the device, one for each register call.
    EXPECT_EQ(2, device->asked);
    EXPECT_FALSE(KLAPI_unregisterEventSink(device, &record));
    // destroyDevice takes the address of an IGenDevice pointer, so the derived pointer needs a
    // variable of the base type first.
    KLGenApi::IGenDevice* handle = device;
    KLGenApi::IGenDevice::destroyDevice(&handle);
}

// ---------------------------------------------------------------------------
// Parameters

TEST(KlgFlatParameter, TextsContainersAndRefusals)
{
    LogLines log;
    Rig rig;
    rig.serveXml(kParamXml);
    ASSERT_TRUE(KLAPI_connect(rig.device));
    void* width = KLAPI_getParameter(rig.device, "Width");
    ASSERT_NE(nullptr, width);

    char name[8];
    std::memset(name, 'x', sizeof name);
    // The length given is 4, not the buffer's 8: "Wid" and the terminator fill bytes 0 to 3, and
    // byte 4 must keep its filler.
    ASSERT_TRUE(KLAPI_getParamName(width, name, 4));
    EXPECT_STREQ("Wid", name);
    EXPECT_EQ('x', name[4]);

    unsigned char bytes[4] = {};
    EXPECT_FALSE(KLAPI_getParamRegBuffer(width, bytes, 0));
    EXPECT_FALSE(KLAPI_getParamRegBuffer(width, nullptr, 4));

    char unit[8] = "keep";
    // The description gives Width no unit. The call fails and must leave the caller's text as it
    // was, not write an empty one.
    EXPECT_FALSE(KLAPI_getParamUnit(width, unit, sizeof unit));
    EXPECT_STREQ("keep", unit);

    // Set directly in the camera's register map, past the library, so the value read back has to
    // come from the device; the write of 800 is checked the same way in the other direction.
    rig.camera->registers[0x1010] = 640;
    int64_t value = 0;
    ASSERT_TRUE(KLAPI_getParamIntValue(width, &value));
    EXPECT_EQ(640, value);
    ASSERT_TRUE(KLAPI_setParamIntValue(width, 800));
    EXPECT_EQ(800u, rig.camera->registers[0x1010]);
    uint32_t type = 0;
    ASSERT_TRUE(KLAPI_getParamType(width, &type));
    EXPECT_EQ(0x10000000u, type);

    SContainer* entries = KLAPI_allocContainer();
    ASSERT_TRUE(KLAPI_getParamEnumEntry(KLAPI_getParameter(rig.device, "TriggerMode"), entries));
    EXPECT_EQ(3u, entries->type);
    ASSERT_EQ(3u, entries->count);
    // An enumeration record is 328 bytes, with the entry's name at offset 8 and its description at
    // 72. The name of entry 2 thus starts at byte 2 * 328 + 8 = 664.
    EXPECT_EQ("Off", itemText(entries, 0, 328, 8));
    EXPECT_EQ("No trigger", itemText(entries, 0, 328, 72));
    EXPECT_EQ("Burst", itemText(entries, 2, 328, 8));

    // Filled again, the container takes the new type and items.
    SContainer* children = entries;
    // The variable children is a second name for the same container, so the refill replaces the
    // entry records and the one free through entries further down releases it for both names.
    EXPECT_TRUE(KLAPI_getParamChildren(KLAPI_getParameter(rig.device, "Analog"), children));
    EXPECT_EQ(2u, children->type);
    ASSERT_EQ(1u, children->count);
    // Child items are bare handles, not text records, and equal what getParameter returns for the
    // same feature, so handles may be compared by address.
    EXPECT_EQ(KLAPI_getParameter(rig.device, "Gain"), static_cast<void**>(children->items)[0]);

    SContainer own{};
    EXPECT_FALSE(KLAPI_getParamChildren(width, &own));
    EXPECT_FALSE(KLAPI_getParamChildren(nullptr, children));
    KLAPI_freeContainer(&entries);

    EXPECT_TRUE(KLAPI_disConnect(rig.device));
}

// Null handles, null arguments and containers the library did not make:
// the failure value, and a code and text that name the call and the
// argument.
// A destroyed handle's address is refused until an object takes it again,
// whether the flat calls or the classes made that object.
TEST(KlgFlatHandles, AnObjectAtADestroyedAddressIsTakenAgain)
{
    // Storage of its own, aligned for the class, so that both objects are certain to get the same
    // address; the heap would give no such guarantee.
    alignas(KLGenApi::CGenStream) unsigned char room[sizeof(KLGenApi::CGenStream)];
    KLGenApi::CGenStream* first = new (room) KLGenApi::CGenStream(0, nullptr, {});
    // The handle is the address of the IGenStream part, which need not equal the address of the
    // whole object, so the cast has to come before the conversion to void.
    void* const address = static_cast<KLGenApi::IGenStream*>(first);
    first->~CGenStream();
    // Marks the address as destroyed by hand, because the object was ended by a direct destructor
    // call and not through a flat function.
    KLGenApi::Flat::handleDestroyed(address);
    EXPECT_FALSE(KLGenApi::Flat::handle(address, "stream", "test"));
    // No flat call makes this object, so its construction alone has to lift the refusal. Without
    // that, a valid stream at a reused address would be turned away.
    KLGenApi::CGenStream* second = new (room) KLGenApi::CGenStream(0, nullptr, {});
    EXPECT_EQ(address, static_cast<void*>(static_cast<KLGenApi::IGenStream*>(second)));
    EXPECT_TRUE(KLGenApi::Flat::handle(address, "stream", "test"));
    second->~CGenStream();
}

TEST(KlgFlatHandles, NullHandlesGiveTheFailureValues)
{
    LogLines log;
    Card card(Metas{{"Model Name", "M-100"}});
    char name[8];
    int64_t value = 0;
    SContainer own{};
    SContainer* info = KLAPI_allocContainer();
    // Here failed returns true when the call gave its failure value, which differs from row to
    // row: false, a null pointer or 0. The row for setBufferCfg simply returns true, since that
    // function has no result, and so rests on the code and the text alone.
    struct Case {
        std::function<bool()> failed;
        int code;
        char const* text;
    } const cases[] = {
        {[] { return KLAPI_getImageTimeStamp(nullptr) == 0; }, 0x1000000C,
         "KLAPI_getImageTimeStamp: the buffer handle is null\n"},
        {[] { return !KLAPI_acquisitionStart(nullptr); }, 0x1000000C,
         "KLAPI_acquisitionStart: the stream handle is null\n"},
        {[] { return !KLAPI_getNextBuffer(nullptr, nullptr, 0); }, 0x1000000C,
         "KLAPI_getNextBuffer: the stream handle is null\n"},
        {[] { return !KLAPI_connect(nullptr); }, 0x1000000C, "KLAPI_connect: the device handle is null\n"},
        {[] { return !KLAPI_getParameter(nullptr, "Width"); }, 0x1000000C,
         "KLAPI_getParameter: the device handle is null\n"},
        {[&] { return !KLAPI_getDeviceName(nullptr, name, 8); }, 0x1000000C,
         "KLAPI_getDeviceName: the device handle is null\n"},
        {[] { return !KLAPI_getDeviceInfo(nullptr, nullptr); }, 0x1000000C,
         "KLAPI_getDeviceInfo: the device handle is null\n"},
        {[] { return !KLAPI_getDefXMLFilename(nullptr, nullptr, 0); }, 0x1000000C,
         "KLAPI_getDefXMLFilename: the device handle is null\n"},
        {[] { return !KLAPI_registerEventSink(nullptr, nullptr); }, 0x1000000C,
         "KLAPI_registerEventSink: the device handle is null\n"},
        {[] { return KLAPI_getLostFrameCount(nullptr) == 0; }, 0x1000000C,
         "KLAPI_getLostFrameCount: the stream handle is null\n"},
        {[] {
             KLAPI_setBufferCfg(nullptr, 1, 1, true);
             return true;
         },
         0x1000000C, "KLAPI_setBufferCfg: the stream handle is null\n"},
        {[&] { return !KLAPI_getParamIntValue(nullptr, &value); }, 0x1000000C,
         "KLAPI_getParamIntValue: the param handle is null\n"},
        {[&] { return !KLAPI_getInterfaceName(&card.card, nullptr, 8); }, 0x10000004,
         "KLAPI_getInterfaceName: the argument name is null\n"},
        {[&] { return !KLAPI_getInterfaceName(&card.card, name, 0); }, 0x10000004,
         "KLAPI_getInterfaceName: the argument length is 0, not above 0\n"},
        {[&] { return !KLAPI_getInterfaceInfo(&card.card, &own); }, 0x10000004,
         "KLAPI_getInterfaceInfo: the container was not made by KLAPI_allocContainer, or was freed already\n"},
        {[&] { return !KLAPI_getDeviceInfoByIndex(&card.card, 1, info); }, 0x10000004,
         "KLAPI_getDeviceInfoByIndex: index 1 is not below the interface's 1 device(s)\n"},
        {[&] { return !KLAPI_createDevice(&own); }, 0x10000004,
         "KLAPI_createDevice: the container was not made by KLAPI_allocContainer, or was freed already\n"},
        {[&] { return !KLAPI_createDevice(info); }, 0x10000004,
         "KLAPI_createDevice: the container holds no device record (KLAPI_getDeviceInfoByIndex fills one)\n"},
    };
    for (auto const& c : cases) {
        // Cleared so that a row cannot pass on the code left by the row before it. The text is
        // looked up by code and many rows share 0x1000000C, so it must be compared before the next
        // call replaces it.
        setLastError(0);
        EXPECT_TRUE(c.failed()) << c.text;
        EXPECT_EQ(c.code, Corvane::Vedov::getLastError()) << c.text;
        EXPECT_STREQ(c.text, Corvane::Vedov::getErrMsg(c.code));
    }
    EXPECT_FALSE(KLAPI_isParamValid(nullptr));
    KLAPI_freeContainer(&info);
}

#if !defined(_WIN32)
// Without a renderer the header's renderer functions still link: none is
// made, and a call on any handle is refused with the reason.
TEST(KlgFlatRender, NoRendererHereAndEveryCallSaysSo)
{
    LogLines log;
    setLastError(0);
    void* render = KLAPI_createViewRender();
    EXPECT_EQ(nullptr, render);
    EXPECT_EQ(0x10000004, Corvane::Vedov::getLastError());
    EXPECT_STREQ("KLAPI_createViewRender: there is no view renderer on this system\n",
                 Corvane::Vedov::getErrMsg(0x10000004));
    // Serves only as a non-null address to pass as a handle, so that a refusal here cannot be due
    // to a null argument.
    int other = 0;
    unsigned char pixels[4] = {};
    std::vector<std::function<bool()>> const calls = {
        [&] { return KLAPI_renderOpenDefault(&other, nullptr); },
        [&] { return KLAPI_renderOpen(&other, nullptr, 640, 480); },
        [&] { return KLAPI_renderClose(&other); },
        [&] { return KLAPI_renderDisplayBuffer(&other, &other); },
        [&] { return KLAPI_renderDisplayYUV(&other, pixels, 4, 2, 1); },
        [&] { return KLAPI_renderDisplayYUVWithText(&other, pixels, 4, 2, 1, "t"); },
    };
    for (auto const& call : calls) {
        setLastError(0);
        EXPECT_FALSE(call());
        EXPECT_EQ(0x10000004, Corvane::Vedov::getLastError());
    }
    EXPECT_FALSE(KLAPI_isRenderOpen(&other));
    void* handle = &other;
    // Destroying still nulls the caller's handle although no renderer exists, and a null argument
    // is accepted, so shared cleanup code needs no special case.
    KLAPI_destroyViewRender(&handle);
    EXPECT_EQ(nullptr, handle);
    KLAPI_destroyViewRender(nullptr);
}
#endif

// Calls in the wrong order, on handles destroyed and on parameters held
// past a disconnect: each refused with the call and its reason, none
// reading freed memory (the sanitizer build would stop on one); a call
// that succeeds clears the last error.
TEST(KlgMisuse, WrongOrderAndDestroyedHandlesSayWhy)
{
    LogLines log;
    // Width is an Integer node with a range of 8 to 640 over the register, not the register
    // itself; the 640 is the maximum read back below.
    std::string const nodes = reg("WidthReg", 0x1010) +
                              "<Integer Name=\"Width\"><pValue>WidthReg</pValue><Min>8</Min><Max>640</Max></Integer>\n";
    Rig rig;
    rig.serveXml(description(nodes, "Width"));
    rig.camera->registers[0x1010] = 256;
    // A copy of the handle that outlasts rig.device, which is nulled after the destroy; the last
    // rows need the old address.
    void* device = rig.device;
    // Captured by reference in the rows, so each call sees the handle as it stands when the row
    // runs.
    void* width = nullptr;
    struct Case {
        char const* what;
        std::function<bool()> call;
        int code;
        char const* text;
    };
    // Unlike the null-handle table above, call returns whether the call succeeded, so each row
    // expects false. The code starts from 0 to make sure the row itself set it.
    auto run = [](std::vector<Case> const& cases) {
        for (auto const& c : cases) {
            setLastError(0);
            EXPECT_FALSE(c.call()) << c.what;
            EXPECT_EQ(c.code, Corvane::Vedov::getLastError()) << c.what;
            EXPECT_EQ(std::string(c.text), Corvane::Vedov::getErrMsg(c.code)) << c.what;
        }
    };
    run({
        {"a parameter before connect", [&] { return KLAPI_getParameter(device, "Width") != nullptr; }, 0x1000000D,
         "getParameter(Width): the device is not connected\n"},
        {"a stream before connect", [&] { return KLAPI_createStreamChannel(device, 0) != nullptr; }, 0x1000000D,
         "createStreamChannel(0): the device is not connected\n"},
        {"a disconnect before connect", [&] { return KLAPI_disConnect(device); }, 0x1000000D,
         "disConnect: the device is not connected\n"},
        {"no device", [&] { return KLAPI_connect(nullptr); }, 0x1000000C, "KLAPI_connect: the device handle is null\n"},
    });

    // A leftover error that connect has to clear; starting from 0 would prove nothing.
    setLastError(7);
    ASSERT_TRUE(KLAPI_connect(device));
    EXPECT_EQ(0, Corvane::Vedov::getLastError());
    width = KLAPI_getParameter(device, "Width");
    ASSERT_NE(nullptr, width);
    // Every call that succeeds leaves 0, whatever an earlier one left;
    // questions leave the last error as it was.
    {
        int64_t value = 0, high = 0, low = 0;
        uint32_t type = 0;
        bool isUnsigned = true;
        char text[64];
        // The interface count depends on the machine that runs the test, so its row only bounds
        // the result; what matters there is the cleared error.
        std::function<bool()> const successes[] = {
            [&] { return KLAPI_getParamIntValue(width, &value) && value == 256; },
            [&] { return KLAPI_setParamIntValue(width, 256); },
            [&] { return KLAPI_getParamIntMaxMin(width, &high, &low) && high == 640; },
            [&] { return KLAPI_getParamType(width, &type); },
            [&] { return KLAPI_isParamUnsigned(width, &isUnsigned); },
            [&] { return KLAPI_getParamName(width, text, sizeof text); },
            [&] { return KLAPI_getParamValueAsString(width, text, sizeof text); },
            [&] { return KLAPI_getDeviceName(device, text, sizeof text); },
            [&] { return KLAPI_getParamDisplayName(width, text, sizeof text); },
            [&] { return KLAPI_getInterfaceCount() < 1000; },
        };
        for (std::size_t i = 0; i < sizeof successes / sizeof successes[0]; ++i) {
            setLastError(0x10000007);
            EXPECT_TRUE(successes[i]()) << "row " << i;
            EXPECT_EQ(0, Corvane::Vedov::getLastError()) << "row " << i;
        }
        // The two questions must leave this code in place, so a caller can ask them after a
        // failure and still read its reason.
        setLastError(0x10000007);
        EXPECT_TRUE(KLAPI_isConnected(device));
        EXPECT_TRUE(KLAPI_isParamValid(width));
        EXPECT_EQ(0x10000007, Corvane::Vedov::getLastError());
    }
    run({
        {"a feature the camera lacks", [&] { return KLAPI_getParameter(device, "NoSuchFeature") != nullptr; },
         0x10000007, "getParameter(NoSuchFeature): it is not in the camera's description\n"},
    });
    ASSERT_TRUE(KLAPI_disConnect(device));
    // The width handle dates from before the disconnect. It is refused as stale with a hint to get
    // it again, although its pointer is not null.
    run({
        {"a parameter kept past the disconnect", [&] { return KLAPI_setParamIntValue(width, 320); }, 0x1000000D,
         "setIntValue of feature(Width): the device was disconnected since the parameter was got: get it again\n"},
        {"a second disconnect", [&] { return KLAPI_disConnect(device); }, 0x1000000D,
         "disConnect: the device is not connected\n"},
    });
    // Neither the refused write of 320 nor anything else changed the register, so the refusal came
    // before the camera was reached.
    EXPECT_EQ(256u, rig.camera->registers[0x1010]);

    ASSERT_TRUE(KLAPI_destroyDevice(device));
    // The device is gone, so the rig must not keep its pointer; the local copy goes on standing
    // for a caller's stale handle.
    rig.device = nullptr;
    run({
        {"a second destroy", [&] { return KLAPI_destroyDevice(device); }, 0x1000000C,
         "KLAPI_destroyDevice: the device handle was destroyed already\n"},
        {"a connect after the destroy", [&] { return KLAPI_connect(device); }, 0x1000000C,
         "KLAPI_connect: the device handle was destroyed already\n"},
    });
}
