// Parameter nodes over a connected fake camera: one implementation per
// camera and feature name, the fallbacks of a facade without one, the
// feature types, the children of a category, texts of values, and the
// notice a write posts.

#include "platform/genapi/tests/description_of.h"
#include "klsdk/EventFactory.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/ParameterNode.h"
#include "infrakit/tests/log_lines.h"
#include "param_updates.h"
#include "featurecore/tests/parameter_cases.h"
#include "sdk_world.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace param_test {

using namespace SdkWorld;
using Corvane::GenIVoz::CEventFactory;
using Corvane::GenIVoz::CInternalCamera;
using Corvane::GenIVoz::CInternalParameterNode;
using Corvane::Memory::TSharedPtr;
using Corvane::Vedov::CString;

namespace {

// Root names Zeta twice and is out of order, for the test of sorted children. GainTwice and Hidden
// both compute from Gain, but Hidden is invisible, which the update test relies on. Reset and
// DeviceReset write the same register and differ in name alone.
std::string const kDescription = descriptionOf(
    "<Category Name=\"Root\"><pFeature>Zeta</pFeature><pFeature>Alpha</pFeature><pFeature>Zeta</pFeature>"
    "<pFeature>Gain</pFeature><pFeature>GainTwice</pFeature><pFeature>Hidden</pFeature>"
    "<pFeature>Ratio</pFeature><pFeature>Mode</pFeature><pFeature>Flag</pFeature>"
    "<pFeature>Reset</pFeature><pFeature>Broken</pFeature><pFeature>DeviceReset</pFeature></Category>\n"
    "<Integer Name=\"Zeta\"><Value>1</Value></Integer>\n"
    "<Integer Name=\"Alpha\"><Value>2</Value></Integer>\n"
    "<Integer Name=\"Gain\"><Value>12</Value><Max>100</Max></Integer>\n"
    "<IntSwissKnife Name=\"GainTwice\"><pVariable Name=\"G\">Gain</pVariable><Formula>G*2</Formula></IntSwissKnife>\n"
    "<IntSwissKnife Name=\"Hidden\"><Visibility>Invisible</Visibility><pVariable Name=\"G\">Gain</pVariable>"
    "<Formula>G+1</Formula></IntSwissKnife>\n"
    "<Float Name=\"Ratio\"><Value>2.5</Value></Float>\n"
    "<Enumeration Name=\"Mode\"><EnumEntry Name=\"Off\"><Value>0</Value></EnumEntry>"
    "<EnumEntry Name=\"Continuous\"><Value>1</Value></EnumEntry><Value>1</Value></Enumeration>\n"
    "<Boolean Name=\"Flag\"><Value>1</Value></Boolean>\n"
    "<Command Name=\"Reset\"><pValue>CmdReg</pValue><CommandValue>1</CommandValue></Command>\n"
    "<Command Name=\"DeviceReset\"><pValue>CmdReg</pValue><CommandValue>1</CommandValue></Command>\n"
    "<IntReg Name=\"CmdReg\"><Address>0x200</Address><Length>4</Length><AccessMode>RW</AccessMode>"
    "<pPort>Device</pPort><Cachable>NoCache</Cachable></IntReg>\n"
    "<IntReg Name=\"Broken\"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>"
    "<pPort>Device</pPort><Cachable>NoCache</Cachable></IntReg>\n");

// A camera connected to a description; prepare fills its memory first.
class Connected : public FakeTransports {
public:
    FakeHost host;
    // Points into the world, which owns the device, so that a test can read the camera's registers
    // directly. It is set by connectTo.
    DeviceState* state = nullptr;
    TSharedPtr<CInternalCamera> cam;

    // Does the work of SetUp with a description of the derived class's choice, so those classes
    // call it from their own SetUp. The ASSERTs return from this function only; cam stays empty if
    // discovery did not find the camera.
    void connectTo(std::string const& description, std::function<void(DeviceState&)> const& prepare = nullptr)
    {
        FakeTransports::SetUp();
        host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
        state = &world.add("02:00:00:00:00:01", "P", camera("V", "P"));
        state->xml.assign(description.begin(), description.end());
        state->xmlName = "Fixture.xml";
        // Runs before discovery and connecting, so registers that the description refers to
        // already hold their values when nodes are first read.
        if (prepare)
            prepare(*state);
        Corvane::GenIVoz::CInternalSystem::Impl::CameraList cameras;
        host.discovery(0, cameras);
        host.swapLists();
        ASSERT_EQ(cameras.size(), 1u);
        cam = cameras[0];
        ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
        // Waits for the camera's relation task, so that a test does not ask for parents, children
        // or dependents while it is still at work.
        implOf(cam)->waitRelationTask();
    }
    void TearDown() override
    {
        // The camera is released while the fake transports it is connected through still exist.
        cam = TSharedPtr<CInternalCamera>();
        FakeTransports::TearDown();
    }
    // Makes a new facade at each call; facades for the same name share one implementation while
    // the connection lasts, so tests can write through one and read through another.
    CInternalParameterNode node(char const* name) { return CInternalParameterNode(cam, CString(name)); }
};

class Parameters : public Connected {
public:
    void SetUp() override { connectTo(kDescription); }
};

}  // namespace

TEST_F(Parameters, OneImplementationPerCameraAndNameNewAfterDisconnect)
{
    CInternalParameterNode a = node("Gain"), b = node("Gain");
    EXPECT_EQ(a.getImpl().get(), b.getImpl().get());
    // Written through one facade and read through the other, which shows that they share state as
    // well as an address.
    ASSERT_TRUE(a.setIntValue(40));
    CInternalParameterNode::int64 value = 0;
    ASSERT_TRUE(b.getIntValue(value));
    EXPECT_EQ(value, 40);

    ASSERT_TRUE(cam->disConnect());
    ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
    CInternalParameterNode fresh = node("Gain");
    // The old facade a is kept across the reconnect, so its implementation can be compared with
    // the new one and then asked for a value.
    EXPECT_NE(fresh.getImpl().get(), a.getImpl().get());
    EXPECT_TRUE(fresh.isValid());
    // The old node belonged to the description the disconnect freed.
    LogLines log(4);
    EXPECT_FALSE(a.isValid());
    EXPECT_FALSE(a.getIntValue(value));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000D);
    EXPECT_TRUE(log.contains("getIntValue of feature(Gain): the camera was connected again since the node was made"));
}

TEST_F(Parameters, WithoutImplementationEveryOperationFallsBack)
{
    LogLines log(4);
    CInternalParameterNode none(TSharedPtr<CInternalCamera>(), CString("Gain"));
    // The complaint comes when the node is made. The log is then cleared to show that asking
    // isValid adds nothing to it.
    EXPECT_TRUE(log.contains("device is invalid or paramName("));
    log.clear();
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(log.lines().empty());
    // Without a camera the type is 0x90000000, while a name missing from a connected camera's
    // description gives 0 below; the other fallbacks are the same for both. The cast is there
    // because the value does not fit a positive 32-bit int.
    EXPECT_EQ(static_cast<unsigned>(none.getType()), 0x90000000u);
    EXPECT_EQ(none.getVisibility(), 99);
    EXPECT_EQ(none.getNameSpace(), 2);
    EXPECT_EQ(none.getCachingMode(), 3);
    EXPECT_EQ(none.getRepresentation(), 7);
    EXPECT_STREQ(none.getName().c_str(), "");
    CInternalParameterNode::int64 value = 5;
    EXPECT_FALSE(none.getIntValue(value));
    // A failed read leaves the caller's number alone.
    EXPECT_EQ(value, 5);
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000B);
    EXPECT_TRUE(log.contains("the feature's camera could not be found"));

    CInternalParameterNode missing = node("NoSuchFeature");
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.getType(), 0);
    EXPECT_EQ(missing.getVisibility(), 99);
    EXPECT_EQ(missing.getNameSpace(), 2);
    EXPECT_EQ(missing.getCachingMode(), 3);
    EXPECT_EQ(missing.getRepresentation(), 7);
    EXPECT_FALSE(missing.getIntValue(value));
    // The error code tells the two cases apart: 0x1000000B for no camera, 0x10000007 for a camera
    // whose description lacks the name.
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000007);
    // The failure names the call, the feature the caller asked for and why.
    EXPECT_STREQ(Corvane::Vedov::getErrMsg(0x10000007),
                 "getIntValue of feature(NoSuchFeature): it is not in the camera's description\n");
    // A name that is not found is shared like any other: asking again gives the same
    // implementation.
    EXPECT_EQ(node("NoSuchFeature").getImpl().get(), missing.getImpl().get());
}

TEST_F(Parameters, FeatureTypes)
{
    // Broken still reports its type although reading its value fails, so the type does not depend
    // on a register access. Device yields 0, the same answer as a name that is not in the
    // description.
    struct Case {
        char const* name;
        unsigned type;
    } const cases[] = {{"Gain", 0x10000000u}, {"Broken", 0x10000000u}, {"Ratio", 0x20000000u}, {"Mode", 0x30000000u},
                       {"Flag", 0x40000000u}, {"Reset", 0x60000000u},  {"Root", 0x70000000u},  {"Device", 0u}};
    for (Case const& c : cases)
        EXPECT_EQ(static_cast<unsigned>(node(c.name).getType()), c.type) << c.name;
}

TEST_F(Parameters, ChildrenOfACategorySortedOnce)
{
    Corvane::Vedov::TVector<TSharedPtr<CInternalParameterNode>> children;
    ASSERT_TRUE(node("Root").getChildren(children));
    std::vector<std::string> names;
    for (auto const& child : children)
        names.push_back(child->getName().c_str());
    // Root lists twelve features with Zeta twice, and eleven names come back in alphabetical
    // order. Hidden is among them: being invisible does not remove a child from its category.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Broken", "DeviceReset", "Flag", "Gain", "GainTwice", "Hidden",
                                               "Mode", "Ratio", "Reset", "Zeta"}));
    // The list still holds Root's eleven children here. A feature that is no category succeeds and
    // empties it, so no old entries remain.
    ASSERT_TRUE(node("Gain").getChildren(children));
    EXPECT_EQ(children.size(), 0u);
    Corvane::Vedov::TVector<TSharedPtr<CInternalParameterNode>> parents;
    ASSERT_TRUE(node("Gain").getParent(parents));
    // Searches for Root instead of comparing the whole list, so other parents of Gain do not
    // matter to the test.
    bool root = false;
    for (auto const& parent : parents)
        root = root || std::string(parent->getName().c_str()) == "Root";
    EXPECT_TRUE(root);
}

TEST_F(Parameters, ValuesAsText)
{
    // There are two ways to fail: a command and a category have no text and clear the caller's,
    // whereas Broken, whose read fails, leaves "before" in place.
    struct Case {
        char const* name;
        bool ok;
        char const* text;
    } const cases[] = {{"Gain", true, "12"},
                       {"Ratio", true, "2.50000"},
                       {"Mode", true, "Continuous"},
                       {"Flag", true, "True"},
                       {"Reset", false, ""},
                       {"Root", false, ""},
                       // A read that fails is not a text of the starting value.
                       {"Broken", false, "before"}};
    for (Case const& c : cases) {
        CString text("before");
        EXPECT_EQ(node(c.name).getValueAsString(text), c.ok) << c.name;
        EXPECT_STREQ(text.c_str(), c.text) << c.name;
    }
    ASSERT_TRUE(node("Flag").setBoolValue(false));
    CString text;
    ASSERT_TRUE(node("Flag").getValueAsString(text));
    EXPECT_STREQ(text.c_str(), "False");
    // A value of 300 digits reads whole.
    ASSERT_TRUE(node("Ratio").setFloatValue(1e300));
    ASSERT_TRUE(node("Ratio").getValueAsString(text));
    // 1e300 has 301 digits before the point; the point and five decimals bring it to 307. Only the
    // first two digits are compared, as a double holds merely the nearest value to that power of
    // ten.
    EXPECT_EQ(std::string(text.c_str()).size(), 307u);
    EXPECT_EQ(std::string(text.c_str()).substr(0, 2), "10");
}

TEST_F(Parameters, AWriteArrivesAsOneParamUpdateNamingTheVisibleDependents)
{
    ParamUpdates updates;
    // The callback is attached with a weak pointer to the node table, so this variable does not
    // keep the table alive.
    Corvane::Memory::TWeakPtr<Corvane::GenIVoz::CGenProtocol> table(implOf(cam)->getNodeTable());
    ASSERT_TRUE(CEventFactory::instance().attach(implOf(cam)->getTLDevice(), table, updates.proc()));
    ASSERT_TRUE(node("Gain").setIntValue(20));
    // One write gives one update, which names the written feature first and then GainTwice, whose
    // formula reads it. Hidden changes as well but is left out for being invisible.
    EXPECT_EQ(updates.upToMarker(cam), (std::vector<std::vector<std::string>>{{"Gain", "GainTwice"}}));

    // GainTwice is a formula without anything to write to, and the write to Broken fails at its
    // register. Neither may post an update, so nothing precedes the marker.
    EXPECT_FALSE(node("GainTwice").setIntValue(1000));
    unsigned char bytes[4] = {1, 2, 3, 4};
    node("Broken").setRegBuffer(bytes, 4);
    EXPECT_TRUE(updates.upToMarker(cam).empty());
    EXPECT_TRUE(CEventFactory::instance().detach(implOf(cam)->getTLDevice(), updates.proc()));
    // The camera drops the answer of a reset.
    EXPECT_FALSE(node("Reset").execute());
    // Both commands write the same value to the same register, yet only this one counts as done
    // without an answer. The outcome therefore hangs on the feature's name.
    EXPECT_TRUE(node("DeviceReset").execute());
}

namespace {

// Bounds as descriptions give them: a converter over a register that has
// none of its own (so its length and sign bound it), an integer whose
// maximum is another register, a float with fixed limits.
std::string const kBoundsDescription = descriptionOf(
    "<Category Name=\"Root\"><pFeature>ExposureTime</pFeature><pFeature>Width</pFeature>"
    "<pFeature>Gamma</pFeature></Category>\n"
    "<Converter Name=\"ExposureTime\"><FormulaTo>FROM * 10</FormulaTo><FormulaFrom>TO / 10</FormulaFrom>"
    "<pValue>ExposureTimeRaw</pValue><Slope>Increasing</Slope></Converter>\n"
    "<IntReg Name=\"ExposureTimeRaw\"><Address>0x20</Address><Length>4</Length><AccessMode>RW</AccessMode>"
    "<pPort>Device</pPort><Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>\n"
    "<Integer Name=\"Width\"><pValue>WidthReg</pValue><Min>8</Min><pMax>WidthMax</pMax></Integer>\n"
    "<IntReg Name=\"WidthReg\"><Address>0x30</Address><Length>4</Length><AccessMode>RW</AccessMode>"
    "<pPort>Device</pPort><Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>\n"
    "<IntReg Name=\"WidthMax\"><Address>0x34</Address><Length>4</Length><AccessMode>RO</AccessMode>"
    "<pPort>Device</pPort><Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>\n"
    "<Float Name=\"Gamma\"><Value>1</Value><Min>0.25</Min><Max>4</Max></Float>\n");

// Connects a camera whose memory keeps what is written, so the tests can compare register bytes
// before and after a call. The values are stored high byte first, as the registers' BigEndian
// entries ask.
class Bounds : public Connected {
public:
    void SetUp() override
    {
        connectTo(kBoundsDescription, [](DeviceState& device) {
            device.keepsMemory = true;
            device.put(0x20, {0x00, 0x01, 0x86, 0xA0});  // 100000: 10000 us
            device.put(0x30, {0x00, 0x00, 0x01, 0x00});  // 256
            device.put(0x34, {0x00, 0x00, 0x02, 0x80});  // 640
        });
    }
};

}  // namespace

// A value outside the bounds the description gives is refused with a text
// naming the feature, the value and the bounds, and the camera's register
// keeps what it held; the bounds themselves are readable.
TEST_F(Bounds, ValuesOutsideTheDescriptionsBoundsRefusedBeforeTheCamera)
{
    // The starting values differ from the expected bounds, so a call that returned true without
    // filling them in would be noticed.
    double high = 0, low = -1;
    ASSERT_TRUE(node("ExposureTime").getFloatMaxMin(high, low));
    EXPECT_EQ(low, 0.0);
    // The raw register is unsigned and four bytes long, so its highest value is 4294967295; the
    // converter divides by 10, which gives 429496729.5.
    EXPECT_EQ(high, 429496729.5);
    CInternalParameterNode::int64 max = 0, min = 0;
    ASSERT_TRUE(node("Width").getIntMaxMin(max, min));
    EXPECT_EQ(min, 8);
    // Read from the WidthMax register, where 0x280 is 640, and not from a constant in the
    // description.
    EXPECT_EQ(max, 640);

    struct FloatCase {
        char const* feature;
        double value;
        std::uint64_t address;  // the register that must keep its bytes, 0 for none
        char const* text;
    };
    // NaN has a case of its own because each ordered comparison with it is false, so a check of
    // the form "below low or above high" would let it through. Gamma holds its value in the
    // description and has no register, hence address 0.
    for (FloatCase const& c : std::vector<FloatCase>{
             {"ExposureTime", -1, 0x20, "value(-1) of feature(ExposureTime) is outside its bounds [0, 429496729.5]\n"},
             {"ExposureTime", 1e12, 0x20,
              "value(1e+12) of feature(ExposureTime) is outside its bounds [0, 429496729.5]\n"},
             {"ExposureTime", std::nan(""), 0x20,
              "value(nan) of feature(ExposureTime) is outside its bounds [0, 429496729.5]\n"},
             {"Gamma", 4.5, 0, "value(4.5) of feature(Gamma) is outside its bounds [0.25, 4]\n"},
             {"Gamma", 0.125, 0, "value(0.125) of feature(Gamma) is outside its bounds [0.25, 4]\n"},
         }) {
        SCOPED_TRACE(c.text);
        std::vector<unsigned char> const before = c.address ? state->at(c.address, 4) : std::vector<unsigned char>();
        // Each round expects the same code, so the last error is cleared first; otherwise the one
        // from the round before could satisfy the check.
        Corvane::Vedov::setLastError(0);
        EXPECT_FALSE(node(c.feature).setFloatValue(c.value));
        EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000004);
        EXPECT_STREQ(Corvane::Vedov::getErrMsg(0x10000004), c.text);
        if (c.address) {
            EXPECT_EQ(state->at(c.address, 4), before);
        }
    }
    double gamma = 0;
    ASSERT_TRUE(node("Gamma").getFloatValue(gamma));
    // Gamma has no register bytes to compare, so its value is read back after both refusals to
    // show that it is still 1.
    EXPECT_EQ(gamma, 1.0);

    // 641 and 7 lie one step outside [8, 640]. In the unsigned register -1 would turn into
    // 0xFFFFFFFF, so it must be refused as a signed number before any conversion.
    for (CInternalParameterNode::int64 width : {641, 7, -1}) {
        SCOPED_TRACE(width);
        Corvane::Vedov::setLastError(0);
        EXPECT_FALSE(node("Width").setIntValue(width));
        EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000004);
        EXPECT_EQ(std::string(Corvane::Vedov::getErrMsg(0x10000004)),
                  "value(" + std::to_string(width) + ") of feature(Width) is outside its bounds [8, 640]\n");
        // Still the 256 that the fixture stored, so none of the refused widths reached the camera.
        EXPECT_EQ(state->at(0x30, 4), (std::vector<unsigned char>{0x00, 0x00, 0x01, 0x00}));
    }

    // The ends themselves go through.
    ASSERT_TRUE(node("ExposureTime").setFloatValue(429496729.5));
    // 429496729.5 * 10 is 4294967295, which fills all four bytes: the upper bound is exactly the
    // last value the register can hold.
    EXPECT_EQ(state->at(0x20, 4), (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(node("ExposureTime").setFloatValue(0));
    EXPECT_EQ(state->at(0x20, 4), (std::vector<unsigned char>{0x00, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(node("Width").setIntValue(640));
    EXPECT_EQ(state->at(0x30, 4), (std::vector<unsigned char>{0x00, 0x00, 0x02, 0x80}));
    ASSERT_TRUE(node("Gamma").setFloatValue(4));
}

// The parameters both SDKs must answer alike, through this SDK's nodes
// (every register access fails on this camera).
namespace {

// Gives a node the plain standard-library signatures that the shared cases work with, so the cases
// need not know this SDK's string, list and pointer types.
struct Access {
    CInternalParameterNode node;
    // The reference passes straight through to getIntValue, which compiles only while the node's
    // int64 is the same type as std::int64_t.
    bool getInt(std::int64_t& x) { return node.getIntValue(x); }
    bool setInt(std::int64_t x) { return node.setIntValue(x); }
    bool getFloat(double& x) { return node.getFloatValue(x); }
    bool setFloat(double x) { return node.setFloatValue(x); }
    // The caller's text goes in as the starting value and is copied back even on failure, so a
    // case can see whether a failed read cleared it or left it alone.
    bool text(std::string& x)
    {
        CString text(x.c_str());
        bool const done = node.getValueAsString(text);
        x = text.c_str();
        return done;
    }
    // The names are cleared first, so a failed call returns false with an empty list and not with
    // names from an earlier call.
    bool children(std::vector<std::string>& names)
    {
        Corvane::Vedov::TVector<TSharedPtr<CInternalParameterNode>> nodes;
        names.clear();
        if (!node.getChildren(nodes))
            return false;
        for (auto const& child : nodes)
            names.push_back(child->getName().c_str());
        return true;
    }
    bool execute() { return node.execute(); }
};

// Connects to the nodes that the shared cases describe and keeps no register memory, since no
// prepare step is given. open hands a case its own facade wrapped in Access.
class SharedParameters : public Connected {
public:
    void SetUp() override { connectTo(descriptionOf(ParameterCases::nodes())); }
    Access open(std::string const& name) { return Access{node(name.c_str())}; }
};

}  // namespace

// Expands the shared cases into tests on this fixture. They reach the nodes through open and the
// members of Access, so a change to those names or signatures has to suit parameter_cases.h too.
PARAMETER_CASES_TESTS(SharedParameters, ParameterCases::klsdk)

}  // namespace param_test
