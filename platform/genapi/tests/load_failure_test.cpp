// Loading plain and zipped descriptions: the same node map either way, and
// every failure with its own exception kind and description, also when it is
// caught in another module.
#include "catch_probe.h"
#include "genapi_test_util.h"

#include "Description.h"
#include "NodeMap.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>

#include <functional>
#include <string>

using namespace GenApi;
using GenApiTest::Catch;
using GenApiTest::DataPath;
using GenApiTest::Kind;
using GenApiTest::KindName;
using GenApiTest::ZippedPath;

namespace {

// Both loaders have the same signature, so the table of failures below can hold either one as a
// plain function pointer.
void LoadPlain(CNodeMapRef& map, const std::string& path) { map._LoadXMLFromFile(path.c_str()); }
void LoadZip(CNodeMapRef& map, const std::string& path) { map._LoadXMLFromZIPFile(path.c_str()); }

TEST(Load, ZippedDescriptionGivesTheSameNodeMap)
{
    CNodeMapRef plain, zipped, nested;
    LoadPlain(plain, DataPath("nodes.xml"));
    LoadZip(zipped, ZippedPath("nodes.zip"));
    LoadZip(nested, ZippedPath("nested.zip"));
    std::string expected = GenApiTest::Dump(plain);
    // Guards the comparisons that follow: three empty dumps would also be equal, so the fixture
    // must first yield more than 1000 characters.
    EXPECT_GT(expected.size(), 1000u);
    EXPECT_EQ(GenApiTest::Dump(zipped), expected);
    EXPECT_EQ(GenApiTest::Dump(nested), expected);
}

// The same descriptions from bytes in memory, as a camera's download holds
// them: the same node map, and bytes that are no description refused.
TEST(Load, DescriptionsFromMemory)
{
    CNodeMapRef plain, text, zipped;
    LoadPlain(plain, DataPath("nodes.xml"));
    // The string loader gets a bare pointer and relies on the terminating null, while the archive
    // goes in with its size, since zip data may contain zero bytes. The temporary string behind
    // c_str() lives until the end of this statement, which covers the call.
    text._LoadXMLFromString(Detail::ReadWholeFile(DataPath("nodes.xml"), Detail::kMaxDescriptionBytes).c_str());
    std::string const zip = Detail::ReadWholeFile(ZippedPath("nodes.zip"), Detail::kMaxDescriptionBytes);
    zipped._LoadXMLFromZIPData(zip.data(), zip.size());
    std::string expected = GenApiTest::Dump(plain);
    EXPECT_EQ(GenApiTest::Dump(text), expected);
    EXPECT_EQ(GenApiTest::Dump(zipped), expected);

    // The 13 is the length of the literal without its terminator. The reference notZip can be
    // tried twice because a refused load attaches no map to it.
    CNodeMapRef broken, notZip;
    EXPECT_THROW(broken._LoadXMLFromString("<RegisterDescription"), GenIVoz::RuntimeException);
    EXPECT_EQ(nullptr, static_cast<INodeMap*>(broken));
    EXPECT_THROW(notZip._LoadXMLFromZIPData("PK no archive", 13), GenIVoz::RuntimeException);
    EXPECT_THROW(notZip._LoadXMLFromZIPData(nullptr, 0), GenIVoz::RuntimeException);
    // The dump passed here is no XML either, yet the expected kind is LogicalErrorException and
    // not RuntimeException: a reference that already holds a map is refused before its new text is
    // judged.
    EXPECT_THROW(plain._LoadXMLFromString(expected.c_str()), GenIVoz::LogicalErrorException);
}

TEST(Load, FailuresThrowTheirKind)
{
    using Loader = void (*)(CNodeMapRef&, const std::string&);
    // The kinds split by stage: a file that cannot be opened, unpacked or parsed as a description
    // gives Runtime, while a well-formed description whose nodes contradict the rules gives
    // LogicalError. An expected text may stop early, as the malformed case does before the offset
    // number.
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
        {"duplicate name", LoadPlain, DataPath("bad/duplicate.xml"), Kind::LogicalError, "Two nodes are named 'Width'"},
        {"nameless entry", LoadPlain, DataPath("bad/nameless.xml"), Kind::LogicalError,
         "A EnumEntry element has no Name"},
        {"register longer than any device's", LoadPlain, DataPath("bad/long_register.xml"), Kind::LogicalError,
         "The Length 4294967295 of node 'Text' is more than a register can hold"},
    };
    for (const auto& c : kCases) {
        // A fresh reference for each case. With a shared one, a load that succeeded by mistake
        // would make the next cases fail with "Node map already loaded" and hide the real culprit.
        CNodeMapRef map("Device");
        auto thrown = Catch([&] { c.load(map, c.path); });
        EXPECT_EQ(thrown.kind, c.kind) << c.what << ": " << KindName(thrown.kind) << " " << thrown.description;
        // Cuts the description to the length of the expected prefix. A description shorter than
        // that is compared whole, so it fails here without substr throwing.
        EXPECT_EQ(thrown.description.substr(0, c.description.size()), c.description) << c.what;
        // A failed load leaves the reference without a map.
        EXPECT_EQ(static_cast<INodeMap*>(map), nullptr) << c.what;
    }
}

// Texts far larger than their archives, written once per run.
std::string WriteZip(const std::string& name, const std::string& text)
{
    // Packs the text as one entry and returns the archive's path, which the caller has to delete.
    // The name serves twice: "spaces" gives spaces.zip holding spaces.xml, and that entry name is
    // what the size-limit case looks for in its message.
    std::string path = ::testing::TempDir() + name + ".zip";
    zipFile zip = zipOpen64(path.c_str(), 0);
    EXPECT_NE(zip, nullptr);
    zip_fileinfo info{};
    EXPECT_EQ(zipOpenNewFileInZip64(zip, (name + ".xml").c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_BEST_SPEED, 1),
              ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
    // The entry has to be closed before the archive: the first call flushes the last compressed
    // data, the second writes the directory through which a reader finds the entry.
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
    return path;
}

TEST(Load, DescriptionsBeyondWhatANodeMapHoldsAreRefused)
{
    // The two texts break different limits. The loop runs up to and including
    // kMaxDescriptionElements, so the elements exceed the limit by one even without the root. The
    // blanks alone fill kMaxDescriptionBytes and the two tags push the text beyond it, though it
    // holds a single element.
    const std::string head = "<RegisterDescription>", tail = "</RegisterDescription>";
    std::string elements = head;
    for (std::size_t i = 0; i <= Detail::kMaxDescriptionElements; ++i)
        elements += "<x/>";
    elements += tail;
    std::string spaces = head + std::string(Detail::kMaxDescriptionBytes, ' ') + tail;
    // Not static, unlike the other tables, because its rows point to the local texts above. The
    // element limit gives the same message plain or zipped, whereas the byte limit already stops
    // the reading of the archive entry and is reported under that entry's name.
    const struct {
        const char* what;
        const std::string* text;
        const char* zipName;  // null: a plain file
        const char* message;
    } kCases[] = {
        {"element bomb", &elements, nullptr, "is larger than a device description can be"},
        {"zipped element bomb", &elements, "elements", "is larger than a device description can be"},
        {"zipped text beyond the size limit", &spaces, "spaces", "Cannot read 'spaces.xml' from the zip archive"},
    };
    for (const auto& c : kCases) {
        std::string path;
        if (c.zipName) {
            path = WriteZip(c.zipName, *c.text);
        } else {
            path = ::testing::TempDir() + "elements.xml";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.text->data(), 1, c.text->size(), f);
            std::fclose(f);
        }
        CNodeMapRef map("Device");
        // The presence of a zip name picks the loader, matching how the file was written above.
        auto thrown = Catch([&] { c.zipName ? LoadZip(map, path) : LoadPlain(map, path); });
        EXPECT_EQ(thrown.kind, Kind::Runtime) << c.what << ": " << thrown.description;
        // Searches anywhere in the description, as the text may name the file before the part that
        // matters.
        EXPECT_NE(thrown.description.find(c.message), std::string::npos) << c.what << ": " << thrown.description;
        // Deletes the large file before the next case writes its own.
        std::remove(path.c_str());
    }
}

TEST(Load, ModesFollowLongValueChainsLookingAtEachNodeOnce)
{
    // A chain of 50,000 listed deepest first, and one whose top node settles
    // its own mode.
    std::string text = "<RegisterDescription><Integer "
                       "Name=\"C0\"><AccessMode>RO</AccessMode><Cachable>NoCache</Cachable><Value>1</Value></Integer>";
    int const count = 50000;
    // Node Ci takes its value from C(i-1), so C49999 is 49,999 links away from C0, the one chain
    // node that states its modes. Expecting RO and NoCache at C25000 and C49999 shows that both
    // modes travel the whole way.
    for (int i = 1; i < count; ++i)
        text +=
            "<Integer Name=\"C" + std::to_string(i) + "\"><pValue>C" + std::to_string(i - 1) + "</pValue></Integer>";
    // Own states its access mode but no caching mode. Its WO must hold although C7 resolves to RO,
    // while NoCache still has to come up the chain through C7.
    text += "<Integer Name=\"Own\"><AccessMode>WO</AccessMode><pValue>C7</pValue></Integer></RegisterDescription>";
    CNodeMap map("Device", Detail::ParseDescription(text, "chain.xml"));
    static const struct {
        const char* node;
        EAccessMode access;
        ECachingMode caching;
    } kCases[] = {
        {"C0", RO, NoCache},
        {"C25000", RO, NoCache},
        {"C49999", RO, NoCache},
        {"Own", WO, NoCache},
    };
    for (const auto& c : kCases) {
        INode* node = map.GetNode(c.node);
        ASSERT_NE(node, nullptr) << c.node;
        EXPECT_EQ(node->GetAccessMode(), c.access) << c.node;
        EXPECT_EQ(node->GetCachingMode(), c.caching) << c.node;
    }
    // Size is 50,001 here, so about 100,000 steps are allowed. Walking the chain afresh for each
    // question would cost about 25,000 steps for C25000 and 50,000 for C49999, both twice for the
    // two modes: 150,000 in all.
    EXPECT_LE(map.ChainSteps(), 2 * map.Size());
}

// Loads a chain of `count` Integers, each but the deepest taking its value
// from the next, asks every node for its value, access and caching twice,
// and gives the nodes looked at for it all.
std::size_t WorkToAskEveryNodeOfAChain(int count)
{
    std::string text = "<RegisterDescription>";
    // Listed the other way round from the test above: C0 comes first and is farthest from the
    // value, so the first question already has to cross the entire chain. With count 3, C0 names
    // C1, C1 names C2, and C2 holds 42.
    for (int i = 0; i + 1 < count; ++i)
        text +=
            "<Integer Name=\"C" + std::to_string(i) + "\"><pValue>C" + std::to_string(i + 1) + "</pValue></Integer>";
    text += "<Integer Name=\"C" + std::to_string(count - 1) + "\"><Value>42</Value></Integer></RegisterDescription>";
    CNodeMap map("Device", Detail::ParseDescription(text, "chain.xml"));
    node_vector nodes;
    map.GetNodes(nodes);
    // The second round adds to the same counters, so a repeated question that walked the chain
    // again would show in the total.
    for (int round = 0; round < 2; ++round) {
        for (INode* node : nodes) {
            EXPECT_EQ(CPointer<IInteger>(node)->GetValue(), 42) << node->GetName();
            // No node of this chain states a mode, so RW and WriteThrough are the defaults, passed
            // up from the deepest node.
            EXPECT_EQ(node->GetAccessMode(), RW) << node->GetName();
            EXPECT_EQ(node->GetCachingMode(), WriteThrough) << node->GetName();
        }
    }
    return map.ChainSteps() + map.ReadSteps();
}

TEST(Load, EveryNodeOfALongChainAnswersInWorkThatGrowsWithTheNodeCount)
{
    // If every question walked to the end of the chain, one pass would look at 1000 * 1001 / 2 =
    // 500,500 nodes for the small chain and 8,002,000 for the large one. The factor of 5 leaves
    // some slack above linear growth and still fails far below that sixteenfold rise.
    std::size_t const small = WorkToAskEveryNodeOfAChain(1000);
    std::size_t const large = WorkToAskEveryNodeOfAChain(4000);
    // Four times the nodes: about four times the work, not sixteen.
    EXPECT_LE(large, 5 * small) << small << " then " << large;
}

// A description whose nodes name each other round in a cycle through one
// kind of reference, `length` nodes long.
std::string Ring(const std::string& kind, int length)
{
    std::string text = "<RegisterDescription>";
    // Only pFeature goes into a Category; the other kinds are all written into Integer elements,
    // so their rings differ in nothing but the reference element.
    std::string const type = kind == "pFeature" ? "Category" : "Integer";
    // The remainder closes the ring: with length 3, R0 names R1, R1 names R2 and R2 names R0. With
    // length 1, R0 names itself.
    for (int i = 0; i < length; ++i)
        text += "<" + type + " Name=\"R" + std::to_string(i) + "\"><" + kind + ">R" + std::to_string((i + 1) % length) +
                "</" + kind + "></" + type + ">";
    return text + "</RegisterDescription>";
}

TEST(Load, ReferenceCyclesAreRefusedNamingTheirNodes)
{
    // The reference elements that may not form a cycle. pSelected, pInvalidator and pEnumEntry are
    // absent because loops through them must load, as CyclesThatDescriptionsMayHoldStillLoad
    // checks.
    static const char* const kKinds[] = {
        "pValue",        "pMin",      "pMax",          "pInc",       "pIsImplemented", "pIsAvailable", "pIsLocked",
        "pValueDefault", "pError",    "pAlias",        "pCastAlias", "pAddress",       "pLength",      "pIndex",
        "pPort",         "pVariable", "pCommandValue", "pFeature",   "pValueIndexed"};
    for (const char* kind : kKinds) {
        for (int length : {1, 2, 3}) {
            std::string text = Ring(kind, length);
            // Parsing and building both happen inside the action, so an exception from either step
            // is caught. The map is a temporary, as only the outcome of building it matters.
            auto thrown = Catch([&] { CNodeMap("Device", Detail::ParseDescription(text, "ring.xml")); });
            EXPECT_EQ(thrown.kind, Kind::LogicalError) << kind << " " << length;
            EXPECT_NE(thrown.description.find("refer to each other in a cycle"), std::string::npos)
                << kind << " " << length << ": " << thrown.description;
            for (int i = 0; i < length; ++i)
                EXPECT_NE(thrown.description.find("'R" + std::to_string(i) + "'"), std::string::npos)
                    << kind << " " << length << ": " << thrown.description;
            EXPECT_NE(thrown.description.find(kind), std::string::npos) << thrown.description;
        }
    }
    // A cycle off to the side of a long chain, and one of 1,000 nodes,
    // whose message stays short.
    std::string text = "<RegisterDescription>";
    // C0 leads through 20,000 links to C20000, whose pMin enters the loop of X and Y. Finding that
    // loop must not depend on starting inside it or on a short way in.
    for (int i = 0; i < 20000; ++i)
        text +=
            "<Integer Name=\"C" + std::to_string(i) + "\"><pValue>C" + std::to_string(i + 1) + "</pValue></Integer>";
    text += "<Integer Name=\"C20000\"><pMin>X</pMin></Integer><Integer Name=\"X\"><pMax>Y</pMax></Integer>"
            "<Integer Name=\"Y\"><pMin>X</pMin></Integer></RegisterDescription>";
    auto thrown = Catch([&] { CNodeMap("Device", Detail::ParseDescription(text, "chain.xml")); });
    EXPECT_EQ(thrown.kind, Kind::LogicalError);
    // The message has to begin and end with the same node and give the element that makes each
    // step.
    EXPECT_NE(thrown.description.find("'X' pMax 'Y' pMin 'X'"), std::string::npos) << thrown.description;
    // The text C1 also occurs in names such as C10 and C19999, so this one search rules out a
    // message that recites the chain leading to the cycle.
    EXPECT_EQ(thrown.description.find("C1"), std::string::npos) << thrown.description;
    text = Ring("pValue", 1000);
    thrown = Catch([&] { CNodeMap("Device", Detail::ParseDescription(text, "ring.xml")); });
    EXPECT_EQ(thrown.kind, Kind::LogicalError);
    // Listing all the nodes would take more than 4,000 characters, since even 'R0' with its quotes
    // is four long. The message must therefore give the count and stay below 600.
    EXPECT_NE(thrown.description.find("1000 nodes"), std::string::npos) << thrown.description;
    EXPECT_LT(thrown.description.size(), 600u) << thrown.description;
}

TEST(Load, CyclesThatDescriptionsMayHoldStillLoad)
{
    // Features that invalidate each other, selectors that select each
    // other, and an entry available only for some value of its own
    // enumeration.
    static const char* const kTexts[] = {
        "<Integer Name=\"A\"><pInvalidator>B</pInvalidator><Value>1</Value></Integer>"
        "<Integer Name=\"B\"><pInvalidator>A</pInvalidator><Value>2</Value></Integer>",
        "<Integer Name=\"A\"><pSelected>B</pSelected><Value>1</Value></Integer>"
        "<Integer Name=\"B\"><pSelected>A</pSelected><Value>2</Value></Integer>",
        "<Enumeration Name=\"E\"><pEnumEntry>E_On</pEnumEntry><Value>1</Value></Enumeration>"
        "<EnumEntry Name=\"E_On\"><Value>1</Value><pIsAvailable>Is</pIsAvailable></EnumEntry>"
        "<IntSwissKnife Name=\"Is\"><pVariable Name=\"V\">E</pVariable><Formula>V=1</Formula></IntSwissKnife>",
    };
    // The third text loops from E through pEnumEntry to E_On, through pIsAvailable to Is, and
    // through pVariable back to E. A ring made purely of pIsAvailable or of pVariable is refused
    // above; this one must load because one of its links is pEnumEntry.
    for (const char* nodes : kTexts) {
        std::string text = std::string("<RegisterDescription>") + nodes + "</RegisterDescription>";
        auto thrown = Catch([&] { CNodeMap("Device", Detail::ParseDescription(text, "fine.xml")); });
        EXPECT_EQ(thrown.kind, Kind::None) << nodes << ": " << thrown.description;
    }
}

TEST(Load, ReferenceWithoutMapOrLoadedTwice)
{
    CNodeMapRef map("Device");
    node_vector nodes;
    // Each lambda has a type of its own, so the list has to name std::function as the common one.
    for (const std::function<void()>& call :
         std::initializer_list<std::function<void()>>{[&] { map._GetNodes(nodes); }, [&] { map._GetNode("Width"); }}) {
        auto thrown = Catch(call);
        EXPECT_EQ(thrown.kind, Kind::Access);
        EXPECT_EQ(thrown.description, "Feature not present (reference not valid)");
    }
    LoadPlain(map, DataPath("nodes.xml"));
    ASSERT_NE(map._GetNode("Width"), nullptr);
    // The second load uses the other loader and a sound archive, so the refusal comes from the map
    // already held and not from the input.
    auto thrown = Catch([&] { LoadZip(map, ZippedPath("nodes.zip")); });
    EXPECT_EQ(thrown.kind, Kind::LogicalError);
    EXPECT_EQ(thrown.description, "Node map already loaded");
    // The map loaded first is still there.
    EXPECT_NE(map._GetNode("Width"), nullptr);
}

TEST(Load, ValueChainThatLoops)
{
    CNodeMapRef map;
    auto thrown = Catch([&] { LoadPlain(map, DataPath("bad/loop.xml")); });
    EXPECT_EQ(thrown.kind, Kind::LogicalError);
    EXPECT_EQ(thrown.description,
              "The nodes of the description refer to each other in a cycle: 'A' pValue 'B' pValue 'A'");
    // The failed load left no partly built map behind, so asking for a node that the file does
    // name reports an empty reference instead of returning the node.
    thrown = Catch([&] { map._GetNode("A"); });
    EXPECT_EQ(thrown.kind, Kind::Access);
}

TEST(Load, ValueThatIsNoNumber)
{
    // Building the map outside Catch shows that a bad number does not stop a description from
    // loading; the text is judged when the value is asked for.
    std::string text = "<RegisterDescription><Integer Name=\"C\"><Value>12abc</Value></Integer>"
                       "<Integer Name=\"D\"><pValue>C</pValue></Integer></RegisterDescription>";
    CNodeMap map("Device", Detail::ParseDescription(text, "bad.xml"));
    // D has no text of its own and reads through pValue. Asking D must still blame C, the node
    // where the bad text stands, so one expected message serves both names.
    for (const char* name : {"C", "D"}) {
        auto thrown = Catch([&] { CPointer<IInteger>(map.GetNode(name))->GetValue(); });
        EXPECT_EQ(thrown.kind, Kind::LogicalError);
        EXPECT_EQ(thrown.description, "The value '12abc' of node 'C' is not an integer");
    }
}

// Thrown in GenApi, caught in another library. Under Wine this holds only
// while every module shares one C++ runtime.
TEST(Load, ExceptionsCrossModules)
{
    // By the results expected below, a probe returns 1 and fills the buffer when it caught an
    // exception, and 0 when the load went through. The buffer is reused, so its text means
    // something only after a 1.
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
        // The map lives inside the try block, so it is destroyed before the handler runs. The
        // failure line is reached only if the load did not throw.
        CNodeMapRef map;
        LoadPlain(map, DataPath("bad/duplicate.xml"));
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        // what() must equal the bare description, with no source file or line added, because
        // callers that know just std::exception see this text alone.
        EXPECT_STREQ(e.what(), "Two nodes are named 'Width'");
    }
}

}  // namespace
