// The node map of the fixture description, as the node-value engines see it:
// node kinds, property texts, links, modes, selectors and described values.
#include "genapi_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GenApi;
using GenApiTest::Catch;
using GenApiTest::DataPath;
using GenApiTest::Kind;
using GenIVoz::gcstring;

namespace {

// Loads the fixture once for the whole suite and shares it between the tests. They only query the
// map, so they can run in any order or alone; a test that changed it would affect those after it.
// Node and the two Names overloads reduce what the map returns to values that can be compared and
// printed.
class NodeMap : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created when the suite starts and not as a static object, so that a run that filters
        // these tests out loads nothing. TearDownTestSuite must delete it, which also releases the
        // reference to the map.
        s_map = new CNodeMapRef("Device");
        s_map->_LoadXMLFromFile(DataPath("nodes.xml").c_str());
    }
    static void TearDownTestSuite()
    {
        delete s_map;
        s_map = nullptr;
    }

    static INode* Node(const char* name)
    {
        INode* node = s_map->_GetNode(name);
        // Records a failure that names the node but still returns, since the ASSERT macros need a
        // function returning void. A test that must stop at a missing node checks the result
        // again, as PropertyTexts does.
        EXPECT_NE(node, nullptr) << name;
        return node;
    }

    // Copies the names in list order, so that comparing two vectors checks order as well as
    // content.
    static std::vector<std::string> Names(const node_vector& nodes)
    {
        std::vector<std::string> names;
        for (INode* n : nodes)
            names.push_back(n->GetName().c_str());
        return names;
    }

    static std::vector<std::string> Names(const value_vector& values)
    {
        std::vector<std::string> names;
        // A value is not itself asked for a name here; it leads to its node first, which is how
        // selected features are compared by name.
        for (IValue* v : values)
            names.push_back(v->GetNode()->GetName().c_str());
        return names;
    }

    static CNodeMapRef* s_map;
};

CNodeMapRef* NodeMap::s_map = nullptr;

TEST_F(NodeMap, EveryNodeElementIsANodeInDocumentOrder)
{
    // The order of the rows is part of the check. The two struct entries appear as nodes of their
    // own with the type StructReg, and enumeration entries stand as separate nodes behind their
    // enumeration.
    static const struct {
        const char* name;
        const char* type;
    } kNodes[] = {
        {"Root", "Category"},
        {"ImageFormat", "Category"},
        {"Width", "Integer"},
        {"WidthReg", "IntReg"},
        {"PixelFormat", "Enumeration"},
        {"EnumEntry_PixelFormat_Mono8", "EnumEntry"},
        {"EnumEntry_PixelFormat_Mono16", "EnumEntry"},
        {"PixelFormatReg", "MaskedIntReg"},
        {"GainSelector", "Enumeration"},
        {"EnumEntry_GainSelector_All", "EnumEntry"},
        {"EnumEntry_GainSelector_Red", "EnumEntry"},
        {"Gain", "Float"},
        {"GainConverter", "Converter"},
        {"GainRaw", "IntReg"},
        {"GainOffset", "Integer"},
        {"OffsetAlias", "Integer"},
        {"IndexedValue", "Integer"},
        {"PayloadSize", "IntSwissKnife"},
        {"Height", "Integer"},
        {"FrameTime", "SwissKnife"},
        {"AcquisitionFrameRate", "FloatReg"},
        {"BinnedWidth", "IntConverter"},
        {"ReverseX", "Boolean"},
        {"ReverseXReg", "Integer"},
        {"AcquisitionStart", "Command"},
        {"AcquisitionCommandReg", "IntReg"},
        {"DeviceVendorName", "StringReg"},
        {"DeviceUserText", "String"},
        {"LUTValueAll", "Register"},
        {"StatusReady", "StructReg"},
        {"StatusCode", "StructReg"},
        {"Device", "Port"},
        {"EventPort", "Port"},
        {"ConfigRom", "ConfRom"},
        {"VendorText", "TextDesc"},
        {"SerialKey", "IntKey"},
        {"FeatureLock", "AdvFeatureLock"},
        {"SmartInquiry", "SmartFeature"},
        {"CameraLock", "DcamLock"},
        {"Lonely", "Node"},
    };
    node_vector nodes;
    s_map->_GetNodes(nodes);
    // Has to stop the test on a mismatch, because the loop below uses the node index to read
    // kNodes and would run past its end if the map had more nodes.
    ASSERT_EQ(nodes.size(), std::size(kNodes));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        gcstring type, attribute;
        EXPECT_EQ(std::string(nodes[i]->GetName().c_str()), kNodes[i].name) << i;
        EXPECT_TRUE(nodes[i]->GetProperty("NodeType", type, attribute));
        EXPECT_EQ(std::string(type.c_str()), kNodes[i].type) << kNodes[i].name;
        // Compares addresses, not names: a lookup must return the very object that the list holds.
        // The next two checks do the same for the way back from a node to its map.
        EXPECT_EQ(s_map->_GetNode(kNodes[i].name), nodes[i]);
        EXPECT_EQ(nodes[i]->GetNodeMap(), static_cast<INodeMap*>(*s_map));
        EXPECT_EQ(nodes[i]->GetNodeMap()->GetNode(kNodes[i].name), nodes[i]);
    }
    // An unknown name in a loaded map gives null. A reference without a map throws AccessException
    // instead, so the two situations can be told apart.
    EXPECT_EQ(s_map->_GetNode("Nothing"), nullptr);
    EXPECT_EQ(std::string(static_cast<INodeMap*>(*s_map)->GetDeviceName().c_str()), "Device");
}

TEST_F(NodeMap, PropertyTexts)
{
    // Repeated elements come back as one text with tabs between the items. IndexedValue gives the
    // values 256 and 512 with the attributes 0 and 1. The three pFeature elements of ImageFormat
    // have no attribute, which still leaves two tabs between three empty items, so item i of one
    // text always belongs to item i of the other.
    static const struct {
        const char* node;
        const char* property;
        bool found;
        const char* value;
        const char* attribute;
    } kCases[] = {
        // Hexadecimal numbers go out in decimal, other numbers as written.
        {"Width", "Min", true, "16", ""},
        {"Width", "Inc", true, "4", ""},
        {"Width", "Max", true, "4096", ""},
        {"WidthReg", "Address", true, "40960", ""},
        {"GainOffset", "Value", true, "-16", ""},
        {"IndexedValue", "ValueDefault", true, "18446744073709551615", ""},
        {"EnumEntry_PixelFormat_Mono8", "Value", true, "17301505", ""},
        {"ReverseX", "OnValue", true, "1", ""},
        {"AcquisitionStart", "CommandValue", true, "1", ""},
        {"LUTValueAll", "Length", true, "1024", ""},
        {"Gain", "Max", true, "1.5e1", ""},
        // Scanned as hexadecimal by the engines, a text in a String node: as written.
        {"Device", "ChunkID", true, "0x1F", ""},
        {"EventPort", "EventID", true, "9001", ""},
        {"DeviceUserText", "Value", true, "0x1F", ""},
        // Attributes are handed out as written.
        {"GainRaw", "pIndex", true, "GainSelector", "0x20"},
        // Repeated elements: one item per element, attribute i with value i.
        {"IndexedValue", "ValueIndexed", true, "256\t512", "0\t1"},
        {"IndexedValue", "pValueIndexed", true, "Width", "2"},
        {"PayloadSize", "pVariable", true, "Width\tHeight", "W\tH"},
        {"GainConverter", "pVariable", true, "GainOffset", "OFFSET"},
        {"ImageFormat", "pFeature", true, "Width\tPixelFormat\tGainSelector", "\t\t"},
        {"PixelFormat", "pEnumEntry", true, "EnumEntry_PixelFormat_Mono8\tEnumEntry_PixelFormat_Mono16", "\t"},
        // Entities decoded, except in formulas.
        {"Width", "Description", true, "Pixels & lines <per> frame", ""},
        {"PayloadSize", "Formula", true, "(W * H) &amp; 0xFFFF", ""},
        {"GainConverter", "FormulaTo", true, "(FROM&gt;0) ? FROM * 10 : 0", ""},
        {"GainConverter", "FormulaFrom", true, "(TO<0) ? 0 : TO / 10", ""},
        // Struct entries: the shared elements, then their own, which win.
        {"StatusReady", "Address", true, "61440", ""},
        {"StatusReady", "Bit", true, "0", ""},
        {"StatusReady", "AccessMode", true, "RO", ""},
        {"StatusReady", "pPort", true, "Device", ""},
        {"StatusReady", "Endianess", true, "LittleEndian", ""},
        {"StatusCode", "AccessMode", true, "RW", ""},
        {"StatusCode", "LSB", true, "31", ""},
        {"StatusCode", "Bit", false, "", ""},
        {"Width", "Representation", true, "Linear", ""},
        {"Gain", "Representation", true, "Logarithmic", ""},
        {"ConfigRom", "Length", true, "16", ""},
        {"Width", "Value", false, "", ""},
        {"Width", "Name", false, "", ""},
    };
    for (const auto& c : kCases) {
        INode* node = Node(c.node);
        ASSERT_NE(node, nullptr);
        // Starts both texts with a marker, so that an expected empty attribute proves GetProperty
        // wrote it. Left alone, the variable would still read "untouched" and differ from "".
        gcstring value("untouched"), attribute("untouched");
        bool found = node->GetProperty(c.property, value, attribute);
        EXPECT_EQ(found, c.found) << c.node << "." << c.property;
        // For an absent property only the result counts; nothing is expected of the two texts.
        if (!found)
            continue;
        EXPECT_EQ(std::string(value.c_str()), c.value) << c.node << "." << c.property;
        EXPECT_EQ(std::string(attribute.c_str()), c.attribute) << c.node << "." << c.property;
    }
}

TEST_F(NodeMap, PropertyNamesListEachElementOnceAfterNodeType)
{
    // NodeType comes first though it is the node's kind, not an element inside it. PayloadSize has
    // two pVariable elements, for W and H, yet the name stands once, where the first occurs.
    // StatusCode lists the elements shared by its struct before its own LSB and MSB.
    static const struct {
        const char* node;
        std::vector<std::string> names;
    } kCases[] = {
        {"StatusCode", {"NodeType", "Address", "Length", "pPort", "Endianess", "AccessMode", "LSB", "MSB"}},
        {"PayloadSize", {"NodeType", "pVariable", "Formula"}},
        {"PixelFormat", {"NodeType", "Visibility", "pEnumEntry", "pValue"}},
        {"Lonely", {"NodeType", "Description"}},
    };
    for (const auto& c : kCases) {
        GenIVoz::gcstring_vector names;
        // Returns names only; the texts of repeated elements are then fetched with one GetProperty
        // call per name.
        Node(c.node)->GetPropertyNames(names);
        std::vector<std::string> got;
        for (const gcstring& n : names)
            got.push_back(n.c_str());
        EXPECT_EQ(got, c.names) << c.node;
    }
}

TEST_F(NodeMap, ChildrenAreWhatPointerElementsNameAndParentsTheInverse)
{
    // A link shows up on both sides: Width has the child WidthReg, and WidthReg has the parent
    // Width. GainSelector and GainRaw are child and parent of each other, because the selector
    // selects GainRaw and GainRaw names the selector in pIndex. Parents follow the document order
    // of the nodes that name them, as the long list for Device shows.
    static const struct {
        const char* node;
        std::vector<std::string> children;
        std::vector<std::string> parents;
    } kCases[] = {
        {"Width", {"WidthReg"}, {"ImageFormat", "IndexedValue", "PayloadSize", "BinnedWidth"}},
        {"WidthReg", {"Device", "PixelFormat"}, {"Width"}},
        {"PixelFormat",
         {"EnumEntry_PixelFormat_Mono8", "EnumEntry_PixelFormat_Mono16", "PixelFormatReg"},
         {"ImageFormat", "WidthReg"}},
        {"GainSelector",
         {"EnumEntry_GainSelector_All", "EnumEntry_GainSelector_Red", "Gain", "GainRaw"},
         {"ImageFormat", "GainRaw", "IndexedValue"}},
        {"PayloadSize", {"Width", "Height"}, {}},
        {"Height", {}, {"PayloadSize", "BinnedWidth"}},
        {"ReverseXReg", {}, {"ReverseX", "AcquisitionStart"}},
        {"Device",
         {},
         {"WidthReg", "PixelFormatReg", "GainRaw", "AcquisitionFrameRate", "AcquisitionCommandReg", "DeviceVendorName",
          "LUTValueAll", "StatusReady", "StatusCode", "ConfigRom", "VendorText", "SerialKey", "FeatureLock",
          "SmartInquiry", "CameraLock"}},
        {"Lonely", {}, {}},
    };
    for (const auto& c : kCases) {
        // Had either call appended, Root would head the result. Lonely shows it most plainly, as
        // both of its lists must end up empty.
        node_vector children{Node("Root")}, parents{Node("Root")};  // filled lists are replaced
        Node(c.node)->GetChildren(children, ctAllChildren);
        Node(c.node)->GetParents(parents);
        EXPECT_EQ(Names(children), c.children) << c.node;
        EXPECT_EQ(Names(parents), c.parents) << c.node;
    }
}

TEST_F(NodeMap, ModesAndFeatureFlag)
{
    // Lonely holds nothing but a description, so its row gives the defaults: RW, WriteThrough,
    // Beginner, Custom and no feature. PixelFormat has no access mode of its own and is RO by way
    // of its pValue. PayloadSize has neither an access mode nor a pValue, just variables and a
    // formula, and is RO all the same. AcquisitionStart is NA like the register
    // AcquisitionCommandReg.
    static const struct {
        const char* node;
        EAccessMode access;
        ECachingMode caching;
        EVisibility visibility;
        ENameSpace nameSpace;
        bool feature;
    } kCases[] = {
        {"Root", RO, WriteThrough, Beginner, Standard, true},
        {"ImageFormat", RO, WriteThrough, Beginner, Standard, true},
        // Through pValue to the register.
        {"Width", RW, WriteAround, Beginner, Standard, true},
        {"WidthReg", RW, WriteAround, Invisible, Custom, false},
        {"PixelFormat", RO, NoCache, Expert, Standard, true},
        {"GainSelector", RW, WriteThrough, Beginner, Standard, true},
        // The imposed mode narrows; caching follows pValue twice to an unknown text.
        {"Gain", RO, _UndefinedCachingMode, Guru, Standard, true},
        {"GainRaw", WO, _UndefinedCachingMode, _UndefinedVisibility, Custom, false},
        {"GainOffset", RW, WriteThrough, Beginner, _UndefinedNameSpace, false},
        {"OffsetAlias", RW, NoCache, Beginner, Custom, false},
        {"PayloadSize", RO, WriteThrough, Beginner, Custom, false},
        {"AcquisitionCommandReg", NA, WriteThrough, Beginner, Custom, false},
        {"AcquisitionStart", NA, WriteThrough, Beginner, Standard, false},
        {"StatusReady", RO, WriteThrough, Beginner, Standard, false},
        {"StatusCode", RW, WriteThrough, Beginner, Custom, false},
        {"LUTValueAll", RO, WriteThrough, Beginner, Custom, false},
        {"Device", RW, WriteThrough, Beginner, Custom, false},
        {"EnumEntry_PixelFormat_Mono8", RW, WriteThrough, Beginner, Standard, false},
        {"Lonely", RW, WriteThrough, Beginner, Custom, false},
    };
    for (const auto& c : kCases) {
        INode* node = Node(c.node);
        EXPECT_EQ(node->GetAccessMode(), c.access) << c.node;
        EXPECT_EQ(node->GetCachingMode(), c.caching) << c.node;
        EXPECT_EQ(node->GetVisibility(), c.visibility) << c.node;
        EXPECT_EQ(node->GetNameSpace(), c.nameSpace) << c.node;
        EXPECT_EQ(node->IsFeature(), c.feature) << c.node;
    }
}

// The callers pass these numbers on as their own codes.
TEST(GenApiNumbering, CodesAreFixed)
{
    // Reordering an enumeration would still compile and would pass the tests that compare by
    // enumerator name, so the numbers are pinned here. Note that _UndefinedVisibility is 99 and
    // does not follow on from Invisible.
    static const struct {
        int code;
        int expected;
    } kCases[] = {
        {NI, 0},
        {NA, 1},
        {WO, 2},
        {RO, 3},
        {RW, 4},
        {_UndefinedAccesMode, 5},
        {NoCache, 0},
        {WriteThrough, 1},
        {WriteAround, 2},
        {_UndefinedCachingMode, 3},
        {Custom, 0},
        {Standard, 1},
        {_UndefinedNameSpace, 2},
        {Beginner, 0},
        {Expert, 1},
        {Guru, 2},
        {Invisible, 3},
        {_UndefinedVisibility, 99},
        {Linear, 0},
        {Logarithmic, 1},
        {Boolean, 2},
        {PureNumber, 3},
        {HexNumber, 4},
        {IPV4Address, 5},
        {MACAddress, 6},
        {_UndefinedRepresentation, 7},
        {ctAllChildren, 3},
    };
    // A failure is identified by its row alone, counted from zero: row 17 is _UndefinedVisibility.
    for (std::size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(kCases[i].code, kCases[i].expected) << i;
}

TEST_F(NodeMap, DescriptiveTexts)
{
    // The two nodes show the texts present and absent. Without its own elements, WidthReg gives an
    // empty tool tip and description, but its display name falls back to the node name, so a
    // caller always has something to show for it.
    INode* width = Node("Width");
    EXPECT_STREQ(width->GetToolTip().c_str(), "Width of the image");
    EXPECT_STREQ(width->GetDisplayName().c_str(), "Image width");
    EXPECT_STREQ(width->GetName(false).c_str(), "Width");
    EXPECT_TRUE(width->IsStreamable());
    INode* reg = Node("WidthReg");
    EXPECT_STREQ(reg->GetToolTip().c_str(), "");
    EXPECT_STREQ(reg->GetDescription().c_str(), "");
    EXPECT_STREQ(reg->GetDisplayName().c_str(), "WidthReg");
    EXPECT_FALSE(reg->IsStreamable());
}

TEST_F(NodeMap, SelectorsBothWays)
{
    // The cast succeeds for any of the nodes used here, selector or not. Whether a node really
    // selects something is answered by IsSelector, which is false for Gain although its pointer is
    // valid.
    CPointer<ISelector> selector(Node("GainSelector"));
    ASSERT_TRUE(selector.IsValid());
    EXPECT_TRUE(selector->IsSelector());
    value_vector features;
    selector->GetSelectedFeatures(features);
    EXPECT_EQ(Names(features), (std::vector<std::string>{"Gain", "GainRaw"}));

    CPointer<ISelector> gain(Node("Gain"));
    EXPECT_FALSE(gain->IsSelector());
    // The vector still holds Gain and GainRaw from the call before, so finding it empty shows that
    // the list is replaced even when there is nothing to put in. The last call on Width checks the
    // same for the selecting side.
    gain->GetSelectedFeatures(features);
    EXPECT_TRUE(features.empty());
    gain->GetSelectingFeatures(features);
    EXPECT_EQ(Names(features), (std::vector<std::string>{"GainSelector"}));
    CPointer<ISelector>(Node("Width"))->GetSelectingFeatures(features);
    EXPECT_TRUE(features.empty());
}

TEST_F(NodeMap, TypedPointersFollowTheNodeKind)
{
    // Registers, formulas and converters with integer results count as integers, and so does a
    // struct entry. An enumeration does not, nor does its entry, which has an interface of its
    // own. Float, Boolean, Port and Category nodes match none of the three, yet all rows offer
    // IValue.
    static const struct {
        const char* node;
        bool integer, enumeration, entry;
    } kCases[] = {
        {"Width", true, false, false},          {"WidthReg", true, false, false},
        {"PixelFormatReg", true, false, false}, {"PayloadSize", true, false, false},
        {"BinnedWidth", true, false, false},    {"StatusCode", true, false, false},
        {"PixelFormat", false, true, false},    {"EnumEntry_PixelFormat_Mono8", false, false, true},
        {"Gain", false, false, false},          {"ReverseX", false, false, false},
        {"Device", false, false, false},        {"Root", false, false, false},
    };
    for (const auto& c : kCases) {
        INode* node = Node(c.node);
        EXPECT_EQ(CPointer<IInteger>(node).IsValid(), c.integer) << c.node;
        EXPECT_EQ(CPointer<IEnumeration>(node).IsValid(), c.enumeration) << c.node;
        EXPECT_EQ(CPointer<IEnumEntry>(node).IsValid(), c.entry) << c.node;
        EXPECT_TRUE(CPointer<IValue>(node).IsValid()) << c.node;
    }
    // Casting to an interface the node lacks does not throw; it gives an invalid pointer, and the
    // exception comes at the first use. Code that cannot be sure of the node kind must therefore
    // ask IsValid before it calls anything.
    CPointer<IInteger> none(Node("Gain"));
    auto thrown = Catch([&] { none->GetValue(); });
    EXPECT_EQ(thrown.kind, Kind::LogicalError);
    EXPECT_EQ(thrown.description, "NULL pointer dereferenced");
    EXPECT_FALSE(CPointer<IInteger>(nullptr).IsValid());
}

TEST_F(NodeMap, IntegerValuesFromTheDescriptionOnly)
{
    // The value column matters only in rows that throw nothing; the zeros beside Access are
    // fillers. Width ends up among the failures because its pValue leads to a register.
    // IndexedValue fails as well, although its indexed values and its default are texts in the
    // description.
    static const struct {
        const char* node;
        Kind thrown;
        std::int64_t value;
    } kCases[] = {
        {"Height", Kind::None, 480},
        {"GainOffset", Kind::None, -16},
        {"OffsetAlias", Kind::None, -16},
        {"ReverseXReg", Kind::None, 0},
        // Registers, formulas and converters need a port or an engine.
        {"Width", Kind::Access, 0},
        {"WidthReg", Kind::Access, 0},
        {"StatusCode", Kind::Access, 0},
        {"PayloadSize", Kind::Access, 0},
        {"BinnedWidth", Kind::Access, 0},
        {"IndexedValue", Kind::Access, 0},
    };
    for (const auto& c : kCases) {
        CPointer<IInteger> integer(Node(c.node));
        ASSERT_TRUE(integer.IsValid()) << c.node;
        std::int64_t value = 0;
        // Assigns inside the action, so value keeps its starting zero when GetValue throws.
        auto thrown = Catch([&] { value = integer->GetValue(false, false); });
        EXPECT_EQ(thrown.kind, c.thrown) << c.node << ": " << thrown.description;
        if (c.thrown == Kind::None) {
            EXPECT_EQ(value, c.value) << c.node;
        }
    }
    auto thrown = Catch([&] { CPointer<IInteger>(Node("Width"))->GetValue(); });
    // Names Width, the node that was asked, although the missing value belongs to the register
    // behind it. This differs from a malformed number, where the message names the node that holds
    // the text.
    EXPECT_EQ(thrown.description,
              "Node 'Width' cannot be read: its value is not in the description and no port is connected");
}

TEST_F(NodeMap, EnumerationEntriesInDocumentOrder)
{
    // The numbers may be written in either base: 0x01080001 is 264 * 65536 + 1 = 17301505, the
    // decimal text that PropertyTexts expects for the same entry.
    static const struct {
        const char* enumeration;
        std::vector<std::string> entries;
        std::vector<std::int64_t> values;
    } kCases[] = {
        {"PixelFormat", {"EnumEntry_PixelFormat_Mono8", "EnumEntry_PixelFormat_Mono16"}, {0x01080001, 17825799}},
        {"GainSelector", {"EnumEntry_GainSelector_All", "EnumEntry_GainSelector_Red"}, {0, 1}},
    };
    for (const auto& c : kCases) {
        CPointer<IEnumeration> enumeration(Node(c.enumeration));
        node_vector entries;
        // Gives the entries as plain nodes, so each has to be cast to IEnumEntry before its number
        // can be read. Names and values are collected in the same order and so check the pairing
        // too.
        enumeration->GetEntries(entries);
        EXPECT_EQ(Names(entries), c.entries);
        std::vector<std::int64_t> values;
        for (INode* e : entries)
            values.push_back(CPointer<IEnumEntry>(e)->GetValue());
        EXPECT_EQ(values, c.values);
    }
}

}  // namespace
