// Loading plain and zipped descriptions: the same node map either way, and
// every failure with its own exception kind and description, also when it is
// caught in another module.
#include "catch_probe.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace GenApi;
using GenApiTest::Catch;
using GenApiTest::DataPath;
using GenApiTest::Kind;
using GenApiTest::KindName;
using GenApiTest::ZippedPath;

namespace {

void LoadPlain(CNodeMapRef& map, const std::string& path) { map._LoadXMLFromFile(path.c_str()); }
void LoadZip(CNodeMapRef& map, const std::string& path) { map._LoadXMLFromZIPFile(path.c_str()); }

TEST(Load, ZippedDescriptionGivesTheSameNodeMap)
{
    CNodeMapRef plain, zipped, nested;
    LoadPlain(plain, DataPath("nodes.xml"));
    LoadZip(zipped, ZippedPath("nodes.zip"));
    LoadZip(nested, ZippedPath("nested.zip"));
    std::string expected = GenApiTest::Dump(plain);
    EXPECT_GT(expected.size(), 1000u);
    EXPECT_EQ(GenApiTest::Dump(zipped), expected);
    EXPECT_EQ(GenApiTest::Dump(nested), expected);
}

TEST(Load, FailuresThrowTheirKind)
{
    using Loader = void (*)(CNodeMapRef&, const std::string&);
    static const struct {
        const char* what;
        Loader load;
        std::string path;
        Kind kind;
        std::string description;  // a prefix of the description
    } kCases[] = {
        {"missing file", LoadPlain, DataPath("bad/missing.xml"), Kind::Runtime,
         "Cannot open file '" + DataPath("bad/missing.xml") + "'"},
        {"missing archive", LoadZip, ZippedPath("missing.zip"), Kind::Runtime,
         "Cannot open file '" + ZippedPath("missing.zip") + "'"},
        {"malformed", LoadPlain, DataPath("bad/malformed.xml"), Kind::Runtime,
         "Cannot parse '" + DataPath("bad/malformed.xml") + "': Start-end tags mismatch at offset "},
        {"empty file", LoadPlain, DataPath("bad/empty.xml"), Kind::Runtime,
         "Cannot parse '" + DataPath("bad/empty.xml") + "': No document element found"},
        {"other document", LoadPlain, DataPath("bad/not_description.xml"), Kind::Runtime,
         "'" + DataPath("bad/not_description.xml") + "' is not a device description (its root element is 'Settings')"},
        {"zipped archive as plain", LoadPlain, ZippedPath("nodes.zip"), Kind::Runtime,
         "Cannot parse '" + ZippedPath("nodes.zip") + "'"},
        {"plain file as archive", LoadZip, DataPath("nodes.xml"), Kind::Runtime,
         "'" + DataPath("nodes.xml") + "' is not a zip archive"},
        {"archive without description", LoadZip, ZippedPath("no_xml.zip"), Kind::Runtime,
         "The zip archive '" + ZippedPath("no_xml.zip") + "' holds no .xml file"},
        {"dangling pointer", LoadPlain, DataPath("bad/dangling.xml"), Kind::LogicalError,
         "The element pValue of node 'Width' names the node 'WidthReg', which does not exist"},
        {"duplicate name", LoadPlain, DataPath("bad/duplicate.xml"), Kind::LogicalError,
         "Two nodes are named 'Width'"},
        {"nameless entry", LoadPlain, DataPath("bad/nameless.xml"), Kind::LogicalError,
         "A EnumEntry element has no Name"},
    };
    for (const auto& c : kCases) {
        CNodeMapRef map("Device");
        auto thrown = Catch([&] { c.load(map, c.path); });
        EXPECT_EQ(thrown.kind, c.kind) << c.what << ": " << KindName(thrown.kind) << " " << thrown.description;
        EXPECT_EQ(thrown.description.substr(0, c.description.size()), c.description) << c.what;
        // A failed load leaves the reference without a map.
        EXPECT_EQ(static_cast<INodeMap*>(map), nullptr) << c.what;
    }
}

TEST(Load, ReferenceWithoutMapOrLoadedTwice)
{
    CNodeMapRef map("Device");
    node_vector nodes;
    for (const std::function<void()>& call : std::initializer_list<std::function<void()>>{
             [&] { map._GetNodes(nodes); }, [&] { map._GetNode("Width"); }}) {
        auto thrown = Catch(call);
        EXPECT_EQ(thrown.kind, Kind::Access);
        EXPECT_EQ(thrown.description, "Feature not present (reference not valid)");
    }
    LoadPlain(map, DataPath("nodes.xml"));
    ASSERT_NE(map._GetNode("Width"), nullptr);
    auto thrown = Catch([&] { LoadZip(map, ZippedPath("nodes.zip")); });
    EXPECT_EQ(thrown.kind, Kind::LogicalError);
    EXPECT_EQ(thrown.description, "Node map already loaded");
    // The map loaded first is still there.
    EXPECT_NE(map._GetNode("Width"), nullptr);
}

TEST(Load, ValueChainThatLoops)
{
    CNodeMapRef map;
    LoadPlain(map, DataPath("bad/loop.xml"));
    INode* a = map._GetNode("A");
    auto thrown = Catch([&] { CPointer<IInteger>(a)->GetValue(); });
    EXPECT_EQ(thrown.kind, Kind::LogicalError);
    EXPECT_EQ(thrown.description, "The pValue chain of node 'A' loops");
    EXPECT_EQ(a->GetAccessMode(), NA);
    thrown = Catch([&] { CPointer<IInteger>(map._GetNode("C"))->GetValue(); });
    EXPECT_EQ(thrown.kind, Kind::LogicalError);
    EXPECT_EQ(thrown.description, "The value '12abc' of node 'C' is not an integer");
}

// Thrown in GenApi, caught in another library. Under Wine this holds only
// while every module shares one C++ runtime.
TEST(Load, ExceptionsCrossModules)
{
    char description[256] = "";
    EXPECT_EQ(ProbeLoad(DataPath("bad/dangling.xml").c_str(), description, sizeof description), 1);
    EXPECT_STREQ(description, "The element pValue of node 'Width' names the node 'WidthReg', which does not exist");
    EXPECT_EQ(ProbeLoad(DataPath("bad/missing.xml").c_str(), description, sizeof description), 1);
    EXPECT_EQ(std::string(description), "Cannot open file '" + DataPath("bad/missing.xml") + "'");
    EXPECT_EQ(ProbeEmptyReference(description, sizeof description), 1);
    EXPECT_STREQ(description, "Feature not present (reference not valid)");
    EXPECT_EQ(ProbeLoad(DataPath("nodes.xml").c_str(), description, sizeof description), 0);

    // And caught here, by the standard base class alone.
    try {
        CNodeMapRef map;
        LoadPlain(map, DataPath("bad/duplicate.xml"));
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Two nodes are named 'Width'");
    }
}

} // namespace
