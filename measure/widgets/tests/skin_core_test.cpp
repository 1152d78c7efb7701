// The skin model over a document tree built in the test, without an XML
// parser: the plain value conversions, deep window descriptions, include
// cycles and includes that multiply.
#include <gtest/gtest.h>

#include "Qeno/QenoSkin.h"

#include <map>
#include <string>

namespace {

struct TreeNode : QenoSkinNode {
    std::wstring name;
    AttributeList attributes;
    std::vector<const TreeNode*> children;

    bool GetName(std::wstring& out) const override {
        out = name;
        return true;
    }
    bool HasAttributes() const override { return true; }
    bool GetAttribute(const wchar_t* key, std::wstring& value) const override {
        for (const auto& attribute : attributes) {
            if (attribute.first == key) {
                value = attribute.second;
                return true;
            }
        }
        return false;
    }
    bool GetAttributes(AttributeList& out, long& count) const override {
        out = attributes;
        count = static_cast<long>(attributes.size());
        return true;
    }
    bool GetChildren(NodeList& out) const override {
        for (const TreeNode* child : children) out.push_back(std::make_unique<TreeNode>(*child));
        return true;
    }
};

TEST(SkinCore, PlainValueConversions) {
    TreeNode node;
    struct Case {
        const wchar_t* text;
        bool number;
        uint32_t value;
        bool byte;
        bool flag;
        bool flagValue;
    };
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

TEST(SkinCore, DeepWindowDescriptionsStopAtTheDepthCap) {
    // A nesting as deep as a document can make it would otherwise recurse
    // once per level.
    std::vector<TreeNode> chain(200000);
    for (size_t i = 0; i < chain.size(); ++i) {
        chain[i].name = L"W";
        chain[i].attributes = {{L"Class", L"WINDOW"}, {L"CommandID", std::to_wstring(i)}};
        if (i + 1 < chain.size()) chain[i].children.push_back(&chain[i + 1]);
    }
    QenoUiWindow window;
    ASSERT_TRUE(window.Read(chain[0]));
    int depth = 0;
    for (const QenoUiWindow* at = &window; at->GetChildCount() == 1; at = at->GetChild(0)) ++depth;
    EXPECT_EQ(depth, QenoUiWindow::kMaxDepth);
}

class TreeSkin : public QenoSkin {
public:
    std::map<std::wstring, const TreeNode*> documents;
    void Load() { LoadFile(L"Skin.xml"); }

protected:
    std::unique_ptr<QenoSkinNode> LoadDocument(const wchar_t* name) override {
        auto found = documents.find(name);
        if (found == documents.end()) throw QenoException(2, name);
        return std::make_unique<TreeNode>(*found->second);
    }
};

TEST(SkinCore, IncludesTwiceLoadTwiceButACycleIsRefused) {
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
    skin.children = {&include, &include};
    part.children = {&colors};

    TreeSkin twice;
    twice.documents = {{L"Skin.xml", &skin}, {L"Colors.xml", &part}};
    twice.Load();
    EXPECT_EQ(twice.MapOf(QenoElementKind::Color)->at(kQenoDefaultLanguage).size(), 2u);
    EXPECT_EQ(twice.FindColor(L"red")->GetRed(), 255);

    TreeNode back;
    back.name = L"Include";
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

TEST(SkinCore, IncludesThatMultiplyAreRefused) {
    // Each level includes the next eight times: 8^12 reads in all.
    const int levels = 12;
    std::vector<TreeNode> documents(levels + 1), includes(levels);
    TreeSkin skin;
    for (int i = 0; i <= levels; ++i) {
        documents[i].name = L"Skin";
        std::wstring file = i == 0 ? L"Skin.xml" : L"Level" + std::to_wstring(i) + L".xml";
        skin.documents[file] = &documents[i];
        if (i == levels) break;
        includes[i].name = L"Include";
        includes[i].attributes = {{L"File", L"Level" + std::to_wstring(i + 1) + L".xml"}};
        documents[i].children.assign(8, &includes[i]);
    }
    try {
        skin.Load();
        FAIL() << "every include was read";
    } catch (const QenoException& error) {
        EXPECT_EQ(error.GetCode(), -1);
        EXPECT_NE(std::wstring(error.GetMessage()).find(L"too many"), std::wstring::npos);
    }
}

}  // namespace
