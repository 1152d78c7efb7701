// The project's own skin archive, as the program starts it.
#include "widgets_test_util_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace {

// Loads the project's skin archive through the shared QenoUI instance and checks what its lookups
// return. The first test starts the skin in four languages in turn and decodes each listed picture
// with GDI+. The second starts it once, under 1033, and compares that language's texts with the
// entries filed under three others. Both tests fetch elements between QenoInitialize and
// QenoUninitialize and keep none of them past that point.
TEST(ProjectSkin, LoadsInEveryLanguageWithEveryPicture)
{
    for (uint32_t language : {1033u, 1028u, 1041u, 2052u}) {
        QenoInitialize(qeno_test::ProjectSkinPath().c_str(), language);
        QenoUI* skin = QenoUI::GetInstance();
        ASSERT_NE(skin->FindText(L"Cancel"), nullptr) << language;
        // FindText takes no language, so this lookup names one and demands an entry filed under
        // exactly that language.
        EXPECT_NE(skin->FindElementIn(L"Cancel", QenoElementKind::Text, language), nullptr) << language;
        ASSERT_NE(skin->FindFont(L"Small"), nullptr);
        ASSERT_NE(skin->FindDescription(L"LIST"), nullptr);
        for (const wchar_t* name : {L"Dragger",
                                    L"MoreColors",
                                    L"ButtonArrow",
                                    L"SliderThumb",
                                    L"SliderTrack",
                                    L"ComboFace",
                                    L"ScrollThumb",
                                    L"GlassNormal",
                                    L"CmBtn0",
                                    L"CmBtn1",
                                    L"CmBtn2",
                                    L"CmBtn3",
                                    L"CmBtnArrow",
                                    L"SliderBk",
                                    L"SliderBkBorder",
                                    L"SliderTrackGlow",
                                    L"SliderTrackDown",
                                    L"ProgressBackGround",
                                    L"ProgressFull",
                                    L"ProgressHeader",
                                    L"ProgressTrackNormal",
                                    L"ProgressTrackGlow",
                                    L"ProgressTrackDown"}) {
            QenoUiElementImage* image = skin->FindImage(name);
            ASSERT_NE(image, nullptr);
            ASSERT_NE(image->GetFile(), nullptr);
            CComPtr<IStream> stream;
            // Attach takes over the returned reference without adding one, so the smart pointer's
            // release is the matching one.
            stream.Attach(skin->OpenSkinFile(image->GetFile()));
            ASSERT_TRUE(stream);
            // GDI+ may go on reading from the stream for as long as the bitmap lives. The bitmap
            // is declared after the stream and is therefore destroyed first.
            std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
            ASSERT_TRUE(bitmap);
            // FromStream can return an object even when decoding failed, so a non-null pointer
            // proves little and the status has to be asked.
            EXPECT_EQ(bitmap->GetLastStatus(), Gdiplus::Ok);
            EXPECT_GT(bitmap->GetWidth(), 0u);
            // Key colours name colour elements of the skin.
            if (image->GetKeyColorLow()) {
                EXPECT_NE(skin->FindColor(image->GetKeyColorLow()), nullptr);
            }
            if (image->GetKeyColorHigh()) {
                EXPECT_NE(skin->FindColor(image->GetKeyColorHigh()), nullptr);
            }
        }
        QenoUninitialize();
    }
}

// Every English text of the program's skin has a text of its own in each
// other language the options offer, so that a user who picks one sees the
// menus, panels and dialogs in it. Left out: texts that read alike in every
// language (no Latin letters: "...", "1:1", "+"; units; addresses).
TEST(ProjectSkin, EveryTextIsTranslatedInEveryLanguage)
{
    QenoInitialize(qeno_test::ProjectSkinPath().c_str(), 1033);
    QenoUI* skin = QenoUI::GetInstance();
    const QenoSkin::ElementMap* texts = skin->MapOf(QenoElementKind::Text);
    ASSERT_NE(texts, nullptr);
    const auto english = texts->find(1033u);
    ASSERT_NE(english, texts->end());
    const std::set<std::wstring> alike = {L"UnitCm",    L"UnitMm",  L"UnitUm",  L"UnitInch", L"UnitMil",
                                          L"CameraVGA", L"CrossCX", L"CrossCY", L"Support"};
    // The downcast holds because the elements passed in come from the Text map. An empty text also
    // reads alike, since none_of is true for an empty range.
    auto readsAlike = [&alike](const QenoUiElement& element) {
        if (alike.count(element.GetName()) != 0)
            return true;
        const std::wstring text = static_cast<const QenoUiElementText&>(element).GetText();
        return std::none_of(text.begin(), text.end(),
                            [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); });
    };
    size_t checked = 0;
    for (uint32_t language : {2052u, 1028u, 1041u}) {
        // Names are gathered so that a language with gaps gives one failure listing them all.
        // Characters outside ASCII become '?' to fit the narrow string.
        std::string missing;
        for (const auto& element : english->second) {
            if (readsAlike(*element))
                continue;
            ++checked;
            if (skin->FindElementIn(element->GetName(), QenoElementKind::Text, language) != nullptr)
                continue;
            for (const wchar_t* c = element->GetName(); *c; ++c)
                missing += static_cast<char>(*c < 128 ? *c : '?');
            missing += ' ';
        }
        EXPECT_TRUE(missing.empty()) << "language " << language << " lacks: " << missing;
    }
    // Guards against passing because nothing was compared. What is skipped does not depend on the
    // language, so each of the three rounds adds the same number: more than 450 in all means at
    // least 151 texts compared per language.
    EXPECT_GT(checked, 3u * 150u);
    QenoUninitialize();
}

}  // namespace
