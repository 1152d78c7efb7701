#include "engine_fixtures.h"
#include "infrakit/tests/log_lines.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <cstring>

namespace engine_test {

using namespace Corvane::GenIVoz;
using EngineTest::be32;
using EngineTest::Camera;
using EngineTest::Description;
using EngineTest::le32;

namespace {

class Engine : public ::testing::Test {
protected:
    Engine() : description(Description::fromFile("engine.xml")) {}

    IGenValue* value(char const* name) { return camera.value(description, name); }

    int64 readInt(char const* name)
    {
        int64 v = -12345;
        EXPECT_TRUE(value(name)->getIntValue(&v)) << name;
        return v;
    }

    Description description;
    Camera camera;
};

}  // namespace

TEST_F(Engine, NodeTypesGiveTheirValueClasses)
{
    LogLines log(3);
    struct Case {
        char const* node;
        std::int32_t inner;
        std::int32_t family;
    } const cases[] = {
        {"Plain", innerInteger, familyInt},
        {"Reg4", innerIntReg, familyInt},
        {"TopByte", innerMaskedIntReg, familyInt},
        {"Sum", innerIntSwissKnife, familyInt},
        {"IntDoubled", innerIntConverter, familyInt},
        {"FloatValue", innerFloat, familyFloat},
        {"FloatRegister", innerFloatReg, familyFloat},
        {"Half", innerSwissKnife, familyFloat},
        {"Doubled", innerConverter, familyFloat},
        {"TriggerMode", innerEnumeration, familyEnum},
        {"EnumEntry_TriggerMode_On", innerEnumeration, familyEnum},
        {"Flag", innerBoolean, familyBool},
        {"Label", innerStringReg, familyString},
        {"Text", innerString, familyString},
        {"Start", innerCommand, familyCommand},
        {"Root", innerCategory, familyGroup},
        {"Block", innerRegister, familyRegister},
    };
    for (Case const& c : cases) {
        IGenValue* v = value(c.node);
        ASSERT_NE(v, nullptr) << c.node;
        EXPECT_EQ(v->getInnerType(), c.inner) << c.node;
        EXPECT_EQ(v->getType(), c.family) << c.node;
        EXPECT_EQ(value(c.node), v) << c.node;  // one object per node
    }
    EXPECT_NE(dynamic_cast<CGenEnumValue*>(value("EnumEntry_TriggerMode_On")), nullptr);
    EXPECT_EQ(innerTypeOf("StructReg"), innerStructReg);
    EXPECT_EQ(innerTypeOf("integer"), 0);
    EXPECT_TRUE(log.lines().empty());

    // A port has no value object and says nothing.
    EXPECT_EQ(value("Device"), nullptr);
    EXPECT_TRUE(log.lines().empty());
    // A node kind outside the table.
    Corvane::Vedov::setLastError(0);
    EXPECT_EQ(value("Strange"), nullptr);
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000007);
    EXPECT_TRUE(log.contains("invalid inner type(Unknown) found in node(Strange)"));
    EXPECT_EQ(IGenValue::createGenValue(nullptr, &camera.protocol), nullptr);
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000007);
}

TEST_F(Engine, DefaultSlotsWarnAndFail)
{
    LogLines log(3);
    IGenValue* category = value("Root");
    EXPECT_TRUE(category->isReadable());
    EXPECT_FALSE(category->isWriteable());
    int64 v = 7;
    Corvane::Vedov::setLastError(0);
    EXPECT_FALSE(category->getIntValue(&v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(log.contains("Corvane::GenIVoz::IGenValue::getIntValue["));
    EXPECT_TRUE(log.contains("getIntValue: Root is a category (Category), which this call does not read or write"));
    // The caller of a node of the wrong type learns it from the last error.
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000004);
    EXPECT_NE(std::string(Corvane::Vedov::getErrMsg(0x10000004)).find("Root is a category"), std::string::npos);
}

namespace {

// A node whose one property carries chosen texts, for what GenApi's own
// nodes never hand out.
struct TextNode : GenApi::INode {
    std::string value;
    std::string attribute;
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RO; }
    GenApi::gcstring GetName(bool) const override { return "TextNode"; }
    GenApi::ENameSpace GetNameSpace() const override { return GenApi::Custom; }
    GenApi::EVisibility GetVisibility() const override { return GenApi::Beginner; }
    GenApi::ECachingMode GetCachingMode() const override { return GenApi::NoCache; }
    GenApi::gcstring GetToolTip() const override { return ""; }
    GenApi::gcstring GetDescription() const override { return ""; }
    GenApi::gcstring GetDisplayName() const override { return ""; }
    bool IsStreamable() const override { return false; }
    bool IsFeature() const override { return false; }
    void GetChildren(GenApi::node_vector&, GenApi::ELinkType) const override {}
    void GetParents(GenApi::node_vector&) const override {}
    void GetPropertyNames(GenApi::gcstring_vector& names) const override
    {
        names.push_back("NodeType");
        names.push_back("pVariable");
    }
    bool GetProperty(GenApi::gcstring const& name, GenApi::gcstring& v, GenApi::gcstring& a) const override
    {
        if (name == "NodeType") {
            v = "Integer";
            a = "";
            return true;
        }
        if (name != "pVariable")
            return false;
        v = value;
        a = attribute;
        return true;
    }
    GenApi::INodeMap* GetNodeMap() const override { return nullptr; }
};

}  // namespace

TEST(EngineProperties, WrongDefinedAttributesAreRefused)
{
    LogLines log(3);
    TextNode node;
    node.value = "x";
    node.attribute = "A\tB\tC";
    CGenProtocol protocol{Corvane::Memory::TWeakPtr<CTLDeviceWrap>()};
    IGenValue* v = IGenValue::createGenValue(&node, &protocol);
    ASSERT_NE(v, nullptr);
    std::map<std::string, std::string> attrs{{"kept", "1"}};
    EXPECT_FALSE(v->getPropertyAttrs("pVariable", attrs));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000004);
    EXPECT_TRUE(log.contains("property(pVariable) for node(TextNode) may be wrong defined, because totol count=3."));
    node.attribute = "A\tB";
    EXPECT_TRUE(v->getPropertyAttrs("pVariable", attrs));
    EXPECT_EQ(attrs, (std::map<std::string, std::string>{{"kept", "1"}, {"A", "B"}}));
    EXPECT_FALSE(v->getPropertyAttrs("Missing", attrs));
}

TEST_F(Engine, MasksAndSignedFields)
{
    struct Case {
        char const* node;
        int length;
        std::uint64_t mask;
        std::uint32_t shift;
    } const cases[] = {
        {"TopByte", 4, 0xFF000000u, 24},
        {"LowByteLE", 4, 0xFFu, 0},
        {"Field8", 8, 0xFF800000u, 23},
    };
    for (Case const& c : cases) {
        CGenIntValue* v = dynamic_cast<CGenIntValue*>(value(c.node));
        ASSERT_NE(v, nullptr);
        std::uint32_t shift = 99;
        if (c.length == 4) {
            std::uint32_t mask = 0;
            ASSERT_TRUE(v->getMask32(&mask, &shift)) << c.node;
            EXPECT_EQ(mask, c.mask) << c.node;
        } else {
            std::uint64_t mask = 0;
            ASSERT_TRUE(v->getMask64(&mask, &shift)) << c.node;
            EXPECT_EQ(mask, c.mask) << c.node;
        }
        EXPECT_EQ(shift, c.shift) << c.node;
    }

    // Top byte of a big-endian register; a write clamps and keeps the rest.
    camera.fake->put(0x130, be32(0xAB123456u));
    EXPECT_EQ(readInt("TopByte"), 0xAB);
    ASSERT_TRUE(value("TopByte")->setIntValue(0x1FF));
    EXPECT_EQ(camera.fake->get(0x130, 4), be32(0xFF123456u));
    // The low byte of a little-endian register.
    camera.fake->put(0x134, le32(0x11223344u));
    EXPECT_EQ(readInt("LowByteLE"), 0x44);
    ASSERT_TRUE(value("LowByteLE")->setIntValue(0x55));
    EXPECT_EQ(camera.fake->get(0x134, 4), le32(0x11223355u));

    // A signed field reads signed within its own width and takes a negative
    // value as its two's-complement bits when it fits.
    camera.fake->put(0x140, be32(0xFE000001u));
    EXPECT_EQ(readInt("SignedTop"), -2);
    ASSERT_TRUE(value("SignedTop")->setIntValue(-2));
    EXPECT_EQ(camera.fake->get(0x140, 4), be32(0xFE000001u));
    ASSERT_TRUE(value("SignedTop")->setIntValue(-1));
    EXPECT_EQ(camera.fake->get(0x140, 4), be32(0xFF000001u));
    ASSERT_TRUE(value("SignedTop")->setIntValue(-128));
    EXPECT_EQ(camera.fake->get(0x140, 4), be32(0x80000001u));
    // Out of the signed range: clamped as before.
    ASSERT_TRUE(value("SignedTop")->setIntValue(-129));
    EXPECT_EQ(camera.fake->get(0x140, 4), be32(0xFF000001u));
}

TEST_F(Engine, ByteOrderOfEachBus)
{
    // GigE Vision keeps network order: the descriptions say BigEndian.
    camera.fake->put(0x104, be32(0x80000001u));
    EXPECT_EQ(readInt("Reg4Unsigned"), 0x80000001);
    camera.fake->put(0x100, be32(0xFFFFFFFEu));
    EXPECT_EQ(readInt("Reg4"), -2);  // "Sign" "Signed"
    camera.fake->put(0x108, {0, 0, 0, 0, 0, 0, 0, 5});
    EXPECT_EQ(readInt("Reg8"), 5);
    ASSERT_TRUE(value("Reg8")->setIntValue(0x0102030405060708));
    EXPECT_EQ(camera.fake->get(0x108, 8), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
    // USB3 Vision is little-endian; Camera Link registers are read in
    // memory order, which their descriptions name the same way.
    camera.fake->put(0x110, le32(0x12345678u));
    EXPECT_EQ(readInt("LeReg4"), 0x12345678);
    camera.fake->put(0x118, {5, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(readInt("LeReg8"), 5);
    ASSERT_TRUE(value("LeReg4")->setIntValue(0x0A0B0C0D));
    EXPECT_EQ(camera.fake->get(0x110, 4), le32(0x0A0B0C0Du));
    ASSERT_TRUE(value("LeReg8")->setIntValue(-2));
    EXPECT_EQ(camera.fake->get(0x118, 8), (std::vector<unsigned char>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Engine, RegisterCache)
{
    CGenProtocol& p = camera.protocol;
    FakeDevice& dev = *camera.fake;
    // Never written, no batch: every read goes to the device.
    EXPECT_EQ(readInt("CachedReg"), 0);
    EXPECT_EQ(readInt("CachedReg"), 0);
    EXPECT_EQ(dev.registerReads, 2);
    EXPECT_EQ(p.registerState(0x120), -1);

    // A write-through write is read back without a device access.
    ASSERT_TRUE(value("CachedReg")->setIntValue(9));
    EXPECT_EQ(p.registerState(0x120), CGenProtocol::regValid);
    EXPECT_EQ(readInt("CachedReg"), 9);
    EXPECT_EQ(dev.registerReads, 2);
    // Stale after invalidateRegister: one device read, then cached again.
    dev.put(0x120, be32(11));
    p.invalidateRegister(0x120);
    EXPECT_EQ(p.registerState(0x120), CGenProtocol::regStale);
    EXPECT_EQ(readInt("CachedReg"), 11);
    EXPECT_EQ(readInt("CachedReg"), 11);
    EXPECT_EQ(dev.registerReads, 3);
    EXPECT_EQ(p.registerState(0x120), CGenProtocol::regValid);

    // Inside a batch a second read is served from the entry; after it the
    // entry is no longer valid.
    p.lock();
    EXPECT_EQ(readInt("Reg4Unsigned"), 0);
    EXPECT_EQ(readInt("Reg4Unsigned"), 0);
    EXPECT_EQ(dev.registerReads, 4);
    EXPECT_EQ(p.registerState(0x104), CGenProtocol::regBatch);
    p.unlock();
    EXPECT_EQ(p.registerState(0x104), CGenProtocol::regInvalid);
    EXPECT_EQ(readInt("Reg4Unsigned"), 0);
    EXPECT_EQ(dev.registerReads, 5);

    // A write without caching leaves an earlier entry as it was.
    ASSERT_TRUE(value("Reg4Unsigned")->setIntValue(3));
    EXPECT_EQ(p.registerState(0x104), CGenProtocol::regInvalid);

    // Write-around: written, then read back into the entry.
    unsigned length = 4;
    dev.put(0x190, be32(77));
    ASSERT_TRUE(p.writeRegister(0x190, EngineTest::be32(5)[0], 2, length));
    EXPECT_EQ(p.registerState(0x190), CGenProtocol::regValid);

    // Once the device wrapper is gone, register and memory access fail
    // while the rest still answers.
    p.setPollingTime(description.node("Reg4"), 500);
    camera.wrap = Corvane::Memory::TSharedPtr<CTLDeviceWrap>();
    std::uint64_t raw = 0;
    EXPECT_FALSE(p.readRegister(0x104, &raw, length));
    EXPECT_FALSE(p.writeRegister(0x104, 0, 0, length));
    unsigned char bytes[4];
    EXPECT_FALSE(p.readMemory(bytes, 0x1000, length));
    EXPECT_FALSE(p.writeMemory(bytes, 0x1000, length));
    std::vector<SPolledNode> polled;
    EXPECT_TRUE(p.pollParameters(polled));
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(polled[0].name, "Reg4");
    EXPECT_EQ(polled[0].pollingTime, 500u);
}

TEST_F(Engine, NodeTableStoresAndRelations)
{
    CGenProtocol& p = camera.protocol;
    GenApi::INode* a = description.node("Plain");
    GenApi::INode* b = description.node("Reg4");
    EXPECT_FALSE(p.addInvalidator(a, a));
    EXPECT_TRUE(p.addInvalidator(a, b));
    std::vector<GenApi::INode*> nodes;
    EXPECT_TRUE(p.getInvalidatedNodes(a, nodes));
    EXPECT_EQ(nodes, std::vector<GenApi::INode*>{b});
    EXPECT_FALSE(p.addIdNode(2, 1, a));
    EXPECT_TRUE(p.addIdNode(1, 7, a));
    EXPECT_TRUE(p.addIdNode(0, 7, b));
    EXPECT_EQ(p.findIdNode(1, 7), a);
    EXPECT_EQ(p.findIdNode(0, 7), b);
    EXPECT_EQ(p.findIdNode(0, 8), nullptr);
    std::vector<SPolledNode> polled;
    EXPECT_TRUE(p.pollParameters(polled));
    EXPECT_TRUE(polled.empty());
    // A slot reads in another form than it was written in converted, never
    // reinterpreted.
    p.setInt64Cache(a, 0x1122334455667788);
    p.setDoubleCache(a, 2.75);
    std::int64_t whole = 0;
    ASSERT_TRUE(p.getInt64Cache(a, &whole));
    EXPECT_EQ(whole, 2);
    p.setPollingSwitch(true);
    EXPECT_TRUE(p.getPollingSwitch());
    p.clear();
    EXPECT_FALSE(p.getInt64Cache(a, &whole));
    EXPECT_TRUE(p.getPollingSwitch());
}

TEST_F(Engine, IntegerKinds)
{
    LogLines log(3);
    EXPECT_EQ(readInt("Plain"), 5);
    ASSERT_TRUE(value("Plain")->setIntValue(-3));
    EXPECT_EQ(readInt("Plain"), -3);
    ASSERT_TRUE(value("Plain")->setIntValue(5));

    // Literal limits: values inside (the limits included) are stored, values
    // beyond them refused with the value left as it was.
    struct Case {
        int64 value;
        bool stored;
    };
    for (Case const c : {Case{10, true}, Case{-2, true}, Case{11, false}, Case{-3, false}, Case{INT64_MAX, false}}) {
        ASSERT_TRUE(value("Limited")->setIntValue(5));
        Corvane::Vedov::setLastError(0);
        EXPECT_EQ(value("Limited")->setIntValue(c.value), c.stored) << c.value;
        EXPECT_EQ(readInt("Limited"), c.stored ? c.value : 5) << c.value;
        if (!c.stored) {
            EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000004) << c.value;
        }
    }
    EXPECT_TRUE(log.contains("value(11) is out of range for node(Limited), limit=10."));

    // Indexed: index 2 reads its entry; an index without entry the default.
    EXPECT_EQ(readInt("Indexed"), 20);
    ASSERT_TRUE(value("Selector")->setIntValue(3));
    EXPECT_EQ(readInt("Indexed"), 99);
    // A value under two indexes writes the index whose text sorts first.
    ASSERT_TRUE(value("IndexWrite")->setIntValue(7));
    EXPECT_EQ(readInt("Selector"), 10);
    EXPECT_FALSE(value("IndexWrite")->setIntValue(8));
    EXPECT_TRUE(log.contains("no matched index found for this value(8), node=IndexWrite."));

    EXPECT_EQ(readInt("Sum"), 11);
    EXPECT_EQ(readInt("Compare"), 1);  // entities decoded before compiling
    EXPECT_EQ(readInt("IntDoubled"), 6);
    ASSERT_TRUE(value("IntDoubled")->setIntValue(10));
    EXPECT_EQ(readInt("ConvTarget"), 5);
    EXPECT_FALSE(value("Sum")->setIntValue(1));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000A);

    // A formula that fails is a failed read, not a zero.
    int64 v = 42;
    EXPECT_FALSE(value("Broken")->getIntValue(&v));
    EXPECT_FALSE(value("DivZero")->getIntValue(&v));

    bool isUnsigned = true;
    EXPECT_TRUE(value("Reg4")->isUnsigned(&isUnsigned));
    EXPECT_FALSE(isUnsigned);
    EXPECT_TRUE(value("Plain")->isUnsigned(&isUnsigned));
    EXPECT_TRUE(isUnsigned);

    int64 max = 0, min = 0;
    EXPECT_FALSE(value("NoValue")->getIntMaxMin(&max, &min));
    EXPECT_FALSE(value("NoValue")->getIntValue(&v));
    EXPECT_TRUE(log.contains("may be unknow label found for this node(NoValue)."));

    // Event payloads: a node on another port reads what the last event stored.
    EXPECT_FALSE(value("EventReg")->getIntValue(&v));
    unsigned char payload[4] = {0, 0, 0xFF, 0xFF};
    IGenValue::updateValueByRawData(description.node("EventReg"), &camera.protocol, payload, 4);
    EXPECT_EQ(readInt("EventReg"), 65535);
    EXPECT_FALSE(value("EventReg")->setIntValue(1));
    IGenValue::updateValueByRawData(description.node("EventReg"), &camera.protocol, payload, 3);
    EXPECT_EQ(Corvane::Vedov::getLastError(), 9);
    EXPECT_TRUE(log.contains("out of bound address."));
}

TEST_F(Engine, RegisterBlocksMoveInChunks)
{
    FakeDevice& dev = *camera.fake;
    std::vector<unsigned char> pattern(1100);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<unsigned char>(i * 7);
    dev.put(0x1000, pattern);
    std::vector<unsigned char> got(1100);
    ASSERT_TRUE(value("Block")->getRegBuffer(got.data(), got.size()));
    EXPECT_EQ(got, pattern);
    EXPECT_EQ(dev.reads, (std::vector<unsigned>{532, 532, 36}));

    dev.reads.clear();
    dev.put(0x2000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    unsigned char small[12] = {0};
    ASSERT_TRUE(value("Small")->getRegBuffer(small, 10));
    EXPECT_EQ(dev.reads, std::vector<unsigned>{12});
    EXPECT_EQ(small[9], 10);
    EXPECT_EQ(small[10], 0);  // only 10 copied
    EXPECT_FALSE(value("Small")->getRegBuffer(small, 11));

    unsigned char six[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(value("Small")->setRegBuffer(six, 6));
    EXPECT_EQ(dev.writes, std::vector<unsigned>{8});
    // The word the block ends inside keeps its bytes after the block.
    EXPECT_EQ(dev.lastWrite, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));

    // A transfer that reports success without bytes ends the block.
    dev.deliverNothing = true;
    EXPECT_FALSE(value("Block")->getRegBuffer(got.data(), got.size()));
    EXPECT_FALSE(value("Small")->setRegBuffer(six, 6));
}

TEST_F(Engine, Strings)
{
    FakeDevice& dev = *camera.fake;
    std::string text;
    ASSERT_TRUE(value("Text")->getStringValue(&text));
    EXPECT_EQ(text, "hello");
    ASSERT_TRUE(value("Text")->setStringValue("world"));
    ASSERT_TRUE(value("Text")->getStringValue(&text));
    EXPECT_EQ(text, "world");

    LogLines log(3);
    ASSERT_TRUE(value("Label")->setStringValue("abcdefghijklmnopqrst"));
    EXPECT_TRUE(
        log.contains("string:[abcdefghijklmnopqrst] is longer then max length:[16], resize to:[abcdefghijklmnop]."));
    EXPECT_EQ(dev.writes.back(), 16u);
    ASSERT_TRUE(value("Label")->getStringValue(&text));
    EXPECT_EQ(text, "abcdefghijklmnop");
    ASSERT_TRUE(value("Label")->setStringValue("abc"));
    std::vector<unsigned char> expected(16, 0);
    std::memcpy(expected.data(), "abc", 3);
    EXPECT_EQ(dev.get(0x3000, 16), expected);

    // A string register longer than one transfer moves in chunks.
    std::string const long600(600, 'x');
    dev.writes.clear();
    dev.reads.clear();
    ASSERT_TRUE(value("LongLabel")->setStringValue(long600 + "yz"));
    EXPECT_EQ(dev.writes, (std::vector<unsigned>{532, 68}));
    ASSERT_TRUE(value("LongLabel")->getStringValue(&text));
    EXPECT_EQ(text, long600);
    EXPECT_EQ(dev.reads, (std::vector<unsigned>{532, 68}));

    uint32 max = 0;
    EXPECT_TRUE(value("Label")->getMaxStringLen(&max));
    EXPECT_EQ(max, 16u);

    // A string register of no length takes a write and holds nothing.
    Description const none = Description::fromNodes(
        "<StringReg Name=\"None\"><Address>0x5000</Address><Length>-00</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort></StringReg>");
    IGenValue* empty = camera.value(none, "None");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->setStringValue("abc"));
    ASSERT_TRUE(empty->getStringValue(&text));
    EXPECT_EQ(text, "");
}

TEST_F(Engine, FloatKinds)
{
    double d = 0;
    ASSERT_TRUE(value("FloatValue")->getFloatValue(&d));
    EXPECT_EQ(d, 1.5);
    // Kept as a double: read back as written.
    ASSERT_TRUE(value("FloatValue")->setFloatValue(0.1));
    ASSERT_TRUE(value("FloatValue")->getFloatValue(&d));
    EXPECT_EQ(d, 0.1);
    std::string unit;
    EXPECT_TRUE(value("FloatValue")->getUnit(&unit));
    EXPECT_EQ(unit, "ms");

    ASSERT_TRUE(value("FloatRegister")->setFloatValue(1.5));
    EXPECT_EQ(camera.fake->get(0x150, 4), be32(0x3FC00000u));
    ASSERT_TRUE(value("FloatRegister")->getFloatValue(&d));
    EXPECT_EQ(d, 1.5);

    ASSERT_TRUE(value("Half")->getFloatValue(&d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(value("Half")->setFloatValue(1.0));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000A);
    d = 42;
    EXPECT_FALSE(value("FloatBroken")->getFloatValue(&d));

    ASSERT_TRUE(value("Doubled")->getFloatValue(&d));
    EXPECT_EQ(d, 6.0);
    ASSERT_TRUE(value("Doubled")->setFloatValue(5.0));  // 2.5 rounds to 3
    EXPECT_EQ(readInt("FloatTarget"), 3);
    ASSERT_TRUE(value("Doubled")->setFloatValue(4.8));  // 2.4 rounds to 2
    EXPECT_EQ(readInt("FloatTarget"), 2);
}

TEST_F(Engine, BooleansCommandsEnumerations)
{
    bool b = false;
    ASSERT_TRUE(value("Flag")->getBoolValue(&b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(value("Flag")->setBoolValue(false));
    ASSERT_TRUE(value("Flag")->getBoolValue(&b));
    EXPECT_FALSE(b);

    camera.fake->put(0x104, be32(5));
    ASSERT_TRUE(value("FlagReg")->getBoolValue(&b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(value("FlagReg")->setBoolValue(true));
    EXPECT_EQ(camera.fake->get(0x104, 4), be32(1));
    // A boolean that names its values is true at its "on" value only.
    ASSERT_TRUE(value("OnOff")->getBoolValue(&b));
    EXPECT_FALSE(b);
    ASSERT_TRUE(value("OnOff")->setBoolValue(true));
    EXPECT_EQ(camera.fake->get(0x104, 4), be32(321));
    ASSERT_TRUE(value("OnOff")->getBoolValue(&b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(value("OnOff")->setBoolValue(false));
    EXPECT_EQ(camera.fake->get(0x104, 4), be32(123));

    ASSERT_TRUE(value("Start")->execute());
    EXPECT_EQ(camera.fake->get(0x170, 4), be32(1));
    LogLines log(3);
    EXPECT_FALSE(value("NoCommandValue")->execute());
    EXPECT_TRUE(log.contains("no commandValue or pCommandValue label found in this node NoCommandValue."));

    camera.fake->put(0x160, be32(1));
    std::string symbol;
    ASSERT_TRUE(value("TriggerMode")->getEnumValueSymbol(&symbol));
    EXPECT_EQ(symbol, "On");
    ASSERT_TRUE(value("TriggerMode")->setEnumValueBySymbol("Off"));
    EXPECT_EQ(camera.fake->get(0x160, 4), be32(0));
    log.clear();
    Corvane::Vedov::setLastError(0);
    EXPECT_FALSE(value("TriggerMode")->setEnumValueBySymbol("on"));
    EXPECT_TRUE(log.lines().empty());
    // Nothing reached the camera, and the refusal names the symbol and the node.
    EXPECT_EQ(camera.fake->get(0x160, 4), be32(0));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000004);
    EXPECT_STREQ(Corvane::Vedov::getErrMsg(0x10000004),
                 "symbol(on) is no entry of the enumeration node(TriggerMode)\n");
    std::vector<SEnumEntry> entries;
    ASSERT_TRUE(value("TriggerMode")->getEnumEntry(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[1].symbol, "On");
    EXPECT_EQ(entries[1].value, 1);

    ASSERT_TRUE(value("HostMode")->setEnumValue(0x100000001));
    int64 e = 0;
    ASSERT_TRUE(value("HostMode")->getEnumValue(&e));
    EXPECT_EQ(e, 1);
}

TEST_F(Engine, AccessAndRepresentation)
{
    EXPECT_TRUE(value("CmdReg")->isWriteable());
    EXPECT_FALSE(value("CmdReg")->isReadable());
    EXPECT_TRUE(value("EventReg")->isReadable());
    EXPECT_FALSE(value("EventReg")->isWriteable());
    EXPECT_TRUE(value("Plain")->isWriteable());  // holds a Value
    EXPECT_TRUE(value("Gain")->isReadable());    // through its register
    EXPECT_EQ(value("Plain")->getRepresentation(), 7);
}

TEST_F(Engine, DependencyWalk)
{
    LogLines log(3);
    CGenProtocol& p = camera.protocol;
    p.addVariable(description.node("GainReg"), description.node("GainDouble"));
    p.addInvalidator(description.node("GainReg"), description.node("Exposure"));
    // Both registers are cached after their writes.
    ASSERT_TRUE(value("Gain")->setIntValue(4));
    ASSERT_TRUE(value("Exposure")->setIntValue(8));
    ASSERT_EQ(p.registerState(0x184), CGenProtocol::regValid);

    std::set<GenApi::INode*> nodes;
    value("Gain")->getReferenceParameter(nodes, nullptr);
    std::set<std::string> names;
    for (GenApi::INode* n : nodes)
        names.insert(n->GetName().str());
    // The walk starts at the register behind Gain, goes up to its users,
    // stops at categories and visits each node once.
    EXPECT_EQ(names, (std::set<std::string>{"GainReg", "GainDouble", "Gain", "GainSelector", "Exposure", "Name"}));
    EXPECT_EQ(p.registerState(0x184), CGenProtocol::regStale);
    // A StringReg reached on the way warns through the 64-bit address slot.
    EXPECT_TRUE(log.contains("Corvane::GenIVoz::IGenValue::getRegisterAddr["));

    // A selector adds what it selects without walking from it.
    nodes.clear();
    value("GainSelector")->getReferenceParameter(nodes, nullptr);
    names.clear();
    for (GenApi::INode* n : nodes)
        names.insert(n->GetName().str());
    EXPECT_EQ(names, (std::set<std::string>{"GainSelector", "Gain"}));
}

TEST(EngineLoops, ReferencesInALoopNeverReachTheEngine)
{
    static char const* const kLoops[] = {
        "<Integer Name=\"Loop1\"><pValue>Loop2</pValue></Integer>\n"
        "<Integer Name=\"Loop2\"><pValue>Loop1</pValue></Integer>\n",
        "<Float Name=\"FloatLoop\"><pValue>FloatLoop2</pValue></Float>\n"
        "<Float Name=\"FloatLoop2\"><pValue>FloatLoop</pValue></Float>\n",
    };
    for (char const* nodes : kLoops)
        EXPECT_THROW(Description::fromNodes(nodes), ::GenIVoz::LogicalErrorException) << nodes;
}

// Asks every node of a chain of `count` Integers each question a panel asks
// of it, and gives the references that took.
std::uint64_t WorkToAskEveryNodeOfAChain(int count)
{
    std::string nodes = "<Integer Name=\"N0\"><Value>7</Value></Integer>\n";
    for (int i = 1; i < count; ++i)
        nodes +=
            "<Integer Name=\"N" + std::to_string(i) + "\"><pValue>N" + std::to_string(i - 1) + "</pValue></Integer>\n";
    Description description = Description::fromNodes(nodes);
    Camera camera;
    std::uint64_t const before = Corvane::GenIVoz::Detail::CReferenceDepth::followed();
    for (int i = 0; i < count; ++i) {
        std::string const name = "N" + std::to_string(i);
        IGenValue* v = camera.value(description, name.c_str());
        int64 value = 0;
        EXPECT_TRUE(v->getIntValue(&value)) << name;
        EXPECT_EQ(value, 7) << name;
        EXPECT_TRUE(v->isReadable()) << name;
        EXPECT_TRUE(v->isWriteable()) << name;
        EXPECT_TRUE(v->isAvailable()) << name;
        EXPECT_TRUE(v->isImplemented()) << name;
        v->getRepresentation();
    }
    return Corvane::GenIVoz::Detail::CReferenceDepth::followed() - before;
}

TEST(EngineLoops, EveryNodeOfALongChainAnswersInWorkThatGrowsWithTheNodeCount)
{
    // Every node answers, however deep, and four times the nodes cost
    // about four times the work.
    std::uint64_t const small = WorkToAskEveryNodeOfAChain(1000);
    std::uint64_t const large = WorkToAskEveryNodeOfAChain(4000);
    EXPECT_LE(large, 5 * small) << small << " then " << large;
}

TEST(EngineAccess, LocksAvailabilityAndRepresentation)
{
    Description description = Description::fromNodes(
        "<Integer Name=\"Locked\"><Value>0</Value><pIsLocked>LockFlag</pIsLocked></Integer>\n"
        "<Integer Name=\"LockFlag\"><Value>1</Value></Integer>\n"
        "<Integer Name=\"Gated\"><Value>0</Value><pIsAvailable>Unreadable</pIsAvailable></Integer>\n"
        "<Integer Name=\"Unreadable\"><pValue>Missing</pValue></Integer>\n"
        "<Integer Name=\"Missing\"><Min>0</Min></Integer>\n"
        "<Integer Name=\"Hidden\"><Value>0</Value><pIsAvailable>LockFlag</pIsAvailable></Integer>\n"
        "<Integer Name=\"GevCurrentIPAddress\"><Value>1</Value><Representation>HexNumber</Representation></Integer>\n"
        "<Integer Name=\"GevMACAddressHigh\"><Value>1</Value><Representation>HexNumber</Representation></Integer>\n"
        "<Integer Name=\"Plain\"><Value>1</Value><Representation>HexNumber</Representation></Integer>\n"
        "<Integer Name=\"Odd\"><Value>1</Value><Representation>Squares</Representation></Integer>\n"
        "<Integer Name=\"Through\"><pValue>GevCurrentIPAddress</pValue></Integer>\n"
        "<Float Name=\"Selected\"><pIndex>Index</pIndex><ValueIndexed Index=\"1\">1.5</ValueIndexed>"
        "<ValueIndexed Index=\"2\">2.5</ValueIndexed><ValueDefault>9.5</ValueDefault></Float>\n"
        "<Integer Name=\"Index\"><Value>2</Value></Integer>\n");
    Camera camera;
    auto value = [&](char const* name) { return camera.value(description, name); };

    // A lock that reads 1 takes writability away; 0 gives it back.
    EXPECT_FALSE(value("Locked")->isWriteable());
    ASSERT_TRUE(value("LockFlag")->setIntValue(0));
    EXPECT_TRUE(value("Locked")->isWriteable());
    // An availability node that cannot be read leaves the node available.
    EXPECT_TRUE(value("Gated")->isAvailable());
    EXPECT_FALSE(value("Hidden")->isAvailable());

    EXPECT_EQ(value("GevCurrentIPAddress")->getRepresentation(), 5);
    EXPECT_EQ(value("GevMACAddressHigh")->getRepresentation(), 6);
    EXPECT_EQ(value("Plain")->getRepresentation(), 4);
    EXPECT_EQ(value("Odd")->getRepresentation(), 7);
    EXPECT_EQ(value("Through")->getRepresentation(), 5);

    // A float chosen by an index, and the default for an index without entry.
    double d = 0;
    ASSERT_TRUE(value("Selected")->getFloatValue(&d));
    EXPECT_EQ(d, 2.5);
    ASSERT_TRUE(value("Index")->setIntValue(7));
    ASSERT_TRUE(value("Selected")->getFloatValue(&d));
    EXPECT_EQ(d, 9.5);
    // A written value selects the index whose entry holds it, compared as
    // numbers; a value no entry holds is refused.
    ASSERT_TRUE(value("Selected")->setFloatValue(1.5));
    int64 index = 0;
    ASSERT_TRUE(value("Index")->getIntValue(&index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(value("Selected")->setFloatValue(3.5));
}

}  // namespace engine_test
