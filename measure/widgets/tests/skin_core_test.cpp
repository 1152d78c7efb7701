// The skin model over a document tree built in the test, without an XML
// parser: the plain value conversions, deep window descriptions, include
// cycles and includes that multiply; and over archives the test writes,
// parsed with pugixml: what one load may read, and entries found without a
// walk of the archive's directory each.
#include <gtest/gtest.h>

#include "Qeno/QenoSkin.h"

#include <minizip/zip.h>
#include <pugixml.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Drives QenoSkin from two kinds of source. TreeNode trees live in memory and are served by
// TreeSkin; PugiNode wraps parsed XML and is served by ArchiveSkin from zip files that WriteZip
// creates. In both, LoadFile asks the LoadDocument override for the first document and for those
// it includes, then reads through the QenoSkinNode interface. Refusals arrive as QenoException,
// and the tests tell them apart by code and message. The last test uses QenoSkinArchive directly,
// without a skin.
struct TreeNode : QenoSkinNode {
    std::wstring name;
    AttributeList attributes;
    std::vector<const TreeNode*> children;

    bool GetName(std::wstring& out) const override
    {
        out = name;
        return true;
    }
    bool HasAttributes() const override { return true; }
    bool GetAttribute(const wchar_t* key, std::wstring& value) const override
    {
        for (const auto& attribute : attributes) {
            // Keys are compared exactly, case included. When nothing matches, value is left as it
            // was.
            if (attribute.first == key) {
                value = attribute.second;
                return true;
            }
        }
        return false;
    }
    bool GetAttributes(AttributeList& out, long& count) const override
    {
        out = attributes;
        count = static_cast<long>(attributes.size());
        return true;
    }
    bool GetChildren(NodeList& out) const override
    {
        for (const TreeNode* child : children)
            out.push_back(std::make_unique<TreeNode>(*child));
        return true;
    }
};

TEST(SkinCore, PlainValueConversions)
{
    TreeNode node;
    struct Case {
        const wchar_t* text;
        bool number;
        uint32_t value;
        bool byte;
        bool flag;
        bool flagValue;
    };
    // The rows sit on the edges: 256 still fits the number but not the byte, and 4294967296 is one
    // above the largest 32-bit value. Flags take any number that converts, zero being false, and
    // the words true and false in either case, but not "yes".
    const Case cases[] = {
        {L"12", true, 12, true, true, true},
        {L" 7 ", true, 7, true, true, true},
        {L"0", true, 0, true, true, false},
        {L"256", true, 256, false, true, true},
        {L"4294967295", true, 4294967295u, false, true, true},
        {L"4294967296", false, 0, false, false, false},
        {L"-12", false, 0, false, false, false},
        {L"", false, 0, false, false, false},
        {L"TRUE", false, 0, false, true, true},
        {L"False", false, 0, false, true, false},
        {L"yes", false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        uint32_t number = 0;
        uint8_t byte = 0;
        bool flag = false;
        EXPECT_EQ(node.ToUnsigned(c.text, number), c.number) << c.text;
        // The output is compared only when the conversion should succeed; what a failed one leaves
        // there is not pinned down.
        if (c.number) {
            EXPECT_EQ(number, c.value) << c.text;
        }
        EXPECT_EQ(node.ToByte(c.text, byte), c.byte) << c.text;
        if (c.byte) {
            EXPECT_EQ(byte, c.value) << c.text;
        }
        EXPECT_EQ(node.ToFlag(c.text, flag), c.flag) << c.text;
        if (c.flag) {
            EXPECT_EQ(flag, c.flagValue) << c.text;
        }
    }
}

TEST(SkinCore, DeepWindowDescriptionsStopAtTheDepthCap)
{
    // A nesting as deep as a document can make it would otherwise recurse
    // once per level.
    std::vector<TreeNode> chain(200000);
    for (size_t i = 0; i < chain.size(); ++i) {
        chain[i].name = L"W";
        chain[i].attributes = {{L"Class", L"WINDOW"}, {L"CommandID", std::to_wstring(i)}};
        if (i + 1 < chain.size())
            chain[i].children.push_back(&chain[i + 1]);
    }
    QenoUiWindow window;
    // Read must succeed although most of the chain is dropped: the cap cuts the description short
    // instead of failing it.
    ASSERT_TRUE(window.Read(chain[0]));
    // Counts the steps down from the outermost window until one has no single child. The outermost
    // is level 0, so kMaxDepth windows remain beneath it.
    int depth = 0;
    for (const QenoUiWindow* at = &window; at->GetChildCount() == 1; at = at->GetChild(0))
        ++depth;
    EXPECT_EQ(depth, QenoUiWindow::kMaxDepth);
}

class TreeSkin : public QenoSkin {
public:
    // Borrowed pointers: the trees must outlive the load, and a change made to a tree shows in the
    // next load.
    std::map<std::wstring, const TreeNode*> documents;
    void Load() { LoadFile(L"Skin.xml"); }

protected:
    std::unique_ptr<QenoSkinNode> LoadDocument(const wchar_t* name) override
    {
        // The lookup is exact about case. A name that is not there gives code 2, which keeps a
        // missing document apart from the refusals, whose code is -1.
        auto found = documents.find(name);
        if (found == documents.end())
            throw QenoException(2, name);
        return std::make_unique<TreeNode>(*found->second);
    }
};

TEST(SkinCore, IncludesTwiceLoadTwiceButACycleIsRefused)
{
    TreeNode include;
    include.name = L"Include";
    include.attributes = {{L"File", L"Colors.xml"}};
    TreeNode red;
    red.name = L"Red";
    red.attributes = {{L"Red", L"255"}};
    TreeNode colors;
    colors.name = L"Colors";
    colors.children = {&red};
    TreeNode skin, part;
    skin.name = part.name = L"Skin";
    // The same include stands twice in a row. The first reading of Colors.xml is finished when the
    // second begins, so this is repetition and not a cycle.
    skin.children = {&include, &include};
    part.children = {&colors};

    TreeSkin twice;
    twice.documents = {{L"Skin.xml", &skin}, {L"Colors.xml", &part}};
    twice.Load();
    // Both readings leave their element: a colour of the same name is added beside the first, not
    // merged with it.
    EXPECT_EQ(twice.MapOf(QenoElementKind::Color)->at(kQenoDefaultLanguage).size(), 2u);
    EXPECT_EQ(twice.FindColor(L"red")->GetRed(), 255);

    TreeNode back;
    back.name = L"Include";
    // The spelling differs from "Skin.xml" on purpose of the check: the cycle has to be noticed
    // without regard to case. Were the names compared exactly, the load would reach LoadDocument,
    // find no "skin.XML" and fail with 2 instead of -1.
    back.attributes = {{L"File", L"skin.XML"}};
    part.children = {&colors, &back};
    TreeSkin cycle;
    cycle.documents = {{L"Skin.xml", &skin}, {L"Colors.xml", &part}};
    try {
        cycle.Load();
        FAIL() << "an include cycle was loaded";
    } catch (const QenoException& error) {
        EXPECT_EQ(error.GetCode(), -1);
    }
}

TEST(SkinCore, IncludesThatMultiplyAreRefused)
{
    // Each level includes the next eight times: 8^12 reads in all.
    const int levels = 12;
    // Both vectors get their full size here, because the loop stores addresses of their elements.
    std::vector<TreeNode> documents(levels + 1), includes(levels);
    TreeSkin skin;
    for (int i = 0; i <= levels; ++i) {
        documents[i].name = L"Skin";
        std::wstring file = i == 0 ? L"Skin.xml" : L"Level" + std::to_wstring(i) + L".xml";
        skin.documents[file] = &documents[i];
        // The last level includes nothing. No name recurs along a path from Skin.xml to
        // Level12.xml, so the cycle check cannot be what stops this load.
        if (i == levels)
            break;
        includes[i].name = L"Include";
        includes[i].attributes = {{L"File", L"Level" + std::to_wstring(i + 1) + L".xml"}};
        documents[i].children.assign(8, &includes[i]);
    }
    try {
        skin.Load();
        FAIL() << "every include was read";
    } catch (const QenoException& error) {
        EXPECT_EQ(error.GetCode(), -1);
        // A cycle is refused with -1 as well, so the wording is what shows that the count of
        // documents ended the load.
        EXPECT_NE(std::wstring(error.GetMessage()).find(L"too many"), std::wstring::npos);
    }
}

// Archives the test writes, entries compressed.
std::string WriteZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The process id keeps test processes running at the same time apart. Within one process the
    // same name is written afresh, and the caller removes the file.
    std::string path = "/tmp/skin_core_" + std::to_string(getpid()) + "_" + name;
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr) << path;
    // Entries are written in the order given, and names are not checked for duplicates; the
    // directory test relies on both.
    for (const auto& entry : entries) {
        zip_fileinfo info = {};
        zipOpenNewFileInZip(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
        zipWriteInFileInZip(zip, entry.second.data(), static_cast<unsigned>(entry.second.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return path;
}

std::string SkinText(const std::string& inner) { return "<Skin>" + inner + "</Skin>"; }

class PugiNode : public QenoSkinNode {
public:
    // An xml_node is a handle and owns nothing, so the document it points into must outlive this
    // object.
    explicit PugiNode(pugi::xml_node node) : m_node(node) {}
    bool GetName(std::wstring& name) const override
    {
        // pugixml gives comments an empty name, so they are given one here by which a reader can
        // tell them from elements.
        name = m_node.type() == pugi::node_comment ? L"#comment" : pugi::as_wide(m_node.name());
        return true;
    }
    bool HasAttributes() const override { return m_node.type() == pugi::node_element; }
    bool GetAttribute(const wchar_t* name, std::wstring& value) const override
    {
        pugi::xml_attribute attribute = m_node.attribute(pugi::as_utf8(name).c_str());
        if (attribute)
            value = pugi::as_wide(attribute.value());
        return bool(attribute);
    }
    bool GetAttributes(AttributeList& attributes, long& count) const override
    {
        for (pugi::xml_attribute attribute : m_node.attributes()) {
            // Appends to the list, unlike TreeNode, which replaces it. The count is taken from the
            // whole list, so it is this node's own only if the list came in empty.
            attributes.emplace_back(pugi::as_wide(attribute.name()), pugi::as_wide(attribute.value()));
        }
        count = static_cast<long>(attributes.size());
        return true;
    }
    bool GetChildren(NodeList& children) const override
    {
        for (pugi::xml_node child : m_node.children())
            children.push_back(std::make_unique<PugiNode>(child));
        return true;
    }

private:
    pugi::xml_node m_node;
};

// A skin read from an archive with pugixml, as the fuzzer reads it, that
// counts what it hands the parser and how many documents are alive.
class ArchiveSkin : public QenoSkin {
public:
    QenoSkinArchive archive;
    // The counters add up over a skin's whole life and Load does not reset them, so the tests use
    // a fresh ArchiveSkin for each archive.
    size_t bytesParsed = 0;
    size_t nodesParsed = 0;
    int documentsAlive = 0;
    int mostDocumentsAlive = 0;

    void Load(const std::string& path)
    {
        archive.Open(path.c_str());
        Clear();
        LoadFile(L"Skin.xml");
    }
    size_t ElementsHeld() const
    {
        size_t count = 0;
        // Sums the elements of kinds 1 to 6 over all languages. The result of MapOf is
        // dereferenced directly, so each of these kinds must have a map.
        for (int kind = 1; kind <= 6; ++kind) {
            for (const auto& language : *MapOf(static_cast<QenoElementKind>(kind)))
                count += language.second.size();
        }
        return count;
    }

protected:
    // Keeps a parsed document alive for as long as the skin holds its top node, and counts it for
    // that time. Nodes obtained from GetChildren point into the document and must not outlive this
    // one.
    class Root : public PugiNode {
    public:
        Root(ArchiveSkin& skin, std::unique_ptr<pugi::xml_document> document)
            : PugiNode(document->child("Skin")), m_skin(skin), m_document(std::move(document))
        {
            m_skin.mostDocumentsAlive = std::max(m_skin.mostDocumentsAlive, ++m_skin.documentsAlive);
        }
        ~Root() override { --m_skin.documentsAlive; }

    private:
        ArchiveSkin& m_skin;
        std::unique_ptr<pugi::xml_document> m_document;
    };

    std::unique_ptr<QenoSkinNode> LoadDocument(const wchar_t* name) override
    {
        std::string entry(pugi::as_utf8(name));
        // The order matters: the stated size is checked before Read inflates the entry, and the
        // real bytes are counted before the parser sees them. Either check throws, so bytesParsed
        // and nodesParsed cover only documents that passed both.
        CheckDocumentSize(name, archive.DeclaredSize(entry.c_str()));
        std::vector<uint8_t> bytes = archive.Read(entry.c_str());
        CountDocument(name, bytes.data(), bytes.size());
        bytesParsed += bytes.size();
        auto document = std::make_unique<pugi::xml_document>();
        // parse_default leaves comments out, so they are asked for here; otherwise they would be
        // missing from the node count. load_buffer works on its own copy, so the bytes need not
        // outlive this call.
        if (!document->load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments)) {
            throw QenoException(-1, L"Skin Parse Error");
        }
        struct Counter : pugi::xml_tree_walker {
            size_t nodes = 0;
            // Returning true keeps the walk going. It visits the descendants of the document, not
            // the document node itself.
            bool for_each(pugi::xml_node&) override { return ++nodes, true; }
        } counter;
        document->traverse(counter);
        nodesParsed += counter.nodes;
        return std::make_unique<Root>(*this, std::move(document));
    }
};

TEST(SkinBudget, HostileIncludesAreRefusedWithinTheBudget)
{
    // Each include is 23 bytes, so with its 13 bytes of Skin tags the including document takes
    // 1023 * 23 + 13 = 23542 bytes of the budget.
    std::string includes;
    for (int i = 0; i < 1023; ++i)
        includes += "<Include File='B.xml'/>";
    std::string elements;
    for (int i = 0; i < 80000; ++i)
        elements += "<T Text='x'/>";
    struct Case {
        const char* label;
        std::string included;
    };
    const Case cases[] = {
        {"comment", SkinText("<!--" + std::string(QenoSkin::kMaxDocumentBytes - 64, 'c') + "-->")},
        {"elements", SkinText("<Text>" + elements + "</Text>")},
    };
    for (const Case& c : cases) {
        std::string path =
            WriteZip(std::string(c.label) + ".zip", {{"Skin.xml", SkinText(includes)}, {"B.xml", c.included}});
        ArchiveSkin skin;
        try {
            skin.Load(path);
            ADD_FAILURE() << c.label << ": loaded";
        } catch (const QenoException& error) {
            EXPECT_EQ(error.GetCode(), -1) << c.label;
            // The wording tells this refusal from the one for too many documents, and the name
            // shows which document was being read when the budget ran out.
            EXPECT_NE(std::wstring(error.GetMessage()).find(L"too large: 'B.xml'"), std::wstring::npos) << c.label;
        }
        std::remove(path.c_str());
        EXPECT_LE(skin.bytesParsed, QenoSkin::kMaxDocumentBytes) << c.label;
        // Every element, attribute, comment and text between them.
        EXPECT_LE(skin.nodesParsed, 3 * QenoSkin::kMaxMarkup) << c.label;
        EXPECT_LE(skin.ElementsHeld(), QenoSkin::kMaxMarkup) << c.label;
        // The exception has unwound the load by now, so each document must have been released on
        // the way out.
        EXPECT_EQ(skin.documentsAlive, 0) << c.label;
        // Only the document being read and the one including it are kept.
        EXPECT_LE(skin.mostDocumentsAlive, 2) << c.label;
    }
}

// An included document whose directory states more bytes than the load may
// still read is refused on that word, before it is inflated; one the budget
// holds is read (and, holding less than stated, found damaged).
TEST(SkinBudget, ADocumentIsRefusedByItsStatedSizeBeforeItIsInflated)
{
    const std::string skinXml = SkinText("<Include File='B.xml'/>");
    const struct {
        size_t stated;
        const wchar_t* inMessage;
    } cases[] = {
        {QenoSkin::kMaxDocumentBytes - skinXml.size() + 1, L"Skin files are too large: 'B.xml'"},
        {QenoSkin::kMaxDocumentBytes - skinXml.size(), L"'B.xml' is damaged"},
    };
    for (const auto& c : cases) {
        std::string path = WriteZip("stated.zip", {{"Skin.xml", skinXml}});
        zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_ADDINZIP);
        ASSERT_NE(zip, nullptr);
        zip_fileinfo info = {};
        // The last argument opens the entry in raw mode, in which the size and checksum are taken
        // from the closing call instead of being worked out. That lets four stored bytes claim to
        // be millions.
        zipOpenNewFileInZip2(zip, "B.xml", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1);
        zipWriteInFileInZip(zip, "tiny", 4);
        zipCloseFileInZipRaw(zip, static_cast<unsigned long>(c.stated), 0);
        zipClose(zip, nullptr);
        ArchiveSkin skin;
        try {
            skin.Load(path);
            ADD_FAILURE() << c.stated << ": loaded";
        } catch (const QenoException& error) {
            EXPECT_NE(std::wstring(error.GetMessage()).find(c.inMessage), std::wstring::npos)
                << c.stated << ": " << pugi::as_utf8(error.GetMessage());
        }
        // In both cases B.xml fails before it is counted, so the 36 bytes of Skin.xml are all that
        // reached the parser.
        EXPECT_EQ(skin.bytesParsed, skinXml.size()) << c.stated;
        std::remove(path.c_str());
    }
}

// One element may carry so many attributes; one more has the document
// refused before the parser sees it (the parser's work on one element grows
// much faster than its attributes). Signs of attributes in values, comments
// and character data are none, and the cap is each element's, not the
// document's.
TEST(SkinBudget, AnElementOfTooManyAttributesIsRefused)
{
    // The attributes are numbered so that no name repeats: element(2) gives <T a0='1' a1='1'/>.
    auto element = [](size_t attributes) {
        std::string text = "<T";
        for (size_t i = 0; i < attributes; ++i)
            text += " a" + std::to_string(i) + "='1'";
        return text + "/>";
    };
    const std::string many = element(QenoSkin::kMaxAttributes);
    std::string signs;
    for (int i = 0; i < 1000; ++i)
        signs += " a" + std::to_string(i) + "='1'";
    const struct {
        const char* label;
        std::string text;
        bool loads;
    } cases[] = {
        {"at the cap", many, true},
        {"one more", element(QenoSkin::kMaxAttributes + 1), false},
        {"at the cap in many elements", many + many + many, true},
        {"signs in a value", "<T Text=\"" + signs + "\"/>", true},
        {"signs in a comment", "<!--" + signs + " > -->" + many, true},
        {"signs in character data", "<T><![CDATA[" + signs + "]]></T>", true},
        {"a comment hiding a quote", "<!-- ' -->" + element(QenoSkin::kMaxAttributes + 1), false},
    };
    for (const auto& c : cases) {
        const std::string path = WriteZip("attributes.zip", {{"Skin.xml", SkinText("<Text>" + c.text + "</Text>")}});
        ArchiveSkin skin;
        try {
            skin.Load(path);
            EXPECT_TRUE(c.loads) << c.label << ": loaded";
            EXPECT_GT(skin.ElementsHeld(), 0u) << c.label;
        } catch (const QenoException& error) {
            EXPECT_FALSE(c.loads) << c.label << ": " << pugi::as_utf8(error.GetMessage());
            EXPECT_NE(std::wstring(error.GetMessage()).find(L"too large: 'Skin.xml'"), std::wstring::npos) << c.label;
            // No node was counted, so the refusal came before parsing.
            EXPECT_EQ(skin.nodesParsed, 0u) << c.label;
        }
        std::remove(path.c_str());
    }
}

TEST(SkinBudget, AChainOfIncludesStopsAtTheDocumentCap)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // Each document includes the next, and the last names F1100.xml, which is not in the archive.
    // If no cap stepped in, the load would end on that missing entry, without the words "too
    // many".
    for (int i = 0; i < 1100; ++i) {
        std::string name = i == 0 ? "Skin.xml" : "F" + std::to_string(i) + ".xml";
        entries.push_back({name, SkinText("<Include File='F" + std::to_string(i + 1) + ".xml'/><Text><T" +
                                          std::to_string(i) + " Text='x'/></Text>")});
    }
    std::string path = WriteZip("chain.zip", entries);
    ArchiveSkin skin;
    try {
        skin.Load(path);
        ADD_FAILURE() << "loaded";
    } catch (const QenoException& error) {
        EXPECT_NE(std::wstring(error.GetMessage()).find(L"too many"), std::wstring::npos);
    }
    std::remove(path.c_str());
    // An including document stays open while its include is read, so along a chain they are all
    // alive at once. The peak equals the cap: that many were opened, and the next was refused
    // before it became a document.
    EXPECT_EQ(skin.mostDocumentsAlive, QenoSkin::kMaxDocuments);
    EXPECT_EQ(skin.documentsAlive, 0);
}

#ifdef __linux__
// Bytes this process has read from files so far.
unsigned long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    unsigned long long value = 0;
    // The file holds pairs such as "rchar: 123", so the key is read with its colon. The result is
    // 0 if the file cannot be opened or has no such line.
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}
#endif

TEST(SkinArchive, EntriesAreFoundByNameWithoutAWalkOfTheDirectoryEach)
{
#ifndef __linux__
    GTEST_SKIP() << "counts the bytes read from /proc/self/io";
#endif
    // Each entry read of an archive twice as large costs the same: reading
    // all of them reads about twice the bytes, not four times.
    std::vector<unsigned long long> readBytes;
    for (int count : {2000, 4000}) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back({"Dir/Entry" + std::to_string(i) + ".xml", std::to_string(i)});
        // Differs from the first entry only in case. Reading "DIR/entry0.XML" below must still
        // give "0", so the earlier of two matching entries wins.
        entries.push_back({"dir/entry0.XML", "second of the same name"});
        std::string path = WriteZip("many.zip", entries);
        QenoSkinArchive archive;
#ifdef __linux__
        // Taken before Open, so that whatever Open reads of the directory is part of the measured
        // cost.
        unsigned long long before = BytesReadSoFar();
#endif
        archive.Open(path.c_str());
        for (int i = 0; i < count; ++i) {
            std::string name = "DIR/entry" + std::to_string(i) + ".XML";
            std::vector<uint8_t> bytes = archive.Read(name.c_str());
            ASSERT_EQ(std::string(bytes.begin(), bytes.end()), std::to_string(i)) << name;
        }
#ifdef __linux__
        readBytes.push_back(BytesReadSoFar() - before);
#endif
        try {
            // A beginning shared by many entries but the full name of none, so it must be reported
            // as missing.
            archive.Read("Dir/Entry.xml");
            ADD_FAILURE() << "a missing entry was read";
        } catch (const QenoException& error) {
            EXPECT_EQ(error.GetCode(), 2);
        }
        archive.Close();
        std::remove(path.c_str());
    }
    if (readBytes.size() == 2) {
        // Cost in line with the entry count gives a ratio near 2, and a directory walk for each
        // entry one near 4; the limit of 3 lies between them.
        EXPECT_LT(double(readBytes[1]) / double(readBytes[0]), 3.0) << readBytes[0] << " then " << readBytes[1];
    }
}

}  // namespace
