// The skin loader and the archive reader, on small archives the tests write.
#include "widgets_test_util_win.h"

using qeno_test::Entry;
using qeno_test::SkinXml;

namespace {

// Each test writes a small zip archive, loads it into the one QenoUI instance and checks either
// what the lookups return or the code and message of the QenoException that was thrown. The
// instance outlives a failed load and keeps what was read before it, so the tests that load
// several archives in a loop release it after each case. The later tests go below the skin, to the
// archive reader and the stream it hands out.
class SkinLoader : public qeno_test::WidgetTest {
protected:
    // Gives null for an unknown name, so a test can tell a missing text from an empty one;
    // EXPECT_STREQ accepts null and fails cleanly on it.
    static const wchar_t* TextOf(const wchar_t* name)
    {
        auto* text = QenoUI::GetInstance()->FindText(name);
        return text ? text->GetText() : nullptr;
    }
};

// Cancel stands directly under Text and so belongs to 1033, while language 2052 has its own Cancel
// and one name that 1033 lacks. The lower-case colors section and the Other section hold elements
// that must not be found.
const std::string kLanguages =
    SkinXml("<!-- before a section -->"
            "<Text>"
            "  <Cancel Text='Cancel'/>"
            "  <!-- between elements -->"
            "  <Language Id='2052'><!-- inside a language --><Cancel Text='QuXiao'/><OnlyChinese Text='Zh'/></Language>"
            "</Text>"
            "<Infoes Title='Test skin' Version='2'/>"
            "<colors><Lost Red='1'/></colors>"
            "<Colors><Kept Red='1' Green='2' Blue='3' Alpha='4'/></Colors>"
            "<Other><Stray Text='x'/></Other>");

TEST_F(SkinLoader, LanguagesFallBackTo1033)
{
    LoadSkin("languages.zip", {{"Skin.xml", kLanguages}}, 2052);
    // The skin spells it Cancel: element names match without regard to case.
    EXPECT_STREQ(TextOf(L"cancel"), L"QuXiao");
    EXPECT_STREQ(TextOf(L"OnlyChinese"), L"Zh");
    QenoUI* skin = QenoUI::GetInstance();
    // The skin has nothing for 1041, so the lookup falls back to the text of 1033.
    skin->SetLanguage(1041);
    EXPECT_STREQ(TextOf(L"Cancel"), L"Cancel");
    skin->SetLanguage(1033);
    EXPECT_STREQ(TextOf(L"Cancel"), L"Cancel");
    // The fallback goes one way: a text known only to 2052 is not found from 1033, though
    // FindElementIn still reaches it when given that language.
    EXPECT_EQ(TextOf(L"OnlyChinese"), nullptr);
    EXPECT_NE(skin->FindElementIn(L"OnlyChinese", QenoElementKind::Text, 2052), nullptr);
    // Kinds cast from 7 and 0 must give null, although a text named Cancel exists.
    EXPECT_EQ(skin->FindElement(L"Cancel", static_cast<QenoElementKind>(7)), nullptr);
    EXPECT_EQ(skin->FindElement(L"Cancel", static_cast<QenoElementKind>(0)), nullptr);
}

TEST_F(SkinLoader, SectionsByExactNameAndTheInfoesElement)
{
    LoadSkin("sections.zip", {{"Skin.xml", kLanguages}});
    QenoUI* skin = QenoUI::GetInstance();
    auto* info = static_cast<QenoUiElementInformation*>(skin->FindElement(L"Infoes", QenoElementKind::Information));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetTitle(), L"Test skin");
    // The section is spelled colors, and unlike element names, section names must match in case.
    EXPECT_EQ(skin->FindColor(L"Lost"), nullptr);
    ASSERT_NE(skin->FindColor(L"Kept"), nullptr);
    // Alpha is the top byte, then red, green and blue: 4, 1, 2, 3 gives 0x04010203.
    EXPECT_EQ(skin->FindColor(L"Kept")->GetArgb(), 0x04010203u);
    EXPECT_EQ(skin->FindText(L"Stray"), nullptr);
    // Elements are found by their own kind only.
    EXPECT_EQ(skin->FindElement(L"Kept", QenoElementKind::Text), nullptr);
}

TEST_F(SkinLoader, IncludesAndLoadingTwice)
{
    // The spellings differ on purpose: the include asks for Parts/texts.XML and the archive holds
    // parts/Texts.xml, so entries must be found without regard to case. Command ids may be
    // hexadecimal: 0x20 is the 32 looked up below.
    std::vector<Entry> entries = {
        {"skin.xml", SkinXml("<include File='Parts/texts.XML'/><Windows><Main Class='WINDOW' CommandID='0x20'/>"
                             "<Main Class='WINDOW' CommandID='33'/></Windows>")},
        {"parts/Texts.xml", SkinXml("<Text><OK Text='Fine'/></Text>")},
    };
    LoadSkin("includes.zip", entries);
    QenoUI* skin = QenoUI::GetInstance();
    QenoUiElementText* first = skin->FindText(L"OK");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetText(), L"Fine");
    // The same name twice: the first read wins, but each is found by its id.
    EXPECT_EQ(skin->FindWindowByCommandId(32), skin->FindDescription(L"Main"));
    // Without this assertion a null result would also differ from Main, and the next check would
    // pass for the wrong reason.
    ASSERT_NE(skin->FindWindowByCommandId(33), nullptr);
    EXPECT_NE(skin->FindWindowByCommandId(33), skin->FindDescription(L"Main"));
    EXPECT_EQ(skin->FindWindowByCommandId(34), nullptr);

    // Opening again must leave the same answers, including which of the two Main windows wins. The
    // text is looked up anew, as the earlier pointer may not outlive the reload.
    skin->Open(L"includes.zip");
    ASSERT_NE(skin->FindText(L"OK"), nullptr);
    EXPECT_STREQ(skin->FindText(L"OK")->GetText(), L"Fine");
    EXPECT_EQ(skin->FindWindowByCommandId(32), skin->FindDescription(L"Main"));
}

// One broken skin with the exception it must cause: code is compared exactly, inMessage need only
// occur somewhere in the message.
struct Refusal {
    const char* label;
    std::vector<Entry> entries;
    int code;
    const wchar_t* inMessage;
};

TEST_F(SkinLoader, RefusesBrokenSkins)
{
    std::string crowded = "<T";
    // Counting up to and including the limit gives one attribute too many. The numbered names keep
    // them distinct, since XML forbids repeating an attribute in one element.
    for (size_t i = 0; i <= QenoSkin::kMaxAttributes; ++i)
        crowded += " a" + std::to_string(i) + "='1'";
    // Code 2 stands for an entry the archive lacks, -1 for content that is refused. In the cycle
    // Skin.xml leads to a.xml, then b.xml, then a.xml again, and the message names the document
    // met for the second time.
    const std::vector<Refusal> cases = {
        {"missing_include", {{"Skin.xml", SkinXml("<Include File='Nowhere.xml'/>")}}, 2, L"Nowhere.xml"},
        {"no_skin", {{"Other.xml", SkinXml("")}}, 2, L"Skin.xml"},
        {"self_include", {{"Skin.xml", SkinXml("<Include File='SKIN.xml'/>")}}, -1, L"SKIN.xml"},
        {"cycle",
         {{"Skin.xml", SkinXml("<Include File='a.xml'/>")},
          {"a.xml", SkinXml("<Include File='b.xml'/>")},
          {"b.xml", SkinXml("<Include File='a.xml'/>")}},
         -1,
         L"a.xml"},
        {"parse_error", {{"Skin.xml", "<Skin><Text></Skin>"}}, -1, L"Skin Parse Error: 'Skin.xml'. Error Line="},
        {"bad_value", {{"Skin.xml", SkinXml("<Fonts><Small Height='-12'/></Fonts>")}}, -1, L"Height"},
        // Refused before the parser sees it.
        {"crowded_element", {{"Skin.xml", SkinXml("<Text>" + crowded + "/></Text>")}}, -1, L"too large: 'Skin.xml'"},
    };
    for (const Refusal& c : cases) {
        std::string file = std::string("refuse_") + c.label + ".zip";
        try {
            LoadSkin(file, c.entries);
            // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test.
            ADD_FAILURE() << c.label << " was loaded";
        } catch (const QenoException& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.label;
            ASSERT_NE(e.GetMessage(), nullptr) << c.label;
            EXPECT_NE(std::wstring(e.GetMessage()).find(c.inMessage), std::wstring::npos) << c.label;
        }
        QenoUI::ReleaseInstance();
    }
}

TEST_F(SkinLoader, HostileIncludesAreRefusedWithinTheBudget)
{
    // Archives of a few kilobytes that include one document 1,023 times.
    std::string includes;
    for (int i = 0; i < 1023; ++i)
        includes += "<Include File='B.xml'/>";
    std::string elements;
    // Each element is 13 characters, so the document has about 1,040,000; included 1,023 times it
    // would pass a billion.
    for (int i = 0; i < 80000; ++i)
        elements += "<T Text='x'/>";
    // The first document is a single huge comment, which costs size but yields no element; the
    // second is far smaller but dense with elements.
    const std::pair<const char*, std::string> cases[] = {
        {"comment", SkinXml("<!--" + std::string((16u << 20) - 64, 'c') + "-->")},
        {"elements", SkinXml("<Text>" + elements + "</Text>")},
    };
    for (const auto& c : cases) {
        try {
            LoadSkin(std::string("budget_") + c.first + ".zip", {{"Skin.xml", SkinXml(includes)}, {"B.xml", c.second}});
            ADD_FAILURE() << c.first << " was loaded";
        } catch (const QenoException& e) {
            EXPECT_EQ(e.GetCode(), -1) << c.first;
            EXPECT_NE(std::wstring(e.GetMessage()).find(L"too large: 'B.xml'"), std::wstring::npos) << c.first;
        }
        // What was read before the refusal stays, no more than the budget.
        const QenoSkin::ElementMap* texts = QenoUI::GetInstance()->MapOf(QenoElementKind::Text);
        // The comment case reads no text, so the language may have no entry, and at() would throw
        // without the count() check.
        size_t held = texts->count(kQenoDefaultLanguage) ? texts->at(kQenoDefaultLanguage).size() : 0;
        EXPECT_LE(held, QenoSkin::kMaxMarkup) << c.first;
        QenoUI::ReleaseInstance();
    }
}

TEST_F(SkinLoader, IncludesBeforeAParseErrorStay)
{
    // The order matters: Good.xml is read in full before Bad.xml fails. A load that throws is not
    // rolled back, so a caller that catches the exception still finds OK.
    std::vector<Entry> entries = {
        {"Skin.xml", SkinXml("<Include File='Good.xml'/><Include File='Bad.xml'/>")},
        {"Good.xml", SkinXml("<Text><OK Text='Fine'/></Text>")},
        {"Bad.xml", "<Skin><Text>"},
    };
    EXPECT_THROW(LoadSkin("partial.zip", entries), QenoException);
    EXPECT_NE(QenoUI::GetInstance()->FindText(L"OK"), nullptr);
}

TEST_F(SkinLoader, ArchiveErrors)
{
    try {
        QenoUI::GetInstance()->Open(L"does_not_exist.zip");
        FAIL();
    } catch (const QenoException& e) {
        EXPECT_EQ(e.GetCode(), 1);
        EXPECT_STREQ(e.GetMessage(), L"does_not_exist.zip");
    }

    // A damaged entry fails its CRC check instead of loading what it holds.
    std::wstring damaged =
        qeno_test::WriteArchive("damaged.zip", {{"Skin.xml", SkinXml("<Text><OK Text='MARKER'/></Text>"), true}});
    qeno_test::DamageFile(damaged, "MARKER");
    EXPECT_THROW(QenoUI::GetInstance()->Open(damaged.c_str()), QenoException);

    // A declared size beyond the bound is refused before anything is allocated.
    std::wstring huge = qeno_test::WriteArchiveWithDeclaredSize("huge.zip", "Skin.xml", 0xF0000000ul);
    try {
        QenoUI::GetInstance()->Open(huge.c_str());
        FAIL();
    } catch (const QenoException& e) {
        EXPECT_NE(std::wstring(e.GetMessage()).find(L"too large"), std::wstring::npos);
    }

    // A document stated larger than a load may read is refused on that word,
    // before its bytes are inflated.
    std::wstring stated = qeno_test::WriteArchiveWithDeclaredSize("stated.zip", "Skin.xml", 9ul << 20);
    try {
        QenoUI::GetInstance()->Open(stated.c_str());
        FAIL();
    } catch (const QenoException& e) {
        EXPECT_NE(std::wstring(e.GetMessage()).find(L"Skin files are too large: 'Skin.xml'"), std::wstring::npos)
            << e.GetMessage();
    }

    // Reading from an archive that was not opened gives code 2, the same as a missing entry.
    ZipFile closed;
    try {
        closed.ReadEntry("Skin.xml");
        FAIL();
    } catch (const QenoException& e) {
        EXPECT_EQ(e.GetCode(), 2);
    }
}

TEST_F(SkinLoader, OpenSkinFileGivesTheWholeEntry)
{
    std::string picture(3000, '\0');
    // Multiples of 7 run through all 256 byte values before repeating, and the first byte is zero,
    // so treating the entry as text would cut it short.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 7);
    LoadSkin("entries.zip", {{"Skin.xml", SkinXml("")}, {"Pictures/Raw.bin", picture}});
    CComPtr<IStream> stream;
    // Attach takes over the returned reference without adding one, so the smart pointer's release
    // is the caller's only one.
    stream.Attach(QenoUI::GetInstance()->OpenSkinFile(L"pictures/raw.BIN"));
    ASSERT_TRUE(stream);
    STATSTG stat = {};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, picture.size());
    // Ten bytes more than the entry holds are asked for, so a stream that runs past its end would
    // show in the count.
    std::string read(picture.size() + 10, '\0');
    ULONG got = 0;
    stream->Read(&read[0], static_cast<ULONG>(read.size()), &got);
    EXPECT_EQ(got, picture.size());
    EXPECT_EQ(read.substr(0, got), picture);
    EXPECT_THROW(QenoUI::GetInstance()->OpenSkinFile(L"Pictures/None.png"), QenoException);
}

}  // namespace
