// Skin elements read from XML nodes.
#include "widgets_test_util_win.h"

using qeno_test::ParseNode;

namespace {

// Each test parses one XML element into a node, passes it to Read on a fresh skin element and
// checks the getters, with no archive or loader involved. Read has three outcomes here: true when
// the element was taken, false for a window description with a single attribute, and a
// QenoException for a value that cannot be converted. Attributes that are left out take defaults,
// which differ between the element types.
class SkinModel : public qeno_test::WidgetTest {};

TEST_F(SkinModel, ColourDefaultsToOpaqueAndRefusesChannelsAboveAByte)
{
    QenoUiElementColor color;
    ASSERT_TRUE(color.Read(ParseNode(L"<Accent Red='40' Green='110' Blue='200'/>")));
    EXPECT_STREQ(color.GetName(), L"Accent");
    EXPECT_EQ(color.GetRed(), 40);
    EXPECT_EQ(color.GetGreen(), 110);
    EXPECT_EQ(color.GetBlue(), 200);
    EXPECT_EQ(color.GetAlpha(), 255);
    // In hexadecimal 40, 110 and 200 are 28, 6E and C8, below the default alpha of FF.
    EXPECT_EQ(color.GetArgb(), 0xFF286EC8u);

    // 256 is the first value that does not fit a byte; cut to eight bits it would turn into 0. The
    // message must name both the element and the attribute, so a skin's writer can find the place.
    QenoUiElementColor tooBright;
    try {
        tooBright.Read(ParseNode(L"<Glare Red='256'/>"));
        FAIL() << "a channel of 256 was taken";
    } catch (const QenoException& e) {
        EXPECT_EQ(e.GetCode(), -1);
        std::wstring message = e.GetMessage();
        EXPECT_NE(message.find(L"Glare"), std::wstring::npos);
        EXPECT_NE(message.find(L"Red"), std::wstring::npos);
    }
}

TEST_F(SkinModel, FontDefaultsAndHeights)
{
    QenoUiElementFont plain;
    // A font without attributes is still valid, unlike a window description, which needs more than
    // one.
    ASSERT_TRUE(plain.Read(ParseNode(L"<Plain/>")));
    EXPECT_EQ(plain.GetHeight(), 18);
    EXPECT_EQ(plain.GetWidth(), 0);
    EXPECT_EQ(plain.GetWeight(), 400);
    EXPECT_FALSE(plain.IsItalic());
    EXPECT_FALSE(plain.IsUnderline());
    EXPECT_STREQ(plain.GetFamilyName(), L"Arial");

    QenoUiElementFont twelve;
    twelve.Read(ParseNode(L"<Small Height='12' Italic='true' Underline='0' FamilyName='Tahoma'/>"));
    EXPECT_EQ(twelve.GetHeight(), 12);
    EXPECT_TRUE(twelve.IsItalic());
    EXPECT_FALSE(twelve.IsUnderline());
    EXPECT_STREQ(twelve.GetFamilyName(), L"Tahoma");

    // Heights pass through an unsigned conversion: a negative one is refused
    // as the library's exception, not a COM error the program cannot catch.
    for (const wchar_t* xml : {L"<Small Height='-12'/>", L"<Small Weight='bold'/>", L"<Small Italic='maybe'/>"}) {
        // A new font for each string, so nothing set by an earlier failed Read can affect the
        // next.
        QenoUiElementFont font;
        EXPECT_THROW(font.Read(ParseNode(xml)), QenoException);
    }
}

TEST_F(SkinModel, TextInformationAndImageDefaults)
{
    QenoUiElementText text;
    ASSERT_TRUE(text.Read(ParseNode(L"<Empty/>")));
    // A missing Text reads as an empty string, whereas the missing strings of the information and
    // image elements below are null and must be checked before use.
    EXPECT_STREQ(text.GetText(), L"");
    QenoUiElementInformation info;
    ASSERT_TRUE(info.Read(ParseNode(L"<Infoes/>")));
    EXPECT_EQ(info.GetLanguage(), 1033u);
    EXPECT_EQ(info.GetTitle(), nullptr);
    EXPECT_EQ(info.GetDescription(), nullptr);
    EXPECT_EQ(info.GetAuthor(), nullptr);
    EXPECT_EQ(info.GetVersion(), nullptr);
    QenoUiElementImage image;
    ASSERT_TRUE(image.Read(ParseNode(L"<Arrow File='a.png' KeyColorLow='KeyLow'/>")));
    EXPECT_STREQ(image.GetFile(), L"a.png");
    EXPECT_STREQ(image.GetKeyColorLow(), L"KeyLow");
    EXPECT_EQ(image.GetKeyColorHigh(), nullptr);
}

TEST_F(SkinModel, WindowDescriptionAttributesAndChildren)
{
    QenoUiWindow window;
    // Panel and its child Second share a command id, as 0x10 is 16. Lonely has one attribute but
    // holds a child with two.
    ASSERT_TRUE(window.Read(ParseNode(L"<Panel Class='WINDOW' CommandID='0x10' Visible='True'>"
                                      L"<!-- a comment is no child -->"
                                      L"<First Class='WINDOW' X='1'/>"
                                      L"<Lonely Class='WINDOW'><Inner Class='WINDOW' X='2'/></Lonely>"
                                      L"<!-- nor is this one -->"
                                      L"<Second Class='WINDOW' CommandID='16'/>"
                                      L"</Panel>")));
    EXPECT_EQ(window.GetAttributeCount(), 3);
    EXPECT_STREQ(window.GetAttribute(0)->GetName(), L"Class");
    // The valid indexes are 0 to 2; one past the end and a negative one both give null.
    EXPECT_EQ(window.GetAttribute(3), nullptr);
    EXPECT_EQ(window.GetAttribute(-1), nullptr);
    ASSERT_NE(window.FindAttribute(L"commandid"), nullptr);
    EXPECT_EQ(window.FindAttribute(L"commandid")->GetIntValue(), 16);
    EXPECT_TRUE(window.FindAttribute(L"Visible")->IsTrue());

    // One attribute reads as failed: such a child is dropped.
    ASSERT_EQ(window.GetChildCount(), 2);
    EXPECT_STREQ(window.GetChild(0)->GetName(), L"First");
    EXPECT_STREQ(window.GetChild(1)->GetName(), L"Second");
    EXPECT_EQ(window.GetChild(2), nullptr);
    EXPECT_EQ(window.GetChild(-1), nullptr);
    EXPECT_EQ(window.FindChild(L"second"), window.GetChild(1));
    // The panel's own id is 16 too, but the search covers its children and not the window it is
    // called on.
    EXPECT_EQ(window.FindChildByCommandId(16), window.GetChild(1));
    EXPECT_EQ(window.FindChildByCommandId(17), nullptr);

    QenoUiWindow lonely;
    // A refused description keeps its name but no attributes or children, even though Inner would
    // be valid by itself.
    EXPECT_FALSE(lonely.Read(ParseNode(L"<Lonely Class='WINDOW'><Inner Class='WINDOW' X='2'/></Lonely>")));
    EXPECT_STREQ(lonely.GetName(), L"Lonely");
    EXPECT_EQ(lonely.GetAttributeCount(), 0);
    EXPECT_EQ(lonely.GetChildCount(), 0);
}

TEST_F(SkinModel, EveryAttributeOfAWideElementIsReadInOrder)
{
    // An element of many attributes (a skin's markup budget lets one have
    // 100,000): they are read in one walk, not each found from the start of
    // the parser's list.
    constexpr int kCount = 20000;
    std::wstring xml = L"<Wide";
    // Each value is seven times its index, so a skipped or swapped attribute shows in the value as
    // well as in the name; the last is 19,999 times 7, or 139,993.
    for (int i = 0; i < kCount; ++i)
        xml += L" A" + std::to_wstring(i) + L"='" + std::to_wstring(i * 7) + L"'";
    xml += L"/>";
    QenoUiWindow window;
    ASSERT_TRUE(window.Read(ParseNode(xml.c_str())));
    ASSERT_EQ(window.GetAttributeCount(), kCount);
    for (int i : {0, 1, kCount / 2, kCount - 1}) {
        // The right side is a std::wstring, so this compares the characters and not two pointers.
        EXPECT_EQ(window.GetAttribute(i)->GetName(), L"A" + std::to_wstring(i));
        EXPECT_EQ(window.GetAttribute(i)->GetIntValue(), i * 7);
    }
}

TEST_F(SkinModel, IsTrueOnlyForTheWordTrue)
{
    struct Case {
        const wchar_t* value;
        bool expected;
    };
    // Other words, 1 and the empty string are plainly false here and raise nothing, while a font
    // refuses a word such as maybe for Italic.
    for (const Case& c : {Case{L"TRUE", true}, Case{L"True", true}, Case{L"true", true}, Case{L"1", false},
                          Case{L"yes", false}, Case{L"", false}}) {
        QenoUiWindow::Attribute attribute(L"Transparent", c.value);
        EXPECT_EQ(attribute.IsTrue(), c.expected);
    }
}

}  // namespace
